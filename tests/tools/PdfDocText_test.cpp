// pdfdoc text and search on files whose text lies in Type 3 fonts (glyphs named by codes too) or
// in CIDs a ToUnicode map leaves out, in glyphs placed one by one with a slant, in composite fonts
// whose ToUnicode map is a name or their collection's, or in vertical columns: the words agree
// with pdftotext, search finds them with boxes around them, and no code comes out as a character
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <tuple>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QImage>

#include "support/CanvasSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;

std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

JsonValue PdfDoc(const std::string& Args)
{
    const std::string tool = qvtest::ToolPath("pdfdoc", "QV_PDFDOC");
    EXPECT_EQ(access(tool.c_str(), X_OK), 0) << "pdfdoc not found at " << tool;
    std::string out;
    qvtest::RunCommand(Q(tool) + " " + Args + " 2>/dev/null", &out);
    return qvtest::ParseJson(out);
}

std::multiset<std::string> Words(const std::string& Text)
{
    std::multiset<std::string> out;
    std::istringstream in(Text);
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

double F1(const std::multiset<std::string>& A, const std::multiset<std::string>& B)
{
    std::vector<std::string> common;
    std::set_intersection(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(common));
    if (common.empty())
        return 0;
    const double p = double(common.size()) / A.size(), r = double(common.size()) / B.size();
    return 2 * p * r / (p + r);
}

// Decodes UTF-8 into code points (bad bytes as U+FFFD).
std::vector<uint32_t> CodePoints(const std::string& S)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < S.size();) {
        const auto c = static_cast<unsigned char>(S[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > S.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            v = v << 6 | (static_cast<unsigned char>(S[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

TEST(PdfDocText, Type3TextAgreesWithPdftotextAndIsFound)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::HaveTool("pdftotext")) << "pdftotext";
    for (const char* name : {"files/pdfjs-issue918.pdf", "files/pdfjs-issue5896.pdf", "files/pdfjs-issue5421.pdf",
                             "files/pdfjs-issue14953.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::CorpusFile(name);
        const JsonValue text = PdfDoc("text " + Q(file));
        ASSERT_TRUE(text["ok"].boolean);
        std::string ours;
        for (const JsonValue& page : text["pages"].items)
            ours += page.text + "\n";
        std::string theirs;
        for (const std::string& page : qvtest::PdftotextPages(file, "-raw -enc UTF-8"))
            theirs += page + "\n";
        const auto a = Words(ours), b = Words(theirs);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(F1(a, b), 0.9) << "ours:\n" << ours.substr(0, 600) << "\npdftotext:\n" << theirs.substr(0, 600);
        // Search finds the longest word pdftotext reads.
        std::string longest;
        for (const std::string& w : b)
            if (CodePoints(w).size() > CodePoints(longest).size())
                longest = w;
        const JsonValue hits = PdfDoc("search --case " + Q(file) + " " + Q(longest));
        ASSERT_TRUE(hits["ok"].boolean);
        EXPECT_FALSE(hits["hits"].items.empty()) << longest;
    }
}

TEST(PdfDocText, CodesWithoutUnicodeAreNoCharacters)
{
    QV_REQUIRE_CORPUS();
    const JsonValue text = PdfDoc("text " + Q(qvtest::CorpusFile("files/sample-habibi.pdf")));
    ASSERT_TRUE(text["ok"].boolean);
    ASSERT_FALSE(text["pages"].items.empty());
    const std::string& page = text["pages"][0].text;
    EXPECT_NE(page.find("habibi"), std::string::npos) << page;
    for (uint32_t c : CodePoints(page)) {
        EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << std::hex << c << " in " << page;
        // The font's CIDs (Greek and Coptic were what they came out as) are no text of this page.
        EXPECT_FALSE(c >= 0x370 && c < 0x400) << std::hex << c << " in " << page;
    }
}

// Text drawn twice at the same place (a halo drawn glyph by glyph, a word's pieces drawn again, a
// caption drawn again in clipped strips) reads once and search finds its words once.
TEST(PdfDocText, TextDrawnTwiceReadsOnceAndIsFound)
{
    const struct {
        const char* File;
        const char* Word;
        std::multiset<std::string> Words;
    } cases[] = {
        {"text-label-drawn-twice-per-glyph.pdf", "Muni", {"Muni"}},
        {"text-pieces-drawn-twice.pdf", "abcd", {"abcd"}},
        {"text-cells-drawn-twice.pdf", "REPLICATIONS", {"AVERAGE", "of", "(", "3)", "REPLICATIONS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        const JsonValue text = PdfDoc("text " + Q(file));
        ASSERT_TRUE(text["ok"].boolean);
        ASSERT_EQ(text["pages"].items.size(), 1u);
        EXPECT_EQ(Words(text["pages"][0].text), c.Words) << text["pages"][0].text;
        const JsonValue hits = PdfDoc("search --case " + Q(file) + " " + Q(c.Word));
        ASSERT_TRUE(hits["ok"].boolean);
        ASSERT_EQ(hits["hits"].items.size(), 1u);
        EXPECT_EQ(hits["hits"][0]["rects"].items.size(), 1u);
    }
}

// The one hit of Word on page 1 as pdfdoc search gives it: left, top, right, bottom in points.
std::vector<double> OneHit(const std::string& File, const std::string& Word)
{
    const JsonValue found = PdfDoc("search --case " + Q(File) + " " + Q(Word));
    EXPECT_TRUE(found["ok"].boolean);
    EXPECT_EQ(found["hits"].items.size(), 1u) << Word;
    if (found["hits"].items.size() != 1 || found["hits"][0]["rects"].items.size() != 1)
        return {};
    const JsonValue& r = found["hits"][0]["rects"][0];
    return {r[0].number, r[1].number, r[0].number + r[2].number, r[1].number + r[3].number};
}

TEST(PdfDocText, SlantedGlyphsPlacedOneByOneReadAsWordsAndAreFoundWhole)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string dir = qvtest::MakeTempDir();
    const auto write = [&](const std::string& Name, const std::string& Pdf) {
        qvtest::WriteFileBytes(dir + "/" + Name, qv::Bytes(Pdf.begin(), Pdf.end()));
        return dir + "/" + Name;
    };
    // The slant and the flip together, each alone.
    for (const std::string& file : {qvtest::DataFile("sheared-glyphs-text.pdf"),
                                    write("shear.pdf", qvtest::SlantedGlyphsPdf("Massa Mashtab", 0.364, false)),
                                    write("flip.pdf", qvtest::SlantedGlyphsPdf("Massa Mashtab", 0, true))}) {
        SCOPED_TRACE(file);
        const JsonValue text = PdfDoc("text " + Q(file));
        ASSERT_TRUE(text["ok"].boolean);
        ASSERT_EQ(text["pages"].items.size(), 1u);
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-raw -enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(Words(text["pages"][0].text), Words(theirs[0])) << text["pages"][0].text;
        EXPECT_EQ(Words(text["pages"][0].text), (std::multiset<std::string>{"Massa", "Mashtab"}));
        // The hit covers the word as pdftotext boxes it; past it only by the slant of its glyphs
        // (less than a third of the 14.4 point size) and rounding.
        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        for (const char* word : {"Massa", "Mashtab"}) {
            SCOPED_TRACE(word);
            const qvtest::TWord* w = qvtest::Find(words, word);
            EXPECT_NE(w, nullptr);
            const std::vector<double> hit = OneHit(file, word);
            if (!w || hit.size() != 4)
                continue;
            const double pt[4] = {w->XMin, w->YMin, w->XMax, w->YMax};
            for (int side = 0; side < 4; ++side) {
                const double out = side < 2 ? pt[side] - hit[side] : hit[side] - pt[side];
                EXPECT_GT(out, -1) << "side " << side << ": " << hit[side] << " against " << pt[side];
                EXPECT_LT(out, 5) << "side " << side << ": " << hit[side] << " against " << pt[side];
            }
        }
    }
}

// The box mutool's structured text gives the first run of page 1's characters that spells Word:
// left, top, right, bottom in points from the top left.
std::vector<double> MutoolWordBox(const std::string& File, const std::string& Word)
{
    std::string xml;
    qvtest::RunCommand("mutool draw -q -F stext -o - " + Q(File) + " 1 2>/dev/null", &xml);
    static const std::regex glyph("<char quad=\"([-0-9. ]+)\"[^>]* c=\"(.)\"");
    std::vector<std::pair<char, std::vector<double>>> chars;
    for (std::sregex_iterator it(xml.begin(), xml.end(), glyph), end; it != end; ++it) {
        std::istringstream in((*it)[1].str());
        std::vector<double> quad;
        for (double v; in >> v;)
            quad.push_back(v);
        chars.emplace_back((*it)[2].str()[0], quad);
    }
    for (size_t i = 0; i + Word.size() <= chars.size(); ++i) {
        size_t n = 0;
        while (n < Word.size() && chars[i + n].first == Word[n] && chars[i + n].second.size() == 8)
            ++n;
        if (n < Word.size())
            continue;
        std::vector<double> box = {1e9, 1e9, -1e9, -1e9};
        for (size_t k = i; k < i + n; ++k)
            for (size_t c = 0; c < 8; c += 2) {
                box[0] = std::min(box[0], chars[k].second[c]);
                box[1] = std::min(box[1], chars[k].second[c + 1]);
                box[2] = std::max(box[2], chars[k].second[c]);
                box[3] = std::max(box[3], chars[k].second[c + 1]);
            }
        return box;
    }
    return {};
}

TEST(PdfDocText, Type3HitTakesItsHeightFromTheFontBoxThroughTheFontMatrix)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext", "mutool"}));
    // Glyph space is text space turned upside down ([1 0 0 -1 0 0]), the font box [-4 -18 51 57].
    const std::string file = qvtest::CorpusFile("files/pdfjs-issue5896.pdf");
    const std::vector<double> hit = OneHit(file, "Parallel");
    ASSERT_EQ(hit.size(), 4u);
    // Across, pdftotext's word box.
    const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
    const qvtest::TWord* w = qvtest::Find(words, "Parallel");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(hit[0], w->XMin, 2);
    EXPECT_NEAR(hit[2], w->XMax, 2);
    // Up and down the font box, as mutool measures the glyphs: pdftotext takes a guessed em and
    // a usual ascent and descent, a band twice as tall around it.
    const std::vector<double> box = MutoolWordBox(file, "Parallel");
    ASSERT_EQ(box.size(), 4u);
    for (int side = 0; side < 4; ++side)
        EXPECT_NEAR(hit[side], box[side], 2) << "side " << side;
    EXPECT_GE(hit[1], w->YMin - 1);
    EXPECT_LE(hit[3], w->YMax + 1);
}

// pdfprobe --text of one file: the text field.
std::string ProbeText(const std::string& File)
{
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    EXPECT_EQ(access(probe.c_str(), X_OK), 0) << "pdfprobe not found at " << probe;
    std::string out;
    qvtest::RunCommand(Q(probe) + " --text " + Q(File) + " 2>/dev/null", &out);
    const JsonValue v = qvtest::ParseJson(out);
    EXPECT_TRUE(v["ok"].boolean) << out;
    return v["text"].text;
}

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + Part.size()))
        ++n;
    return n;
}

// Glyphs at code 0 of a font's own encoding (a CFF or Type 1 program's built-in encoding, a
// symbolic TrueType program's map with /ToUnicode) are text like any other: read, found with a box
// where pdftotext boxes the glyph's word, and listed with the element. A code 0 that maps to no
// character (the second TrueType line has no /ToUnicode) is drawn but reads as nothing.
TEST(PdfDocText, GlyphsAtCodeZeroAreTextFoundWithTheirBoxes)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const struct {
        const char* File;
        const char* Text;
        const char* Char;
        const char* Word;
        size_t Hits;
    } cases[] = {
        {"cff-builtin-code-zero.pdf", "a1(a) \u2212 a1(a) = 1\n", "\u2212", "\u2212", 1},
        {"type1-builtin-code-zero.pdf", "a1(a) \u2212 a1(a) = 1\n", "\u2212", "\u2212", 1},
        {"truetype-symbolic-code-zero.pdf", "\u0393(a) = 1 \u2212 a(\u0393)\n(a) = 1 - a( )\n", "\u0393",
         "\u0393(a)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), c.Text);
        const JsonValue found = PdfDoc("search --case " + Q(file) + " " + Q(c.Char));
        ASSERT_TRUE(found["ok"].boolean);
        ASSERT_EQ(found["hits"].items.size(), c.Hits);
        // The first hit starts where the word holding it starts, and lies on its line.
        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        const qvtest::TWord* w = qvtest::Find(words, c.Word);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(found["hits"][0]["rects"].items.size(), 1u);
        const JsonValue& r = found["hits"][0]["rects"][0];
        EXPECT_NEAR(r[0].number, w->XMin, 1.5);
        EXPECT_GT(r[2].number, 3);
        EXPECT_LE(r[0].number + r[2].number, w->XMax + 1.5);
        EXPECT_LT(r[1].number, w->YMax);
        EXPECT_GT(r[1].number + r[3].number, w->YMin);
        const JsonValue elements = PdfDoc("elements " + Q(file));
        ASSERT_TRUE(elements["ok"].boolean);
        ASSERT_FALSE(elements["elements"].items.empty());
        EXPECT_EQ(Count(elements["elements"][0]["text"].text, c.Char), c.Hits) << elements["elements"][0]["text"].text;
    }
}

// On pages whose media or crop boxes lie below zero, turned or not, search finds each page's
// first word where pdftotext boxes it on the page as shown, and the text element lies on it.
TEST(PdfDocText, WordsOnPagesBelowZeroAreFoundWhereTheyAreShown)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    for (const auto& [name, word, pages] : {std::tuple{"negative-mediabox.pdf", "box", 6},
                                            std::tuple{"negative-cropbox.pdf", "crop", 1},
                                            std::tuple{"negative-box-rotated.pdf", "rot", 5}}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        const JsonValue found = PdfDoc("search --case --whole " + Q(file) + " " + word);
        ASSERT_TRUE(found["ok"].boolean) << name;
        ASSERT_EQ(found["hits"].items.size(), size_t(pages)) << name;
        const JsonValue elements = PdfDoc("elements " + Q(file));
        ASSERT_EQ(elements["elements"].items.size(), size_t(pages)) << name;
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(page));
            const std::vector<qvtest::TWord> words = qvtest::CropBoxWords(file, page);
            const qvtest::TWord* w = qvtest::Find(words, word);
            ASSERT_NE(w, nullptr);
            const JsonValue& hit = found["hits"][size_t(page - 1)];
            EXPECT_EQ(hit["page"].number, page);
            const JsonValue& r = hit["rects"][0];
            EXPECT_NEAR(r[0].number, w->XMin, 1.5);
            EXPECT_NEAR(r[1].number, w->YMin, 1.5);
            EXPECT_NEAR(r[0].number + r[2].number, w->XMax, 1.5);
            EXPECT_NEAR(r[1].number + r[3].number, w->YMax, 1.5);
            // The element's box [x1, y1, x2, y2] holds the word's middle.
            const JsonValue& e = elements["elements"][size_t(page - 1)]["box"];
            const double mx = (w->XMin + w->XMax) / 2, my = (w->YMin + w->YMax) / 2;
            EXPECT_TRUE(e[0].number <= mx && mx <= e[2].number && e[1].number <= my && my <= e[3].number)
                << e[0].number << " " << e[1].number << " " << e[2].number << " " << e[3].number;
        }
    }
}

