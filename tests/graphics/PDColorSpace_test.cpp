// Colour spaces: the factory, the fixed-point helpers, and the conversions of the device and
// CIE-based spaces against hand-computed values and the published CIE L*a*b* formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "support/GraphicsSupport.h"
#include "graphics/PDCalGrayColorSpace.h"
#include "graphics/PDCalRGBColorSpace.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDDeviceNColorSpace.h"
#include "graphics/PDSeparationColorSpace.h"
#include "graphics/PDICCBasedColorSpace.h"
#include "graphics/PDLabColorSpace.h"

using namespace qv;
using namespace qvtest;

namespace {

// Components are given as stored, in units of 1/65536, so 0x8000 is one half and 0x10000 is full.
// Values outside 0..0x10000 go in on purpose to exercise the clipping.
TqvColor Raw(std::initializer_list<int64_t> Comps)
{
    return RawColor(Comps);
}

// Takes components in the space's own units, such as 53.24 for L*, where Raw takes the stored
// integers.
TqvColor Real(std::initializer_list<double> Comps)
{
    return ColorOf(Comps);
}

TqvRGB RGB(TqvPDColorSpace& S, const TqvColor& C)
{
    // The -1 start values match no result expected in these tests, so a GetRGB that leaves a
    // component unwritten fails the comparison instead of passing as black.
    TqvRGB out{-1, -1, -1};
    S.GetRGB(C, out);
    return out;
}

int64_t Gray(TqvPDColorSpace& S, const TqvColor& C)
{
    int64_t out = -1;
    S.GetGray(C, out);
    return out;
}

TqvCMYK CMYK(TqvPDColorSpace& S, const TqvColor& C)
{
    TqvCMYK out{-1, -1, -1, -1};
    S.GetCMYK(C, out);
    return out;
}

// The argument is evaluated once into _v, so a conversion passed in runs a single time. The
// do/while wrapper makes the macro one statement, which lets it stand under an unbraced if or for.
#define EXPECT_RGB(got, r, g, b)                                                                   \
    do {                                                                                           \
        TqvRGB _v = (got);                                                                         \
        EXPECT_EQ(_v.R, r);                                                                        \
        EXPECT_EQ(_v.G, g);                                                                        \
        EXPECT_EQ(_v.B, b);                                                                        \
    } while (0)

#define EXPECT_CMYK(got, c, m, y, k)                                                               \
    do {                                                                                           \
        TqvCMYK _v = (got);                                                                        \
        EXPECT_EQ(_v.C, c);                                                                        \
        EXPECT_EQ(_v.M, m);                                                                        \
        EXPECT_EQ(_v.Y, y);                                                                        \
        EXPECT_EQ(_v.K, k);                                                                        \
    } while (0)

} // namespace

TEST(PDColorSpace, FixedPointHelpers)
{
    // The product is cut off, not rounded: 0.99999 * 65536 is 65535.34 and gives 65535.
    EXPECT_EQ(DoubleToColorComp(0.99999), 65535);
    EXPECT_EQ(DoubleToColorComp(-0.5), -32768);
    EXPECT_EQ(DoubleToColorComp(1), 0x10000);
    // Values no 64-bit component can hold saturate instead of overflowing.
    EXPECT_EQ(DoubleToColorComp(1e300), INT64_MAX);
    EXPECT_EQ(DoubleToColorComp(-1e300), INT64_MIN);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast;
    // here it counts as 0.
    EXPECT_EQ(DoubleToColorComp(NAN), 0);
    EXPECT_EQ(ClipColorComp(70000), 65536);
    EXPECT_EQ(ClipColorComp(-1), 0);
    EXPECT_EQ(ClipColorComp(INT64_MIN), 0);
    EXPECT_EQ(Clip01(NAN), 0);
    EXPECT_EQ(Clip01(1.5), 1);
    EXPECT_EQ(ColorCompToDouble(0x8000), 0.5);
    // The result is the value in the range that lies nearest to 0: the lower bound when the range
    // is all positive, the upper bound when it is all negative, and 0 itself when the range spans
    // it. The default colours of the Lab and ICCBased spaces below follow the same rule.
    EXPECT_EQ(ZeroIntoRange(2, 5), 2);
    EXPECT_EQ(ZeroIntoRange(-5, -2), -2);
    EXPECT_EQ(ZeroIntoRange(-5, 5), 0);
}

