// TEMPORARY stand-in until the shared routines land on main; replaced by the real unit at merge.
#include "core/Utils/qvMethods.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/base/RtlStreams.h"

namespace qv {

AnsiString FloatToPDFStr(double Value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", Value);
    AnsiString s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

AnsiString IntToAnsiStr(int64_t Value) { return std::to_string(Value); }

static const char kHex[] = "0123456789ABCDEF";

AnsiString BytesToHex(const AnsiString& S)
{
    AnsiString r;
    for (unsigned char c : S) {
        r += kHex[c >> 4];
        r += kHex[c & 15];
    }
    return r;
}

static int HexVal(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexDigits(const AnsiString& S)
{
    for (char c : S)
        if (HexVal(c) < 0)
            return false;
    return true;
}

AnsiString HexTextToAnsi(const AnsiString& S)
{
    AnsiString t = S.size() % 2 ? "0" + S : S;
    AnsiString r;
    for (size_t i = 0; i + 1 < t.size(); i += 2)
        r += static_cast<char>(HexVal(t[i]) * 16 + HexVal(t[i + 1]));
    return r;
}

AnsiString WideToUTF16Hex(const WideString& W)
{
    AnsiString r = "FEFF";
    for (char16_t c : W)
        for (int shift = 12; shift >= 0; shift -= 4)
            r += kHex[(c >> shift) & 15];
    return r;
}

void HexTextToBytes(const AnsiString& S, Bytes& Out)
{
    Out.clear();
    int high = -1;
    for (char ch : S) {
        int h = HexVal(ch);
        if (h < 0)
            continue;
        if (high < 0) {
            high = h;
        } else {
            Out.push_back(static_cast<uint8_t>(high * 16 + h));
            high = -1;
        }
    }
    if (high >= 0)
        Out.push_back(static_cast<uint8_t>(high << 4));
}

int64_t FindKeywordInStream(TStream& Stream, const AnsiString& Keyword, int64_t Offset)
{
    const int64_t saved = Stream.GetPosition();
    int64_t result = 0;
    if (Offset >= 0 && Offset < Stream.GetSize() && !Keyword.empty()) {
        std::string all(static_cast<size_t>(Stream.GetSize() - Offset), '\0');
        Stream.SetPosition(Offset);
        Stream.Read(all.data(), static_cast<int64_t>(all.size()));
        size_t at = all.find(Keyword);
        if (at != std::string::npos) {
            result = static_cast<int64_t>(at) + 1;
            if (at >= 1 && all[at - 1] == '\n') {
                --result;
                if (at >= 2 && all[at - 2] == '\r')
                    --result;
            }
        }
    }
    Stream.SetPosition(saved);
    return result;
}

} // namespace qv
