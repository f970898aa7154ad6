// Page elements: images with their placement and data, text strings with their boxes; checked
// against poppler's image list, its extracted JPEG data, its text and its word boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "platform/base/AnsiCodePage.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

struct TPoppler {
    int Page, Width, Height;
    std::string Enc;
};

// pdfimages -list: page, width, height and encoding of every image drawn.
std::vector<TPoppler> PopplerImages(const std::string& File)
{
    std::string out;
    qvtest::RunCommand("pdfimages -list '" + File + "' 2>/dev/null", &out);
    std::vector<TPoppler> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        TPoppler r{};
        std::string num, type, color, comp, bpc;
        if (f >> r.Page >> num >> type >> r.Width >> r.Height >> color >> comp >> bpc >> r.Enc)
            rows.push_back(r);
    }
    return rows;
}

std::vector<std::unique_ptr<TqvPDFPageElementList>> AllPages(TqvPDFDocument& Doc, TqvElementTypes Types,
                                                             TqvMeasurementUnit Unit = muPoints)
{
    std::vector<std::unique_ptr<TqvPDFPageElementList>> pages;
    for (int p = 1; p <= Doc.GetPageCount(); ++p)
        pages.push_back(Doc.GetPageElements(p, Types, Unit));
    return pages;
}

TEST(PageElements, ImagesMatchPopplersListAndJpegData)
{
    QV_REQUIRE_CORPUS();
    for (const char* name : {"files/sample-imagemagick-images.pdf", "files/sample-pdflatex-image.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::CorpusFile(name);
        const std::vector<TPoppler> expected = PopplerImages(file);
        ASSERT_FALSE(expected.empty());
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        const auto pages = AllPages(doc, {etImage});
        std::vector<TqvPDFImageElement*> found;
        std::vector<int> pageOf;
        for (size_t p = 0; p < pages.size(); ++p)
            for (int i = 0; i < pages[p]->GetCount(); ++i) {
                found.push_back(dynamic_cast<TqvPDFImageElement*>(pages[p]->GetItem(i)));
                pageOf.push_back(int(p) + 1);
            }
        ASSERT_EQ(found.size(), expected.size());
        const std::string dir = qvtest::MakeTempDir();
        qvtest::RunCommand("pdfimages -j '" + file + "' '" + dir + "/img' 2>/dev/null");
        for (size_t i = 0; i < found.size(); ++i) {
            ASSERT_NE(found[i], nullptr);
            EXPECT_EQ(pageOf[i], expected[i].Page);
            EXPECT_EQ(found[i]->GetWidth(), expected[i].Width);
            EXPECT_EQ(found[i]->GetHeight(), expected[i].Height);
            EXPECT_EQ(found[i]->GetisJPEG(), expected[i].Enc == "jpeg");
            const uint8_t* data = found[i]->GetImage()->Memory();
            ASSERT_GT(found[i]->GetImage()->GetSize(), 2);
            if (found[i]->GetisJPEG()) {
                EXPECT_TRUE(data[0] == 0xFF && data[1] == 0xD8);
                char num[8];
                std::snprintf(num, sizeof num, "%03zu", i);
                const Bytes theirs = qvtest::ReadFileBytes(dir + "/img-" + num + ".jpg");
                EXPECT_EQ(Bytes(data, data + found[i]->GetImage()->GetSize()), theirs);
            } else {
                EXPECT_TRUE(data[0] == 'B' && data[1] == 'M');
            }
        }
    }
}

// One image drawn 200 × 100 points at the page's top-left corner, again lower down, and once
// more inside a form; then a line of text.
std::string PlacedImagesPdf()
{
    const std::string content = "q 200 0 0 100 0 692 cm /Im1 Do Q q 50 0 0 50 100 300 cm /Im1 Do Q "
                                "q 1 0 0 1 300 100 cm /Fm1 Do Q BT /F1 20 Tf 72 500 Td (Hello) Tj ( World) Tj ET";
    const std::string form = "q 40 0 0 30 0 0 cm /Im Do Q";
    return qvtest::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R /Fm1 6 0 R >> /Font << /F1 7 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Filter /ASCIIHexDecode /Length 9 >>\nstream\n00FFFF00>\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im 5 0 R >> >> "
        "/Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
}

TEST(PageElements, PlacementOfImagesTwiceAndInForms)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/placed.pdf";
    const std::string pdf = PlacedImagesPdf();
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const auto list = doc.GetPageElements(1, {etImage, etText}, muPoints);
    ASSERT_EQ(list->GetCount(), 5);
    struct TBox {
        double X, Y, W, H;
    };
    const TBox boxes[] = {{0, 0, 200, 100}, {100, 442, 50, 50}, {300, 662, 40, 30}};
    for (int i = 0; i < 3; ++i) {
        auto* e = dynamic_cast<TqvPDFImageElement*>(list->GetItem(i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_NEAR(e->GetX(), boxes[i].X, 1e-6) << i;
        EXPECT_NEAR(e->GetY(), boxes[i].Y, 1e-6) << i;
        EXPECT_NEAR(e->GetScaledWidth(), boxes[i].W, 1e-6) << i;
        EXPECT_NEAR(e->GetScaledHeight(), boxes[i].H, 1e-6) << i;
        EXPECT_EQ(e->GetWidth(), 2);
        EXPECT_FALSE(e->GetisJPEG());
        EXPECT_EQ(e->GetPageNum(), 0);
    }
    // Text after every image, one element per string, the second where the first ends.
    auto* hello = dynamic_cast<TqvPDFTextElement*>(list->GetItem(3));
    auto* world = dynamic_cast<TqvPDFTextElement*>(list->GetItem(4));
    ASSERT_TRUE(hello && world);
    EXPECT_EQ(hello->GetText(), u"Hello");
    EXPECT_EQ(world->GetText(), u" World");
    EXPECT_EQ(hello->GetPageNum(), 1);
    EXPECT_NEAR(hello->GetX(), 72, 1e-6);
    EXPECT_NEAR(hello->GetY(), 292, 1e-6);
    // Glyph outlines: the capital H stands on the baseline, about 14 points tall.
    EXPECT_NEAR(hello->GetRect().Left, 73, 1.5);
    EXPECT_NEAR(hello->GetRect().Bottom, 292, 1.5);
    EXPECT_NEAR(hello->GetRect().Top, 292 - 14.3, 1.5);
    // Helvetica "Hello" is 2.278 em wide at 20 points.
    EXPECT_NEAR(world->GetX(), 72 + 45.56, 0.01);
    EXPECT_GE(world->GetRect().Left, hello->GetRect().Right - 1);

    // Pixels at the screen resolution.
    const auto pixels = doc.GetPageElements(1, {etImage}, muPixels);
    ASSERT_EQ(pixels->GetCount(), 3);
    auto* first = dynamic_cast<TqvPDFImageElement*>(pixels->GetItem(0));
    EXPECT_NEAR(first->GetScaledWidth(), 200 * ScreenDPI() / 72.0, 1e-6);
    EXPECT_NEAR(first->GetScaledHeight(), 100 * ScreenDPI() / 72.0, 1e-6);
    // Kinds never produced.
    EXPECT_EQ(doc.GetPageElements(1, {etPath, etFormField}, muPoints)->GetCount(), 0);
    // A page outside the document.
    EXPECT_THROW(doc.GetPageElements(2, {etText}, muPoints), EInvalidPageError);
}

// pdftotext -bbox: words with their boxes (points, top-left origin).
struct TWord {
    double L, T, R, B;
    std::string Text;
};

std::vector<TWord> PopplerWords(const std::string& File)
{
    std::string out;
    qvtest::RunCommand("pdftotext -bbox '" + File + "' - 2>/dev/null", &out);
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<TWord> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                         (*it)[5]});
    return words;
}

