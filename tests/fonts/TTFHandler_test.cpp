// The TrueType handler over small fonts made here: outline instructions, composites, character
// maps, names and hostile data.
#include <gtest/gtest.h>

#include <chrono>

#include "fonts/FontOracle.h"
#include "fonts/TTFHandler.h"
#include "fonts/TrueTypeBuilder.h"

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;
using Cmd = TqvGlyphDrawingCommand;

namespace {

struct Loaded {
    TMemoryStream stream;
    TqvTTFHandler handler;
    bool ok = false;
    explicit Loaded(const Bytes& Data) : stream(Data) { ok = handler.Check(&stream); }
};

std::vector<Cmd> Commands(const TqvGlyphDrawingData* D)
{
    std::vector<Cmd> R;
    for (const auto& I : D->Items())
        R.push_back(I.Command);
    return R;
}

const std::vector<GlyphPoint> Square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};

} // namespace

TEST(TTFOutlines, SimpleContoursBecomeLinesAndCurves)
{
    FontSpec F;
    F.glyphs = {
        SimpleGlyph({Square}),
        // last point off the curve: a curve back to the first point closes the contour
        SimpleGlyph({{{0, 0}, {100, 0}, {100, 100, false}}}),
        // two off-curve points in a row: an implied on-curve point between them
        SimpleGlyph({{{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}}}),
        // the contour begins off the curve: it starts at its last (on-curve) point
        SimpleGlyph({{{50, 100, false}, {100, 0}, {0, 0}}}),
    };
    Loaded L(BuildFont(F));
    ASSERT_TRUE(L.ok);
    auto* G0 = L.handler.GetOutlineForGlyphID(0, 1000, 72, Enc::None);
    ASSERT_NE(G0, nullptr);
    EXPECT_EQ(Commands(G0), (std::vector<Cmd>{Cmd::otClosePath, Cmd::otLineTo, Cmd::otLineTo, Cmd::otLineTo,
                                              Cmd::otClosePath, Cmd::otAddShape}));
    // y is negated; one font unit is one device unit at this size
    EXPECT_EQ(G0->GetItem(2).Arguments[2], 100);
    EXPECT_EQ(G0->GetItem(2).Arguments[3], -100);

    auto* G1 = L.handler.GetOutlineForGlyphID(1, 1000, 72, Enc::None);
    EXPECT_EQ(Commands(G1), (std::vector<Cmd>{Cmd::otClosePath, Cmd::otLineTo, Cmd::otCurveTo, Cmd::otClosePath,
                                              Cmd::otAddShape}));
    const auto& Close = G1->GetItem(2);
    EXPECT_EQ(Close.Arguments[0], 100); // starts at the on-curve point before it
    // the quadratic through (100, 100) raised to a cubic: controls S + 2/3 (C - S), E + 2/3 (C - E)
    EXPECT_DOUBLE_EQ(Close.Arguments[2], 100);
    EXPECT_DOUBLE_EQ(Close.Arguments[3], -200.0 / 3);
    EXPECT_DOUBLE_EQ(Close.Arguments[4], 200.0 / 3);
    EXPECT_DOUBLE_EQ(Close.Arguments[5], -200.0 / 3);
    EXPECT_EQ(Close.Arguments[6], 0); // back at the first point
    EXPECT_EQ(Close.Arguments[7], 0);

    auto* G2 = L.handler.GetOutlineForGlyphID(2, 1000, 72, Enc::None);
    const auto& Implied = G2->GetItem(1);
    ASSERT_EQ(Implied.Command, Cmd::otCurveTo);
    EXPECT_EQ(Implied.Arguments[6], 50);
    EXPECT_EQ(Implied.Arguments[7], -100);

    auto Ours = ReplayOutline(L.handler.GetOutlineForGlyphID(3, 1000, 72, Enc::None));
    ASSERT_EQ(Ours.size(), 1u);
    EXPECT_EQ(Ours[0].sx, 0);
    EXPECT_EQ(Ours[0].sy, 0);
    ASSERT_EQ(Ours[0].segs.size(), 2u);
    EXPECT_EQ(Ours[0].segs[0].degree, 3);
    const std::vector<double> Cubic = {100.0 / 3, 200.0 / 3, 200.0 / 3, 200.0 / 3, 100, 0};
    for (size_t K = 0; K < Cubic.size(); ++K)
        EXPECT_NEAR(Ours[0].segs[0].pts[K], Cubic[K], 1e-9) << K;
}

