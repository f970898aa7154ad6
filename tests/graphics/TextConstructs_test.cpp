// Text export of small pages, one construct each, against pdftotext -raw: the words must agree
// (word F1), and the words the construct is about must be among ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"
#include "support/FontSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Wraps Data as a stream object. /Length counts only the bytes of Data: the line feed after
// "stream" and the one before "endstream" lie outside it. The glyph procedure "0 0 500 700 re f",
// for instance, gets /Length 16.
std::string Stream(const std::string& Data)
{
    return "<< /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// A one-page PDF: Fonts (resource name, dictionary) are objects 5 on, Extra follow them.
std::string PagePdf(const std::string& Content, const std::vector<std::pair<std::string, std::string>>& Fonts,
                    const std::vector<std::string>& Extra = {})
{
    // Resource entries are written before the font objects exist, so the numbers rest on position
    // alone: Fonts[0] is object 5, Fonts[1] object 6, and so on. A fixed object added ahead of the
    // fonts would shift every reference.
    std::string fonts;
    for (size_t i = 0; i < Fonts.size(); ++i)
        fonts += "/" + Fonts[i].first + " " + std::to_string(5 + i) + " 0 R ";
    // An object's number is its place in this list, counted from 1: catalog 1, page tree 2, page
    // 3, content 4. The references inside the strings rely on that order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
            ">> >> /Contents 4 0 R >>",
        Stream(Content),
    };
    // The fonts must be appended in the order in which the resource entries above were numbered.
    for (const auto& font : Fonts)
        objects.push_back(font.second);
    // Extra starts at object 5 + Fonts.size(): at 6 with one font, 7 with two, 8 with three.
    // Callers write those numbers by hand into their font dictionaries, so adding a font to a page
    // means renumbering its references.
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    return qvtest::PdfOfObjects(objects);
}

// A ToUnicode map of single codes.
std::string ToUnicode(const std::string& Low, const std::string& High,
                      const std::vector<std::pair<std::string, std::string>>& Pairs)
{
    // Both halves of a pair are hexadecimal digits: the code as the font uses it, and the text as
    // UTF-16BE. {"41", "0058"} becomes "<41> <0058> " and makes byte 0x41 read as X.
    std::string chars;
    for (const auto& [code, text] : Pairs)
        chars += "<" + code + "> <" + text + "> ";
    // The number of digits in Low and High sets the code length: 00 to FF declares one-byte codes,
    // 0000 to FFFF two-byte ones. The codes in Pairs must have the same length, and the count
    // before beginbfchar must equal the entries that follow.
    return Stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
                  "1 begincodespacerange <" +
                  Low + "> <" + High + "> endcodespacerange " + std::to_string(Pairs.size()) + " beginbfchar " +
                  chars + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
}

// One of the standard 14 fonts, with neither /Widths nor a program, so a reader has to supply the
// glyph widths itself.
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A run of equal entries for a /Widths array. The trailing space lets callers put further numbers
// straight after it. An array needs LastChar - FirstChar + 1 entries: for codes 32 to 73 that is
// 42, made of 1 for the space, 32 zeros for 33 to 64, then 9 written out.
std::string Widths(int Count, int Width)
{
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += std::to_string(Width) + " ";
    return out;
}

// Flags is the PDF font flags value: 4 marks a symbolic font, 32 a nonsymbolic one, which changes
// how a TrueType font's codes are interpreted. No font file is named, so fonts using this
// descriptor are not embedded.
std::string Descriptor(int Flags)
{
    return "<< /Type /FontDescriptor /FontName /Arial /Flags " + std::to_string(Flags) +
           " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
}

