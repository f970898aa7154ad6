// A rectangle drawn inside /Rect.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDSquareAnnot : public TqvPDAnnot {
public:
    TqvPDSquareAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotSquare);
    }
    // A new annotation without dictionary.
    TqvPDSquareAnnot() { SetAnnotType(annotSquare); }
};

} // namespace qv
