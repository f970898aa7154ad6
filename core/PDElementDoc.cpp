#include "core/PDElementDoc.h"

#include "core/PDBaseObject.h"

namespace qv {

TqvPDBaseObject* TqvPDElementDoc::AddNewObject(std::unique_ptr<TqvPDBaseObject> AObject)
{
    const uint32_t number = GetLastObjectNumber() + 1;
    SetLastObjectNumber(number);
    AObject->SetObjNumber(number);
    AObject->SetGenNumber(0);
    TqvPDBaseObject* raw = AObject.get();
    AddToCollection(std::move(AObject));
    return raw;
}

} // namespace qv
