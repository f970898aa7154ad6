#include "core/PDIndirectRef.h"

#include "core/PDBaseExceptions.h"
#include "core/PDXRefEntry.h"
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
    // A full save numbers every object afresh with generation 0; an update keeps them.
    if (!OnlyChanged || FGenNumber > TqvPDXRefEntry::kMaxGeneration)
        FGenNumber = 0;
    FIsWritten = true;
    const AnsiString gen = FGenNumber == 0 ? AnsiString(" 0 R") : " " + IntToAnsiStr(FGenNumber) + " R";
    return WriteText(Stream, IntToAnsiStr(FObjNumber) + gen);
}

} // namespace qv
