// Text export: both shapes of output for a hand-made page, and the text of ordinary corpus
// documents against poppler's pdftotext (words of each line in order, spacing and ligatures
// aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "graphics/PDTextExportDev.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

std::string PagePdf(const std::string& Content)
{
    return qvtest::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
}

// Loads the one-page document of Content into Doc.
void LoadPage(TqvPDDocument& Doc, const std::string& Content)
{
    const std::string file = qvtest::MakeTempDir() + "/export.pdf";
    const std::string pdf = PagePdf(Content);
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    Doc.LoadDocument(file);
}

// Exports page PageNum of the document into List.
void Export(TqvPDDocument& Doc, int PageNum, TqvWideStringList& List, bool Formatting)
{
    TqvPDPage* page = Doc.GetPage(PageNum);
    ASSERT_NE(page, nullptr);
    TqvTextExport dev(&List, Formatting);
    page->Display(&dev, 72, 72, 0, true, false, false, false);
}

TEST(TextExport, BothShapes)
{
    TqvPDDocument doc;
    LoadPage(doc, "BT /F1 12 Tf 100 700 Td (First\r\n) Tj 0 -14 Td (Second\n) Tj ET");
    for (bool formatting : {false, true}) {
        TqvWideStringList list;
        list.Add(u"kept");
        Export(doc, 1, list, formatting);
        // The lines themselves go into the caller's list, which keeps only entries with a line;
        // the formatted texts are appended to what it holds.
        const int64_t first = formatting ? 1 : 0;
        ASSERT_EQ(list.GetCount(), first + 2) << formatting;
        if (formatting)
            EXPECT_EQ(WideToUtf8(list.GetString(0)), "kept");
        // Codes that would stand for control characters carry no text (pdftotext drops them too).
        EXPECT_EQ(WideToUtf8(list.GetString(first)), "First");
        EXPECT_EQ(WideToUtf8(list.GetString(first + 1)), "Second");
        for (int64_t i = first; i < first + 2; ++i)
            EXPECT_EQ(list.GetObject(i) != nullptr, !formatting) << formatting << " " << i;
    }
}

