#include <gtest/gtest.h>

#include <zlib.h>

#include "core/EmbededStream.h"
#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "core/StreamExceptions.h"
#include "filters/FlateStream.h"
#include "FlateTestData.h"
#include "support/FilterSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using flatetest::BitWriter;

namespace {

Bytes Str(const std::string& S)
{
    return Bytes(S.begin(), S.end());
}

// A memory window is read in place; a bounded window of a file in blocks; any other source byte
// by byte through GetChar. The counted view over a memory stream is the last kind (inline image
// data arrives that way).
enum class Source { Memory, View, File };
constexpr Source kSources[] = {Source::Memory, Source::View, Source::File};

// Data written between other bytes into a file of its own, and a window on it.
struct TFileWindow {
    static constexpr uint64_t kBefore = 100;
    std::string Path;
    std::unique_ptr<TFileStream> File;
    std::unique_ptr<TqvFileStream> Window;

    explicit TFileWindow(const Bytes& Data)
    {
        static const std::string dir = qvtest::MakeTempDir();
        Path = dir + "/window.bin";
        Bytes all(kBefore, 'Z');
        all.insert(all.end(), Data.begin(), Data.end());
        all.insert(all.end(), 70000, 'Z');
        qvtest::WriteFileBytes(Path, all);
        File = std::make_unique<TFileStream>(Path, TFileMode::fmOpenRead);
        Window = std::make_unique<TqvFileStream>(File.get(), kBefore, Data.size(), true);
    }
};

Bytes Inflate(const Bytes& Data, Source Kind, int Predictor = 1, int Columns = 1, int Colors = 1, int Bits = 8)
{
    auto mem = qvtest::MemorySource(Data);
    TqvEmbededStream view(mem.get(), static_cast<int64_t>(Data.size()), true);
    std::unique_ptr<TFileWindow> file = Kind == Source::File ? std::make_unique<TFileWindow>(Data) : nullptr;
    TqvStream* src = Kind == Source::Memory ? mem.get()
                     : file                 ? static_cast<TqvStream*>(file->Window.get())
                                            : static_cast<TqvStream*>(&view);
    TqvFlateStream s(src, Predictor, Columns, Colors, Bits, false);
    s.Reset();
    return qvtest::Drain(s);
}

Bytes Inflate(const Bytes& Data)
{
    return Inflate(Data, Source::Memory);
}

bool IsPrefix(const Bytes& Prefix, const Bytes& Whole)
{
    return Prefix.size() <= Whole.size() && std::equal(Prefix.begin(), Prefix.end(), Whole.begin());
}

} // namespace

TEST(Flate, HeaderDecidesWhetherAnythingIsDecoded)
{
    Bytes abc = Str("abc");
    Bytes deflated = qvtest::ZlibCompress(abc, 6);
    Bytes raw(deflated.begin() + 2, deflated.end());  // raw deflate data, no zlib header
    auto withHeader = [&](uint8_t Cmf, uint8_t Flg) {
        Bytes b{Cmf, Flg};
        b.insert(b.end(), raw.begin(), raw.end());
        return b;
    };
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    } cases[] = {
        {"level 0", qvtest::ZlibCompress(abc, 0), abc},
        {"level 1", qvtest::ZlibCompress(abc, 1), abc},
        {"level 9", qvtest::ZlibCompress(abc, 9), abc},
        {"small window size is not checked", withHeader(0x08, 0x1D), abc},
        {"raw deflate without header", raw, {}},
        {"preset dictionary flag", withHeader(0x78, 0x20), {}},
        {"compression method 15", withHeader(0x7F, 0x07), {}},
        {"header check fails", withHeader(0x78, 0x9D), {}},
        {"empty", {}, {}},
        {"one byte", {0x78}, {}},
        {"header only", {0x78, 0x9C}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inflate(c.input), c.expected) << c.name;
}

