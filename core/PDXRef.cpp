#include "core/PDXRef.h"

#include <stdexcept>

#include "core/PDBaseExceptions.h"
#include "core/PDBaseObject.h"

namespace qv {

TqvPDXRef::TqvPDXRef(TqvPDObjectDoc* AParentDoc, TqvBaseStream* AStream)
    : FStream(AStream), FParentDoc(AParentDoc)
{
}

TqvPDXRef::~TqvPDXRef() = default;

TqvPDXRefEntry& TqvPDXRef::GetEntry(uint64_t Index)
{
    if (Index >= FEntries.size())
        throw std::out_of_range("cross-reference index out of range");
    return FEntries[Index];
}

void TqvPDXRef::SetEntry(uint64_t Index, const TqvPDXRefEntry& Value)
{
    if (Index >= kMaxEntries)
        throw PDBaseExceptions::ExInvalidObject();
    if (Index >= FEntries.size())
        AddDefaultEntries(Index + kGrowBeyond);
    FEntries[Index] = Value;
    FChanged = true;
}

void TqvPDXRef::AddEntry(const TqvPDXRefEntry& AEntry)
{
    if (FEntries.size() >= kMaxEntries)
        throw PDBaseExceptions::ExInvalidObject();
    FEntries.push_back(AEntry);
}

void TqvPDXRef::AddDefaultEntries(uint64_t TillCount)
{
    if (TillCount > kMaxEntries)
        TillCount = kMaxEntries;
    if (TillCount > FEntries.size())
        FEntries.resize(TillCount);
}

bool TqvPDXRef::IsEntryFree(uint64_t Index)
{
    return GetEntry(Index).GetEntryType() == xeFree;
}

} // namespace qv
