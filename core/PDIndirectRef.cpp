#include "core/PDIndirectRef.h"

#include "core/PDBaseExceptions.h"
#include "core/Utils/qvMethods.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDIndirectRef::Clone()
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(FObjNumber), TqvGenNum(FGenNumber));
}

uint64_t TqvPDIndirectRef::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef*)
{
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    if (OnlyChanged && !FIsChanged)
        return 0;
    FGenNumber = 0;
    FIsWritten = true;
    return WriteText(Stream, IntToAnsiStr(FObjNumber) + " 0 R");
}

} // namespace qv
