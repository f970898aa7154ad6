// The spaces that rest on another space: Indexed palettes (short and oversized tables),
// Separation and DeviceN through their tint transforms and without them, and Pattern.
#include <gtest/gtest.h>

#include "support/GraphicsSupport.h"
#include "graphics/PDDeviceNColorSpace.h"
#include "graphics/PDIndexedColorSpace.h"
#include "graphics/PDPatternColorSpace.h"
#include "graphics/PDSeparationColorSpace.h"

using namespace qv;
using namespace qvtest;

namespace {

TqvColor Tint(std::initializer_list<double> Values)
{
    return ColorOf(Values);
}

// The outputs start at -1, a value no real colour has, so a conversion that writes nothing comes
// back as {-1, -1, -1} and can be told from one that writes black. CMYK and Gray below do the
// same, and the tests of spaces without an alternate depend on it.
std::vector<int64_t> RGB(TqvPDColorSpace& S, const TqvColor& C)
{
    TqvRGB out{-1, -1, -1};
    S.GetRGB(C, out);
    return {out.R, out.G, out.B};
}

std::vector<int64_t> CMYK(TqvPDColorSpace& S, const TqvColor& C)
{
    TqvCMYK out{-1, -1, -1, -1};
    S.GetCMYK(C, out);
    return {out.C, out.M, out.Y, out.K};
}

int64_t Gray(TqvPDColorSpace& S, const TqvColor& C)
{
    int64_t out = -1;
    S.GetGray(C, out);
    return out;
}

// Expected values come from a direct DeviceCMYK conversion in a document of its own. Tests using
// this check that a space hands the right CMYK components to its alternate, without fixing which
// RGB numbers that conversion gives.
std::vector<int64_t> CMYKAsRGB(std::initializer_list<double> Cmyk)
{
    TGraphicsDoc s;
    return RGB(*s.Space("/DeviceCMYK"), Tint(Cmyk));
}

using V = std::vector<int64_t>;
// Full intensity in the 16.16 fixed-point scale of colour components, so 0.5 is 0x8000 and 0.25 is
// 0x4000.
constexpr int64_t One = 0x10000;

} // namespace

