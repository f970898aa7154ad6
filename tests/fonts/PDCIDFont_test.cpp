// Composite fonts and their encoding CMaps read from hand-made Type 0 dictionaries: identity and
// predefined CMaps, embedded CMaps building on others (chains and cycles), CID metrics with hostile
// ranges, the CID-to-glyph map, ToUnicode, and dictionaries missing their pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "support/FontSupport.h"
#include "support/PagesSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMapParser.h"
#include "platform/base/RtlStreams.h"

using namespace qv;
using namespace qvtest;

namespace {

// Make puts this collection into object 2 of each font it builds. A test that needs another
// collection, or a broken one, writes object 2 itself on a plain TPagesDoc.
const std::string kJapan = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";

// A Type 0 font as object 1 over a CIDFont as object 2.
struct TCIDDoc {
    // Declared before Font on purpose: members are destroyed in reverse order, so the font, which
    // was made with a pointer to this document, goes first.
    TPagesDoc Doc;
    std::unique_ptr<TqvPDFont> Font;

    // Encoding is raw PDF text, so it can be a name such as /Identity-H or a reference such as 3 0
    // R. Streams that the entries refer to have to be added to Doc before the call, as MakeFont
    // runs inside it. The result is borrowed from Font: a second Make on the same object destroys
    // the earlier font. It is null if the factory gave another class.
    TqvPDCIDFont* Make(const std::string& Encoding, const std::string& CIDFontEntries = "",
                       const std::string& Type0Entries = "", const std::string& Subtype = "CIDFontType2")
    {
        Doc.Obj(2, "<< /Type /Font /Subtype /" + Subtype + " /BaseFont /Foo " + kJapan + " " + CIDFontEntries + " >>");
        Font = TqvPDFont::MakeFont(&Doc, nullptr, "F1",
                                   Doc.Obj(1, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding " + Encoding +
                                                  " /DescendantFonts [2 0 R] " + Type0Entries + " >>"));
        return dynamic_cast<TqvPDCIDFont*>(Font.get());
    }
};

// The results of one GetNextChar call. The fields start at -1 so that an output the call leaves
// unwritten differs from the zeros that several tests expect.
struct TStep {
    int Result = -1, Processed = -1, Code = -1;
    double Dx = -1, Dy = -1, Ox = -1, Oy = -1;
};

// Index counts from 1, as GetNextChar does. The call advances nothing by itself: the caller adds
// Processed to get to the next code, as Codes does.
TStep Step(TqvPDFont& Font, const AnsiString& Text, int Index = 1)
{
    TStep s;
    // Starts non-empty so that the check below proves the call clears it: a composite font reports
    // codes and no glyph name.
    AnsiString name = "x";
    s.Result = Font.GetNextChar(Text, Index, s.Processed, s.Code, name, s.Dx, s.Dy, s.Ox, s.Oy);
    EXPECT_TRUE(name.empty());
    return s;
}

// The CIDs a font gives a whole string, with the bytes each took.
std::vector<std::pair<int, int>> Codes(TqvPDFont& Font, const AnsiString& Text)
{
    std::vector<std::pair<int, int>> out;
    // With three bytes under an identity CMap, i goes 1, 3, 4: two bytes, then the single one
    // left, then the end. Result is not looked at, so codes a font without a CMap cannot map still
    // appear, as pairs of 0 and 1.
    for (int i = 1; i <= static_cast<int>(Text.size());) {
        const TStep s = Step(Font, Text, i);
        // A step that takes no bytes would repeat forever; stopping here makes the list shorter
        // than expected, and the comparison in the test then fails.
        if (s.Processed < 1)
            break;
        out.push_back({s.Code, s.Processed});
        i += s.Processed;
    }
    return out;
}

// Wraps Body in the least PostScript the tests need, with one two-byte code space over all values.
// Use goes in before the code space, and serves for a usecmap line as well as for a CMap's own
// CIDSystemInfo.
std::string CMapText(const std::string& Body, const std::string& Use = "")
{
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap " + Use +
           " 1 begincodespacerange <0000> <FFFF> endcodespacerange " + Body + " endcmap end end";
}

} // namespace

TEST(PDCIDFont, IdentityCMapsCutTwoBytesAndKeepTheirWritingMode)
{
    for (const char* name : {"Identity-H", "IdentityH", "Identity", "Identity-V"}) {
        SCOPED_TRACE(name);
        TCIDDoc f;
        TqvPDCIDFont* font = f.Make(std::string("/") + name, "/DW 500");
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetCMap(), nullptr);
        EXPECT_TRUE(font->IsCIDFont());
        EXPECT_EQ(font->GetFontType(), CIDType2);
        const bool vertical = std::string(name) == "Identity-V";
        EXPECT_EQ(font->WritingMode(), vertical ? wmVertical : wmHorizontal);
        // The odd byte at the end is not lost or joined with anything: it becomes code 3 with one
        // byte processed. The length is given explicitly, here and below, wherever a string could
        // hold a zero byte.
        EXPECT_EQ(Codes(*font, AnsiString("\x01\x02\x03", 3)), (std::vector<std::pair<int, int>>{{0x0102, 2}, {3, 1}}));
        const TStep s = Step(*font, "\x01\x02");
        EXPECT_EQ(s.Result, 1);
        // /DW 500 is in thousandths, hence 0.5. The vertical font moves only along y, and as there
        // is no /DW2 here its advance is the default of -1000 thousandths.
        EXPECT_DOUBLE_EQ(s.Dx, vertical ? 0 : 0.5);
        EXPECT_DOUBLE_EQ(s.Dy, vertical ? -1.0 : 0);
        EXPECT_DOUBLE_EQ(font->GetCharWidth(0x102), vertical ? 0 : 0.5);
        // Outside the string nothing is processed.
        EXPECT_EQ(Step(*font, "ab", 3).Result, 0);
        EXPECT_EQ(Step(*font, "ab", 0).Processed, 0);
    }
}

