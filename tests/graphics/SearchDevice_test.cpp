// The text search device: hand-made pages displayed through it, checked for the line texts and
// the character rectangles, and for what is left out (code 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "graphics/PDSearchDev.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

std::string Stream(const std::string& Dict, const std::string& Data)
{
    return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// /F1 Helvetica, /F2 a TrueType font whose ToUnicode maps A to B and B to "ff", /F3 Helvetica
// with A named eacute and the same ToUnicode map, /T3 a Type 3 font drawing a
// square for "a", /Fm a form showing "Form" at its origin under a translation of (100, 0), /T4
// the font dictionary Type3 (its glyph "a" is object 9).
std::string TextPdf(const std::string& Content, const std::string& PageEntries, const std::string& Type3)
{
    const std::string t3glyph = "0 0 1000 1000 re f";
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
        "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0042> <42> <00660066> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + PageEntries +
            " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 11 0 R /T3 8 0 R /T4 12 0 R >> "
            "/XObject << /Fm 10 0 R >> >> /Contents 4 0 R >>",
        Stream("", Content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 65 /LastChar 66 /Widths [600 600] "
        "/ToUnicode 7 0 R >>",
        Stream("", cmap),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] >>",
        Stream("", t3glyph),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Matrix [1 0 0 1 100 0] "
               "/Resources << /Font << /F1 5 0 R >> >>",
               "BT /F1 10 Tf 0 0 Td (Form) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /eacute] >> "
        "/ToUnicode 7 0 R >>",
        Type3.empty() ? "null" : Type3,
    };
    return qvtest::PdfOfObjects(objects);
}

class SearchDevice : public ::testing::Test {
protected:
    // Displays the page through a search device as the search functions do.
    void Run(const std::string& Content, const std::string& Entries = "/MediaBox [0 0 612 792]",
             bool Formatting = false, bool Trim = false)
    {
        const std::string file = qvtest::MakeTempDir() + "/search.pdf";
        const std::string pdf = TextPdf(Content, Entries, Type3);
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(file);
        TqvPDPage* page = Doc.GetPage(1);
        ASSERT_NE(page, nullptr);
        TqvSearchDevice dev(&List);
        dev.SetMaintainTableAndColumn(Formatting);
        dev.SetTrimSpaces(Trim);
        page->Display(&dev, 72, 72, 0, true, false, false, false);
        Items = dev.GetTJCount();
        for (int64_t i = 0; i < List.GetCount(); ++i) {
            auto* line = dynamic_cast<TqvLine*>(List.GetObject(i));
            ASSERT_NE(line, nullptr);
            ASSERT_EQ(static_cast<int64_t>(line->GetText().size()), line->GetRectSize());
            Lines.push_back(WideToUtf8(List.GetString(i)));
        }
    }
    // Rectangle of character N (from 0) of line L.
    const TqvPDRect& Rect(int64_t L, int64_t N)
    {
        static const TqvPDRect none;
        auto* line = dynamic_cast<TqvLine*>(List.GetObject(L));
        const TqvPDRect* r = line ? line->GetRect(N) : nullptr;
        EXPECT_NE(r, nullptr) << L << " " << N;
        return r ? *r : none;
    }

    // The font /T4 of the page.
    std::string Type3;
    TqvPDDocument Doc;
    TqvWideStringList List;
    std::vector<std::string> Lines;
    int64_t Items = 0;
};

using Strings = std::vector<std::string>;

TEST_F(SearchDevice, TwoLinesWithGlyphBoxes)
{
    Run("BT /F1 12 Tf 100 700 Td (Hello) Tj 0 -14 Td (World) Tj ET");
    EXPECT_EQ(Lines, (Strings{"Hello", "World"}));
    EXPECT_EQ(Items, 2);
    // H is 722 units wide; the box spans the baseline (y 92 from the top) from descent to ascent.
    const TqvPDRect& h = Rect(0, 0);
    EXPECT_NEAR(h.GetLeft(), 100, 1e-6);
    EXPECT_NEAR(h.GetRight(), 100 + 0.722 * 12, 1e-6);
    EXPECT_LT(h.GetTop(), 92 - 6);
    EXPECT_GT(h.GetBottom(), 92);
    EXPECT_NEAR(Rect(0, 1).GetLeft(), h.GetRight(), 1e-6);
    EXPECT_NEAR(Rect(1, 0).GetTop(), h.GetTop() + 14, 1e-6);
    TRect r;
    ASSERT_TRUE(GetLineCharRect(&List, 0, 1, r));
    EXPECT_EQ(r.Left, 100);
    EXPECT_EQ(r.Right, 109);
}

