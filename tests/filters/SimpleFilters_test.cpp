#include <gtest/gtest.h>

#include <random>

#include "core/MemoryStream.h"
#include "core/StreamExceptions.h"
#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/CCITTStream.h"
#include "filters/JPXStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "support/FilterTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

Bytes B(const std::string& T)
{
    return Bytes(T.begin(), T.end());
}

Bytes Hex(const std::string& T)
{
    Bytes out;
    for (size_t i = 0; i + 1 < T.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(T.substr(i, 2), nullptr, 16)));
    return out;
}

enum class Kind { RunLength, AsciiHex, Ascii85 };

std::unique_ptr<TqvFilterStream> Open(Kind K, const Bytes& Data)
{
    TqvStream* src = qvtest::NewSource(Data);
    switch (K) {
    case Kind::RunLength: return std::make_unique<TqvRunLengthStream>(src, true);
    case Kind::AsciiHex: return std::make_unique<TqvASCIIHexStream>(src);
    case Kind::Ascii85: return std::make_unique<TqvASCII85Stream>(src, true);
    }
    return nullptr;
}

Bytes Decode(Kind K, const Bytes& Data)
{
    auto s = Open(K, Data);
    s->Reset();
    return qvtest::Drain(*s);
}

// Runs an encoder over Source through its filter stream's Write(OutStream, Count).
Bytes Encode(Kind K, const Bytes& Source, uint64_t Count)
{
    auto s = Open(K, Source);
    auto* store = new TMemoryStream();
    TqvMemoryStream out(store, 0, 0, false, true);
    uint64_t n = s->Write(&out, Count);
    EXPECT_EQ(n, store->Data().size());
    return store->Data();
}

Bytes Noise(size_t Size, unsigned Seed)
{
    std::mt19937 rng(Seed);
    Bytes b(Size);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng() % 4 == 0 ? 'q' : rng());
    return b;
}

} // namespace

TEST(SimpleFilters, DecodeTable)
{
    struct Case {
        const char* name;
        Kind kind;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"RL literal and run", Kind::RunLength, Hex("02 41 42 43 FE 44 80"), B("ABCDDD")},
        {"RL empty", Kind::RunLength, {}, {}},
        {"RL run of 128", Kind::RunLength, Hex("81 7A"), Bytes(128, 'z')},
        {"RL data after 128 is ignored", Kind::RunLength, Hex("00 41 80 00 42"), B("A")},
        {"RL truncated literal keeps the bytes present", Kind::RunLength, Hex("00 41 05 42 43"), B("ABC")},
        {"RL run without its byte", Kind::RunLength, Hex("00 41 FE"), B("A")},
        {"AHx with spaces", Kind::AsciiHex, B("4 1 4\n2>"), B("AB")},
        {"AHx odd digit before >", Kind::AsciiHex, B("414>"), Hex("41 40")},
        {"AHx lone >", Kind::AsciiHex, B(">"), {}},
        {"AHx no > at a pair boundary", Kind::AsciiHex, B("4142"), B("AB")},
        {"AHx no > after a lone digit", Kind::AsciiHex, B("41 4"), Hex("41 40")},
        {"AHx lower case and junk digits", Kind::AsciiHex, B("6a7G>"), Hex("6A 70")},
        {"AHx data after > is ignored", Kind::AsciiHex, B("41>42"), B("A")},
        {"A85 one group", Kind::Ascii85, B("9jqo^"), B("Man ")},
        {"A85 z", Kind::Ascii85, B("z~>"), Bytes(4, 0)},
        {"A85 short group with ~>", Kind::Ascii85, B("9jqo^A,~>"), B("Man d")},
        {"A85 short group at the source end", Kind::Ascii85, B("9jqo^A,"), B("Man d")},
        {"A85 white space inside groups", Kind::Ascii85, B(" 9j\r\nqo ^\tz ~>"), Bytes{'M', 'a', 'n', ' ', 0, 0, 0, 0}},
        {"A85 a single character gives nothing", Kind::Ascii85, B("9~>"), {}},
        {"A85 empty", Kind::Ascii85, B("~>"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.kind, c.in), c.out) << c.name;
}

// Each encoder's output decodes back to its input, for sizes around the group and record limits.
TEST(SimpleFilters, EncodersRoundTripEverything)
{
    for (size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 63u, 64u, 65u, 127u, 128u, 129u, 130u, 1000u, 5003u}) {
        Bytes data = Noise(size, static_cast<unsigned>(size));
        if (size > 200)
            std::fill(data.begin() + 100, data.begin() + 400, 0); // runs and 'z' groups
        for (Kind k : {Kind::RunLength, Kind::AsciiHex, Kind::Ascii85}) {
            // RunLength counts encoded bytes, the others source bytes; both are enough here.
            Bytes coded = Encode(k, data, 4 * size + 64);
            EXPECT_EQ(Decode(k, coded), data) << "kind " << static_cast<int>(k) << " size " << size;
        }
    }
}

