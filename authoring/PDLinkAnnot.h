// A link: an area of the page with an action or a destination.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDLinkAnnot : public TqvPDAnnot {
public:
    TqvPDLinkAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotLink);
    }
    // A new annotation without dictionary.
    TqvPDLinkAnnot() { SetAnnotType(annotLink); }
};

} // namespace qv
