// Search and text extraction of the document component: the matching rules on small fixtures,
// hit boxes against pdftotext's word boxes, step-by-step search across pages, and extracted text
// against pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/SafeFile.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

// A PDF whose pages show the given lines in Helvetica 12 (WinAnsi), 30 points apart.
std::string LinesPdf(const std::vector<std::vector<std::string>>& Pages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    const size_t font = 3;
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (const auto& lines : Pages) {
        const size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        std::string content;
        double y = 750;
        for (const std::string& line : lines) {
            content += "BT /F1 12 Tf 72 " + std::to_string(static_cast<int>(y)) + " Td (" + line + ") Tj ET\n";
            y -= 30;
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                          std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages.size()) + " >>";
    return qvtest::PdfOfObjects(objects);
}

void LoadPdf(TqvPDFDocument& Doc, const std::string& Pdf)
{
    TMemoryStream in(Bytes(Pdf.begin(), Pdf.end()));
    ASSERT_TRUE(Doc.LoadFromStream(in));
}

std::string Utf8(const WideString& W)
{
    return WideToUtf8(W);
}

TEST(DocumentSearch, MatchingRules)
{
    TqvPDFDocument doc;
    LoadPdf(doc, LinesPdf({{"xAByab", "the cat sat", "a cat", "cats", "bobcat", "aaaa", "Stra\xDF" "e Ab"}}));
    using Hits = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* text;
        TqvSearchTypes options;
        Hits hits;
    };
    const Case cases[] = {
        {"ab", {}, {{"xAByab", 2}, {"xAByab", 5}, {"Stra\xC3\x9F" "e Ab", 8}}},
        {"ab", {stCaseSensitive}, {{"xAByab", 5}}},
        {"cat", {stWholeWord}, {{"the cat sat", 5}, {"a cat", 3}, {"bobcat", 4}}},
        {"cat", {}, {{"the cat sat", 5}, {"a cat", 3}, {"cats", 1}, {"bobcat", 4}}},
        {"aa", {}, {{"aaaa", 1}, {"aaaa", 3}}},
        // ß has no one-unit capital: it only matches itself, and the hit after it keeps its place.
        {"\xC3\x9F" "E", {}, {{"Stra\xC3\x9F" "e Ab", 5}}},
        {"", {}, {}},
        {"", {stWholeWord}, {}},
        {"", {stCaseSensitive, stWholeWord}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TqvStringList list;
        doc.SearchInPage(1, Utf8ToWide(c.text), c.options, list);
        Hits got;
        for (int64_t i = 0; i < list.GetCount(); ++i) {
            ASSERT_NE(list.GetObject(i), nullptr);
            EXPECT_EQ(list.GetObject(i)->GetLine(), list.GetString(i));
            EXPECT_EQ(list.GetObject(i)->GetPageNum(), 1);
            got.emplace_back(Utf8(list.GetString(i)), list.GetObject(i)->GetIndexToSearchStr());
        }
        EXPECT_EQ(got, c.hits);
    }

    // Boxes in pixels at 96 dpi: "AB" of xAByab (Helvetica A and B are 0.667 em each) at y 42.
    TqvStringList list;
    doc.SearchInPage(1, u"AB", {stCaseSensitive}, list);
    ASSERT_EQ(list.GetCount(), 1);
    const TRect r = list.GetObject(0)->GetBoundingRect();
    EXPECT_NEAR((r.Right - r.Left) * 0.75, 16, 1.5);
    EXPECT_NEAR(r.Left * 0.75, 72 + 0.5 * 12, 1.5);  // after the x (0.5 em)
    EXPECT_LT(r.Top * 0.75, 42);
    EXPECT_GT(r.Bottom * 0.75, 42);
    // A one-character hit has the whole height of its character.
    TqvStringList one;
    doc.SearchInPage(1, u"B", {stCaseSensitive}, one);
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(one.GetObject(0)->GetBoundingRect().Top, r.Top);
    EXPECT_EQ(one.GetObject(0)->GetBoundingRect().Bottom, r.Bottom);
}

TEST(DocumentSearch, TextInsideARegion)
{
    TqvPDFDocument doc;
    LoadPdf(doc, LinesPdf({{"xAByab", "the cat sat"}}));
    const double px = ScreenDPI() / 72;  // regions are in screen pixels
    auto region = [&](double L, double T, double R, double B) {
        return TRect{static_cast<int>(L * px), static_cast<int>(T * px), static_cast<int>(R * px),
                     static_cast<int>(B * px)};
    };
    auto texts = [&](const TRect& R) {
        TqvStringList list;
        doc.GetText(1, R, list);
        std::vector<std::string> out;
        for (int64_t i = 0; i < list.GetCount(); ++i)
            out.push_back(Utf8(list.GetString(i)));
        return out;
    };
    // The first line's baseline is 42 points from the top, the second's 72.
    EXPECT_EQ(texts(region(0, 30, 612, 48)), std::vector<std::string>{"xAByab"});
    EXPECT_EQ(texts(region(0, 30, 612, 80)), (std::vector<std::string>{"xAByab", "the cat sat"}));
    // x, A and B end by 94 points; the y after them reaches past 96.
    EXPECT_EQ(texts(region(70, 30, 96, 48)), std::vector<std::string>{"xAB"});
    EXPECT_TRUE(texts(region(300, 30, 400, 48)).empty());
}

TEST(DocumentSearch, StepByStepAcrossPages)
{
    TqvPDFDocument doc;
    LoadPdf(doc, LinesPdf({{"nothing here"}, {"one word", "word again"}, {"empty"}}));
    TqvSearchElement* hit = doc.SearchFirst(u"word", {}, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetPageNum(), 2);
    EXPECT_EQ(hit->GetSearchIndex(), 0);
    hit = doc.SearchNext(hit);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetPageNum(), 2);
    EXPECT_EQ(Utf8(hit->GetLine()), "word again");
    EXPECT_EQ(hit->GetSearchIndex(), 1);
    const std::unique_ptr<TqvSearchElement> copy = hit->Copy();
    EXPECT_EQ(copy->GetSearchIndex(), 0);
    EXPECT_EQ(copy->GetLine(), hit->GetLine());
    hit = doc.SearchNext(hit);  // page 3 has no hit: a placeholder
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetPageNum(), 3);
    EXPECT_TRUE(hit->GetLine().empty());
    EXPECT_EQ(hit->GetIndexToSearchStr(), 0);
    EXPECT_EQ(doc.SearchNext(hit), nullptr);

    EXPECT_EQ(doc.SearchFirst(u"word", {}, 3), nullptr);   // page 3 only
    EXPECT_EQ(doc.SearchFirst(u"word", {}, -1), nullptr);  // page 1 only
    EXPECT_EQ(doc.SearchNext(nullptr)->GetPageNum(), 2);
    EXPECT_EQ(doc.SearchFirst(u"", {stWholeWord}, 0), nullptr);

    // Every page is reported, until the handler says stop.
    std::vector<std::pair<int, int64_t>> reported;
    doc.SearchAll(u"word", {}, [&](TqvObject*, TqvStringList& List, int Page, bool& Continue) {
        reported.emplace_back(Page, List.GetCount());
        Continue = Page < 2;
    }, 1);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int64_t>>{{1, 0}, {2, 2}}));
    TqvStringList all;
    doc.SearchAll(std::vector<WideString>{u"again", u"one"}, {}, all, 1);
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_EQ(Utf8(all.GetString(0)), "word again");
    EXPECT_EQ(Utf8(all.GetString(1)), "one word");
    // A reload ends the step-by-step search.
    doc.Reset();
    EXPECT_EQ(doc.SearchNext(nullptr), nullptr);
}

