// The fax coders of image insertion: published bit patterns, round trips through our decoder, and
// Group 4 data equal to what libtiff's tiffcp writes for the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "filters/CCITTEncode.h"
#include "filters/CCITTStream.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TPacked {
    int Width = 0;
    int Height = 0;
    size_t Stride = 0;
    Bytes Rows; // 1 = black
    void Resize(int W, int H)
    {
        Width = W;
        Height = H;
        Stride = (size_t(W) + 7) / 8;
        Rows.assign(Stride * size_t(H), 0);
    }
    void Set(int X, int Y) { Rows[size_t(Y) * Stride + size_t(X) / 8] |= uint8_t(0x80 >> (X % 8)); }
    bool Get(int X, int Y) const { return (Rows[size_t(Y) * Stride + size_t(X) / 8] >> (7 - X % 8)) & 1; }
};

// Our decoder's rows (1 = white there), turned back into black bits.
TPacked DecodeCcitt(const Bytes& Data, int K, int Width, int Height)
{
    auto* store = new TMemoryStream(Data);
    TqvCCITTStream s(new TqvMemoryStream(store, 0, Data.size(), true, true), K, false, false, Width, Height, true,
                     false, true);
    s.Reset();
    TPacked out;
    out.Resize(Width, Height);
    for (size_t i = 0; i < out.Rows.size(); ++i) {
        const int c = s.GetChar();
        if (c < 0) {
            out.Rows.resize(i);
            break;
        }
        out.Rows[i] = uint8_t(~c);
    }
    // Bits past the width are not image.
    if (Width % 8 && out.Rows.size() == out.Stride * size_t(Height))
        for (int y = 0; y < Height; ++y)
            out.Rows[size_t(y) * out.Stride + out.Stride - 1] &= uint8_t(0xFF << (8 - Width % 8));
    return out;
}

Bytes Hex(std::initializer_list<int> Values)
{
    Bytes b;
    for (int v : Values)
        b.push_back(uint8_t(v));
    return b;
}

} // namespace

TEST(FaxEncode, PublishedPatterns)
{
    TPacked white;
    white.Resize(16, 1);
    // V0 for the whole row, then the end of facsimile block.
    EXPECT_EQ(FaxEncodeG4(white.Rows.data(), white.Stride, 16, 1), Hex({0x80, 0x08, 0x00, 0x80}));
    // Height 0: the end of facsimile block alone; nothing in one-dimensional coding.
    EXPECT_EQ(FaxEncodeG4(white.Rows.data(), white.Stride, 16, 0), Hex({0x00, 0x10, 0x01}));
    EXPECT_TRUE(FaxEncodeMH(white.Rows.data(), white.Stride, 16, 0).empty());

    // A row starting black opens with the white run of length 0 (00110101), then black 8 (000101);
    // in Group 4 after the horizontal mode code 001.
    TPacked black;
    black.Resize(8, 1);
    for (int x = 0; x < 8; ++x)
        black.Set(x, 0);
    EXPECT_EQ(FaxEncodeMH(black.Rows.data(), black.Stride, 8, 1), Hex({0x35, 0x14}));
    EXPECT_EQ(FaxEncodeG4(black.Rows.data(), black.Stride, 8, 1), Hex({0x26, 0xA2, 0x80, 0x08, 0x00, 0x80}));

    // A white run of 2600: make-up 2560 (000000011111) and terminating 40 (00101001).
    TPacked wide;
    wide.Resize(2600, 1);
    EXPECT_EQ(FaxEncodeMH(wide.Rows.data(), wide.Stride, 2600, 1), Hex({0x01, 0xF2, 0x90}));
}

TEST(FaxEncode, RoundTripsThroughOurDecoder)
{
    std::mt19937 rng(7);
    for (int width : {1, 7, 17, 64, 2561}) {
        for (int height : {1, 5, 33}) {
            for (int kind = 0; kind < 3; ++kind) {
                TPacked img;
                img.Resize(width, height);
                // Noise, long runs drifting from row to row (vertical modes), and stripes.
                for (int y = 0; y < height; ++y) {
                    int run = 0;
                    bool colour = false;
                    for (int x = 0; x < width; ++x) {
                        if (kind == 0)
                            colour = rng() % 3 == 0;
                        else if (kind == 1) {
                            if (run-- <= 0) {
                                colour = !colour;
                                run = int(rng() % 40) + (y % 3);
                            }
                        } else
                            colour = ((x / 5) + y) % 2 == 0;
                        if (colour)
                            img.Set(x, y);
                    }
                }
                for (int k : {0, -1}) {
                    const Bytes coded = k == 0 ? FaxEncodeMH(img.Rows.data(), img.Stride, width, height)
                                               : FaxEncodeG4(img.Rows.data(), img.Stride, width, height);
                    const TPacked back = DecodeCcitt(coded, k, width, height);
                    EXPECT_EQ(back.Rows, img.Rows) << "width " << width << " height " << height << " kind " << kind
                                                   << " K " << k;
                }
            }
        }
    }
}

