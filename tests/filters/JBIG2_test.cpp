// JBIG2 building blocks: the MQ decoder, integer decoding, Huffman tables, MMR, bitmaps, segment
// headers, and whole streams built by hand, intact and damaged.
#include <gtest/gtest.h>

#include <string>

#include "filters/ArithmeticDecoder.h"
#include "filters/HuffmanTable.h"
#include "filters/ImageBitmap.h"
#include "filters/JBIG2DecodeXIE.h"
#include "filters/JBIG2Document.h"
#include "filters/JBIG2Stream.h"
#include "filters/MMRDecompressor.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"
#include "support/FilterSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"

using namespace qv;

namespace {

// Bytes from a string of '0'/'1' (other characters ignored), padded with 0 bits.
Bytes Bits(const std::string& Text)
{
    Bytes out;
    int n = 0;
    for (char c : Text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

std::shared_ptr<const Bytes> Share(Bytes B)
{
    return std::make_shared<const Bytes>(std::move(B));
}

void Put32(Bytes& B, uint32_t V)
{
    for (int s = 24; s >= 0; s -= 8)
        B.push_back(static_cast<uint8_t>(V >> s));
}

// A segment header with short-form referred-to segments and a one-byte page association.
void Segment(Bytes& B, uint32_t Number, int Type, const Bytes& Data, uint32_t Length = 0xFFFFFFFE)
{
    Put32(B, Number);
    B.push_back(static_cast<uint8_t>(Type));
    B.push_back(0);
    B.push_back(1);
    Put32(B, Length == 0xFFFFFFFE ? static_cast<uint32_t>(Data.size()) : Length);
    B.insert(B.end(), Data.begin(), Data.end());
}

Bytes PageInfo(uint32_t W, uint32_t H, int Flags = 0)
{
    Bytes d;
    Put32(d, W);
    Put32(d, H);
    Put32(d, 0);
    Put32(d, 0);
    d.push_back(static_cast<uint8_t>(Flags));
    d.push_back(0);
    d.push_back(0);
    return d;
}

Bytes MMRRegion(uint32_t W, uint32_t H, uint32_t X, uint32_t Y, const Bytes& Coded, int Op = 0)
{
    Bytes d;
    Put32(d, W);
    Put32(d, H);
    Put32(d, X);
    Put32(d, Y);
    d.push_back(static_cast<uint8_t>(Op));
    d.push_back(0x01);  // MMR
    d.insert(d.end(), Coded.begin(), Coded.end());
    return d;
}

// Rows 0x1F, 0x1F: horizontal (3 white, 5 black), then V0 V0.
const std::string kTwoRows = "001 1000 0011  1 1";

Bytes Deliver(const Bytes& Stream, const Bytes* Globals = nullptr)
{
    auto src = qvtest::MemorySource(Stream);
    auto globals = Globals ? qvtest::MemorySource(*Globals) : nullptr;
    TqvJBIG2Stream s(src.release(), globals.get(), true, true);
    return qvtest::Drain(s);
}

} // namespace

// The published test sequence of the MQ decoder: 256 decisions in one context.
TEST(JBIG2Arithmetic, DecodesThePublishedTestSequence)
{
    const Bytes coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
                         0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
    const Bytes expected = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                            0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                            0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    TqvIOStream in(Share(coded), 0, static_cast<int64_t>(coded.size()));
    TqvArithmeticDecoder decoder(in);
    TqvCX cx(1);
    Bytes out(expected.size(), 0);
    for (size_t i = 0; i < out.size() * 8; ++i)
        out[i / 8] |= static_cast<uint8_t>(decoder.Decode(cx) << (7 - i % 8));
    EXPECT_EQ(out, expected);

    // Past the end of the data the decoder reads 0xFF bytes, exactly as if a marker followed;
    // it goes on without reading outside the data.
    Bytes head(coded.begin(), coded.begin() + 5), marked = head;
    marked.insert(marked.end(), {0xFF, 0xAC});
    TqvIOStream cut(Share(head), 0, 5), withMarker(Share(marked), 0, 7);
    TqvArithmeticDecoder truncated(cut), terminated(withMarker);
    TqvCX a(1), b(1);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(truncated.Decode(a), terminated.Decode(b)) << i;
}

TEST(JBIG2Arithmetic, IntegersAndSymbolIDsStayInTheirRanges)
{
    // Whatever the data, integers are out-of-band or 32-bit values, IDs below 2^length.
    for (uint8_t seed : {0x00, 0x5A, 0xFF}) {
        Bytes data(64);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(seed ^ (i * 37));
        TqvIOStream in(Share(data), 0, 64);
        TqvArithmeticDecoder decoder(in);
        TqvArithmeticIntegerDecoder integers(&decoder);
        TqvCX iax(512), iaid(1 << 5);
        for (int i = 0; i < 200; ++i) {
            int64_t v = integers.Decode(iax);
            EXPECT_TRUE(v == JBIG2OutOfBand || (v >= INT32_MIN && v <= INT32_MAX));
            int id = integers.DecodeIAID(iaid, 5);
            EXPECT_GE(id, 0);
            EXPECT_LT(id, 32);
        }
        EXPECT_EQ(integers.DecodeIAID(iaid, 0), 0);
    }
}

TEST(JBIG2Huffman, StandardTablesDecodeTheirLines)
{
    struct Case {
        int table;
        std::string bits;
        int64_t value;
    };
    const Case cases[] = {
        {1, "0 0000", 0},
        {1, "0 1111", 15},
        {1, "10 00000000", 16},
        {1, "10 11111111", 271},
        {1, "110 0000000000000000", 272},
        {1, "111 00000000000000000000000000000000", 65808},
        {2, "111111", JBIG2OutOfBand},
        {2, "111110 00000000000000000000000000000101", 80},
        {2, "1110 011", 6},
        {3, "11111111 00000000000000000000000000000011", -260},
        {3, "11111110 00000001", -255},
        {6, "00 0000101", 5},
        {8, "01", JBIG2OutOfBand},
        {14, "0", 0},
        {14, "111", 2},
        {15, "1111110 00000000000000000000000000000000", -25},
    };
    for (const Case& c : cases) {
        Bytes data = Bits(c.bits);
        TqvIOStream in(Share(data), 0, static_cast<int64_t>(data.size()));
        EXPECT_EQ(TqvStandardTables::GetTable(c.table).Decode(in), c.value) << "B." << c.table << " " << c.bits;
    }
}

TEST(JBIG2Huffman, BadTablesAndDataRaiseInsteadOfRunningOn)
{
    // Data that ends inside a code, and a code no line has.
    Bytes data = Bits("11");
    TqvIOStream in(Share(data), 0, 0);
    EXPECT_THROW(TqvStandardTables::GetTable(1).Decode(in), TqvJBIG2Exception);
    TqvFixedSizeTable partial({TqvCode(1, 0, 7, false)});  // only "0" has a line
    Bytes one = Bits("1");
    TqvIOStream in1(Share(one), 0, 1);
    EXPECT_THROW(partial.Decode(in1), TqvJBIG2Exception);
    // Prefix lengths beyond 32 bits and codes that cannot all be assigned.
    EXPECT_THROW(TqvFixedSizeTable({TqvCode(40, 0, 0, false)}), TqvJBIG2Exception);
    EXPECT_THROW(TqvFixedSizeTable({TqvCode(1, 0, 0, false), TqvCode(1, 0, 1, false), TqvCode(1, 0, 2, false)}),
                 TqvJBIG2Exception);
    EXPECT_THROW(TqvStandardTables::GetTable(16), TqvJBIG2Exception);
}

TEST(JBIG2IOStream, ReadsStopAtTheWindowEnd)
{
    auto data = Share({1, 2, 3, 4, 5, 6});
    TqvIOStream s(data, 1, 4);  // 2 3 4 5
    EXPECT_EQ(s.ReadInt16(), 0x0203);
    s.SetStreamPos(3);
    EXPECT_EQ(s.ReadInt32(), 0x05FFFFFF);  // one byte left: the missing ones read as 0xFF
    EXPECT_EQ(s.ReadInt32(), -1);
    EXPECT_EQ(s.ReadBits(3), -1);
    EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 4);
    TqvIOStream beyond(data, 5, 1000);
    EXPECT_EQ(beyond.GetLength(), 1);
    TqvIOStream sub(s, 0, 2);
    EXPECT_EQ(sub.ReadInt16(), 0x0102);
}

TEST(JBIG2MMR, DecodesModesAndRuns)
{
    struct Case {
        int width, height;
        std::string bits;
        Bytes rows;
    };
    const Case cases[] = {
        {8, 1, "1", {0x00}},                                // all white: one V0
        {8, 1, "001 1000 0011", {0x1F}},                    // horizontal: 3 white, 5 black
        {8, 1, "001 00110101 000101", {0xFF}},              // horizontal: 0 white, 8 black
        {8, 2, kTwoRows, {0x1F, 0x1F}},                     // V0 V0 under the row above
        {8, 2, "001 1000 0011  011 1", {0x1F, 0x0F}},       // VR1 moves the edge right
        {8, 2, "001 1000 0011  010 1", {0x1F, 0x3F}},       // VL1 moves it left
        {8, 2, "001 1000 0011  0001 1", {0x1F, 0x00}},      // pass, then V0 at the end
        {8, 2, "001 1000 0011  1 0001", {0x1F, 0x1F}},      // a pass that ends the row keeps it black
        {16, 1, "001 1000 0011 001 00110101 000101", {0x1F, 0xFF}},  // two horizontal modes
    };
    for (const Case& c : cases) {
        Bytes data = Bits(c.bits);
        TqvIOStream in(Share(data), 0, static_cast<int64_t>(data.size()));
        TqvMMRDecompressor mmr(c.width, c.height, in);
        auto bitmap = mmr.Uncompress();
        EXPECT_EQ(bitmap->GetByteArray(), c.rows) << c.bits;
    }
}

TEST(JBIG2MMR, DamagedDataLeavesTheRestWhite)
{
    // An undefined code on the second row, and data that simply ends.
    for (const std::string& bits : {std::string("001 1000 0011  0000000"), std::string("001 1000")}) {
        Bytes data = Bits(bits);
        TqvIOStream in(Share(data), 0, static_cast<int64_t>(data.size()));
        TqvMMRDecompressor mmr(8, 3, in);
        auto bitmap = mmr.Uncompress();
        EXPECT_EQ(bitmap->GetByteArray()[2], 0x00) << bits;
    }
    // A second bitmap continues after the end-of-block codes of the first.
    Bytes data = Bits("1 000000000001 000000000001 001 1000 0011");
    TqvIOStream in(Share(data), 0, static_cast<int64_t>(data.size()));
    TqvMMRDecompressor mmr(8, 1, in);
    EXPECT_EQ(mmr.Uncompress()->GetByteArray(), Bytes{0x00});
    EXPECT_EQ(mmr.Uncompress()->GetByteArray(), Bytes{0x1F});
}

TEST(JBIG2Bitmap, BlitClipsAndCombines)
{
    struct Case {
        FCombinationOPerator op;
        uint8_t target, source;
        int width, x;
        uint8_t result;
    };
    const Case cases[] = {
        {OROP, 0x0F, 0xF0, 8, 0, 0xFF},
        {ANDOP, 0x3C, 0xF0, 8, 0, 0x30},
        {XOROP, 0xFF, 0xF0, 8, 0, 0x0F},
        {XNOROP, 0x00, 0x00, 8, 0, 0xFF},
        {REPLACEOP, 0xFF, 0x00, 5, 0, 0x07},  // pixels 5-7 stay
        {OROP, 0x00, 0xFF, 8, -3, 0xF8},      // 3 columns fall off the left
        {OROP, 0x00, 0x80, 8, 7, 0x01},       // only the first column lands
        {REPLACEOP, 0xFF, 0x00, 3, 2, 0xC7},  // unaligned, both edges kept
    };
    for (const Case& c : cases) {
        TqvImageBitmap target(8, 1), source(c.width, 1);
        target.SetByte(0, c.target);
        source.SetByte(0, static_cast<uint8_t>(c.source & (0xFF << (8 - c.width))));
        target.Blit(source, c.x, 0, c.op);
        EXPECT_EQ(target.GetByte(0), c.result) << c.op << " at " << c.x;
    }
    TqvImageBitmap target(8, 2), source(8, 3);
    source.SetByteArray(0xFF);
    target.Blit(source, 0, -2, OROP);
    EXPECT_EQ(target.GetByteArray(), (Bytes{0xFF, 0x00}));

    TqvImageBitmap wide(16, 1);
    wide.SetByte(0, 0x1F);
    wide.SetByte(1, 0xE0);
    auto cut = wide.GetRegionOfInterest(3, 0, 11, 1);
    EXPECT_EQ(cut->GetWidth(), 8);
    EXPECT_EQ(cut->GetByte(0), 0xFF);
}

TEST(JBIG2Bitmap, SizesAreBounded)
{
    EXPECT_THROW(TqvImageBitmap(-1, 1), TqvJBIG2Exception);
    EXPECT_THROW(TqvImageBitmap(int64_t{1} << 20, int64_t{1} << 20), TqvJBIG2Exception);
    EXPECT_THROW(TqvImageBitmap(0xFFFFFFFF, 1), TqvJBIG2Exception);
    // rows cost work even when they hold no pixel (a region of width 0 and a billion rows)
    EXPECT_THROW(TqvImageBitmap(0, 1660944384), TqvJBIG2Exception);
    EXPECT_EQ(TqvImageBitmap(0, 0).GetByteArray().size(), 0u);
    EXPECT_EQ(TqvImageBitmap(9, 1).GetRowStride(), 2);
}

TEST(JBIG2Segments, ReferredToNumbersTakeTheWidthOfTheOwnNumber)
{
    // Numbers 256, 257 and 65537 store their referred-to numbers in 1, 2 and 4 bytes; a long
    // form with 9 references carries 2 bytes of retention flags.
    struct Case {
        uint32_t number;
        Bytes refs;
    };
    const Case cases[] = {
        {256, {0x20, 0x07}},
        {257, {0x20, 0x00, 0x07}},
        {65537, {0x20, 0x00, 0x00, 0x00, 0x07}},
        {300, {0xE0, 0x00, 0x00, 0x09, 0x00, 0x00, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9}},
    };
    for (const Case& c : cases) {
        Bytes b;
        Put32(b, c.number);
        b.push_back(50);
        b.insert(b.end(), c.refs.begin(), c.refs.end());
        b.push_back(1);
        Put32(b, 4);
        auto data = Share(b);
        TqvIOStream s(data, 0, static_cast<int64_t>(b.size()));
        TqvSegmentHeader h(nullptr, 1, 0, s);
        EXPECT_EQ(h.GetPageAssocoation(), 1u) << c.number;
        EXPECT_EQ(h.GetSegmentDataLength(), 4) << c.number;
        EXPECT_EQ(h.GetSegmentHeaderLength(), static_cast<int64_t>(b.size())) << c.number;
    }
    // Cut right after the flags: no references, no data.
    Bytes cut = {0, 0, 0, 1, 48};
    TqvIOStream s(Share(cut), 0, 5);
    TqvSegmentHeader h(nullptr, 1, 0, s);
    EXPECT_TRUE(h.GetRTSegments().empty());
    EXPECT_EQ(h.GetSegmentDataLength(), 0);
    EXPECT_THROW(h.GetSegmentData(), TqvJBIG2Exception);
}

TEST(JBIG2Stream, DeliversTheComposedPageComplemented)
{
    Bytes stream;
    Segment(stream, 0, 48, PageInfo(8, 2));
    Segment(stream, 1, 38, MMRRegion(8, 2, 0, 0, Bits(kTwoRows)));
    EXPECT_EQ(Deliver(stream), (Bytes{0xE0, 0xE0}));

    // Globals are found by the page; an end-of-file segment ends the parse even with bytes after.
    Bytes withEnd = stream;
    Segment(withEnd, 2, 51, {});
    Segment(withEnd, 3, 38, MMRRegion(8, 2, 0, 0, Bits("001 00110101 000101  1")));
    EXPECT_EQ(Deliver(withEnd), (Bytes{0xE0, 0xE0}));

    // Default pixel 1 with AND clears exactly the region's white pixels; a region half off the
    // page is clipped.
    Bytes page;
    Segment(page, 0, 48, PageInfo(8, 2, 0x04 | (1 << 3)));
    Segment(page, 1, 38, MMRRegion(8, 1, 0, 1, Bits("001 1000 0011")));
    EXPECT_EQ(Deliver(page), (Bytes{0x00, 0xE0}));

    // Reset delivers the same bytes again.
    auto src = qvtest::MemorySource(stream);
    TqvJBIG2Stream s(src.release(), nullptr, true, true);
    EXPECT_EQ(s.GetChar(), 0xE0);
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), (Bytes{0xE0, 0xE0}));
    EXPECT_EQ(s.GetChar(), -1);
    s.Reset();
    EXPECT_EQ(qvtest::DrainBlocks(s, 1), (Bytes{0xE0, 0xE0}));
    // Closed, it holds no page and delivers nothing, by bytes or blocks; reset, it decodes again.
    EXPECT_TRUE(s.GetJBIG2Decoder()->HoldsPage());
    s.Reset();
    EXPECT_EQ(s.GetChar(), 0xE0);
    s.Close();
    EXPECT_FALSE(s.GetJBIG2Decoder()->HoldsPage());
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(qvtest::DrainBlocks(s, 1), Bytes{});
    EXPECT_FALSE(s.GetJBIG2Decoder()->HoldsPage());
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), (Bytes{0xE0, 0xE0}));
}