// The lecture script's TeX fonts (Type 1C, symbolic, no /Encoding) put the minus sign and the
// capital Gamma at code 0: the whole file reads nearly every one pdftotext reads, and on page 42
// each Gamma and minus of its first formula is in the text and drawn inside the box search gives.
TEST(PdfDocText, TeXMinusAndGammaAtCodeZeroAreReadAndDrawn)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string file = qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf");
    const JsonValue text = PdfDoc("text " + Q(file));
    ASSERT_TRUE(text["ok"].boolean);
    ASSERT_GE(text["pages"].items.size(), 42u);
    std::string ours;
    for (const JsonValue& page : text["pages"].items)
        ours += page.text + "\n";
    std::string theirs;
    for (const std::string& page : qvtest::PdftotextPages(file, "-enc UTF-8"))
        theirs += page + "\n";
    for (const char* ch : {"\u2212", "\u0393"}) {
        SCOPED_TRACE(ch);
        ASSERT_GT(Count(theirs, ch), 0u);
        EXPECT_GE(double(Count(ours, ch)), 0.98 * double(Count(theirs, ch)));
    }
    EXPECT_NE(text["pages"][41].text.find("\u03c7(\u0393) = a0(\u0393) \u2212 a1(\u0393)"), std::string::npos)
        << text["pages"][41].text;
    // Page 42 at 144 dpi: two pixels a point.
    const std::string png = qvtest::MakeTempDir() + "/page42.png";
    const std::string render = qvtest::ToolPath("pdfrender", "QV_PDFRENDER");
    ASSERT_EQ(qvtest::RunCommand(Q(render) + " --dpi 144 --page 42 " + Q(file) + " " + Q(png) + " 2>/dev/null"), 0);
    const QImage page(QString::fromStdString(png));
    ASSERT_FALSE(page.isNull());
    for (const char* ch : {"\u2212", "\u0393"}) {
        SCOPED_TRACE(ch);
        const JsonValue found = PdfDoc("search --case " + Q(file) + " " + Q(ch));
        ASSERT_TRUE(found["ok"].boolean);
        int onPage = 0;
        for (const JsonValue& hit : found["hits"].items) {
            if (hit["page"].number != 42 || hit["line"].text.find("\u03c7(\u0393) = a0") == std::string::npos)
                continue;
            for (const JsonValue& r : hit["rects"].items) {
                ++onPage;
                int ink = 0;
                for (int y = int(r[1].number * 2); y < int((r[1].number + r[3].number) * 2); ++y)
                    for (int x = int(r[0].number * 2); x < int((r[0].number + r[2].number) * 2); ++x)
                        if (page.valid(x, y) && qGray(page.pixel(x, y)) < 128)
                            ++ink;
                EXPECT_GE(ink, 8) << "at " << r[0].number << ", " << r[1].number;
            }
        }
        // The formula holds three Gammas and one minus.
        EXPECT_EQ(onPage, std::string(ch) == "\u0393" ? 3 : 1);
    }
}

} // namespace

