// Metrics of the 14 standard fonts (and the short names "Helv" and "TiRo"): ascent, descent,
// bounding box, default encoding and glyph widths, all in 1/1000 text space units.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "core/PDRect.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "fonts/PDEncoding.h"

namespace qv {

struct TqvBuiltInFontWidths {
    std::string_view Character; // glyph name
    int32_t Width;
};

// The order of the width tables and of the glyph lists: letters compare without regard to
// case, digits before letters, a name before its extensions ("a1" < "a10" < "a100" < "a11");
// names that differ only in case put the lower-case letter first ("a" < "A" < "aacute").
// Answers <0, 0 or >0; 0 only for equal names.
int CompareGlyphNames(std::string_view A, std::string_view B);

// Halving search of a table sorted by CompareGlyphNames, Key giving an entry's name; nullptr when
// Name is not in the table.
template <typename Entry, typename KeyOf>
const Entry* FindGlyphName(std::span<const Entry> Table, std::string_view Name, KeyOf Key)
{
    auto it = std::lower_bound(Table.begin(), Table.end(), Name, [&Key](const Entry& E, std::string_view N) {
        return CompareGlyphNames(Key(E), N) < 0;
    });
    return (it != Table.end() && CompareGlyphNames(Key(*it), Name) == 0) ? &*it : nullptr;
}

inline constexpr std::array<std::string_view, 16> BuiltInFontNames = {
    "Courier",     "Courier-Bold",      "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica",   "Helvetica-Bold",    "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol",      "Times-Bold",        "Times-BoldItalic",    "Times-Italic",
    "Times-Roman", "ZapfDingbats",      "Helv",                "TiRo"};

class TqvBuiltInFont : public TqvObject {
public:
    explicit TqvBuiltInFont(AnsiString AName);

    // A new object for one of BuiltInFontNames (exact, case-sensitive); nullptr otherwise.
    static std::unique_ptr<TqvBuiltInFont> MakeBuiltInFont(std::string_view FontName);

    // Width of the named glyph; -1 for an empty name or one the font does not have.
    double GetWidth(std::string_view AChar) const;

    const AnsiString& GetName() const { return FName; }
    double GetAscent() const { return FAscent; }
    double GetDescent() const { return FDescent; }
    // Left, bottom, right, top as stored: GetLeft, GetTop (= bottom), GetRight, GetBottom (= top).
    const TqvPDRect* GetBBox() const { return FBBox.get(); }
    const AnsiString& GetEncodingName() const { return FEncodingName; }
    int32_t GetSize() const { return FSize; }
    std::span<const TqvBuiltInFontWidths> GetWidths() const { return FWidths; }

    TqvEncodingArray FDefaultBaseEnc;

private:
    AnsiString FName;
    double FAscent = 0;
    double FDescent = 0;
    std::unique_ptr<TqvPDRect> FBBox;
    int32_t FSize = 0;
    // The compiled-in table itself: read-only, so nothing is copied per font.
    std::span<const TqvBuiltInFontWidths> FWidths;
    AnsiString FEncodingName;
};

} // namespace qv