TEST(TTFOutlines, ScaleCacheAndEmptyGlyphs)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), {}, SimpleGlyph({Square}), SimpleGlyph({})};
    Loaded L(BuildFont(F));
    auto* A = L.handler.GetOutlineForGlyphID(0, 50, 72, Enc::None);
    ASSERT_NE(A, nullptr);
    EXPECT_DOUBLE_EQ(A->GetItem(2).Arguments[2], 5.0); // 100 units at 50 pt, 1000 upem
    // The cache key is size and resolution: another resolution is another outline.
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(0, 50, 72, Enc::None), A);
    auto* Twice = L.handler.GetOutlineForGlyphID(0, 50, 144, Enc::None);
    ASSERT_NE(Twice, A);
    EXPECT_DOUBLE_EQ(Twice->GetItem(2).Arguments[2], 10.0);
    EXPECT_NE(L.handler.GetOutlineForGlyphID(0, 25, 72, Enc::None), A);
    // An empty glyph is nil, not the outline of the glyph after it; so is a glyph without
    // contours and an index beyond the font.
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(1, 50, 72, Enc::None), nullptr);
    EXPECT_EQ(L.handler.GetLocaTable()->FOffsets[1], TqvTrueTypeLocaTable::kEmptyGlyph);
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(3, 50, 72, Enc::None), nullptr);
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(4, 50, 72, Enc::None), nullptr);
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(-1, 50, 72, Enc::None), nullptr);
}

TEST(TTFOutlines, CompositeTransforms)
{
    FontSpec F;
    F.glyphs = {
        SimpleGlyph({Square}),
        CompositeGlyph({{0, 100, -50}}),
        CompositeGlyph({{0, -10, 0, true, {0x2000}}}), // byte offset 0xF6, scale 0.5
        CompositeGlyph({{0, 0, 0, false, {0, 0x4000, -0x4000, 0}}}), // rotation by 90 degrees
        CompositeGlyph({{1, 0, 0}, {2, 300, 0}}),                   // nested composites
        CompositeGlyph({{4, 1000, 0}}),
    };
    Loaded L(BuildFont(F));
    // A glyph asked on its own keeps its outline when a composite later uses it.
    auto* Alone = L.handler.GetOutlineForGlyphID(0, 50, 72, Enc::None);
    auto* C = L.handler.GetOutlineForGlyphID(1, 50, 72, Enc::None);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(0, 50, 72, Enc::None), Alone);
    EXPECT_EQ(Alone->GetItem(Alone->Count() - 1).Command, Cmd::otAddShape);
    const auto& T = C->GetItem(0);
    ASSERT_EQ(T.Command, Cmd::otTransform);
    const double Expected[] = {1, 0, 0, 1, 5, 2.5};
    for (int I = 0; I < 6; ++I)
        EXPECT_DOUBLE_EQ(T.Arguments[I], Expected[I]) << I;
    EXPECT_EQ(C->GetItem(C->Count() - 1).Command, Cmd::otAddShape);

    auto* H = L.handler.GetOutlineForGlyphID(2, 1000, 72, Enc::None);
    EXPECT_DOUBLE_EQ(H->GetItem(0).Arguments[0], 0.5);
    EXPECT_DOUBLE_EQ(H->GetItem(0).Arguments[4], -10);

    // Replayed in font units the components land where the font puts them.
    auto Corners = [&](int Glyph) {
        std::vector<std::pair<double, double>> P;
        for (const auto& Ct : ReplayOutline(L.handler.GetOutlineForGlyphID(Glyph, 1000, 72, Enc::None))) {
            P.emplace_back(Ct.sx, Ct.sy);
            for (const auto& S : Ct.segs)
                P.emplace_back(S.pts[0], S.pts[1]);
        }
        return P;
    };
    // x' = a x + c y, y' = b x + d y with b = 1, c = -1: (0,100) -> (-100, 0)
    auto R = Corners(3);
    ASSERT_EQ(R.size(), 5u);
    EXPECT_NEAR(R[1].first, -100, 1e-9);
    EXPECT_NEAR(R[1].second, 0, 1e-9);
    // The outer offset moves every component of the inner composite, not only its first.
    auto N = Corners(5);
    ASSERT_EQ(N.size(), 10u);
    EXPECT_NEAR(N[0].first, 1100, 1e-9);  // glyph 1 at +100, inside glyph 4, inside 5 at +1000
    EXPECT_NEAR(N[0].second, -50, 1e-9);
    EXPECT_NEAR(N[5].first, 1290, 1e-9);  // glyph 2 at +300, its own -10, scaled 0.5
    EXPECT_NEAR(N[7].first, 1340, 1e-9);
}

