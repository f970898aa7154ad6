// Colour names of the design and their conversion to and from QColor. Plain colours are 0x00BBGGRR;
// system colours carry 0xFF in the high byte and an element index in the low byte, and are looked up
// in the application palette when converted.
#pragma once

#include <QColor>

#include "platform/base/GraphicsTypes.h"

namespace qv {

// clBlack, clWhite and clNone come from GraphicsTypes.
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr bool IsSystemColor(TColor Color)
{
    return (Color & 0xFF000000u) == clSystemColor;
}

// A plain colour as is; a system colour from the application palette (the widget style's default
// palette without an application); clNone is transparent; clDefault and unknown values are black.
QColor ColorToQColor(TColor Color);
// The opaque 0x00BBGGRR value of a QColor (alpha is dropped).
TColor QColorToColor(const QColor& Color);

} // namespace qv
