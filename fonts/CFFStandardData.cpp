/*
 * Holds the lookups over the predefined CFF strings and builds the predefined encodings and
 * charsets from tables. TqvCFFStandardStrings turns a SID into text and back, and FromTable uses
 * it to turn an encoding's glyph names into SIDs. TqvCFFEncoding and TqvCFFCharset keep their
 * pairs in insertion order beside hash maps; the encoding fills its maps with each Add, the
 * charset at its first lookup, even through a const object.
 */
#include "fonts/CFFStandardData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fonts/PDEncoding.h"

namespace qv {

namespace {
#include "fonts/CFFStandardDataTables.inc"

// Predefined strings sorted by text, for the name -> SID lookup.
const std::array<short, TqvCFFStandardStrings::Count>& SortedSIDs()
{
    // Sorted once, on the first call; later calls share the array.
    static const auto Sorted = [] {
        std::array<short, TqvCFFStandardStrings::Count> A{};
        for (int I = 0; I < TqvCFFStandardStrings::Count; ++I)
            A[static_cast<size_t>(I)] = static_cast<short>(I);
        std::sort(A.begin(), A.end(),
                  [](short X, short Y) { return std::strcmp(CFFStandardStrings[X], CFFStandardStrings[Y]) < 0; });
        return A;
    }();
    return Sorted;
}

TqvCFFEncoding FromTable(const TqvEncodingTable& Table)
{
    TqvCFFEncoding E;
    for (int Code = 0; Code < 256; ++Code) {
        const char* Name = Table[static_cast<size_t>(Code)];
        // An empty name, or one that is not a predefined string, becomes SID 0, so each of the 256
        // codes gets a pair.
        E.Add(Code, *Name ? std::max(0, TqvCFFStandardStrings::GetSID(Name)) : 0);
    }
    return E;
}
} // namespace

const char* TqvCFFStandardStrings::GetName(int SID)
{
    return SID >= 0 && SID < Count ? CFFStandardStrings[SID] : "";
}

int TqvCFFStandardStrings::GetSID(const std::string& AName)
{
    const auto& S = SortedSIDs();
    // This order must agree with the strcmp order of the sorted array; both compare bytes as
    // unsigned.
    auto It = std::lower_bound(S.begin(), S.end(), AName,
                               [](short X, const std::string& N) { return N.compare(CFFStandardStrings[X]) > 0; });
    return It != S.end() && AName == CFFStandardStrings[*It] ? *It : -1;
}

void TqvCFFEncoding::Add(int Acode, int Asid)
{
    // The list keeps repeated codes, while the maps keep the last pair, both by code and by SID.
    FEncodingPairs.emplace_back(Acode, Asid);
    FByCode[Acode] = Asid;
    FBySID[Asid] = Acode;
}

int TqvCFFEncoding::GetSID(int Acode) const
{
    auto It = FByCode.find(Acode);
    return It == FByCode.end() ? -1 : It->second;
}

int TqvCFFEncoding::GetCode(int Asid) const
{
    auto It = FBySID.find(Asid);
    return It == FBySID.end() ? -1 : It->second;
}

TqvCFFEncoding TqvCFFEncoding::Standard()
{
    return FromTable(StandardEncoding);
}

TqvCFFEncoding TqvCFFEncoding::Expert()
{
    return FromTable(ExpertEncoding);
}

void TqvCFFCharset::IndexPair(size_t I) const
{
    // Assignment lets the last pair of a key win, while emplace keeps the first pair of a name.
    // FByKey holds positions, so the pair list may grow but must not be reordered.
    FByKey[FCharsetPairs[I].first] = I;
    FByName.emplace(FCharsetPairs[I].second, FCharsetPairs[I].first);
}

void TqvCFFCharset::EnsureIndexed() const
{
    if (FIndexed)
        return;
    FIndexed = true;
    FByKey.reserve(FCharsetPairs.size());
    FByName.reserve(FCharsetPairs.size());
    for (size_t I = 0; I < FCharsetPairs.size(); ++I)
        IndexPair(I);
}

void TqvCFFCharset::Add(int SID, std::string Name)
{
    // Before the first lookup a pair is only stored; EnsureIndexed picks it up later.
    FCharsetPairs.emplace_back(SID, std::move(Name));
    if (FIndexed)
        IndexPair(FCharsetPairs.size() - 1);
}

int TqvCFFCharset::GetSID(const std::string& Aname) const
{
    EnsureIndexed();
    auto It = FByName.find(Aname);
    return It == FByName.end() ? -1 : It->second;
}

std::string TqvCFFCharset::GetName(int Asid) const
{
    EnsureIndexed();
    auto It = FByKey.find(Asid);
    return It == FByKey.end() ? std::string() : FCharsetPairs[It->second].second;
}

TqvCFFCharset TqvCFFCharset::Expert()
{
    TqvCFFCharset C;
    for (int SID : CFFExpertCharset)
        C.Add(SID, CFFStandardStrings[SID]);
    return C;
}

TqvCFFCharset TqvCFFCharset::ExpertSubset()
{
    TqvCFFCharset C;
    for (int SID : CFFExpertSubsetCharset)
        C.Add(SID, CFFStandardStrings[SID]);
    return C;
}

TqvCFFCharset TqvCFFCharset::ISOAdobe()
{
    TqvCFFCharset C;
    // SID 0 is .notdef, which a charset leaves out, so the first pair is SID 1 for glyph 1.
    for (int SID = 1; SID <= 228; ++SID)
        C.Add(SID, CFFStandardStrings[SID]);
    return C;
}

} // namespace qv