TEST(PDColorSpace, Factory)
{
    // Rows with made set to false leave mode and comps at zero; the loop moves on before it reads
    // them.
    struct Case {
        const char* object;
        bool made;
        TqvColorSpaceMode mode;
        int comps;
    };
    const Case cases[] = {
        {"/DeviceGray", true, csDeviceGray, 1},
        {"/G", true, csDeviceGray, 1},
        {"/RGB", true, csDeviceRGB, 3},
        {"/CMYK", true, csDeviceCMYK, 4},
        {"/devicergb", false},
        {"/CalRGB", false},
        {"/Indexed", false},
        {"/Pattern", false},
        {"[/G]", true, csDeviceGray, 1},
        {"[/RGB /anything 5]", true, csDeviceRGB, 3},
        {"[/DeviceCMYK]", true, csDeviceCMYK, 4},
        {"[/CalRGB << >>]", true, csCalRGB, 3},
        {"[/CalGray << >>]", true, csCalGray, 1},
        {"[/Lab << >>]", true, csLab, 3},
        {"[/ICCBased 5]", true, csICCBased, 0},
        {"[/I /DeviceRGB 1 <00>]", true, csIndexed, 1},
        {"[/Separation /Spot /DeviceGray null]", true, csSeparation, 1},
        {"[/DeviceN [/A /B] /DeviceRGB null]", true, csDeviceN, 2},
        {"[/Pattern /DeviceRGB]", true, csPattern, 0},
        {"[/Unknown]", false},
        {"[]", false},
        {"[5]", false},
        {"12", false},
        {"(DeviceRGB)", false},
    };
    TGraphicsDoc s;
    for (const Case& c : cases) {
        auto space = s.Space(c.object);
        // A wrong outcome ends the test here, so the null check below only skips rows that are
        // meant to give no space, and nothing after it dereferences null.
        ASSERT_EQ(space != nullptr, c.made) << c.object;
        if (!space)
            continue;
        EXPECT_EQ(space->GetMode(), c.mode) << c.object;
        EXPECT_EQ(space->GetNoOfComps(), c.comps) << c.object;
        auto copy = space->Copy();
        EXPECT_EQ(copy->GetMode(), c.mode) << c.object;
    }
    EXPECT_EQ(TqvPDColorSpace::MakeColorSpace(nullptr, "X"), nullptr);
    EXPECT_EQ(TqvPDColorSpace::MakeColorSpace("DeviceRGB"), nullptr);

    // Tags compare exactly and copies carry none.
    auto tagged = s.Space("[/CalRGB << >>]", "CS0");
    EXPECT_TRUE(tagged->IsName("CS0"));
    EXPECT_FALSE(tagged->IsName("cs0"));
    EXPECT_EQ(tagged->Copy()->GetTagName(), "");
    // Array spaces keep their array, name spaces have none.
    TqvPDBaseObject* array = s.Kept("[/CalGray << >>]");
    EXPECT_EQ(TqvPDColorSpace::MakeColorSpace(array, "")->GetBaseObject(), array);
    EXPECT_EQ(s.Space("/DeviceRGB")->GetBaseObject(), nullptr);
}

