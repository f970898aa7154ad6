// The CFF structure reader, the predefined data and the CFF handlers on small built fonts.
#include <gtest/gtest.h>

#include "fonts/CFFBuilder.h"
#include "fonts/CFFHandler.h"
#include "fonts/CIDFontHandler.h"
#include "fonts/OTFHandler.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;
using Enc = qvFontEngine::TqvFontEncoding;

namespace {

// A 10 20 rmoveto, 50 0 rlineto glyph; with Width, the charstring starts with it.
Bytes Glyph(int Dx = 10, int Width = -1000)
{
    Bytes B;
    if (Width != -1000)
        B.push_back(static_cast<uint8_t>(Width + 139));
    return Cat({B, {static_cast<uint8_t>(Dx + 139), 159, 21, 189, 139, 5, 14}});
}

std::unique_ptr<TqvCFFIndex> IndexOf(const Bytes& B, uint64_t* End = nullptr)
{
    TqvByteArrayReader R(std::make_shared<Bytes>(B));
    auto I = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    if (End)
        *End = R.GetPosition();
    return I;
}

struct Loaded {
    std::unique_ptr<TMemoryStream> Stream;
    TqvType1CFFHandler H;
    bool Ok = false;
    explicit Loaded(const Bytes& B, bool CID = false) : Stream(std::make_unique<TMemoryStream>(B))
    {
        H.SetIsCID(CID);
        Ok = H.Check(Stream.get());
    }
};

// The first point of an outline at scale 1 (units per em 1000, size 1000, 72 dpi).
std::pair<double, double> FirstPoint(TqvGlyphDrawingData* D)
{
    if (!D || D->Count() == 0)
        return {-1e9, -1e9};
    return {D->GetItem(0).Arguments[0], D->GetItem(0).Arguments[1]};
}

} // namespace

TEST(CFFStructure, IndexesKeepTheirObjectsAndBoundHostileCounts)
{
    uint64_t End = 0;
    auto Empty = IndexOf({0, 0, 0xAA}, &End);
    EXPECT_EQ(Empty->Count(), 0);
    EXPECT_EQ(End, 2u);

    auto Abc = IndexOf({0, 2, 1, 1, 3, 4, 'a', 'b', 'c', 0xAA}, &End);
    ASSERT_EQ(Abc->Count(), 2);
    EXPECT_EQ(Abc->GetString(0), "ab");
    EXPECT_EQ(Abc->GetString(1), "c");
    EXPECT_EQ(End, 9u);
    EXPECT_TRUE(Abc->GetBytes1(2).empty());
    EXPECT_THROW(Abc->GetBytes(2), EListError);

    // A count of 65535 over a few bytes keeps only the offsets that are there; offsets out of
    // order or past the data give empty objects; an offset size of 5 gives an empty INDEX.
    auto Huge = IndexOf({0xFF, 0xFF, 1, 1, 2, 9, 1});
    EXPECT_LE(Huge->Count(), 3);
    EXPECT_TRUE(Huge->GetBytes1(1).empty());
    EXPECT_TRUE(Huge->GetBytes1(2).empty());
    auto Backwards = IndexOf({0, 2, 1, 1, 3, 2, 'a', 'b'});
    EXPECT_EQ(Backwards->GetString(0), "ab");
    EXPECT_TRUE(Backwards->GetBytes1(1).empty());
    EXPECT_EQ(IndexOf({0, 1, 5, 0, 0, 0, 0, 1})->Count(), 0);
    auto Wide = IndexOf(CffIndex({{'x', 'y'}, {'z'}}, 4));
    EXPECT_EQ(Wide->GetString(1), "z");
}

TEST(CFFStructure, ByteArrayReaderLinesAndValues)
{
    auto Of = [](const std::string& S) { return std::make_shared<const Bytes>(S.begin(), S.end()); };
    // Lines end at LF, CR or CR LF; the terminator is not kept.
    for (const auto& [Text, Want] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"ab\r\ncd", {"ab", "cd"}}, {"ab\rcd", {"ab", "cd"}}, {"ab\n\n", {"ab", ""}}, {"", {}}}) {
        TqvByteArrayReader R(Of(Text));
        std::vector<std::string> Lines;
        while (R.HasRemaining())
            Lines.push_back(R.ReadLine());
        EXPECT_EQ(Lines, Want) << Text;
        EXPECT_EQ(R.ReadLine(), "");
        EXPECT_EQ(R.Read(), -1);
    }
    TqvByteArrayReader V(std::make_shared<const Bytes>(Bytes{0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 1, 2, 3}));
    EXPECT_EQ(V.ReadShort(), -2);
    EXPECT_EQ(V.ReadInt(), 0x01020304);
    EXPECT_EQ(V.ReadOffset(3), 66051);
    V.SetPosition(0);
    EXPECT_EQ(V.SkipBytes(7), 7u);
    EXPECT_EQ(V.ReadFully(), (Bytes{2, 3}));
    EXPECT_EQ(V.SkipBytes(5), 0u);
    EXPECT_FALSE(V.HasRemaining());
}

