// Text markup: squiggly underline.
#pragma once

#include "authoring/PDMarkUpAnnot.h"

namespace qv {

class TqvPDSquigglyAnnot : public TqvPDMarkUpAnnot {
public:
    TqvPDSquigglyAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotSquiggly);
    }
    // A new annotation without dictionary.
    TqvPDSquigglyAnnot() { SetAnnotType(annotSquiggly); }
};

} // namespace qv