namespace {

// The element box pdfdoc lists for page 1's only text element: left, top, right, bottom in points.
std::vector<double> OneElementBox(const std::string& File, const std::string& Text)
{
    const JsonValue elements = PdfDoc("elements " + Q(File));
    EXPECT_TRUE(elements["ok"].boolean);
    EXPECT_EQ(elements["elements"].items.size(), 1u);
    if (elements["elements"].items.size() != 1)
        return {};
    const JsonValue& e = elements["elements"][0];
    EXPECT_EQ(e["text"].text, Text);
    const JsonValue& r = e["rect"];
    return {r[0].number, r[1].number, r[0].number + r[2].number, r[1].number + r[3].number};
}

} // namespace

// Composite fonts read through what stands for their ToUnicode map: /ToUnicode given as the name
// /Identity-H (the codes are Unicode), and an Adobe-Japan1 font under an embedded encoding CMap
// without ToUnicode (its CIDs go through the collection's UCS2 map). The text is pdftotext's, a
// search finds the word with the box pdftotext gives it, and the text element lies around the
// glyphs as the program draws them (shown codes are not glyph numbers: a /CIDToGIDMap stream, CIDs).
TEST(PdfDocText, CompositeFontsReadThroughIdentityNameOrTheCollectionsMap)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const struct {
        const char* File;
        const char* Line;
        const char* Word;
    } cases[] = {
        {"tounicode-identity-name.pdf", "Faktura nr FV 1/2021 - za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 "
                                        "ja\u017a\u0144",
         "za\u017c\u00f3\u0142\u0107"},
        {"cid-japan1-embedded-cmap.pdf", "Hello world", "world"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), std::string(c.Line) + "\n");
        const JsonValue text = PdfDoc("text " + Q(file));
        ASSERT_TRUE(text["ok"].boolean);
        ASSERT_EQ(text["pages"].items.size(), 1u);
        EXPECT_EQ(text["pages"][0].text, std::string(c.Line) + "\n");
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(Words(theirs[0]), Words(c.Line));

        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        const qvtest::TWord* w = qvtest::Find(words, c.Word);
        ASSERT_NE(w, nullptr);
        const JsonValue found = PdfDoc("search --case " + Q(file) + " " + Q(c.Word));
        ASSERT_TRUE(found["ok"].boolean);
        ASSERT_EQ(found["hits"].items.size(), 1u);
        EXPECT_EQ(found["hits"][0]["line"].text, c.Line);
        const std::vector<double> hit = OneHit(file, c.Word);
        ASSERT_EQ(hit.size(), 4u);
        EXPECT_NEAR(hit[0], w->XMin, 1.5);
        EXPECT_NEAR(hit[2], w->XMax, 1.5);
        EXPECT_LT(hit[1], w->YMin + 4);
        EXPECT_GT(hit[3], w->YMax - 4);

        // Ink from the first glyph to the last, within the line's words.
        const std::vector<double> box = OneElementBox(file, c.Line);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_NEAR(box[0], words.front().XMin, 4);
        EXPECT_NEAR(box[2], words.back().XMax, 4);
        EXPECT_GE(box[1], words.front().YMin - 1);
        EXPECT_LE(box[3], words.front().YMax + 1);
        EXPECT_GT(box[3] - box[1], 0.4 * (words.front().YMax - words.front().YMin));
    }
}