TEST(TTFOutlines, CompositeLoopsAndFanOutEnd)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), CompositeGlyph({{1, 0, 0}}), CompositeGlyph({{3, 0, 0}}),
                CompositeGlyph({{2, 0, 0}})};
    // Each level doubles the work: 2^40 components without a bound.
    for (int I = 0; I < 40; ++I) {
        int Below = I == 0 ? 0 : 4 + I - 1;
        F.glyphs.push_back(CompositeGlyph({{Below, 0, 0}, {Below, 10, 0}}));
    }
    Loaded L(BuildFont(F));
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(1, 50, 72, Enc::None), nullptr); // refers to itself
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(2, 50, 72, Enc::None), nullptr); // 2 -> 3 -> 2
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(4 + 39, 50, 72, Enc::None), nullptr);
    EXPECT_NE(L.handler.GetOutlineForGlyphID(4 + 3, 50, 72, Enc::None), nullptr); // 16 squares
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
}

TEST(TTFCmap, LookupsByEncoding)
{
    FontSpec F;
    F.glyphs.assign(300, SimpleGlyph({Square}));
    F.cmap = CmapTable({
        {0, 3, CmapFormat4({{0x41, 0x43, 1 - 0x41}})},                   // A..C -> 1..3
        {3, 1, CmapFormat4({{0x41, 0x41, 10 - 0x41}, {0xFFF0, 0xFFFF, 20 - 0xFFF0}})},
        {3, 1, CmapFormat6(0x42, {0, 30})},                              // later subtable, same encoding
        {3, 0, CmapFormat4({{0xF041, 0xF041, 40 - 0xF041}})},
        {1, 0, CmapFormat0({{0x41, 50}})},
        {2, 0, CmapFormat0({{0x41, 60}})},                                // platform 2 stops the records
        {3, 10, CmapFormat0({{0x41, 70}})},
    });
    Loaded L(BuildFont(F));
    ASSERT_TRUE(L.ok);
    auto& H = L.handler;
    EXPECT_EQ(H.GetSupportedEncodings(),
              (std::vector<Enc>{Enc::Unicode_2_0_BMPonly, Enc::Microsoft_Unicode_BMPonly,
                                Enc::Microsoft_Unicode_BMPonly, Enc::Microsoft_Symbol, Enc::Macintosh_Roman}));
    struct Case {
        int code;
        Enc enc;
        int glyph;
    } Cases[] = {
        {0x42, Enc::None, 2},                      // the first supported encoding
        {0x41, Enc::Microsoft_Unicode_BMPonly, 10},
        {0x43, Enc::Microsoft_Unicode_BMPonly, 30}, // the later subtable that maps it decides
        {0x42, Enc::Microsoft_Unicode_BMPonly, 0},  // mapped to 0 there: not available
        {0xFFF5, Enc::Microsoft_Unicode_BMPonly, 25}, // a segment running up to 0xFFFF
        {0xFFFF, Enc::Microsoft_Unicode_BMPonly, 0},
        {0x41, Enc::Microsoft_Symbol, 40},          // symbol fonts map bytes at 0xF000
        {0x41, Enc::Unicode_1_0, 0},
        {0x41, Enc::Macintosh_Roman, 50},
        {0x42, Enc::Macintosh_Roman, 0},
        {0x41, Enc::Microsoft_Unicode_Full, 0},     // listed after platform 2: not read
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(H.GetGlyphID(C.code, C.enc), C.glyph) << C.code << " " << int(C.enc);
        EXPECT_EQ(H.IsCharCodeAvailable(C.code, C.enc), C.glyph != 0);
    }
    EXPECT_NE(H.GetOutlineForCharCode(0x41, 50, 72, Enc::Microsoft_Symbol), nullptr);
    EXPECT_EQ(H.GetOutlineForCharCode(0x41, 50, 72, Enc::Unicode_1_0), nullptr);
}