struct WordBox {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<WordBox> PdftotextWords(const std::string& File, int Page)
{
    std::string xml;
    qvtest::RunCommand("pdftotext -bbox-layout -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" +
                           File + "' - 2>/dev/null",
                       &xml);
    std::vector<WordBox> words;
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

TEST(DocumentSearch, HitBoxesMatchPdftotextWordBoxes)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const char* files[] = {"files/sample-crazyones-pdfa.pdf", "files/sample-pdflatex-4-pages.pdf",
                           "files/sample-002-trivial-libre-office-writer.pdf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::CorpusFile(name);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        int words = 0, matched = 0;
        std::map<std::string, std::vector<TRect>> found;
        for (const WordBox& w : PdftotextWords(file, 1)) {
            if (w.text.size() < 4 || !std::all_of(w.text.begin(), w.text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
                continue;
            if (!found.count(w.text)) {
                TqvStringList hits;
                doc.SearchInPage(1, Utf8ToWide(w.text), {stCaseSensitive}, hits);
                for (int64_t i = 0; i < hits.GetCount(); ++i)
                    found[w.text].push_back(hits.GetObject(i)->GetBoundingRect());
            }
            ++words;
            for (const TRect& r : found[w.text]) {
                if (std::fabs(r.Left * 0.75 - w.x0) <= 1.5 && std::fabs(r.Right * 0.75 - w.x1) <= 1.5 &&
                    std::fabs(r.Top * 0.75 - w.y0) <= 1.5 && std::fabs(r.Bottom * 0.75 - w.y1) <= 1.5) {
                    ++matched;
                    break;
                }
            }
        }
        ASSERT_GT(words, 10);
        std::printf("%s: %d of %d words within 1.5 pt\n", name, matched, words);
        EXPECT_GE(matched, words * 95 / 100);
    }
}

std::multiset<std::string> Words(const std::string& Text)
{
    std::multiset<std::string> out;
    std::istringstream in(Text);
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

double F1(const std::string& Ours, const std::string& Theirs)
{
    const auto a = Words(Ours), b = Words(Theirs);
    if (a.empty() && b.empty())
        return 1;
    std::vector<std::string> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    if (common.empty())
        return 0;
    const double p = double(common.size()) / a.size(), r = double(common.size()) / b.size();
    return 2 * p * r / (p + r);
}

std::string Joined(const TqvWideStringList* Lines)
{
    WideString text;
    for (int64_t i = 0; Lines && i < Lines->GetCount(); ++i)
        text += Lines->GetString(i) + u'\n';
    return WideToUtf8(text);
}

// The component's text against pdftotext's, page by page: at least what the facade's own device
// reaches, and at least a floor of each file's own, since the facade runs the same device and a
// text both lose would pass the comparison alone.
TEST(DocumentText, AgreesWithPdftotextAsTheFacadeDoes)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    // Word F1 floors, plain text against pdftotext and formatted text against pdftotext -layout,
    // a little under what the extraction reaches on each file's first two pages (plain 0.988,
    // 1.000, 0.952, 1.000, 0.989; formatted 0.988, 1.000, 0.998, 1.000, 0.989).
    const struct {
        const char* File;
        double Plain;
        double Formatted;
    } files[] = {
        {"files/sample-crazyones-pdfa.pdf", 0.95, 0.95},
        {"files/sample-pdflatex-4-pages.pdf", 0.95, 0.95},
        {"files/sample-multicolumn.pdf", 0.9, 0.95},
        {"files/sample-libre-office-link.pdf", 0.95, 0.95},
        {"files/sample-google-doc-document.pdf", 0.95, 0.95},
        // No floor: pdftotext writes the Arabic words in visual order, inside direction marks glued
        // to the next word, so no word of this page can agree; its text is checked in PdfDocText.
        {"files/sample-habibi.pdf", 0, 0},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::CorpusFile(c.File);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqvPDDocument facade;
        facade.LoadDocument(file);
        for (int p = 1; p <= std::min(doc.GetPageCount(), 2); ++p) {
            SCOPED_TRACE(p);
            std::string plain, layout;
            qvtest::RunCommand("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + file + "' -", &plain);
            qvtest::RunCommand("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + file + "' -", &layout);
            ASSERT_FALSE(Words(plain).empty()) << "pdftotext reads no text";
            TqvWideStringList probe(true);
            TqvTextExport device(&probe, false);
            facade.GetPage(p)->Display(&device, 72, 72, 0, true, false, false, false);
            const double before = F1(Joined(&probe), plain);
            const double ours = F1(Joined(doc.ExtractTextFromPage(p, false).get()), plain);
            const double formatted = F1(Joined(doc.ExtractTextFormatted(p).get()), layout);
            std::printf("%s p%d: F1 %.3f (facade %.3f), formatted %.3f\n", c.File, p, ours, before, formatted);
            EXPECT_GE(ours, before - 1e-9);
            EXPECT_GE(formatted, before - 0.05);
            EXPECT_GE(ours, c.Plain);
            EXPECT_GE(formatted, c.Formatted);
        }
    }
}

// Text as the page shows it through the component's own entry points: letters spread by
// character spacing (visible and invisible), spacing given back by TJ numbers or moves or setting
// columns and dot leaders apart, a subscript tucked under its letter, a run drawn glyph by glyph
// over another that differs from it, Hebrew written as it is seen. The extracted lines, the
// formatted lines' words, the text file's words (spaces trimmed, the analysis putting the word gaps
// back) and search agree.
TEST(DocumentText, TextAsThePageShowsItThroughTheComponent)
{
    std::vector<std::string> cells;
    for (const char* gap : {"0.3", "0.5", "1.0", "2.0", "4.0"})
        cells.insert(cells.end(), {"0 2,248 1,135", std::string("gap ") + gap + " em"});
    cells.insert(cells.end(), {"0 2,248 1,135", "0 103,532", "0 0 0 0 0"});
    const std::string hebrew = "שלום עולם טוב";
    const struct {
        const char* File;
        std::vector<std::string> Lines;
        const char* Find;
        int64_t Hits;
    } cases[] = {
        {"invisible-text-char-spacing.pdf", std::vector<std::string>(14, "A letter from"), "letter", 14},
        {"tc-cells.pdf", cells, "2,248", 6},
        {"tc-negative-compensated.pdf", {"RANGERS", "CLASSROOM", "CONTROL"}, "RANGERS", 1},
        {"tc-large-columns.pdf", {"7 8 9 10 11", "1 2 3", "7", "8", "9"}, "10", 1},
        {"tc-wordspace-shift.pdf", {"Example, how the new texmf tree (Linux/bash) can be used:"}, "the", 1},
        {"dot-leader-char-spacing.pdf",
         {"Data stores . . . . . . . . . . 12", "Data stores . . . . . . . . . . 14", "Data stores . . . . . . . . . 16"},
         "stores .", 3},
        {"rtl-hebrew-td.pdf", {hebrew, hebrew, hebrew, "עולםשלום"}, "שלום", 4},
        {"subscript-after-italic.pdf", std::vector<std::string>(4, "(V5, V3)"), "V3", 4},
        {"value-overdrawn-per-glyph.pdf", {"Total: 100 Total: 150"}, "150", 1},
        {"ocr-layer-under-ink-per-glyph.pdf", {"Tbe The"}, "Tbe", 1},
    };
    const std::string file = qvtest::MakeTempDir() + "/text.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(pdf));
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        const auto lines = doc.ExtractTextFromPage(1, false);
        ASSERT_NE(lines, nullptr);
        std::vector<std::string> got;
        std::string text;
        for (int64_t i = 0; i < lines->GetCount(); ++i) {
            got.push_back(Utf8(lines->GetString(i)));
            text += got.back() + "\n";
        }
        EXPECT_EQ(got, c.Lines);
        EXPECT_EQ(Words(Joined(doc.ExtractTextFromPage(1, true).get())), Words(text));
        doc.SaveAsText(file, "", false, true);
        std::string saved;
        qvtest::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + file + "'", &saved);
        EXPECT_EQ(Words(saved), Words(text)) << saved;

        TqvStringList hits;
        doc.SearchInPage(1, Utf8ToWide(c.Find), {stCaseSensitive}, hits);
        EXPECT_EQ(hits.GetCount(), c.Hits);
        TqvSearchElement* first = doc.SearchFirst(Utf8ToWide(c.Find), {stCaseSensitive}, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Utf8(first->GetLine()), c.Lines[0]);
    }
}

// Counts what reaches the disk.
struct CountingOps : TqvFileOps {
    size_t Bytes = 0;
    int Renames = 0;
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override
    {
        const ssize_t n = TqvFileOps::Write(Fd, Buffer, Count);
        Bytes += n > 0 ? static_cast<size_t>(n) : 0;
        return n;
    }
    int Rename(const char* From, const char* To) override
    {
        ++Renames;
        return TqvFileOps::Rename(From, To);
    }
};

// Each page is written once: the file is not rewritten page after page.
TEST(DocumentText, TheTextFileIsWrittenOnce)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    const std::string file = qvtest::MakeTempDir() + "/all.txt";
    CountingOps ops;
    SetFileOps(&ops);
    doc.SaveAsText(file, "", true, true);
    SetFileOps(nullptr);
    EXPECT_EQ(ops.Renames, 1);
    EXPECT_EQ(ops.Bytes, qvtest::ReadFileBytes(file).size());
    EXPECT_GT(ops.Bytes, 4000u);
}

// Asks, from another thread, whether the document's lock is free whenever the text file is written.
struct LockProbeOps : TqvFileOps {
    TqvCustomPDFDocument* Doc = nullptr;
    int Writes = 0, Free = 0;
    ssize_t Write(int Fd, const void* Buffer, size_t Count) override
    {
        ++Writes;
        Free += std::async(std::launch::async, [this] {
                    std::unique_lock<std::recursive_timed_mutex> lock(Doc->GetLock(), std::try_to_lock);
                    return lock.owns_lock();
                }).get();
        return TqvFileOps::Write(Fd, Buffer, Count);
    }
};

// Saving text holds the document's lock to its end, as the component's other operations do.
TEST(DocumentText, TheTextFileIsWrittenUnderTheDocumentLock)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    LockProbeOps ops;
    ops.Doc = &doc;
    SetFileOps(&ops);
    doc.SaveAsText(qvtest::MakeTempDir() + "/all.txt", "1-2", true, false);
    SetFileOps(nullptr);
    EXPECT_GT(ops.Writes, 0);
    EXPECT_EQ(ops.Free, 0);
}

TEST(DocumentText, RangesPageBreaksAndTheTextFile)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    EXPECT_EQ(doc.ExtractTextFromPage(1, false), nullptr);
    EXPECT_EQ(doc.ExtractText(1, 2, false, true), nullptr);
    LoadPdf(doc, LinesPdf({{"first page"}, {"second page", "more"}}));
    const auto lines = doc.ExtractText("1-2", false, true);
    std::vector<std::string> got;
    for (int64_t i = 0; i < lines->GetCount(); ++i)
        got.push_back(Utf8(lines->GetString(i)));
    EXPECT_EQ(got, (std::vector<std::string>{"first page", "\f", "second page", "more", "\f"}));
    EXPECT_EQ(doc.ExtractText("", false)->GetCount(), 3);
    EXPECT_THROW(doc.ExtractText("3", false), EInvalidPageError);

    const std::string file = qvtest::MakeTempDir() + "/text.txt";
    doc.SaveAsText(file, "2", true, false);
    std::string utf8;
    qvtest::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + file + "'", &utf8);
    EXPECT_EQ(utf8, "Page 2\r\nsecond page\r\nmore\r\n");
    const Bytes raw = qvtest::ReadFileBytes(file);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_FALSE(raw[0] == 0xFF && raw[1] == 0xFE);  // no byte-order mark

    // A whole corpus document: the file holds the layout lines of every page in order.
    TqvPDFDocument real;
    ASSERT_TRUE(real.LoadFromFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    real.SaveAsText(file, "", false, false);
    qvtest::RunCommand("iconv -f UTF-16LE -t UTF-8 '" + file + "'", &utf8);
    std::string expected;
    const auto all = real.ExtractText("", true, false);
    for (int64_t i = 0; i < all->GetCount(); ++i)
        expected += Utf8(all->GetString(i)) + "\r\n";
    EXPECT_EQ(utf8, expected);
}

} // namespace