// ToUnicode maps whose values are several UTF-16 units: a range of one code to "KS" in a simple
// font, and composite fonts whose conjunct glyphs map to three characters (by a range, a single
// mapping and a range in array form) and whose capitals map to characters beyond the basic
// plane (a range of three codes to a surrogate pair). The text is pdftotext's, and search finds a
// conjunct on its own where pdftotext puts the word it begins.
TEST(PdfDocText, MappingsToSeveralUnitsReadWhole)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const struct {
        const char* File;
        const char* Text;
    } cases[] = {
        {"tounicode-bfrange-multichar.pdf", "oKSo wKSw\n"},
        {"tounicode-devanagari-conjuncts.pdf", "\u0915\u094D\u0937\u092E\u093E \u091C\u094D\u091E\u093E\u0928 "
                                               "\u0936\u094D\u0930\u0940\n\U0001D400\U0001D401\U0001D402\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), c.Text);
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(Words(theirs[0]), Words(c.Text));
    }
    const std::string file = qvtest::DataFile("tounicode-devanagari-conjuncts.pdf");
    const qvtest::TWord* word = nullptr;
    const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
    word = qvtest::Find(words, "\u0915\u094D\u0937\u092E\u093E");
    ASSERT_NE(word, nullptr);
    const std::vector<double> hit = OneHit(file, "\u0915\u094D\u0937");
    ASSERT_EQ(hit.size(), 4u);
    EXPECT_NEAR(hit[0], word->XMin, 1.5);
    EXPECT_LT(hit[2], word->XMax - 5);
    EXPECT_EQ(OneHit(file, "\U0001D401").size(), 4u);
}