TEST(PDCIDFont, HorizontalWidthsFromBothFormsOfW)
{
    struct Case {
        const char* W;
        std::vector<std::tuple<int, int, long>> Exceps; // widths in glyph units
    };
    // Broken entries cost only themselves. A name inside a list uses up no CID, so in the second
    // case 700 belongs to 6 and not 7. A range whose width is a name is dropped and reading goes
    // on at 30, and the fractional 2.5 is passed over so that 4 starts the list.
    const Case cases[] = {
        {"[1 [500 600] 10 20 300]", {{1, 1, 500}, {2, 2, 600}, {10, 20, 300}}},
        {"[5 [500 /x 700]]", {{5, 5, 500}, {6, 6, 700}}},
        {"[10 20 /x 30 [400]]", {{30, 30, 400}}},
        {"[2.5 4 [1500.0]]", {{4, 4, 1500}}},
        // Ranges past what 16-bit CIDs reach are clipped, ranges wholly outside dropped.
        {"[0 4000000000 700]", {{0, 65535, 700}}},
        {"[-5 10 300 70000 80000 1 20 10 2]", {{0, 10, 300}}},
        {"[65533 [1000 2000 3000 4000 5000]]", {{65533, 65533, 1000}, {65534, 65534, 2000}, {65535, 65535, 3000}}},
        {"[-2 [100 200 300]]", {{0, 0, 300}}},
        {"/W", {}},
        {"[1 2]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        TCIDDoc f;
        TqvPDCIDFont* font = f.Make("/Identity-H", std::string("/W ") + c.W);
        std::vector<std::tuple<int, int, long>> got;
        // Widths are stored as fractions of the font size. Scaling back and rounding to whole
        // units lets the tuples be compared exactly, without floating-point noise.
        for (const TCIDWidthExcep& e : font->GetWidths().Exceps)
            got.push_back({e.First, e.Last, std::lround(e.Width * 1000)});
        EXPECT_EQ(got, c.Exceps);
        EXPECT_EQ(font->GetWidths().nExceps, static_cast<int>(got.size()));
    }

    // The first range holding a CID wins, also across later overlapping ranges; /DW elsewhere.
    TCIDDoc f;
    // The entries in order are 10..20 at 100, 0..65535 at 900, 15 at 300, 5..12 at 400 and
    // 0..65535 at 7. CID 15 lies in four of them and takes 100 from the first; CID 5 takes 900,
    // not 400. Only -1 lies in none and falls back to /DW.
    TqvPDCIDFont* font = f.Make("/Identity-H", "/DW 250 /W [10 20 100 0 65535 900 15 [300] 5 12 400 0 3000000000 7]");
    const std::pair<int, double> want[] = {{0, 0.9},  {4, 0.9},   {5, 0.9},     {9, 0.9}, {10, 0.1},
                                           {15, 0.1}, {20, 0.1},  {21, 0.9},    {65535, 0.9}, {-1, 0.25}};
    for (auto [cid, width] : want)
        EXPECT_DOUBLE_EQ(font->GetCharWidth(cid), width) << cid;
    TCIDDoc g;
    // CID 50 is outside 100..200 and there is no /DW, so the default of 1000 thousandths applies.
    EXPECT_DOUBLE_EQ(g.Make("/Identity-H", "/W [100 200 300]")->GetCharWidth(50), 1.0);
}

TEST(PDCIDFont, VerticalMetricsFromDW2AndW2)
{
    TCIDDoc f;
    // /DW2 holds vy first and the advance second, while /W2 gives the advance first and then vx
    // and vy. Both forms of /W2 occur: a list for CID 1 and a range for 10 to 12. The two /W
    // entries show whether the fallback for vx uses a CID's own width.
    TqvPDCIDFont* font = f.Make("/Identity-V", "/DW 500 /DW2 [800 -900] /W [1 [600] 20 20 900] /W2 [1 [-500 300 880] 10 12 -700 500 880]");
    const TCIDWidths& w = font->GetWidths();
    EXPECT_DOUBLE_EQ(w.DefWidth, 0.5);
    EXPECT_DOUBLE_EQ(w.DefHeight, -0.9);
    EXPECT_DOUBLE_EQ(w.DefVY, 0.8);
    ASSERT_EQ(w.nExcepsV, 2);
    EXPECT_EQ(w.ExcepsV[1].First, 10);
    EXPECT_EQ(w.ExcepsV[1].Last, 12);
    EXPECT_DOUBLE_EQ(w.ExcepsV[1].Vx, 0.5);
    // The advance and the position vector: from /W2, else half the /W or /DW width across and
    // /DW2's vy.
    const struct {
        // Two bytes each, the first of them zero, so the length has to be passed when the
        // AnsiString is made.
        const char* Text;
        double Dy, Ox, Oy;
    } want[] = {{"\x00\x01", -0.5, 0.3, 0.88}, {"\x00\x0B", -0.7, 0.5, 0.88}, {"\x00\x02", -0.9, 0.25, 0.8},
                  {"\x00\x14", -0.9, 0.45, 0.8}};
    // CID 1 and CID 11 come from /W2. CID 2 is in neither table: half of /DW 500 gives 0.25. CID
    // 20 is only in /W: half of 900 gives 0.45, with the advance and vy still from /DW2.
    for (const auto& c : want) {
        const TStep s = Step(*font, AnsiString(c.Text, 2));
        EXPECT_DOUBLE_EQ(s.Dx, 0);
        EXPECT_DOUBLE_EQ(s.Dy, c.Dy);
        EXPECT_DOUBLE_EQ(s.Ox, c.Ox);
        EXPECT_DOUBLE_EQ(s.Oy, c.Oy);
    }
    // A vertical font has no horizontal widths to give.
    EXPECT_DOUBLE_EQ(font->GetCharWidth(1), 0);
}

TEST(PDCIDFont, PredefinedCMapsByNameWithTheirUseCMapChain)
{
    const std::string h = FindPredefinedCMap("90ms-RKSJ-H"), v = FindPredefinedCMap("90ms-RKSJ-V");
    // Missing poppler-data fails the test instead of skipping it, and the message names the folder
    // that was searched.
    ASSERT_FALSE(h.empty() || v.empty()) << "90ms-RKSJ-H/V not found under " << PredefinedCMapDir() << " (poppler-data)";
    TFileStream hs(h, TFileMode::fmOpenRead);
    // The horizontal file parsed on its own serves as the reference, so the expected CIDs come
    // from the data installed and need not be written out here.
    const TqvPDCMapParser parser(&hs);

    for (const char* name : {"90ms-RKSJ-H", "90ms-RKSJ-V"}) {
        SCOPED_TRACE(name);
        const bool vertical = std::string(name).back() == 'V';
        // ASCII is one byte, Shift-JIS lead bytes take two; the vertical map builds on the
        // horizontal one, so codes it does not change give the same CIDs.
        const AnsiString text = "A\x82\xA0" "1\x88\x9F" "\x82\x9F";
        // The same text gives different codes in the two rounds: with a font program attached the
        // codes are CIDs, and without one they are turned into Unicode through the collection's
        // UCS2 map, where there is one.
        for (bool embedded : {true, false}) {
            TCIDDoc f;
            f.Doc.CMapPath = PredefinedCMapDir() + "/";
            // The bytes are no real font. That the descriptor refers to a program at all is enough
            // to make the font count as embedded here.
            f.Doc.StreamObj(3, "<< >>", "program");
            f.Doc.Obj(4, "<< /Type /FontDescriptor /FontFile2 3 0 R >>");
            TqvPDCIDFont* font = f.Make(std::string("/") + name, embedded ? "/FontDescriptor 4 0 R" : "");
            ASSERT_NE(font->GetCMap(), nullptr);
            EXPECT_EQ(font->WritingMode(), vertical ? wmVertical : wmHorizontal);
            // The vertical file holds only its differences and names the horizontal one through
            // usecmap, which makes one used CMap; the horizontal file stands alone.
            EXPECT_EQ(font->GetCMap()->GetUsedCMapCount(), vertical ? 1 : 0);
            const auto codes = Codes(*font, text);
            // Fatal, because the checks below index the list up to 4. The eight bytes of the text
            // must be cut into exactly five codes.
            ASSERT_EQ(codes.size(), 5u);
            const std::vector<int> sizes{1, 2, 1, 2, 2};
            for (size_t i = 0; i < codes.size(); ++i)
                EXPECT_EQ(codes[i].second, sizes[i]) << i;
            if (embedded) {
                EXPECT_EQ(codes[0].first, parser.LookupRangeCID('A'));
                EXPECT_EQ(codes[1].first, parser.LookupRangeCID(0x82A0));
                EXPECT_EQ(codes[2].first, parser.LookupRangeCID('1'));
                EXPECT_EQ(codes[3].first, parser.LookupRangeCID(0x889F));
                // A vertical variant of the vertical map itself.
                EXPECT_EQ(codes[4].first, vertical ? 7918 : parser.LookupRangeCID(0x829F));
            } else if (font->GetCMap()->GetUCSParser()) {
                // Without the program the collection's UCS2 map gives Unicode: "A", "あ", "1",
                // "亜", "ぁ" (its vertical form too).
                const std::vector<std::pair<int, int>> want{{0x41, 1}, {0x3042, 2}, {0x31, 1}, {0x4E9C, 2}, {0x3041, 2}};
                EXPECT_EQ(codes, want);
            }
        }
    }

    // The folder itself, the collection's subfolder, and names that would leave the folder.
    TCIDDoc direct;
    // Cuts the found path after its last slash, so that the CMap file lies directly in CMapPath
    // with no collection folder between.
    direct.Doc.CMapPath = h.substr(0, h.rfind('/') + 1);
    EXPECT_NE(direct.Make("/90ms-RKSJ-H")->GetCMap(), nullptr);
    for (const char* bad : {"/Foo-H", "/..#2FAdobe-Japan1#2F90ms-RKSJ-H", "/.."}) {
        TCIDDoc f;
        f.Doc.CMapPath = PredefinedCMapDir() + "/";
        TqvPDCIDFont* font = f.Make(bad, "/DW 500");
        EXPECT_EQ(font->GetCMap(), nullptr) << bad;
        // With no CMap the step reports 0 yet still takes one byte, so a caller that loops over
        // the string gets to its end. The width is 0 as well, although /DW is 500.
        const TStep s = Step(*font, "\x82\xA0");
        EXPECT_EQ(s.Result, 0);
        EXPECT_EQ(s.Processed, 1);
        EXPECT_EQ(s.Code, 0);
        EXPECT_EQ(s.Dx, 0);
    }
    // Without a folder only the identity CMaps exist.
    TCIDDoc none;
    EXPECT_EQ(none.Make("/90ms-RKSJ-H")->GetCMap(), nullptr);
}

TEST(PDCIDFont, IdentityNamesAreNeverReadFromTheFolder)
{
    const std::string dir = MakeTempDir() + "/";
    // Maps every code to itself plus 7. If an identity name were read from the folder, code 0x102
    // would come out as 0x109 and give it away.
    const std::string text = CMapText("1 begincidrange <0000> <FFFF> 7 endcidrange");
    for (const char* name : {"Identity-H", "Identity-V", "Identity"})
        WriteFileBytes(dir + name, Bytes(text.begin(), text.end()));
    // The control case: the same text under an ordinary name must be read, which shows that the
    // folder and the file work. The folder holds no UCS2 map, so the CID 0x102 + 7 = 0x109 is
    // reported as it is.
    WriteFileBytes(dir + "Plain-H", Bytes(text.begin(), text.end()));
    TCIDDoc f;
    f.Doc.CMapPath = dir;
    EXPECT_EQ(Codes(*f.Make("/Identity-H"), "\x01\x02"), (std::vector<std::pair<int, int>>{{0x102, 2}}));
    TCIDDoc g;
    g.Doc.CMapPath = dir;
    EXPECT_EQ(Codes(*g.Make("/Plain-H"), "\x01\x02"), (std::vector<std::pair<int, int>>{{0x109, 2}}));
}

TEST(PDCIDFont, EmbeddedCMapsFollowUseCMapChainsAndStopAtCycles)
{
    // Stream 3 maps 0x0100..0x01FF and builds on 4, which builds on 5, which builds on 3 again.
    TCIDDoc f;
    f.Doc.StreamObj(3, "<< /Type /CMap /UseCMap 4 0 R >>", CMapText("1 begincidrange <0100> <01FF> 100 endcidrange"));
    // The 999 for 0x0100 collides with stream 3 on purpose: it must lose, as stream 3 is the CMap
    // the font names and this one is only built on.
    f.Doc.StreamObj(4, "<< /Type /CMap /UseCMap 5 0 R >>",
                    CMapText("2 begincidrange <0100> <0100> 999 <0200> <02FF> 200 endcidrange"));
    f.Doc.StreamObj(5, "<< /Type /CMap /UseCMap 3 0 R >>",
                    CMapText("1 begincidchar <0400> 5 endcidchar 1 begincidrange <0300> <03FF> 300 endcidrange"));
    // No CMapPath is set, so the codes stay CIDs. 0x0100 gives 100 from stream 3, 0x0205 gives 200
    // + 5 = 205 from stream 4, and 0x0300 and 0x0400 are found two links away in stream 5. None of
    // the three holds 0x0500.
    TqvPDCIDFont* font = f.Make("3 0 R", "/DW 1000");
    ASSERT_NE(font->GetCMap(), nullptr);
    EXPECT_EQ(font->GetCMap()->GetcMapName(), "Custom");
    EXPECT_EQ(font->GetEncodingName(), "Custom");
    // Streams 4 and 5 count; the link from 5 back to 3 is not followed, otherwise loading would
    // never end.
    EXPECT_EQ(font->GetCMap()->GetUsedCMapCount(), 2);
    // The CMap's own mappings win; single codes count like ranges; unmapped codes give 65535.
    EXPECT_EQ(Codes(*font, AnsiString("\x01\x00\x02\x05\x03\x00\x04\x00\x05\x00", 10)),
              (std::vector<std::pair<int, int>>{{100, 2}, {205, 2}, {300, 2}, {5, 2}, {65535, 2}}));

    // A stream building on itself, and a "usecmap" in the text naming a predefined CMap.
    TCIDDoc self;
    self.Doc.StreamObj(3, "<< /UseCMap 3 0 R >>", CMapText("1 begincidrange <0100> <01FF> 100 endcidrange"));
    EXPECT_EQ(self.Make("3 0 R")->GetCMap()->GetUsedCMapCount(), 0);

    const std::string h = FindPredefinedCMap("90ms-RKSJ-H");
    ASSERT_FALSE(h.empty()) << "90ms-RKSJ-H not found under " << PredefinedCMapDir() << " (poppler-data)";
    TCIDDoc named;
    named.Doc.CMapPath = PredefinedCMapDir() + "/";
    named.Doc.StreamObj(3, "<< >>", CMapText("1 begincidrange <8140> <8140> 1 endcidrange", "/90ms-RKSJ-H usecmap"));
    TqvPDCIDFont* font2 = named.Make("3 0 R");
    EXPECT_EQ(font2->GetCMap()->GetUsedCMapCount(), 1);
    // The stream's own code space would take 41 81 as one two-byte code and leave 40 over. Getting
    // A as a single byte shows that the shorter code space of the named CMap takes part in the
    // cutting.
    const auto codes = Codes(*font2, "A\x81\x40");
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].second, 1); // the code spaces of the CMap built on count
    // CID 1; drawn without a program, the font gives what Japan1's UCS2 map makes of it: the space.
    EXPECT_EQ(codes[1], std::make_pair(0x20, 2));
}