std::string Trimmed(const std::string& S)
{
    const size_t a = S.find_first_not_of(' '), b = S.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : S.substr(a, b - a + 1);
}

TEST(PageElements, IdentityHTextAndBoxesAgreeWithPoppler)
{
    QV_REQUIRE_CORPUS();
    const std::string file = qvtest::CorpusFile("files/sample-habibi.pdf");
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const auto list = doc.GetPageElements(1, {etText}, muPoints);
    ASSERT_GT(list->GetCount(), 0);
    const std::vector<TWord> words = PopplerWords(file);
    ASSERT_FALSE(words.empty());
    // Element by element the strings poppler reads as words (poppler lists them in reading
    // order, we as shown).
    std::vector<std::string> ours, theirs;
    for (const TWord& w : words)
        theirs.push_back(Trimmed(w.Text));
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* e = dynamic_cast<TqvPDFTextElement*>(list->GetItem(i));
        ASSERT_NE(e, nullptr);
        const std::string text = Trimmed(WideToUtf8(e->GetText()));
        if (text.empty())
            continue;
        ours.push_back(text);
        // Each element's box overlaps its word in poppler's list.
        const TRect& r = e->GetRect();
        bool overlaps = false;
        for (const TWord& w : words)
            overlaps = overlaps || (Trimmed(w.Text) == text && r.Left <= w.R && r.Right >= w.L && r.Top <= w.B &&
                                    r.Bottom >= w.T);
        EXPECT_TRUE(overlaps) << text << " at " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
}

} // namespace