TEST(CFFStructure, DictOperandsAndOperators)
{
    struct Case {
        Bytes Data;
        const char* Name;
        std::vector<float> Operands;
    } Cases[] = {
        {{0x8B, 0x00}, "version", {0}},
        {{0x1C, 0xFF, 0xFF, 0x11}, "Charstrings", {-1}},
        {{0x1E, 0x1A, 0x2F, 0x0C, 0x02}, "ItalicAngle", {1.2f}},
        {{0x1E, 0xE2, 0xA2, 0x5F, 0x0C, 0x02}, "ItalicAngle", {-2.25f}},
        {{0x1E, 0x1C, 0x3F, 0x05}, "FontBBox", {1e-3f}},
        {{0xF7, 0x00, 0xFB, 0x00, 0x1D, 0x00, 0x01, 0x00, 0x00, 0x05}, "FontBBox", {108, -108, 65536}},
        {{0x0C, 0x11}, "LanguageGroup", {}},
        {{0x0C, 0x14}, "SyntheticBase", {}},
    };
    for (const auto& C : Cases) {
        TqvCFFData D = TqvCFFHeaderAndIndexReader::ReadDictData(C.Data, 0, C.Data.size());
        const TqvCFFDictEntry* E = D.GetEntry(C.Name);
        ASSERT_NE(E, nullptr) << C.Name;
        ASSERT_EQ(E->FOperands.size(), C.Operands.size()) << C.Name;
        for (size_t I = 0; I < C.Operands.size(); ++I)
            EXPECT_FLOAT_EQ(E->FOperands[I], C.Operands[I]) << C.Name;
    }
    // Offsets beyond 2^24 stay exact (a float would round 16777217 to 16777216).
    const Bytes Far = {0x1D, 0x01, 0x00, 0x00, 0x01, 0x11};
    EXPECT_EQ(TqvCFFHeaderAndIndexReader::ReadDictData(Far, 0, Far.size()).GetEntry("Charstrings")->GetOperandAsInt(0),
              16777217);
    // A reserved operator stays as an entry without operator; operands without an operator at
    // the end are dropped; the last of two entries wins.
    Bytes B = {0x8C, 0x0C, 0x0F, 0x8D, 0x00, 0x8E, 0x00, 0x8F};
    TqvCFFData D = TqvCFFHeaderAndIndexReader::ReadDictData(B, 0, B.size());
    ASSERT_EQ(D.FDictEntries.size(), 3u);
    EXPECT_EQ(D.FDictEntries[0].FOperatorKey, -1);
    EXPECT_FLOAT_EQ(D.GetEntry("version")->GetOperand(0), 3);
    // More than 48 operands keep the first 48.
    Bytes Many(100, 0x8C);
    Many.push_back(5);
    EXPECT_EQ(TqvCFFHeaderAndIndexReader::ReadDictData(Many, 0, Many.size()).GetEntry("FontBBox")->FOperands.size(), 48u);
    // A real without digits, or without digits before its exponent ("E-0396", "-E5", ".E-2"),
    // reads as 0 (other readers take such fonts); digits that make no number ("1E") are refused.
    for (const Bytes& Empty : {Bytes{0x1E, 0xFF, 0x00}, Bytes{0x1E, 0xEF, 0x00}, Bytes{0x1E, 0xAF, 0x00},
                               Bytes{0x1E, 0xC0, 0x39, 0x6F, 0x00}, Bytes{0x1E, 0xEB, 0x5F, 0x00},
                               Bytes{0x1E, 0xAC, 0x2F, 0x00}}) {
        const TqvCFFData Zero = TqvCFFHeaderAndIndexReader::ReadDictData(Empty, 0, Empty.size());
        const TqvCFFDictEntry* E = Zero.GetEntry("version");
        ASSERT_NE(E, nullptr);
        ASSERT_EQ(E->FOperands.size(), 1u);
        EXPECT_EQ(E->FOperands[0], 0.0);
    }
    Bytes Bad = {0x1E, 0x1B, 0xFF, 0x00};
    EXPECT_THROW(TqvCFFHeaderAndIndexReader::ReadDictData(Bad, 0, Bad.size()), CFFStructure::ExBadReal);
}

