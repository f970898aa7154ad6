// Text markup: strike-out.
#pragma once

#include "authoring/PDMarkUpAnnot.h"

namespace qv {

class TqvPDStrikeOutAnnot : public TqvPDMarkUpAnnot {
public:
    TqvPDStrikeOutAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotStrikeOut);
    }
    // A new annotation without dictionary.
    TqvPDStrikeOutAnnot() { SetAnnotType(annotStrikeOut); }
};

} // namespace qv