// A line of Helvetica 12 set at 30 degrees, each glyph placed by its own text matrix.
std::string SlantedGlyphByGlyph(const std::string& Text)
{
    // Helvetica's advances in thousandths of an em, for just the letters the test line uses. Any
    // other character makes at() below throw std::out_of_range, so extend the table together with
    // the text.
    const std::map<char, int> widths = {{'S', 667}, {'l', 222}, {'a', 556}, {'n', 556}, {'t', 278}, {'e', 556},
                                        {'d', 556}, {' ', 278}, {'w', 722}, {'o', 556}, {'r', 333}, {'s', 500}};
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // The pen position is tracked here because each Tm replaces the text matrix and so discards
    // the advance of the Tj before it.
    double x = 100, y = 400;
    std::string out = "BT /F 12 Tf ";
    for (char ch : Text) {
        char buf[160];
        // The character goes into the PDF string unescaped, so a parenthesis or backslash would
        // need escaping before it could be added to the table.
        std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.4f %.4f %.4f Tm (%c) Tj ", c, s, -s, c, x, y, ch);
        out += buf;
        // The advance runs along the slanted baseline. For S it is 667 * 12 / 1000 = 8.004 points,
        // which moves the pen from (100, 400) to about (106.93, 404.00).
        const double w = widths.at(ch) * 12 / 1000.0;
        x += w * c;
        y += w * s;
    }
    return out + "ET";
}

// Splits at whitespace and drops the order, so a different reading order costs nothing. Repeats
// are kept, because a word drawn three times should also be found three times.
std::multiset<std::string> Words(const std::string& Text)
{
    std::multiset<std::string> out;
    std::istringstream in(Text);
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

// Harmonic mean of precision (share of A found in B) and recall (share of B found in A). Swapping
// A and B gives the same result.
double F1(const std::multiset<std::string>& A, const std::multiset<std::string>& B)
{
    if (A.empty() && B.empty())
        return 1;
    std::vector<std::string> common;
    // Needs sorted ranges, which multisets provide. A repeated word counts as often as the side
    // with fewer has it: three TEST against two give 2 in common, so p = 2/3, r = 1 and F1 = 0.8.
    std::set_intersection(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(common));
    // Also keeps the divisions below sound: when just one side is empty nothing is common, and its
    // size would be a zero divisor.
    if (common.empty())
        return 0;
    const double p = double(common.size()) / A.size(), r = double(common.size()) / B.size();
    return 2 * p * r / (p + r);
}

// The page's text as text export gives it, one line a line.
std::string ExportedText(const std::string& File)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    TqvPDPage* page = doc.GetPage(1);
    // The placeholder splits into "<no" and "page>", which no construct expects, so a missing page
    // shows up as failed word checks and not as a crash.
    if (!page)
        return "<no page>";
    TqvWideStringList lines(true);
    // The device writes into lines through the pointer, so lines is declared first and outlives
    // it.
    TqvTextExport device(&lines, false);
    page->Display(&device, 72, 72, 0, true, false, false, false);
    WideString text;
    for (int64_t i = 0; i < lines.GetCount(); ++i)
        text += lines.GetString(i) + u'\n';
    return WideToUtf8(text);
}

// One row of the table: a label for traces and output, the complete file, and the words to look
// for.
struct Construct {
    const char* Name;
    std::string Pdf;
    // Words of ours that show the construct was read.
    std::vector<std::string> Expected;
};

// Built from the iterator range and not from a C string, so zero bytes in a font program are kept.
std::string ReadText(const char* Path)
{
    const Bytes data = qvtest::ReadFileBytes(Path);
    return std::string(data.begin(), data.end());
}

