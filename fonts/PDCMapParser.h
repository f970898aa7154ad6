// Reads a CMap program (an encoding CMap file, an embedded CMap or a ToUnicode stream) into
// lookup lists and answers code -> value queries. "cid" and "bf" sections are read alike: the
// value is a CID for encoding CMaps and a Unicode value for ToUnicode maps.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/qvTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

// Splits PostScript-like CMap text into tokens.
class TqvPSTokenizer {
public:
    // Stream is read from its position on and not owned.
    explicit TqvPSTokenizer(TStream* Stream);

    // The next token, False at the end of the stream (Token then empty). Tokens keep at most
    // kMaxTokenLength characters; the rest of a longer one is read and dropped.
    bool GetNextToken(AnsiString& Token);

    static constexpr size_t kMaxTokenLength = 256;

private:
    // Makes at least Count bytes available unless the stream ends first; answers how many are.
    size_t Ensure(size_t Count);
    int GetChar();
    // The next byte without taking it; a single 0 byte followed by a non-zero byte is skipped.
    int LookChar();

    TStream* FStream;
    std::array<uint8_t, 1024> FBuffer{};
    size_t FCurrentIndex = 0;
    size_t FBufferLength = 0;
    bool FAtEnd = false;
};

// Codes FCIDStart..FCIDEnd map to FCode + (code - FCIDStart). A range whose value is text of
// several UTF-16 units names it by FText (an index of the parser's range texts, -1 for none):
// code FCIDStart + i maps to that text with its last unit raised by i, and FCode is its first
// character.
struct TqvCIDRange {
    int32_t FCIDEnd = 0;
    int32_t FCIDStart = 0;
    int32_t FCode = 0;
    int32_t FText = -1;
    int32_t GetCIDEnd() const { return FCIDEnd; }
    int32_t GetCIDStart() const { return FCIDStart; }
    int32_t GetCode() const { return FCode; }
};

// A single mapping: source code in FCID, value in FCode.
struct TqvCIDCode {
    int32_t FCode = 0;
    int32_t FCID = 0;
    int32_t GetCode() const { return FCode; }
    int32_t GetCID() const { return FCID; }
};

// A code space range: codes of Bytes bytes whose every byte lies between the bytes of Low and High.
struct TqvCodeSpaceRange {
    uint32_t Low = 0;
    uint32_t High = 0;
    int Bytes = 1;
    bool Holds(uint32_t Code) const
    {
        for (int i = 0; i < Bytes; ++i) {
            const uint32_t b = (Code >> (8 * i)) & 0xFF;
            if (b < ((Low >> (8 * i)) & 0xFF) || b > ((High >> (8 * i)) & 0xFF))
                return false;
        }
        return true;
    }
};

class TqvPDCMapParser {
public:
    // Parses the whole CMap from the stream's position; never throws on bad data (entries with
    // numbers that do not convert are skipped). The stream is not kept.
    explicit TqvPDCMapParser(TStream* Stream);

    // The value of a code: single mappings first (the last one for the code wins), then the
    // ranges; -1 when nothing maps it.
    int32_t GetCID(int32_t Code) const;
    // The value through the ranges only (the last range holding the code wins); -1 when none.
    int32_t LookupRangeCID(int32_t Code) const;
    // The code lies in a range whose upper end was written with two hexadecimal digits.
    bool IsSingleByteCodeRange(int32_t Code) const;
    // The whole UTF-16 text a ToUnicode map gives the code (ligatures, characters beyond the
    // basic plane); empty when nothing maps it.
    WideString GetUnicodeString(int32_t Code) const;
    // The ranges of "begincodespacerange", in file order.
    const std::vector<TqvCodeSpaceRange>& GetCodeSpaces() const { return FCodeSpaces; }

    const AnsiString& GetOrdering() const { return FOrdering; }
    const AnsiString& GetRegistry() const { return FRegistry; }
    const AnsiString& GetSupplement() const { return FSupplement; }
    int32_t GetWMode() const { return FWMode; }
    // The CMap named before "usecmap" (without its slash), empty when there is none.
    const AnsiString& GetUseCMap() const { return FUseCMap; }
    int32_t GetCIDCount() const { return static_cast<int32_t>(FCIDList.size()); }
    int32_t GetCodeCount() const { return static_cast<int32_t>(FCodeList.size()); }
    // Everything read, in file order.
    const std::vector<TqvCIDRange>& GetCIDList() const { return FCIDList; }
    const std::vector<TqvCIDCode>& GetCodeList() const { return FCodeList; }
    const std::vector<TqvCIDRange>& GetCodeSpaceRangeList() const { return FCodeSpaceRangeList; }

private:
    void ParseCodeMappings(TqvPSTokenizer& Tokenizer, std::vector<TqvCIDCode>& List);
    void ParseRanges(TqvPSTokenizer& Tokenizer, std::vector<TqvCIDRange>& List);
    void ParseCodeSpaces(TqvPSTokenizer& Tokenizer);
    void BuildIndex();
    void PaintRanges();

    AnsiString FOrdering;
    AnsiString FRegistry;
    AnsiString FSupplement;
    int32_t FWMode = 0;
    AnsiString FUseCMap;
    std::vector<TqvCIDRange> FCIDList;
    std::vector<TqvCIDRange> FCodeSpaceRangeList;
    std::vector<TqvCIDCode> FCodeList;
    std::vector<TqvCodeSpaceRange> FCodeSpaces;
    // Values of single mappings longer than one UTF-16 unit, by code (the last one wins).
    std::map<int32_t, WideString> FStrings;
    // Values of several units of ranges (TqvCIDRange::FText), at most kMaxRangeTexts.
    std::vector<WideString> FRangeTexts;
    static constexpr size_t kMaxRangeTexts = 65536;
    bool FEndCMAP = false;

    // Lookup structures built once after parsing, so that a query is a halving search rather
    // than a scan of every entry.
    struct TSegment {
        int64_t End;
        int32_t CIDStart; // of the range that wins here
        int32_t Code;
        int32_t Text;     // its FText
    };
    // The segment that holds the code; nullptr when none.
    const TSegment* FindSegment(int32_t Code) const;
    // The text a segment with a range text gives the code.
    WideString RangeText(const TSegment& Segment, int32_t Code) const;
    std::vector<std::pair<int32_t, int32_t>> FCodeIndex; // code -> value, sorted, last mapping wins
    std::vector<std::pair<int64_t, TSegment>> FRangeIndex; // disjoint, sorted by start
    std::vector<std::pair<int64_t, int64_t>> FSingleByteIndex; // merged, sorted
};

} // namespace qv