// Text boxes come from the glyphs the page draws: fonts whose glyphs are found by uniXXXX and
// uXXXX names, by a character map's glyph 0, by CIDs that are glyph indexes, by long loca offsets
// under format 256, by names of an OpenType CFF charset and of Symbol's encoding, and by the
// characters of a refused composite program's codes. The boxes of a file's text lie within
// poppler's word boxes and span nearly all their width.
TEST(PageElements, TextBoxesComeFromTheGlyphsDrawn)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    for (const char* name :
         {"truetype-differences-uni-names.pdf", "truetype-differences-u-names.pdf", "tt-symbolic-cmap-to-gid0.pdf",
          "otf-cff-cidtype2-identity.pdf", "tt-loca-format-256.pdf", "otf-cff-simple-suffixed-names.pdf",
          "symbol-differences-mu.pdf", "tt-cid-tables-shifted-one-byte.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::DataFile(name);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        const auto list = doc.GetPageElements(1, {etText}, muPoints);
        const std::vector<TWord> words = PopplerWords(file);
        ASSERT_FALSE(words.empty());
        TWord theirs = words.front(), ours{1e9, 1e9, -1e9, -1e9, ""};
        for (const TWord& w : words)
            theirs = {std::min(theirs.L, w.L), std::min(theirs.T, w.T), std::max(theirs.R, w.R),
                      std::max(theirs.B, w.B), ""};
        for (int i = 0; i < list->GetCount(); ++i) {
            const TRect& r = list->GetItem(i)->GetRect();
            if (r.Right > r.Left && r.Bottom > r.Top)
                ours = {std::min(ours.L, double(r.Left)), std::min(ours.T, double(r.Top)),
                        std::max(ours.R, double(r.Right)), std::max(ours.B, double(r.Bottom)), ""};
        }
        ASSERT_LT(ours.L, ours.R) << "no text box";
        EXPECT_GE(ours.L, theirs.L - 2);
        EXPECT_GE(ours.T, theirs.T - 2);
        EXPECT_LE(ours.R, theirs.R + 2);
        EXPECT_LE(ours.B, theirs.B + 2);
        EXPECT_GT(ours.R - ours.L, 0.85 * (theirs.R - theirs.L));
    }
}
