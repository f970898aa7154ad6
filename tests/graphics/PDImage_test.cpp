// Image XObjects decoded pixel by pixel (depths, colour spaces, /Decode, stencils of both
// polarities, colour keys, explicit and soft masks), their export as BMP, PBM and JPEG, the
// bounds on sizes from the file, data that ends short, pictures shown small and the document's
// memory of failures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/FilterSupport.h"
#include "support/GraphicsSupport.h"
#include "core/PDRect.h"
#include "filters/CCITTEncode.h"
#include "graphics/PDImage.h"
#include "graphics/PDImageColorMap.h"
#include "graphics/PDState.h"
#include "platform/base/RtlStreams.h"

using namespace qv;
using namespace qvtest;

namespace {

using TPixel = std::array<int, 4>; // red, green, blue, alpha

struct TImages {
    TGraphicsDoc Doc;
    std::vector<std::unique_ptr<TqvPDImage>> Made;
    uint32_t Next = 100;

    TqvPDImage* Make(const std::string& Dict, const std::string& Data)
    {
        TqvPDBaseObject* obj = Doc.StreamObj(Next++, Dict, Data);
        Made.push_back(std::make_unique<TqvPDImage>(&Doc, obj, nullptr));
        return Made.back().get();
    }
};

std::vector<TPixel> Pixels(const TqvBitmap& B)
{
    std::vector<TPixel> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const uint8_t* p = B.Pixel(x, y);
            out.push_back(B.BitsPerPixel() == 8 ? TPixel{p[0], p[0], p[0], 255} : TPixel{p[2], p[1], p[0], p[3]});
        }
    return out;
}

std::vector<TPixel> Decoded(TqvPDImage* I)
{
    TqvBitmap b;
    EXPECT_TRUE(I->SaveToBitmap(b));
    return Pixels(b);
}

std::string Str(const std::vector<TPixel>& P)
{
    std::string s;
    for (const auto& p : P)
        s += "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
             std::to_string(p[3]) + ")";
    return s;
}

std::string Bin(std::initializer_list<int> Bytes)
{
    std::string s;
    for (int b : Bytes)
        s += static_cast<char>(b);
    return s;
}

const TqvPDRect kBox(0, 100, 100, 0);

std::string Deflated(const std::string& Data)
{
    const Bytes packed = ZlibCompress(Bytes(Data.begin(), Data.end()), 9);
    return std::string(packed.begin(), packed.end());
}

// Rows of Width gray samples, row y all of value 10 + y.
std::string GrayRows(int Width, int Rows)
{
    std::string s;
    for (int y = 0; y < Rows; ++y)
        s += std::string(size_t(Width), char(10 + y));
    return s;
}

} // namespace

TEST(PDImage, OpaqueDecodingAcrossDepthsAndSpaces)
{
    struct TCase {
        const char* Dict;
        std::string Data;
        const char* Want;
    };
    const TCase cases[] = {
        {"/W 2 /H 1 /BPC 8 /CS /G", Bin({0, 255}), "(0,0,0,255)(255,255,255,255)"},
        {"/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", Bin({0xA0}),
         "(255,255,255,255)(0,0,0,255)(255,255,255,255)"},
        {"/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray", Bin({0x1B}),
         "(0,0,0,255)(85,85,85,255)(170,170,170,255)(255,255,255,255)"},
        {"/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", Bin({0x0F}),
         "(0,0,0,255)(255,255,255,255)"},
        // 16-bit samples: the high byte decides.
        {"/Width 3 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray", Bin({0, 0, 0xFF, 0xFF, 0x80, 0x12}),
         "(0,0,0,255)(255,255,255,255)(128,128,128,255)"},
        {"/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Bin({10, 20, 30, 200, 100, 0}),
         "(10,20,30,255)(200,100,0,255)"},
        {"/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB", Bin({0xFF, 0, 0, 0, 0x80, 0}),
         "(255,0,128,255)"},
        {"/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
         // as the DeviceCMYK space converts them
         Bin({0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0}), "(255,255,255,255)(35,31,32,255)(0,173,239,255)"},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]", Bin({0, 1}),
         "(255,0,0,255)(0,255,0,255)"},
        {"/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <0000FFFFFF00>]", Bin({0x40}),
         "(0,0,255,255)(255,255,0,255)(0,0,255,255)"},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 9 0 R]", Bin({10, 20, 30}),
         "(10,20,30,255)"},
        // Decode arrays turn samples round; one that does not fit the space is ignored.
        {"/W 2 /H 1 /BPC 8 /CS /G /D [1 0]", Bin({0, 255}), "(255,255,255,255)(0,0,0,255)"},
        {"/W 1 /H 1 /BPC 8 /CS /RGB /Decode [0 1 1 0 0 0.5]", Bin({255, 255, 255}), "(255,0,128,255)"},
        {"/W 2 /H 1 /BPC 8 /CS /G /Decode [1 0 0 1]", Bin({0, 255}), "(0,0,0,255)(255,255,255,255)"},
        // Missing data reads as 255 samples.
        {"/W 2 /H 1 /BPC 8 /CS /G", Bin({0}), "(0,0,0,255)(255,255,255,255)"},
    };
    for (const auto& c : cases) {
        TImages m;
        m.Doc.StreamObj(9, "<< /N 3 >>", "");
        TqvPDImage* image = m.Make(std::string("<< /Subtype /Image ") + c.Dict + " >>", c.Data);
        EXPECT_EQ(Str(Decoded(image)), c.Want) << c.Dict;
    }
}

