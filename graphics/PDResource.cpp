#include "graphics/PDResource.h"

namespace qv {

TqvPDResource::TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

} // namespace qv
