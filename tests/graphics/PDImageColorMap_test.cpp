// Image colour maps: decode tables, Indexed palettes and Separation tint transforms folded
// into the tables, decode arrays that do not fit, and samples outside what the tables hold.
#include <gtest/gtest.h>

#include "support/GraphicsSupport.h"
#include "graphics/PDImageColorMap.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TMaps {
    TGraphicsDoc Doc;
    std::vector<std::unique_ptr<TqvPDColorSpace>> Spaces;

    TqvPDBaseObject* Obj(const std::string& Text) { return Doc.Kept(Text); }
    TqvPDColorSpace* Space(const std::string& Text)
    {
        Spaces.push_back(Doc.Space(Text));
        return Spaces.back().get();
    }
};

TqvRGB RGB(TqvPDImageColorMap& M, const Bytes& X, int At = 0)
{
    TqvRGB out{-1, -1, -1};
    M.GetRGB(X, At, out);
    return out;
}

} // namespace

TEST(PDImageColorMap, DecodeTables)
{
    TMaps m;
    TqvPDImageColorMap gray(8, nullptr, m.Space("/DeviceGray"));
    ASSERT_TRUE(gray.IsOk());
    EXPECT_EQ(gray.GetNumberOfPixelComps(), 1);
    EXPECT_EQ(gray.GetLookup(0, 255), 65536);
    EXPECT_EQ(gray.GetLookup(0, 128), 32896);
    EXPECT_EQ(gray.GetDecodeHigh(0), 1);

    TqvPDImageColorMap inverted(1, m.Obj("[1 0]"), m.Space("/DeviceGray"));
    ASSERT_TRUE(inverted.IsOk());
    EXPECT_EQ(inverted.GetLookup(0, 0), 65536);
    EXPECT_EQ(inverted.GetLookup(0, 1), 0);
    EXPECT_EQ(inverted.GetDecodeLow(0), 1);
    EXPECT_EQ(inverted.GetDecodeHigh(0), 0);
    TqvPDImageColorMap minusOne(-1, nullptr, m.Space("/DeviceGray"));
    EXPECT_EQ(minusOne.GetNumberOfBits(), 1);

    // RGB with a decode array per component; pixels read from their offset.
    TqvPDImageColorMap rgb(4, m.Obj("[0 1 1 0 0 0.5]"), m.Space("/DeviceRGB"));
    ASSERT_TRUE(rgb.IsOk());
    const Bytes pixels = {0, 0, 0, 15, 15, 15};
    TqvRGB p = RGB(rgb, pixels, 3);
    EXPECT_EQ(p.R, 65536);
    EXPECT_EQ(p.G, 0);
    EXPECT_EQ(p.B, 32768);
    int64_t g = -1;
    rgb.GetGray(pixels, 0, g);
    EXPECT_EQ(g, ClipColorComp(RoundColorSum(0.59 * 65536)));
    TqvCMYK k{};
    TqvPDImageColorMap cmyk(8, nullptr, m.Space("/DeviceCMYK"));
    cmyk.GetCMYK(Bytes{0, 255, 0, 128}, 0, k);
    EXPECT_EQ(k.M, 65536);
    EXPECT_EQ(k.K, 32896);

    // Lab decodes into its own ranges.
    TqvPDImageColorMap lab(8, nullptr, m.Space("[/Lab << /WhitePoint [0.9505 1 1.089] >>]"));
    EXPECT_EQ(lab.GetLookup(0, 255), 100 * 65536);
    EXPECT_EQ(lab.GetLookup(1, 0), -100 * 65536);
}

TEST(PDImageColorMap, DecodeArraysThatDoNotFit)
{
    TMaps m;
    TqvPDImageColorMap twoPairs(8, m.Obj("[0 1 0 1]"), m.Space("/DeviceRGB"));
    EXPECT_FALSE(twoPairs.IsOk());
    TqvPDImageColorMap notArray(8, m.Obj("/Decode"), m.Space("/DeviceRGB"));
    EXPECT_FALSE(notArray.IsOk());
    TqvPDImageColorMap noSpace(8, m.Obj("[0 1 0 1]"), nullptr);
    EXPECT_FALSE(noSpace.IsOk());
    std::string many = "[";
    for (int i = 0; i < 80; ++i)
        many += "0 1 ";
    TqvPDImageColorMap huge(8, m.Obj(many + "]"), m.Space("[/DeviceN [/A /B] /DeviceRGB null]"));
    EXPECT_FALSE(huge.IsOk());
    // Unusable bit depths build no tables instead of 2^bits entries or a division by zero.
    for (int bits : {0, -2, 17, 32, 1 << 30}) {
        TqvPDImageColorMap map(bits, nullptr, m.Space("/DeviceGray"));
        EXPECT_FALSE(map.IsOk()) << bits;
        EXPECT_EQ(map.GetLookup(0, 0), 0) << bits;
        int64_t g = -1;
        map.GetGray(Bytes{1}, 0, g);
        EXPECT_EQ(g, 0) << bits;
    }
    // Decode ranges that leave 32 bits saturate.
    TqvPDImageColorMap wide(8, m.Obj("[0 1000000000000]"), m.Space("/DeviceGray"));
    EXPECT_EQ(wide.GetLookup(0, 255), INT32_MAX);
}