TEST(PDImage, LabImages)
{
    TImages m;
    TqvPDImage* image = m.Make("<< /W 2 /H 1 /BPC 8 /CS [/Lab << /WhitePoint [0.9505 1 1.089] >>] >>",
                               Bin({255, 128, 128, 0, 128, 128}));
    const auto px = Decoded(image);
    ASSERT_EQ(px.size(), 2u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(px[0][c], 245) << "L 100 is white";
        EXPECT_LE(px[1][c], 10) << "L 0 is black";
    }
}

TEST(PDImage, StencilMasksPaintTheFillColour)
{
    struct TCase {
        const char* Dict;
        const char* Want;
    };
    // Sample 0 paints by default; /Decode [1 0] paints sample 1.
    const TCase cases[] = {
        {"/ImageMask true /W 3 /H 1", "(255,0,0,255)(255,255,255,0)(255,0,0,255)"},
        {"/IM true /W 3 /H 1 /D [1 0]", "(255,255,255,0)(255,0,0,255)(255,255,255,0)"},
        // The depth is 1 whatever the dictionary says.
        {"/ImageMask true /W 3 /H 1 /BitsPerComponent 8", "(255,0,0,255)(255,255,255,0)(255,0,0,255)"},
    };
    for (const auto& c : cases) {
        TImages m;
        TqvPDState state(72, 72, 0, &kBox);
        auto rgb = m.Doc.Space("/DeviceRGB");
        state.SetFillColorSpace(rgb.release()); // the state owns its space
        state.SetFillColor(ColorOf({1, 0, 0}));
        TqvPDImage* image = m.Make(std::string("<< ") + c.Dict + " >>", Bin({0x40}));
        image->SetState(&state);
        EXPECT_TRUE(image->GetImageMask());
        EXPECT_EQ(image->GetBitsPerComponent(), 1);
        EXPECT_EQ(Str(Decoded(image)), c.Want) << c.Dict;
    }
}

TEST(PDImage, ColourKeyMasks)
{
    TImages m;
    TqvPDImage* rgb = m.Make("<< /W 3 /H 1 /BPC 8 /CS /RGB /Mask [0 10 0 10 0 10] >>",
                             Bin({5, 5, 5, 5, 20, 5, 10, 10, 10}));
    EXPECT_FALSE(rgb->GetImageMask());
    EXPECT_EQ(Str(Decoded(rgb)), "(5,5,5,0)(5,20,5,255)(10,10,10,0)");
    EXPECT_TRUE(rgb->HasColorKeyMask());
    EXPECT_FALSE(rgb->GetImageMask()) << "a decoded colour key is no stencil";
    // Decoding again gives the same: the key does not turn the image into a stencil.
    EXPECT_EQ(Str(Decoded(rgb)), "(5,5,5,0)(5,20,5,255)(10,10,10,0)");

    // Keys are raw samples: an Indexed image keys its index, a 1-bit image its bit.
    TqvPDImage* indexed = m.Make("<< /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] /Mask [1 1] >>", Bin({0, 1}));
    EXPECT_EQ(Str(Decoded(indexed)), "(255,0,0,255)(0,255,0,0)");
    TqvPDImage* bits = m.Make("<< /W 2 /H 1 /BPC 1 /CS /G /Mask [1 1] >>", Bin({0x80}));
    EXPECT_EQ(Str(Decoded(bits)), "(255,255,255,0)(0,0,0,255)");
    TqvPDImage* wide = m.Make("<< /W 2 /H 1 /BPC 16 /CS /G /Mask [0 4095] >>", Bin({0x0F, 0xFF, 0x10, 0x00}));
    EXPECT_EQ(Str(Decoded(wide)), "(15,15,15,0)(16,16,16,255)");
}