// Generated data at every kind of block: stored (longer than the window), fixed and dynamic;
// GetChar and block reads of several piece sizes agree with zlib.
TEST(Flate, DecodesWhatZlibEncodes)
{
    struct Sample {
        const char* name;
        Bytes data;
    } samples[] = {
        {"text", flatetest::TextLike(300000)},
        {"noise", flatetest::Noise(100000)},
        {"image", flatetest::ImageLike(300, 200, 3)},
        {"one byte repeated", Bytes(100000, 'x')},
        {"short", Str("Hello, hello, hello!")},
    };
    for (const auto& s : samples) {
        for (int level : {0, 1, 6, 9}) {
            Bytes z = qvtest::ZlibCompress(s.data, level);
            SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level));
            EXPECT_EQ(Inflate(z), s.data);
            EXPECT_EQ(Inflate(z, Source::View), s.data);
            EXPECT_EQ(Inflate(z, Source::File), s.data);
            auto src = qvtest::MemorySource(z);
            TqvFlateStream fs(src.get(), 1, 1, 1, 8, false);
            TFileWindow file(z);
            TqvFlateStream ff(file.Window.get(), 1, 1, 1, 8, false);
            for (uint64_t piece : {1u, 4093u, 200000u}) {
                fs.Reset();
                EXPECT_EQ(qvtest::DrainBlocks(fs, piece), s.data) << "pieces of " << piece;
                // Input read ahead from the file is dropped by Reset, not decoded again.
                ff.Reset();
                Bytes part(70001);
                ff.Read(part, part.size());
                ff.Reset();
                EXPECT_EQ(qvtest::DrainBlocks(ff, piece), s.data) << "file, pieces of " << piece;
            }
        }
    }
}

// Hand-made blocks: the long match, a stored block after a coded one, and damaged data that must
// end quietly after what was decoded.
TEST(Flate, HandMadeBlocks)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    std::vector<Case> cases;
    {
        BitWriter w;  // 'x', then length 258 at distance 1
        w.Bits(1, 1), w.Bits(1, 2), w.Fixed('x'), w.Fixed(285), w.Code(0, 5), w.Fixed(256);
        cases.push_back({"distance 1 length 258", w.Zlib(), Bytes(259, 'x')});
    }
    {
        BitWriter w;  // fixed block "ab", then a stored block "cd": the stored length starts at the next byte
        w.Bits(0, 1), w.Bits(1, 2), w.Fixed('a'), w.Fixed('b'), w.Fixed(256);
        w.Bits(1, 1), w.Bits(0, 2), w.Byte(2), w.Byte(0), w.Byte(0xFD), w.Byte(0xFF), w.Byte('c'), w.Byte('d');
        cases.push_back({"stored after fixed", w.Zlib(), Str("abcd")});
    }
    {
        BitWriter w;
        w.Bits(0, 1), w.Bits(0, 2), w.Byte(2), w.Byte(0), w.Byte(0xFD), w.Byte(0xFF), w.Byte('h'), w.Byte('i');
        w.Bits(1, 1), w.Bits(3, 2);
        cases.push_back({"block type 3", w.Zlib(), Str("hi")});
    }
    {
        BitWriter w;  // length 3 at distance 5 after one byte
        w.Bits(1, 1), w.Bits(1, 2), w.Fixed('x'), w.Fixed(257), w.Code(4, 5), w.Bits(0, 1), w.Fixed(256);
        cases.push_back({"distance too far back", w.Zlib(), Str("x")});
    }
    {
        BitWriter w;  // fixed distance code 30 does not exist
        w.Bits(1, 1), w.Bits(1, 2), w.Fixed('x'), w.Fixed(257), w.Code(30, 5), w.Fixed(256);
        cases.push_back({"distance code 30", w.Zlib(), Str("x")});
    }
    {
        BitWriter w;  // three code-length codes of one bit each
        w.Bits(1, 1), w.Bits(2, 2), w.Bits(0, 5), w.Bits(0, 5), w.Bits(0, 4);
        w.Bits(1, 3), w.Bits(1, 3), w.Bits(1, 3), w.Bits(0, 3);
        cases.push_back({"over-full code-length code", w.Zlib(), {}});
    }
    {
        BitWriter w;  // 258 literal/length and distance lengths of 1 bit each
        w.Bits(1, 1), w.Bits(2, 2), w.Bits(0, 5), w.Bits(0, 5), w.Bits(14, 4);
        for (int i = 0; i < 18; ++i)
            w.Bits(i == 17 ? 1 : 0, 3);  // only symbol 1 (position 17 of the order) has a code
        for (int i = 0; i < 258; ++i)
            w.Code(0, 1);
        cases.push_back({"over-full literal/length code", w.Zlib(), {}});
    }
    {
        BitWriter w;  // two runs of 138 zeros overrun 257 + 1 lengths
        w.Bits(1, 1), w.Bits(2, 2), w.Bits(0, 5), w.Bits(0, 5), w.Bits(0, 4);
        w.Bits(0, 3), w.Bits(0, 3), w.Bits(1, 3), w.Bits(0, 3);
        w.Code(0, 1), w.Bits(127, 7), w.Code(0, 1), w.Bits(127, 7);
        cases.push_back({"repeat past the last length", w.Zlib(), {}});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2), w.Bits(0, 5), w.Bits(30, 5), w.Bits(0, 4);
        cases.push_back({"31 distance codes", w.Zlib(), {}});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(0, 2), w.Byte(10), w.Byte(0), w.Byte(0xF5), w.Byte(0xFF), w.Byte('a'), w.Byte('b');
        w.Byte('c');
        cases.push_back({"stored block cut short", w.Zlib(), Str("abc")});
    }
    for (const auto& c : cases) {
        for (Source kind : kSources)
            EXPECT_EQ(Inflate(c.input, kind), c.expected) << c.name;
        // zlib, where it gets anywhere, agrees on what comes before the damage.
        EXPECT_TRUE(IsPrefix(qvtest::ZlibInflate(c.input).out, c.expected)) << c.name;
    }
}

