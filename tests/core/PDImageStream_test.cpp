#include <gtest/gtest.h>

#include "core/PDImageStream.h"
#include "support/ParserSupport.h"

using namespace qv;

namespace {

struct Source {
    explicit Source(const std::string& Data) : stream(qvtest::MemoryOver(Data)) {}
    ~Source() { ReleaseStream(stream); }
    TqvStream* stream;
};

} // namespace

TEST(PDImageStream, RowsByDepth)
{
    struct Case {
        std::string data;
        int width, comps, bits;
        Bytes row;
        int consumed;
    } cases[] = {
        // 1 bit, width 10: two bytes, sixteen samples.
        {"\xA5\xC0" "Z", 10, 1, 1, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 2},
        // 4 bits, width 3: two bytes, the low half of the second is dropped.
        {"\x12\x34" "Z", 3, 1, 4, {1, 2, 3}, 2},
        {"\x01\x02\x03" "Z", 3, 1, 8, {1, 2, 3}, 3},
        {"\xE4" "Z", 2, 2, 2, {3, 2, 1, 0}, 1},
        // 16 bits: the high byte of each sample.
        {"\x12\x34\xAB\xCD" "Z", 2, 1, 16, {0x12, 0xAB}, 4},
        // Past the end of the data the bytes count as 255.
        {"\x07", 3, 1, 8, {7, 255, 255}, 1},
    };
    for (const auto& c : cases) {
        Source src(c.data);
        TqvPDImageStream image(src.stream, c.width, c.comps, c.bits);
        EXPECT_EQ(image.GetLine(), c.row) << "bits " << c.bits << " width " << c.width;
        EXPECT_EQ(src.stream->GetPosition(), c.consumed) << "bits " << c.bits;
    }
}

TEST(PDImageStream, PixelsSkipAndReset)
{
    Source src(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    TqvPDImageStream image(src.stream, 2, 2, 8);
    Bytes pix(2);
    std::vector<Bytes> got;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(image.GetPixel(pix));
        got.push_back(pix);
    }
    EXPECT_EQ(got, (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));

    image.Reset();
    image.SkipLine();
    EXPECT_EQ(image.GetLine(), (Bytes{5, 6, 7, 8}));
}

// The reader tells how much of each row came from the source and when the source ended, so
// callers stop at the data's end; padding rows do not ask the source again.
TEST(PDImageStream, TheEndOfTheSourceIsReported)
{
    Source src(std::string("\x01\x02\x03\x04\x05", 5));
    TqvPDImageStream image(src.stream, 2, 1, 8);
    const struct {
        Bytes Row;
        int64_t Data;
        bool Ended;
    } rows[] = {{{1, 2}, 2, false}, {{3, 4}, 2, false}, {{5, 255}, 1, true}, {{255, 255}, 0, true}};
    for (const auto& r : rows) {
        EXPECT_EQ(image.GetLine(), r.Row);
        EXPECT_EQ(image.GetLineDataBytes(), r.Data);
        EXPECT_EQ(image.GetSourceEnded(), r.Ended);
    }
    image.Reset();
    EXPECT_FALSE(image.GetSourceEnded());
    EXPECT_EQ(image.GetLine(), (Bytes{1, 2}));
    EXPECT_EQ(image.GetLineDataBytes(), 2);
}
