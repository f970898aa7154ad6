// The Windows bitmap reader against ImageMagick: the same files decoded by both give the same
// pixels, for every depth and compression the reader takes, odd widths and one-row images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture of few colours with single-pixel detail, as a binary PPM.
std::string SourcePpm(int W, int H, int Colours, unsigned Seed)
{
    std::mt19937 rng(Seed);
    std::vector<std::array<uint8_t, 3>> palette;
    for (int i = 0; i < Colours; ++i)
        palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    palette[0] = {0, 0, 0};
    if (Colours > 1)
        palette[1] = {255, 255, 255};
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int i = 0; i < W * H; ++i) {
        const auto& c = palette[rng() % palette.size()];
        ppm.append(reinterpret_cast<const char*>(c.data()), 3);
    }
    return ppm;
}

// A file with a 40-byte header, a zeroed palette for Bits <= 8 (entry i at 54 + 4 i) and Data.
std::vector<uint8_t> BmpFile(int W, int H, int Bits, int Compression, const std::vector<uint8_t>& Data)
{
    std::vector<uint8_t> f(54 + (Bits <= 8 ? 4u << Bits : 0), 0);
    auto put32 = [&](size_t At, uint32_t V) {
        for (int i = 0; i < 4; ++i)
            f[At + size_t(i)] = uint8_t(V >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(10, uint32_t(f.size()));
    put32(14, 40);
    put32(18, uint32_t(W));
    put32(22, uint32_t(H));
    f[26] = 1;
    f[28] = uint8_t(Bits);
    put32(30, uint32_t(Compression));
    f.insert(f.end(), Data.begin(), Data.end());
    return f;
}

} // namespace

TEST(BmpReader, MatchesImageMagick)
{
    struct Kind {
        const char* Name;
        int Colours;
        std::string Options;
        int Bits; // expected bits per pixel in the file
        int Compression;
    };
    const std::vector<Kind> kinds = {
        {"1 bit", 2, "-type Palette -colors 2 BMP3:", 1, 0},
        {"4 bits", 12, "-type Palette -colors 16 BMP3:", 4, 0},
        {"8 bits", 200, "-type Palette BMP3:", 8, 0},
        {"8 bits RLE", 40, "-type Palette -compress RLE BMP3:", 8, 1},
        {"24 bits", 300, "-type TrueColor BMP3:", 24, 0},
        {"32 bits with alpha", 300, "-type TrueColorAlpha -alpha on BMP:", 32, 3},
        {"16 bits 565", 300, "-define bmp:subtype=RGB565 BMP:", 16, 3},
    };
    int compared = 0;
    for (const Kind& k : kinds) {
        for (auto [w, h] : {std::pair{1, 5}, {17, 1}, {8, 3}}) {
            // ImageMagick writes run-length rows padded to four pixels and reads such padding
            // as the start of the next row: only widths it does not pad compare.
            if ((k.Compression == 1) != (w % 4 == 0))
                continue;
            {
                const std::string tag = std::string(k.Name) + " " + std::to_string(w) + "x" + std::to_string(h);
                const std::string src = TempFile("src.ppm", SourcePpm(w, h, std::min(k.Colours, w * h), unsigned(w * h)));
                const std::string bmp = src + ".bmp";
                const std::string rgba = bmp + ".rgba";
                qvtest::Run("convert '" + src + "' " + k.Options + "'" + bmp + "' && convert '" + bmp +
                            "' -depth 8 'rgba:" + rgba + "'");
                const std::string file = ReadFile(bmp);
                ASSERT_GE(file.size(), 54u) << tag;
                const int bits = uint8_t(file[28]) | uint8_t(file[29]) << 8;
                const int compression = uint8_t(file[30]);
                // ImageMagick picks the depth from the colours it finds; rows of other depths
                // are covered by the other kinds.
                if (bits != k.Bits || compression != k.Compression)
                    continue;
                const std::string oracle = ReadFile(rgba);
                std::vector<int> want;
                for (char c : oracle)
                    want.push_back(uint8_t(c));
                TMemoryStream in(std::vector<uint8_t>(file.begin(), file.end()));
                TqvBitmap bitmap;
                ASSERT_TRUE(bitmap.ReadBmp(in)) << tag;
                ASSERT_EQ(bitmap.Width(), w) << tag;
                ASSERT_EQ(bitmap.Height(), h) << tag;
                std::vector<int> got;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = bitmap.Pixel(x, y);
                        got.insert(got.end(), {p[2], p[1], p[0], p[3]});
                    }
                EXPECT_EQ(got, want) << tag;
                ++compared;
            }
        }
    }
    // Most combinations must have been produced as intended.
    EXPECT_GE(compared, 10);
}

