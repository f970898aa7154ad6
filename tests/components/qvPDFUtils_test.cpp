/*
 * Checks the screen resolution, the unit factors derived from it, the conversions built on those
 * factors, and small parsing, text and geometry helpers. The resolution is measured once and then
 * kept, while the factors are process-wide and can be replaced through SetUnitFactors. Tests that
 * replace them hold a guard that recomputes them at the end, so the tests do not influence one
 * another. Two tests create a QGuiApplication of their own, and both first check what happens
 * without one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include "components/qvCstPDFDoc.h"
#include "components/qvMultiMonitorAwareness.h"
#include "components/qvPDFUtils.h"
#include "platform/base/ConvertError.h"
#include "platform/qt/ScreenInfo.h"

using namespace qv;

namespace {

// Puts the unit factors back to the measured resolution, whatever a test set.
struct UnitFactorsGuard {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~UnitFactorsGuard() { RecomputeUnitFactors(); }
};

WideString W(const char16_t* Text)
{
    return WideString(Text);
}

} // namespace

TEST(ScreenResolution, MeasuredOnceFromTheScreen)
{
    // No GUI application: nothing to ask, the customary resolution stands in.
    EXPECT_EQ(ComputeScreenDPI(), kDefaultScreenDpi);
    // This call must come before the application exists, because it fixes the value that the later
    // checks compare with.
    const int first = GetScreenDPI();
    int argc = 1;
    char name[] = "test";
    // QGuiApplication keeps referring to argc and argv, so they are declared outside the block and
    // outlive it.
    char* argv[] = {name, nullptr};
    // A desktop at 150 %, so that a second measurement differs from the first. Qt's own scaling is
    // off: with it, a scaled screen reports 96 logical dots per inch and scales the painting instead.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Must be set before the application is constructed in order to take effect. 144 / 96 gives
    // the 150 %.
    qputenv("QT_FONT_DPI", "144");
    {
        // The block destroys the application before the variables are removed and before another
        // test creates its own; Qt allows one at a time.
        QGuiApplication app(argc, argv);
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        const int measured = static_cast<int>(std::nearbyint(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
        EXPECT_EQ(ComputeScreenDPI(), measured);
        EXPECT_EQ(measured, 144);
        // The first measurement holds for the life of the process.
        EXPECT_EQ(first, kDefaultScreenDpi);
        // The cached value stays at the default although a fresh measurement now gives 144.
        EXPECT_EQ(GetScreenDPI(), first);
        EXPECT_EQ(ScreenDPI(), static_cast<double>(first));
    }
    qunsetenv("QT_FONT_DPI");
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
}

// The order of the calls matters: -1 means that nothing has been requested yet, and
// IsPerMonitorDpiAware(true) leaves a request of 2 behind even though it returns false.
TEST(ScreenResolution, AwarenessCannotBeLearnedHere)
{
    EXPECT_EQ(GetRequestedDpiAwareness(), -1);
    EXPECT_FALSE(ApplyProcessDpiAwareness());
    EXPECT_EQ(QueryProcessDpiAwareness(false), -1);
    EXPECT_EQ(QueryProcessDpiAwareness(true), -1);
    EXPECT_FALSE(IsPerMonitorDpiAware(true));
    EXPECT_EQ(GetRequestedDpiAwareness(), 2);
    EXPECT_FALSE(ApplyProcessDpiAwareness());
    // The request outlives the test, so it is put back to the value expected at the start.
    SetRequestedDpiAwareness(-1);
}

// Every factor is the double nearest to the exact quotient (values from exact rational arithmetic).
TEST(UnitFactors, TableHoldsTheNearestQuotients)
{
    UnitFactorsGuard guard;
    struct Case {
        double dpi;
        // A row is the source unit and a column the target unit, with the source itself left out.
        // The row for inches therefore reads 96 pixels, 72 points, 25.4 millimetres and 1440
        // twips.
        double table[5][4];
    };
    const Case cases[] = {
        {96,
         {{0.75, 0.010416666666666666, 0.26458333333333334, 15.0},
          {1.3333333333333333, 0.013888888888888888, 0.3527777777777778, 20.0},
          {96.0, 72.0, 25.4, 1440.0},
          {3.779527559055118, 2.8346456692913384, 0.03937007874015748, 56.69291338582677},
          {0.06666666666666667, 0.05, 0.0006944444444444445, 0.017638888888888888}}},
        {120,
         {{0.6, 0.008333333333333333, 0.21166666666666667, 12.0},
          {1.6666666666666667, 0.013888888888888888, 0.3527777777777778, 20.0},
          {120.0, 72.0, 25.4, 1440.0},
          {4.724409448818897, 2.8346456692913384, 0.03937007874015748, 56.69291338582677},
          {0.08333333333333333, 0.05, 0.0006944444444444445, 0.017638888888888888}}},
        {144,
         {{0.5, 0.006944444444444444, 0.1763888888888889, 10.0},
          {2.0, 0.013888888888888888, 0.3527777777777778, 20.0},
          {144.0, 72.0, 25.4, 1440.0},
          {5.669291338582677, 2.8346456692913384, 0.03937007874015748, 56.69291338582677},
          {0.1, 0.05, 0.0006944444444444445, 0.017638888888888888}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SetUnitFactors(c.dpi);
        EXPECT_EQ(ScreenDPI(), c.dpi);
        for (int from = 0; from < 5; ++from)
            for (int column = 0; column < 4; ++column) {
                EXPECT_EQ(UnitFactors().Table[from][column], c.table[from][column]) << from << "," << column;
                // Columns from the diagonal onwards stand for the next unit. In row 2, columns 0
                // and 1 are units 0 and 1, while columns 2 and 3 are units 3 and 4.
                const int to = column < from ? column : column + 1;
                EXPECT_EQ(UnitFactor(from, to), c.table[from][column]);
            }
        // The same unit on both sides, or an index outside 0 to 4, gives 1 and so leaves a value
        // unchanged.
        EXPECT_EQ(UnitFactor(muMM, muMM), 1.0);
        EXPECT_EQ(UnitFactor(-1, muMM), 1.0);
        EXPECT_EQ(UnitFactor(muMM, 5), 1.0);
    }
}

TEST(UnitFactors, BrokenResolutionCountsAs96)
{
    UnitFactorsGuard guard;
    // Zero, negative, NaN and infinite resolutions all fall back to 96, where 72 points are 96
    // pixels. Dividing by a zero resolution would otherwise make the factor infinite.
    for (double dpi : {0.0, -120.0, std::nan(""), HUGE_VAL}) {
        SetUnitFactors(dpi);
        EXPECT_EQ(ScreenDPI(), 96.0);
        EXPECT_EQ(PointsToPixels(72), 96.0);
        EXPECT_TRUE(std::isfinite(PixelsToPoints(1)));
    }
}

TEST(UnitConversion, ToAndFromPoints)
{
    UnitFactorsGuard guard;
    struct Case {
        TqvMeasurementUnit unit;
        double value;
        double toPoints;  // of the value, at 96 and at 120 dots per inch
        double toPoints120;
        double fromPoints;  // of the same value, at 96 and at 120 dots per inch
        double fromPoints120;
    };
    // At 120 dots per inch, 96 pixels are 96 * 72 / 120 = 57.6 points. The millimetre row uses
    // 2.83464 points per millimetre, which is shorter than the factor in the table above, so the
    // two cannot be exchanged here.
    const Case cases[] = {
        {muPixels, 96, 72, 57.6, 128, 160},
        {muPixels, 72, 54, 43.2, 96, 120},
        {muPoints, 12.5, 12.5, 12.5, 12.5, 12.5},
        {muInches, 2, 144, 144, 2.0 / 72, 2.0 / 72},
        {muMM, 10, 28.3464, 28.3464, 10 / 2.83464, 10 / 2.83464},
        {muTwips, 1, 0.05, 0.05, 20, 20},
        {muTwips, 1440, 72, 72, 28800, 28800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unit << " " << c.value);
        SetUnitFactors(96);
        EXPECT_DOUBLE_EQ(ConvertToPoints(c.unit, c.value), c.toPoints);
        EXPECT_DOUBLE_EQ(ConvertFromPoints(c.unit, c.value), c.fromPoints);
        SetUnitFactors(120);
        // Pixels both ways follow the screen.
        EXPECT_DOUBLE_EQ(ConvertToPoints(c.unit, c.value), c.toPoints120);
        EXPECT_DOUBLE_EQ(ConvertFromPoints(c.unit, c.value), c.fromPoints120);
    }
    // A unit outside the enumeration passes the value through in both directions.
    const auto unknown = static_cast<TqvMeasurementUnit>(7);
    EXPECT_EQ(ConvertToPoints(unknown, 3.5), 3.5);
    EXPECT_EQ(ConvertFromPoints(unknown, 3.5), 3.5);
}

// A position handed out in pixels and given back must land where it came from, at any screen.
TEST(UnitConversion, RoundTrips)
{
    UnitFactorsGuard guard;
    const double values[] = {0, 1, -7.25, 612, 841.89, 1e6};
    for (double dpi : {96.0, 120.0, 144.0}) {
        SetUnitFactors(dpi);
        for (double v : values) {
            for (TqvMeasurementUnit unit : {muPixels, muPoints, muInches, muMM, muTwips}) {
                SCOPED_TRACE(::testing::Message() << dpi << " " << unit << " " << v);
                // The tolerance grows with the value: 1e-9 for 0, but about 1e-3 for 1e6.
                EXPECT_NEAR(ConvertFromPoints(unit, ConvertToPoints(unit, v)), v, 1e-9 * (1 + std::fabs(v)));
                EXPECT_NEAR(ConvertToPoints(unit, ConvertFromPoints(unit, v)), v, 1e-9 * (1 + std::fabs(v)));
            }
            EXPECT_NEAR(PixelsToPoints(PointsToPixels(v)), v, 1e-9 * (1 + std::fabs(v)));
        }
    }
}

// Accepts leading spaces, one sign and a $ or 0x prefix for hexadecimal. A leading tab, anything
// after the digits, or a prefix without digits is refused. $FFFFFFFF is refused as too large
// instead of wrapping to -1.
TEST(PDFUtils, TryParseInteger)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"42", true, 42},         {"  42", true, 42},         {"+7", true, 7},
        {"-13", true, -13},       {"$A", true, 10},           {"$ff", true, 255},
        {"0x3", true, 3},         {"0X1F", true, 31},         {"-$10", true, -16},
        {"2147483647", true, 2147483647},                     {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"99999999999999999999999", false, 0},
        {"$FFFFFFFF", false, 0},  {"", false, 0},             {" ", false, 0},
        {"-", false, 0},          {"$", false, 0},            {"0x", false, 0},
        {"42 ", false, 0},        {"4 2", false, 0},          {"x", false, 0},
        {"1e3", false, 0},        {"\t5", false, 0},          {"12a", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The odd starting value shows that a refused text leaves the caller's variable untouched.
        int value = -99;
        EXPECT_EQ(TryParseInteger(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -99);
    }
}

// Positions count from 1, and 0 means not found. In "xxabab" the pattern stands at 3 and 5, so a
// search from 4 gives 5 and one from 6 gives 0.
TEST(PDFUtils, PosFrom)
{
    EXPECT_EQ(PosFrom(W(u"ab"), W(u"xxabab"), 4), 5);
    EXPECT_EQ(PosFrom(W(u"ab"), W(u"xxabab"), 1), 3);
    EXPECT_EQ(PosFrom(W(u"ab"), W(u"xxabab"), 5), 5);
    EXPECT_EQ(PosFrom(W(u"ab"), W(u"xxabab"), 6), 0);
    EXPECT_EQ(PosFrom(W(u"zz"), W(u"abc"), 2), 0);
    // An empty pattern, a start below 1 and a start beyond the end all count as not found.
    EXPECT_EQ(PosFrom(W(u""), W(u"abc"), 1), 0);
    EXPECT_EQ(PosFrom(W(u"a"), W(u"abc"), 0), 0);
    EXPECT_EQ(PosFrom(W(u"a"), W(u"abc"), 99), 0);
    EXPECT_EQ(PosFrom(W(u"b"), W(u"aB"), 1), 0);  // exact code units
}

TEST(PDFUtils, ReplaceAllIgnoreCase)
{
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"one cat, two CAT!"), W(u"Cat"), W(u"dog")), W(u"one dog, two dog!"));
    // Matches do not overlap: the search goes on behind the replaced part, so four letters hold
    // two matches.
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"aaaa"), W(u"aa"), W(u"b")), W(u"bb"));
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"ÄrgerÄRGER"), W(u"ärger"), W(u"x")), W(u"xx"));
    // Folding that would change the length (ß) must not shift what is kept.
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"ßab"), W(u"AB"), W(u"-")), W(u"ß-"));
    // An empty pattern returns the text unchanged; it must not match at every position.
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"abc"), W(u""), W(u"x")), W(u"abc"));
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u""), W(u"a"), W(u"x")), W(u""));
    EXPECT_EQ(ReplaceAllIgnoreCase(W(u"abc"), W(u"b"), W(u"")), W(u"ac"));
}

TEST(PDFUtils, SmallRoutines)
{
    EXPECT_EQ(RightChars("abc", 5), "abc");
    EXPECT_EQ(RightChars("abc", 2), "bc");
    // A negative count gives an empty text, and a count above the length gives the whole text.
    EXPECT_EQ(RightChars("abc", -1), "");
    EXPECT_EQ(LeftChars("abc", 2), "ab");
    EXPECT_EQ(LeftChars("abc", 9), "abc");
    EXPECT_EQ(LeftChars("abc", 0), "");
    // The arguments are the four edges in the order left, top, right, bottom, not a corner with
    // width and height.
    const TqvRect r = BuildRect(1, 2, 3, 4);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 4);
    EXPECT_TRUE(PointsEqual(QPoint(3, 4), QPoint(3, 4)));
    EXPECT_FALSE(PointsEqual(QPoint(3, 4), QPoint(4, 3)));
    EXPECT_STREQ(EUnsupportedImage("TIcon").what(), "Unsupported image format (TIcon)");
}

TEST(PDFUtils, TextExtentInFont)
{
    QFont font;
    // Without a GUI application there are no font metrics to ask, so the size is empty instead of
    // the call failing.
    EXPECT_EQ(TextExtentInFont(W(u"Hello"), font), QSize(0, 0));
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QFont sized;
    // A size in pixels keeps the measurement independent of the screen resolution.
    sized.setPixelSize(20);
    const QSize one = TextExtentInFont(W(u"Hello"), sized);
    const QSize two = TextExtentInFont(W(u"HelloHello"), sized);
    EXPECT_GT(one.width(), 0);
    EXPECT_GT(one.height(), 0);
    // The width is that of the whole text.
    EXPECT_NEAR(two.width(), 2 * one.width(), 2);
    EXPECT_EQ(TextExtentInFont(W(u""), sized).width(), 0);
}
