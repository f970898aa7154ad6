#include "components/qvPDFUtils.h"

#include <cmath>
#include <cstdint>

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include "components/qvMultiMonitorAwareness.h"

namespace qv {

EUnsupportedImage::EUnsupportedImage(const std::string& ClassName)
    : EDolvrin("Unsupported image format (" + ClassName + ")")
{
}

// ---- Screen resolution and unit factors ----

namespace {

struct TqvUnitState {
    TqvUnitFactors Factors;
    bool Filled = false;
};

TqvUnitState& UnitState()
{
    static TqvUnitState state;
    return state;
}

// Units per inch as Numerator / Denominator (25.4 mm as 254 / 10), so that every factor is one
// division of exact whole numbers: the nearest double to the true quotient.
struct TqvPerInch {
    double Numerator;
    double Denominator;
};

} // namespace

const TqvUnitFactors& UnitFactors()
{
    TqvUnitState& state = UnitState();
    if (!state.Filled)
        SetUnitFactors(static_cast<double>(GetScreenDPI()));
    return state.Factors;
}

double ScreenDPI()
{
    return UnitFactors().ScreenDPI;
}

double UnitFactor(int FromUnit, int ToUnit)
{
    if (FromUnit < 0 || FromUnit >= kUnitCount || ToUnit < 0 || ToUnit >= kUnitCount || FromUnit == ToUnit)
        return 1.0;
    return UnitFactors().Table[FromUnit][ToUnit < FromUnit ? ToUnit : ToUnit - 1];
}

void RecomputeUnitFactors()
{
    SetUnitFactors(static_cast<double>(GetScreenDPI()));
}

void SetUnitFactors(double AScreenDPI)
{
    // A zero or broken resolution would turn every pixel conversion into infinity or NaN.
    if (!std::isfinite(AScreenDPI) || AScreenDPI < 1.0)
        AScreenDPI = 96.0;
    const TqvPerInch perInch[kUnitCount] = {{AScreenDPI, 1}, {72, 1}, {1, 1}, {254, 10}, {1440, 1}};
    TqvUnitState& state = UnitState();
    state.Factors.ScreenDPI = AScreenDPI;
    for (int from = 0; from < kUnitCount; ++from) {
        int column = 0;
        for (int to = 0; to < kUnitCount; ++to) {
            if (to == from)
                continue;
            state.Factors.Table[from][column++] = (perInch[to].Numerator * perInch[from].Denominator) /
                                                  (perInch[from].Numerator * perInch[to].Denominator);
        }
    }
    state.Filled = true;
}

double PointsToPixels(double Value)
{
    return Value * UnitFactors().Table[1][0];
}

double PixelsToPoints(double Value)
{
    const TqvUnitFactors& factors = UnitFactors();
    return Value / factors.ScreenDPI * factors.Table[2][1];
}

// ---- Small routines ----

bool PointsEqual(const QPoint& P1, const QPoint& P2)
{
    return P1.x() == P2.x() && P1.y() == P2.y();
}

bool TryParseInteger(const AnsiString& Text, int& Value)
{
    size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < Text.size() && Text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == Text.size())
        return false;
    // One past the largest magnitude: enough to refuse any longer digit run without overflow.
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 2;
    int64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    Value = static_cast<int>(value);
    return true;
}

int PosFrom(const WideString& SubText, const WideString& Text, int Offset)
{
    if (SubText.empty() || Offset < 1 || static_cast<size_t>(Offset) > Text.size())
        return 0;
    const size_t found = Text.find(SubText, static_cast<size_t>(Offset) - 1);
    return found == WideString::npos ? 0 : static_cast<int>(found) + 1;
}

namespace {

// Upper case one code unit at a time, so positions in the folded text are those of the original.
WideString UpperUnits(const WideString& Text)
{
    WideString upper(Text);
    for (char16_t& c : upper)
        c = QChar(c).toUpper().unicode();
    return upper;
}

} // namespace

WideString ReplaceAllIgnoreCase(const WideString& Text, const WideString& OldPattern,
                                const WideString& NewPattern)
{
    if (Text.empty() || OldPattern.empty())
        return Text;
    const WideString upperText = UpperUnits(Text);
    const WideString upperPattern = UpperUnits(OldPattern);
    WideString result;
    size_t from = 0;
    for (;;) {
        const size_t found = upperText.find(upperPattern, from);
        if (found == WideString::npos)
            break;
        result.append(Text, from, found - from);
        result += NewPattern;
        from = found + OldPattern.size();
    }
    result.append(Text, from, WideString::npos);
    return result;
}

QSize TextExtentInFont(const WideString& Text, const QFont& Font)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {0, 0};
    const QFontMetrics metrics(Font);
    const QString text = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

TqvRect BuildRect(double Left, double Top, double Right, double Bottom)
{
    return TqvRect{Left, Top, Right, Bottom};
}

AnsiString LeftChars(const AnsiString& Text, int N)
{
    if (N < 1)
        return {};
    return Text.substr(0, static_cast<size_t>(N));
}

AnsiString RightChars(const AnsiString& Text, int N)
{
    if (N < 1)
        return {};
    if (static_cast<size_t>(N) >= Text.size())
        return Text;
    return Text.substr(Text.size() - static_cast<size_t>(N));
}

} // namespace qv
