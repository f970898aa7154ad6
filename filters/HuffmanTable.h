// The bit reader every JBIG2 decoding step reads through, and the prefix-code (Huffman) tables:
// table lines, canonical code assignment, the decoding tree, and the fifteen standard tables.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/PDModelException.h"
#include "core/qvTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

// Raised inside the JBIG2 decoder on bad data or exceeded limits; the decoder front turns it
// into the end of the data.
class TqvJBIG2Exception : public EDolvrin {
public:
    explicit TqvJBIG2Exception(const std::string& Message) : EDolvrin(Message) {}
};

enum FCombinationOPerator { OROP, ANDOP, XOROP, XNOROP, REPLACEOP };

// 0 OR, 1 AND, 2 XOR, 3 XNOR, anything else REPLACE.
FCombinationOPerator TranslateCombinationOperator(int AValue);
// Bit ABit (0..7) of AValue; other bit numbers raise TqvJBIG2Exception.
int TestBit(int AValue, int ABit);

// What the integer decoders answer for an out-of-band code.
constexpr int64_t JBIG2OutOfBand = std::numeric_limits<int64_t>::max();

// A read window over shared bytes: bits most significant first, big-endian integers. Reads at
// or past the window end answer -1 and never raise.
class TqvIOStream {
public:
    // ALength is cut to what the data holds after AOffset.
    TqvIOStream(std::shared_ptr<const Bytes> AData, int64_t AOffset, int64_t ALength);
    // A window over the same bytes as AInput, starting at AStart of those bytes (not of AInput).
    TqvIOStream(const TqvIOStream& AInput, int64_t AStart, int64_t ALength);

    int ReadBit();
    // ANob (0..32) bits as an unsigned number; -1 when the position is at the end before the
    // first bit. Bits past the end read as 1.
    int64_t ReadBits(int ANob);
    int Read() { return static_cast<int>(ReadBits(8)); }
    int ReadByte() { return Read(); }
    int ReadInt16();
    // The 32-bit value zero-extended; -1 at the end.
    int64_t ReadInt32();
    // Moves to the start of the next byte when inside one.
    void SkipBits();
    void SkipBytes(int64_t AVal) { SetStreamPos(FStreamPos + AVal); }
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin);

    int64_t GetStreamPos() const { return FStreamPos; }
    // Clamped to 0 and the window length; the bit offset returns to 0.
    void SetStreamPos(int64_t AVal);
    int64_t GetLength() const { return Flength; }
    int GetBitOffset() const { return FBitOffset; }
    bool AtEnd() const { return FStreamPos >= Flength; }
    // Where the window starts in the underlying bytes.
    int64_t GetOffset() const { return FOffset; }
    const std::shared_ptr<const Bytes>& GetData() const { return FData; }
    // The window's bytes (Flength of them).
    const uint8_t* Window() const { return FData->data() + FOffset; }

private:
    std::shared_ptr<const Bytes> FData;
    int64_t FOffset = 0;
    int64_t Flength = 0;
    int64_t FStreamPos = 0;
    int FBitOffset = 0;
};

// One table line. FRangelen -1 marks the out-of-band line.
class TqvCode {
public:
    TqvCode() = default;
    TqvCode(int APrefixlength, int ARangelen, int64_t ARangelow, bool AIslowerrange)
        : FPrefixlength(APrefixlength), FRangelen(ARangelen), FRangelow(ARangelow), FIslowerrange(AIslowerrange) {}

    int FPrefixlength = 0;
    int FRangelen = 0;
    int64_t FRangelow = 0;
    bool FIslowerrange = false;
    int64_t FCode = -1;
};

class TqvHuffmanTable {
public:
    // Longest prefix code and widest range a table line may have.
    static constexpr int kMaxPrefixLength = 32;
    static constexpr int kMaxRangeLength = 32;

    TqvHuffmanTable() = default;
    explicit TqvHuffmanTable(std::vector<TqvCode> ALines) { InitTree(std::move(ALines)); }
    virtual ~TqvHuffmanTable() = default;

    // One value from the reader, or JBIG2OutOfBand. Data that ends or matches no code raises
    // TqvJBIG2Exception.
    int64_t Decode(TqvIOStream& AIis) const;
    // Assigns the prefix codes (canonical, in table order) and builds the tree. Lines with
    // prefix length 0 get no code. Overlong or clashing codes raise TqvJBIG2Exception.
    void InitTree(std::vector<TqvCode> ALines);
    const std::vector<TqvCode>& Lines() const { return FLines; }

private:
    struct Node {
        int Child[2] = {-1, -1};
        int Line = -1;  // a leaf when >= 0
    };
    std::vector<Node> FNodes;
    std::vector<TqvCode> FLines;
};

// The run-code and symbol-ID tables of text regions.
class TqvFixedSizeTable : public TqvHuffmanTable {
public:
    using TqvHuffmanTable::TqvHuffmanTable;
};

class TqvStandardTables {
public:
    // Table B.ANumber (1..15); built once per process, shared read-only.
    static const TqvHuffmanTable& GetTable(int ANumber);
};

} // namespace qv
