// Glyph names to Unicode values (the Adobe Glyph List 2.0 and the ZapfDingbats list), and
// Unicode values to codes of the Symbol font.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

struct TGlyphList {
    std::string_view GlyphName;
    uint32_t ScalarValue; // the first code point where the list gives several
};

// Both sorted by CompareGlyphNames (fonts/PDBuiltInFontMap.h).
extern const std::span<const TGlyphList> AdobeGlyphList;        // 4281 names
extern const std::span<const TGlyphList> ZapfDingbatsGlyphList; // "a1".."a206" but a80, a113..a116

// The Unicode value of a glyph name from the general list, or from the ZapfDingbats list when
// AZapfDingbats is set (where "four" and "l", the names of codes 52 and 108 in the Latin
// encodings, stand for U+2714 and U+25CF); 0 when the name is not found. "uniXXXX" names are
// not decoded.
uint32_t GlyphNameToUnicode(std::string_view AName, bool AZapfDingbats);

// The text a glyph name stands for, as a reader of the text needs it: a name from the general
// list, "uniXXXX" (several groups of four make several characters), "uXXXX" to "uXXXXXX",
// ligatures joined by "_" ("f_i") and any of these with a suffix after the first "." ("one.os",
// "a.sc"). Empty when some part is none of these; surrogate values are never decoded.
std::u16string GlyphNameToText(std::string_view AName);

// The one Unicode value a glyph name stands for under the rules of GlyphNameToText ("A",
// "uni0041", "u1D434", "a.sc"); 0 when it stands for none or for several ("f_i", "uni00660069").
uint32_t GlyphNameToCharacter(std::string_view AName);

// The code of the Symbol font for a Unicode value; 0 when the font has none.
uint16_t UnicodeToSymbolCode(uint16_t AUnicode);

} // namespace qv
