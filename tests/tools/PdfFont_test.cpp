// The font-writing driver against the independent tools: qpdf's check, pdffonts' table,
// pdftotext's words, mutool's glyph trace and hb-shape's glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include <QImage>

#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace {

std::string DriverPath()
{
    return qvtest::ToolPath("pdffont");
}

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const char* const kHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
const char* const kDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string Strip(std::string S)
{
    // Bidi marks pdftotext adds around right-to-left words.
    for (const char* mark : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u200e", "\u200f"})
        for (size_t p; (p = S.find(mark)) != std::string::npos;)
            S.erase(p, std::string(mark).size());
    return S;
}

TEST(PdfFontDriver, WrittenScriptsPassTheReadersChecks)
{
    const std::string out = qvtest::TempFile("scripts.pdf", "");
    int code = -1;
    const std::string json = qvtest::Run(
        "'" + DriverPath() + "' write '" + out + "' --simple " + kDejaVu + " 'Simple DejaVu caf\u00e9' --composite 'DejaVu Sans' 'Latin \u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9 "
        "\u041f\u0440\u0438\u0432\u0435\u0442' --composite " + kArabic +
            " '\u0644\u0627 \u0628\u0650\u0633\u0652\u0645\u0650' --composite " + kHebrew +
            " '\u05e9\u05dc\u05d5\u05dd 123 \u05e2\u05d5\u05dc\u05dd' --composite " + kDevanagari +
            " '\u0915\u094d\u0937 \u0926\u094d\u0935\u093e\u0930 \u0939\u093f\u0928\u094d\u0926\u0940' --composite " + kCJK +
            ":0 '\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8' --composite " + kCJK + ":2 '\u4e2d\u6587\u6587\u672c'",
        &code);
    ASSERT_EQ(code, 0) << json;
    EXPECT_NE(json.find("\"subtype\": \"Type0\""), std::string::npos) << json;
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;

    // Every Type 0 font embedded, subset, with a ToUnicode map; the CJK faces as CFF programs.
    const std::string fonts = qvtest::Run("pdffonts '" + out + "'");
    const std::regex row(R"(\n(\S+)\s+(CID TrueType|CID Type 0C(?: \(OT\))?)\s+Identity-H\s+(\w+)\s+(\w+)\s+(\w+))");
    int rows = 0, cff = 0;
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), row), end; it != end; ++it) {
        ++rows;
        cff += (*it)[2].str().rfind("CID Type 0C", 0) == 0;
        EXPECT_EQ((*it)[3], "yes") << fonts;
        EXPECT_EQ((*it)[4], "yes") << fonts;
        EXPECT_EQ((*it)[5], "yes") << fonts;
        EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("[A-Z]{6}\\+.+"))) << (*it)[1];
    }
    EXPECT_GE(rows, 6) << fonts;
    EXPECT_EQ(cff, 2) << fonts;
    // The file-named simple font: embedded whole, no subset.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nDejaVuSans\s+TrueType\s+WinAnsi\s+yes\s+no\s+no)"))) << fonts;

    const std::string text = Strip(qvtest::Run("pdftotext -raw '" + out + "' -"));
    for (const char* word : {"Simple DejaVu caf\u00e9", "Latin", "\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9", "\u041f\u0440\u0438\u0432\u0435\u0442",
                             "\u05e9\u05dc\u05d5\u05dd", "\u05e2\u05d5\u05dc\u05dd", "123",
                             "\u0915\u094d\u0937", "\u0926\u094d\u0935\u093e\u0930",
                             "\u0939\u093f\u0928\u094d\u0926\u0940", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
                             "\u4e2d\u6587\u6587\u672c"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    // Arabic: the lam-alef ligature reads as lam then alef (pdftotext turns a glyph's text
    // around with the word, so mutool's glyph texts are the oracle), and every letter and mark
    // of the other word is there.
    const std::string glyphs = qvtest::Run("mutool draw -F txt '" + out + "' 2>/dev/null");
    EXPECT_NE(glyphs.find("\u0644\u0627"), std::string::npos) << glyphs;
    for (const char* c : {"\u0628", "\u0650", "\u0633", "\u0652", "\u0645"})
        EXPECT_NE(glyphs.find(c), std::string::npos) << c;
}

TEST(PdfFontDriver, GlyphsStandWhereHarfBuzzPutsThem)
{
    const std::string words = "Type AV office";
    const std::string shape = qvtest::Run("hb-shape --no-glyph-names --output-format=json '" +
                                          std::string(kDejaVu) + "' '" + words + "'");
    std::vector<long> advances;
    const std::regex ax(R"("ax":(-?\d+))");
    for (std::sregex_iterator it(shape.begin(), shape.end(), ax), end; it != end; ++it)
        advances.push_back(std::stol((*it)[1]));
    ASSERT_FALSE(advances.empty());

    const std::string out = qvtest::TempFile("positions.pdf", "");
    int code = -1;
    const std::string json = qvtest::Run("'" + DriverPath() + "' write '" + out + "' --size 20 --composite " +
                                             kDejaVu + " '" + words + "'",
                                         &code);
    ASSERT_EQ(code, 0) << json;
    const std::string trace = qvtest::Run("mutool draw -F trace '" + out + "' 2>/dev/null");
    std::vector<double> xs;
    const std::regex g(R"re(<g [^>]*glyph="[^"]*" x="([-0-9.]+)")re");
    for (std::sregex_iterator it(trace.begin(), trace.end(), g), end; it != end; ++it)
        xs.push_back(std::stod((*it)[1]));
    ASSERT_EQ(xs.size(), advances.size()) << trace;
    // DejaVu Sans has 2048 units per em; the line starts at 36 points.
    double x = 36;
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(xs[i], x, 0.01) << i;
        x += advances[i] * 20.0 / 2048;
    }
}

// pdffont shape against hb-shape on the same face: one line per script, glyph ids, clusters,
// advances and offsets in font units, in visual order.
TEST(PdfFontDriver, ShapeMatchesHbShapeForEveryScript)
{
    struct Case {
        const char* File;
        int Index;
        const char* Text;
    };
    const Case cases[] = {
        {kDejaVu, 0, "Type AV office \u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9"},
        // lam-alef and vowel marks
        {kArabic, 0, "\u0644\u0627 \u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650"},
        {kHebrew, 0, "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05dc\u05dd"},
        // conjuncts and a reordered vowel sign
        {kDevanagari, 0, "\u0915\u094d\u0937 \u0926\u094d\u0935\u093e\u0930 \u0939\u093f\u0928\u094d\u0926\u0940"},
        // faces of a collection other than the first
        {kCJK, 1, "\u6f22\u5b57\u306e\u30c6\u30b9\u30c8"},
        {kCJK, 2, "\u4e2d\u6587\u6587\u672c\u3002"},
    };
    const std::regex a(R"("gid": (\d+), "cluster": (\d+), "ax": (-?\d+), "dx": (-?\d+), "dy": (-?\d+))");
    const std::regex b(R"("g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string face = std::string(c.File) + ":" + std::to_string(c.Index);
        int code = -1;
        const std::string ours = qvtest::Run("'" + DriverPath() + "' shape " + face + " '" + c.Text + "'", &code);
        ASSERT_EQ(code, 0) << ours;
        const std::string theirs = qvtest::Run("hb-shape --no-glyph-names --output-format=json --face-index=" +
                                               std::to_string(c.Index) + " '" + c.File + "' '" + c.Text + "'");
        std::vector<std::string> left, right;
        for (std::sregex_iterator it(ours.begin(), ours.end(), a), end; it != end; ++it)
            left.push_back((*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[3].str() + "/" + (*it)[4].str() + "/" +
                           (*it)[5].str());
        for (std::sregex_iterator it(theirs.begin(), theirs.end(), b), end; it != end; ++it)
            right.push_back((*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[5].str() + "/" + (*it)[3].str() + "/" +
                            (*it)[4].str());
        EXPECT_GE(left.size(), 5u) << ours;
        EXPECT_EQ(left, right);
        // Every glyph from the face asked for.
        size_t faces = 0;
        for (size_t p = 0; (p = ours.find("\"face\": \"" + face + "\"", p)) != std::string::npos; ++p)
            ++faces;
        EXPECT_EQ(faces, left.size()) << ours;
    }
}

// The darker-than-mid-grey box of an image, in 8-bit grey.
QImage InkOf(const QImage& Image)
{
    const QImage g = Image.convertToFormat(QImage::Format_Grayscale8);
    int left = g.width(), top = g.height(), right = -1, bottom = -1;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QImage() : g.copy(left, top, right - left + 1, bottom - top + 1);
}

// The 3x3 mean of every pixel (white beyond the edges): the two rasterizers shade a stem's edges
// by its fraction of a pixel, which the mean evens out.
QImage Blurred(const QImage& G)
{
    if (G.isNull())
        return G;
    QImage out(G.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < G.height(); ++y)
        for (int x = 0; x < G.width(); ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int X = x + dx, Y = y + dy;
                    sum += X >= 0 && Y >= 0 && X < G.width() && Y < G.height() ? G.constScanLine(Y)[X] : 255;
                }
            out.scanLine(y)[x] = uchar(sum / 9);
        }
    return out;
}

// The share of pixels that differ by more than 48 between pdftoppm's page at 144 dpi and hb-view's
// drawing at the same pixel size, the two laid on each other by their ink boxes and evened out,
// within a pixel's reach. -1 when either has no ink or the boxes differ by more than two pixels.
double InkDifference(const std::string& Pdf, const std::string& HbViewArgs, std::string& Note)
{
    const std::string base = Pdf + "-page";
    qvtest::Run("pdftoppm -r 144 -gray -singlefile '" + Pdf + "' '" + base + "'");
    qvtest::Run("hb-view -O png -o '" + base + "-hb.png' " + HbViewArgs);
    const QImage ours = Blurred(InkOf(QImage(QString::fromStdString(base + ".pgm"))));
    const QImage theirs = Blurred(InkOf(QImage(QString::fromStdString(base + "-hb.png"))));
    Note = std::to_string(ours.width()) + "x" + std::to_string(ours.height()) + " vs " + std::to_string(theirs.width()) +
           "x" + std::to_string(theirs.height());
    if (ours.isNull() || theirs.isNull() || std::abs(ours.width() - theirs.width()) > 2 ||
        std::abs(ours.height() - theirs.height()) > 2)
        return -1;
    const int w = std::max(ours.width(), theirs.width()), h = std::max(ours.height(), theirs.height());
    const auto at = [](const QImage& I, int X, int Y) {
        return X < I.width() && Y < I.height() ? int(I.constScanLine(Y)[X]) : 255;
    };
    // The two place glyphs at different fractions of a pixel: a pixel differs when no pixel of
    // the other image within one pixel of it is within 48 of it.
    const auto differs = [&](const QImage& A, const QImage& B, int X, int Y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (X + dx >= 0 && Y + dy >= 0 && std::abs(at(A, X, Y) - at(B, X + dx, Y + dy)) <= 48)
                    return false;
        return true;
    };
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differ += differs(ours, theirs, x, y) || differs(theirs, ours, x, y);
    return double(differ) / (double(w) * h);
}

TEST(PdfFontDriver, LinesLookAsHbViewDrawsThem)
{
    struct Case {
        const char* Kind;
        const char* File;
        int Index;
        const char* Text;
        const char* Features; // hb-view's, where the written font cannot follow the face's layout
    };
    const Case cases[] = {
        {"--composite", kDejaVu, 0, "Type AV office \u041f\u0440\u0438\u0432\u0435\u0442", ""},
        {"--composite", kArabic, 0, "\u0644\u0627 \u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650", ""},
        {"--composite", kHebrew, 0, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", ""},
        {"--composite", kDevanagari, 0, "\u0915\u094d\u0937 \u0926\u094d\u0935\u093e\u0930 \u0939\u093f\u0928\u094d\u0926\u0940", ""},
        {"--composite", kCJK, 2, "\u4e2d\u6587\u6587\u672c\u3002\u65e5\u672c\u8a9e", ""},
        // A simple font over a CID-keyed face: codes reach the glyphs through their names.
        {"--simple", kCJK, 2, "Simple Latin caf\u00e9 words 2026", "--features=-kern,-liga,-palt"},
        {"--simple", kDejaVu, 0, "Simple Latin caf\u00e9 words 2026", "--features=-kern,-liga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Text);
        const std::string face = std::string(c.File) + ":" + std::to_string(c.Index);
        const std::string out = qvtest::TempFile("line.pdf", "");
        int code = -1;
        const std::string json = qvtest::Run("'" + DriverPath() + "' write '" + out + "' --size 20 " + c.Kind + " " +
                                                 face + " '" + c.Text + "'",
                                             &code);
        ASSERT_EQ(code, 0) << json;
        std::string note;
        const double share = InkDifference(out,
                                           std::string("--font-size=40 --face-index=") + std::to_string(c.Index) + " " +
                                               c.Features + " '" + c.File + "' '" + c.Text + "'",
                                           note);
        EXPECT_GE(share, 0) << note;
        EXPECT_LE(share, 0.02) << note;
    }
}

TEST(PdfFontDriver, CJKSubsetHoldsOnlyItsGlyphs)
{
    // Four glyphs of a CID-keyed CFF face of 65,535 glyphs: the subset is renumbered, small, and
    // every reader still finds each glyph by its CID.
    const std::string text = "\u6c49\u5b57\u6d4b\u8bd5";
    const std::string out = qvtest::TempFile("cjk-subset.pdf", "");
    int code = -1;
    const std::string json =
        qvtest::Run("'" + DriverPath() + "' write '" + out + "' --size 20 --composite " + kCJK + ":2 '" + text + "'", &code);
    ASSERT_EQ(code, 0) << json;
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    const std::string fonts = qvtest::Run("pdffonts '" + out + "' 2>&1");
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+\S+\s+CID Type 0C\s+Identity-H\s+yes\s+yes\s+yes)")))
        << fonts;
    EXPECT_NE(Strip(qvtest::Run("pdftotext -raw '" + out + "' - 2>&1")).find(text), std::string::npos);

    const std::string dir = qvtest::MakeTempDir();
    ASSERT_EQ(qvtest::RunCommand("cd '" + dir + "' && mutool extract '" + out + "' >/dev/null 2>&1"), 0);
    std::string program;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("font-", 0) == 0)
            program = e.path().string();
    ASSERT_FALSE(program.empty()) << "mutool extract wrote no font file in " << dir;
    EXPECT_LT(std::filesystem::file_size(program), 20u * 1024u);
    const std::string query = qvtest::Run("fc-query '" + program + "' 2>&1");
    // The collection's faces share one CFF program, which names itself after the first of them.
    EXPECT_NE(query.find("family: \"Noto Sans CJK"), std::string::npos) << query;
    EXPECT_NE(query.find("fontformat: \"CFF\""), std::string::npos) << query;

    // The glyphs drawn are the face's: the line looks as hb-view draws it.
    std::string note;
    const double share = InkDifference(out, "--font-size=40 --face-index=2 '" + std::string(kCJK) + "' '" + text + "'", note);
    EXPECT_GE(share, 0) << note;
    EXPECT_LE(share, 0.02) << note;
}

TEST(PdfFontDriver, SimpleFontOverACIDKeyedFaceReadsBack)
{
    const std::string out = qvtest::TempFile("simple-cjk.pdf", "");
    int code = -1;
    const std::string json = qvtest::Run("'" + DriverPath() + "' write '" + out + "' --simple " + kCJK +
                                             ":2 'Simple caf\u00e9 words' --simple " + kCJK + ":0 'Second line 2026'",
                                         &code);
    ASSERT_EQ(code, 0) << json;
    EXPECT_NE(json.find("\"subtype\": \"Type1\""), std::string::npos) << json;
    std::string check;
    EXPECT_TRUE(qvtest::QpdfCheckClean(out, "", &check)) << check;
    const std::string fonts = qvtest::Run("pdffonts '" + out + "' 2>&1");
    const std::regex row(R"(\n(NotoSansCJK\w+-Regular)\s+Type 1C\s+WinAnsi\s+yes\s+no\s+no)");
    int rows = 0;
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), row), end; it != end; ++it)
        ++rows;
    EXPECT_EQ(rows, 2) << fonts;
    EXPECT_EQ(fonts.find("Error"), std::string::npos) << fonts;
    const std::string text = qvtest::Run("pdftotext -raw '" + out + "' - 2>&1");
    EXPECT_NE(text.find("Simple caf\u00e9 words"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line 2026"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    // mutool finds every glyph by its name in the program.
    const std::string trace = qvtest::Run("mutool draw -F trace '" + out + "' 2>/dev/null");
    EXPECT_NE(trace.find("glyph=\"eacute\""), std::string::npos) << trace.substr(0, 2000);
    EXPECT_EQ(trace.find("glyph=\".notdef\""), std::string::npos) << trace.substr(0, 2000);
}

} // namespace

