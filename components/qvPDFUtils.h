// Small shared pieces of the document components: the screen resolution as a double with the
// conversion factors between measurement units, points/pixels conversion, string helpers, the
// component layer's rectangle and its exception bases.
#pragma once

#include <array>
#include <string>

#include <QPoint>
#include <QSize>

#include "core/PDModelException.h"
#include "core/qvTypes.h"

class QFont;

namespace qv {

// Base of the component layer's exceptions.
class EPDFException : public EDolvrin {
public:
    explicit EPDFException(const std::string& Message) : EDolvrin(Message) {}
};

// A picture of a kind the watermark templates cannot take; ClassName names its kind.
class EUnsupportedImage : public EDolvrin {
public:
    static constexpr const char* kFormat = "Unsupported image format (%s)";
    explicit EUnsupportedImage(const std::string& ClassName);
};

class TqvPoint {
public:
    double X = 0.0;
    double Y = 0.0;
};

// The component layer's rectangle, in top-left page coordinates.
struct TqvRect {
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
};

// ---- Screen resolution and unit factors ----

// Units per inch of the five measurement units, in the order of TqvMeasurementUnit
// (pixels, points, inches, millimetres, twips); pixels follow the screen resolution.
constexpr int kUnitCount = 5;

struct TqvUnitFactors {
    double ScreenDPI = 96.0;
    // Row: from unit; column: to unit with the from unit itself skipped.
    std::array<std::array<double, kUnitCount - 1>, kUnitCount> Table{};
};

// The resolution and factors in use; the first use fills them from GetScreenDPI.
const TqvUnitFactors& UnitFactors();
double ScreenDPI();
// The factor from one unit to another (indexes in TqvMeasurementUnit order; 1 for the same unit).
double UnitFactor(int FromUnit, int ToUnit);
// Fills the resolution and the whole table again from GetScreenDPI (the viewer does this when the
// screen's resolution changes; GetScreenDPI keeps its first measurement).
void RecomputeUnitFactors();
// Fills them for the given resolution (a value below 1 or not finite counts as 96).
void SetUnitFactors(double AScreenDPI);

// Value × ScreenDPI / 72.
double PointsToPixels(double Value);
// Value / ScreenDPI × 72.
double PixelsToPoints(double Value);

// ---- Small routines ----

bool PointsEqual(const QPoint& P1, const QPoint& P2);
// The whole text as a 32-bit integer: leading blanks, optional sign, decimal digits or
// hexadecimal after "$" or "0x". False for anything left over or out of range.
bool TryParseInteger(const AnsiString& Text, int& Value);
// 1-based position of SubText in Text at or after Offset; 0 when absent, for an empty SubText
// and for an Offset below 1.
int PosFrom(const WideString& SubText, const WideString& Text, int Offset);
// Replaces every non-overlapping occurrence of OldPattern, compared without regard to letter case.
WideString ReplaceAllIgnoreCase(const WideString& Text, const WideString& OldPattern,
                                const WideString& NewPattern);
// Width and height in screen pixels of Text in Font; 0 × 0 without a GUI application.
QSize TextExtentInFont(const WideString& Text, const QFont& Font);
TqvRect BuildRect(double Left, double Top, double Right, double Bottom);
// The first / last N bytes (all of Text when N is at least its length, none when N < 1).
AnsiString LeftChars(const AnsiString& Text, int N);
AnsiString RightChars(const AnsiString& Text, int N);

} // namespace qv
