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

} // namespace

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
