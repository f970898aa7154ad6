#include "core/Utils/qvMethods.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/base/AnsiCodePage.h"
#include "platform/base/CertStore.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

const char kHexUpper[] = "0123456789ABCDEF";

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

bool StartsWithFEFF(const AnsiString& S)
{
    if (S.size() < 4)
        return false;
    static const char kMark[] = "FEFF";
    for (int i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(S[i])) != kMark[i])
            return false;
    return true;
}

// ---- Decimal digits of a double: value = 0.Digits x 10^Point, Digits without leading or
// trailing zeros (empty for zero). Taken from the shortest text that reads back as the same
// double, so that rounding works on the digits a reader of the number sees.
struct TDecimal {
    bool Neg = false;
    std::string Digits;
    int Point = 0;
};

TDecimal ToDecimal(double Value)
{
    TDecimal d;
    d.Neg = std::signbit(Value);
    Value = std::fabs(Value);
    if (Value == 0)
        return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), Value, std::chars_format::scientific);
    const char* p = buf;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.')
            d.Digits.push_back(*p);
        ++p;
    }
    int exp = 0;
    if (p < res.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp);
    d.Point = exp + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

// Keeps the first Keep digits, rounding half away from zero on the dropped ones.
void RoundDigits(TDecimal& D, int Keep)
{
    if (Keep >= static_cast<int>(D.Digits.size()))
        return;
    if (Keep < 0) {
        D.Digits.clear();
        return;
    }
    bool up = D.Digits[Keep] >= '5';
    D.Digits.resize(Keep);
    if (up) {
        int i = Keep - 1;
        while (i >= 0 && D.Digits[i] == '9')
            D.Digits[i--] = '0';
        if (i < 0) {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Point;
        } else {
            ++D.Digits[i];
        }
    }
    while (!D.Digits.empty() && D.Digits.back() == '0')
        D.Digits.pop_back();
}

char DigitAt(const TDecimal& D, int Index)
{
    return Index >= 0 && Index < static_cast<int>(D.Digits.size()) ? D.Digits[Index] : '0';
}

// "-ddd.ddd" with between MinDecimals and MaxDecimals decimals; a zero carries no sign.
AnsiString FixedText(const TDecimal& D, int MinDecimals, int MaxDecimals, bool Thousands = false)
{
    AnsiString intPart;
    if (D.Point <= 0)
        intPart = "0";
    else
        for (int i = 0; i < D.Point; ++i)
            intPart.push_back(DigitAt(D, i));
    if (Thousands)
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(static_cast<size_t>(i), 1, ',');
    AnsiString frac;
    for (int i = 0; i < MaxDecimals; ++i)
        frac.push_back(DigitAt(D, D.Point + i));
    while (static_cast<int>(frac.size()) > MinDecimals && frac.back() == '0')
        frac.pop_back();
    AnsiString out = (D.Neg && !D.Digits.empty()) ? "-" : "";
    out += intPart;
    if (!frac.empty())
        out += "." + frac;
    return out;
}

AnsiString ExponentText(int Exp, int MinDigits, bool PlusSign)
{
    AnsiString digits = std::to_string(Exp < 0 ? -Exp : Exp);
    while (static_cast<int>(digits.size()) < MinDigits)
        digits.insert(digits.begin(), '0');
    return AnsiString("E") + (Exp < 0 ? "-" : (PlusSign ? "+" : "")) + digits;
}

// "d.dddE..." with MinMantissa..MaxMantissa digits in the mantissa.
AnsiString ScientificText(const TDecimal& D, int MinMantissa, int ExpDigits, bool PlusSign)
{
    int count = std::max<int>(MinMantissa, static_cast<int>(D.Digits.size()));
    AnsiString out = (D.Neg && !D.Digits.empty()) ? "-" : "";
    out.push_back(DigitAt(D, 0));
    if (count > 1) {
        out.push_back('.');
        for (int i = 1; i < count; ++i)
            out.push_back(DigitAt(D, i));
    }
    return out + ExponentText(D.Digits.empty() ? 0 : D.Point - 1, ExpDigits, PlusSign);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

} // namespace

// ---- Number text ----