TEST(PDCIDFont, CIDToGIDMapAndToUnicode)
{
    TCIDDoc f;
    // Glyph indexes are two bytes each, high byte first: 00 07 is 7 and 01 02 is 0x102. The fifth
    // byte is half an entry and is dropped, so the map ends at CID 1.
    f.Doc.StreamObj(3, "<< >>", std::string("\x00\x07\x01\x02\x05", 5));
    f.Doc.StreamObj(4, "<< >>", CMapText("1 beginbfrange <0000> <00FF> <0041> endbfrange"));
    // Both maps are present here. The codes expected below are glyph indexes, so for this font
    // /ToUnicode does not change what GetNextChar reports.
    TqvPDCIDFont* font = f.Make("/Identity-H", "/CIDToGIDMap 3 0 R", "/ToUnicode 4 0 R");
    ASSERT_NE(font->GetCIDToGID(), nullptr);
    EXPECT_EQ(*font->GetCIDToGID(), (std::vector<uint16_t>{7, 0x102}));
    ASSERT_NE(font->GetToUnicode(), nullptr);
    // TrueType-based: glyph indexes for CIDs the map holds, the CID itself past its end.
    EXPECT_EQ(Codes(*font, AnsiString("\x00\x00\x00\x01\x00\x02", 6)),
              (std::vector<std::pair<int, int>>{{7, 2}, {0x102, 2}, {2, 2}}));

    // A CFF-based font without its program gives Unicode values through ToUnicode; with its
    // program, the CIDs.
    for (bool embedded : {false, true}) {
        TCIDDoc g;
        g.Doc.StreamObj(4, "<< >>", CMapText("1 beginbfrange <0000> <00FF> <0041> endbfrange"));
        g.Doc.StreamObj(5, "<< /Subtype /CIDFontType0C >>", "program");
        g.Doc.Obj(6, "<< /Type /FontDescriptor /FontName /Foo /FontFile3 5 0 R >>");
        // A /CIDToGIDMap that is the name /Identity needs no table, so GetCIDToGID stays null in
        // both rounds.
        TqvPDCIDFont* cff = g.Make("/Identity-H", embedded ? "/FontDescriptor 6 0 R /CIDToGIDMap /Identity" : "",
                                   "/ToUnicode 4 0 R", "CIDFontType0");
        EXPECT_EQ(cff->GetCIDToGID(), nullptr);
        EXPECT_EQ(cff->GetEmbeddingType() != etNone, embedded);
        // Code 2 lies in the bfrange and becomes 0x41 + 2 = 0x43 when there is no program. Code
        // 0x100 is one past the range's end and keeps its CID either way.
        EXPECT_EQ(Codes(*cff, AnsiString("\x00\x02\x01\x00", 4)),
                  (std::vector<std::pair<int, int>>{{embedded ? 2 : 0x43, 2}, {0x100, 2}}));
    }
}