// Headings in capitals whose initials are larger (their boxes reach lower on the same baseline),
// and Hindi words whose vowel sign and candrabindu are drawn back over their letter by a Tm of
// their own, by TJ numbers or by Td moves: every text road reads the lines as pdftotext does (one
// line a heading, no space inside a word), and search finds the heading whole, boxed from its
// first word's left to its last word's right where pdftotext puts them (it cuts words where the size
// changes).
TEST(PdfDocText, LargerInitialsAndSignsDrawnBackReadAsPdftotextReadsThem)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string hindi = "\u0915\u0941\u091B \u090A\u0901\u091A\u093E \u0939\u0901\u0938\u0940";
    const struct {
        const char* File;
        std::string Text;
        std::string Find, First, Last;
        size_t Hits;
    } cases[] = {
        {"heading-larger-initials.pdf",
         "THE PONDS\nWalden is a clear and deep green well, half a mile long.\nBAKER FARM\n"
         "Sometimes I rambled to pine groves.\n",
         "THE PONDS", "T", "ONDS", 1},
        {"devanagari-signs-drawn-back.pdf", hindi + "\n" + hindi + "\n" + hindi + "\n", hindi,
         "\u0915\u0941\u091B", "\u0939\u0901\u0938\u0940", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), c.Text);
        for (const char* command : {"text ", "text --formatted "}) {
            const JsonValue text = PdfDoc(command + Q(file));
            ASSERT_TRUE(text["ok"].boolean);
            ASSERT_EQ(text["pages"].items.size(), 1u);
            EXPECT_EQ(text["pages"][0].text, c.Text) << command;
        }
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        std::string theirLines;
        std::istringstream in(theirs[0]);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                theirLines += line + "\n";
        EXPECT_EQ(theirLines, c.Text);

        const JsonValue found = PdfDoc("search --case " + Q(file) + " " + Q(c.Find));
        ASSERT_TRUE(found["ok"].boolean);
        ASSERT_EQ(found["hits"].items.size(), c.Hits);
        EXPECT_EQ(found["hits"][0]["line"].text, c.Find);
        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        const qvtest::TWord* first = qvtest::Find(words, c.First);
        const qvtest::TWord* last = qvtest::Find(words, c.Last);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        // The first hit: one rectangle over the first line's words.
        ASSERT_EQ(found["hits"][0]["rects"].items.size(), 1u);
        const JsonValue& r = found["hits"][0]["rects"][0];
        EXPECT_NEAR(r[0].number, first->XMin, 1.5);
        EXPECT_NEAR(r[0].number + r[2].number, last->XMax, 1.5);
        EXPECT_LT(r[1].number, first->YMax);
        EXPECT_GT(r[1].number + r[3].number, first->YMin);
    }
}