// A cut stream delivers exactly what zlib delivers before the cut, including the codes in the
// last bits of the source when the checksum (or more) is missing.
TEST(Flate, CutStreamsDeliverWhatZlibDelivers)
{
    Bytes text = flatetest::TextLike(20000);
    for (int level : {0, 1, 9}) {
        Bytes z = qvtest::ZlibCompress(text, level);
        std::vector<size_t> cuts;
        for (size_t cut = 0; cut < z.size(); cut += 37)
            cuts.push_back(cut);
        for (size_t back = 1; back <= 12 && back < z.size(); ++back)
            cuts.push_back(z.size() - back);
        for (size_t cut : cuts) {
            Bytes part(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(cut));
            qvtest::ZlibResult ref = qvtest::ZlibInflate(part);
            ASSERT_TRUE(ref.status == Z_BUF_ERROR || ref.status == Z_STREAM_END);
            for (Source kind : kSources)
                ASSERT_EQ(Inflate(part, kind), ref.out) << "level " << level << " cut at " << cut << " of " << z.size();
        }
        Bytes noChecksum(z.begin(), z.end() - 4);
        for (Source kind : kSources)
            EXPECT_EQ(Inflate(noChecksum, kind), text) << "level " << level;
    }
}

// Bytes changed at random places: decoding always ends, and agrees with zlib up to where zlib stops.
TEST(Flate, DamagedStreamsEndAfterWhatZlibAccepts)
{
    Bytes text = flatetest::TextLike(30000, 5);
    Bytes z = qvtest::ZlibCompress(text, 9);
    Bytes noise = flatetest::Noise(400, 11);
    for (size_t i = 0; i + 1 < noise.size(); i += 2) {
        Bytes bad = z;
        bad[2 + (noise[i] * 131u + noise[i + 1]) % (bad.size() - 2)] ^= static_cast<uint8_t>(noise[i + 1] | 1);
        Bytes ours = Inflate(bad);
        qvtest::ZlibResult ref = qvtest::ZlibInflate(bad);
        EXPECT_TRUE(IsPrefix(ref.out, ours)) << "case " << i;
        if (ref.status == Z_STREAM_END)
            EXPECT_EQ(ours, ref.out) << "case " << i;
        EXPECT_LE(ours.size(), bad.size() * 1032) << "case " << i;
    }
}

// Read through a counted view (inline image data), the decoder takes at most the checksum after
// the last block, so the bytes after the stream are left to the reader of the content.
TEST(Flate, ReadsNoFurtherThanTheChecksumFromAView)
{
    for (int level : {0, 1, 9}) {
        for (const Bytes& data : {Str("q"), flatetest::TextLike(5000), flatetest::Noise(3000)}) {
            Bytes z = qvtest::ZlibCompress(data, level);
            Bytes withTail = z;
            withTail.push_back('E');
            withTail.push_back('I');
            auto mem = qvtest::MemorySource(withTail);
            TqvEmbededStream view(mem.get(), 0, false);
            TqvFlateStream s(&view, 1, 1, 1, 8, false);
            s.Reset();
            EXPECT_EQ(qvtest::Drain(s), data);
            EXPECT_LE(mem->GetPosition(), static_cast<int64_t>(z.size())) << "level " << level;
            EXPECT_GE(mem->GetPosition(), static_cast<int64_t>(z.size()) - 4) << "level " << level;
        }
    }
}