TEST(PDIndexedColorSpace, Palettes)
{
    TGraphicsDoc s;
    auto rgb = s.Space("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
    ASSERT_NE(rgb, nullptr);
    auto* indexed = static_cast<TqvPDIndexedColorSpace*>(rgb.get());
    EXPECT_EQ(indexed->GetIndexHigh(), 1);
    // The length 6 is needed because the palette holds zero bytes: built from the bare literal,
    // the string would end after the first \xFF.
    EXPECT_EQ(indexed->GetLookup(), std::string("\xFF\x00\x00\x00\xFF\x00", 6));
    EXPECT_EQ(indexed->GetIndexArray(), "FF000000FF00");
    // Indexes round and clamp to 0..hival.
    const std::pair<double, V> cases[] = {
        {0, {One, 0, 0}}, {1, {0, One, 0}}, {1.4, {0, One, 0}}, {1.6, {0, One, 0}}, {0.49, {One, 0, 0}},
        {-3, {One, 0, 0}}, {1e300, {0, One, 0}},
    };
    // 1.6 rounds to 2 and is clamped to 1, while 0.49 rounds down to 0. 1e300 fits no integer type
    // and must still land on the highest index.
    for (const auto& [index, want] : cases)
        EXPECT_EQ(RGB(*rgb, Tint({index})), want) << index;
    // Entry 1 is pure green, whose complement is cyan 1, magenta 0, yellow 1. The smallest of the
    // three goes to black, here 0.
    EXPECT_EQ(CMYK(*rgb, Tint({1})), (V{One, 0, One, 0}));
    // Red weighs 0.3 in the gray value: 0.3 × 65536 = 19660.8, rounded to 19661.
    EXPECT_EQ(Gray(*rgb, Tint({0})), 19661);
    TqvImageDecodeArray low, range;
    // An Indexed space takes samples as palette indexes, so the range must be the largest sample
    // itself: 15 stays index 15 and is not scaled to 1.0.
    rgb->GetDefaultRanges(low, range, 15);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(range[0], 15);

    // Literal strings and streams; a Lab base maps bytes into its ranges.
    auto literal = s.Space("[/I /DeviceGray 2 (\\000\\200\\377)]");
    // The doubled backslashes leave octal escapes for the PDF parser to resolve. Entry 1 is \200,
    // byte 128, and 128/255 of 0x10000 is 32896.5, expected here as 0x8080.
    EXPECT_EQ(Gray(*literal, Tint({1})), 0x8080);
    s.StreamObj(5, "<< >>", std::string("\x00\x00\xFF\xFF\xFF\x00", 6));
    auto stream = s.Space("[/Indexed /DeviceRGB 1 5 0 R]");
    EXPECT_EQ(RGB(*stream, Tint({1})), (V{One, One, 0}));
    auto lab = s.Space("[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 0 <FF8080>]");
    // The single entry is FF 80 80. L runs from 0 to 100, so FF gives 100. The dictionary has no
    // /Range, so a and b run from -100 to 100 and byte 128 gives about 0.39.
    TqvColor mapped = static_cast<TqvPDIndexedColorSpace*>(lab.get())->MapColorToBase(Tint({0}), Tint({0, 0, 0, 0.5}));
    EXPECT_EQ(mapped.Comps[0], DoubleToColorComp(100));
    EXPECT_EQ(mapped.Comps[1], DoubleToColorComp(128 / 255.0 * 200 - 100));
    EXPECT_EQ(mapped.Comps[3], 0x8000); // components past the base's come from BaseColor

    // Copies keep the palette.
    auto copy = rgb->Copy();
    EXPECT_EQ(RGB(*copy, Tint({1})), (V{0, One, 0}));
}

TEST(PDIndexedColorSpace, ShortAndOversizedTables)
{
    TGraphicsDoc s;
    struct Case {
        const char* array;
        size_t lookup;
        V atOne;
    };
    // The lookup column is the palette size in bytes, (hival + 1) × 3 for an RGB base: 6 for hival
    // 1 and 9 for hival 2. A short table keeps the full size, but a refused hival, including the
    // real number 1.0, leaves it empty.
    const Case cases[] = {
        // Two bytes short: the whole palette stays 0.
        {"[/Indexed /DeviceRGB 1 <FF000000>]", 6, {0, 0, 0}},
        {"[/Indexed /DeviceRGB 1 (\\377\\000\\000\\000)]", 6, {0, 0, 0}},
        // A stream shorter than the palette fills what it has.
        {"[/Indexed /DeviceRGB 2 7 0 R]", 9, {One, One, 0}},
        // Highest index outside 0..255: no palette, every index maps to entry bytes 0.
        {"[/Indexed /DeviceRGB 300 <FFFFFF>]", 0, {0, 0, 0}},
        {"[/Indexed /DeviceRGB -1 <FFFFFF>]", 0, {0, 0, 0}},
        {"[/Indexed /DeviceRGB 99999999999 <FFFFFF>]", 0, {0, 0, 0}},
        // Invalid hex digits give 0 bytes.
        {"[/Indexed /DeviceRGB 1 <FFFFFFFFFFZZ>]", 6, {One, One, 0}},
        {"[/Indexed /DeviceRGB 1.0 <FFFFFFFFFFFF>]", 0, {0, 0, 0}},
        {"[/Indexed /DeviceRGB 1]", 0, {-1, -1, -1}},
        {"[/Indexed /Pattern 1 <FF>]", 0, {-1, -1, -1}},
    };
    // Five of the nine bytes are present. Entry 1 takes FF FF from the stream and a zero for the
    // missing third byte, which gives yellow. The object has to exist before the loop parses the
    // row that refers to it.
    s.StreamObj(7, "<< >>", std::string("\x00\x00\x00\xFF\xFF", 5));
    for (const Case& c : cases) {
        // Even a malformed array yields a space object, so callers cannot use a null result to
        // detect a bad palette.
        auto space = s.Space(c.array);
        ASSERT_NE(space, nullptr) << c.array;
        EXPECT_EQ(static_cast<TqvPDIndexedColorSpace*>(space.get())->GetLookup().size(), c.lookup) << c.array;
        const V got = RGB(*space, Tint({1}));
        // A negative first component marks rows where only the palette size is checked.
        if (c.atOne[0] >= 0)
            EXPECT_EQ(got, c.atOne) << c.array;
    }
    // Without a base a colour converts to black.
    auto baseless = s.Space("[/Indexed /Pattern 1 <FF>]");
    // Black is written out here, not left to the caller's initial values; in CMYK it is carried by
    // K alone.
    EXPECT_EQ(RGB(*baseless, Tint({0})), (V{0, 0, 0}));
    EXPECT_EQ(CMYK(*baseless, Tint({0})), (V{0, 0, 0, One}));
}

TEST(PDSeparationColorSpace, TintTransforms)
{
    TGraphicsDoc s;
    // With N 1 the transform is linear from C0 to C1, so tint 0.5 gives magenta 0.25 and yellow
    // 0.5, that is 0x4000 and 0x8000.
    const std::string toCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>";
    auto spot = s.Space("[/Separation /Orange /DeviceCMYK " + toCmyk + "]");
    auto* sep = static_cast<TqvPDSeparationColorSpace*>(spot.get());
    EXPECT_EQ(sep->GetColorantName(), "Orange");
    ASSERT_NE(sep->GetFunction(), nullptr);
    EXPECT_FALSE(sep->IsNonMarking());
    EXPECT_EQ(CMYK(*spot, Tint({1})), (V{0, 0x8000, One, 0}));
    EXPECT_EQ(CMYK(*spot, Tint({0.5})), (V{0, 0x4000, 0x8000, 0}));
    EXPECT_EQ(RGB(*spot, Tint({1})), CMYKAsRGB({0, 0.5, 1, 0}));
    TqvColor def;
    spot->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], One);

    // A type 4 tint transform into RGB, and a sampled one into gray.
    s.StreamObj(8, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{ 1 exch sub dup 0.5 mul 1 }");
    auto calc = s.Space("[/Separation /Teal /DeviceRGB 8 0 R]");
    EXPECT_EQ(RGB(*calc, Tint({0.25})), (V{0xC000, 0x6000, One}));
    // The two samples are 1.0 at tint 0 and 0.0 at tint 1. Tint 0.25 lies between them and is
    // interpolated to 0.75, or 0xC000.
    s.StreamObj(9, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                    std::string("\xFF\x00", 2));
    auto sampled = s.Space("[/Separation /Ink /DeviceGray 9 0 R]");
    EXPECT_EQ(Gray(*sampled, Tint({0.25})), 0xC000);

    // A /None colorant makes the space non-marking although it has an alternate; its default tint
    // is still full.
    auto none = s.Space("[/Separation /None /DeviceGray " + toCmyk + "]");
    EXPECT_TRUE(static_cast<TqvPDSeparationColorSpace*>(none.get())->IsNonMarking());
    none->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], One);
}