// Of two "cmap" entries the last one that reads is the map: one that cannot be read (here at the
// very end of the data) leaves the earlier one in use.
TEST(TTFCmap, AMapThatDoesNotReadLeavesTheEarlierOne)
{
    FontSpec F;
    F.glyphs.assign(5, SimpleGlyph({Square}));
    F.cmap = CmapTable({{3, 1, CmapFormat4({{0x41, 0x43, 1 - 0x41}})}});
    F.extra["cmaq"] = Bytes(4, 0);
    Bytes Data = BuildFont(F);
    const uint32_t Tables = (uint32_t(Data[4]) << 8) | Data[5];
    bool Patched = false;
    for (uint32_t I = 0; I < Tables; ++I) {
        uint8_t* E = Data.data() + 12 + 16 * I;
        if (std::string(reinterpret_cast<char*>(E), 4) != "cmaq")
            continue;
        E[3] = 'p';
        const uint32_t At = static_cast<uint32_t>(Data.size() - 1);
        for (int B = 0; B < 4; ++B) {
            E[8 + B] = static_cast<uint8_t>(At >> (24 - 8 * B));
            E[12 + B] = B == 3 ? 1 : 0;
        }
        Patched = true;
    }
    ASSERT_TRUE(Patched);
    Loaded L(Data);
    ASSERT_TRUE(L.ok);
    EXPECT_EQ(L.handler.GetGlyphID(0x42, Enc::Microsoft_Unicode_BMPonly), 2);
    // A handler checked again on other data reads no map of the first.
    TMemoryStream Junk(Bytes(64, 0));
    EXPECT_FALSE(L.handler.Check(&Junk));
    EXPECT_EQ(L.handler.GetCmapTable(), nullptr);
}