TEST(PDColorSpace, FactoryBoundsNesting)
{
    // A space that names itself as its base, directly or through a cycle, is no space (the peers
    // leave what is drawn in it out); so is every space around such a cycle.
    TGraphicsDoc s;
    // Object 1 is its own base, 2 and 3 name each other, and 4 is outside that cycle but leads
    // into it. All four must come back null, and the factory must return at all instead of
    // recursing without end.
    s.Obj(1, "[/Indexed 1 0 R 1 <0000>]");
    s.Obj(2, "[/Separation /A 3 0 R null]");
    s.Obj(3, "[/DeviceN [/B] 2 0 R null]");
    s.Obj(4, "[/Indexed 2 0 R 1 <0000>]");
    for (uint32_t n : {1u, 2u, 3u, 4u})
        EXPECT_EQ(TqvPDColorSpace::MakeColorSpace(s.Objects.GetObject(n), ""), nullptr) << n;
    // A space seen twice apart from a cycle is no cycle, and a long chain of distinct spaces ends.
    s.Obj(5, "[/DeviceN [/A /B] 6 0 R null]");
    s.Obj(6, "[/Indexed /DeviceRGB 1 <000000FF0000>]");
    // Both 5 and 7 are built on 6, so a space already used for one of them must not count as a
    // cycle for the other.
    s.Obj(7, "[/Indexed 6 0 R 1 <00FF>]");
    EXPECT_NE(TqvPDColorSpace::MakeColorSpace(s.Objects.GetObject(5), ""), nullptr);
    auto twice = TqvPDColorSpace::MakeColorSpace(s.Objects.GetObject(7), "");
    ASSERT_NE(twice, nullptr);
    // Two lookups in a row: index 1 picks the byte FF from object 7, which lands on entry 1 of
    // object 6, the bytes FF 00 00, so the result is full red.
    EXPECT_RGB(RGB(*twice, Raw({0x10000})), 0x10000, 0, 0);
    // Objects 10 to 39 are Separation spaces, each with the next object as its alternate, and 40
    // closes the chain with DeviceGray. That is 31 spaces, well beyond the depth expected below.
    for (uint32_t n = 10; n < 40; ++n)
        s.Obj(n, "[/Separation /S" + std::to_string(n) + " " + std::to_string(n + 1) + " 0 R null]");
    s.Obj(40, "/DeviceGray");
    auto chain = TqvPDColorSpace::MakeColorSpace(s.Objects.GetObject(10), "");
    ASSERT_NE(chain, nullptr);
    // Counts the spaces that were really built, starting with the outermost. The walk ends at a
    // null alternate or at a space that is no Separation, since only that type may be cast to
    // reach GetAlt.
    int levels = 1;
    for (TqvPDColorSpace* space = chain.get(); space;) {
        space = space->GetMode() == csSeparation ? static_cast<TqvPDSeparationColorSpace*>(space)->GetAlt() : nullptr;
        levels += space != nullptr;
    }
    // Only 16 of the 31 spaces exist: the factory cuts the chain at that depth but still returns
    // the outer part rather than null.
    EXPECT_EQ(levels, 16);
    // The value is not checked; converting through the cut chain only has to return.
    RGB(*chain, Raw({0x10000}));
}