TEST(PDSeparationColorSpace, WithoutAUsableTintTransform)
{
    TGraphicsDoc s;
    // /FunctionType 1 does not exist: no function.
    const std::string bad = "<< /FunctionType 1 /Domain [0 1] >>";
    auto all = s.Space("[/Separation /All /DeviceCMYK " + bad + "]");
    EXPECT_EQ(static_cast<TqvPDSeparationColorSpace*>(all.get())->GetFunction(), nullptr);
    EXPECT_EQ(RGB(*all, Tint({0.3})), CMYKAsRGB({0, 0, 0, 1}));
    EXPECT_EQ(CMYK(*all, Tint({0.3})), (V{0, 0, 0, 0}));
    auto black = s.Space("[/Separation /Black /DeviceCMYK " + bad + "]");
    // Without a function the tint of /Black goes straight into K, so 0.4 converts as CMYK 0 0 0
    // 0.4.
    EXPECT_EQ(RGB(*black, Tint({0.4})), CMYKAsRGB({0, 0, 0, 0.4}));
    TqvColor def;
    // The odd starting value proves that GetDefaultColor writes the component; a zero already
    // there would pass unnoticed.
    def.Comps[0] = 77;
    black->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], 0); // the alternate's default colour
    EXPECT_EQ(def.Comps[3], One);
    auto gray = s.Space("[/Separation /Black /DeviceGray " + bad + "]");
    // Component 0 still holds 0 from the CMYK check, so One must come from this call. It is the
    // full tint, not DeviceGray's own default of 0.
    gray->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], One);

    // Without an alternate: RGB black, gray and CMYK untouched; a colorant that is no name
    // reads nothing.
    auto alone = s.Space("[/Separation /Spot /NoSuchSpace " + bad + "]");
    EXPECT_EQ(RGB(*alone, Tint({1})), (V{0, 0, 0}));
    EXPECT_EQ(Gray(*alone, Tint({1})), -1);
    EXPECT_EQ(CMYK(*alone, Tint({1})), (V{-1, -1, -1, -1}));
    EXPECT_EQ(static_cast<TqvPDSeparationColorSpace*>(s.Space("[/Separation (Spot) /DeviceGray null]").get())->GetAlt(),
              nullptr);
    // The array stops before the tint transform, and such an array gets no alternate. The space is
    // a temporary that ends with the statement, so its pointer may only be compared here.
    EXPECT_EQ(static_cast<TqvPDSeparationColorSpace*>(s.Space("[/Separation /Spot /DeviceGray]").get())->GetAlt(),
              nullptr);
}

