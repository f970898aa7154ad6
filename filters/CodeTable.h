// Small segment kinds: code tables (user Huffman tables), profiles and end of stripe.
#pragma once

#include "filters/SegmentHeader.h"

namespace qv {

// A code table segment: its flags and range; the lines are read by TqvEncodedTable.
class TqvTable : public TqvISegmentData {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;

    std::unique_ptr<TqvIOStream> FsubInputStream;
    int64_t FLinesOffset = 0;  // where the table lines start in the stream
    int FhtOutOfBand = 0;
    int FhtPS = 0;
    int FhtRS = 0;
    int64_t FhtLow = 0;
    int64_t FhtHigh = 0;
};

// The Huffman table a code table segment describes.
class TqvEncodedTable : public TqvHuffmanTable {
public:
    // Most lines a user table may have.
    static constexpr int kMaxLines = 1 << 16;

    explicit TqvEncodedTable(TqvTable& ATable);

private:
    std::vector<TqvCode> ParseTable(TqvTable& ATable);
};

class TqvProfiles : public TqvISegmentData {
};

class TqvEndOfStripe : public TqvISegmentData {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    // The last row of the stripe.
    int64_t GetLineNumber() const { return FlineNumber_Renamed; }

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    int64_t FlineNumber_Renamed = 0;
};

} // namespace qv