TEST(PDImage, ExplicitMasks)
{
    TImages m;
    m.Doc.StreamObj(11, "<< /ImageMask true /W 2 /H 1 >>", Bin({0x40}));
    m.Doc.StreamObj(12, "<< /ImageMask true /W 4 /H 2 /Decode [1 0] >>", Bin({0x30, 0xC0}));
    TqvPDImage* same = m.Make("<< /W 2 /H 1 /BPC 8 /CS /RGB /Mask 11 0 R >>", Bin({1, 2, 3, 4, 5, 6}));
    ASSERT_NE(same->GetMask(), nullptr);
    EXPECT_EQ(Str(Decoded(same)), "(1,2,3,255)(4,5,6,0)");
    // A finer mask: the result takes its size, colours stretched.
    TqvPDImage* finer = m.Make("<< /W 2 /H 1 /BPC 8 /CS /RGB /Mask 12 0 R >>", Bin({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Str(Decoded(finer)),
              "(1,2,3,0)(1,2,3,0)(4,5,6,255)(4,5,6,255)(1,2,3,255)(1,2,3,255)(4,5,6,0)(4,5,6,0)");
    // A coarser mask: the image keeps its four pixels, two under each mask pixel.
    TqvPDImage* coarser = m.Make("<< /W 4 /H 1 /BPC 8 /CS /G /Mask 11 0 R >>", Bin({10, 20, 30, 40}));
    EXPECT_EQ(Str(Decoded(coarser)), "(10,10,10,255)(20,20,20,255)(30,30,30,0)(40,40,40,0)");
    // The mask's own /Mask is not followed (it could lead back here).
    m.Doc.StreamObj(13, "<< /ImageMask true /W 1 /H 1 /Mask 13 0 R /SMask 13 0 R >>", Bin({0}));
    TqvPDImage* looped = m.Make("<< /W 1 /H 1 /BPC 8 /CS /G /Mask 13 0 R >>", Bin({7}));
    EXPECT_EQ(Str(Decoded(looped)), "(7,7,7,255)");
}

TEST(PDImage, SoftMasks)
{
    TImages m;
    m.Doc.StreamObj(21, "<< /W 3 /H 1 /BPC 8 /CS /G >>", Bin({0, 200, 255}));
    m.Doc.StreamObj(22, "<< /W 3 /H 1 /BPC 8 /CS /G /Decode [1 0] >>", Bin({0, 200, 255}));
    m.Doc.StreamObj(23, "<< /W 2 /H 1 /BPC 8 /CS /G >>", Bin({0, 128}));
    m.Doc.StreamObj(24, "<< /W 3 /H 1 /BPC 8 /CS /G /Matte [0 0 0] >>", Bin({0, 200, 255}));
    m.Doc.StreamObj(25, "<< /W 3 /H 1 /BPC 4 /CS /G >>", Bin({0x08, 0xF0}));
    const std::string rgb = Bin({10, 20, 30, 40, 50, 60, 70, 80, 90});
    const std::string head = "<< /W 3 /H 1 /BPC 8 /CS /RGB /SMask ";
    EXPECT_EQ(Str(Decoded(m.Make(head + "21 0 R >>", rgb))), "(10,20,30,0)(40,50,60,200)(70,80,90,255)");
    EXPECT_EQ(Str(Decoded(m.Make(head + "22 0 R >>", rgb))), "(10,20,30,255)(40,50,60,55)(70,80,90,0)");
    // A 4-bit mask is scaled like any gray image, not read byte by byte.
    EXPECT_EQ(Str(Decoded(m.Make(head + "25 0 R >>", rgb))), "(10,20,30,0)(40,50,60,136)(70,80,90,255)");
    // A coarser mask: the image keeps its own pixels, each under the mask value it lies in.
    EXPECT_EQ(Str(Decoded(m.Make(head + "23 0 R >>", rgb))), "(10,20,30,0)(40,50,60,0)(70,80,90,128)");
    // A soft mask takes the place of /Mask, a stencil or a colour key.
    m.Doc.StreamObj(26, "<< /ImageMask true /W 3 /H 1 >>", Bin({0xE0}));
    EXPECT_EQ(Str(Decoded(m.Make(head + "21 0 R /Mask 26 0 R >>", rgb))), "(10,20,30,0)(40,50,60,200)(70,80,90,255)");
    EXPECT_EQ(Str(Decoded(m.Make(head + "21 0 R /Mask [0 255 0 255 0 255] >>", rgb))),
              "(10,20,30,0)(40,50,60,200)(70,80,90,255)");
    // Matte colours come out again: c = m + (c' - m) / alpha.
    TqvPDImage* matte = m.Make(head + "24 0 R >>", rgb);
    EXPECT_TRUE(matte->GetIsSMaskMatteColor());
    EXPECT_EQ(Str(Decoded(matte)), "(10,20,30,0)(51,64,76,200)(70,80,90,255)");
    // The soft mask's own data is read from its start each time.
    TqvPDImage* twice = m.Make(head + "21 0 R >>", rgb);
    Decoded(twice);
    EXPECT_EQ(Str(Decoded(twice)), "(10,20,30,0)(40,50,60,200)(70,80,90,255)");
    EXPECT_EQ(twice->GetSoftMask()->AlphaComp(), 0);
}

TEST(PDImage, PropertiesAndBounds)
{
    TImages m;
    TqvPDImage* empty = m.Make("<< >>", "");
    EXPECT_EQ(empty->GetWidth(), 0);
    EXPECT_EQ(empty->GetHeight(), -1);
    EXPECT_EQ(empty->GetBitsPerComponent(), -1);
    EXPECT_FALSE(empty->GetImageMask());
    EXPECT_EQ(empty->GetColorSpace(), nullptr);
    TqvBitmap b;
    EXPECT_FALSE(empty->SaveToBitmap(b));

    auto dict = m.Doc.Direct("<< /Width 4 >>");
    TqvPDImage notStream(&m.Doc, dict.get(), nullptr);
    EXPECT_EQ(notStream.GetWidth(), -1);
    EXPECT_EQ(notStream.GetHeight(), -1);
    EXPECT_EQ(notStream.GetImageType(), stWeird);
    EXPECT_FALSE(notStream.SaveToBitmap(b));

    // Sizes from the file never size an allocation unchecked: these fail the image at once.
    for (const char* d : {"<< /W 100000 /H 100000 /BPC 8 /CS /G >>", "<< /W 2147483647 /H 2 /BPC 1 /CS /G >>",
                          "<< /W -3 /H 2 /BPC 8 /CS /G >>", "<< /W 2 /H 2 /BPC 3 /CS /G >>",
                          "<< /W 2 /H 2 /BPC 8 /CS /G /Filter /NoSuchFilter >>"}) {
        TqvPDImage* image = m.Make(d, "abcd");
        EXPECT_FALSE(image->SaveToBitmap(b) && b.Width() > 2) << d;
    }
    EXPECT_EQ(m.Make("<< /W 3 /H 2 /BPC 4 /CS /RGB >>", "")->GetDataLength(), 10);
    EXPECT_EQ(m.Make("<< /W 9 /H 2 /IM true >>", "")->GetDataLength(), 4);
    EXPECT_EQ(m.Make("<< /W 9 /H 2 /BPC 8 /CS /Unknown >>", "")->GetDataLength(), -1);

    TqvBitmap big;
    EXPECT_FALSE(big.Allocate(1 << 20, 1 << 20));
    EXPECT_TRUE(big.Empty());
    EXPECT_FALSE(big.Reserve(1 << 20, 1 << 20));

    // Rows taken on within the room reserved keep the pixels before them; none beyond that room.
    TqvBitmap grown;
    ASSERT_TRUE(grown.Reserve(3, 4, 8));
    EXPECT_EQ(grown.Height(), 0);
    ASSERT_TRUE(grown.SetHeight(1));
    grown.Row(0)[2] = 7;
    ASSERT_TRUE(grown.SetHeight(4));
    EXPECT_EQ(grown.Row(0)[2], 7);
    EXPECT_EQ(grown.Row(3)[2], 0);
    EXPECT_FALSE(grown.SetHeight(5));
    EXPECT_EQ(grown.Height(), 4);
}

TEST(PDImage, BitmapAndPbmExport)
{
    TImages m;
    // A 1-bit gray image becomes an 8-bit gray bitmap file, values 0 and 255.
    TqvPDImage* bits = m.Make("<< /W 3 /H 2 /BPC 1 /CS /G >>", Bin({0xA0, 0x40}));
    TMemoryStream bmp;
    bits->SaveToStream(bmp);
    const auto& d = bmp.Data();
    ASSERT_EQ(d.size(), 54u + 1024u + 8u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[28], 8) << "bits per pixel";
    const size_t at = 54 + 1024; // bottom row first, rows padded to 4 bytes
    EXPECT_EQ(std::vector<int>(d.begin() + at, d.begin() + at + 3), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(std::vector<int>(d.begin() + at + 4, d.begin() + at + 7), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(bmp.GetPosition(), int64_t(d.size()));

    // PBM: header, then the rows inverted (PBM's 1 is black), unless /Decode inverts already.
    TqvOutFormat format = ofBMP;
    TMemoryStream pbm;
    m.Make("<< /W 10 /H 2 /BPC 1 /CS /G >>", Bin({0x0F, 0x40, 0xFF, 0x00}))->SaveToStream(pbm, true, format);
    EXPECT_EQ(format, ofPBM);
    EXPECT_EQ(std::string(pbm.Data().begin(), pbm.Data().end()), "P4\r10 2\r" + Bin({0xF0, 0xBF, 0x00, 0xFF}));
    EXPECT_EQ(pbm.GetPosition(), 0);
    TMemoryStream pbmDecode;
    m.Make("<< /W 8 /H 1 /BPC 1 /CS /G /Decode [1 0] >>", Bin({0x0F}))->SaveToStream(pbmDecode, true, format);
    EXPECT_EQ(std::string(pbmDecode.Data().begin(), pbmDecode.Data().end()), "P4\r8 1\r" + Bin({0x0F}));

    // Other images: a 24-bit bitmap file of their colours, masks left out.
    TMemoryStream rgb;
    format = ofPBM;
    m.Make("<< /W 1 /H 1 /BPC 8 /CS /RGB /Mask [0 255 0 255 0 255] >>", Bin({10, 20, 30}))
        ->SaveToStream(rgb, false, format);
    EXPECT_EQ(format, ofBMP);
    ASSERT_EQ(rgb.Data().size(), 54u + 4u);
    EXPECT_EQ(rgb.Data()[28], 24);
    EXPECT_EQ(std::vector<int>(rgb.Data().begin() + 54, rgb.Data().begin() + 57), (std::vector<int>{30, 20, 10}));
}

// Data that ends short of the image ends its rows, whatever the filter: nothing is made for rows
// the file does not hold. When no more rows are missing than were decoded, they are padded with
// samples of 255 (white), as pdftoppm draws them.
TEST(PDImage, RowsEndWhereTheDataEnds)
{
    const std::string gray = "/W 16 /H 8 /BPC 8 /CS /G";
    const Bytes blank(size_t(2) * 16, 0);
    const Bytes fax = FaxEncodeG4(blank.data(), 2, 16, 16);
    struct TCase {
        const char* What;
        std::string Dict;
        std::string Data;
        int Rows; // of the bitmap; 0 when there is none
        int Full;
        bool PaddedEnd; // the last row is padding
    };
    const TCase cases[] = {
        {"whole", gray, GrayRows(16, 8), 8, 8, false},
        {"two rows short", gray, GrayRows(16, 6), 8, 8, true},
        {"half", gray, GrayRows(16, 4), 8, 8, true},
        {"well short", gray, GrayRows(16, 3), 3, 8, false},
        {"ending inside a row", gray, GrayRows(16, 2) + "\x0c\x0c", 3, 8, true},
        {"no data", gray, "", 0, 0, false},
        {"flate, well short", gray + " /Filter /FlateDecode", Deflated(GrayRows(16, 2)), 2, 8, false},
        {"flate, half", gray + " /Filter /FlateDecode", Deflated(GrayRows(16, 4)), 8, 8, true},
        {"hex, one row", gray + " /Filter /ASCIIHexDecode", "0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A>", 1, 8, false},
        {"fax rows of 16 for 64",
         "/W 16 /H 64 /BPC 1 /CS /G /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
         std::string(fax.begin(), fax.end()), 16, 64, false},
        {"stencil, one row of eight", "/IM true /W 8 /H 8", "\x0f", 1, 8, false},
        // Declared 4000 x 4000 (16 million pixels), one row held: one row made.
        {"one row of a large image", "/W 4000 /H 4000 /BPC 8 /CS /G", GrayRows(4000, 1), 1, 4000, false},
    };
    for (const TCase& c : cases) {
        TImages m;
        TqvPDImage* image = m.Make("<< /Subtype /Image " + c.Dict + " >>", c.Data);
        TqvBitmap b;
        EXPECT_EQ(image->SaveToBitmap(b), c.Rows > 0) << c.What;
        EXPECT_EQ(b.Height(), c.Rows) << c.What;
        EXPECT_EQ(image->GetBitmapFullHeight(), c.Full) << c.What;
        // Gray samples of value 10 + row, where they are data.
        const bool grayRows = c.Dict.find("/CS /G") != std::string::npos && c.Dict.find("CCITT") == std::string::npos;
        if (b.Height() != c.Rows || c.Rows == 0 || !grayRows)
            continue;
        const std::vector<TPixel> px = Pixels(b);
        EXPECT_EQ(px.front(), (TPixel{10, 10, 10, 255})) << c.What;
        if (c.PaddedEnd)
            EXPECT_EQ(px.back(), (TPixel{255, 255, 255, 255})) << c.What;
        else
            EXPECT_EQ(px.back()[0], 10 + c.Rows - 1) << c.What;
    }
    // A PBM export holds the rows the data reached.
    TImages m;
    TMemoryStream pbm;
    TqvOutFormat format = ofBMP;
    m.Make("<< /W 10 /H 8 /BPC 1 /CS /G >>", Bin({0x0F, 0x40, 0xFF, 0x00}))->SaveToStream(pbm, true, format);
    EXPECT_EQ(format, ofPBM);
    EXPECT_EQ(std::string(pbm.Data().begin(), pbm.Data().end()), "P4\r10 2\r" + Bin({0xF0, 0xBF, 0x00, 0xFF}));
}

namespace shown_small {

// Pixels of B (Channels bytes each) averaged down to OutW x OutH, each source pixel weighed by
// the area of it an output pixel covers.
std::vector<double> AreaMeans(const TqvBitmap& B, int OutW, int OutH, int Channels)
{
    std::vector<double> out;
    const double sx = double(B.Width()) / OutW, sy = double(B.Height()) / OutH;
    for (int oy = 0; oy < OutH; ++oy)
        for (int ox = 0; ox < OutW; ++ox)
            for (int c = 0; c < Channels; ++c) {
                double sum = 0, area = 0;
                for (int y = int(oy * sy); y < B.Height() && y < (oy + 1) * sy; ++y)
                    for (int x = int(ox * sx); x < B.Width() && x < (ox + 1) * sx; ++x) {
                        const double w = (std::min(x + 1.0, (ox + 1) * sx) - std::max(double(x), ox * sx)) *
                                         (std::min(y + 1.0, (oy + 1) * sy) - std::max(double(y), oy * sy));
                        sum += w * B.Pixel(x, y)[c], area += w;
                    }
                out.push_back(sum / area);
            }
    return out;
}

// Largest difference between B's bytes and the means.
double Farthest(const TqvBitmap& B, const std::vector<double>& Means)
{
    double worst = 0;
    for (size_t i = 0; i < Means.size() && i < B.Pixels().size(); ++i)
        worst = std::max(worst, std::abs(B.Pixels()[i] - Means[i]));
    return Means.size() == B.Pixels().size() ? worst : 1000;
}

// Largest difference between Shown (32-bit, straight alpha) and Whole averaged down to its size
// by premultiplied colours: alpha by its mean, each colour by the mean of colour × alpha over the
// mean alpha. Colours of nearly transparent pixels hold little, so they are left out.
double FarthestPremultiplied(const TqvBitmap& Shown, const TqvBitmap& Whole)
{
    TqvBitmap premultiplied;
    if (!premultiplied.Allocate(Whole.Width(), Whole.Height(), 32) || Shown.BitsPerPixel() != 32)
        return 1000;
    for (int y = 0; y < Whole.Height(); ++y)
        for (int x = 0; x < Whole.Width(); ++x) {
            const uint8_t* from = Whole.Pixel(x, y);
            uint8_t* to = premultiplied.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                to[c] = uint8_t(std::lround(from[c] * from[3] / 255.0));
            to[3] = from[3];
        }
    const std::vector<double> means = AreaMeans(premultiplied, Shown.Width(), Shown.Height(), 4);
    if (means.size() != Shown.Pixels().size())
        return 1000;
    double worst = 0;
    for (size_t i = 0; i < means.size(); i += 4) {
        const double alpha = means[i + 3];
        worst = std::max(worst, std::abs(Shown.Pixels()[i + 3] - alpha));
        if (alpha >= 64)
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(Shown.Pixels()[i + c] - means[i + c] * 255 / alpha));
    }
    return worst;
}

} // namespace shown_small

// Of a picture whose lower part cannot show, only the rows down to what shows are made (and a few
// more that smoothing reads), as of a picture whose data ended there: they are the whole picture's
// top rows, averaged as the whole picture's are, and its whole height is said.
TEST(PDImage, OnlyTheRowsThatShowAreMade)
{
    std::string gray;
    for (int i = 0; i < 64 * 400; ++i)
        gray += char((i * 7919) % 251);
    TImages m;
    TqvPDImage* image = m.Make("<< /W 64 /H 400 /BPC 8 /CS /G /Filter /FlateDecode >>", Deflated(gray));
    const struct {
        int ShownW, ShownH;
        double Share;
        int MinRows, MaxRows;
    } cases[] = {{0, 0, 0.25, 100, 110}, {32, 100, 0.25, 25, 30}, {0, 0, 0, 1, 10}, {32, 100, 1, 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ShownH) + " rows at " + std::to_string(c.Share));
        TqvBitmap whole, top;
        ASSERT_TRUE(image->SaveToBitmap(whole, true, c.ShownW, c.ShownH));
        ASSERT_TRUE(image->SaveToBitmap(top, true, c.ShownW, c.ShownH, c.Share));
        EXPECT_EQ(image->GetBitmapFullHeight(), whole.Height());
        EXPECT_GE(top.Height(), c.MinRows);
        EXPECT_LE(top.Height(), c.MaxRows);
        // The last row made may be under way (of the rows it got), as for data that ends short.
        const size_t rows = size_t(top.Height() - (top.Height() < whole.Height() ? 1 : 0)) * size_t(top.Width());
        EXPECT_TRUE(std::equal(top.Pixels().begin(), top.Pixels().begin() + long(rows), whole.Pixels().begin()));
    }
}

// A picture shown on fewer pixels than it has comes averaged down to them as it is read, each
// pixel the mean of the area it covers, as the whole picture averaged afterwards would be; a
// JPEG first at the decoder's reduced scale. Only the way it has more pixels than shown is
// averaged; short data keeps the rows it reached, the one under way of what it got. Pictures
// with alpha (soft and explicit masks of either size, colour keys, stencils) are averaged by
// their premultiplied colours, so that what transparent pixels hold does not show.
TEST(PDImage, PicturesShownSmallAreAveragedAsTheyAreRead)
{
    using namespace shown_small;
    std::string rgb, gray;
    for (int i = 0; i < 40 * 30; ++i) {
        const int v = (i * 7919) % 251;
        rgb += Bin({v, (v * 3) % 256, 255 - v});
        gray += char(v);
    }
    const std::string rgbDict = "<< /W 40 /H 30 /BPC 8 /CS /RGB /Filter /FlateDecode >>";
    struct TCase {
        const char* What;
        std::string Dict, Data;
        int ShownW, ShownH, W, H, Channels;
    };
    const TCase cases[] = {
        {"RGB", rgbDict, Deflated(rgb), 13, 7, 13, 7, 4},
        {"RGB, narrower only", rgbDict, Deflated(rgb), 17, 45, 17, 30, 4},
        {"gray", "<< /W 40 /H 30 /BPC 8 /CS /G >>", gray, 9, 11, 9, 11, 1},
    };
    for (const TCase& c : cases) {
        TImages m;
        TqvPDImage* image = m.Make(c.Dict, c.Data);
        TqvBitmap whole, shown;
        ASSERT_TRUE(image->SaveToBitmap(whole, true)) << c.What;
        ASSERT_TRUE(image->SaveToBitmap(shown, true, c.ShownW, c.ShownH)) << c.What;
        EXPECT_EQ(shown.Width(), c.W) << c.What;
        EXPECT_EQ(shown.Height(), c.H) << c.What;
        EXPECT_EQ(image->GetBitmapFullHeight(), c.H) << c.What;
        EXPECT_EQ(shown.BytesPerPixel(), c.Channels) << c.What;
        EXPECT_LE(Farthest(shown, AreaMeans(whole, c.W, c.H, c.Channels)), 1.0) << c.What;
    }

    TImages m;
    TqvBitmap whole, shown;
    // Masks in blocks, so that whole areas are transparent: their colours must not bleed.
    std::string blocks, coarse, stencil;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            blocks += char((x / 5 + y / 4) % 3 == 0 ? 0 : (x / 5 + y / 4) % 3 == 1 ? 255 : 90);
    for (int i = 0; i < 20 * 60; ++i)
        coarse += char((i * 31) % 256);
    for (int y = 0; y < 30; ++y)
        stencil += Bin({0xF0, 0x0F, 0x3C, 0xC3, 0x81});
    m.Doc.StreamObj(41, "<< /W 40 /H 30 /BPC 8 /CS /G >>", blocks);
    m.Doc.StreamObj(42, "<< /W 20 /H 60 /BPC 8 /CS /G >>", coarse);
    m.Doc.StreamObj(43, "<< /ImageMask true /W 40 /H 30 >>", stencil);
    const struct {
        const char* What;
        std::string Dict;
        int W, H;
    } masked[] = {
        {"soft mask", "<< /W 40 /H 30 /BPC 8 /CS /RGB /SMask 41 0 R >>", 13, 7},
        {"soft mask of another size", "<< /W 40 /H 30 /BPC 8 /CS /RGB /SMask 42 0 R >>", 13, 7},
        {"stencil mask", "<< /W 40 /H 30 /BPC 8 /CS /RGB /Mask 43 0 R >>", 11, 9},
        {"colour key", "<< /W 40 /H 30 /BPC 8 /CS /RGB /Mask [0 120 0 255 0 255] >>", 13, 7},
        {"stencil", "<< /ImageMask true /W 40 /H 30 >>", 9, 8},
    };
    for (const auto& c : masked) {
        TqvPDImage* image = m.Make(c.Dict, c.Dict.find("ImageMask") != std::string::npos ? stencil : rgb);
        ASSERT_TRUE(image->SaveToBitmap(whole, true)) << c.What;
        ASSERT_TRUE(image->SaveToBitmap(shown, true, c.W, c.H)) << c.What;
        EXPECT_EQ(shown.Width(), c.W) << c.What;
        EXPECT_EQ(shown.Height(), c.H) << c.What;
        EXPECT_EQ(image->GetBitmapFullHeight(), c.H) << c.What;
        EXPECT_TRUE(image->GetBitmapReduced()) << c.What;
        EXPECT_LE(FarthestPremultiplied(shown, whole), 3.0) << c.What;
    }

    // Ten of thirty rows: the rows of 7 they cover whole, and the one under way.
    TqvPDImage* cut = m.Make(rgbDict, Deflated(rgb.substr(0, size_t(40) * 3 * 10)));
    ASSERT_TRUE(cut->SaveToBitmap(shown, true, 13, 7));
    EXPECT_EQ(shown.Height(), 3);
    EXPECT_EQ(cut->GetBitmapFullHeight(), 7);

    // A JPEG of 64 x 48 shown on 10 x 9 pixels: a quarter of its size, then averaged down.
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, 128 + (x - y) * 2));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG", 90));
    TqvPDImage* dct = m.Make("<< /W 64 /H 48 /BPC 8 /CS /RGB /Filter /DCTDecode >>", jpeg.toStdString());
    ASSERT_TRUE(dct->SaveToBitmap(whole, false));
    ASSERT_TRUE(dct->SaveToBitmap(shown, false, 10, 9));
    EXPECT_EQ(shown.Width(), 10);
    EXPECT_EQ(shown.Height(), 9);
    EXPECT_LE(Farthest(shown, AreaMeans(whole, 10, 9, 4)), 3.0);
    // The stream reads at full scale again afterwards.
    TqvBitmap again;
    ASSERT_TRUE(dct->SaveToBitmap(again, false));
    EXPECT_EQ(again.Pixels(), whole.Pixels());
    // The same JPEG under a soft mask: its part comes at the reduced scale too.
    std::string halves;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            halves += char(x < 32 ? 255 : y < 24 ? 0 : 128);
    m.Doc.StreamObj(44, "<< /W 64 /H 48 /BPC 8 /CS /G >>", halves);
    TqvPDImage* dctMasked = m.Make("<< /W 64 /H 48 /BPC 8 /CS /RGB /Filter /DCTDecode /SMask 44 0 R >>",
                                   jpeg.toStdString());
    ASSERT_TRUE(dctMasked->SaveToBitmap(whole, false));
    ASSERT_TRUE(dctMasked->SaveToBitmap(shown, false, 10, 9));
    EXPECT_EQ(shown.Width(), 10);
    EXPECT_EQ(shown.Height(), 9);
    EXPECT_LE(FarthestPremultiplied(shown, whole), 4.0);
    ASSERT_TRUE(dctMasked->SaveToBitmap(again, false));
    EXPECT_EQ(again.Pixels(), whole.Pixels());
}