AnsiString FloatToPDFStr(double Value)
{
    // NaN and infinities have no PDF spelling.
    if (!std::isfinite(Value))
        return "0";
    TDecimal d = ToDecimal(Value);
    RoundDigits(d, d.Point + 6);
    return FixedText(d, 0, 6);
}

AnsiString FloatToStrFDot(TFloatFormat Format, int Precision, int Digits, double Value)
{
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    Precision = std::clamp(Precision, 1, 18);
    TDecimal d = ToDecimal(Value);
    switch (Format) {
    case TFloatFormat::ffGeneral: {
        int expDigits = std::clamp(Digits, 0, 4);
        RoundDigits(d, Precision);
        if (d.Digits.empty())
            return "0";
        if (d.Point > Precision || d.Point < -3)
            return ScientificText(d, 1, expDigits, false);
        return FixedText(d, 0, std::max<int>(0, static_cast<int>(d.Digits.size()) - d.Point));
    }
    case TFloatFormat::ffExponent:
        RoundDigits(d, Precision);
        return ScientificText(d, Precision, std::clamp(Digits, 0, 4), true);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        Digits = std::clamp(Digits, 0, 18);
        RoundDigits(d, std::min(Precision, d.Point + Digits));
        if (d.Point > Precision)
            return ScientificText(d, 1, 0, false);
        return FixedText(d, Digits, Digits, Format != TFloatFormat::ffFixed);
    }
    }
    return "0";
}

AnsiString FloatToFixedStr(double Value)
{
    return FloatToStrFDot(TFloatFormat::ffFixed, 18, 4, Value);
}

