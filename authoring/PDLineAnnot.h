// A straight line between the two points of /L.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDLineAnnot : public TqvPDAnnot {
public:
    TqvPDLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotLine);
    }
    // A new annotation without dictionary.
    TqvPDLineAnnot() { SetAnnotType(annotLine); }
};

} // namespace qv
