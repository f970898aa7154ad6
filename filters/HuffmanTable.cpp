#include "filters/HuffmanTable.h"

#include <algorithm>
#include <array>

namespace qv {

FCombinationOPerator TranslateCombinationOperator(int AValue)
{
    switch (AValue) {
    case 0: return OROP;
    case 1: return ANDOP;
    case 2: return XOROP;
    case 3: return XNOROP;
    default: return REPLACEOP;
    }
}

int TestBit(int AValue, int ABit)
{
    if (ABit < 0 || ABit > 7)
        throw TqvJBIG2Exception("Arguemant Out of Range");
    return (AValue >> ABit) & 1;
}

// ---------------------------------------------------------------------------------------------

TqvIOStream::TqvIOStream(std::shared_ptr<const Bytes> AData, int64_t AOffset, int64_t ALength)
    : FData(std::move(AData))
{
    if (!FData)
        FData = std::make_shared<const Bytes>();
    int64_t size = static_cast<int64_t>(FData->size());
    FOffset = std::clamp<int64_t>(AOffset, 0, size);
    Flength = std::clamp<int64_t>(ALength, 0, size - FOffset);
}

TqvIOStream::TqvIOStream(const TqvIOStream& AInput, int64_t AStart, int64_t ALength)
    : TqvIOStream(AInput.FData, AStart, ALength)
{
}

int TqvIOStream::ReadBit()
{
    if (FStreamPos >= Flength)
        return -1;
    int bit = (Window()[FStreamPos] >> (7 - FBitOffset)) & 1;
    if (++FBitOffset == 8) {
        FBitOffset = 0;
        ++FStreamPos;
    }
    return bit;
}

int64_t TqvIOStream::ReadBits(int ANob)
{
    if (FStreamPos >= Flength)
        return -1;
    int64_t v = 0;
    // Whole bytes at once where aligned; the rest bit by bit.
    while (ANob > 0) {
        if (FBitOffset == 0 && ANob >= 8) {
            int b = FStreamPos < Flength ? Window()[FStreamPos++] : 0xFF;
            v = (v << 8) | b;
            ANob -= 8;
        } else {
            int bit = ReadBit();
            v = (v << 1) | (bit < 0 ? 1 : bit);
            --ANob;
        }
    }
    return v;
}

int TqvIOStream::ReadInt16()
{
    if (FStreamPos >= Flength)
        return -1;
    int hi = Read(), lo = Read();
    return ((hi & 0xFF) << 8) | (lo & 0xFF);
}

int64_t TqvIOStream::ReadInt32()
{
    if (FStreamPos >= Flength)
        return -1;
    int64_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (Read() & 0xFF);
    return v;
}

void TqvIOStream::SkipBits()
{
    if (FBitOffset != 0) {
        FBitOffset = 0;
        ++FStreamPos;
    }
}

int64_t TqvIOStream::Seek(int64_t AOffset, TSeekOrigin AOrigin)
{
    int64_t target = AOffset;
    if (AOrigin == TSeekOrigin::soCurrent)
        target = FStreamPos + AOffset;
    else if (AOrigin == TSeekOrigin::soEnd)
        target = Flength - AOffset;
    FStreamPos = std::clamp<int64_t>(target, 0, Flength);
    return FStreamPos;
}

void TqvIOStream::SetStreamPos(int64_t AVal)
{
    FStreamPos = std::clamp<int64_t>(AVal, 0, Flength);
    FBitOffset = 0;
}

// ---------------------------------------------------------------------------------------------

void TqvHuffmanTable::InitTree(std::vector<TqvCode> ALines)
{
    FLines = std::move(ALines);
    FNodes.assign(1, Node{});
    std::array<int64_t, kMaxPrefixLength + 2> lenCount{};
    int lenMax = 0;
    for (const TqvCode& c : FLines) {
        if (c.FPrefixlength < 0 || c.FPrefixlength > kMaxPrefixLength)
            throw TqvJBIG2Exception("prefix code too long");
        if (c.FRangelen < -1 || c.FRangelen > kMaxRangeLength)
            throw TqvJBIG2Exception("range too wide");
        lenCount[c.FPrefixlength]++;
        lenMax = std::max(lenMax, c.FPrefixlength);
    }
    lenCount[0] = 0;
    int64_t firstCode = 0;
    for (int curLen = 1; curLen <= lenMax; ++curLen) {
        firstCode = (firstCode + lenCount[curLen - 1]) << 1;
        int64_t code = firstCode;
        for (TqvCode& c : FLines)
            if (c.FPrefixlength == curLen)
                c.FCode = code++;
        if (code > (int64_t{1} << curLen))
            throw TqvJBIG2Exception("prefix codes overflow");
    }
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TqvCode& c = FLines[i];
        if (c.FPrefixlength == 0)
            continue;
        int node = 0;
        for (int bitPos = c.FPrefixlength - 1; bitPos >= 0; --bitPos) {
            if (FNodes[static_cast<size_t>(node)].Line >= 0)
                throw TqvJBIG2Exception("prefix codes clash");
            int bit = static_cast<int>((c.FCode >> bitPos) & 1);
            int next = FNodes[static_cast<size_t>(node)].Child[bit];
            if (next < 0) {
                next = static_cast<int>(FNodes.size());
                FNodes.push_back(Node{});
                FNodes[static_cast<size_t>(node)].Child[bit] = next;
            }
            node = next;
        }
        Node& leaf = FNodes[static_cast<size_t>(node)];
        if (leaf.Line >= 0 || leaf.Child[0] >= 0 || leaf.Child[1] >= 0)
            throw TqvJBIG2Exception("prefix codes clash");
        leaf.Line = static_cast<int>(i);
    }
}