TEST(BmpReader, RefusesWhatIsNoBitmap)
{
    const std::vector<std::string> bad = {
        "",
        "BM",
        "XX" + std::string(60, '\0'),
        // A header whose size claims more than the file holds.
        std::string("BM") + std::string(12, '\0') + std::string("\xff\xff\x00\x00", 4) + std::string(40, '\0'),
    };
    for (const std::string& b : bad) {
        TMemoryStream in(std::vector<uint8_t>(b.begin(), b.end()));
        TqvBitmap bitmap;
        EXPECT_FALSE(bitmap.ReadBmp(in));
        EXPECT_TRUE(bitmap.Empty());
    }
    // Our own writer's output reads back.
    TqvBitmap source;
    ASSERT_TRUE(source.Allocate(3, 2));
    source.Pixel(1, 1)[2] = 200;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.Pixel(x, y)[3] = 255;
    TMemoryStream out;
    source.WriteBmp(out);
    out.SetPosition(0);
    TqvBitmap back;
    ASSERT_TRUE(back.ReadBmp(out));
    EXPECT_EQ(back.Pixels(), source.Pixels());
}

TEST(BmpReader, SizeClaimsAreBoundByTheData)
{
    // A header claiming 16384 x 16384 pixels over a few bytes of data is refused, plain or
    // run-length coded; a plain file missing its last row still reads.
    for (auto [bits, compression] : {std::pair{24, 0}, {8, 1}}) {
        TMemoryStream in(BmpFile(16384, 16384, bits, compression, std::vector<uint8_t>(64, 0x11)));
        TqvBitmap b;
        EXPECT_FALSE(b.ReadBmp(in)) << bits;
    }
    TMemoryStream shortFile(BmpFile(4, 3, 24, 0, std::vector<uint8_t>(2 * 12, 0x11)));
    TqvBitmap b;
    ASSERT_TRUE(b.ReadBmp(shortFile));
    EXPECT_EQ(b.Pixel(0, 0)[3], 0);   // the missing top row
    EXPECT_EQ(b.Pixel(0, 2)[0], 0x11);
}

TEST(BmpReader, RunLengthPixelsPastTheRowEndAreDropped)
{
    // 3 x 2, run-length coded: a run of 9 and a delta far to the right overshoot the bottom row,
    // which keeps its 3 pixels; the top row starts at its left edge after the end of line.
    std::vector<uint8_t> f = BmpFile(3, 2, 8, 1, {9, 1, 0, 2, 200, 0, 2, 2, 0, 0, 2, 2, 0, 1});
    f[54 + 4 * 1 + 2] = 255; // index 1 red
    f[54 + 4 * 2 + 0] = 255; // index 2 blue
    TMemoryStream in(f);
    TqvBitmap b;
    ASSERT_TRUE(b.ReadBmp(in));
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(b.Pixel(x, 1)[2], 255) << x; // bottom row red
        EXPECT_EQ(b.Pixel(x, 1)[0], 0) << x;
    }
    EXPECT_EQ(b.Pixel(0, 0)[0], 255); // top row: blue, then the skipped pixels black
    EXPECT_EQ(b.Pixel(1, 0)[0], 255);
    EXPECT_EQ(b.Pixel(2, 0)[0], 0);
    EXPECT_EQ(b.Pixel(2, 0)[3], 255);
}
