#include "fonts/PDBuiltInFontMap.h"

#include <algorithm>

namespace qv {

namespace {

#include "fonts/PDBuiltInFontMapTables.inc"

struct TFontMetrics {
    std::string_view Name;
    double Ascent;
    double Descent;
    const int* BBox;
    const TqvEncodingTable* Encoding;
    std::string_view EncodingName;
    std::span<const TqvBuiltInFontWidths> Widths;
};

// "Helv" and "TiRo" take Helvetica's and Times-Roman's metrics; Courier-Bold shares Courier's widths.
const TFontMetrics kFonts[] = {
    {"Courier", 629, -157, BBoxCourier, &StandardEncoding, "StandardEncoding", WidthsCourier},
    {"Courier-Bold", 629, -157, BBoxCourierBold, &StandardEncoding, "StandardEncoding", WidthsCourier},
    {"Courier-BoldOblique", 629, -157, BBoxCourierBoldOblique, &StandardEncoding, "StandardEncoding",
     WidthsCourierBoldOblique},
    {"Courier-Oblique", 629, -157, BBoxCourierOblique, &StandardEncoding, "StandardEncoding", WidthsCourierOblique},
    {"Helvetica", 718, -207, BBoxHelvetica, &StandardEncoding, "StandardEncoding", WidthsHelvetica},
    {"Helvetica-Bold", 718, -207, BBoxHelveticaBold, &StandardEncoding, "StandardEncoding", WidthsHelveticaBold},
    {"Helvetica-BoldOblique", 718, -207, BBoxHelveticaBoldOblique, &StandardEncoding, "StandardEncoding",
     WidthsHelveticaBoldOblique},
    {"Helvetica-Oblique", 718, -207, BBoxHelveticaOblique, &StandardEncoding, "StandardEncoding",
     WidthsHelveticaOblique},
    {"Symbol", 1010, -293, BBoxSymbol, &SymbolEncoding, "CustomEncoding", WidthsSymbol},
    {"Times-Bold", 683, -217, BBoxTimesBold, &StandardEncoding, "StandardEncoding", WidthsTimesBold},
    {"Times-BoldItalic", 683, -217, BBoxTimesBoldItalic, &StandardEncoding, "StandardEncoding",
     WidthsTimesBoldItalic},
    {"Times-Italic", 683, -217, BBoxTimesItalic, &StandardEncoding, "StandardEncoding", WidthsTimesItalic},
    {"Times-Roman", 683, -217, BBoxTimesRoman, &StandardEncoding, "StandardEncoding", WidthsTimesRoman},
    {"ZapfDingbats", 820, -143, BBoxZapfDingbats, &ZapfDingbatsEncoding, "CustomEncoding", WidthsZapfDingbats},
    {"Helv", 718, -207, BBoxHelvetica, &StandardEncoding, "StandardEncoding", WidthsHelvetica},
    {"TiRo", 683, -217, BBoxTimesRoman, &StandardEncoding, "StandardEncoding", WidthsTimesRoman},
};

constexpr char AsciiLower(char C)
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

} // namespace

int CompareGlyphNames(std::string_view A, std::string_view B)
{
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const auto la = static_cast<unsigned char>(AsciiLower(A[i]));
        const auto lb = static_cast<unsigned char>(AsciiLower(B[i]));
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (A.size() != B.size())
        return A.size() < B.size() ? -1 : 1;
    // Equal but for case: the first letter that differs decides, lower case first.
    for (size_t i = 0; i < n; ++i)
        if (A[i] != B[i])
            return (A[i] >= 'a' && A[i] <= 'z') ? -1 : 1;
    return 0;
}

TqvBuiltInFont::TqvBuiltInFont(AnsiString AName) : FName(std::move(AName)) {}

std::unique_ptr<TqvBuiltInFont> TqvBuiltInFont::MakeBuiltInFont(std::string_view FontName)
{
    for (const auto& m : kFonts) {
        if (m.Name != FontName)
            continue;
        auto font = std::make_unique<TqvBuiltInFont>(AnsiString(FontName));
        font->FAscent = m.Ascent;
        font->FDescent = m.Descent;
        font->FBBox = std::make_unique<TqvPDRect>(m.BBox[0], m.BBox[1], m.BBox[2], m.BBox[3]);
        font->FWidths = m.Widths;
        font->FSize = static_cast<int32_t>(m.Widths.size());
        font->FEncodingName = AnsiString(m.EncodingName);
        font->FDefaultBaseEnc = MakeEncodingArray(*m.Encoding);
        return font;
    }
    return nullptr;
}

double TqvBuiltInFont::GetWidth(std::string_view AChar) const
{
    if (AChar.empty())
        return -1;
    const auto* entry = FindGlyphName(FWidths, AChar, [](const TqvBuiltInFontWidths& E) { return E.Character; });
    return entry ? entry->Width : -1;
}

} // namespace qv
