// Value types of the platform's graphics library that the toolkit passes around without
// drawing anything: colours, rectangles and font styles.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qv {

// A colour as 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;

constexpr TColor RGBToColor(uint8_t R, uint8_t G, uint8_t B)
{
    return static_cast<TColor>(R) | (static_cast<TColor>(G) << 8) | (static_cast<TColor>(B) << 16);
}

// No colour: a pen or brush of this colour paints nothing.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr uint8_t GetRValue(TColor C) { return static_cast<uint8_t>(C); }
constexpr uint8_t GetGValue(TColor C) { return static_cast<uint8_t>(C >> 8); }
constexpr uint8_t GetBValue(TColor C) { return static_cast<uint8_t>(C >> 16); }

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// What the shape operations stroke with: a record, copied by value where the design assigns.
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    constexpr bool operator==(const TPen&) const = default;
};

// What the shape operations fill with.
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    constexpr bool operator==(const TBrush&) const = default;
};

// A rectangle in whole device units.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr bool operator==(const TRect&) const = default;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles)
    {
        for (TFontStyle s : Styles)
            FBits |= Bit(s);
    }
    constexpr bool Contains(TFontStyle S) const { return (FBits & Bit(S)) != 0; }
    constexpr void Include(TFontStyle S) { FBits |= Bit(S); }
    constexpr void Exclude(TFontStyle S) { FBits &= static_cast<uint8_t>(~Bit(S)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    static constexpr uint8_t Bit(TFontStyle S) { return static_cast<uint8_t>(1u << S); }
    uint8_t FBits = 0;
};

} // namespace qv