TEST(SimpleFilters, EncoderOutputForms)
{
    // A run of five, then a literal of one.
    EXPECT_EQ(Encode(Kind::RunLength, B("AAAAAB"), 100), Hex("FC 41 00 42"));
    // A literal stretch stops before two equal bytes, which start a run.
    EXPECT_EQ(Encode(Kind::RunLength, B("ABCDD"), 100), Hex("02 41 42 43 FF 44"));
    EXPECT_EQ(Encode(Kind::RunLength, B("AAAAAB"), 3), Hex("FC 41 00"));

    EXPECT_EQ(Encode(Kind::AsciiHex, Hex("00 7F FF"), 0), B("007FFF>"));
    EXPECT_EQ(Encode(Kind::AsciiHex, Hex("00 7F FF"), 2), B("007F>"));
    Bytes hex = Encode(Kind::AsciiHex, Bytes(64, 0xAB), 0);
    EXPECT_EQ(hex.size(), 128u + 2);
    EXPECT_EQ(hex[128], 13);

    EXPECT_EQ(Encode(Kind::Ascii85, B("Man "), 4), B("9jqo^~>"));
    EXPECT_EQ(Encode(Kind::Ascii85, B("Man d"), 5), B("9jqo^A,~>"));
    EXPECT_EQ(Encode(Kind::Ascii85, Bytes(8, 0), 8), B("zz~>"));
    Bytes a85 = Encode(Kind::Ascii85, Bytes(100, 0x41), 100);
    for (size_t i = 0, col = 0; i < a85.size(); ++i) {
        col = a85[i] == '\n' ? 0 : col + 1;
        EXPECT_LE(col, 72u);
    }
    // 14 groups and a 'z' fill 71 columns: the end marker goes onto the next line whole.
    Bytes full(60, 0x41);
    std::fill(full.end() - 4, full.end(), 0);
    Bytes tail = Encode(Kind::Ascii85, full, 60);
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(Bytes(tail.end() - 3, tail.end()), B("\n~>"));
    EXPECT_EQ(Decode(Kind::Ascii85, tail), full);
}

// LookChar does not consume, the end stays the end, and Reset rewinds.
TEST(SimpleFilters, LookResetAndEnd)
{
    struct Case {
        Kind kind;
        Bytes in;
    } cases[] = {
        {Kind::RunLength, Hex("02 41 42 43 FE 44 80")},
        {Kind::AsciiHex, B("41 42 43 44>")},
        {Kind::Ascii85, B("9jqo^BE~>")},
    };
    for (const Case& c : cases) {
        auto s = Open(c.kind, c.in);
        s->Reset();
        Bytes first;
        for (int ch = s->LookChar(); ch >= 0; ch = s->LookChar()) {
            EXPECT_EQ(s->GetChar(), ch);
            first.push_back(static_cast<uint8_t>(ch));
        }
        EXPECT_EQ(s->GetChar(), -1);
        EXPECT_EQ(s->LookChar(), -1);
        s->Reset();
        EXPECT_EQ(qvtest::Drain(*s), first);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(s->GetSize(), 0u);
    }
}

TEST(SimpleFilters, JpxPassesBytesThroughAndRewinds)
{
    Bytes data = Noise(1000, 9);
    TqvJPXStream s(qvtest::NewSource(data), true);
    EXPECT_EQ(s.GetType(), stJPX);
    s.Reset();
    EXPECT_EQ(s.LookChar(), data[0]);
    EXPECT_EQ(qvtest::Drain(s), data);
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetChar(), -1);
    // A second read (saving an image that was shown) gets the data again.
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), data);
    // No encoder: writing gives nothing.
    TqvMemoryStream out(new TMemoryStream(), 0, 0, false, true);
    EXPECT_EQ(s.Write(&out, 100), 0u);
}

// Every filter of this set: a missing source is a fault of the call, not of the data.
TEST(SimpleFilters, MissingSourceRaises)
{
    TqvRunLengthStream rl(nullptr, false);
    TqvASCII85Stream a85(nullptr, false);
    TqvJPXStream jpx(nullptr, false);
    TqvASCIIHexStream ahx(nullptr);
    TqvLZWStream lzw(nullptr, false, 1, 1, 1, 8, 1);
    TqvCCITTStream fax(nullptr, -1, false, false, 8, 0, true, false, false);
    for (TqvStream* s : std::initializer_list<TqvStream*>{&rl, &a85, &jpx, &ahx, &lzw, &fax}) {
        EXPECT_THROW(s->GetChar(), StreamExceptions::ExInvalidStream) << s->GetType();
        EXPECT_THROW(s->Reset(), StreamExceptions::ExInvalidStream) << s->GetType();
    }
}
