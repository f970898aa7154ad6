// Text markup: underline.
#pragma once

#include "authoring/PDMarkUpAnnot.h"

namespace qv {

class TqvPDUnderlineAnnot : public TqvPDMarkUpAnnot {
public:
    TqvPDUnderlineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotUnderline);
    }
    // A new annotation without dictionary.
    TqvPDUnderlineAnnot() { SetAnnotType(annotUnderline); }
};

} // namespace qv
