#include "fonts/PDAdobeGlyphList.h"

#include <algorithm>
#include <array>
#include <utility>

#include "fonts/PDBuiltInFontMap.h"

namespace qv {

namespace {

#include "fonts/PDAdobeGlyphListTables.inc"

uint32_t Search(std::span<const TGlyphList> List, std::string_view Name)
{
    const auto* entry = FindGlyphName(List, Name, [](const TGlyphList& E) { return E.GlyphName; });
    return entry ? entry->ScalarValue : 0;
}

// The value of Count upper-case hex digits at From; -1 when they are not all such digits.
int64_t UpperHex(std::string_view S, size_t From, size_t Count)
{
    if (Count == 0 || From + Count > S.size())
        return -1;
    int64_t v = 0;
    for (size_t i = From; i < From + Count; ++i) {
        const char c = S[i];
        if (c >= '0' && c <= '9')
            v = v * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (c - 'A' + 10);
        else
            return -1;
    }
    return v;
}

bool IsScalar(int64_t V)
{
    return V > 0 && V <= 0x10FFFF && (V < 0xD800 || V > 0xDFFF);
}

void AppendScalar(std::u16string& Out, uint32_t V)
{
    if (V < 0x10000) {
        Out += static_cast<char16_t>(V);
    } else {
        V -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (V >> 10));
        Out += static_cast<char16_t>(0xDC00 + (V & 0x3FF));
    }
}

// One component of a name (no "_", no suffix) appended to Out; false when it is not known.
bool AppendComponent(std::u16string& Out, std::string_view Part)
{
    if (const uint32_t v = Search(AdobeGlyphListData, Part)) {
        AppendScalar(Out, v);
        return true;
    }
    if (Part.size() >= 7 && (Part.size() - 3) % 4 == 0 && Part.substr(0, 3) == "uni") {
        std::u16string units;
        for (size_t at = 3; at < Part.size(); at += 4) {
            const int64_t v = UpperHex(Part, at, 4);
            if (!IsScalar(v))
                return false;
            AppendScalar(units, static_cast<uint32_t>(v));
        }
        Out += units;
        return true;
    }
    if (Part.size() >= 5 && Part.size() <= 7 && Part[0] == 'u') {
        const int64_t v = UpperHex(Part, 1, Part.size() - 1);
        if (!IsScalar(v))
            return false;
        AppendScalar(Out, static_cast<uint32_t>(v));
        return true;
    }
    return false;
}

} // namespace

std::u16string GlyphNameToText(std::string_view AName)
{
    const std::string_view base = AName.substr(0, AName.find('.'));
    std::u16string out;
    if (base.empty())
        return out;
    size_t from = 0;
    while (from <= base.size()) {
        const size_t to = std::min(base.find('_', from), base.size());
        if (!AppendComponent(out, base.substr(from, to - from)))
            return {};
        from = to + 1;
    }
    return out;
}

uint32_t GlyphNameToCharacter(std::string_view AName)
{
    const std::u16string text = GlyphNameToText(AName);
    if (text.size() == 1)
        return text[0];
    // GlyphNameToText never makes a lone surrogate, so two units are one pair or two characters.
    if (text.size() == 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF)
        return 0x10000 + ((uint32_t(text[0]) - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
    return 0;
}

constinit const std::span<const TGlyphList> AdobeGlyphList = AdobeGlyphListData;
constinit const std::span<const TGlyphList> ZapfDingbatsGlyphList = ZapfDingbatsGlyphListData;

uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapfDingbats)
{
    if (AName.empty())
        return 0;
    if (!AZapfDingbats)
        return Search(AdobeGlyphListData, AName);
    if (uint32_t value = Search(ZapfDingbatsGlyphListData, AName))
        return value;
    if (AName == "four")
        return 0x2714;
    if (AName == "l")
        return 0x25CF;
    return 0;
}

uint16_t UnicodeToSymbolCode(uint16_t AUnicode)
{
    auto it = std::lower_bound(SymbolCodes.begin(), SymbolCodes.end(), AUnicode,
                               [](const std::pair<uint16_t, uint16_t>& E, uint16_t U) { return E.first < U; });
    return (it != SymbolCodes.end() && it->first == AUnicode) ? it->second : 0;
}

} // namespace qv