TEST(Flate, LookCharShowsTheNextByteWithAndWithoutPredictor)
{
    // Two rows of four bytes with the Up tag.
    Bytes rows{2, 1, 2, 3, 4, 2, 1, 1, 1, 1};
    Bytes z = qvtest::ZlibCompress(rows, 6);
    for (int predictor : {1, 12}) {
        auto src = qvtest::MemorySource(z);
        TqvFlateStream s(src.get(), predictor, 4, 1, 8, false);
        s.Reset();
        Bytes got;
        for (;;) {
            int look = s.LookChar();
            EXPECT_EQ(look, s.LookChar());
            int c = s.GetChar();
            ASSERT_EQ(look, c);
            if (c < 0)
                break;
            got.push_back(static_cast<uint8_t>(c));
        }
        EXPECT_EQ(got, predictor == 1 ? rows : Bytes({1, 2, 3, 4, 2, 3, 4, 5}));
    }
}

// Reset restarts everything, the predictor's rows included, whatever was read before.
TEST(Flate, ResetRereadsTheSameBytes)
{
    Bytes image = flatetest::ImageLike(33, 40, 3);
    Bytes tagged;
    for (size_t y = 0; y < 40; ++y) {
        tagged.push_back(2);  // Up: each row minus the one above
        for (size_t i = 0; i < 99; ++i)
            tagged.push_back(static_cast<uint8_t>(image[y * 99 + i] - (y ? image[(y - 1) * 99 + i] : 0)));
    }
    struct Case {
        int predictor;
        Bytes compressed, expected;
    } cases[] = {{1, qvtest::ZlibCompress(flatetest::TextLike(150000), 6), flatetest::TextLike(150000)},
                 {12, qvtest::ZlibCompress(tagged, 6), image}};
    for (const auto& c : cases) {
        auto src = qvtest::MemorySource(c.compressed);
        TqvFlateStream s(src.get(), c.predictor, 33, 3, 8, false);
        for (size_t readFirst : {size_t(0), size_t(1), size_t(150), c.expected.size() / 2, c.expected.size()}) {
            s.Reset();
            for (size_t i = 0; i < readFirst; ++i)
                s.GetChar();
            s.Reset();
            EXPECT_EQ(qvtest::Drain(s), c.expected) << "predictor " << c.predictor << " after " << readFirst;
        }
    }
}

// A stream object read once keeps nothing of its decoding: the window and the code tables go
// when the last byte is delivered (with and without a predictor, by bytes and in blocks), the end
// stays the end, and Reset decodes the same bytes again.
TEST(Flate, DecodingStateGoesAtTheEndOfTheData)
{
    const Bytes text = flatetest::TextLike(150000);
    const Bytes packed = qvtest::ZlibCompress(text, 6);
    for (int predictor : {1, 12})
        for (bool blocks : {false, true}) {
            SCOPED_TRACE(testing::Message() << "predictor " << predictor << (blocks ? " blocks" : " bytes"));
            const Bytes data = predictor == 1 ? packed : qvtest::ZlibCompress(Bytes(30, 0), 6);
            const Bytes expected = predictor == 1 ? text : Bytes(29, 0);
            auto src = qvtest::MemorySource(data);
            TqvFlateStream s(src.get(), predictor, 29, 1, 8, false);
            for (int round = 0; round < 2; ++round) {
                s.Reset();
                EXPECT_TRUE(s.GetFlateDecoder()->HoldsBuffers());
                Bytes got;
                if (blocks) {
                    got.resize(expected.size() + 10);
                    got.resize(size_t(s.Read(got, got.size())));
                } else {
                    got = qvtest::Drain(s);
                }
                EXPECT_EQ(got, expected);
                EXPECT_FALSE(s.GetFlateDecoder()->HoldsBuffers());
                EXPECT_EQ(s.LookChar(), -1);
                EXPECT_EQ(s.GetChar(), -1);
            }
        }
}