TEST(CFFStandardData, PredefinedStringsAndEncodings)
{
    EXPECT_STREQ(TqvCFFStandardStrings::GetName(0), ".notdef");
    EXPECT_STREQ(TqvCFFStandardStrings::GetName(34), "A");
    EXPECT_STREQ(TqvCFFStandardStrings::GetName(229), "exclamsmall");
    EXPECT_STREQ(TqvCFFStandardStrings::GetName(390), "Semibold");
    EXPECT_STREQ(TqvCFFStandardStrings::GetName(391), "");
    for (int SID = 0; SID < TqvCFFStandardStrings::Count; ++SID)
        ASSERT_EQ(TqvCFFStandardStrings::GetSID(TqvCFFStandardStrings::GetName(SID)), SID);
    EXPECT_EQ(TqvCFFStandardStrings::GetSID("nosuchglyph"), -1);
    const auto Std = TqvCFFEncoding::Standard(), Exp = TqvCFFEncoding::Expert();
    EXPECT_EQ(Std.GetSID(65), 34);
    EXPECT_EQ(Std.GetSID(161), 96);
    EXPECT_EQ(Std.GetSID(128), 0);
    EXPECT_EQ(Std.GetSID(256), -1);
    EXPECT_EQ(Exp.GetSID(0), 0);
    EXPECT_EQ(Exp.GetSID(33), 229);
    const auto Iso = TqvCFFCharset::ISOAdobe();
    EXPECT_EQ(Iso.GetSIDNamePairs().size(), 228u);
    EXPECT_EQ(Iso.GetName(228), "zcaron");
}

TEST(CFFStandardData, ExpertCharsetsEqualFontTools)
{
    std::string Out;
    if (RunCommand("/usr/bin/python3 -c 'from fontTools.cffLib import cffIExpertStrings as e, "
                   "cffExpertSubsetStrings as s; print(\" \".join(e[1:])); print(\" \".join(s[1:]))'",
                   &Out) != 0)
        FAIL() << "python3 cannot import fontTools";
    const size_t Nl = Out.find('\n');
    ASSERT_NE(Nl, std::string::npos);
    auto Names = [](const TqvCFFCharset& C) {
        std::string R;
        for (const auto& P : C.GetSIDNamePairs())
            R += (R.empty() ? "" : " ") + P.second;
        return R;
    };
    EXPECT_EQ(Names(TqvCFFCharset::Expert()), Out.substr(0, Nl));
    std::string Subset = Out.substr(Nl + 1);
    while (!Subset.empty() && Subset.back() == '\n')
        Subset.pop_back();
    EXPECT_EQ(Names(TqvCFFCharset::ExpertSubset()), Subset);
    // The SIDs are those of the predefined strings.
    EXPECT_EQ(TqvCFFCharset::Expert().GetSID("exclamsmall"), 229);
    EXPECT_EQ(TqvCFFCharset::ExpertSubset().GetName(1), "space");
}

TEST(CFFHandler, HeadersAndFontSetResources)
{
    const Bytes Font = CffFont().Build();
    struct Case {
        Bytes Header;
        bool Accepted;
    } Cases[] = {{{1, 0, 4, 4}, true}, {{2, 0, 4, 4}, false}, {{1, 0, 3, 4}, false}, {{1, 0, 4, 5}, false}};
    for (const auto& C : Cases) {
        Bytes B = Font;
        std::copy(C.Header.begin(), C.Header.end(), B.begin());
        EXPECT_EQ(Loaded(B).Ok, C.Accepted) << int(C.Header[0]) << int(C.Header[2]) << int(C.Header[3]);
    }
    EXPECT_FALSE(Loaded(Bytes()).Ok);
    const std::string Dsc = "%!PS-Adobe-3.0 Resource-FontSet\n%%DocumentNeededResources: ProcSet (FontSetInit)\n"
                            "/Test 200 StartData\n";
    Loaded Wrapped(Cat({Bytes(Dsc.begin(), Dsc.end()), Font}));
    ASSERT_TRUE(Wrapped.Ok);
    EXPECT_EQ(Wrapped.H.FontName(), "Test");
    EXPECT_EQ(Wrapped.H.GetFontType(), TqvFontType::ftCFF);
    EXPECT_EQ(Wrapped.H.Units_per_em(), 1000);
}