// Builds every test page. It reads the Symbol program from disk, so the caller checks first that
// the file is there. Object numbers in the font dictionaries are fixed and hold only for the
// number of fonts on their page.
std::vector<Construct> Constructs()
{
    // Sits on a page with two fonts, so 7 is the ToUnicode map and 8 the shared glyph procedure.
    // The map covers only 41 to 43: "ABC" must read as XYZ through it, while a, b and c are
    // missing there and must fall back on their glyph names. /Widths has 1 + 64 + 3 = 68 entries
    // for codes 32 to 99.
    const std::string t3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                           "/CharProcs << /a 8 0 R /b 8 0 R /c 8 0 R /space 8 0 R >> "
                           "/Encoding << /Type /Encoding /Differences [32 /space 97 /a /b /c] >> /FirstChar 32 "
                           "/LastChar 99 /Widths [250 " +
                           Widths(64, 0) + "600 600 600] /ToUnicode 7 0 R >>";
    // Glyphs named after their codes, the way some producers name Type 3 glyphs.
    const std::string numbered = "<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 800 900] "
                                 "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /g72 8 0 R /g73 8 0 R /g65 8 0 R "
                                 "/g66 8 0 R /g32 8 0 R >> /Encoding << /Type /Encoding /Differences [32 /g32 65 /g65 "
                                 "/g66 72 /g72 /g73] >> /FirstChar 32 /LastChar 73 /Widths [25 " +
                                 Widths(32, 0) + "60 60 0 0 0 0 0 60 60] >>";
    // Glyphs named by their decimal codes alone, leading zeros too, as office programs write them.
    const std::string bare = "<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 800 900] "
                             "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /32 8 0 R /065 8 0 R /72 8 0 R "
                             "/98 8 0 R /0105 8 0 R >> /Encoding << /Type /Encoding /Differences [32 /32 65 /065 "
                             "72 /72 98 /98 105 /0105] >> /FirstChar 32 /LastChar 105 /Widths [" +
                             Widths(74, 60) + "] >>";
    // Some expected words follow from arithmetic. "red" is about 17.3 points wide from x 72, so it
    // runs past 82, where "Original" starts, yet both must stay whole. The kern of -278 at size
    // 14.4 opens 4 points, the width of a Helvetica space, and must part the words. In the CID
    // font, code 0003 has no ToUnicode entry and stands fourth from the front's "Wo" to "rds" as
    // their divider, so those are the two words expected.
    return {
        {"Type 3 text: ToUnicode, glyph names, names made of codes",
         PagePdf("BT /T 12 Tf 72 700 Td (abc ab) Tj 0 -20 Td (ABC) Tj ET BT /N 12 Tf 72 650 Td (HI AB) Tj ET",
                 {{"T", t3}, {"N", numbered}},
                 {ToUnicode("00", "FF", {{"41", "0058"}, {"42", "0059"}, {"43", "005A"}}),
                  Stream("0 0 500 700 re f")}),
         {"abc", "XYZ", "HI", "AB"}},
        // A TrueType glyph whose name is no character's is found through the byte, which its
        // text then is, whatever number the name spells.
        {"glyph names that are decimal codes: Type 3, a standard Type 1 font, TrueType by the byte",
         PagePdf("BT /N 12 Tf 72 700 Td (Hi Ab) Tj ET BT /S 12 Tf 72 680 Td (Ok) Tj ET "
                 "BT /T 12 Tf 72 660 Td (Yes) Tj ET",
                 {{"N", bare},
                  {"S", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                        "/Differences [79 /79 107 /107] >> >>"},
                  {"T", "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding << /Type /Encoding "
                        "/Differences [89 /90 101 /102 115 /116] >> >>"}},
                 {Stream("0 0 50 70 re f")}),
         {"Hi", "Ab", "Ok", "Yes"}},
        {"ToUnicode puts a letter on code 32",
         PagePdf("BT /F 12 Tf 72 700 Td (Dropdow ) Tj 0 -20 Td (menu) Tj ET",
                 {{"F", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                        "/ToUnicode 6 0 R >>"}},
                 {ToUnicode("00", "FF", {{"20", "006E"}})}),
         {"Dropdown"}},
        {"overlapping runs, turned lines side by side, separate Tj a third of an em apart",
         PagePdf("BT /F 12 Tf 72 700 Td (red) Tj ET BT /F 12 Tf 82 700 Td (Original) Tj ET "
                 "BT /F 12 Tf 0 1 -1 0 300 300 Tm (Turned line of text) Tj ET "
                 "BT /F 12 Tf 0 1 -1 0 316 300 Tm (A and B) Tj ET BT /F 12 Tf 0 1 -1 0 332 300 Tm (A and B) Tj ET "
                 "BT /F 12 Tf 72 650 Td (TEST) Tj 33.7 0 Td (TEST) Tj 33.7 0 Td (TEST) Tj ET",
                 {{"F", kHelvetica}}),
         {"red", "Original", "Turned", "line", "A", "and", "B", "TEST"}},
        {"a slanted line drawn glyph by glyph",
         PagePdf(SlantedGlyphByGlyph("Slanted words"), {{"F", kHelvetica}}),
         {"Slanted", "words"}},
        // Synthetic italics as report generators write them: the boxes of abutting glyphs
        // overlap, their advances do not.
        {"italic glyphs placed one by one under a CTM turning y down",
         qvtest::SlantedGlyphsPdf("Massa Mashtab", 0.364, true), {"Massa", "Mashtab"}},
        {"italic glyphs placed one by one", qvtest::SlantedGlyphsPdf("Massa Mashtab", 0.364, false),
         {"Massa", "Mashtab"}},
        {"backslanted glyphs placed one by one", qvtest::SlantedGlyphsPdf("Massa Mashtab", -0.364, false),
         {"Massa", "Mashtab"}},
        {"italic glyphs placed one by one up the page", qvtest::SlantedGlyphsPdf("Massa Mashtab", 0.364, false, 90),
         {"Massa", "Mashtab"}},
        {"upright glyphs placed one by one under a CTM turning y down",
         qvtest::SlantedGlyphsPdf("Massa Mashtab", 0, true), {"Massa", "Mashtab"}},
        {"an italic run whose words a kern parts",
         PagePdf("BT /F 14.4 Tf 1 0 0.364 1 96 460 Tm [(Massa) -278 (Mashtab)] TJ ET", {{"F", kHelvetica}}),
         {"Massa", "Mashtab"}},
        {"invisible text",
         PagePdf("BT 3 Tr /F 12 Tf 72 700 Td (Scanned) Tj 60 0 Td (page) Tj 40 0 Td (words) Tj 0 -20 Td (more) Tj ET",
                 {{"F", kHelvetica}}),
         {"Scanned", "page", "words"}},
        {"TrueType without ToUnicode: symbolic with named /Differences, a named encoding",
         PagePdf("BT /F 12 Tf 72 700 Td (\\001\\002\\003\\004 \\005\\006) Tj ET "
                 "BT /G 12 Tf 72 680 Td (\\216\\232) Tj ET",
                 {{"F", "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 1 /LastChar 32 /Widths [" +
                            Widths(32, 500) +
                            "] /FontDescriptor 7 0 R /Encoding << /Type /Encoding /Differences [1 /H /e /l /p 5 /m "
                            "/e 32 /space] >> >>"},
                  {"G", "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /MacRomanEncoding /FirstChar 32 "
                        "/LastChar 255 /Widths [" +
                            Widths(224, 500) + "] /FontDescriptor 8 0 R >>"}},
                 {Descriptor(4), Descriptor(32)}),
         {"Help", "me", "\xC3\xA9\xC3\xB6"}},
        {"glyph names: uniXXXX, uXXXX, suffixes, ligatures",
         PagePdf("BT /F 12 Tf 72 700 Td (\\001\\002\\003 \\004\\005\\006 \\007\\010) Tj ET",
                 {{"F", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
                        "/Differences [1 /uni00660069 /n /d 4 /one.os /two.sc /u0033 7 /f_i /x.alt] >> >>"}}),
         {"find", "123", "fix"}},
        {"a wide glyph on code 32, the space elsewhere",
         PagePdf("BT /F 12 Tf 72 700 Td [(Hello) -300 (World) -300 (again)] TJ ET",
                 {{"F", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 122 "
                        "/Widths [1000 250 " +
                            Widths(89, 556) +
                            "] /Encoding << /Type /Encoding /Differences [32 /W 33 /space] >> >>"}}),
         {"Hello", "World", "again"}},
        {"an embedded Type 1 program: codes its /Differences leave out take the program's own encoding",
         PagePdf("BT /F 12 Tf 72 700 Td (abg dlp) Tj ET",
                 {{"F", "<< /Type /Font /Subtype /Type1 /BaseFont /QVAAAA+Greek /FirstChar 32 /LastChar 127 "
                        "/Widths [250 " +
                            Widths(95, 600) +
                            "] /Encoding << /Type /Encoding /Differences [32 /space] >> /FontDescriptor 6 0 R >>"}},
                 {"<< /Type /FontDescriptor /FontName /QVAAAA+Greek /Flags 32 /FontBBox [-180 -293 1090 1010] "
                  "/ItalicAngle 0 /Ascent 1010 /Descent -293 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
                  qvtest::Type1FontStream(ReadText(qvtest::kSymbolType1))}),
         {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\xB4\xCE\xBB\xCF\x80"}},
        {"a CID font whose ToUnicode leaves a CID out",
         PagePdf("BT /F 12 Tf 72 700 Td <0001000200030004000500060003> Tj ET",
                 {{"F", "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [6 0 R] "
                        "/ToUnicode 7 0 R >>"}},
                 {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> /DW 600 /FontDescriptor 8 0 R >>",
                  ToUnicode("0000", "FFFF",
                            {{"0001", "0057"}, {"0002", "006F"}, {"0004", "0072"}, {"0005", "0064"}, {"0006", "0073"}}),
                  Descriptor(4)}),
         {"Wo", "rds"}},
    };
}

TEST(TextConstructs, WordsAgreeWithPdftotext)
{
    // A missing tool fails the test instead of skipping it, since there would be nothing to
    // compare with.
    ASSERT_TRUE(qvtest::HaveTool("pdftotext")) << "pdftotext";
    // Has to come before Constructs(), which reads this file.
    ASSERT_TRUE(qvtest::RequireFile(qvtest::kSymbolType1));
    const std::string dir = qvtest::MakeTempDir();
    int n = 0;
    for (const Construct& c : Constructs()) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir + "/construct" + std::to_string(n++) + ".pdf";
        qvtest::WriteFileBytes(file, Bytes(c.Pdf.begin(), c.Pdf.end()));
        const std::string ours = ExportedText(file);
        // -raw keeps the text in content stream order, and UTF-8 matches what ExportedText
        // returns, so words can be compared byte by byte.
        const std::vector<std::string> pages = qvtest::PdftotextPages(file, "-raw -enc UTF-8");
        // Guards pages[0] below. As an ASSERT it ends the whole test, leaving later constructs
        // unchecked, whereas the EXPECT checks let the loop go on.
        ASSERT_EQ(pages.size(), 1u);
        const auto a = Words(ours), b = Words(pages[0]);
        std::printf("%s: word F1 %.3f (%zu words, pdftotext %zu)\n", c.Name, F1(a, b), a.size(), b.size());
        // On short pages a single wrong word fails this: 4 words against the same 4 and one extra
        // give 8/9 = 0.889. Longer pages have slack: 15 against 16 give 30/31 = 0.968, which is
        // why the expected words are also counted one by one.
        EXPECT_GE(F1(a, b), 0.95) << "ours:\n" << ours << "pdftotext:\n" << pages[0];
        for (const std::string& w : c.Expected) {
            // Needed beside the equality check, which would also hold if both sides had missed the
            // word, as 0 equals 0.
            EXPECT_GT(a.count(w), 0u) << w << " in ours:\n" << ours;
            EXPECT_EQ(a.count(w), b.count(w)) << w << " in ours:\n" << ours << "pdftotext:\n" << pages[0];
        }
        // No control characters but line ends.
        for (char ch : ours)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t') << ours;
    }
}

} // namespace
