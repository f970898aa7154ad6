#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five undefined slots (mapped to the C1 control).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
} // namespace

char16_t AnsiCharToWide(uint8_t C)
{
    if (C >= 0x80 && C <= 0x9F) {
        char16_t w = kHigh[C - 0x80];
        return w ? w : static_cast<char16_t>(C);
    }
    return static_cast<char16_t>(C);
}

uint8_t WideCharToAnsi(char16_t C)
{
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
        return static_cast<uint8_t>(C);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == C || (kHigh[i] == 0 && C == 0x80 + i))
            return static_cast<uint8_t>(0x80 + i);
    return '?';
}

WideString AnsiToWide(const AnsiString& S)
{
    WideString w;
    w.reserve(S.size());
    for (unsigned char c : S)
        w.push_back(AnsiCharToWide(c));
    return w;
}

AnsiString WideToAnsi(const WideString& W)
{
    AnsiString s;
    s.reserve(W.size());
    for (char16_t c : W)
        s.push_back(static_cast<char>(WideCharToAnsi(c)));
    return s;
}

std::string WideToUtf8(const WideString& W)
{
    std::string out;
    for (size_t i = 0; i < W.size(); ++i) {
        uint32_t cp = W[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < W.size() && W[i + 1] >= 0xDC00 && W[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (W[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

WideString Utf8ToWide(const std::string& S)
{
    WideString out;
    size_t i = 0;
    while (i < S.size()) {
        uint8_t c = static_cast<uint8_t>(S[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < S.size()) {
            cp = ((c & 0x1F) << 6) | (S[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < S.size()) {
            cp = ((c & 0x0F) << 12) | ((S[i + 1] & 0x3F) << 6) | (S[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < S.size()) {
            cp = ((c & 0x07) << 18) | ((S[i + 1] & 0x3F) << 12) | ((S[i + 2] & 0x3F) << 6) | (S[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
        }
    }
    return out;
}

size_t Utf8SequenceAt(const std::string& S, size_t I, uint32_t& Code)
{
    auto at = [&](size_t k) { return I + k < S.size() ? static_cast<unsigned char>(S[I + k]) : 0u; };
    const unsigned c = at(0);
    size_t n = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        Code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        Code = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        Code = c & 0x07;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        const unsigned b = at(k);
        if (b < (k == 1 ? low : 0x80u) || b > (k == 1 ? high : 0xBFu))
            return 0;
        Code = (Code << 6) | (b & 0x3F);
    }
    return n;
}

bool IsUtf8(const std::string& S)
{
    for (size_t i = 0; i < S.size();) {
        uint32_t code = 0;
        const size_t n = static_cast<unsigned char>(S[i]) < 0x80 ? 1 : Utf8SequenceAt(S, i, code);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace qv