// The words mutool reads on page 1.
std::multiset<std::string> MutoolWords(const std::string& File)
{
    std::string text;
    qvtest::RunCommand("mutool draw -q -F txt -o - " + Q(File) + " 1 2>/dev/null", &text);
    return Words(text);
}

// Text as the page shows it, on every road (pdfprobe, pdfdoc text plain and formatted, search):
// letters spread by character spacing, drawn and invisible as a scan's text layer, read as words;
// spacing that TJ numbers or moves give back, that sets columns apart or a word against a dot
// leader, leaves the gaps the page shows; a digit tucked under the overhang of the letter before
// reads with it; a run drawn glyph by glyph over another that differs from it reads whole beside
// it. Every word is one pdftotext reads in reading order (its content order, like mutool, spaces
// out the lines spread most), and mutool reads the same words on all but the spread lines. Search
// (whole words where asked) finds what the page shows, where pdftotext boxes the word, and nothing
// that is nowhere on the page.
TEST(PdfDocText, TextReadsAsThePageShowsIt)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext", "mutool"}));
    std::string letters;
    for (int k = 0; k < 14; ++k)
        letters += "A letter from\n";
    std::string cells;
    for (const char* gap : {"0.3", "0.5", "1.0", "2.0", "4.0"})
        cells += std::string("0 2,248 1,135\ngap ") + gap + " em\n";
    cells += "0 2,248 1,135\n0 103,532\n0 0 0 0 0\n";
    const struct {
        const char* File;
        std::string Text;
        bool AsMutool;
        const char* Find;
        size_t Hits;
        const char* TheirWord;
        const char* Nowhere;
        bool Whole = false;
    } cases[] = {
        {"invisible-text-char-spacing.pdf", letters, false, "letter", 14, "letter", "l e t"},
        {"subscript-after-italic.pdf", "(V5, V3)\n(V5, V3)\n(V5, V3)\n(V5, V3)\n", true, "V3", 4, "V", "V 3"},
        {"value-overdrawn-per-glyph.pdf", "Total: 100 Total: 150\n", true, "Total: 150", 1, "Total:", "1050"},
        {"ocr-layer-under-ink-per-glyph.pdf", "Tbe The\n", true, "The", 1, "The", "Tbhe"},
        {"tc-cells.pdf", cells, true, "2,248", 6, "2,248", "02,248", true},
        {"tc-negative-compensated.pdf", "RANGERS\nCLASSROOM\nCONTROL\n", true, "RANGERS", 1, "RANGERS", "R A N",
         true},
        {"tc-large-columns.pdf", "7 8 9 10 11\n1 2 3\n7\n8\n9\n", true, "10", 1, "10", "91011", true},
        {"tc-wordspace-shift.pdf", "Example, how the new texmf tree (Linux/bash) can be used:\n", true, "the", 1,
         "the", "howt", true},
        {"dot-leader-char-spacing.pdf",
         "Data stores . . . . . . . . . . 12\nData stores . . . . . . . . . . 14\nData stores . . . . . . . . . 16\n",
         true, "stores", 3, "stores", "stores.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), c.Text);
        const JsonValue plain = PdfDoc("text " + Q(file));
        const JsonValue formatted = PdfDoc("text --formatted " + Q(file));
        ASSERT_TRUE(plain["ok"].boolean && formatted["ok"].boolean);
        ASSERT_EQ(plain["pages"].items.size(), 1u);
        ASSERT_EQ(formatted["pages"].items.size(), 1u);
        EXPECT_EQ(plain["pages"][0].text, c.Text);
        EXPECT_EQ(Words(formatted["pages"][0].text), Words(c.Text)) << formatted["pages"][0].text;

        if (c.AsMutool)
            EXPECT_EQ(MutoolWords(file), Words(c.Text));
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        const auto theirWords = Words(theirs[0]);
        for (const std::string& w : Words(c.Text))
            EXPECT_GT(theirWords.count(w), 0u) << w << "; pdftotext:\n" << theirs[0];

        const JsonValue found = PdfDoc(std::string("search --case ") + (c.Whole ? "--whole " : "") + Q(file) + " " +
                                       Q(c.Find));
        ASSERT_TRUE(found["ok"].boolean);
        ASSERT_EQ(found["hits"].items.size(), c.Hits);
        ASSERT_EQ(found["hits"][0]["rects"].items.size(), 1u);
        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        const qvtest::TWord* w = qvtest::Find(words, c.TheirWord);
        ASSERT_NE(w, nullptr);
        const JsonValue& r = found["hits"][0]["rects"][0];
        EXPECT_NEAR(r[0].number, w->XMin, 1.5);
        EXPECT_LT(r[1].number, w->YMax);
        EXPECT_GT(r[1].number + r[3].number, w->YMin);
        const JsonValue none = PdfDoc("search " + Q(file) + " " + Q(c.Nowhere));
        ASSERT_TRUE(none["ok"].boolean);
        EXPECT_TRUE(none["hits"].items.empty());
    }
}