TEST_F(SearchDevice, ItemsFollowTextPositioning)
{
    const struct {
        const char* Content;
        Strings Lines;
        int64_t Items;
    } cases[] = {
        // Kerning numbers alone do not start an item.
        {"BT /F1 12 Tf 100 700 Td [(Hel) -20 (lo)] TJ ET", {"Hello"}, 1},
        // A wide kern leaves a gap the analysis fills with a space.
        {"BT /F1 12 Tf 100 700 Td [(Hello) -600 (World)] TJ ET", {"Hello World"}, 1},
        // A leading full stop, comma or space continues the previous item.
        {"BT /F1 12 Tf 100 700 Td (Hello) Tj 27 0 Td (. World) Tj ET", {"Hello. World"}, 2},
        // Two words on one baseline shown apart.
        {"BT /F1 12 Tf 100 700 Td (Hello) Tj 32 0 Td (World) Tj ET", {"Hello World"}, 2},
        // Three space widths apart they are two lines.
        {"BT /F1 12 Tf 100 700 Td (Hello) Tj 40 0 Td (World) Tj ET", {"Hello", "World"}, 2},
        // Lines come top to bottom whatever the order they were shown in.
        {"BT /F1 12 Tf 100 600 Td (Lower) Tj 0 100 Td (Upper) Tj ET", {"Upper", "Lower"}, 2},
        // Code 0 that maps to nothing is never recorded; Type 3 glyphs are recorded by their names.
        {"BT /F1 12 Tf 100 700 Td (A\\000B) Tj /T3 12 Tf 0 -20 Td (aaa) Tj ET", {"AB", "aaa"}, 2},
        // ToUnicode replaces codes; a longer value (a ligature) gives all its characters.
        {"BT /F2 12 Tf 100 700 Td (AAB) Tj ET", {"BBff"}, 1},
        // It is keyed by the bytes shown, also where the font reports a glyph name's value, and
        // past zero bytes the interpreter drops.
        {"BT /F3 12 Tf 100 700 Td (\\000A\\000A) Tj ET", {"BB"}, 1},
        // Text of a form is collected where the form puts it.
        {"BT /F1 10 Tf 10 700 Td (Page) Tj ET /Fm Do", {"Page", "Form"}, 2},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        List.Clear();
        Lines.clear();
        Run(c.Content);
        EXPECT_EQ(Lines, c.Lines) << c.Content;
        EXPECT_EQ(Items, c.Items) << c.Content;
    }
}

TEST_F(SearchDevice, FormTextTakesFormMatrix)
{
    Run("/Fm Do");
    ASSERT_EQ(Lines, (Strings{"Form"}));
    EXPECT_NEAR(Rect(0, 0).GetLeft(), 100, 1e-6);
}

TEST_F(SearchDevice, ColumnsAndFormatting)
{
    const std::string columns = "BT /F1 12 Tf 50 700 Td (Left one) Tj 300 0 Td (Right one) Tj "
                                "-300 -14 Td (Left two) Tj 300 0 Td (Right two) Tj ET";
    Run(columns);
    EXPECT_EQ(Lines, (Strings{"Left one", "Right one", "Left two", "Right two"}));
    List.Clear();
    Lines.clear();
    Run(columns, "/MediaBox [0 0 612 792]", true);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].substr(0, 8), "Left one");
    EXPECT_NE(Lines[0].find("Right one"), std::string::npos);
}

TEST_F(SearchDevice, TrimSpacesDropsSpaceCharacters)
{
    Run("BT /F1 12 Tf 100 700 Td (ab  cd) Tj ET", "/MediaBox [0 0 612 792]", false, true);
    // The gap the spaces left is wide enough for the analysis to put one back.
    EXPECT_EQ(Lines, (Strings{"ab cd"}));
    List.Clear();
    Lines.clear();
    Run("BT /F1 12 Tf 100 700 Td (a   b) Tj ET", "/MediaBox [0 0 612 792]", false, false);
    EXPECT_EQ(Lines, (Strings{"a   b"}));
}

