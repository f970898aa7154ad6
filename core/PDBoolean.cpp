#include "core/PDBoolean.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDBoolean::Clone()
{
    return std::make_unique<TqvPDBoolean>(FValue, TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
}

void TqvPDBoolean::Assign(TqvPDBaseObject* ASourceObj)
{
    if (ASourceObj && ASourceObj->IsBoolean())
        FValue = static_cast<TqvPDBoolean*>(ASourceObj)->FValue;
}

uint64_t TqvPDBoolean::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, FValue ? "true" : "false");
}

} // namespace qv
