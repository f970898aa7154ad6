// The element over a page's /Resources dictionary. The resource lists and name lookups come with
// the graphics model; the page tree and the page only need the element itself.
#pragma once

#include "core/PDElement.h"

namespace qv {

class TqvPDResource : public TqvPDElement {
public:
    TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
};

} // namespace qv
