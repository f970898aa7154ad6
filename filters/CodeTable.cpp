#include "filters/CodeTable.h"

namespace qv {

void TqvTable::Init(TqvSegmentHeader*, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    int flags = s.Read();
    int64_t low = s.ReadInt32();
    int64_t high = s.ReadInt32();
    if (flags < 0 || high < 0)
        throw TqvJBIG2Exception("code table cut short");
    FhtOutOfBand = flags & 1;
    FhtPS = ((flags >> 1) & 7) + 1;
    FhtRS = ((flags >> 4) & 7) + 1;
    FhtLow = static_cast<int32_t>(static_cast<uint32_t>(low));
    FhtHigh = static_cast<int32_t>(static_cast<uint32_t>(high));
    FLinesOffset = s.GetStreamPos();
}

TqvEncodedTable::TqvEncodedTable(TqvTable& ATable)
{
    InitTree(ParseTable(ATable));
}

std::vector<TqvCode> TqvEncodedTable::ParseTable(TqvTable& ATable)
{
    TqvIOStream& s = *ATable.FsubInputStream;
    // Every table built from this segment reads the lines from the first.
    s.SetStreamPos(ATable.FLinesOffset);
    auto read = [&s](int Bits) {
        if (s.AtEnd())
            throw TqvJBIG2Exception("code table cut short");
        return static_cast<int>(s.ReadBits(Bits));
    };
    std::vector<TqvCode> lines;
    int64_t cur = ATable.FhtLow;
    while (cur < ATable.FhtHigh) {
        if (lines.size() >= kMaxLines)
            throw TqvJBIG2Exception("code table too long");
        int pref = read(ATable.FhtPS);
        int range = read(ATable.FhtRS);
        if (range > kMaxRangeLength)
            throw TqvJBIG2Exception("range too wide");
        lines.emplace_back(pref, range, cur, false);
        cur += int64_t{1} << range;
    }
    lines.emplace_back(read(ATable.FhtPS), 32, ATable.FhtLow - 1, true);
    lines.emplace_back(read(ATable.FhtPS), 32, ATable.FhtHigh, false);
    if (ATable.FhtOutOfBand)
        lines.emplace_back(read(ATable.FhtPS), -1, 0, false);
    return lines;
}

void TqvEndOfStripe::Init(TqvSegmentHeader*, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsubInputStream = std::move(AIOStream);
    FlineNumber_Renamed = FsubInputStream->ReadInt32();
    if (FlineNumber_Renamed < 0)
        throw TqvJBIG2Exception("end of stripe cut short");
}

} // namespace qv