// A code that a map sends to glyph 0 draws glyph 0 (here a real outline); a code no map holds,
// or one left at 0 in the array of format 0 or 6, still finds no glyph.
TEST(TTFCmap, CodesMappedToGlyphZeroDrawIt)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({{{0, 0}, {0, 300}, {300, 0}}}), SimpleGlyph({Square})};
    F.cmap = CmapTable({
        {3, 0, CmapFormat4({{0xF020, 0xF020, -0xF020}, {0xF041, 0xF041, 1 - 0xF041}})},
        {1, 0, CmapFormat0({{0x41, 1}})},
        {3, 1, CmapFormat6(0x20, {0, 1})},
    });
    Loaded L(BuildFont(F));
    ASSERT_TRUE(L.ok);
    auto& H = L.handler;
    const auto* Zero = H.GetOutlineForGlyphID(0, 50, 72, Enc::None);
    ASSERT_NE(Zero, nullptr);
    const struct {
        int code;
        Enc enc;
        bool mapped;
        int glyph;
    } Cases[] = {
        {0x20, Enc::Microsoft_Symbol, true, 0},  // through 0xF020
        {0x20, Enc::None, true, 0},              // the first map is the (3,0) one
        {0xF020, Enc::Microsoft_Symbol, true, 0},
        {0x41, Enc::Microsoft_Symbol, true, 1},
        {0x42, Enc::Microsoft_Symbol, false, 0}, // in no segment
        {0x20, Enc::Macintosh_Roman, false, 0},  // 0 in the format 0 array
        {0x41, Enc::Macintosh_Roman, true, 1},
        {0x20, Enc::Microsoft_Unicode_BMPonly, false, 0}, // 0 in the format 6 array
        {0x21, Enc::Microsoft_Unicode_BMPonly, true, 1},
    };
    for (const auto& C : Cases) {
        int Glyph = -1;
        EXPECT_EQ(H.FindGlyphID(C.code, C.enc, Glyph), C.mapped) << C.code << " " << int(C.enc);
        if (C.mapped)
            EXPECT_EQ(Glyph, C.glyph) << C.code << " " << int(C.enc);
        const auto* Outline = H.GetOutlineForCharCode(C.code, 50, 72, C.enc);
        EXPECT_EQ(Outline != nullptr, C.mapped) << C.code << " " << int(C.enc);
        if (Outline && C.glyph == 0)
            EXPECT_EQ(Commands(Outline), Commands(Zero)) << C.code << " " << int(C.enc);
        // Glyph 0 is still no character for the availability test.
        EXPECT_EQ(H.IsCharCodeAvailable(C.code, C.enc), C.glyph != 0) << C.code << " " << int(C.enc);
    }
}

TEST(TTFTables, NamesPostAndProperties)
{
    Bytes Name;
    Put16(Name, 0);
    Put16(Name, 3);
    Put16(Name, 6 + 36);
    // record 0: Microsoft, name ID 6, UTF-16 "Book"; record 1: Macintosh name ID 1 "Fam#0";
    // record 2: language 1028, name ID 1, which takes the Macintosh text without its "#0"
    for (int V : {3, 1, 0x409, 6, 8, 0})
        Put16(Name, V);
    for (int V : {1, 0, 0, 1, 5, 8})
        Put16(Name, V);
    for (int V : {3, 1, 1028, 1, 8, 0})
        Put16(Name, V);
    for (char C : std::string("Book")) {
        Name.push_back(0);
        Name.push_back(static_cast<uint8_t>(C));
    }
    for (char C : std::string("Fam#0"))
        Name.push_back(static_cast<uint8_t>(C));
    Bytes Post;
    Put32(Post, 0x00020000);
    for (int I = 0; I < 7; ++I)
        Put32(Post, 0);
    Put16(Post, 3);
    Put16(Post, 0);
    Put16(Post, 3);
    Put16(Post, 258);
    Post.push_back(4);
    for (char C : std::string("half"))
        Post.push_back(static_cast<uint8_t>(C));
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), SimpleGlyph({Square}), SimpleGlyph({Square})};
    F.advances = {500, 600};
    F.extra["name"] = Name;
    F.extra["post"] = Post;
    Loaded L(BuildFont(F));
    ASSERT_TRUE(L.ok);
    auto& H = L.handler;
    EXPECT_EQ(H.GetFontName(), "Book");
    ASSERT_EQ(H.GetNameTable()->FNameRecords.size(), 3u);
    EXPECT_EQ(H.GetNameTable()->FNameRecords[1].FData, "Fam#0");
    EXPECT_EQ(H.GetNameTable()->FNameRecords[2].FData, "Fam");
    EXPECT_EQ(H.GetGlyphIdNameDict(), (std::map<int, std::string>{{0, ".notdef"}, {1, "space"}, {2, "half"}}));
    EXPECT_EQ(H.GetGlyphID("half"), 2);
    EXPECT_EQ(H.GetGlyphID("Half"), 0);
    EXPECT_NE(H.GetOutlineForGlyphName("space", 50, 72, Enc::None), nullptr);
    EXPECT_EQ(H.GetOutlineForGlyphName(".notdef", 50, 72, Enc::None), nullptr); // index 0
    EXPECT_EQ(H.GetAdvanceWidth(1), 600);
    EXPECT_EQ(H.GetAdvanceWidth(2), 600); // beyond the long metrics: the last one
    auto P = H.GetAllProperties();
    EXPECT_EQ(P["PostscriptName"], "Book");
    EXPECT_EQ(P["UnitsPerEm"], "1000");
    EXPECT_EQ(P["VerticalAscent"], "0");
    EXPECT_EQ(P["TableCount"], "8");
}

