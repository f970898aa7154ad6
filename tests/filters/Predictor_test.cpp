#include <gtest/gtest.h>

#include "filters/FlateStream.h"
#include "FlateTestData.h"
#include "support/FilterSupport.h"

using namespace qv;

namespace {

Bytes Inflate(const Bytes& Plain, int Predictor, int Columns, int Colors, int Bits)
{
    auto src = qvtest::MemorySource(qvtest::ZlibCompress(Plain, 6));
    TqvFlateStream s(src.get(), Predictor, Columns, Colors, Bits, false);
    s.Reset();
    return qvtest::Drain(s);
}

// The encoding side of the PNG filters, written from the PNG rules: each row gets a tag and
// its bytes minus the prediction from the bytes already known to the decoder.
Bytes PngEncode(const Bytes& Image, size_t RowBytes, size_t PixBytes, const std::vector<int>& Tags)
{
    Bytes out;
    Bytes prev(RowBytes, 0);
    for (size_t row = 0, y = 0; row < Image.size(); row += RowBytes, ++y) {
        int tag = Tags[y % Tags.size()];
        out.push_back(static_cast<uint8_t>(tag));
        for (size_t i = 0; i < RowBytes; ++i) {
            int a = i >= PixBytes ? Image[row + i - PixBytes] : 0;
            int b = prev[i];
            int c = i >= PixBytes ? prev[i - PixBytes] : 0;
            int pred = 0;
            switch (tag) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: break;
            }
            out.push_back(static_cast<uint8_t>(Image[row + i] - pred));
        }
        std::copy(Image.begin() + static_cast<std::ptrdiff_t>(row),
                  Image.begin() + static_cast<std::ptrdiff_t>(row + RowBytes), prev.begin());
    }
    return out;
}

// TIFF horizontal differencing: every sample minus the same component of the pixel to its left.
Bytes TiffEncode(const Bytes& Image, size_t Columns, int Colors, int Bits)
{
    size_t rowBytes = (Columns * Colors * Bits + 7) / 8;
    Bytes out = Image;
    auto get = [](const Bytes& b, size_t base, size_t bit, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++bit)
            v = (v << 1) | ((b[base + bit / 8] >> (7 - bit % 8)) & 1u);
        return v;
    };
    auto put = [](Bytes& b, size_t base, size_t bit, int n, uint32_t v) {
        for (int k = n - 1; k >= 0; --k, ++bit) {
            uint8_t m = static_cast<uint8_t>(0x80u >> (bit % 8));
            b[base + bit / 8] = static_cast<uint8_t>(((v >> k) & 1u) ? (b[base + bit / 8] | m) : (b[base + bit / 8] & ~m));
        }
    };
    uint32_t mask = Bits == 32 ? 0xFFFFFFFFu : ((1u << Bits) - 1);
    for (size_t row = 0; row + rowBytes <= Image.size(); row += rowBytes)
        for (size_t s = Colors; s < Columns * Colors; ++s) {
            uint32_t cur = get(Image, row, s * Bits, Bits), left = get(Image, row, (s - Colors) * Bits, Bits);
            put(out, row, s * Bits, Bits, (cur - left) & mask);
        }
    return out;
}

} // namespace

TEST(Predictor, WorkedExamples)
{
    // Two Up rows of four bytes.
    EXPECT_EQ(Inflate({2, 1, 1, 1, 1, 2, 1, 1, 1, 1}, 12, 4, 1, 8), Bytes({1, 1, 1, 1, 2, 2, 2, 2}));
    // TIFF, three 8-bit components: bytes from the fourth on add the byte three before.
    EXPECT_EQ(Inflate({10, 20, 30, 1, 2, 3, 1, 1, 1}, 2, 3, 3, 8), Bytes({10, 20, 30, 11, 22, 33, 12, 23, 34}));
    // A short last row keeps the previous row's bytes after the ones that arrived.
    EXPECT_EQ(Inflate({0, 1, 2, 3, 4, 2, 1, 1}, 12, 4, 1, 8), Bytes({1, 2, 3, 4, 2, 3, 3, 4}));
    // Data that ends after a row's tag byte ends there.
    EXPECT_EQ(Inflate({2, 1, 1, 1, 1, 2}, 12, 4, 1, 8), Bytes({1, 1, 1, 1}));
    // A tag outside 0..4 passes the row through.
    EXPECT_EQ(Inflate({7, 5, 6, 0, 1, 1}, 12, 2, 1, 8), Bytes({5, 6, 1, 1}));
}