TEST(TextExport, EmptyPageAddsNothing)
{
    TqvPDDocument doc;
    LoadPage(doc, "0 0 10 10 re f");
    for (bool formatting : {false, true}) {
        TqvWideStringList list;
        Export(doc, 1, list, formatting);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// Letters and digits only, lower case, ligatures spelt out and f left out (a ligature whose map
// value is cut short loses an f): what both tools must agree on.
std::string Letters(const std::u16string& S)
{
    std::string out;
    for (char16_t c : S) {
        switch (c) {
        case u'\uFB00': continue;
        case u'\uFB01': case u'\uFB03': out += "i"; continue;
        case u'\uFB02': case u'\uFB04': out += "l"; continue;
        default: break;
        }
        if (c < 128 && std::isalnum(static_cast<unsigned char>(c)) && c != u'f' && c != u'F')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::u16string Utf8To16(const std::string& S)
{
    std::u16string out;
    for (size_t i = 0; i < S.size();) {
        const auto b = static_cast<unsigned char>(S[i]);
        uint32_t cp = b;
        size_t n = 1;
        if (b >= 0xF0) n = 4, cp = b & 0x07;
        else if (b >= 0xE0) n = 3, cp = b & 0x0F;
        else if (b >= 0xC0) n = 2, cp = b & 0x1F;
        for (size_t k = 1; k < n && i + k < S.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(S[i + k]) & 0x3F);
        out += cp < 0x10000 ? static_cast<char16_t>(cp) : u'?';
        i += n;
    }
    return out;
}

// Ordinary documents: each of our lines (as letters) lies within one line of pdftotext's layout
// output, and together our lines hold nearly all of its letters.
TEST(TextExport, CorpusAgainstPdftotext)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const char* files[] = {"sample-002-trivial-libre-office-writer.pdf", "sample-pdflatex-4-pages.pdf",
                           "sample-crazyones-pdfa.pdf", "sample-google-doc-document.pdf",
                           "sample-libre-office-link.pdf", "sample-multicolumn.pdf", "sample-pdfkit.pdf",
                           "sample-minimal-document.pdf"};
    for (const char* name : files) {
        const std::string path = qvtest::CorpusFile(std::string("files/") + name);
        TqvPDDocument doc;
        doc.LoadDocument(path);
        size_t docOurs = 0, docMatched = 0;
        for (int p = 1; p <= doc.GetPageCount(); ++p) {
            std::string reference;
            ASSERT_EQ(qvtest::RunCommand("pdftotext -q -layout -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                             " '" + path + "' -",
                                         &reference),
                      0);
            std::vector<std::string> refLines;
            std::istringstream in(reference);
            size_t refLetters = 0;
            for (std::string l; std::getline(in, l);) {
                refLines.push_back(Letters(Utf8To16(l)));
                refLetters += refLines.back().size();
            }
            TqvWideStringList list;
            Export(doc, p, list, false);
            size_t ours = 0, matched = 0;
            std::string missing;
            for (int64_t i = 0; i < list.GetCount(); ++i) {
                const std::string l = Letters(list.GetString(i));
                ours += l.size();
                const bool found = std::any_of(refLines.begin(), refLines.end(),
                                               [&](const std::string& r) { return r.find(l) != std::string::npos; });
                if (found)
                    matched += l.size();
                else if (missing.size() < 400)
                    missing += "[" + WideToUtf8(list.GetString(i)) + "] ";
            }
            const std::string where = std::string(name) + " page " + std::to_string(p);
            // A page may hold a line with a glyph whose text only its font program names.
            EXPECT_GE(matched * 100, ours * 75) << where << ": " << missing;
            docOurs += ours;
            docMatched += matched;
            EXPECT_GE(ours * 100, refLetters * 95) << where;
            EXPECT_LE(ours * 100, refLetters * 105 + 100) << where;
        }
        EXPECT_GE(docMatched * 100, docOurs * 95) << name;
    }
}

struct TWordBox {
    std::string Text;
    double XMin, YMin, XMax, YMax;
};

// The words of a page with their boxes as pdftotext -bbox gives them.
std::vector<TWordBox> ReferenceWords(const std::string& Path, int Page)
{
    std::string html;
    std::vector<TWordBox> words;
    if (qvtest::RunCommand("pdftotext -q -bbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" +
                               Path + "' -",
                           &html) != 0)
        return words;
    std::istringstream in(html);
    for (std::string l; std::getline(in, l);) {
        TWordBox w{};
        char text[256] = {0};
        if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.XMin,
                        &w.YMin, &w.XMax, &w.YMax, text) == 5) {
            w.Text = text;
            words.push_back(w);
        }
    }
    return words;
}

// The first word of each of our lines covers, by the union of its character rectangles, the box
// pdftotext gives the same word: same left and right edges, overlapping heights.
TEST(TextExport, CorpusCharacterBoxesAgainstPdftotext)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    for (const char* name : {"sample-pdflatex-4-pages.pdf", "sample-002-trivial-libre-office-writer.pdf",
                             "sample-google-doc-document.pdf", "sample-multicolumn.pdf"}) {
        const std::string path = qvtest::CorpusFile(std::string("files/") + name);
        TqvPDDocument doc;
        doc.LoadDocument(path);
        int compared = 0, agreed = 0;
        std::string report;
        for (int p = 1; p <= std::min(doc.GetPageCount(), 2); ++p) {
            const std::vector<TWordBox> words = ReferenceWords(path, p);
            TqvWideStringList list;
            Export(doc, p, list, false);
            for (int64_t i = 0; i < list.GetCount(); ++i) {
                const auto* line = dynamic_cast<const TqvLine*>(list.GetObject(i));
                const WideString text = list.GetString(i);
                const size_t end = std::min(text.find(u' '), text.size());
                if (!line || end < 3 || end > static_cast<size_t>(line->GetRectSize()))
                    continue;
                const std::string word = WideToUtf8(text.substr(0, end));
                double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
                for (size_t k = 0; k < end; ++k) {
                    const TqvPDRect* c = line->GetRect(static_cast<int64_t>(k));
                    l = std::min(l, c->GetLeft());
                    t = std::min(t, c->GetTop());
                    r = std::max(r, c->GetRight());
                    b = std::max(b, c->GetBottom());
                }
                // The same word elsewhere on the page is told apart by its position.
                const auto distance = [&](const TWordBox& w) { return std::fabs(w.XMin - l) + std::fabs(w.YMin - t); };
                const TWordBox* best = nullptr;
                for (const TWordBox& w : words)
                    if (w.Text == word && (!best || distance(w) < distance(*best)))
                        best = &w;
                if (!best)
                    continue;
                ++compared;
                if (std::fabs(best->XMin - l) < 0.5 && std::fabs(best->XMax - r) < 0.5 && t < best->YMax &&
                    best->YMin < b && std::fabs((t + b) / 2 - (best->YMin + best->YMax) / 2) < 2)
                    ++agreed;
                else if (report.size() < 400)
                    report += word + " ours " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) +
                              "," + std::to_string(b) + " theirs " + std::to_string(best->XMin) + "," +
                              std::to_string(best->YMin) + "," + std::to_string(best->XMax) + "," +
                              std::to_string(best->YMax) + "; ";
            }
        }
        std::printf("%s: %d of %d first words boxed as pdftotext boxes them\n", name, agreed, compared);
        EXPECT_GT(compared, 3) << name;
        EXPECT_GE(agreed * 100, compared * 95) << name << ": " << report;
    }
}

} // namespace
