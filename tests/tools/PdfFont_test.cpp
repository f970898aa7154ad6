// The font-writing driver against the independent tools: qpdf's check, pdffonts' table,
// pdftotext's words, mutool's glyph trace and hb-shape's glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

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
        "'" + DriverPath() + "' write '" + out + "' --composite 'DejaVu Sans' 'Latin \u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9 "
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

    // Every Type 0 font embedded, subset, with a ToUnicode map; the CJK faces as OpenType CFF.
    const std::string fonts = qvtest::Run("pdffonts '" + out + "'");
    const std::regex row(R"(\n(\S+)\s+(CID TrueType|CID Type 0C \(OT\))\s+Identity-H\s+(\w+)\s+(\w+)\s+(\w+))");
    int rows = 0, cff = 0;
    for (std::sregex_iterator it(fonts.begin(), fonts.end(), row), end; it != end; ++it) {
        ++rows;
        cff += (*it)[2] == "CID Type 0C (OT)";
        EXPECT_EQ((*it)[3], "yes") << fonts;
        EXPECT_EQ((*it)[4], "yes") << fonts;
        EXPECT_EQ((*it)[5], "yes") << fonts;
        EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("[A-Z]{6}\\+.+"))) << (*it)[1];
    }
    EXPECT_GE(rows, 6) << fonts;
    EXPECT_EQ(cff, 2) << fonts;

    const std::string text = Strip(qvtest::Run("pdftotext -raw '" + out + "' -"));
    for (const char* word : {"Latin", "\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9", "\u041f\u0440\u0438\u0432\u0435\u0442",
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

TEST(PdfFontDriver, ShapeMatchesHbShapeOnACollectionFace)
{
    const std::string text = "\u6f22\u5b57\u306e\u30c6\u30b9\u30c8";
    int code = -1;
    const std::string ours = qvtest::Run("'" + DriverPath() + "' shape " + kCJK + ":1 '" + text + "'", &code);
    ASSERT_EQ(code, 0) << ours;
    const std::string theirs = qvtest::Run("hb-shape --no-glyph-names --output-format=json --face-index=1 '" +
                                           std::string(kCJK) + "' '" + text + "'");
    const std::regex a(R"("gid": (\d+), "cluster": (\d+), "ax": (-?\d+), "dx": (-?\d+), "dy": (-?\d+))");
    const std::regex b(R"("g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))");
    std::vector<std::string> left, right;
    for (std::sregex_iterator it(ours.begin(), ours.end(), a), end; it != end; ++it)
        left.push_back((*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[3].str() + "/" + (*it)[4].str() + "/" +
                       (*it)[5].str());
    for (std::sregex_iterator it(theirs.begin(), theirs.end(), b), end; it != end; ++it)
        right.push_back((*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[5].str() + "/" + (*it)[3].str() + "/" +
                        (*it)[4].str());
    EXPECT_EQ(left.size(), 6u);
    EXPECT_EQ(left, right);
    EXPECT_NE(ours.find(std::string("\"face\": \"") + kCJK + ":1\""), std::string::npos) << ours;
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
    const std::string rotation = std::string(QV_CORPUS_DIR) + "/files/pdfjs-rotation.pdf";
    const std::string out = qvtest::TempFile("rotation.pdf", "");
    const std::string probe =
        qvtest::Run("'" + Sibling("pdfprobe") + "' --embed-fonts --save '" + out + "' '" + rotation + "'", &code);
    EXPECT_NE(probe.find("\"embedded_fonts\":0"), std::string::npos) << probe;
}

TEST(PdfFontDriver, SavedFilesEqualPdfdetachs)
{
    const std::string sample = std::string(QV_CORPUS_DIR) + "/files/sample-with-attachment.pdf";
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