TEST_F(SearchDevice, InvisibleTextGetsGlyphBoxes)
{
    Run("BT /F1 12 Tf 100 700 Td (AB) Tj 3 Tr (CD) Tj ET");
    ASSERT_EQ(Lines, (Strings{"ABCD"}));
    const TqvPDRect& b = Rect(0, 1);
    const TqvPDRect& c = Rect(0, 2);
    EXPECT_NEAR(c.GetLeft(), b.GetRight(), 1e-6);
    EXPECT_NEAR(c.GetRight() - c.GetLeft(), 0.722 * 12, 1e-6);
    EXPECT_NEAR(c.GetTop(), b.GetTop(), 1e-6);
    EXPECT_NEAR(Rect(0, 3).GetLeft(), c.GetRight(), 1e-6);
}

TEST_F(SearchDevice, Type3GlyphsTakeTheFontBoxThroughTheFontMatrix)
{
    Run("BT /T3 10 Tf 100 700 Td (aa) Tj ET");
    ASSERT_EQ(Lines, (Strings{"aa"}));
    // Glyph space 0..1000 on both axes is one text unit: 10 points from the baseline (92) up.
    const TqvPDRect& a = Rect(0, 0);
    EXPECT_NEAR(a.GetLeft(), 100, 1e-6);
    EXPECT_NEAR(a.GetRight(), 110, 1e-6);
    EXPECT_NEAR(a.GetTop(), 82, 1e-6);
    EXPECT_NEAR(a.GetBottom(), 92, 1e-6);
    EXPECT_NEAR(Rect(0, 1).GetLeft(), 110, 1e-6);
}