TEST(PDCIDFont, ToUnicodeNamedIdentityIsTheIdentityMap)
{
    ASSERT_FALSE(FindPredefinedCMap("Adobe-Japan1-UCS2").empty())
        << "Adobe-Japan1-UCS2 not found under " << PredefinedCMapDir() << " (poppler-data)";
    // Fonts whose codes are Unicode name the identity map instead of writing it: each two-byte
    // code is its own UTF-16 unit, a surrogate half too.
    for (const char* name : {"/Identity-H", "/Identity-V"}) {
        SCOPED_TRACE(name);
        TCIDDoc f;
        f.Doc.CMapPath = PredefinedCMapDir() + "/";
        // CIDFontType0 without a program, so the codes go out as Unicode. The Japan1 UCS2 map is
        // within reach of this font, which is what makes the check on Codes below meaningful.
        TqvPDCIDFont* font = f.Make("/Identity-H", "", std::string("/ToUnicode ") + name, "CIDFontType0");
        const TqvPDCMapParser* map = font->GetToUnicode();
        ASSERT_NE(map, nullptr);
        for (int32_t code : {0x20, 0x41, 0x17C, 0x4E00, 0xD83D, 0xFFFF})
            EXPECT_EQ(map->GetUnicodeString(code), WideString(1, static_cast<char16_t>(code))) << code;
        // The map covers two-byte codes only; the first value beyond them gives an empty string
        // and does not wrap round to 0.
        EXPECT_TRUE(map->GetUnicodeString(0x10000).empty());
        // Drawn without a program, the codes are these characters, not the Japan1 CIDs they also are.
        EXPECT_EQ(Codes(*font, AnsiString("\x01\x7C\x4E\x00", 4)),
                  (std::vector<std::pair<int, int>>{{0x17C, 2}, {0x4E00, 2}}));
    }
    // Any other name is no map.
    for (const char* name : {"/Identity", "/UniJIS-UCS2-H", "/Foo"}) {
        // Plain /Identity is accepted as an /Encoding name but not here: only the two names with a
        // writing mode stand for the identity map.
        TCIDDoc f;
        f.Doc.CMapPath = PredefinedCMapDir() + "/";
        EXPECT_EQ(f.Make("/Identity-H", "", std::string("/ToUnicode ") + name)->GetToUnicode(), nullptr) << name;
    }
}