int64_t TqvHuffmanTable::Decode(TqvIOStream& AIis) const
{
    if (FNodes.empty())
        throw TqvJBIG2Exception("empty table");
    int node = 0;
    while (FNodes[static_cast<size_t>(node)].Line < 0) {
        int bit = AIis.ReadBit();
        if (bit < 0)
            throw TqvJBIG2Exception("end of data in a prefix code");
        node = FNodes[static_cast<size_t>(node)].Child[bit];
        if (node < 0)
            throw TqvJBIG2Exception("no such prefix code");
    }
    const TqvCode& c = FLines[static_cast<size_t>(FNodes[static_cast<size_t>(node)].Line)];
    if (c.FRangelen < 0)
        return JBIG2OutOfBand;
    int64_t v = 0;
    if (c.FRangelen > 0) {
        if (AIis.AtEnd())
            throw TqvJBIG2Exception("end of data in a range");
        v = AIis.ReadBits(c.FRangelen);
    }
    int64_t r = c.FIslowerrange ? c.FRangelow - v : c.FRangelow + v;
    // Values are 32-bit signed quantities.
    return static_cast<int32_t>(static_cast<uint32_t>(r));
}

// ---------------------------------------------------------------------------------------------

namespace {

// One standard table line: prefix length, range length, range low; kind 1 marks the lower range
// line, 2 the out-of-band line.
struct StdLine {
    int8_t Pref;
    int8_t Range;
    int32_t Low;
    int8_t Kind = 0;
};

constexpr int L = 1;    // lower range
constexpr int OOB = 2;  // out of band

const std::vector<StdLine> kStdTables[15] = {
    // B.1
    {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808}},
    // B.2
    {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75}, {6, -1, 0, OOB}},
    // B.3
    {{8, 8, -256}, {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {8, 32, -257, L}, {7, 32, 75},
     {6, -1, 0, OOB}},
    // B.4
    {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76}},
    // B.5
    {{7, 8, -255}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {7, 32, -256, L}, {6, 32, 76}},
    // B.6
    {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512}, {4, 7, -256}, {5, 6, -128}, {5, 5, -64}, {4, 5, -32},
     {2, 7, 0}, {3, 7, 128}, {3, 8, 256}, {4, 9, 512}, {4, 10, 1024}, {6, 32, -2049, L}, {6, 32, 2048}},
    // B.7
    {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256}, {5, 6, -128}, {5, 5, -64}, {4, 5, -32}, {4, 5, 0},
     {5, 5, 32}, {5, 6, 64}, {4, 7, 128}, {3, 8, 256}, {3, 9, 512}, {3, 10, 1024}, {5, 32, -1025, L},
     {5, 32, 2048}},
    // B.8
    {{8, 3, -15}, {9, 1, -7}, {8, 1, -5}, {9, 0, -3}, {7, 0, -2}, {4, 0, -1}, {2, 1, 0}, {5, 0, 2},
     {6, 0, 3}, {3, 4, 4}, {6, 1, 20}, {4, 4, 22}, {4, 5, 38}, {5, 6, 70}, {5, 7, 134}, {6, 7, 262},
     {7, 8, 390}, {6, 10, 646}, {9, 32, -16, L}, {9, 32, 1670}, {2, -1, 0, OOB}},
    // B.9
    {{8, 4, -31}, {9, 2, -15}, {8, 2, -11}, {9, 1, -7}, {7, 1, -5}, {4, 1, -3}, {3, 1, -1}, {3, 1, 1},
     {5, 1, 3}, {6, 1, 5}, {3, 5, 7}, {6, 2, 39}, {4, 5, 43}, {4, 6, 75}, {5, 7, 139}, {5, 8, 267},
     {6, 8, 523}, {7, 9, 779}, {6, 11, 1291}, {9, 32, -32, L}, {9, 32, 3339}, {2, -1, 0, OOB}},
    // B.10
    {{7, 4, -21}, {8, 0, -5}, {7, 0, -4}, {5, 0, -3}, {2, 2, -2}, {5, 0, 2}, {6, 0, 3}, {7, 0, 4},
     {8, 0, 5}, {2, 6, 6}, {5, 5, 70}, {6, 5, 102}, {6, 6, 134}, {6, 7, 198}, {6, 8, 326}, {6, 9, 582},
     {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22, L}, {8, 32, 4166}, {2, -1, 0, OOB}},
    // B.11
    {{1, 0, 1}, {2, 1, 2}, {4, 0, 4}, {4, 1, 5}, {5, 1, 7}, {5, 2, 9}, {6, 2, 13}, {7, 2, 17}, {7, 3, 21},
     {7, 4, 29}, {7, 5, 45}, {7, 6, 77}, {7, 32, 141}},
    // B.12
    {{1, 0, 1}, {2, 0, 2}, {3, 1, 3}, {5, 0, 5}, {5, 1, 6}, {6, 1, 8}, {7, 0, 10}, {7, 1, 11}, {7, 2, 13},
     {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {8, 32, 73}},
    // B.13
    {{1, 0, 1}, {3, 0, 2}, {4, 0, 3}, {5, 0, 4}, {4, 1, 5}, {3, 3, 7}, {6, 1, 15}, {6, 2, 17}, {6, 3, 21},
     {6, 4, 29}, {6, 5, 45}, {7, 6, 77}, {7, 32, 141}},
    // B.14
    {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}},
    // B.15
    {{7, 4, -24}, {6, 2, -8}, {5, 1, -4}, {4, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {4, 0, 2},
     {5, 1, 3}, {6, 2, 5}, {7, 4, 9}, {7, 32, -25, L}, {7, 32, 25}},
};

std::array<TqvHuffmanTable, 15> BuildStandardTables()
{
    std::array<TqvHuffmanTable, 15> tables;
    for (size_t t = 0; t < tables.size(); ++t) {
        std::vector<TqvCode> lines;
        for (const StdLine& l : kStdTables[t])
            lines.emplace_back(l.Pref, l.Kind == OOB ? -1 : l.Range, l.Low, l.Kind == L);
        tables[t].InitTree(std::move(lines));
    }
    return tables;
}

} // namespace

const TqvHuffmanTable& TqvStandardTables::GetTable(int ANumber)
{
    static const std::array<TqvHuffmanTable, 15> tables = BuildStandardTables();
    if (ANumber < 1 || ANumber > 15)
        throw TqvJBIG2Exception("no such standard table");
    return tables[static_cast<size_t>(ANumber - 1)];
}

} // namespace qv