TEST(TTFHostile, TruncatedAndCorruptFontsNeverCrash)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), CompositeGlyph({{0, 5, 5}}),
                SimpleGlyph({{{0, 0, false}, {10, 10, false}}, Square})};
    F.advances = {500};
    F.cmap = CmapTable({{3, 1, CmapFormat4({{0x20, 0x7E, 0}})}, {1, 0, CmapFormat0({})}});
    const Bytes Good = BuildFont(F);
    auto Exercise = [](const Bytes& Data) {
        TMemoryStream S(Data);
        TqvTTFHandler H;
        try {
            if (!H.Check(&S))
                return;
        } catch (const std::exception&) {
            return;
        }
        for (int G = -1; G < 5; ++G)
            H.GetOutlineForGlyphID(G, 50, 72, Enc::None);
        for (int C = 0; C < 0x90; ++C)
            H.GetOutlineForCharCode(C, 50, 72, Enc::None);
        H.GetAllProperties();
        H.GetAdvanceWidth(1);
    };
    // Every prefix of the font, and every byte of it set to extreme values.
    for (size_t N = 0; N <= Good.size(); ++N)
        Exercise(Bytes(Good.begin(), Good.begin() + static_cast<long>(N)));
    for (size_t I = 0; I < Good.size(); ++I)
        for (uint8_t V : {0x00, 0x7F, 0x80, 0xFF}) {
            Bytes B = Good;
            B[I] = V;
            Exercise(B);
        }
    // Directory entries that point past the data or claim huge lengths: each table is bounded
    // by the data (or left out), never read or allocated by the claimed size.
    const uint16_t NumTables = static_cast<uint16_t>(Good[4] << 8 | Good[5]);
    for (int T = 0; T < NumTables; ++T)
        for (int Field : {8, 12}) // offset, length
            for (uint32_t V : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x7FFFFFFFu, 0u}) {
                Bytes B = Good;
                size_t At = 12 + 16 * static_cast<size_t>(T) + static_cast<size_t>(Field);
                for (int K = 0; K < 4; ++K)
                    B[At + static_cast<size_t>(K)] = static_cast<uint8_t>(V >> (24 - 8 * K));
                Exercise(B);
            }
    // Decreasing end points would index outside the glyph's points.
    FontSpec Bad;
    Bytes G = SimpleGlyph({Square, Square});
    G[10] = 0;
    G[11] = 9; // first contour ends after the second
    Bad.glyphs = {G};
    Loaded L(BuildFont(Bad));
    ASSERT_TRUE(L.ok);
    EXPECT_EQ(L.handler.GetOutlineForGlyphID(0, 50, 72, Enc::None), nullptr);
}