TEST_F(SearchDevice, Type3GlyphsTakeTheFontBoxThroughAnyFontMatrix)
{
    const struct {
        const char* Name;
        const char* Matrix;
        const char* Box;
        int Width;
        const char* TextMatrix;
        double Top, Bottom;
    } cases[] = {
        // Glyph space upside down and as large as text space, the text matrix turning it back:
        // y 57 of the box stands 0.2 * 57 over the baseline (792 - 700 = 92 from the top).
        {"flipped unit matrix", "1 0 0 -1 0 0", "-4 -18 51 57", 50, "0.2 0 0 -0.2 100 700", 92 - 11.4, 92 + 3.6},
        {"a hundredth", "0.01 0 0 0.01 0 0", "0 -20 100 80", 100, "10 0 0 10 100 700", 92 - 8, 92 + 2},
        // A box of no height says nothing: a usual ascent and descent of the em the widths give
        // (a mean advance of 50 units is half an em).
        {"unit matrix, empty box", "1 0 0 1 0 0", "0 0 0 0", 50, "0.2 0 0 0.2 100 700", 92 - 16, 92 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Type3 = std::string("<< /Type /Font /Subtype /Type3 /FontBBox [") + c.Box + "] /FontMatrix [" + c.Matrix +
                "] /CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                "/LastChar 97 /Widths [" + std::to_string(c.Width) + "] >>";
        List.Clear();
        Lines.clear();
        Run(std::string("BT /T4 1 Tf ") + c.TextMatrix + " Tm (aa) Tj ET");
        ASSERT_EQ(Lines, (Strings{"aa"}));
        const TqvPDRect& a = Rect(0, 0);
        EXPECT_NEAR(a.GetLeft(), 100, 1e-6);
        EXPECT_NEAR(a.GetRight(), 110, 1e-6);
        EXPECT_NEAR(a.GetTop(), c.Top, 1e-6);
        EXPECT_NEAR(a.GetBottom(), c.Bottom, 1e-6);
        EXPECT_NEAR(Rect(0, 1).GetLeft(), 110, 1e-6);
    }
}

TEST_F(SearchDevice, TurnedTextKeepsItsOrderAndPageBoxes)
{
    // Reading upwards at x 300, then a line turned upside down.
    Run("BT /F1 10 Tf 0 1 -1 0 300 300 Tm (Up here) Tj -1 0 0 -1 400 500 Tm (Down) Tj ET");
    ASSERT_EQ(Lines, (Strings{"Up here", "Down"}));
    // U stands on its side: its box runs up the page from y 792 - 300 = 492.
    const TqvPDRect& u = Rect(0, 0);
    EXPECT_NEAR(u.GetBottom(), 492, 1e-6);
    EXPECT_NEAR(u.GetTop(), 492 - 0.722 * 10, 1e-6);
    EXPECT_LT(u.GetLeft(), 300);
    EXPECT_GT(u.GetRight(), 300);
    EXPECT_LT(Rect(0, 1).GetBottom(), u.GetTop() + 1e-6);
    // D of the upside-down line lies left of x 400.
    EXPECT_NEAR(Rect(1, 0).GetRight(), 400, 1e-6);
}

// An accent placed by a text matrix of its own back over its letter and a little raised (as
// writers build letters their font lacks) continues the word on its line; a letter placed the
// same way on the next line down starts a line of its own.
TEST_F(SearchDevice, GlyphPlacedBackOverItsLetterContinuesTheWord)
{
    // "caf" is 16.008 wide, e 6.672: the acute (4 wide) at 117.3 lies over the e.
    Run("BT /F1 12 Tf 1 0 0 1 100 700 Tm (caf) Tj 1 0 0 1 116.008 700 Tm (e) Tj 1 0 0 1 117.3 702.5 Tm (\\264) Tj "
        "1 0 0 1 122.68 700 Tm (s) Tj 1 0 0 1 117.3 686 Tm (x) Tj ET");
    EXPECT_EQ(Lines, (Strings{"cafe\u00b4s", "x"}));
    // caf, the e placed where it ends with its accent and the s placed after them are one run;
    // x on the next line another.
    EXPECT_EQ(Items, 2);
    // The accent keeps its own box.
    EXPECT_NEAR(Rect(0, 4).GetLeft(), 117.3, 1e-6);
    EXPECT_NEAR(Rect(0, 4).GetBottom(), Rect(0, 3).GetBottom() - 2.5, 1e-6);
}

// Bold faked by drawing each glyph, or a word, a second time a little to the side reads once, as
// pdftotext reads it; letters repeated side by side and the letters of one ligature glyph stay
// (/F2 shows B as "ff").
TEST_F(SearchDevice, GlyphsDrawnAgainOverThemselvesReadOnce)
{
    // Helvetica 12: G 9.336, o 6.672, A 8.004; /F2's B 7.2.
    Run("BT /F1 12 Tf 1 0 0 1 100 700 Tm (G) Tj 1 0 0 1 100.4 700 Tm (G) Tj 1 0 0 1 109.336 700 Tm (o) Tj "
        "1 0 0 1 109.7 700.2 Tm (o) Tj 1 0 0 1 100 680 Tm (A) Tj 1 0 0 1 100.3 680 Tm (A) Tj (ll) Tj "
        "/F2 12 Tf 1 0 0 1 100 660 Tm (B) Tj 1 0 0 1 100.3 660 Tm (B) Tj 1 0 0 1 100 640 Tm (BB) Tj ET");
    EXPECT_EQ(Lines, (Strings{"Go", "All", "ff", "ffff"}));
}

// Text drawn again over itself in other runs reads once, as one copy reads: a label drawn glyph by
// glyph first in white (a halo), a word drawn in two pieces and the pieces again, a caption drawn in
// kerned pieces and then again whole with its spaces, a word drawn again in a later text object a
// little to the side (a shadow).
TEST_F(SearchDevice, TextDrawnTwiceInOtherRunsReadsOnce)
{
    const struct {
        const char* Content;
        Strings Lines;
    } cases[] = {
        // Helvetica 10: M 8.33, u and n 5.56.
        {"1 1 1 rg BT /F1 10 Tf 1 0 0 1 100 700 Tm (M) Tj 8.33 0 Td (u) Tj 5.56 0 Td (n) Tj 5.56 0 Td (i) Tj ET "
         "0 g BT /F1 10 Tf 1 0 0 1 100 700 Tm (M) Tj 8.33 0 Td (u) Tj 5.56 0 Td (n) Tj 5.56 0 Td (i) Tj ET",
         {"Muni"}},
        // Helvetica 12: "ab" 13.344.
        {"BT /F1 12 Tf 100 700 Td (ab) Tj ET BT /F1 12 Tf 113.344 700 Td (cd) Tj ET "
         "BT /F1 12 Tf 100 700 Td (ab) Tj ET BT /F1 12 Tf 113.344 700 Td (cd) Tj ET",
         {"abcd"}},
        // The kerned gaps are a space wide (278), as the spaces of the whole caption.
        {"q 100 700 200 2 re W n BT /F1 10 Tf 100 700 Td [(AVERAGE) -278 (of) -278 (\\() -278 (3\\))] TJ ET Q "
         "q 100 702 200 10 re W n BT /F1 10 Tf 100 700 Td (AVERAGE of \\( 3\\)) Tj ET Q",
         {"AVERAGE of ( 3)"}},
        {"BT /F1 12 Tf 100 700 Td (Shadow) Tj ET BT /F1 12 Tf 100.6 699.4 Td (Shadow) Tj ET", {"Shadow"}},
        // Glyph by glyph with a word's gap left undrawn, twice (Helvetica 12: I 3.336, s 6, a 6.672).
        {"1 1 1 rg BT /F1 12 Tf 100 700 Td (I) Tj 3.336 0 Td 3.336 0 Td (s) Tj 6 0 Td (a) Tj ET "
         "0 g BT /F1 12 Tf 100 700 Td (I) Tj 3.336 0 Td 3.336 0 Td (s) Tj 6 0 Td (a) Tj ET",
         {"I sa"}},
    };
    for (const auto& c : cases) {
        List.Clear();
        Lines.clear();
        Run(c.Content);
        EXPECT_EQ(Lines, c.Lines) << c.Content;
    }
}

// What only looks like a copy stays: letters repeated in a word, letters placed one advance apart
// (a monospaced table) or squeezed to half an advance, an accent drawn back over its letter, and a
// word of an overlay that starts with the letter another word has at the same place.
TEST_F(SearchDevice, RepeatedLettersAndOverlaysAreNoCopies)
{
    const struct {
        const char* Content;
        Strings Lines;
    } cases[] = {
        {"BT /F1 12 Tf 100 700 Td (Mississippi llama 1000) Tj ET", {"Mississippi llama 1000"}},
        // Helvetica 10: a 5.56, l 2.22.
        {"BT /F1 10 Tf 100 700 Td (a) Tj 5.56 0 Td (a) Tj 5.56 0 Td (a) Tj ET", {"aaa"}},
        {"BT /F1 10 Tf 100 700 Td 30 Tz (llll) Tj 100 Tz -1.11 Tc 0 -20 Td (ll) Tj ET", {"llll", "ll"}},
        // e then the acute accent (WinAnsi 0xB4) moved back onto it.
        {"BT /F1 10 Tf 100 700 Td [(e) 556 (\264)] TJ ET", {"e\u00B4"}},
        {"BT /F1 24 Tf 72 700 Td (Page 1) Tj ET BT /F1 24 Tf 72 700 Td (Potato) Tj ET", {"Page 1 Potato"}},
        // A value drawn glyph by glyph over another that shares all but one digit with it, and an
        // invisible text layer under ink that differs in one letter: each run reads whole, never
        // letters picked out of the other (Helvetica 12: T 7.332, o a h e b and digits 6.672,
        // t and colon 3.336, l 2.664).
        {"BT /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (o) Tj 6.672 0 Td (t) Tj 3.336 0 Td (a) Tj 6.672 0 Td (l) Tj "
         "2.664 0 Td (:) Tj 6.672 0 Td (1) Tj 6.672 0 Td (0) Tj 6.672 0 Td (0) Tj ET 1 g 28 96 90 16 re f 0 g "
         "BT /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (o) Tj 6.672 0 Td (t) Tj 3.336 0 Td (a) Tj 6.672 0 Td (l) Tj "
         "2.664 0 Td (:) Tj 6.672 0 Td (1) Tj 6.672 0 Td (5) Tj 6.672 0 Td (0) Tj ET",
         {"Total: 100 Total: 150"}},
        {"BT 3 Tr /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (b) Tj 6.672 0 Td (e) Tj ET "
         "BT 0 Tr /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (h) Tj 6.672 0 Td (e) Tj ET",
         {"Tbe The"}},
        // Every glyph of the third run lies over its like, but T and h over two other runs': no
        // copy of either.
        {"BT 3 Tr /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (b) Tj 6.672 0 Td (e) Tj ET "
         "BT /F1 12 Tf 30 100 Td (X) Tj 7.332 0 Td (h) Tj 6.672 0 Td (e) Tj ET "
         "BT /F1 12 Tf 30 100 Td (T) Tj 7.332 0 Td (h) Tj 6.672 0 Td (e) Tj ET",
         {"Tbe Xhe The"}},
    };
    for (const auto& c : cases) {
        List.Clear();
        Lines.clear();
        Run(c.Content);
        EXPECT_EQ(Lines, c.Lines) << c.Content;
    }
}

// Plain mode: a marker raised after a word in a smaller size, and the comma after it shown on the
// line's baseline, stay on the word's line, as pdftotext reads them; the comma opens an item of
// its own rather than giving the marker the line's full height.
TEST_F(SearchDevice, PunctuationAfterARaisedMarkerStaysOnItsLine)
{
    // Helvetica 11: "Gal" 17.116; the marker "1" at 7 is 3.892 wide.
    Run("BT /F1 11 Tf 1 0 0 1 100 700 Tm (Gal) Tj /F1 7 Tf 1 0 0 1 117.116 704 Tm (1) Tj "
        "/F1 11 Tf 1 0 0 1 121.008 700 Tm (, Eich) Tj /F1 7 Tf 1 0 0 1 147.9 704 Tm (2) Tj "
        "/F1 11 Tf 1 0 0 1 151.792 700 Tm (.) Tj ET");
    EXPECT_EQ(Lines, (Strings{"Gal1, Eich2."}));
}

// Plain mode: an initial dropped over three lines stands on the third line's baseline and reaches
// up beside the first, yet is a line of its own; a line starting under it is not part of it. Larger
// initials of a heading on its baseline (small caps, a raised initial) and raised or lowered
// markers stay on their line.
TEST_F(SearchDevice, DroppedInitialKeepsToItself)
{
    const struct {
        const char* Content;
        Strings Lines;
    } cases[] = {
        // Helvetica 40: O 31.12 wide.
        {"BT /F1 40 Tf 1 0 0 1 72 671.2 Tm (O) Tj /F1 12 Tf 1 0 0 1 106 700 Tm (nce upon a time) Tj "
         "1 0 0 1 106 685.6 Tm (beside the river) Tj 1 0 0 1 106 671.2 Tm (worked all day) Tj "
         "1 0 0 1 72 656.8 Tm (He had a cat.) Tj ET",
         {"nce upon a time", "beside the river", "O", "worked all day", "He had a cat."}},
        {"BT /F1 14 Tf 72 700 Td (T) Tj /F1 10 Tf (HE ) Tj /F1 14 Tf (B) Tj /F1 10 Tf (EGINNING) Tj ET",
         {"THE BEGINNING"}},
        {"BT /F1 30 Tf 72 700 Td (C) Tj /F1 12 Tf (HAPTER ONE) Tj ET", {"CHAPTER ONE"}},
        {"BT /F1 12 Tf 72 700 Td (E = mc) Tj 5 Ts /F1 8 Tf (2) Tj 0 Ts /F1 12 Tf ( and H) Tj -3 Ts /F1 8 Tf (2) Tj "
         "0 Ts /F1 12 Tf (O) Tj ET",
         {"E = mc2 and H2O"}},
    };
    for (const auto& c : cases) {
        List.Clear();
        Lines.clear();
        Run(c.Content);
        EXPECT_EQ(Lines, c.Lines) << c.Content;
    }
}

// Letters spread by character spacing read as the words they spell, drawn or invisible (as a
// scan's text layer fits each word to the scanned one, its last letter set without spacing), and
// letters squeezed by negative spacing too; each letter's box stays as wide as its glyph.
TEST_F(SearchDevice, LettersSpreadByCharacterSpacingStayWords)
{
    const struct {
        const char* Mode;
        const char* Spacing;
    } cases[] = {{"0", "1.2"}, {"3", "1.2"}, {"3", "1.6"}, {"0", "-0.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " Tr " + c.Spacing + " Tc");
        List.Clear();
        Lines.clear();
        const std::string tc = std::string(" ") + c.Spacing + " Tc ";
        Run(std::string("BT /F1 6.2 Tf 96 Tz ") + c.Mode + " Tr 1 0 0 1 100 700 Tm" + tc + "(A) Tj 0 Tc ( ) Tj" + tc +
            "(lette) Tj 0 Tc (r) Tj ( ) Tj" + tc + "(fro) Tj 0 Tc (m) Tj ET");
        EXPECT_EQ(Lines, (Strings{"A letter from"}));
        // Helvetica's l is 222 units wide.
        EXPECT_NEAR(Rect(0, 2).GetRight() - Rect(0, 2).GetLeft(), 0.222 * 6.2 * 0.96, 1e-6);
    }
}

// Character spacing joins a letter's advance only where the letters keep it, and by a bound well
// below a word space: cells of one string spread by spacing and kerned back inside each cell,
// tracking given back by TJ numbers, columns set far apart by spacing, a word space made by spacing
// on a last letter and a word set against a dot leader all read with the gaps the page shows, as
// pdftotext reads them; letters spread by spacing with a little kerning stay a word.
TEST_F(SearchDevice, CharacterSpacingJoinsOnlyWhereTheLettersKeepIt)
{
    const struct {
        const char* Content;
        Strings Lines;
    } cases[] = {
        {"BT /F1 10 Tf 1 0 0 1 50 700 Tm 3 Tc [(0) (2) 300 (,) 300 (2) 300 (4) 300 (8) (1) 300 (,) 300 (1) 300 (3) "
         "300 (5)] TJ ET",
         {"0 2,248 1,135"}},
        {"BT /F1 10 Tf 1 0 0 1 50 700 Tm 10 Tc [(0) (2) 1000 (,) 1000 (2) 1000 (4) 1000 (8) (1) 1000 (,) 1000 (1) "
         "1000 (3) 1000 (5)] TJ ET",
         {"0 2,248 1,135"}},
        {"BT /F1 1 Tf -0.385 Tc 14.7 0 0 14.7 72 700 Tm [(R)-385(A)-385(N)-385(G)-385(E)-385(R)-385(S)] TJ ET",
         {"RANGERS"}},
        {"BT /F1 9 Tf 34.68 Tc 72 700 Td [(78)-866.1(9)52.1(1)3853.3(0)765.5(1)3927.5(1)] TJ ET", {"7 8 9 10 11"}},
        {"BT /F1 10 Tf 8 Tc 72 700 Td (123) Tj ET", {"1 2 3"}},
        // Helvetica 10.95: "ho" 12.1764, "he ne" 27.3969, w + 2.738 + t 13.6879.
        {"BT /F1 10.95 Tf 72 700 Td (ho) Tj 2.738 Tc 12.1764 0 Td (wt) Tj 0 Tc 13.6879 0 Td (he ne) Tj 2.738 Tc "
         "27.3969 0 Td (wt) Tj 0 Tc 13.6879 0 Td (ex) Tj ET",
         {"how the new tex"}},
        {"BT /F1 10 Tf 72 700 Td (Data store) Tj 3 Tc (s.....) Tj 0 Tc ( 12) Tj ET", {"Data stores . . . . . 12"}},
        {"BT /F1 10 Tf 72 700 Td 2.5 Tc [(W) 60 (A) 60 (V) (E)] TJ ET", {"WAVE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content);
        List.Clear();
        Lines.clear();
        Run(c.Content);
        EXPECT_EQ(Lines, c.Lines);
    }
}

// A smaller digit lowered under a letter, or on its baseline, that starts a little before the
// letter's advance ends (as office math tucks a subscript under an italic letter's overhang)
// continues the word, as both peers read it.
TEST_F(SearchDevice, SubscriptTuckedUnderItsLetterContinuesTheWord)
{
    // Helvetica 10: ( 3.33, V 6.67; Helvetica 7: 3 3.892.
    for (const char* digit : {"1 0 0 1 80.8 698 Tm (3) Tj", "1 0 0 1 80.8 700 Tm (3) Tj"}) {
        SCOPED_TRACE(digit);
        List.Clear();
        Lines.clear();
        Run(std::string("BT /F1 10 Tf 1 0 0 1 72 700 Tm (\\() Tj 1 0 0 1 75.33 700 Tm (V) Tj /F1 7 Tf ") + digit +
            " /F1 10 Tf 1 0 0 1 84.692 700 Tm (\\)) Tj ET");
        EXPECT_EQ(Lines, (Strings{"(V3)"}));
    }
}

// A smaller label raised partly over a sign (a remark's number over an implication arrow) is a
// word apart from the sign, as pdftotext keeps it apart; only a glyph reaching over half the
// taller one's box continues its word.
TEST_F(SearchDevice, LabelRaisedOverASignIsAWordApart)
{
    // Helvetica 12: "Bem " 28.008, W 11.328; the 8 pt label lies within the W's advance.
    Run("BT /F1 12 Tf 1 0 0 1 100 700 Tm (Bem W) Tj /F1 8 Tf 1 0 0 1 129.2 705.6 Tm (15) Tj "
        "/F1 12 Tf 1 0 0 1 142.67 700 Tm (Zy) Tj ET");
    EXPECT_EQ(Lines, (Strings{"Bem W 15 Zy"}));
}

} // namespace