TEST(PDColorSpace, DeviceConversions)
{
    TGraphicsDoc s;
    auto gray = s.Space("/DeviceGray");
    auto rgb = s.Space("/DeviceRGB");
    auto cmyk = s.Space("/DeviceCMYK");
    auto calrgb = s.Space("[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
    auto calgray = s.Space("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]");

    // Gray.
    EXPECT_RGB(RGB(*gray, Raw({70000})), 0x10000, 0x10000, 0x10000);
    EXPECT_RGB(RGB(*gray, Raw({-5})), 0, 0, 0);
    EXPECT_EQ(Gray(*gray, Raw({0x4000})), 0x4000);
    // Gray becomes black ink alone, K = 0x10000 - 0x4000 = 0xC000.
    EXPECT_CMYK(CMYK(*gray, Raw({0x4000})), 0, 0, 0, 0xC000);
    // The component must be clipped before it is subtracted: 0x10000 - INT64_MIN would overflow.
    EXPECT_CMYK(CMYK(*gray, Raw({INT64_MIN})), 0, 0, 0, 0x10000);
    // The gamma of 2.2 has no effect here: the calibrated component reaches RGB unchanged, as in
    // DeviceGray.
    EXPECT_RGB(RGB(*calgray, Raw({0x4000})), 0x4000, 0x4000, 0x4000);
    EXPECT_CMYK(CMYK(*calgray, Raw({0x4000})), 0, 0, 0, 0xC000);

    // RGB: weighted gray sums add 0.5 and round half to even.
    struct GrayCase {
        // The same colour goes through both spaces because their weights differ: red counts 0.3 in
        // DeviceRGB and 0.299 in CalRGB, green 0.59 and 0.587.
        TqvColor c;
        int64_t device, calibrated;
    };
    const GrayCase grays[] = {
        {Raw({0x10000, 0, 0}), 19661, 19596},          // 19660.8 + .5, 19595.264 + .5
        {Raw({0, 0x10000, 0}), 38667, 38470},          // 38666.24 + .5, 38469.632 + .5
        {Raw({0x10000, 0x10000, 0x10000}), 0x10000, 0x10000},
        {Raw({-0x10000, 0, 0}), 0, 0},
        {Raw({10, 0, 0}), 4, 3},                        // 3 + .5 = 3.5 rounds to 4 (even); 2.99 + .5
        {Raw({5, 0, 0}), 2, 2},                         // 1.5 + .5 = 2 exactly; 1.495 + .5 → 2
    };
    for (const GrayCase& g : grays) {
        EXPECT_EQ(Gray(*rgb, g.c), g.device);
        EXPECT_EQ(Gray(*calrgb, g.c), g.calibrated);
    }
    EXPECT_RGB(RGB(*rgb, Raw({70000, -3, 0x8000})), 0x10000, 0, 0x8000);
    EXPECT_RGB(RGB(*calrgb, Raw({70000, -3, 0x8000})), 0x10000, 0, 0x8000);
    // Each ink starts as 0x10000 minus its component, then the smallest of the three moves into K.
    // Here all three are 0x8000, so only K is left.
    EXPECT_CMYK(CMYK(*rgb, Raw({0x8000, 0x8000, 0x8000})), 0, 0, 0, 0x8000);
    // The inks are 0, 0xC000 and 0x10000; the smallest is 0, so K stays 0 and nothing is taken off
    // the others.
    EXPECT_CMYK(CMYK(*rgb, Raw({0x10000, 0x4000, 0})), 0, 0xC000, 0x10000, 0);
    EXPECT_CMYK(CMYK(*calrgb, Raw({0x10000, 0x4000, 0})), 0, 0xC000, 0x10000, 0);
    EXPECT_CMYK(CMYK(*rgb, Raw({INT64_MAX, INT64_MIN, 0})), 0, 0x10000, 0x10000, 0);

    // CMYK: the corner blend, and the unclipped gray.
    EXPECT_RGB(RGB(*cmyk, Raw({0, 0, 0, 0x10000})), 8998, 7969, 8224);
    EXPECT_RGB(RGB(*cmyk, Raw({0, 0, 0, 0})), 0x10000, 0x10000, 0x10000);
    EXPECT_RGB(RGB(*cmyk, Raw({0x10000, 0x10000, 0x10000, 0x10000})), 0, 0, 0);
    EXPECT_RGB(RGB(*cmyk, Raw({0x10000, 0, 0, 0})), 0, 44459, 61426); // 0.6784, 0.9373
    // Half cyan, no other ink: the mean of white and the cyan corner.
    EXPECT_RGB(RGB(*cmyk, Raw({0x8000, 0, 0, 0})), 32768, DoubleToColorComp(0.5 + 0.5 * 0.6784),
               DoubleToColorComp(0.5 + 0.5 * 0.9373));
    // The weighted inks are taken from 1 without a lower bound: 1 - 0.3 - 0.59 - 1 = -0.89, and
    // -0.89 * 65536 is about -58327. Callers of GetGray on this space can therefore see negative
    // values.
    EXPECT_EQ(Gray(*cmyk, Raw({0x10000, 0x10000, 0, 0x10000})), -58327);
    EXPECT_EQ(Gray(*cmyk, Raw({0, 0, 0, 0})), 0x10000);
    EXPECT_CMYK(CMYK(*cmyk, Raw({-1, 70000, 5, 0x10000})), 0, 0x10000, 5, 0x10000);

    // Filled with 7 so that a component GetDefaultColor fails to set shows up. The default is
    // black through K alone.
    TqvColor def = Raw({7, 7, 7, 7});
    cmyk->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[3], 0x10000);
    EXPECT_EQ(def.Comps[0], 0);
}

