// Freehand strokes (/InkList).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDInkAnnot : public TqvPDAnnot {
public:
    TqvPDInkAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotInk);
    }
    // A new annotation without dictionary.
    TqvPDInkAnnot() { SetAnnotType(annotInk); }
};

} // namespace qv
