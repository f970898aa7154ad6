#include "core/PDReal.h"

#include "core/Utils/qvMethods.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDReal::Clone()
{
    return std::make_unique<TqvPDReal>(FValue, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
}

void TqvPDReal::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (ASourceObj && ASourceObj->IsReal())
        FValue = static_cast<TqvPDReal*>(ASourceObj)->FValue;
}

uint64_t TqvPDReal::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, FloatToPDFStr(FValue));
}

} // namespace qv