// Group 4 data of a 300 dpi A4 page equal libtiff's strip for the same bits (FillOrder 1, one
// strip), for a text page and a checkerboard.
TEST(FaxEncode, Group4EqualsTiffcp)
{
    std::vector<TPacked> pages;
    {
        // A corpus page as a 300 dpi A4 bilevel scan.
        const std::string dir = MakeTempDir();
        const std::string source = CorpusFile("files/pdfjs-bitmap-composite-and-xnor-text.pdf");
        qvtest::Run("pdftoppm -mono -f 1 -l 1 -scale-to-x 2480 -scale-to-y 3508 -singlefile '" + source + "' '" + dir +
            "/scan'");
        std::ifstream in(dir + "/scan.pbm", std::ios::binary);
        std::string magic;
        TPacked p;
        int w = 0, h = 0;
        in >> magic >> w >> h;
        in.get();
        if (magic == "P4" && w == 2480 && h == 3508) {
            p.Resize(w, h);
            in.read(reinterpret_cast<char*>(p.Rows.data()), std::streamsize(p.Rows.size()));
            pages.push_back(p);
        }
    }
    TPacked checker;
    checker.Resize(2480, 3508);
    for (int y = 0; y < checker.Height; ++y)
        for (int x = 0; x < checker.Width; ++x)
            if (((x / 3) + (y / 2)) % 2)
                checker.Set(x, y);
    pages.push_back(checker);
    ASSERT_EQ(pages.size(), 2u) << "no corpus page was rendered";

    for (size_t n = 0; n < pages.size(); ++n) {
        const TPacked& p = pages[n];
        // A minimal uncompressed TIFF: min-is-white, one bit, one strip.
        Bytes tif = {'I', 'I', 42, 0, 8, 0, 0, 0};
        struct Entry {
            uint16_t Tag, Type;
            uint32_t Count, Value;
        };
        const uint32_t dataAt = 8 + 2 + 10 * 12 + 4;
        const std::vector<Entry> entries = {
            {256, 4, 1, uint32_t(p.Width)}, {257, 4, 1, uint32_t(p.Height)}, {258, 3, 1, 1},
            {259, 3, 1, 1},                 {262, 3, 1, 0},                  {273, 4, 1, dataAt},
            {277, 3, 1, 1},                 {278, 4, 1, uint32_t(p.Height)}, {279, 4, 1, uint32_t(p.Rows.size())},
            {266, 3, 1, 1}};
        auto put16 = [&](uint32_t v) { tif.insert(tif.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        std::vector<Entry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.Tag < b.Tag; });
        put16(uint16_t(sorted.size()));
        for (const Entry& e : sorted) {
            put16(e.Tag);
            put16(e.Type);
            put32(e.Count);
            put32(e.Value);
        }
        put32(0);
        tif.insert(tif.end(), p.Rows.begin(), p.Rows.end());
        const std::string in = TempFile("g4in" + std::to_string(n) + ".tif", std::string(tif.begin(), tif.end()));
        const std::string out = in + ".g4.tif";
        qvtest::Run("tiffcp -c g4 -r " + std::to_string(p.Height) + " '" + in + "' '" + out + "'");
        const std::string dump = qvtest::Run("tiffdump '" + out + "'");
        std::smatch off, count;
        ASSERT_TRUE(std::regex_search(dump, off, std::regex(R"(StripOffsets \(273\) \w+ \(\d+\) 1<(\d+)>)")))
            << dump;
        ASSERT_TRUE(std::regex_search(dump, count, std::regex(R"(StripByteCounts \(279\) \w+ \(\d+\) 1<(\d+)>)")));
        std::ifstream g4(out, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(g4)), std::istreambuf_iterator<char>());
        const std::string strip = file.substr(std::stoul(off[1]), std::stoul(count[1]));
        const Bytes ours = FaxEncodeG4(p.Rows.data(), p.Stride, p.Width, p.Height);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), strip) << "page " << n;
    }
}