// Sizes a file may give: a row of RGB samples longer than the sample reader's rows reads its
// tail as 0 (under the sanitizers, no read past the row); a row of 20 million white pixels
// averaged onto one stays white; a wide image under a tall mask is not cut at the product of
// the two.
TEST(PDImage, HostileSizesStayBounded)
{
    TImages m;
    const int wide = 23000000;
    TqvPDImage* rgb = m.Make("<< /W " + std::to_string(wide) + " /H 1 /BPC 8 /CS /RGB /Filter /FlateDecode >>",
                             Deflated(std::string(size_t(wide) * 3, '\x80')));
    TqvBitmap shown;
    ASSERT_TRUE(rgb->SaveToBitmap(shown, false, 100, 1));
    EXPECT_EQ(shown.Width(), 100);
    EXPECT_EQ(shown.Pixel(0, 0)[1], 0x80);
    // The reader's rows hold 2^26 samples: the last pixels are black.
    EXPECT_LT(shown.Pixel(99, 0)[1], 0x40);

    const int white = 20000000;
    TqvPDImage* gray = m.Make("<< /W " + std::to_string(white) + " /H 1 /BPC 8 /CS /G /Filter /FlateDecode >>",
                              Deflated(std::string(size_t(white), '\xFF')));
    ASSERT_TRUE(gray->SaveToBitmap(shown, true, 1, 1));
    ASSERT_EQ(shown.Width(), 1);
    EXPECT_GE(shown.Pixels()[0], 254);

    m.Doc.StreamObj(51, "<< /W 1 /H 4096 /BPC 8 /CS /G >>", std::string(4096, '\x80'));
    TqvPDImage* crossed = m.Make("<< /W 4096 /H 1 /BPC 8 /CS /G /SMask 51 0 R >>", std::string(4096, '\x40'));
    TqvBitmap cut;
    ASSERT_TRUE(crossed->SaveToBitmap(cut, false));
    EXPECT_LE(int64_t(cut.Width()) * cut.Height(), 4096);
}

