// An ellipse drawn inside /Rect.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDCircleAnnot : public TqvPDAnnot {
public:
    TqvPDCircleAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotCircle);
    }
    // A new annotation without dictionary.
    TqvPDCircleAnnot() { SetAnnotType(annotCircle); }
};

} // namespace qv