double StrToFloatDot(const AnsiString& S)
{
    size_t begin = 0, end = S.size();
    while (begin < end && S[begin] == ' ')
        ++begin;
    while (end > begin && S[end - 1] == ' ')
        --end;
    size_t i = begin;
    bool neg = false;
    if (i < end && (S[i] == '+' || S[i] == '-'))
        neg = S[i++] == '-';
    size_t mantissa = i;
    int64_t intDigits = 0, leadingFracZeros = 0;
    bool seenNonZero = false, anyDigit = false;
    for (; i < end && IsDigit(S[i]); ++i) {
        anyDigit = true;
        seenNonZero |= S[i] != '0';
        intDigits += seenNonZero;
    }
    if (i < end && S[i] == '.')
        for (++i; i < end && IsDigit(S[i]); ++i) {
            anyDigit = true;
            if (!seenNonZero && S[i] == '0')
                ++leadingFracZeros;
            seenNonZero |= S[i] != '0';
        }
    int64_t exponent = 0;
    if (anyDigit && i < end && (S[i] == 'e' || S[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < end && (S[i] == '+' || S[i] == '-'))
            expNeg = S[i++] == '-';
        if (i >= end || !IsDigit(S[i]))
            throw EConvertError::InvalidFloat(S);
        for (; i < end && IsDigit(S[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (S[i] - '0'), 1000000000);
        if (expNeg)
            exponent = -exponent;
    }
    if (!anyDigit || i != end)
        throw EConvertError::InvalidFloat(S);

    double value = 0;
    auto res = std::from_chars(S.data() + mantissa, S.data() + end, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large is an error; too small is zero.
        int64_t magnitude = exponent + (intDigits > 0 ? intDigits : -leadingFracZeros);
        if (seenNonZero && magnitude > 0)
            throw EConvertError::InvalidFloat(S);
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != S.data() + end) {
        throw EConvertError::InvalidFloat(S);
    }
    return neg ? -value : value;
}

int64_t StrToIntSafe(const AnsiString& S)
{
    size_t i = 0, n = S.size();
    while (i < n && S[i] == ' ')
        ++i;
    bool neg = false;
    if (i < n && (S[i] == '+' || S[i] == '-'))
        neg = S[i++] == '-';
    uint64_t value = 0;
    if (i < n && (S[i] == '$' || (S[i] == '0' && i + 1 < n && (S[i + 1] == 'x' || S[i + 1] == 'X')))) {
        // Hexadecimal may use all 64 bits (the value then reads as negative).
        i += S[i] == '$' ? 1 : 2;
        if (i >= n)
            return 0;
        for (; i < n; ++i) {
            int h = HexValue(S[i]);
            if (h < 0 || value > (UINT64_MAX >> 4))
                return 0;
            value = (value << 4) | static_cast<uint64_t>(h);
        }
    } else {
        if (i >= n)
            return 0;
        const uint64_t limit = neg ? (uint64_t(1) << 63) : uint64_t(INT64_MAX);
        for (; i < n; ++i) {
            if (!IsDigit(S[i]))
                return 0;
            uint64_t digit = static_cast<uint64_t>(S[i] - '0');
            if (value > (limit - digit) / 10)
                return 0;
            value = value * 10 + digit;
        }
    }
    if (neg)
        value = ~value + 1;
    return static_cast<int64_t>(value);
}

AnsiString IntToAnsiStr(int64_t Value)
{
    return std::to_string(Value);
}

int64_t NormalizeRotation(int64_t Angle)
{
    int64_t r = Angle % 360;
    return r < 0 ? r + 360 : r;
}

// ---- Colour text ----

AnsiString HexToColorComponent(const AnsiString& Hex)
{
    TDecimal d = ToDecimal(static_cast<double>(StrToIntSafe("$" + Hex)) / 255.0);
    RoundDigits(d, d.Point + 4);
    return FixedText(d, 4, 4);
}

AnsiString RGBToColorString(uint8_t R, uint8_t G, uint8_t B)
{
    auto component = [](uint8_t C) {
        AnsiString hex = "000000";
        hex.push_back(kHexUpper[C >> 4]);
        hex.push_back(kHexUpper[C & 15]);
        return HexToColorComponent(hex);
    };
    return component(R) + " " + component(G) + " " + component(B);
}

// ---- Bytes and hex text ----

AnsiString BytesToAnsi(const Bytes& B)
{
    return AnsiString(B.begin(), B.end());
}

Bytes AnsiToBytes(const AnsiString& S)
{
    return Bytes(S.begin(), S.end());
}

AnsiString BytesToHex(const AnsiString& S)
{
    return BytesToHexText(S, static_cast<int64_t>(S.size()));
}

AnsiString BytesToHexText(const AnsiString& S, int64_t Count)
{
    size_t n = static_cast<size_t>(std::clamp<int64_t>(Count, 0, static_cast<int64_t>(S.size())));
    AnsiString out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(S[i]);
        out.push_back(kHexUpper[b >> 4]);
        out.push_back(kHexUpper[b & 15]);
    }
    return out;
}

AnsiString BytesToHexText(const Bytes& B, int64_t Count)
{
    size_t n = static_cast<size_t>(std::clamp<int64_t>(Count, 0, static_cast<int64_t>(B.size())));
    return BytesToHexText(AnsiString(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(n)),
                          static_cast<int64_t>(n));
}

bool IsHexDigits(const AnsiString& S)
{
    return std::all_of(S.begin(), S.end(), [](char c) { return HexValue(c) >= 0; });
}

bool HexPairToByte(const AnsiString& S, uint8_t& B)
{
    B = 0;
    if (!IsHexDigits(S))
        return true;
    for (char c : S)
        B = static_cast<uint8_t>((B << 4) | HexValue(c));
    return false;
}

void HexTextToBytes(const AnsiString& S, Bytes& Out)
{
    Out.clear();
    Out.reserve(S.size() / 2 + 1);
    int high = -1;
    for (char c : S) {
        int h = HexValue(c);
        if (h < 0)
            continue;
        if (high < 0) {
            high = h;
        } else {
            Out.push_back(static_cast<uint8_t>((high << 4) | h));
            high = -1;
        }
    }
    if (high >= 0)
        Out.push_back(static_cast<uint8_t>(high << 4));
}

AnsiString HexTextToAnsi(const AnsiString& S)
{
    if (StartsWithFEFF(S))
        return WideToAnsi(HexTextToWide(S));
    AnsiString text = (S.size() % 2) ? "0" + S : S;
    AnsiString out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        out.push_back(static_cast<char>(high < 0 || low < 0 ? 0 : (high << 4) | low));
    }
    return out;
}

AnsiString HexTextToAnsiSkip(const AnsiString& S)
{
    if (StartsWithFEFF(S))
        return WideToAnsi(HexTextToWide(S));
    Bytes b;
    HexTextToBytes(S, b);
    return BytesToAnsi(b);
}

WideString HexTextToWideString(const AnsiString& S)
{
    if (StartsWithFEFF(S))
        return HexTextToWide(S);
    return AnsiToWide(HexTextToAnsi(S));
}

WideString HexTextToWide(const AnsiString& S)
{
    if (!StartsWithFEFF(S))
        return AnsiToWide(HexTextToAnsiSkip(S));
    WideString out;
    char group[4];
    int filled = 0;
    auto emit = [&]() {
        uint16_t unit = 0;
        for (int i = 0; i < 4; ++i)
            unit = static_cast<uint16_t>((unit << 4) | (i < filled ? HexValue(group[i]) : 0));
        // A byte-order mark inside the text (texts joined after the fact) is not content.
        if (unit != 0xFEFF)
            out.push_back(static_cast<char16_t>(unit));
        filled = 0;
    };
    // A unit cut short keeps its first byte only when both its digits are there.
    auto flushPartial = [&]() {
        if (filled >= 3)
            emit();
        filled = 0;
    };
    for (size_t i = 4; i < S.size(); ++i) {
        char c = S[i];
        if (c == '.') {
            flushPartial();
            out.push_back(u'.');
        } else if (HexValue(c) >= 0) {
            group[filled++] = c;
            if (filled == 4)
                emit();
        }
    }
    flushPartial();
    return out;
}

AnsiString WideToUTF16Hex(const WideString& W)
{
    AnsiString out = "FEFF";
    out.reserve(4 + W.size() * 4);
    for (char16_t c : W)
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHexUpper[(c >> shift) & 15]);
    return out;
}