TEST(Flate, PositionMovesWithTheCompressedBytes)
{
    Bytes text = flatetest::TextLike(1000000);
    Bytes z = qvtest::ZlibCompress(text, 9);
    auto src = qvtest::MemorySource(z);
    TqvFlateStream s(src.get(), 1, 1, 1, 8, false);
    s.Reset();
    int64_t last = s.GetPosition();
    EXPECT_EQ(last, 2);  // the header
    uint64_t delivered = 0;
    while (s.GetChar() >= 0) {
        if (++delivered % 100000 == 0) {
            int64_t pos = s.GetPosition();
            EXPECT_GT(pos, last);
            EXPECT_LT(static_cast<uint64_t>(pos), delivered);
            last = pos;
        }
    }
    EXPECT_EQ(delivered, text.size());
    // At the end everything but (part of) the checksum has been taken.
    EXPECT_GE(s.GetPosition(), static_cast<int64_t>(z.size()) - 4);
    EXPECT_LE(s.GetPosition(), static_cast<int64_t>(z.size()));
}

TEST(Flate, NothingBeforeResetAndNoSourceRaises)
{
    auto src = qvtest::MemorySource(qvtest::ZlibCompress(Str("abc"), 6));
    TqvFlateStream s(src.get(), 1, 1, 1, 8, false);
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetChar(), -1);
    s.Reset();
    EXPECT_EQ(s.GetChar(), 'a');

    TqvFlateStream none(nullptr, 1, 1, 1, 8, false);
    EXPECT_THROW(none.Reset(), StreamExceptions::ExInvalidStream);
    EXPECT_EQ(none.GetType(), stFlate);
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(Flate, OwnedSourceIsFreedWithTheStream)
{
    // ASan's leak check is the assertion here.
    auto* src = new TqvMemoryStream(new TMemoryStream(qvtest::ZlibCompress(Str("abc"), 6)), 0, 0, false, true);
    auto* s = new TqvFlateStream(src, 1, 1, 1, 8, true);
    s->Reset();
    EXPECT_EQ(qvtest::Drain(*s), Str("abc"));
    ReleaseStream(s);
}

// The encoder: level 1 zlib data that both inflaters read back, through both write forms.
TEST(FlateEncode, RoundTripsThroughBothInflaters)
{
    for (const Bytes& data : {Bytes{}, Str("x"), flatetest::TextLike(200000), flatetest::Noise(140000)}) {
        SCOPED_TRACE(data.size());
        TqvMemoryStream in(new TMemoryStream(data), 0, 0, false, true);
        TqvMemoryStream out(new TMemoryStream(), 0, 0, false, true);
        TqvFlateStream encoder(&in, 1, 1, 1, 8, false);
        uint64_t size = encoder.Write(&out, 0);
        Bytes packed = static_cast<TMemoryStream*>(out.GetTStream())->Data();
        EXPECT_EQ(size, packed.size());
        ASSERT_GE(packed.size(), 2u);
        EXPECT_EQ(packed[0], 0x78);
        EXPECT_EQ(packed[1], 0x01) << "level 1 is marked as the fastest";
        qvtest::ZlibResult ref = qvtest::ZlibInflate(packed);
        EXPECT_EQ(ref.status, Z_STREAM_END);
        EXPECT_EQ(ref.out, data);
        EXPECT_EQ(Inflate(packed), data);

        // The buffer form writes the packed bytes to the stream's own source.
        TqvMemoryStream sink(new TMemoryStream(), 0, 0, false, true);
        TqvFlateStream bufferEncoder(&sink, 1, 1, 1, 8, false);
        AnsiString text(data.begin(), data.end());
        uint64_t written = bufferEncoder.Write(text);
        Bytes packed2 = static_cast<TMemoryStream*>(sink.GetTStream())->Data();
        EXPECT_EQ(written, packed2.size());
        EXPECT_EQ(Inflate(packed2), data);
    }
}

TEST(FlateEncode, WithoutStreamsOrOnAShortWriteRaises)
{
    TqvFlateStream s(nullptr, 1, 1, 1, 8, false);
    TqvMemoryStream out(new TMemoryStream(), 0, 0, false, true);
    EXPECT_THROW(s.Write(&out, 0), StreamExceptions::ExInvalidStream);
    EXPECT_THROW(s.Write(AnsiString("abc")), StreamExceptions::ExInvalidStream);

    // A destination that takes nothing (a position no write can reach) fails the encoding.
    TqvMemoryStream in(new TMemoryStream(flatetest::TextLike(1000)), 0, 0, false, true);
    TqvFlateStream encoder(&in, 1, 1, 1, 8, false);
    out.SetPosition(INT64_MAX, TSeekOrigin::soBeginning);
    EXPECT_THROW(encoder.Write(&out, 0), StreamExceptions::ExInvalidStream);
}
