// Text shown directly on the page.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDFreeTextAnnot : public TqvPDAnnot {
public:
    TqvPDFreeTextAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotFreeText);
    }
    // A new annotation without dictionary.
    TqvPDFreeTextAnnot() { SetAnnotType(annotFreeText); }
};

} // namespace qv