TEST(PDDeviceNColorSpace, TintTransforms)
{
    TGraphicsDoc s;
    // The stack goes from c s 0 0 to 0 0 c s, because rolling four entries by two brings the upper
    // pair to the bottom. The first tint thus becomes yellow and the second black.
    s.StreamObj(3, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 4 2 roll }");
    auto two = s.Space("[/DeviceN [/Cyan /Spot] /DeviceCMYK 3 0 R]");
    ASSERT_NE(two, nullptr);
    auto* devn = static_cast<TqvPDDeviceNColorSpace*>(two.get());
    EXPECT_EQ(devn->GetNoOfComps(), 2);
    EXPECT_EQ(devn->GetColorantName(1), "Spot");
    EXPECT_EQ(devn->GetColorantName(2), "");
    // Null here does not mean that the space has no transform: the conversions below get their
    // values through object 3.
    EXPECT_EQ(devn->GetTintTransformFunc(), nullptr);
    EXPECT_FALSE(devn->IsNonMarking());
    // (c, s) -> (0, 0, c, s)
    EXPECT_EQ(CMYK(*two, Tint({0.5, 0.25})), (V{0, 0, 0x8000, 0x4000}));
    EXPECT_EQ(RGB(*two, Tint({0.5, 0.25})), CMYKAsRGB({0, 0, 0.5, 0.25}));
    TqvColor def;
    two->GetDefaultColor(def);
    EXPECT_EQ(def.Comps[0], One);
    EXPECT_EQ(def.Comps[1], One);
    auto copy = two->Copy();
    EXPECT_EQ(static_cast<TqvPDDeviceNColorSpace*>(copy.get())->GetColorantName(0), "Cyan");

    struct Case {
        const char* array;
        int comps;
        bool alt;
        bool nonMarking;
    };
    // A space is non-marking only when all its names are /None. A fifth element, the attributes
    // dictionary, is accepted, but a sixth makes the array fail with no components. A non-name
    // among the colorants still leaves the count at 3 but no alternate, so the count alone does
    // not show that a space is usable.
    const Case cases[] = {
        {"[/DeviceN [/Cyan /None] /DeviceCMYK null]", 2, true, false},
        {"[/DeviceN [/None /None] /DeviceCMYK null]", 2, true, true},
        {"[/DeviceN [/A] /DeviceGray null << /Colorants << >> >>]", 1, true, false},
        {"[/DeviceN [/A] /DeviceGray null << >> 6]", 0, false, false},
        {"[/DeviceN [/A 5 /B] /DeviceGray null]", 3, false, false},
        {"[/DeviceN /A /DeviceGray null]", 0, false, false},
    };
    for (const Case& c : cases) {
        auto space = s.Space(c.array);
        auto* d = static_cast<TqvPDDeviceNColorSpace*>(space.get());
        EXPECT_EQ(d->GetNoOfComps(), c.comps) << c.array;
        EXPECT_EQ(d->GetAlt() != nullptr, c.alt) << c.array;
        EXPECT_EQ(d->IsNonMarking(), c.nonMarking) << c.array;
    }
    // Forty colorants are cut to the limit of 32 components; the array is not refused.
    std::string many = "[/DeviceN [";
    for (int i = 0; i < 40; ++i)
        many += "/C" + std::to_string(i) + " ";
    many += "] /DeviceGray null]";
    EXPECT_EQ(s.Space(many)->GetNoOfComps(), 32);
}