TEST(PDCIDFont, EmbeddedCMapsTakeTheUCS2MapOfTheCIDFontsCollection)
{
    // CID 1000 is a different character in each collection.
    const char* const orderings[] = {"GB1", "CNS1", "Japan1", "Korea1"};
    constexpr int kCID = 1000;
    std::map<std::string, int32_t> want;
    for (const char* ordering : orderings) {
        const std::string file = FindPredefinedCMap(std::string("Adobe-") + ordering + "-UCS2");
        ASSERT_FALSE(file.empty()) << ordering << " UCS2 map not found under " << PredefinedCMapDir() << " (poppler-data)";
        TFileStream in(file, TFileMode::fmOpenRead);
        // A UCS2 file has CIDs as its codes, so what GetCID returns for 1000 is a Unicode value
        // and not another CID.
        want[ordering] = TqvPDCMapParser(&in).GetCID(kCID);
        ASSERT_GT(want[ordering], 0) << ordering;
    }
    // The four values must differ, or a font that took the wrong collection's map could still pass
    // the checks below.
    ASSERT_EQ(std::set<int32_t>({want["GB1"], want["CNS1"], want["Japan1"], want["Korea1"]}).size(), 4u);

    // The CMap text names Japan1 in the dictionary form the parser reads; the CIDFont's collection
    // wins over it, and it is taken only where the CIDFont's (Identity) has no map.
    const std::string ownInfo = "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def "
                                "/Supplement 6 def end def";
    for (const char* ordering : {"GB1", "CNS1", "Japan1", "Korea1", "Identity"}) {
        for (const std::string& own : {std::string(), ownInfo}) {
            SCOPED_TRACE(std::string(ordering) + (own.empty() ? "" : ", CMap names Japan1"));
            TPagesDoc doc;
            doc.CMapPath = PredefinedCMapDir() + "/";
            // The range starts at CID 0, so code and CID are equal and the bytes 03 E8 stand for
            // CID 1000.
            doc.StreamObj(3, "<< /Type /CMap >>", CMapText("1 begincidrange <0000> <FFFF> 0 endcidrange", own));
            doc.Obj(2, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /CIDSystemInfo << /Registry "
                                   "(Adobe) /Ordering (") + ordering + ") /Supplement 0 >> >>");
            auto font = TqvPDFont::MakeFont(&doc, nullptr, "F1",
                                            doc.Obj(1, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding 3 0 R "
                                                       "/DescendantFonts [2 0 R] >>"));
            auto* cid = dynamic_cast<TqvPDCIDFont*>(font.get());
            ASSERT_NE(cid, nullptr);
            ASSERT_NE(cid->GetCMap(), nullptr);
            const bool identity = std::string(ordering) == "Identity";
            if (identity && own.empty()) {
                // No collection with a map: the CID stays.
                EXPECT_EQ(cid->GetCMap()->GetUCSParser(), nullptr);
                EXPECT_EQ(Codes(*cid, "\x03\xE8"), (std::vector<std::pair<int, int>>{{kCID, 2}}));
                continue;
            }
            ASSERT_NE(cid->GetCMap()->GetUCSParser(), nullptr);
            // The CIDFont's own ordering decides, whatever the CMap text says. Only the Identity
            // round gets here with Japan1 named in the CMap, and then that map is the expected
            // one.
            const int32_t u = want[identity ? "Japan1" : ordering];
            EXPECT_EQ(Codes(*cid, "\x03\xE8"), (std::vector<std::pair<int, int>>{{u, 2}}));
        }
    }
}

TEST(PDCIDFont, IncompleteDictionariesGiveFontsWithoutCMap)
{
    struct Case {
        const char* Type0;
        const char* CIDFont; // object 2
        TqvPDFontType Type;
    };
    // In the order listed: no /DescendantFonts, a dictionary where an array belongs, an empty
    // array, a descendant that is no CIDFont, and a reference to an object that was never added.
    // The last case has a usable CIDFont, so its type is known, but its /Encoding is a number and
    // gives no CMap.
    const Case cases[] = {
        {"<< /Subtype /Type0 /Encoding /Identity-H >>", "<< >>", UnknowType},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 2 0 R >>",
         "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (A) /Ordering (B) /Supplement 0 >> >>", UnknowType},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>", "<< >>", UnknowType},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>", "<< /Subtype /Type1 >>", UnknowType},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [9 0 R] >>", "<< >>", UnknowType},
        {"<< /Subtype /Type0 /Encoding 3 /DescendantFonts [2 0 R] >>",
         "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (A) /Ordering (B) /Supplement 1 >> >>", CIDType0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type0);
        TPagesDoc doc;
        doc.Obj(2, c.CIDFont);
        auto font = TqvPDFont::MakeFont(&doc, nullptr, "F1", doc.Obj(1, c.Type0));
        auto* cid = dynamic_cast<TqvPDCIDFont*>(font.get());
        // Even a broken Type 0 dictionary has to give a font object of the composite class, so
        // callers get fallback values and no null pointer: width 0, ascent 0.95 and code 0 for
        // each byte.
        ASSERT_NE(cid, nullptr);
        EXPECT_EQ(cid->GetFontType(), c.Type);
        EXPECT_EQ(cid->GetCMap(), nullptr);
        EXPECT_EQ(cid->GetCharWidth(1), 0);
        EXPECT_DOUBLE_EQ(cid->GetAscent(), 0.95);
        EXPECT_EQ(Codes(*cid, "ab"), (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
    }
}