TEST(CFFHandler, CharsetsNameGlyphsAndCodesReachThem)
{
    CffFont F;
    F.CharStrings = {{14}, Glyph(1), Glyph(2), Glyph(3)};
    struct Case {
        const char* What;
        Bytes Charset;
        std::vector<std::string> Names; // of glyphs 1..3, "" for none
    } Cases[] = {
        {"format 0", {0, 0, 34, 0, 35, 1, 0x87}, {"A", "B", "glyph391"}},
        {"format 1", {1, 0, 34, 1, 0, 66, 0}, {"A", "B", "a"}},
        {"format 2", {2, 0, 34, 0, 2}, {"A", "B", "C"}},
        // Ranges claiming more glyphs than the font has name only the glyphs there are.
        {"long range", {2, 0, 34, 0xFF, 0xFF}, {"A", "B", "C"}},
        {"short data", {0, 0, 34}, {"A", "", ""}},
        // A name twice keeps the first glyph.
        {"duplicate", {0, 0, 34, 0, 34, 0, 35}, {"A", "A", "B"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        F.Charset = C.Charset;
        Loaded L(F.Build());
        ASSERT_TRUE(L.Ok);
        for (int G = 1; G <= 3; ++G) {
            const std::string& N = C.Names[static_cast<size_t>(G) - 1];
            if (N.empty())
                continue;
            const int First = L.H.GlyphIndexOfName(N);
            EXPECT_EQ(First, N == "A" ? 1 : G) << N;
            EXPECT_EQ(L.H.GetOutlineForGlyphName(N, 1000, 72, Enc::None), L.H.GetOutlineForGlyphIndex(First, 1000, 72));
        }
        // Without an Encoding entry code 65 is "A" through the Standard encoding, whatever the
        // charset's format.
        EXPECT_EQ(FirstPoint(L.H.GetOutlineForCharCode(65, 1000, 72, Enc::None)).first, 1.0);
        EXPECT_EQ(L.H.GetGlyphName(34), "A");
    }
    F.Charset = {3, 0, 34};
    EXPECT_FALSE(Loaded(F.Build()).Ok) << "unknown charset format";
}

// An accented glyph made by endchar's seac finds its base and accent by their standard names,
// also though the font's charstrings are kept by index and its names looked up only when asked;
// the dictionary by name holds every named glyph.
TEST(CFFHandler, AccentedGlyphsFindTheirPartsByName)
{
    CffFont F;
    const Bytes Grave = {static_cast<uint8_t>(139 + 5), 239, 21, static_cast<uint8_t>(139 + 10), 139, 5, 14};
    // 0 300 65 193 endchar: "A" with "grave" 300 units up.
    const Bytes Agrave = {139, 247, 192, 204, 247, 85, 14};
    F.CharStrings = {{14}, Glyph(10), Grave, Agrave};
    const int SidA = TqvCFFStandardStrings::GetSID("A"), SidGrave = TqvCFFStandardStrings::GetSID("grave"),
              SidAgrave = TqvCFFStandardStrings::GetSID("Agrave");
    F.Charset = {0, 0, static_cast<uint8_t>(SidA), 0, static_cast<uint8_t>(SidGrave), 0, static_cast<uint8_t>(SidAgrave)};
    Loaded L(F.Build());
    ASSERT_TRUE(L.Ok);
    TqvGlyphDrawingData* D = L.H.GetOutlineForGlyphName("Agrave", 1000, 72, Enc::None);
    ASSERT_NE(D, nullptr);
    std::vector<std::pair<double, double>> Starts;
    for (int I = 0; I < D->Count(); ++I)
        if (D->GetItem(I).Command == TqvGlyphDrawingCommand::otMoveTo)
            Starts.emplace_back(D->GetItem(I).Arguments[0], D->GetItem(I).Arguments[1]);
    // The base's contour, then the accent's, moved to its offset first.
    ASSERT_GE(Starts.size(), 2u);
    EXPECT_EQ(Starts.front(), std::make_pair(10.0, -20.0));
    EXPECT_EQ(Starts.back(), std::make_pair(5.0, -400.0));
    const auto& Dict = L.H.GetCharStringsDict();
    EXPECT_EQ(Dict.size(), 4u);
    EXPECT_EQ(Dict.at("grave"), Grave);
    EXPECT_EQ(L.H.GetGlyphIdNameDict().at(SidAgrave), "Agrave");
}

TEST(CFFHandler, EncodingsFromTheFont)
{
    CffFont F;
    F.CharStrings = {{14}, Glyph(1), Glyph(2)};
    F.Charset = {0, 0, 34, 0, 35}; // A, B
    struct Case {
        const char* What;
        Bytes Encoding;
        std::vector<std::pair<int, int>> CodeGlyph; // -1: no glyph
    } Cases[] = {
        {"format 0", {0, 2, 65, 66}, {{65, 1}, {66, 2}, {67, -1}}},
        {"format 0 reordered", {0, 2, 66, 65}, {{65, 2}, {66, 1}}},
        {"format 1", {1, 1, 97, 1}, {{97, 1}, {98, 2}, {65, -1}}},
        {"codes beyond the glyphs", {0, 4, 65, 66, 67, 68}, {{66, 2}, {67, -1}, {68, -1}}},
        {"supplement", {0x80, 1, 65, 1, 200, 0, 35}, {{65, 1}, {200, 2}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        F.Encoding = C.Encoding;
        Loaded L(F.Build());
        ASSERT_TRUE(L.Ok);
        for (auto [Code, G] : C.CodeGlyph) {
            EXPECT_EQ(L.H.GlyphIndexOfCode(Code), G) << Code;
            if (G > 0)
                EXPECT_EQ(FirstPoint(L.H.GetOutlineForCharCode(Code, 1000, 72, Enc::None)).first, G) << Code;
        }
    }
    F.Encoding = {2, 0};
    TMemoryStream S(F.Build());
    TqvType1CFFHandler H;
    EXPECT_THROW(H.Check(&S), CFFHandler::ExBadEncoding);
}

TEST(CFFHandler, OutlinesWidthsAndSubroutines)
{
    CffFont F;
    // Glyph 2 calls local subroutine 0 (biased: -107), glyph 3 global subroutine 0 and carries
    // its width inside it.
    F.LocalSubrs = {{static_cast<uint8_t>(139 + 7), 159, 21, 11}};
    F.GlobalSubrs = {{static_cast<uint8_t>(139 + 60), static_cast<uint8_t>(139 + 8), 159, 21, 11}};
    F.CharStrings = {{14}, Glyph(5, 40), {32, 10, 189, 139, 5, 14}, {32, 29, 189, 139, 5, 14}};
    F.Private = Cat({CffInt(500), {20}, CffInt(600), {21}});
    F.TopExtra = Cat({{0x1E, 0x1C, 0x3F}, {139, 139}, {0x1E, 0x1C, 0x3F}, {139, 139}, {12, 7}}); // 1e-3 matrix
    Loaded L(F.Build());
    ASSERT_TRUE(L.Ok);
    EXPECT_EQ(L.H.GetAdvanceWidth(0), 500);
    EXPECT_EQ(L.H.GetAdvanceWidth(1), 640);
    EXPECT_EQ(L.H.GetAdvanceWidth(2), 500);
    EXPECT_EQ(L.H.GetAdvanceWidth(3), 660);
    EXPECT_EQ(FirstPoint(L.H.GetOutlineForGlyphIndex(1, 1000, 72)), std::make_pair(5.0, -20.0));
    EXPECT_EQ(FirstPoint(L.H.GetOutlineForGlyphIndex(2, 1000, 72)), std::make_pair(7.0, -20.0));
    EXPECT_EQ(FirstPoint(L.H.GetOutlineForGlyphIndex(3, 1000, 72)), std::make_pair(8.0, -20.0));
    // Scale: size 50 at 144 dpi is 100 device units per em.
    EXPECT_EQ(FirstPoint(L.H.GetOutlineForGlyphIndex(1, 50, 144)), std::make_pair(0.5, -2.0));
    // One outline per glyph and size; an unknown name gives an empty outline.
    EXPECT_EQ(L.H.GetOutlineForGlyphName("space", 1000, 72, Enc::None),
              L.H.GetOutlineForGlyphName("space", 1000, 72, Enc::None));
    ASSERT_NE(L.H.GetOutlineForGlyphName("nosuch", 1000, 72, Enc::None), nullptr);
    EXPECT_EQ(L.H.GetOutlineForGlyphName("nosuch", 1000, 72, Enc::None)->Count(), 0);
    EXPECT_EQ(L.H.GetOutlineForGlyphIndex(4, 1000, 72), nullptr);
    EXPECT_EQ(L.H.GetOutlineForGlyphIndex(-1, 1000, 72), nullptr);
    const auto Props = L.H.GetAllProperties();
    EXPECT_EQ(Props.at("Glyph Count"), "4");
    EXPECT_EQ(Props.at("Units_per_em"), "1000");
    EXPECT_EQ(Props.at("FontName"), "Test");
    EXPECT_EQ(L.H.GetGlyphIdNameDict().at(1), "space");
}

TEST(CFFHandler, UnitsPerEmFromTheFontMatrix)
{
    struct Case {
        Bytes Scale; // a DICT real
        int Upem;
    } Cases[] = {
        {{0x1E, 0x1C, 0x3F}, 1000},                        // 1e-3
        {{0x1E, 0xA0, 0x00, 0x48, 0x82, 0x81, 0x25, 0xFF}, 2048}, // .00048828125
        {{0x1E, 0xA0, 0x00, 0x71, 0x42, 0x85, 0x71, 0x4F}, 1400}, // .000714285714
        {{0x8B}, 1000},                                     // 0: no usable matrix
    };
    for (const auto& C : Cases) {
        CffFont F;
        F.TopExtra = Cat({C.Scale, {139, 139}, C.Scale, {139, 139}, {12, 7}});
        Loaded L(F.Build());
        ASSERT_TRUE(L.Ok);
        EXPECT_EQ(L.H.Units_per_em(), C.Upem);
    }
}

// A glyph's points go through the whole FontMatrix (a slant, a narrower x, an offset), and in a
// CID-keyed font through its font dictionary's matrix and then the Top DICT's; a matrix that
// cannot size a glyph gives way to the usual thousandth.
TEST(CFFHandler, FontMatrixMapsEveryPoint)
{
    const struct Case {
        const char* What;
        bool CID;
        Bytes Top, FontDict;
        double X, Y; // the first point (10 20 rmoveto) at 1000 units to the em
    } Cases[] = {
        {"slanted", false, CffMatrix({0.001, 0, 0.000212557, 0.001, 0, 0}), {}, 14.25114, -20},
        {"narrower", false, CffMatrix({0.0005, 0, 0, 0.001, 0, 0}), {}, 5, -20},
        {"offset", false, CffMatrix({0.001, 0, 0, 0.001, 0.1, 0}), {}, 110, -20},
        {"mirrored", false, CffMatrix({-0.001, 0, 0, 0.001, 0, 0}), {}, -10, -20},
        {"degenerate", false, CffMatrix({0, 0, 0, 0, 0, 0}), {}, 10, -20},
        {"font dictionary alone", true, {}, CffMatrix({0.002, 0, 0, 0.002, 0, 0}), 20, -40},
        {"slanted font dictionary under a unit top", true, CffMatrix({1, 0, 0, 1, 0, 0}),
         CffMatrix({0.001, 0, 0.001, 0.001, 0, 0}), 30, -20},
        {"font dictionary, then the top", true, CffMatrix({1, 0, 0.5, 1, 0, 0}),
         CffMatrix({0.001, 0, 0, 0.002, 0, 0}), 30, -40},
        {"slanted top alone", true, CffMatrix({0.001, 0, 0.0005, 0.001, 0, 0}), {}, 20, -20},
    };
    for (const Case& C : Cases) {
        CffFont F;
        F.CID = C.CID;
        if (C.CID)
            F.Strings = {"Adobe", "Identity"};
        F.CharStrings = {{14}, Glyph(10)};
        F.TopExtra = C.Top;
        F.FontDictExtra = C.FontDict;
        Loaded L(F.Build(), C.CID);
        ASSERT_TRUE(L.Ok) << C.What;
        const auto [X, Y] = FirstPoint(L.H.GetOutlineForGlyphIndex(1, 1000, 72));
        EXPECT_NEAR(X, C.X, 1e-3) << C.What;
        EXPECT_NEAR(Y, C.Y, 1e-3) << C.What;
    }
    // The OpenType wrapping reads the same CFF data.
    CffFont F;
    F.CharStrings = {{14}, Glyph(10)};
    F.TopExtra = CffMatrix({0.001, 0, 0.000212557, 0.001, 0, 0});
    TMemoryStream Otf(OpenTypeOf({{"CFF ", F.Build()}, {"maxp", MaxpOf(2)}}));
    TqvOTFHandler O;
    ASSERT_TRUE(O.Check(&Otf));
    EXPECT_NEAR(FirstPoint(O.GetCFFHandler()->GetOutlineForGlyphIndex(1, 1000, 72)).first, 14.25114, 1e-3);
}

TEST(CFFHandler, CIDKeyedFonts)
{
    CffFont F;
    F.CID = true;
    F.Strings = {"Adobe", "Identity"};
    F.CharStrings = {{14}, Glyph(1), Glyph(2, 30)};
    F.Charset = {2, 0, 5, 0, 1}; // CIDs 5, 6
    F.LocalSubrs = {{14}};
    F.Private = Cat({CffInt(700), {20}, CffInt(100), {21}});
    const Bytes Data = F.Build();
    EXPECT_FALSE(Loaded(Data).Ok) << "a bare CFF handler takes no CID-keyed data";
    TMemoryStream S(Data);
    TqvCIDFontHandler H;
    ASSERT_TRUE(H.Check(&S));
    EXPECT_EQ(H.GetFontType(), TqvFontType::ftType1);
    EXPECT_EQ(H.NumGlyphs(), 3);
    EXPECT_EQ(FirstPoint(H.GetOutlineForGlyphID(5, 1000, 72, Enc::None)).first, 1.0);
    EXPECT_EQ(FirstPoint(H.GetOutlineForGlyphID(6, 1000, 72, Enc::None)).first, 2.0);
    EXPECT_EQ(H.GetOutlineForGlyphID(7, 1000, 72, Enc::None), nullptr);
    // CID 0 is the .notdef glyph of every CID-keyed font.
    ASSERT_NE(H.GetOutlineForGlyphID(0, 1000, 72, Enc::None), nullptr);
    EXPECT_EQ(H.GetAdvanceWidth(5), 700);
    EXPECT_EQ(H.GetAdvanceWidth(6), 130);
    EXPECT_EQ(H.GetAllProperties().at("Units_per_em"), "1000");
    H.Close();
    EXPECT_EQ(H.GetOutlineForGlyphID(5, 1000, 72, Enc::None), nullptr);

    // The same data as the "CFF " table of an OpenType font: glyphs by CID as well.
    TMemoryStream Otf(OpenTypeOf({{"CFF ", Data}, {"maxp", MaxpOf(3)}}));
    TqvOTFHandler O;
    ASSERT_TRUE(O.Check(&Otf));
    EXPECT_EQ(FirstPoint(O.GetOutlineForGlyphID(5, 1000, 72, Enc::None)).first, 1.0);
    EXPECT_EQ(FirstPoint(O.GetOutlineForGlyphID(6, 1000, 72, Enc::None)).first, 2.0);
    EXPECT_EQ(O.GetOutlineForGlyphID(7, 1000, 72, Enc::None), nullptr);

    // FDSelect naming font dictionaries that do not exist falls back to the first.
    F.FDSelect = {0, 0, 7, 200};
    TMemoryStream S2(F.Build());
    TqvCIDFontHandler H2;
    ASSERT_TRUE(H2.Check(&S2));
    EXPECT_EQ(H2.GetAdvanceWidth(6), 130);

    // CIDs out of order, one of them twice: each CID reaches its first glyph.
    F.FDSelect.clear();
    F.CharStrings = {{14}, Glyph(1), Glyph(2), Glyph(3)};
    F.Charset = {0, 0, 9, 0, 4, 0, 9};
    TMemoryStream S3(F.Build());
    TqvCIDFontHandler H3;
    ASSERT_TRUE(H3.Check(&S3));
    EXPECT_EQ(FirstPoint(H3.GetOutlineForGlyphID(9, 1000, 72, Enc::None)).first, 1.0);
    EXPECT_EQ(FirstPoint(H3.GetOutlineForGlyphID(4, 1000, 72, Enc::None)).first, 2.0);
    EXPECT_EQ(H3.GetOutlineForGlyphID(5, 1000, 72, Enc::None), nullptr);
}

TEST(CFFHandler, HostileOffsetsAndSizes)
{
    const Bytes Good = CffFont().Build();
    // Every single-byte change of a small font, and every truncation, loads or is rejected
    // without a fault.
    for (size_t I = 0; I < Good.size(); ++I) {
        for (uint8_t V : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
            Bytes B = Good;
            B[I] = V;
            try {
                Loaded L(B);
                if (L.Ok)
                    for (int G = 0; G < L.H.NumGlyphs(); ++G) {
                        L.H.GetOutlineForGlyphIndex(G, 10, 72);
                        L.H.GetAdvanceWidth(G);
                    }
            } catch (const EDolvrin&) {
            }
        }
        try {
            Loaded L(Bytes(Good.begin(), Good.begin() + static_cast<long>(I)));
        } catch (const EDolvrin&) {
        }
    }
    struct Case {
        const char* What;
        Bytes Tail;
        bool CID;
        bool Accepted;
    } Cases[] = {
        {"charstrings before the data", Cat({CffInt(-5), {17}}), false, false},
        {"charstrings past the data", Cat({CffInt(0x7FFFFFFF), {17}}), false, false},
        {"charstrings as a real", {0x1E, 0x1A, 0x5F, 17}, false, false},
        {"charset past the data", Cat({CffInt(100000), {15}}), false, false},
        {"encoding past the data", Cat({CffInt(100000), {16}}), false, true},
        {"private past the data", Cat({CffInt(10), CffInt(100000), {18}}), false, true},
        {"private of negative size", Cat({CffInt(-10), CffInt(4), {18}}), false, true},
        {"private without offset", Cat({CffInt(10), {18}}), false, true},
        {"fdarray past the data", Cat({CffInt(100000), {12, 36}}), true, true},
        {"fdselect past the data", Cat({CffInt(100000), {12, 37}}), true, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        CffFont F;
        F.CID = C.CID;
        F.CharStrings = {{14}, Glyph(1)};
        F.TopTail = C.Tail;
        Loaded L(F.Build(), C.CID);
        EXPECT_EQ(L.Ok, C.Accepted);
        if (L.Ok)
            EXPECT_NE(L.H.GetOutlineForGlyphIndex(1, 10, 72), nullptr);
    }
    // Local subroutines far outside the data.
    CffFont F;
    F.Private = Cat({CffInt(0x7FFFFFFF), {19}, CffInt(0), {20}});
    EXPECT_TRUE(Loaded(F.Build()).Ok);
}

TEST(OTFHandler, AcceptsOpenTypeWithCFFOutlinesOnly)
{
    CffFont F;
    F.CharStrings = {{14}, Glyph(3)};
    const Bytes Cff = F.Build();
    struct Case {
        const char* What;
        Bytes Data;
        bool Accepted;
    } Cases[] = {
        {"OTTO with maxp", OpenTypeOf({{"CFF ", Cff}, {"maxp", MaxpOf(2)}}), true},
        {"OTTO with only CFF", OpenTypeOf({{"CFF ", Cff}}), false},
        {"TrueType tag", [&] { Bytes B = OpenTypeOf({{"CFF ", Cff}, {"maxp", MaxpOf(2)}}); B[0] = 0; B[1] = 1; B[2] = 0; B[3] = 0; return B; }(), false},
        {"directory up to the end", OpenTypeOf({{"maxp", {}}}), false},
        {"short", {'O', 'T', 'T'}, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TMemoryStream S(C.Data);
        TqvOTFHandler H;
        EXPECT_EQ(H.Check(&S), C.Accepted);
        if (C.Accepted) {
            EXPECT_EQ(H.GetFontType(), TqvFontType::ftTrueType);
            EXPECT_EQ(FirstPoint(H.GetOutlineForGlyphName("space", 1000, 72, Enc::None)).first, 3.0);
            EXPECT_EQ(FirstPoint(H.GetOutlineForCharCode(32, 1000, 72, Enc::None)).first, 3.0);
        }
    }
    // A CFF table that cannot be read (or none at all) is refused as a bare CFF program is, by
    // this handler, by the TrueType one and so by the engine: the font then falls back to an
    // installed face rather than showing nothing.
    Bytes Broken = Cff;
    Broken[0] = 9;
    for (const Bytes& Otf : {OpenTypeOf({{"CFF ", Broken}, {"maxp", MaxpOf(2)}}), OpenTypeOf({{"maxp", MaxpOf(2)}, {"name", {0, 0, 0, 0}}})}) {
        TMemoryStream S(Otf);
        TqvOTFHandler H;
        EXPECT_FALSE(H.Check(&S));
        TqvTTFHandler T;
        EXPECT_FALSE(T.Check(&S));
        EXPECT_EQ(TqvFontEngine::MakeHandler(&S), nullptr);
    }
    TMemoryStream Bare(Broken);
    EXPECT_EQ(TqvFontEngine::MakeHandler(&Bare), nullptr);
}