// A scan of more pixels than a picture is made with (2^27 here, half black, half white) is made
// at the size it is shown on, or, where that is not known, averaged down to the pixels a picture
// may have, in its shape; it was left out. A size the file declares beyond any page, or data far
// shorter than declared, costs no more than the data: the first is not decoded (and says why),
// the second ends with its rows.
TEST(PDImage, ScansOfMorePixelsThanAPictureAreMadeAtTheSizeShown)
{
    TImages m;
    const int w = 16384, h = 8192;
    std::string row(size_t(w / 8), '\xFF');
    std::fill(row.begin(), row.begin() + w / 16, '\0');
    std::string rows;
    rows.reserve(row.size() * h);
    for (int y = 0; y < h; ++y)
        rows += row;
    TqvPDImage* scan = m.Make("<< /W " + std::to_string(w) + " /H " + std::to_string(h) +
                                  " /BPC 1 /CS /G /Filter /FlateDecode >>",
                              Deflated(rows));
    rows.clear();
    rows.shrink_to_fit();
    EXPECT_FALSE(scan->SizeBeyondBound());
    TqvBitmap b;
    ASSERT_TRUE(scan->SaveToBitmap(b, true, 64, 32));
    ASSERT_EQ(b.Width(), 64);
    ASSERT_EQ(b.Height(), 32);
    EXPECT_TRUE(scan->GetBitmapReduced());
    EXPECT_EQ(Pixels(b)[size_t(16 * 64 + 10)], (TPixel{0, 0, 0, 255}));
    EXPECT_EQ(Pixels(b)[size_t(16 * 64 + 50)], (TPixel{255, 255, 255, 255}));
    ASSERT_TRUE(scan->SaveToBitmap(b, true));
    EXPECT_LE(int64_t(b.Width()) * b.Height(), TqvPDImage::kMaxImagePixels);
    EXPECT_GE(int64_t(b.Width()) * b.Height(), TqvPDImage::kMaxImagePixels * 99 / 100);
    EXPECT_LE(std::abs(b.Width() - 2 * b.Height()), 1);
    EXPECT_EQ(b.Pixel(b.Width() / 4, b.Height() / 2)[0], 0);
    EXPECT_EQ(b.Pixel(b.Width() * 3 / 4, b.Height() / 2)[0], 255);

    // Declared beyond: not decoded, and said to be so (data missing is not).
    TqvPDImage* beyond = m.Make("<< /W 100000 /H 100000 /BPC 8 /CS /G >>", std::string(100, '\x80'));
    EXPECT_FALSE(beyond->SaveToBitmap(b, true, 100, 100));
    EXPECT_TRUE(beyond->SizeBeyondBound());
    TqvPDImage* missing = m.Make("<< /W 100 /H 100 /BPC 8 /CS /G >>", "");
    EXPECT_FALSE(missing->SaveToBitmap(b, true, 100, 100));
    EXPECT_FALSE(missing->SizeBeyondBound());
    // 60000 x 60000 declared, one row's worth of data: that row, at once.
    TqvPDImage* shortData = m.Make("<< /W 60000 /H 60000 /BPC 8 /CS /G /Filter /FlateDecode >>",
                                   Deflated(std::string(60000, '\x80')));
    ASSERT_TRUE(shortData->SaveToBitmap(b, true, 100, 100));
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 1);
    EXPECT_EQ(b.Pixel(50, 0)[0], 0x80);
    ASSERT_TRUE(shortData->SaveToBitmap(b, true));
    EXPECT_EQ(b.Height(), 1);
}