// Every PNG filter on rows of several pixel layouts; any /Predictor from 10 on lets each row's tag decide.
TEST(Predictor, PngRowsDecodeToTheImage)
{
    struct Layout {
        int predictor, columns, colors, bits;
    } layouts[] = {{10, 7, 1, 8}, {11, 5, 3, 8}, {12, 3, 4, 16}, {14, 13, 1, 1}, {15, 9, 2, 4}, {15, 1, 1, 8}};
    for (const auto& l : layouts) {
        size_t rowBytes = (size_t(l.columns) * l.colors * l.bits + 7) / 8;
        size_t pixBytes = (size_t(l.colors) * l.bits + 7) / 8;
        Bytes image = flatetest::ImageLike(rowBytes, 23, 1, l.columns);
        Bytes encoded = PngEncode(image, rowBytes, pixBytes, {0, 1, 2, 3, 4, 4, 2});
        EXPECT_EQ(Inflate(encoded, l.predictor, l.columns, l.colors, l.bits), image)
            << "predictor " << l.predictor << " columns " << l.columns << " colors " << l.colors << " bits "
            << l.bits;
    }
}

TEST(Predictor, TiffRowsDecodeToTheImage)
{
    struct Layout {
        int columns, colors, bits;
    } layouts[] = {{11, 3, 8}, {7, 1, 8}, {6, 2, 16}, {13, 1, 1}, {9, 3, 2}, {5, 3, 4}, {3, 1, 32}, {4, 2, 12}};
    for (const auto& l : layouts) {
        size_t rowBytes = (size_t(l.columns) * l.colors * l.bits + 7) / 8;
        Bytes image = flatetest::Noise(rowBytes * 17, l.columns);
        // Padding bits after the last sample of a row stay as they are; keep them zero here.
        if ((size_t(l.columns) * l.colors * l.bits) % 8)
            for (size_t row = rowBytes - 1; row < image.size(); row += rowBytes)
                image[row] &= static_cast<uint8_t>(0xFF << (8 - (size_t(l.columns) * l.colors * l.bits) % 8));
        EXPECT_EQ(Inflate(TiffEncode(image, l.columns, l.colors, l.bits), 2, l.columns, l.colors, l.bits), image)
            << "columns " << l.columns << " colors " << l.colors << " bits " << l.bits;
    }
}

// Parameters that cannot describe a row leave the data unpredicted, tag bytes included.
TEST(Predictor, UnusableParametersMeanNoPrediction)
{
    Bytes data{2, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    struct Case {
        int columns, colors, bits;
    } cases[] = {{0, 1, 8},           {4, 0, 8},        {4, 1, 0},        {-4, 1, 8},
                 {4, 1, 33},          {1 << 30, 32, 16}, {1 << 25, 1, 8}, {0x7FFFFFFF, 0x7FFFFFFF, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(Inflate(data, 12, c.columns, c.colors, c.bits), data)
            << c.columns << " " << c.colors << " " << c.bits;
    // The largest accepted row costs memory only for the data that arrives.
    auto src = qvtest::MemorySource(qvtest::ZlibCompress(data, 6));
    TqvFlateStream wide(src.get(), 12, 1 << 24, 1, 8, false);
    wide.Reset();
    Bytes out = qvtest::DrainBlocks(wide, 1 << 20);
    ASSERT_EQ(out.size(), size_t(1) << 24);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), Bytes({1, 1, 1, 1, 2, 1, 1, 1, 1, 0}));
}

TEST(Predictor, BlockReadsMatchGetChar)
{
    Bytes image = flatetest::ImageLike(60, 50, 3);
    Bytes encoded = PngEncode(image, 180, 3, {4, 1, 2});
    auto src = qvtest::MemorySource(qvtest::ZlibCompress(encoded, 6));
    TqvFlateStream s(src.get(), 15, 60, 3, 8, false);
    for (uint64_t piece : {1u, 179u, 181u, 100000u}) {
        s.Reset();
        EXPECT_EQ(qvtest::DrainBlocks(s, piece), image) << piece;
    }
}
