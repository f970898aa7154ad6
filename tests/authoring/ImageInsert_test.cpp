// Pictures inserted on a page, as image XObjects and inline, in each stored form: pdfimages lists
// them with the size, colour, depth and encoding written, and the pixels it extracts from the
// XObjects equal the input (RGB) or the input thresholded at half brightness (fax coding).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/PDPage.h"
#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"
#include "support/CanvasSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// Draws small generated bitmaps on a PDF page, saves it, and compares what the poppler tools
// report with what went in. A TInput gives size and depth; MakeBitmap fills a bitmap from Colour,
// and the test passes it through a BMP stream into InsertImage. The listing is checked for inline
// images and XObjects alike, the extracted pixels for XObjects alone. Expected pixels come from
// calling MakeBitmap again and flattening the result with Rgb, so Colour must depend on nothing
// but the coordinates.
struct TInput {
    int Width, Height, Bits; // Bits of the bitmap file: 8 (gray), 24 or 32
};

uint32_t Colour(int X, int Y)
{
    // Since 37 % 5 is 2 and 11 % 5 is 1, each row shifts the black pixels sideways, so swapped or
    // skewed rows show up as differences.
    if ((X * 37 + Y * 11) % 5 == 0)
        return 0x000000;
    if (X % 3 == 0)
        return 0xC81E5A; // dark red: black once thresholded
    return 0xFADCB4;     // light: white
}

TqvBitmap MakeBitmap(const TInput& In)
{
    TqvBitmap b;
    // 24 and 32 bit inputs share one 32 bit layout in memory; the flag given to WriteBmp is what
    // tells them apart.
    b.Allocate(In.Width, In.Height, In.Bits == 8 ? 8 : 32);
    for (int y = 0; y < In.Height; ++y)
        for (int x = 0; x < In.Width; ++x) {
            const uint32_t c = Colour(x, y);
            const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
            // The weights add up to 1000, so weighing a gray value again in the threshold check
            // returns it unchanged: 88 gives 88500 / 1000 = 88.
            if (In.Bits == 8)
                *b.Pixel(x, y) = uint8_t((299 * r + 587 * g + 114 * bl + 500) / 1000);
            else {
                // Bytes lie blue, green, red, alpha, which is why Rgb reads them back from index 2
                // down to 0.
                uint8_t* p = b.Pixel(x, y);
                p[0] = bl;
                p[1] = g;
                p[2] = r;
                p[3] = 255;
            }
        }
    return b;
}

// RGB of the bitmap as the reader gives it back, row by row.
std::vector<uint8_t> Rgb(const TqvBitmap& B)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const uint8_t* p = B.Pixel(x, y);
            // Gray is repeated three times because the iofBMP form is expected to come out as RGB
            // even for the 8 bit input.
            if (B.BitsPerPixel() == 8)
                out.insert(out.end(), {p[0], p[0], p[0]});
            else
                out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

std::string ReadAll(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ImageInsert, PdfimagesSeesWhatWasWritten)
{
    // No width is a multiple of 8, so each row of the one-bit images ends in padding bits: the
    // strides are 1, 1, 3 and 321 bytes.
    const std::vector<TInput> inputs = {{1, 3, 24}, {7, 3, 8}, {17, 3, 32}, {2561, 1, 24}};
    for (TqvImageOutFormat format : {iofBMP, iofCCITT3, iofCCITT4}) {
        for (bool inLine : {false, true}) {
            const std::string name = "images" + std::to_string(format) + (inLine ? "inline" : "xobject");
            TDrawPage d("/MediaBox [0 0 612 792]");
            for (size_t i = 0; i < inputs.size(); ++i) {
                TqvBitmap b = MakeBitmap(inputs[i]);
                TMemoryStream s;
                b.WriteBmp(s, inputs[i].Bits == 32);
                // Writing leaves the position at the end; the picture has to be read from the BMP
                // header.
                s.SetPosition(0);
                ASSERT_TRUE(d.Page->InsertImage(20, 20 + 100 * double(i), s, ofBMP, inLine, 200, 50, 0, format));
            }
            const std::string pdf = d.SaveTo(name + ".pdf");
            EXPECT_TRUE(QpdfCheckClean(pdf, "")) << name;

            // page num type width height color comp bpc enc ...
            std::istringstream list(qvtest::Run("pdfimages -list '" + pdf + "'"));
            std::string line;
            // The first two lines are the column titles and the rule below them.
            std::getline(list, line);
            std::getline(list, line);
            for (size_t i = 0; i < inputs.size(); ++i) {
                ASSERT_TRUE(std::getline(list, line)) << name;
                std::istringstream row(line);
                std::string page, num, type, width, height, color, comp, bpc, enc;
                row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
                EXPECT_EQ(type, "image") << name;
                EXPECT_EQ(width, std::to_string(inputs[i].Width)) << name;
                EXPECT_EQ(height, std::to_string(inputs[i].Height)) << name;
                EXPECT_EQ(color, format == iofBMP ? "rgb" : "gray") << name;
                EXPECT_EQ(bpc, format == iofBMP ? "8" : "1") << name;
                EXPECT_EQ(enc, format == iofBMP ? "image" : "ccitt") << name;
            }

            // pdfimages reads an inline image's bytes from the wrong place when the page's contents
            // is an array (ours always is): their pixels are checked by rendering elsewhere.
            if (inLine)
                continue;
            const std::string prefix = pdf + "-img";
            qvtest::Run("pdfimages '" + pdf + "' '" + prefix + "'");
            for (size_t i = 0; i < inputs.size(); ++i) {
                char suffix[16];
                // pdfimages numbers its files from 000 in listing order, so input 2 is found under
                // "-002.".
                std::snprintf(suffix, sizeof suffix, "-%03zu.", i);
                const TqvBitmap source = MakeBitmap(inputs[i]);
                const std::vector<uint8_t> rgb = Rgb(source);
                const std::string file = ReadAll(prefix + suffix + (format == iofBMP ? "ppm" : "pbm"));
                std::istringstream head(file);
                std::string magic;
                int w = 0, h = 0, maxval = 255;
                // A missing file reads as an empty string, which leaves w and h at 0 and fails the
                // size checks before any pixel is indexed.
                head >> magic >> w >> h;
                // P4 headers have no maximum value; reading one there would eat into the pixel
                // data.
                if (magic == "P6")
                    head >> maxval;
                // Exactly one whitespace byte ends the header. Skipping more could drop pixels
                // whose value happens to be whitespace.
                head.get();
                ASSERT_EQ(w, inputs[i].Width) << name << " " << i;
                ASSERT_EQ(h, inputs[i].Height) << name << " " << i;
                const std::string data = file.substr(size_t(head.tellg()));
                if (format == iofBMP) {
                    EXPECT_EQ(magic, "P6");
                    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), rgb) << name << " " << i;
                    continue;
                }
                EXPECT_EQ(magic, "P4");
                const size_t stride = (size_t(w) + 7) / 8;
                // Must stop the test on a mismatch, as the loop below indexes data by stride
                // without further checks.
                ASSERT_EQ(data.size(), stride * size_t(h));
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                        // Dark red weighs 88 and turns black, the light colour weighs 224 and
                        // stays white.
                        const bool black = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000 < 128;
                        // PBM packs the leftmost pixel in the highest bit, with 1 for black: x = 9
                        // is byte 1 shifted right by 6.
                        const bool got = (uint8_t(data[size_t(y) * stride + size_t(x) / 8]) >> (7 - x % 8)) & 1;
                        wrong += got != black;
                    }
                EXPECT_EQ(wrong, 0) << name << " " << i;
            }
        }
    }
}