TEST(PDColorSpace, CalibrationParameters)
{
    TGraphicsDoc s;
    auto rgb = s.Space("[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
                      "/Matrix [0.4497 0.2446 0.0252 0.3163 0.672 0.1412 0.1845 0.0833 0.9227] >>]");
    auto* cal = static_cast<TqvPDCalRGBColorSpace*>(rgb.get());
    EXPECT_EQ(cal->GetWhiteX(), 0.9505);
    EXPECT_EQ(cal->GetGammaG(), 1.8);
    EXPECT_EQ(cal->GetMatrix()[8], 0.9227);
    EXPECT_EQ(cal->GetBlackY(), 0);
    // release hands the copy to this test, which must delete it below. Equal matrices show that
    // Copy carries the calibration over and not just the mode.
    auto* copy = static_cast<TqvPDCalRGBColorSpace*>(rgb->Copy().release());
    EXPECT_EQ(copy->GetMatrix(), cal->GetMatrix());
    delete copy;

    // Absent keys take their defaults; present but unusable ones give 0; no dictionary gives 0.
    auto defaults = s.Space("[/CalRGB << /WhitePoint [1 2] >>]");
    auto* d = static_cast<TqvPDCalRGBColorSpace*>(defaults.get());
    // A white point with two numbers instead of three is unusable as a whole, so even its valid
    // first entry is dropped.
    EXPECT_EQ(d->GetWhiteX(), 0);
    EXPECT_EQ(d->GetGammaR(), 1);
    EXPECT_EQ(d->GetMatrix()[0], 0);
    auto none = s.Space("[/CalGray 5]");
    EXPECT_EQ(static_cast<TqvPDCalGrayColorSpace*>(none.get())->GetWhiteY(), 0);
    auto gray = s.Space("[/CalGray << /Gamma /x /BlackPoint [0 0 (s)] >>]");
    auto* g = static_cast<TqvPDCalGrayColorSpace*>(gray.get());
    // A name is no number, so the gamma is 0 and not the 1 an absent key gives.
    EXPECT_EQ(g->GetGamma(), 0);
    EXPECT_EQ(g->GetWhiteZ(), 1);
    EXPECT_EQ(g->GetBlackX(), 0);
}

namespace {

// CIE L*a*b* to XYZ (CIE 15) and XYZ to linear RGB, then the square root as the space's
// transfer: an independent statement of the formulas.
TqvRGB LabReference(double L, double a, double b, const double White[3])
{
    // Inverse of the CIE f function: a cube above 6/29 and a straight line below it. The two meet
    // at 6/29, where both give (6/29)^3, so there is no jump.
    auto finv = [](double t) {
        const double d = 6.0 / 29.0;
        return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
    };
    // L = 100 gives fy = 1 and with it the white point's Y; L = 0 gives 16/116 = 4/29, where the
    // straight line reaches 0.
    const double fy = (L + 16) / 116;
    const double X = White[0] * finv(fy + a / 500), Y = White[1] * finv(fy), Z = White[2] * finv(fy - b / 200);
    const double M[3][3] = {{3.240449, -1.537136, -0.498531}, {-0.969265, 1.876011, 0.041556}, {0.055643, -0.204026, 1.057229}};
    int64_t out[3];
    for (int r = 0; r < 3; ++r) {
        // Dividing each row by its value for the white point makes white come out as 1 in every
        // channel, whatever the white point is.
        const double white = M[r][0] * White[0] + M[r][1] * White[1] + M[r][2] * White[2];
        const double v = (M[r][0] * X + M[r][1] * Y + M[r][2] * Z) / white;
        // The clamp must come before the root, as colours outside the RGB gamut give negative
        // values whose root is NaN. For L = 50 without a or b, v is about 0.184 and the root about
        // 0.429.
        out[r] = static_cast<int64_t>(std::sqrt(std::clamp(v, 0.0, 1.0)) * 65536);
    }
    return {out[0], out[1], out[2]};
}

} // namespace