TEST(TTFHandler, RecognitionAndBaseHandler)
{
    TMemoryStream Empty;
    TqvTTFHandler H;
    EXPECT_FALSE(H.Check(&Empty));
    // Only a table the handler knows makes a font, and only the outline tables make one it
    // takes: a lone 'name' table is refused.
    TMemoryStream Unknown(Sfnt({{"abcd", Bytes(8, 1)}}));
    TqvTTFHandler H2;
    EXPECT_FALSE(H2.Check(&Unknown));
    TMemoryStream OnlyName(Sfnt({{"name", Bytes(6, 0)}}));
    TqvTTFHandler H3;
    EXPECT_FALSE(H3.Check(&OnlyName));
    // A font without a character map draws by glyph index only.
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square})};
    TMemoryStream NoCmap(BuildFont(F));
    TqvTTFHandler H4;
    EXPECT_TRUE(H4.Check(&NoCmap));
    EXPECT_EQ(H4.GetFontType(), TqvFontType::ftTrueType);
    EXPECT_NE(H4.GetOutlineForGlyphID(0, 50, 72, Enc::None), nullptr);
    EXPECT_EQ(H4.GetOutlineForCharCode(65, 50, 72, Enc::None), nullptr);
    EXPECT_TRUE(H4.GetSupportedEncodings().empty());
    EXPECT_EQ(H4.GetGlyphID(65, Enc::None), 0);

    TqvBaseFontHandler B;
    EXPECT_EQ(B.GetFontType(), TqvFontType::ftUnknown);
    EXPECT_EQ(B.GetFontName(), "");
    EXPECT_FALSE(B.Check(&Empty));
    EXPECT_EQ(B.GetStream(), &Empty);
    EXPECT_THROW(B.GetOutlineForGlyphID(0, 50, 72, Enc::None), EAbstractError);
    EXPECT_THROW(B.Close(), EAbstractError);
}

// A program whose outline tables do not read is refused, so that an installed face draws its
// text: every table one byte away from its directory offset (as a byte lost between directory
// and tables leaves them), and each of 'head', 'maxp', 'loca' and 'glyf' missing or not what its
// tag says. Fonts without the other tables ('cmap', 'name', 'post', 'OS/2', 'hhea') are taken.
TEST(TTFHandler, ProgramsWhoseOutlineTablesDoNotReadAreRefused)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), SimpleGlyph({{{0, 0}, {0, 300}, {300, 0}}})};
    const Bytes Good = BuildFont(F);
    F.advances = {500, 600};
    F.cmap = CmapTable({{3, 1, CmapFormat4({{0x41, 0x42, -0x40}})}});
    F.extra["name"] = Bytes(6, 0);
    F.extra["post"] = PostFormat2({".notdef", "A"});
    const Bytes Full = BuildFont(F);
    auto Takes = [](const Bytes& Data) {
        TMemoryStream S(Data);
        TqvTTFHandler H;
        return H.Check(&S);
    };
    ASSERT_TRUE(Takes(Good));
    ASSERT_TRUE(Takes(Full));
    const uint16_t NumTables = static_cast<uint16_t>(Full[4] << 8 | Full[5]);
    auto Entry = [&](const Bytes& Data, const std::string& Tag) -> size_t {
        for (size_t T = 0; T < NumTables; ++T)
            if (std::string(Data.begin() + long(12 + 16 * T), Data.begin() + long(16 + 16 * T)) == Tag)
                return 12 + 16 * T;
        ADD_FAILURE() << "no " << Tag;
        return 0;
    };
    auto OffsetOf = [&](const Bytes& Data, const std::string& Tag) {
        const size_t E = Entry(Data, Tag) + 8;
        return size_t(Data[E]) << 24 | size_t(Data[E + 1]) << 16 | size_t(Data[E + 2]) << 8 | Data[E + 3];
    };
    // One byte lost before the first table.
    Bytes Shifted = Full;
    size_t First = Shifted.size();
    for (const char* Tag : {"head", "maxp", "loca", "glyf", "cmap", "hhea", "hmtx", "name", "post"})
        First = std::min(First, OffsetOf(Full, Tag));
    Shifted.erase(Shifted.begin() + long(First));
    EXPECT_FALSE(Takes(Shifted));
    // A table the directory does not list under its own tag.
    for (const char* Tag : {"head", "maxp", "loca", "glyf"}) {
        Bytes B = Full;
        B[Entry(B, Tag)] = 'x';
        EXPECT_FALSE(Takes(B)) << "without " << Tag;
    }
    for (const char* Tag : {"cmap", "name", "post", "hhea", "hmtx"}) {
        Bytes B = Full;
        B[Entry(B, Tag)] = 'x';
        EXPECT_TRUE(Takes(B)) << "without " << Tag;
    }
    // Fields that say the table is something else.
    const struct {
        const char* Tag;
        size_t At;
        Bytes Value;
    } Broken[] = {
        {"head", 12, {0, 0, 0, 0}}, // magic number
        {"head", 18, {0, 0}},       // units per em
        {"maxp", 0, {0, 2, 0, 0}},  // version
    };
    for (const auto& C : Broken) {
        Bytes B = Full;
        std::copy(C.Value.begin(), C.Value.end(), B.begin() + long(OffsetOf(B, C.Tag) + C.At));
        EXPECT_FALSE(Takes(B)) << C.Tag << " at " << C.At;
    }
    // 'maxp' 1.0 is as good as 0.5.
    Bytes Long = Full;
    const size_t Maxp = OffsetOf(Long, "maxp");
    Long[Maxp + 1] = 1;
    Long[Maxp + 2] = 0;
    EXPECT_TRUE(Takes(Long));
}

