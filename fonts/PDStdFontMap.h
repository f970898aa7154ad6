// Names under which producers write the standard fonts, mapped to the standard names.
#pragma once

#include <array>
#include <string_view>

namespace qv {

struct TqvStdFontMapEntry {
    std::string_view AlternateName;
    std::string_view ProperName;
};

extern const std::array<TqvStdFontMapEntry, 49> StdFontMap;

// The first row, in table order, whose AlternateName or ProperName equals Name exactly;
// nullptr when none does.
const TqvStdFontMapEntry* FindStdFontMapEntry(std::string_view Name);

} // namespace qv
