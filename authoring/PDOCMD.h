// Optional content as annotations see it: the /OC entry (a group or a membership dictionary)
// and the context visibility would be judged in. Visibility is not evaluated yet.
#pragma once

#include "core/PDElement.h"

namespace qv {

class TqvPDOCMD : public TqvPDElement {
public:
    TqvPDOCMD(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
    {
    }
};

class TqvPDOCContext : public TqvObject {};

} // namespace qv
