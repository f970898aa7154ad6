#include "core/PDInteger.h"

#include "core/Utils/qvMethods.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDInteger::Clone()
{
    return std::make_unique<TqvPDInteger>(FValue, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
}

void TqvPDInteger::Assign(TqvPDBaseObject* ASourceObj)
{
    TqvPDBaseObject::Assign(ASourceObj);
    if (ASourceObj && ASourceObj->IsInteger())
        FValue = static_cast<TqvPDInteger*>(ASourceObj)->FValue;
}

uint64_t TqvPDInteger::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, IntToAnsiStr(FValue));
}

} // namespace qv
