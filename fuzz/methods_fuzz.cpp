// Drives the number, hex, PDF string and date routines with arbitrary text and checks what
// must hold whatever the input.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Utils/qvMethods.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// A PDF number: optional '-', digits, optionally '.' and more digits; no exponent.
bool IsPDFNumber(const AnsiString& S)
{
    size_t i = 0;
    if (i < S.size() && S[i] == '-')
        ++i;
    size_t digits = 0;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9')
        ++i, ++digits;
    if (i < S.size() && S[i] == '.') {
        ++i;
        size_t frac = 0;
        while (i < S.size() && S[i] >= '0' && S[i] <= '9')
            ++i, ++frac;
        if (frac == 0 || frac > 6 || S.back() == '0')
            return false;
    }
    return digits > 0 && i == S.size() && S != "-0";
}

void CheckNumberText(double Value)
{
    AnsiString text = FloatToPDFStr(Value);
    Check(IsPDFNumber(text));
    double back = StrToFloatDot(text);
    if (!std::isfinite(Value))
        Check(text == "0");
    else
        Check(std::fabs(back - Value) <= 5e-7 + std::fabs(Value) * 1e-15);
}

bool InRange(const TqvPDFDateFields& F)
{
    return F.Month >= 1 && F.Month <= 12 && F.Day >= 1 && F.Day <= 31 && F.Hour <= 23 &&
           F.Minute <= 59 && F.Second <= 59;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const AnsiString s(reinterpret_cast<const char*>(Data), Size);

    // Numbers.
    StrToIntSafe(s);
    try {
        double v = StrToFloatDot(s);
        Check(std::isfinite(v));
        CheckNumberText(v);
    } catch (const EConvertError&) {
    }
    if (Size >= 8) {
        double raw;
        std::memcpy(&raw, Data, 8);
        CheckNumberText(raw);
        const TFloatFormat formats[] = {TFloatFormat::ffGeneral, TFloatFormat::ffExponent,
                                        TFloatFormat::ffFixed, TFloatFormat::ffNumber};
        TFloatFormat format = formats[Size % 4];
        AnsiString f = FloatToStrFDot(format, static_cast<int8_t>(Data[Size - 1]),
                                      static_cast<int8_t>(Data[Size - 2]), raw);
        Check(!f.empty());
        Check(format == TFloatFormat::ffNumber || f.find(',') == AnsiString::npos);
    }
    HexToColorComponent(s);

    // Hex text and escapes.
    Bytes bytes;
    HexTextToBytes(s, bytes);
    Check(bytes.size() <= (Size + 1) / 2);
    HexTextToAnsi(s);
    HexTextToAnsiSkip(s);
    HexTextToWideString(s);
    HexTextToWide(s);
    Check(UnescapePDFString(s).size() <= Size);
    Check(PDFTextStringToWide(s).size() <= Size);

    // UTF-16: every unit survives the trip through hex text except byte-order marks.
    WideString w = UTF16BEToWide(s);
    size_t body = Size >= 2 && Data[0] == 0xFE && Data[1] == 0xFF ? Size - 2 : Size;
    Check(w.size() == (body + 1) / 2);
    WideString noMarks;
    for (char16_t c : w)
        if (c != 0xFEFF)
            noMarks.push_back(c);
    Check(HexTextToWide(WideToUTF16Hex(w)) == noMarks);

    // Dates: fields in range, and a formatted date with a four-digit year reads back.
    TqvPDFDateFields date;
    ParsePDFDate(s, date);
    Check(InRange(date) || s.find("D:") == AnsiString::npos);
    if (date.Year >= 1000 && date.Year <= 9999 && InRange(date)) {
        TqvPDFDateFields back;
        ParsePDFDate(FormatPDFDate(date), back);
        Check(std::memcmp(&back, &date, sizeof(date)) == 0);
    }

    // Stream search and hash.
    TMemoryStream stream(std::vector<uint8_t>(Data, Data + Size));
    size_t found = s.find("endstream");
    int64_t expected = 0;
    if (found != AnsiString::npos) {
        expected = static_cast<int64_t>(found) + 1;
        if (found >= 1 && s[found - 1] == '\n') {
            --expected;
            if (found >= 2 && s[found - 2] == '\r')
                --expected;
        }
    }
    Check(FindKeywordInStream(stream, "endstream", 0) == expected);
    StreamHash(stream, 0x9747B28C);
    ExtractTokenAt(s, Size ? Data[0] : 0);
    if (Size >= 2)
        ReplaceAllAnsi(s, s.substr(0, 1), s.substr(0, 2));
    return 0;
}
