// Parses arbitrary bytes as a CMap and checks what must hold whatever the input: no throw, every
// answer consistent with the lists the parser kept, and the tokenizer's length cap.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "fonts/PDCMapParser.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 1 << 20)
        return 0;
    Bytes bytes(Data, Data + Size);
    {
        TMemoryStream s(bytes);
        TqvPSTokenizer tokenizer(&s);
        AnsiString token;
        while (tokenizer.GetNextToken(token))
            Check(!token.empty() && token.size() <= TqvPSTokenizer::kMaxTokenLength);
    }
    TMemoryStream s(bytes);
    TqvPDCMapParser parser(&s);
    // A code with single mappings answers the value of its last one.
    std::map<int32_t, int32_t> last;
    for (const auto& c : parser.GetCodeList())
        last[c.FCID] = c.FCode;
    for (const auto& [code, value] : last)
        Check(parser.GetCID(code) == value);
    // The last range of the file answers for both of its ends (one of text counts in its text).
    const auto& ranges = parser.GetCIDList();
    if (!ranges.empty() && ranges.back().FCIDStart <= ranges.back().FCIDEnd) {
        const TqvCIDRange& r = ranges.back();
        Check(parser.LookupRangeCID(r.FCIDStart) == r.FCode);
        if (r.FText < 0)
            Check(parser.LookupRangeCID(r.FCIDEnd) ==
                  static_cast<int32_t>(static_cast<int64_t>(r.FCIDEnd) - r.FCIDStart + r.FCode));
        else if (parser.GetCodeList().empty())
            Check(!parser.GetUnicodeString(r.FCIDStart).empty());
    }
    for (const auto& r : parser.GetCodeSpaceRangeList())
        if (r.FCIDStart <= r.FCIDEnd)
            Check(parser.IsSingleByteCodeRange(r.FCIDStart) && parser.IsSingleByteCodeRange(r.FCIDEnd));
    for (int32_t code : {0, 1, 0x41, 0xFF, 0xFFFF, -1, INT32_MAX, INT32_MIN}) {
        parser.GetCID(code);
        // Whole UTF-16 values never come out longer than a value can be written.
        Check(parser.GetUnicodeString(code).size() <= 128);
    }
    // Code space ranges are 1 to 4 bytes, and each holds its own ends when every byte is ordered.
    for (const TqvCodeSpaceRange& r : parser.GetCodeSpaces()) {
        Check(r.Bytes >= 1 && r.Bytes <= 4);
        bool ordered = true;
        for (int i = 0; i < r.Bytes; ++i)
            ordered = ordered && ((r.Low >> (8 * i)) & 0xFF) <= ((r.High >> (8 * i)) & 0xFF);
        if (ordered)
            Check(r.Holds(r.Low) && r.Holds(r.High));
    }
    return 0;
}
