// Text markup: highlight.
#pragma once

#include "authoring/PDMarkUpAnnot.h"

namespace qv {

class TqvPDHighlightAnnot : public TqvPDMarkUpAnnot {
public:
    TqvPDHighlightAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDMarkUpAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotHighlight);
    }
    // A new annotation without dictionary.
    TqvPDHighlightAnnot() { SetAnnotType(annotHighlight); }
};

} // namespace qv