// Hebrew written left to right as it is seen (whole visual strings, glyph by glyph in writing
// order, by relative moves, two visual words touching) reads in writing order on every road, as
// pdftotext reads it; search finds a word as it is typed, its box on the word's glyphs where
// pdftotext boxes them, and finds nothing of the glyphs' order on the page.
TEST(PdfDocText, RightToLeftTextReadsInWritingOrder)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string file = qvtest::DataFile("rtl-hebrew-td.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::string line = "שלום עולם טוב\n";
    const std::string text = line + line + line + "עולםשלום\n";
    EXPECT_EQ(ProbeText(file), text);
    const JsonValue plain = PdfDoc("text " + Q(file));
    const JsonValue formatted = PdfDoc("text --formatted " + Q(file));
    ASSERT_TRUE(plain["ok"].boolean && formatted["ok"].boolean);
    ASSERT_EQ(plain["pages"].items.size(), 1u);
    EXPECT_EQ(plain["pages"][0].text, text);
    EXPECT_EQ(Words(formatted["pages"][0].text), Words(text)) << formatted["pages"][0].text;
    // pdftotext wraps each line in embedding marks (U+202B ... U+202C), which are no text.
    const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
    ASSERT_EQ(theirs.size(), 1u);
    std::string their = theirs[0];
    for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"})
        for (size_t at; (at = their.find(mark)) != std::string::npos;)
            their.erase(at, std::string(mark).size());
    while (their.size() > 1 && their.ends_with("\n\n"))
        their.pop_back();
    EXPECT_EQ(their, text);

    const JsonValue found = PdfDoc("search --whole " + Q(file) + " " + Q("שלום"));
    ASSERT_TRUE(found["ok"].boolean);
    ASSERT_EQ(found["hits"].items.size(), 4u);
    ASSERT_EQ(found["hits"][0]["rects"].items.size(), 1u);
    // pdftotext -bbox boxes the glyphs as they stand: "םולש" from 369.032 to 400.
    const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
    const qvtest::TWord* w = qvtest::Find(words, "םולש");
    ASSERT_NE(w, nullptr);
    const JsonValue& r = found["hits"][0]["rects"][0];
    EXPECT_NEAR(r[0].number, w->XMin, 1.5);
    EXPECT_NEAR(r[0].number + r[2].number, w->XMax, 1.5);
    EXPECT_LT(r[1].number, w->YMax);
    EXPECT_GT(r[1].number + r[3].number, w->YMin);
    const JsonValue seen = PdfDoc("search " + Q(file) + " " + Q("םולש"));
    ASSERT_TRUE(seen["ok"].boolean);
    EXPECT_TRUE(seen["hits"].items.empty());
}

// Text without ToUnicode in two more forms producers write: a Type 3 font whose /Differences
// name each glyph by its decimal code (/72 /101 ...), and a composite font whose encoding is its
// collection's own CMap embedded as a stream, two-byte codes onto Adobe-Japan1 CIDs (no program).
// Both read as pdftotext reads them, and search finds a word where pdftotext puts it.
TEST(PdfDocText, GlyphsNamedByCodesAndTwoByteCollectionCMapsRead)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    for (const char* name : {"type3-numeric-glyph-names.pdf", "cmap-embedded-two-byte-collection.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        EXPECT_EQ(ProbeText(file), "Hello world\n");
        const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(Words(theirs[0]), Words("Hello world"));

        const std::vector<qvtest::TWord> words = qvtest::Words(file, 1);
        const qvtest::TWord* w = qvtest::Find(words, "world");
        ASSERT_NE(w, nullptr);
        const std::vector<double> hit = OneHit(file, "world");
        ASSERT_EQ(hit.size(), 4u);
        EXPECT_NEAR(hit[0], w->XMin, 1.5);
        EXPECT_NEAR(hit[2], w->XMax, 1.5);
        EXPECT_GE(hit[1], w->YMin - 1);
        EXPECT_LE(hit[3], w->YMax + 1);
    }
}