WideString UTF16BEToWide(const AnsiString& S)
{
    size_t i = 0;
    if (S.size() >= 2 && static_cast<uint8_t>(S[0]) == 0xFE && static_cast<uint8_t>(S[1]) == 0xFF)
        i = 2;
    WideString out;
    out.reserve((S.size() - i + 1) / 2);
    for (; i + 1 < S.size(); i += 2)
        out.push_back(static_cast<char16_t>((static_cast<uint8_t>(S[i]) << 8) | static_cast<uint8_t>(S[i + 1])));
    if (i < S.size())
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(S[i])));
    return out;
}

int64_t PosAfterGreaterThan(TMemoryStream& Stream)
{
    const std::vector<uint8_t>& data = Stream.Data();
    auto it = std::find(data.begin(), data.end(), '>');
    return it == data.end() ? 0 : static_cast<int64_t>(it - data.begin()) + 1;
}

// ---- PDF strings ----

AnsiString UnescapePDFString(const AnsiString& S)
{
    AnsiString out;
    out.reserve(S.size());
    size_t i = 0, n = S.size();
    while (i < n) {
        char c = S[i];
        if (c != '\\' || i + 1 >= n) {
            out.push_back(c);
            ++i;
            continue;
        }
        char next = S[i + 1];
        char mapped = 0;
        switch (next) {
        case 'n': mapped = '\n'; break;
        case 'r': mapped = '\r'; break;
        case 't': mapped = '\t'; break;
        case 'b': mapped = '\b'; break;
        case 'f': mapped = '\f'; break;
        case '(': case ')': case '\\': mapped = next; break;
        default: break;
        }
        if (mapped) {
            out.push_back(mapped);
            i += 2;
        } else if (next >= '0' && next <= '7') {
            unsigned value = 0;
            size_t j = i + 1;
            for (; j < n && j < i + 4 && S[j] >= '0' && S[j] <= '7'; ++j)
                value = value * 8 + static_cast<unsigned>(S[j] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
            i = j;
        } else {
            // Not an escape: the backslash stays and the next character is read normally.
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

bool IsOctalDigits(const AnsiString& S)
{
    return std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '7'; });
}

void OctalToByte(const AnsiString& S, uint8_t& B)
{
    B = 0;
    if (!IsOctalDigits(S))
        return;
    for (char c : S)
        B = static_cast<uint8_t>(B * 8 + (c - '0'));
}

char16_t PDFDocCharToWide(uint8_t C)
{
    // Where PDFDocEncoding differs from Latin-1; undefined codes keep their own value.
    static const char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static const char16_t kHigh[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, // 80
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, // 88
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, // 90
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x009F, // 98
        0x20AC};                                                        // A0
    if (C >= 0x18 && C <= 0x1F)
        return kLow[C - 0x18];
    if (C >= 0x80 && C <= 0xA0)
        return kHigh[C - 0x80];
    return static_cast<char16_t>(C);
}

bool WideToPDFDocChar(char16_t W, uint8_t& C)
{
    // Controls other than tab and line ends, and the codes the encoding leaves undefined, are
    // not written as PDFDocEncoding: readers disagree on them.
    static const std::array<int16_t, 0x10000> kReverse = [] {
        std::array<int16_t, 0x10000> t{};
        t.fill(-1);
        for (int b = 255; b >= 0; --b) {
            bool defined = b == 9 || b == 10 || b == 13 || (b >= 0x18 && b != 0x7F && b != 0x9F && b != 0xAD);
            if (defined)
                t[PDFDocCharToWide(static_cast<uint8_t>(b))] = static_cast<int16_t>(b);
        }
        return t;
    }();
    int16_t b = kReverse[W];
    if (b < 0)
        return false;
    C = static_cast<uint8_t>(b);
    return true;
}

WideString PDFTextBytesToWide(const AnsiString& S)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(S[i]); };
    if (S.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        WideString out;
        out.reserve((S.size() - 2) / 2);
        // A lone last byte is not half a character worth keeping.
        for (size_t i = 2; i + 1 < S.size(); i += 2)
            out.push_back(static_cast<char16_t>((byte(i) << 8) | byte(i + 1)));
        return out;
    }
    if (S.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return Utf8ToWide(S.substr(3));
    WideString out;
    out.reserve(S.size());
    for (char c : S)
        out.push_back(PDFDocCharToWide(static_cast<uint8_t>(c)));
    return out;
}

AnsiString WideToPDFTextBytes(const WideString& W)
{
    AnsiString out;
    out.reserve(W.size());
    for (char16_t w : W) {
        uint8_t c = 0;
        if (!WideToPDFDocChar(w, c)) {
            out = "\xFE\xFF";
            out.reserve(2 + W.size() * 2);
            for (char16_t u : W) {
                out.push_back(static_cast<char>(u >> 8));
                out.push_back(static_cast<char>(u & 0xFF));
            }
            return out;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

WideString PDFTextStringToWide(const AnsiString& S)
{
    if (S.empty() || S == "()" || S == "<>")
        return {};
    AnsiString text;
    if (S[0] == '<') {
        AnsiString inner = S.size() >= 2 ? S.substr(1, S.size() - 2) : AnsiString();
        if (StartsWithFEFF(inner))
            return HexTextToWide(inner);
        // A hex string's digits are its bytes, not its text.
        text = HexTextToAnsiSkip(inner);
    } else {
        text = UnescapePDFString(S);
        if (!text.empty() && text[0] == '(')
            text = text.size() >= 2 ? text.substr(1, text.size() - 2) : AnsiString();
    }
    if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF) {
        WideString out;
        size_t i = 2;
        // Every pair is a code unit: a 0x2E high byte is text (U+2E00..U+2EFF), not a separator.
        while (i < text.size()) {
            if (i + 1 >= text.size())
                break;
            char16_t unit = static_cast<char16_t>((static_cast<uint8_t>(text[i]) << 8) | static_cast<uint8_t>(text[i + 1]));
            if (unit == 0)
                break;
            out.push_back(unit);
            i += 2;
        }
        return out;
    }
    if (StartsWithFEFF(text))
        return HexTextToWide(text);
    WideString out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(PDFDocCharToWide(static_cast<uint8_t>(c)));
    return out;
}

// ---- Dates ----

void ParsePDFDate(const AnsiString& S, TqvPDFDateFields& Fields)
{
    size_t mark = S.find("D:");
    if (mark == AnsiString::npos)
        return;
    AnsiString t = S.substr(0, mark) + S.substr(mark + 2);
    const size_t len = t.size();
    int64_t year = Fields.Year, month = Fields.Month, day = Fields.Day;
    int64_t hour = Fields.Hour, minute = Fields.Minute, second = Fields.Second;
    auto field = [&](size_t From1, size_t Count) { return StrToIntSafe(t.substr(From1 - 1, Count)); };
    auto pos = [&](char C) -> size_t {
        size_t p = t.find(C);
        return p == AnsiString::npos ? 0 : p + 1;
    };
    // The time-zone marks tell whether minutes and seconds were written.
    size_t zoneMarks = pos('+') | pos('-') | pos('Z');
    bool noZone = pos('+') == 0 && pos('-') == 0 && pos('Z') == 0;
    if (len >= 4)
        year = field(1, 4);
    if (len > 5)
        month = field(5, 2);
    if (len > 7)
        day = field(7, 2);
    if (len > 9)
        hour = field(9, 2);
    if (len > 11 && zoneMarks != 11)
        minute = field(11, 2);
    if (((noZone && len == 14) || zoneMarks == 15) && len >= 13)
        second = field(13, 2);

    Fields.Year = static_cast<uint16_t>(year < 0 || year > 0xFFFF ? 0 : year);
    Fields.Month = static_cast<uint16_t>(month < 1 || month > 12 ? 1 : month);
    Fields.Day = static_cast<uint16_t>(day < 1 || day > 31 ? 1 : day);
    Fields.Hour = static_cast<uint16_t>(hour < 0 || hour > 23 ? 0 : hour);
    Fields.Minute = static_cast<uint16_t>(minute < 0 || minute > 59 ? 0 : minute);
    Fields.Second = static_cast<uint16_t>(second < 0 || second > 59 ? 0 : second);
}

AnsiString FormatPDFDate(const TqvPDFDateFields& Fields)
{
    auto two = [](uint16_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return "D:" + std::to_string(Fields.Year) + two(Fields.Month) + two(Fields.Day) +
           two(Fields.Hour) + two(Fields.Minute) + two(Fields.Second);
}

TqvPDFDateFields PDFDateFieldsOf(const std::tm& Time)
{
    TqvPDFDateFields f;
    f.Year = static_cast<uint16_t>(Time.tm_year + 1900);
    f.Month = static_cast<uint16_t>(Time.tm_mon + 1);
    f.Day = static_cast<uint16_t>(Time.tm_mday);
    f.Hour = static_cast<uint16_t>(Time.tm_hour);
    f.Minute = static_cast<uint16_t>(Time.tm_min);
    f.Second = static_cast<uint16_t>(Time.tm_sec);
    return f;
}

TqvPDFDateFields NowPDFDateFields()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return PDFDateFieldsOf(local);
}

// ---- Streams, hashing, small text helpers ----

int64_t FindKeywordInStream(TStream& Stream, const AnsiString& Keyword, int64_t Offset)
{
    if (Keyword.empty())
        return 0;
    const int64_t saved = Stream.GetPosition();
    const int64_t start = std::max<int64_t>(Offset, 0);
    int64_t result = 0;
    if (start < Stream.GetSize()) {
        Stream.SetPosition(start);
        const size_t k = Keyword.size();
        const std::boyer_moore_horspool_searcher searcher(Keyword.begin(), Keyword.end());
        std::string window;     // bytes not yet ruled out, with two before them for the line end
        int64_t windowBase = 0; // offset of window[0] from the start of the search
        size_t searchFrom = 0;
        std::vector<char> chunk(64 * 1024);
        for (;;) {
            int64_t got = Stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
            if (got <= 0)
                break;
            window.append(chunk.data(), static_cast<size_t>(got));
            auto hit = std::search(window.begin() + static_cast<std::ptrdiff_t>(searchFrom), window.end(), searcher);
            if (hit != window.end()) {
                size_t at = static_cast<size_t>(hit - window.begin());
                result = windowBase + static_cast<int64_t>(at) + 1;
                if (at >= 1 && window[at - 1] == '\n') {
                    --result;
                    if (at >= 2 && window[at - 2] == '\r')
                        --result;
                }
                break;
            }
            // Keep the last k - 1 bytes (a match may start there) and two more before them.
            size_t keep = std::min(window.size(), k + 1);
            size_t drop = window.size() - keep;
            window.erase(0, drop);
            windowBase += static_cast<int64_t>(drop);
            searchFrom = keep > k - 1 ? keep - (k - 1) : 0;
        }
    }
    Stream.SetPosition(saved);
    return result;
}

uint32_t StreamHash(TStream& Stream, uint32_t Seed)
{
    const uint32_t m = 0x5BD1E995;
    const int64_t saved = Stream.GetPosition();
    const int64_t size = Stream.GetSize();
    uint32_t h = Seed ^ static_cast<uint32_t>(size);
    Stream.SetPosition(0);
    std::vector<uint8_t> buf(64 * 1024 + 4);
    size_t carried = 0; // bytes of an incomplete block kept at the front of buf
    for (;;) {
        int64_t got = Stream.Read(buf.data() + carried, static_cast<int64_t>(buf.size() - 4));
        if (got <= 0)
            break;
        size_t avail = carried + static_cast<size_t>(got);
        size_t i = 0;
        for (; i + 4 <= avail; i += 4) {
            uint32_t k = static_cast<uint32_t>(buf[i]) | (static_cast<uint32_t>(buf[i + 1]) << 8) |
                         (static_cast<uint32_t>(buf[i + 2]) << 16) | (static_cast<uint32_t>(buf[i + 3]) << 24);
            k *= m;
            k ^= k >> 24;
            k *= m;
            h *= m;
            h ^= k;
        }
        carried = avail - i;
        std::memmove(buf.data(), buf.data() + i, carried);
    }
    switch (carried) {
    case 3: h ^= static_cast<uint32_t>(buf[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(buf[1]) << 8; [[fallthrough]];
    case 1: h ^= buf[0]; h *= m; break;
    default: break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    Stream.SetPosition(saved);
    return h;
}

bool IsWhiteSpaceChar(int C)
{
    return C >= 0 && C <= 255 && PDFCharClasses[C] == 1;
}

AnsiString ExtractTokenAt(const AnsiString& S, int64_t From)
{
    auto isBreak = [](char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r'; };
    size_t i = static_cast<size_t>(std::max<int64_t>(From, 1) - 1);
    while (i < S.size() && (isBreak(S[i]) || S[i] == ' '))
        ++i;
    size_t end = i;
    while (end < S.size() && !isBreak(S[end]))
        ++end;
    return i < S.size() ? S.substr(i, end - i) : AnsiString();
}

AnsiString ReplaceAllAnsi(const AnsiString& S, const AnsiString& Old, const AnsiString& New)
{
    if (Old.empty())
        return S;
    AnsiString out;
    size_t from = 0;
    for (size_t at = S.find(Old); at != AnsiString::npos; at = S.find(Old, from)) {
        out.append(S, from, at - from);
        out += New;
        from = at + Old.size();
    }
    out.append(S, from, AnsiString::npos);
    return out;
}

// ---- Certificates ----

void SplitCertificateName(const WideString& Text, WideString& Name, TqvBytes& Serial)
{
    Name.clear();
    Serial.clear();
    if (Text.empty() || Text.back() != u']')
        return;
    size_t open = Text.rfind(u'[');
    if (open == WideString::npos)
        return;
    Name = Text.substr(0, open);
    if (!Name.empty() && Name.back() == u' ')
        Name.pop_back();
    auto digit = [](char16_t c) { return c < 128 ? HexValue(static_cast<char>(c)) : -1; };
    const size_t first = open + 1, last = Text.size() - 1; // serial digits in [first, last)
    for (size_t i = first; i < last; i += 2) {
        int high = digit(Text[i]);
        if (i + 1 < last) {
            int low = digit(Text[i + 1]);
            Serial.push_back(static_cast<uint8_t>(high < 0 || low < 0 ? 0 : (high << 4) | low));
        } else {
            Serial.push_back(static_cast<uint8_t>(high < 0 ? 0 : high));
        }
    }
}

const TCertificate* FindCertificateBySerial(const TCertStore& Store, const WideString& Text)
{
    WideString name;
    TqvBytes serial;
    SplitCertificateName(Text, name, serial);
    const std::string wanted = WideToUtf8(name);
    for (size_t i = 0; i < Store.Count(); ++i) {
        const TCertificate& cert = Store.Item(i);
        if (!cert.SubjectContains(wanted))
            continue;
        if (cert.SerialNumber() == serial)
            return &cert;
    }
    return nullptr;
}

} // namespace qv