// A mask or an image cut short ends the masked picture where its rows end; the size is the
// mask's, and so is the whole height reported.
TEST(PDImage, MaskedImagesEndWithTheShorterPart)
{
    TImages m;
    m.Doc.StreamObj(31, "<< /W 4 /H 8 /BPC 8 /CS /G >>", GrayRows(4, 8));
    m.Doc.StreamObj(32, "<< /W 4 /H 8 /BPC 8 /CS /G >>", GrayRows(4, 2));
    m.Doc.StreamObj(33, "<< /ImageMask true /W 8 /H 16 >>", std::string(3, '\0'));
    const std::string rgb4x8 = "/W 4 /H 8 /BPC 8 /CS /RGB";
    const std::string whole(size_t(4) * 8 * 3, '\x40'), twoRows(size_t(4) * 2 * 3, '\x40');
    struct TCase {
        const char* What;
        std::string Dict;
        std::string Data;
        int Rows, Full;
    };
    const TCase cases[] = {
        {"soft mask whole", rgb4x8 + " /SMask 31 0 R", whole, 8, 8},
        {"soft mask of two rows", rgb4x8 + " /SMask 32 0 R", whole, 2, 8},
        {"image of two rows under a whole soft mask", rgb4x8 + " /SMask 31 0 R", twoRows, 2, 8},
        // Three rows of a finer stencil mask over a whole image.
        {"stencil mask of three rows", rgb4x8 + " /Mask 33 0 R", whole, 3, 16},
    };
    for (const TCase& c : cases) {
        TqvBitmap b;
        TqvPDImage* image = m.Make("<< " + c.Dict + " >>", c.Data);
        ASSERT_TRUE(image->SaveToBitmap(b)) << c.What;
        EXPECT_EQ(b.Height(), c.Rows) << c.What;
        EXPECT_EQ(image->GetBitmapFullHeight(), c.Full) << c.What;
    }
}