TEST(PDColorSpace, LabAgainstTheFormulas)
{
    TGraphicsDoc s;
    // Must stay equal to the /WhitePoint of the space below, or the reference computes a different
    // colour.
    const double d65[3] = {0.9505, 1, 1.089};
    auto lab = s.Space("[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
    // The list reaches both branches of the formula: L = 5 gives fy = 21/116 = 0.181, below 6/29 =
    // 0.207. The last sample gives a negative Z.
    const double samples[][3] = {{100, 0, 0}, {0, 0, 0}, {50, 0, 0}, {53.24, 80.09, 67.2}, {87.73, -86.18, 83.18},
                                 {32.3, 79.19, -107.86}, {5, 10, -10}, {75, -20, 40}, {20, 60, 60}};
    for (const auto& v : samples) {
        const TqvRGB want = LabReference(v[0], v[1], v[2], d65);
        const TqvRGB got = RGB(*lab, Real({v[0], v[1], v[2]}));
        EXPECT_NEAR(got.R, want.R, 2) << v[0] << " " << v[1] << " " << v[2];
        EXPECT_NEAR(got.G, want.G, 2) << v[0] << " " << v[1] << " " << v[2];
        EXPECT_NEAR(got.B, want.B, 2) << v[0] << " " << v[1] << " " << v[2];
    }
    const TqvRGB white = RGB(*lab, Real({100, 0, 0}));
    EXPECT_NEAR(white.R, 0x10000, 1);
    EXPECT_NEAR(white.G, 0x10000, 1);
    EXPECT_NEAR(white.B, 0x10000, 1);
    EXPECT_RGB(RGB(*lab, Real({0, 0, 0})), 0, 0, 0);
    // Gray and CMYK come from the space's own RGB.
    const TqvRGB mid = RGB(*lab, Real({50, 0, 0}));
    EXPECT_EQ(Gray(*lab, Real({50, 0, 0})),
              ClipColorComp(RoundColorSum(0.299 * mid.R + 0.587 * mid.G + 0.114 * mid.B)));
    const TqvCMYK k = CMYK(*lab, Real({0, 0, 0}));
    EXPECT_EQ(k.K, 0x10000);

    // Default colour and decode ranges, with and without /Range.
    TqvColor def = Raw({1, 1, 1});
    lab->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], 0);
    EXPECT_EQ(def.Comps[1], 0);
    EXPECT_EQ(def.Comps[2], 0);
    TqvImageDecodeArray low, range;
    // Each component has a lowest value and a span, not an upper bound: a and b run from -100 to
    // 100 and so have a span of 200.
    lab->GetDefaultRanges(low, range, 255);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(low[1], -100);
    EXPECT_EQ(low[2], -100);
    EXPECT_EQ(range[0], 100);
    EXPECT_EQ(range[1], 200);
    EXPECT_EQ(range[2], 200);
    auto ranged = s.Space("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [10 20 -30 -5] >>]");
    ranged->GetDefaultColor(def);
    // The a range 10..20 excludes 0, so its nearer end 10 becomes the default; for b, -30..-5
    // gives -5. Both are stored times 65536.
    EXPECT_EQ(def.Comps[1], 10 * 65536);
    EXPECT_EQ(def.Comps[2], -5 * 65536);

    // Without a parameter dictionary the white point is 0: every colour is black, never NaN.
    auto dark = s.Space("[/Lab 5]");
    EXPECT_RGB(RGB(*dark, Real({100, 0, 0})), 0, 0, 0);
    // The extreme components must neither overflow nor turn into NaN on the way to black.
    EXPECT_RGB(RGB(*dark, Raw({INT64_MAX, INT64_MIN, INT64_MAX})), 0, 0, 0);
}