TEST(PDCIDFont, IncompleteSystemInfoTakesDefaults)
{
    // A /CIDSystemInfo that is missing or broken does not stop the font: Adobe-Identity.
    for (const char* info : {"", "/CIDSystemInfo << /Registry (A) /Ordering (B) /Supplement 1.5 >>",
                             "/CIDSystemInfo << /Ordering (Japan1) >>", "/CIDSystemInfo 7"}) {
        SCOPED_TRACE(info);
        TPagesDoc doc;
        // The /W entry shows that the rest of the CIDFont is still read when its system info is
        // unusable: CID 97 must get 0.5 and not the default of 1.
        doc.Obj(2, std::string("<< /Subtype /CIDFontType0 /W [97 [500]] ") + info + " >>");
        auto font = TqvPDFont::MakeFont(&doc, nullptr, "F1",
                                        doc.Obj(1, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>"));
        auto* cid = dynamic_cast<TqvPDCIDFont*>(font.get());
        ASSERT_NE(cid, nullptr);
        EXPECT_EQ(cid->GetFontType(), CIDType0);
        ASSERT_NE(cid->GetCMap(), nullptr);
        EXPECT_EQ(cid->GetCharWidth(97), 0.5);
        // The literal is split because \x00a would be read as one hexadecimal escape. The two
        // bytes are 00 61, which is code 97.
        EXPECT_EQ(Codes(*cid, AnsiString("\x00" "a", 2)), (std::vector<std::pair<int, int>>{{97, 2}}));
    }
}

TEST(PDCIDFont, CollectionFromHexStrings)
{
    TPagesDoc doc;
    // Two encodings of a text string in one dictionary: the registry has a byte order mark and
    // two-byte units, the ordering has one byte per character. Both must be decoded before they
    // are joined into the collection's name.
    doc.Obj(2, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry <FEFF00410064006F00620065> /Ordering "
               "<4A6170616E31> /Supplement 2 >> >>");
    auto font = TqvPDFont::MakeFont(&doc, nullptr, "F1",
                                    doc.Obj(1, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>"));
    EXPECT_EQ(static_cast<TqvPDCIDFont*>(font.get())->GetCIDCollection(), "Adobe-Japan1-UCS2");
}

TEST(PDCIDFont, ProgramsLabelledAsSimpleFontsKeepTheCompositeKind)
{
    // Streams 4, 5 and 6 differ only in their /Subtype, which is what decides the type under
    // /FontFile3. Under the other two keys the key itself decides.
    const std::pair<const char*, TqvPDFontType> cases[] = {
        {"/FontFile 3 0 R", CIDType0},
        {"/FontFile2 3 0 R", CIDType2},
        {"/FontFile3 4 0 R", CIDType0C},
        {"/FontFile3 5 0 R", CIDType0COT},
        {"/FontFile3 6 0 R", CIDType2},
    };
    for (const auto& [file, type] : cases) {
        for (const char* subtype : {"CIDFontType0", "CIDFontType2"}) {
            TCIDDoc f;
            f.Doc.StreamObj(3, "<< >>", "program");
            f.Doc.StreamObj(4, "<< /Subtype /Type1C >>", "program");
            f.Doc.StreamObj(5, "<< /Subtype /OpenType >>", "program");
            f.Doc.StreamObj(6, "<< /Subtype /TrueType >>", "program");
            f.Doc.Obj(7, std::string("<< /Type /FontDescriptor ") + file + " >>");
            // The font's own /Subtype matters in one case only: an OpenType program gives
            // CIDType2OT under CIDFontType2 and CIDType0COT under CIDFontType0. In the others the
            // program overrules it, so a CIDFontType0 with /FontFile2 is CIDType2.
            const TqvPDFontType want = type == CIDType0COT && std::string(subtype) == "CIDFontType2" ? CIDType2OT : type;
            EXPECT_EQ(f.Make("/Identity-H", "/FontDescriptor 7 0 R", "", subtype)->GetFontType(), want) << file << " " << subtype;
        }
    }
}

TEST(PDCIDFont, ManyNestedWidthRangesResolveToTheFirstHolder)
{
    // Ranges k..65535 from k = 49999 down to 0: the first one holding CID x starts at min(x, 49999).
    std::string w = "[";
    // Each range contains those written before it, and its width equals its start, so the width
    // found tells which range was chosen. The huge end value is clipped to 65535.
    for (int k = 49999; k >= 0; --k)
        w += std::to_string(k) + " 4000000000 " + std::to_string(k) + " ";
    w += "]";
    TCIDDoc f;
    TqvPDCIDFont* font = f.Make("/Identity-H", "/W " + w);
    // All the ranges are kept, none merged or dropped as covered by another. CID 777 is first held
    // by the range that starts at 777, which gives 0.777; from 49999 on the very first range wins
    // with 49.999.
    EXPECT_EQ(font->GetWidths().nExceps, 50000);
    for (int cid : {0, 1, 777, 49998, 49999, 50000, 65535})
        EXPECT_NEAR(font->GetCharWidth(cid), std::min(cid, 49999) * 0.001, 1e-12) << cid;
}

namespace {

// The collection folder's encoding CMaps (not the collection's own UCS2 map).
std::vector<std::pair<std::string, std::string>> PredefinedEncodingCMaps(const std::string& Dir)
{
    std::vector<std::pair<std::string, std::string>> out; // folder, name
    for (const auto& folder : std::filesystem::directory_iterator(Dir)) {
        if (!folder.is_directory())
            continue;
        const std::string collection = folder.path().filename().string();
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = file.path().filename().string();
            // A position of 0 from rfind with start 0 means that the name begins with the prefix;
            // such files are left out.
            if (name.rfind("Adobe-", 0) == 0 || name.rfind("UCS2-", 0) == 0)
                continue;
            out.emplace_back(collection, name);
        }
    }
    // A directory iterator gives no particular order. Sorting keeps the page order and the lists
    // of misses the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Up to Count codes a CMap maps (its own entries first, then those of the map it builds on), as
// the bytes that show them: each as long as the smallest code space range holding it.
std::string SampleCodes(const std::string& Dir, const std::string& Folder, const std::string& Name, size_t Count)
{
    std::vector<std::unique_ptr<TqvPDCMapParser>> chain;
    std::string next = Name;
    // Follows the usecmap names inside the same collection folder. The limit of three files also
    // ends a chain that would lead back to itself, and a name without a file ends it early.
    for (int depth = 0; depth < 3 && !next.empty(); ++depth) {
        const std::string path = Dir + "/" + Folder + "/" + next;
        if (!std::filesystem::exists(path))
            break;
        TFileStream s(path, TFileMode::fmOpenRead);
        chain.push_back(std::make_unique<TqvPDCMapParser>(&s));
        next = chain.back()->GetUseCMap();
    }
    std::vector<TqvCodeSpaceRange> spaces;
    for (const auto& p : chain)
        spaces.insert(spaces.end(), p->GetCodeSpaces().begin(), p->GetCodeSpaces().end());
    std::vector<int64_t> codes;
    for (const auto& p : chain) {
        // Spreads the sample over the whole list instead of taking its start. With 100 ranges and
        // a Count of 24 the step is 4, which gives 25 codes; a list shorter than Count would give
        // a step of 0, hence the minimum of 1.
        const size_t step = std::max<size_t>(1, p->GetCIDList().size() / Count);
        // What is taken from a range is its first code, and at most four single codes follow from
        // each file.
        for (size_t i = 0; i < p->GetCIDList().size(); i += step)
            codes.push_back(p->GetCIDList()[i].FCIDStart);
        for (size_t i = 0; i < p->GetCodeList().size() && i < 4; ++i)
            codes.push_back(p->GetCodeList()[i].FCID);
    }
    std::string bytes;
    for (int64_t code : codes) {
        // Checked before a code is added, so with a Count of 24 the sample stops growing once it
        // is past 96 bytes and is never longer than 100.
        if (bytes.size() > 4 * Count)
            break;
        // Tries the lengths from one byte up and stops at the first that both fits the value and
        // has a code space holding it. 0x82A0 does not fit in one byte and is tried from two on. A
        // code that no length can show is left out.
        for (int n = 1; n <= 4; ++n) {
            if (code >= (int64_t{1} << (8 * n)))
                continue;
            const bool held = std::any_of(spaces.begin(), spaces.end(), [&](const TqvCodeSpaceRange& r) {
                return r.Bytes == n && r.Holds(static_cast<uint32_t>(code));
            });
            if (!held)
                continue;
            // High byte first, as codes stand in a string: 0x82A0 becomes 82 A0.
            for (int k = n - 1; k >= 0; --k)
                bytes += static_cast<char>((code >> (8 * k)) & 0xFF);
            break;
        }
    }
    return bytes;
}

std::string Hex(const std::string& Bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: as a plain char, a byte above 7F could be negative and index
    // before the digits.
    for (unsigned char c : Bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The characters of each page of mutool's structured text, in order (XML entities decoded).
std::vector<std::u32string> MutoolPageChars(const std::string& Pdf)
{
    std::string xml;
    // The structured text goes to standard output and is collected in xml. If the command fails
    // there are no pages, which the caller notices by comparing the page count.
    RunCommand("mutool draw -q -F stext -o - " + Pdf + " 2>/dev/null", &xml);
    std::vector<std::u32string> pages;
    size_t pos = 0;
    while ((pos = xml.find("<page ", pos)) != std::string::npos) {
        // The minimum turns a missing end tag into the end of the text, so the search below has a
        // bound in either case.
        const size_t end = std::min(xml.find("</page>", pos), xml.size());
        std::u32string chars;
        // The space before c keeps longer attribute names that end in c from matching. When
        // nothing more is found the position is npos, which is beyond any end and stops the loop.
        for (size_t c = xml.find(" c=\"", pos); c < end; c = xml.find(" c=\"", c + 1)) {
            const size_t q = xml.find('"', c + 4);
            std::string v = xml.substr(c + 4, q - c - 4);
            char32_t ch = 0;
            if (v.rfind("&#x", 0) == 0)
                ch = static_cast<char32_t>(std::stoul(v.substr(3), nullptr, 16));
            else if (v == "&amp;" || v == "&lt;" || v == "&gt;" || v == "&quot;" || v == "&apos;")
                ch = v == "&amp;" ? U'&' : v == "&lt;" ? U'<' : v == "&gt;" ? U'>' : v == "&quot;" ? U'"' : U'\'';
            else if (!v.empty()) {
                // One UTF-8 character.
                const auto b = static_cast<unsigned char>(v[0]);
                const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                // Keeps the payload bits of the first byte: five, four or three of them for
                // lengths of two, three or four. E3 81 82 starts with 3, then takes 6 bits from
                // each following byte, and gives 0x3042.
                ch = n == 1 ? b : b & (0xFF >> (n + 1));
                for (int k = 1; k < n && k < static_cast<int>(v.size()); ++k)
                    ch = (ch << 6) | (static_cast<unsigned char>(v[k]) & 0x3F);
            }
            chars += ch;
        }
        pages.push_back(chars);
        pos = end;
    }
    return pages;
}

} // namespace

// Every predefined encoding CMap of poppler-data cuts and maps a sample of its codes (1 to 4
// bytes, vertical maps through "usecmap") to the characters mutool reads for a font without a
// program using it.
TEST(PDCIDFont, PredefinedCMapsMapAsMutoolReadsThem)
{
    const std::string dir = PredefinedCMapDir();
    ASSERT_FALSE(dir.empty()) << "no predefined CMap folder (/usr/share/poppler/cMap, poppler-data)";
    ASSERT_TRUE(qvtest::RequireTool("mutool"));
    const auto cmaps = PredefinedEncodingCMaps(dir);
    ASSERT_GT(cmaps.size(), 100u);
    // Object numbers are positions plus one. The second entry is the page tree, left empty until
    // the loop has collected the page references.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    std::vector<std::string> samples;
    for (size_t i = 0; i < cmaps.size(); ++i) {
        const auto& [folder, name] = cmaps[i];
        samples.push_back(SampleCodes(dir, folder, name, 24));
        // The folder's name supplies both halves of the collection: Adobe-Japan1 gives the
        // registry Adobe and the ordering Japan1.
        const size_t dash = folder.find('-');
        const std::string info = "/CIDSystemInfo << /Registry (" + folder.substr(0, dash) + ") /Ordering (" +
                                 folder.substr(dash + 1) + ") /Supplement 0 >>";
        const std::string content = "BT /F1 10 Tf 10 700 Td <" + Hex(samples.back()) + "> Tj ET";
        // Each CMap adds three objects that refer to each other by number: page n, its content n +
        // 1 and its font n + 2. The first set is 3, 4 and 5. The three push_back calls have to
        // stay in this order.
        const size_t n = objects.size() + 1;
        kids += std::to_string(n) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                          std::to_string(n + 2) + " 0 R >> >> /Contents " + std::to_string(n + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // The descriptor names no font file, so a reader can only get at characters by way of the
        // collection, which is what the test compares.
        objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /QvTest /Encoding /" + name +
                          " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /QvTest " + info +
                          " /FontDescriptor << /Type /FontDescriptor /FontName /QvTest /Flags 4 /FontBBox [0 0 1000 1000]"
                          " /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >> >>] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(cmaps.size()) + " >>";
    const std::string pdf = PdfOfObjects(objects);
    const std::string file = MakeTempDir() + "/cmaps.pdf";
    WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    auto theirs = MutoolPageChars(file);
    // Page i belongs to CMap i, and the loop below indexes both lists together, so a differing
    // count has to end the test.
    ASSERT_EQ(theirs.size(), cmaps.size());

    size_t compared = 0, agreed = 0, cmapsAgreeing = 0, known = 0, unknown = 0;
    std::string misses;
    for (size_t i = 0; i < cmaps.size(); ++i) {
        const std::string& folder = cmaps[i].first;
        const size_t dash = folder.find('-');
        TPagesDoc doc;
        doc.CMapPath = dir + "/";
        doc.Obj(2, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /QvTest /CIDSystemInfo << /Registry (" +
                       folder.substr(0, dash) + ") /Ordering (" + folder.substr(dash + 1) + ") /Supplement 0 >> >>");
        auto made = TqvPDFont::MakeFont(&doc, nullptr, "F1",
                                        doc.Obj(1, "<< /Type /Font /Subtype /Type0 /BaseFont /QvTest /Encoding /" +
                                                       cmaps[i].second + " /DescendantFonts [2 0 R] >>"));
        auto* font = dynamic_cast<TqvPDCIDFont*>(made.get());
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->GetCMap(), nullptr) << cmaps[i].second;
        std::u32string ours;
        // The font has no program, so the codes are Unicode values where the collection's map has
        // one. The byte counts are not needed here.
        for (const auto& [code, bytes] : Codes(*font, samples[i]))
            ours += static_cast<char32_t>(code);
        // A debugging aid: with QV_DEBUG_CMAP set to a CMap's name, both readings and the sample's
        // bytes are printed before any filtering.
        if (getenv("QV_DEBUG_CMAP") && cmaps[i].second == getenv("QV_DEBUG_CMAP")) {
            for (char32_t c : ours)
                std::printf("%X ", unsigned(c));
            std::printf("\n");
            for (char32_t c : theirs[i])
                std::printf("%X ", unsigned(c));
            std::printf("\n%s\n", Hex(samples[i]).c_str());
        }
        // A CMap mutool does not carry reads as one-byte codes there: nothing to compare.
        if (theirs[i].size() >= 0.9 * static_cast<double>(samples[i].size()) &&
            ours.size() < 0.75 * static_cast<double>(samples[i].size())) {
            // With 20 two-byte codes the sample is 40 bytes: at least 36 characters from mutool
            // against fewer than 30 here means that it read byte by byte. Such a CMap counts
            // neither for nor against agreement.
            ++unknown;
            continue;
        }
        ++known;
        // mutool's structured text adds spaces where glyphs stand apart; spaces are left out.
        std::replace(ours.begin(), ours.end(), U'\u2002', U' ');
        // The en space is folded into the plain space on both sides first, so that the erase calls
        // remove it too.
        std::replace(theirs[i].begin(), theirs[i].end(), U'\u2002', U' ');
        std::erase(ours, U' ');
        std::erase(theirs[i], U' ');
        // Compare where both give one character per code.
        if (ours.size() != theirs[i].size()) {
            // With different lengths the characters cannot be paired up. The CMap is listed as a
            // miss and stays out of the code totals, but it still counts as known and so weighs on
            // the last check.
            misses += " " + cmaps[i].second + "(count " + std::to_string(ours.size()) + "/" +
                      std::to_string(theirs[i].size()) + ")";
            continue;
        }
        size_t same = 0;
        // U+FFFD from mutool means that it has no character for the code, so whatever stands here
        // is accepted.
        for (size_t k = 0; k < ours.size(); ++k)
            same += ours[k] == theirs[i][k] || theirs[i][k] == 0xFFFD;

        compared += ours.size();
        agreed += same;
        if (same == ours.size())
            ++cmapsAgreeing;
        else
            misses += " " + cmaps[i].second + "(" + std::to_string(same) + "/" + std::to_string(ours.size()) + ")";
    }
    std::cout << cmapsAgreeing << " of " << known << " CMaps mutool knows agree (" << unknown
              << " unknown to it); codes " << agreed << " of " << compared << "\n";
    // Guards the ratios below: if nearly all CMaps were set aside as unknown, they would rest on
    // too few samples to mean much.
    ASSERT_GT(known, 50u);
    // Code cutting gone wrong would shift every later code; what remains are the two programs'
    // different Unicode tables for some CIDs (listed).
    EXPECT_GE(agreed, 0.9 * static_cast<double>(compared)) << misses;
    // Looser than the check on codes, because one differing character makes a whole CMap disagree.
    // With 180 known CMaps, 80 have to agree completely.
    EXPECT_GE(cmapsAgreeing + 10, known / 2) << misses;
}