TEST(PDImageColorMap, IndexedImages)
{
    TMaps m;
    TqvPDColorSpace* palette = m.Space("[/Indexed /DeviceRGB 3 <00000000FF000000FFFF0000>]");
    TqvPDImageColorMap map(8, nullptr, palette);
    ASSERT_TRUE(map.IsOk());
    TqvRGB p = RGB(map, Bytes{3});
    EXPECT_EQ(p.R, 65536);
    EXPECT_EQ(p.G, 0);
    EXPECT_EQ(p.B, 0);
    p = RGB(map, Bytes{200}); // above the highest index: the last entry
    EXPECT_EQ(p.R, 65536);
    EXPECT_EQ(p.B, 0);
    TqvColor c;
    map.GetColor(Bytes{1}, 0, c);
    EXPECT_EQ(c.Comps[1], 65536);

    // 1-bit with Decode [1 0] swaps entries 0 and 1.
    TqvPDImageColorMap swapped(1, m.Obj("[1 0]"), palette);
    ASSERT_TRUE(swapped.IsOk());
    EXPECT_EQ(RGB(swapped, Bytes{0}).G, 65536);
    EXPECT_EQ(RGB(swapped, Bytes{1}).G, 0);
    // A raw byte above 2^bits - 1 reads as the maximum, not past the table.
    EXPECT_EQ(RGB(swapped, Bytes{0xFF}).G, 0);
    // Samples past the end of the data read as 0.
    EXPECT_EQ(RGB(swapped, Bytes{}, 5).G, 65536);

    // A palette the space could not build (highest index 300) reads as zero bytes.
    TqvPDImageColorMap empty(8, nullptr, m.Space("[/Indexed /DeviceRGB 300 <FFFFFF>]"));
    p = RGB(empty, Bytes{255});
    EXPECT_EQ(p.R, 0);
    EXPECT_EQ(p.G, 0);
    // A palette shorter than hival says has been left at 0 by the space.
    TqvPDImageColorMap shortPalette(8, nullptr, m.Space("[/Indexed /DeviceRGB 3 <FFFFFF>]"));
    EXPECT_EQ(RGB(shortPalette, Bytes{0}).R, 0);
}

TEST(PDImageColorMap, SeparationImages)
{
    TMaps m;
    TqvPDColorSpace* spot = m.Space("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                    "/C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]");
    TqvPDImageColorMap map(8, nullptr, spot);
    ASSERT_TRUE(map.IsOk());
    TqvCMYK k{};
    map.GetCMYK(Bytes{255}, 0, k);
    EXPECT_EQ(k.C, 0);
    EXPECT_EQ(k.K, 65536);
    map.GetCMYK(Bytes{0}, 0, k);
    EXPECT_EQ(k.K, 0);
    TqvRGB p = RGB(map, Bytes{255});
    EXPECT_EQ(p.R, 8998);

    // Without a tint transform every alternate component takes the tint.
    TqvPDImageColorMap bare(8, nullptr, m.Space("[/Separation /Spot /DeviceRGB null]"));
    EXPECT_EQ(bare.GetLookup(0, 255), 65536);
    EXPECT_EQ(bare.GetLookup(2, 0), 0);

    // Without any space, gray answers the table value.
    TqvPDImageColorMap plain(8, nullptr, nullptr);
    ASSERT_TRUE(plain.IsOk());
    int64_t g = -1;
    plain.GetGray(Bytes{128}, 0, g);
    EXPECT_EQ(g, 32896);
    TqvRGB untouched{-1, -1, -1};
    plain.GetRGB(Bytes{128}, 0, untouched);
    EXPECT_EQ(untouched.R, -1);
}