TEST(PDColorSpace, ICCBasedThroughItsAlternate)
{
    TGraphicsDoc s;
    // The stream data is just a word, so the component count comes from /N and the colours from an
    // alternate, either named or chosen by /N.
    s.StreamObj(10, "<< /N 3 >>", "profile");
    s.StreamObj(11, "<< /N 2 >>", "profile");
    // A count above 32 is cut to 32, as the table below expects.
    s.StreamObj(12, "<< /N 40 >>", "profile");
    // Four components with a three-component alternate: both are kept as given.
    s.StreamObj(13, "<< /N 4 /Alternate /DeviceRGB >>", "profile");
    s.StreamObj(14, "<< /N 1 /Alternate [/CalGray << >>] /Range [-1 -0.5] >>", "profile");
    s.StreamObj(15, "<< /N /x /Alternate /DeviceRGB >>", "profile");
    // Lab needs an array, so the bare name makes no space. The alternate then stays empty and does
    // not fall back to DeviceRGB, although /N is 3.
    s.StreamObj(16, "<< /N 3 /Alternate /Lab >>", "profile");
    s.StreamObj(17, "<< /N 3 /Range [0 1 0 1] >>", "profile");
    s.StreamObj(18, "<< /N -3 >>", "profile");

    struct Case {
        int object;
        int comps;
        bool alt;
        TqvColorSpaceMode altMode;
    };
    const Case cases[] = {
        {10, 3, true, csDeviceRGB}, {11, 2, false}, {12, 32, false}, {13, 4, true, csDeviceRGB},
        {14, 1, true, csDeviceGray}, {15, 0, false}, {16, 3, false}, {17, 3, true, csDeviceRGB},
        {18, 0, false},
    };
    for (const Case& c : cases) {
        auto space = s.Space("[/ICCBased " + std::to_string(c.object) + " 0 R]");
        auto* icc = static_cast<TqvPDICCBasedColorSpace*>(space.get());
        EXPECT_EQ(icc->GetNoOfComps(), c.comps) << c.object;
        // Stops the test before the mode check below could dereference a missing alternate.
        ASSERT_EQ(icc->GetAlt() != nullptr, c.alt) << c.object;
        if (c.alt)
            EXPECT_EQ(icc->GetAlt()->GetMode(), c.altMode) << c.object;
    }

    auto rgb = s.Space("[/ICCBased 10 0 R]");
    EXPECT_RGB(RGB(*rgb, Raw({0x10000, 0x8000, 70000})), 0x10000, 0x8000, 0x10000);
    // 19661 is the DeviceRGB weight for red, which shows that gray is computed by the alternate.
    EXPECT_EQ(Gray(*rgb, Raw({0x10000, 0, 0})), 19661);
    // No alternate: black, and 0..1 decode ranges.
    auto two = s.Space("[/ICCBased 11 0 R]");
    EXPECT_RGB(RGB(*two, Raw({0x10000, 0x10000})), 0, 0, 0);
    EXPECT_EQ(Gray(*two, Raw({0x10000, 0x10000})), 0);
    TqvImageDecodeArray low, range;
    two->GetDefaultRanges(low, range, 255);
    EXPECT_EQ(range[1], 1);

    // The default colour moves 0 into the profile's range; Copy keeps the ranges.
    auto ranged = s.Space("[/ICCBased 14 0 R]");
    TqvColor def;
    ranged->GetDefaultColor(def);
    // In the range -1..-0.5 the value nearest 0 is -0.5, stored as -0x8000.
    EXPECT_EQ(def.Comps[0], -0x8000);
    auto copy = ranged->Copy();
    // Cleared so that the check on the copy cannot pass on the value left by the original.
    def = TqvColor{};
    copy->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], -0x8000);
    // Not a stream: nothing read.
    EXPECT_EQ(s.Space("[/ICCBased << /N 3 >>]")->GetNoOfComps(), 0);
}