// The document remembers image objects whose decoding failed: they are not decoded again (data
// that would decode is not even read) until the memory is emptied; the memory is bounded.
TEST(PDImage, FailedImagesAreRememberedByTheDocument)
{
    TImages m;
    TqvBitmap b;
    TqvPDImage* empty = m.Make("<< /W 4 /H 4 /BPC 8 /CS /G >>", "");
    EXPECT_FALSE(empty->SaveToBitmap(b));
    EXPECT_TRUE(m.Doc.IsFailedImage(TqvObjNum(100), TqvGenNum(0)));
    EXPECT_FALSE(m.Doc.IsFailedImage(TqvObjNum(100), TqvGenNum(1)));

    TqvPDImage* good = m.Make("<< /W 1 /H 1 /BPC 8 /CS /G >>", "\x10");
    m.Doc.NoteFailedImage(TqvObjNum(101), TqvGenNum(0));
    EXPECT_FALSE(good->SaveToBitmap(b));
    EXPECT_TRUE(b.Empty());
    m.Doc.ForgetFailedImages();
    EXPECT_TRUE(good->SaveToBitmap(b));
    EXPECT_EQ(Str(Pixels(b)), "(16,16,16,255)");

    for (uint32_t i = 0; i < TqvPDElementDoc::kMaxFailedImages + 10; ++i)
        m.Doc.NoteFailedImage(TqvObjNum(1000 + i), TqvGenNum(0));
    EXPECT_TRUE(m.Doc.IsFailedImage(TqvObjNum(1000), TqvGenNum(0)));
    EXPECT_FALSE(m.Doc.IsFailedImage(TqvObjNum(1000 + TqvPDElementDoc::kMaxFailedImages), TqvGenNum(0)));
}
