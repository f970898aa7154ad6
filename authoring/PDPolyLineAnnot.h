// An open line through vertices (/Vertices).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDPolyLineAnnot : public TqvPDAnnot {
public:
    TqvPDPolyLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotPolyLine);
    }
    // A new annotation without dictionary.
    TqvPDPolyLineAnnot() { SetAnnotType(annotPolyLine); }
};

} // namespace qv