// Any loca format but 0 reads long offsets, as other readers take it: 256 is a 1 whose two bytes
// were swapped. Beyond 0 and 1 the offsets so read must cover every glyph, or the program is
// refused as one whose outline tables do not read.
TEST(TTFHandler, AnyLocaFormatButZeroReadsLongOffsets)
{
    FontSpec F;
    F.glyphs = {SimpleGlyph({Square}), SimpleGlyph({{{0, 0}, {0, 300}, {300, 0}}}), SimpleGlyph({Square})};
    const Bytes Full = BuildFont(F); // long offsets, format 1
    const uint16_t NumTables = static_cast<uint16_t>(Full[4] << 8 | Full[5]);
    auto Entry = [&](const std::string& Tag) -> size_t {
        for (size_t T = 0; T < NumTables; ++T)
            if (std::string(Full.begin() + long(12 + 16 * T), Full.begin() + long(16 + 16 * T)) == Tag)
                return 12 + 16 * T;
        ADD_FAILURE() << "no " << Tag;
        return 0;
    };
    auto Field = [&](size_t At) {
        return size_t(Full[At]) << 24 | size_t(Full[At + 1]) << 16 | size_t(Full[At + 2]) << 8 | Full[At + 3];
    };
    const size_t FormatAt = Field(Entry("head") + 8) + 50;
    const size_t LocaLengthAt = Entry("loca") + 12;
    ASSERT_EQ(Field(LocaLengthAt), 4u * (F.glyphs.size() + 1));
    Loaded Reference(Full);
    ASSERT_TRUE(Reference.ok);
    for (const Bytes& Format : {Bytes{1, 0}, Bytes{0, 2}, Bytes{0x80, 0}, Bytes{0xFF, 0xFF}}) {
        Bytes B = Full;
        std::copy(Format.begin(), Format.end(), B.begin() + long(FormatAt));
        Loaded L(B);
        ASSERT_TRUE(L.ok) << int(Format[0]) << " " << int(Format[1]);
        for (int G = 0; G < 3; ++G) {
            const TqvGlyphDrawingData* Got = L.handler.GetOutlineForGlyphID(G, 50, 72, Enc::None);
            ASSERT_NE(Got, nullptr) << G;
            EXPECT_EQ(Commands(Got), Commands(Reference.handler.GetOutlineForGlyphID(G, 50, 72, Enc::None))) << G;
        }
        // A loca of half its length holds long offsets for only half the glyphs.
        B[LocaLengthAt + 3] = static_cast<uint8_t>(2 * (F.glyphs.size() + 1));
        EXPECT_FALSE(Loaded(B).ok) << int(Format[0]) << " " << int(Format[1]);
    }
}