namespace {

// mutool's lines of vertical text on page 1 (structured text, wmode 1): each line's characters
// as code points, with their boxes (left, top, right, bottom in points from the top left).
struct TMutoolLine {
    std::vector<uint32_t> Chars;
    std::vector<std::vector<double>> Boxes;
};

std::vector<TMutoolLine> MutoolVerticalLines(const std::string& File)
{
    std::string xml;
    qvtest::RunCommand("mutool draw -q -F stext -o - " + Q(File) + " 1 2>/dev/null", &xml);
    static const std::regex item("<line [^>]*wmode=\"1\"|<line |<char quad=\"([-0-9. ]+)\"[^>]* c=\"([^\"]+)\"");
    std::vector<TMutoolLine> out;
    bool vertical = false;
    for (std::sregex_iterator it(xml.begin(), xml.end(), item), end; it != end; ++it) {
        const std::string all = (*it)[0].str();
        if (all.rfind("<line", 0) == 0) {
            vertical = all.find("wmode=\"1\"") != std::string::npos;
            if (vertical)
                out.emplace_back();
            continue;
        }
        if (!vertical)
            continue;
        std::istringstream in((*it)[1].str());
        std::vector<double> q;
        for (double v; in >> v;)
            q.push_back(v);
        const std::string c = (*it)[2].str();
        uint32_t cp = 0;
        if (c.rfind("&#x", 0) == 0)
            cp = static_cast<uint32_t>(std::stoul(c.substr(3), nullptr, 16));
        else if (const std::vector<uint32_t> cps = CodePoints(c); !cps.empty())
            cp = cps[0];
        if (q.size() != 8)
            continue;
        out.back().Chars.push_back(cp);
        out.back().Boxes.push_back({std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
                                    std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})});
    }
    return out;
}

} // namespace

// Japanese set vertically in three columns placed right to left: every text road (pdfprobe, pdfdoc
// text plain and formatted) reads the columns right to left, each top to bottom on a line of its
// own, as pdftotext does; a search reports the hit's column as its line, with a box around the
// hit's glyphs down that column where mutool places them.
TEST(PdfDocText, VerticalColumnsReadRightToLeftOneLineEach)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftotext", "mutool"}));
    const std::string file = qvtest::DataFile("vertical-columns-order.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::vector<std::string> columns = {"\u4e00\u884c\u76ee\u306e\u6587\u3067\u3059",
                                              "\u4e8c\u884c\u76ee\u306e\u6587\u3067\u3059",
                                              "\u4e09\u884c\u76ee\u306e\u6587\u3067\u3059"};
    const std::string want = columns[0] + "\n" + columns[1] + "\n" + columns[2] + "\n";
    EXPECT_EQ(ProbeText(file), want);
    for (const char* command : {"text ", "text --formatted "}) {
        SCOPED_TRACE(command);
        const JsonValue text = PdfDoc(command + Q(file));
        ASSERT_TRUE(text["ok"].boolean);
        ASSERT_EQ(text["pages"].items.size(), 1u);
        EXPECT_EQ(text["pages"][0].text, want);
    }
    const std::vector<std::string> theirs = qvtest::PdftotextPages(file, "-enc UTF-8");
    ASSERT_EQ(theirs.size(), 1u);
    std::vector<std::string> theirLines;
    std::istringstream in(theirs[0]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            theirLines.push_back(line);
    EXPECT_EQ(theirLines, columns);

    // Each column's "です" is found, in reading order, on its column's line.
    const JsonValue all = PdfDoc("search --case " + Q(file) + " " + Q("\u3067\u3059"));
    ASSERT_TRUE(all["ok"].boolean);
    ASSERT_EQ(all["hits"].items.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(all["hits"][k]["line"].text, columns[k]);

    // "二行目" heads the middle column (mutool's lines come right to left too).
    const std::vector<TMutoolLine> lines = MutoolVerticalLines(file);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_GE(lines[1].Chars.size(), 3u);
    EXPECT_EQ(lines[1].Chars[0], 0x4e8cu);
    std::vector<double> theirBox = lines[1].Boxes[0];
    for (size_t k = 1; k < 3; ++k) {
        theirBox[0] = std::min(theirBox[0], lines[1].Boxes[k][0]);
        theirBox[1] = std::min(theirBox[1], lines[1].Boxes[k][1]);
        theirBox[2] = std::max(theirBox[2], lines[1].Boxes[k][2]);
        theirBox[3] = std::max(theirBox[3], lines[1].Boxes[k][3]);
    }
    const JsonValue found = PdfDoc("search --case " + Q(file) + " " + Q("\u4e8c\u884c\u76ee"));
    ASSERT_TRUE(found["ok"].boolean);
    ASSERT_EQ(found["hits"].items.size(), 1u);
    EXPECT_EQ(found["hits"][0]["line"].text, columns[1]);
    const std::vector<double> hit = OneHit(file, "\u4e8c\u884c\u76ee");
    ASSERT_EQ(hit.size(), 4u);
    for (int side = 0; side < 4; ++side)
        EXPECT_NEAR(hit[side], theirBox[side], 4) << "side " << side;
}