TEST(JBIG2Stream, StripedPageOfUnknownHeight)
{
    Bytes stream;
    Segment(stream, 0, 48, PageInfo(8, 0xFFFFFFFF));
    Segment(stream, 1, 38, MMRRegion(8, 1, 0, 0, Bits("001 1000 0011")));
    Bytes eos;
    Put32(eos, 0);
    Segment(stream, 2, 50, eos);
    // The region keeps its own row, below the start of its stripe.
    Segment(stream, 3, 38, MMRRegion(8, 1, 0, 2, Bits("001 00110101 000101")));
    eos.clear();
    Put32(eos, 2);
    Segment(stream, 4, 50, eos);
    EXPECT_EQ(Deliver(stream), (Bytes{0xE0, 0xFF, 0x00}));

    // Default pixel 1 fills a striped page too.
    Bytes black;
    Segment(black, 0, 48, PageInfo(8, 0xFFFFFFFF, 0x04));
    Segment(black, 1, 50, eos);
    EXPECT_EQ(Deliver(black), (Bytes{0x00, 0x00, 0x00}));
}

TEST(JBIG2Stream, DamagedStreamsGivePartialOrNoData)
{
    Bytes good;
    Segment(good, 0, 48, PageInfo(8, 2));
    Segment(good, 1, 38, MMRRegion(8, 2, 0, 0, Bits(kTwoRows)));
    // Every truncation: nothing, or a page of the full size.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes out = Deliver(cut);
        EXPECT_TRUE(out.empty() || out.size() == 2) << n;
    }

    struct Case {
        const char* what;
        Bytes stream;
        size_t size;
    };
    std::vector<Case> cases;
    {
        Bytes b;  // a page of 2^31 x 2^31 pixels
        Segment(b, 0, 48, PageInfo(0x7FFFFFFF, 0x7FFFFFFF));
        cases.push_back({"huge page", b, 0});
    }
    {
        Bytes b;  // a huge region on a small page: the page without it
        Segment(b, 0, 48, PageInfo(8, 2));
        Segment(b, 1, 38, MMRRegion(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, Bits(kTwoRows)));
        cases.push_back({"huge region", b, 2});
    }
    {
        Bytes b;  // a symbol dictionary declaring 2^32 - 1 symbols, used by a text region
        Segment(b, 0, 48, PageInfo(8, 2));
        Bytes sd = {0x00, 0x01};
        Put32(sd, 1);
        Put32(sd, 0xFFFFFFFF);
        Segment(b, 1, 0, sd);
        Bytes tr;
        Put32(tr, 8);
        Put32(tr, 2);
        Put32(tr, 0);
        Put32(tr, 0);
        tr.push_back(0);
        tr.push_back(0);
        tr.push_back(0);
        Put32(tr, 0xFFFFFFFF);
        Put32(b, 2);
        b.push_back(6);
        b.push_back(0x20);
        b.push_back(1);  // refers to segment 1
        b.push_back(1);
        Put32(b, static_cast<uint32_t>(tr.size()));
        b.insert(b.end(), tr.begin(), tr.end());
        cases.push_back({"too many symbols", b, 2});
    }
    {
        Bytes b;  // a long-form referred-to count of 2^29 - 1 with nothing behind it
        Segment(b, 0, 48, PageInfo(8, 2));
        Put32(b, 1);
        b.push_back(38);
        Put32(b, 0xFFFFFFFF);
        cases.push_back({"referred-to count", b, 2});
    }
    {
        Bytes b;  // unknown data length: the region runs to the end of the data
        Segment(b, 0, 48, PageInfo(8, 2));
        Segment(b, 1, 38, MMRRegion(8, 2, 0, 0, Bits(kTwoRows)), 0xFFFFFFFF);
        cases.push_back({"unknown length", b, 2});
    }
    {
        Bytes b;  // no page information
        Segment(b, 1, 38, MMRRegion(8, 2, 0, 0, Bits(kTwoRows)));
        cases.push_back({"no page information", b, 0});
    }
    for (const Case& c : cases)
        EXPECT_EQ(Deliver(c.stream).size(), c.size) << c.what;
}