namespace {

std::string Sibling(const char* Name)
{
    const std::string driver = DriverPath();
    return driver.substr(0, driver.rfind('/') + 1) + Name;
}

TEST(PdfFontDriver, NamedTrueTypeFontsAreEmbeddedOnlyWhenInstalledExactly)
{
    const std::string written = qvtest::TempFile("named.pdf", "");
    int code = -1;
    qvtest::Run("'" + DriverPath() + "' write '" + written + "' --simple 'Liberation Sans' 'Liberation naive text'", &code);
    ASSERT_EQ(code, 0);
    EXPECT_NE(qvtest::Run("pdffonts '" + written + "'").find("TrueType          WinAnsi          no "),
              std::string::npos);
    const std::string embedded = qvtest::TempFile("named-embedded.pdf", "");
    const std::string json =
        qvtest::Run("'" + Sibling("pdfprobe") + "' --fonts --embed-fonts --save '" + embedded + "' '" + written + "'", &code);
    ASSERT_EQ(code, 0) << json;
    EXPECT_NE(json.find("\"embedded_fonts\":1"), std::string::npos) << json;
    EXPECT_NE(qvtest::Run("pdffonts '" + embedded + "'").find("TrueType          WinAnsi          yes no "),
              std::string::npos);
    // The same pixels with the font embedded as with the installed one.
    const std::string a = qvtest::TempFile("a", ""), b = qvtest::TempFile("b", "");
    qvtest::Run("pdftoppm -r 72 -gray -singlefile '" + written + "' '" + a + "'");
    qvtest::Run("pdftoppm -r 72 -gray -singlefile '" + embedded + "' '" + b + "'");
    std::ifstream fa(a + ".pgm", std::ios::binary), fb(b + ".pgm", std::ios::binary);
    const std::string pa((std::istreambuf_iterator<char>(fa)), {}), pb((std::istreambuf_iterator<char>(fb)), {});
    EXPECT_FALSE(pa.empty());
    EXPECT_EQ(pa, pb);

    // Times New Roman is not installed: its metric-compatible substitute is not embedded under
    // the document's name.
    const std::string rotation = qvtest::CorpusDir() + "/files/pdfjs-rotation.pdf";
    const std::string out = qvtest::TempFile("rotation.pdf", "");
    const std::string probe =
        qvtest::Run("'" + Sibling("pdfprobe") + "' --embed-fonts --save '" + out + "' '" + rotation + "'", &code);
    EXPECT_NE(probe.find("\"embedded_fonts\":0"), std::string::npos) << probe;
}

TEST(PdfFontDriver, SavedFilesEqualPdfdetachs)
{
    const std::string sample = qvtest::CorpusDir() + "/files/sample-with-attachment.pdf";
    const std::string base = qvtest::TempFile("files.mark", "");
    const std::string oursDir = base + "-ours", theirsDir = base + "-theirs";
    std::filesystem::remove_all(oursDir);
    std::filesystem::remove_all(theirsDir);
    std::filesystem::create_directories(oursDir);
    std::filesystem::create_directories(theirsDir);
    int code = -1;
    const std::string json = qvtest::Run("'" + Sibling("pdfprobe") + "' --save-files '" + oursDir + "' '" + sample + "'", &code);
    ASSERT_EQ(code, 0) << json;
    qvtest::Run("cd '" + theirsDir + "' && pdfdetach -saveall '" + sample + "'", &code);
    ASSERT_EQ(code, 0);
    const std::string diff = qvtest::Run("diff -r '" + oursDir + "' '" + theirsDir + "'", &code);
    EXPECT_EQ(code, 0) << diff;
    EXPECT_NE(json.find("\"files\":[\"image.png\"]"), std::string::npos) << json;
}

} // namespace
