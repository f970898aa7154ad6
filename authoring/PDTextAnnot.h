// A note shown as an icon.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDTextAnnot : public TqvPDAnnot {
public:
    TqvPDTextAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotText);
    }
    // A new annotation without dictionary.
    TqvPDTextAnnot() { SetAnnotType(annotText); }
};

} // namespace qv