TEST(JBIG2Stream, ChainsOfReferencesAreBounded)
{
    // 20000 symbol dictionaries, each importing the one before, and a text region using the
    // last: the chain is cut off instead of exhausting the stack; the page stays.
    Bytes b;
    Segment(b, 0, 48, PageInfo(8, 2));
    Bytes sd = {0x00, 0x01};  // Huffman, no symbols
    Put32(sd, 0);
    Put32(sd, 0);
    const uint32_t n = 20000;
    for (uint32_t i = 1; i <= n; ++i) {
        Put32(b, i);
        b.push_back(0);
        b.push_back(i > 1 ? 0x20 : 0x00);
        if (i > 1) {
            if (i <= 256)
                b.push_back(static_cast<uint8_t>(i - 1));
            else
                b.insert(b.end(), {static_cast<uint8_t>((i - 1) >> 8), static_cast<uint8_t>(i - 1)});
        }
        b.push_back(1);
        Put32(b, static_cast<uint32_t>(sd.size()));
        b.insert(b.end(), sd.begin(), sd.end());
    }
    Bytes tr;
    for (uint32_t v : {8u, 2u, 0u, 0u})
        Put32(tr, v);
    tr.insert(tr.end(), {0, 0, 0});
    Put32(tr, 0);
    Put32(b, n + 1);
    b.push_back(6);
    b.push_back(0x20);
    b.insert(b.end(), {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    b.push_back(1);
    Put32(b, static_cast<uint32_t>(tr.size()));
    b.insert(b.end(), tr.begin(), tr.end());
    EXPECT_EQ(Deliver(b), (Bytes{0xFF, 0xFF}));
}

TEST(JBIG2Stream, LimitsBoundTheWork)
{
    // A page within the pixel limit whose regions would exceed the work limit ends early.
    int64_t saved = JBIG2Limits::MaxWork;
    JBIG2Limits::MaxWork = 1 << 12;
    Bytes b;
    Segment(b, 0, 48, PageInfo(64, 64));
    for (uint32_t i = 1; i < 40; ++i)
        Segment(b, i, 38, MMRRegion(64, 64, 0, 0, Bits("1")));
    Bytes out = Deliver(b);
    JBIG2Limits::MaxWork = saved;
    EXPECT_TRUE(out.empty() || out.size() == 64 * 8);
}

// A Huffman-coded symbol dictionary in the globals, used by a Huffman-coded text region of the
// page, read through the filter manager with /JBIG2Globals in the filter's parameters.
TEST(JBIG2Stream, HuffmanSymbolsFromGlobalsThroughTheFilterManager)
{
    Bytes dict = {0x00, 0x01};  // SDHUFF
    Put32(dict, 1);             // exported
    Put32(dict, 1);             // new
    // Height 2 (B.4 "10"), width 8 (B.2 "1110"+5), end of class (B.2 out of band), BMSIZE 0
    // (B.1), then the uncompressed 8 x 2 bitmap, then export runs 0 and 1 (B.1).
    Bytes coded = Bits("10 1110101 111111 00000");
    coded.insert(coded.end(), {0x1F, 0xF8});
    Bytes runs = Bits("00000 00001");
    coded.insert(coded.end(), runs.begin(), runs.end());
    dict.insert(dict.end(), coded.begin(), coded.end());
    Bytes globals;
    Put32(globals, 0);
    globals.insert(globals.end(), {0, 0, 0});  // type 0, no references, page 0
    Put32(globals, static_cast<uint32_t>(dict.size()));
    globals.insert(globals.end(), dict.begin(), dict.end());

    Bytes text;
    for (uint32_t v : {8u, 2u, 0u, 0u})
        Put32(text, v);
    text.push_back(0);
    text.insert(text.end(), {0x00, 0x11, 0x00, 0x00});  // SBHUFF, top-left; tables B.6, B.8, B.11
    Put32(text, 1);                                     // one instance
    // Symbol ID table: run code 1 has length 1, the others none; symbol 0 gets length 1.
    std::string idTable = "0000 0001";
    for (int i = 0; i < 33; ++i)
        idTable += " 0000";
    Bytes ids = Bits(idTable + " 0");
    text.insert(text.end(), ids.begin(), ids.end());
    // DT 1 twice (strip at 0), first S 0, symbol 0, out of band.
    Bytes instances = Bits("0 0 00 0000000 0 01");
    text.insert(text.end(), instances.begin(), instances.end());
    Bytes page;
    Segment(page, 1, 48, PageInfo(8, 2));
    Put32(page, 2);
    page.insert(page.end(), {6, 0x20, 0, 1});  // immediate text region referring to segment 0
    Put32(page, static_cast<uint32_t>(text.size()));
    page.insert(page.end(), text.begin(), text.end());

    EXPECT_EQ(Deliver(page, &globals), (Bytes{0xE0, 0x07}));
    EXPECT_EQ(Deliver(page), (Bytes{0xFF, 0xFF}));  // without the globals no symbol is found

    qvtest::TFakeDoc doc;
    std::string globalsObject = "<</Length " + std::to_string(globals.size()) + ">>stream\n" +
                                std::string(globals.begin(), globals.end()) + "\nendstream";
    auto globalsStream = qvtest::ParserOver(globalsObject, &doc)->GetObject();
    ASSERT_TRUE(globalsStream && globalsStream->IsStream());
    globalsStream->SetObjNumber(9);
    doc.Put(std::move(globalsStream));
    auto dictionary =
        qvtest::ParserOver("<</Filter/JBIG2Decode/DecodeParms<</JBIG2Globals 9 0 R>>>>", &doc)->GetObject();
    auto stream = TqvPDFilterManager::GetFilter(std::move(dictionary),
                                                qvtest::MemoryOver(std::string(page.begin(), page.end())));
    ASSERT_EQ(stream->GetStream()->GetType(), stJBIG2);
    EXPECT_EQ(qvtest::Drain(*stream->GetStream()), (Bytes{0xE0, 0x07}));
}
