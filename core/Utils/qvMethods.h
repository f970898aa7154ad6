// TEMPORARY stand-in until the shared routines land on main; replaced by the real unit at merge.
#pragma once

#include <array>
#include <cstdint>

#include "core/qvTypes.h"

namespace qv {

class TStream;

inline constexpr std::array<int32_t, 256> PDFCharClasses = [] {
    std::array<int32_t, 256> t{};
    for (int c : {0, 9, 10, 12, 13, 32})
        t[c] = 1;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        t[static_cast<uint8_t>(c)] = 2;
    return t;
}();

void HexTextToBytes(const AnsiString& S, Bytes& Out);
int64_t FindKeywordInStream(TStream& Stream, const AnsiString& Keyword, int64_t Offset);

AnsiString FloatToPDFStr(double Value);
AnsiString IntToAnsiStr(int64_t Value);
AnsiString BytesToHex(const AnsiString& S);
bool IsHexDigits(const AnsiString& S);
AnsiString HexTextToAnsi(const AnsiString& S);
AnsiString WideToUTF16Hex(const WideString& W);

} // namespace qv