TEST(PDDeviceNColorSpace, WithoutAUsableTintTransform)
{
    TGraphicsDoc s;
    auto one = s.Space("[/DeviceN [/Spot1] /DeviceCMYK null]");
    // With one component and a CMYK alternate, the tint is used as K whatever the spot colour is
    // called.
    EXPECT_EQ(RGB(*one, Tint({0.6})), CMYKAsRGB({0, 0, 0, 0.6}));
    EXPECT_EQ(CMYK(*one, Tint({0.6})), (V{0, 0, 0, DoubleToColorComp(0.6)}));
    auto rgb = s.Space("[/DeviceN [/A /B] /DeviceRGB null]");
    EXPECT_EQ(RGB(*rgb, Tint({1, 1})), (V{0, 0, 0}));
    auto alone = s.Space("[/DeviceN [/A] /NoSuchSpace null]");
    // Unlike Separation, which writes black in this case, DeviceN leaves the output untouched, so
    // a caller must set it beforehand.
    EXPECT_EQ(RGB(*alone, Tint({1})), (V{-1, -1, -1}));
}

TEST(PDPatternColorSpace, ConvertsToBlack)
{
    TGraphicsDoc s;
    auto pattern = s.Space("[/Pattern /DeviceRGB]");
    EXPECT_EQ(pattern->GetNoOfComps(), 0);
    // The input is ignored: three full components would be white in the underlying RGB space, yet
    // the result is black.
    EXPECT_EQ(RGB(*pattern, Tint({1, 1, 1})), (V{0, 0, 0}));
    EXPECT_EQ(CMYK(*pattern, Tint({1, 1, 1})), (V{0, 0, 0, One}));
    EXPECT_EQ(Gray(*pattern, Tint({1})), 0);
    // The underlying space colours uncoloured patterns; the bare name has none.
    TqvPDColorSpace* under = static_cast<TqvPDPatternColorSpace*>(pattern.get())->GetUnder();
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->GetNoOfComps(), 3);
    // A pattern space cannot rest on another pattern space, so the inner /Pattern is dropped.
    EXPECT_EQ(static_cast<TqvPDPatternColorSpace*>(s.Space("[/Pattern /Pattern]").get())->GetUnder(), nullptr);
    // GetDefaultColor has no component to set in a pattern space and leaves the caller's 0.5 as it
    // was.
    TqvColor c = Tint({0.5});
    pattern->GetDefaultColor(c);
    EXPECT_EQ(c.Comps[0], 0x8000);
    TqvPDPatternColorSpace bare(nullptr);
    // Copy has to cope with a null underlying space, the state of a bare /Pattern.
    EXPECT_EQ(bare.Copy()->GetMode(), csPattern);
    EXPECT_EQ(bare.GetUnder(), nullptr);
}
