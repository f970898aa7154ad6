#include "graphics/PDResource.h"

namespace qv {

TqvPDResource::TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

} // namespace qv
