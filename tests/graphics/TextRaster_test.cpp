// Text drawn by the raster device against poppler's pdftoppm at 72 dpi: hand-made pages with an
// embedded TrueType program in every render mode and under text-state changes, pages in the
// standard fonts (drawn with installed stand-ins), font constructs over installed programs
// embedded whole or cut (also judged against mutool), and corpus pages with text and no images.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "fonts/FontProgramCache.h"
#include "fonts/TrueTypeBuilder.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/FontSubset.h"
#include "platform/base/Shaper.h"
#include "support/FontSupport.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

class TextRaster : public qvtest::TQtPaintingTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    }
};

// 'A' is a box with a hole (outer clockwise, inner counter-clockwise), 'B' a triangle.
std::string TestTrueType()
{
    using qvtest::GlyphPoint;
    qvtest::FontSpec f;
    f.glyphs = {{},
                qvtest::SimpleGlyph({{{100, 0}, {100, 700}, {900, 700}, {900, 0}},
                                     {{300, 200}, {700, 200}, {700, 500}, {300, 500}}}),
                qvtest::SimpleGlyph({{{50, 0}, {500, 700}, {950, 0}}})};
    f.advances = {1000, 1000, 1000};
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x42, 1 - 0x41}})}});
    const qv::Bytes b = qvtest::BuildFont(f);
    return std::string(b.begin(), b.end());
}

// A one-page PDF (300 x 200) whose resources hold Fonts (name, dictionary) and whose content is
// Content; Extra objects follow from number 4 + Fonts.size() + 1 on.
std::string TextPage(const std::string& Content, const std::vector<std::pair<std::string, std::string>>& Fonts,
                     const std::vector<std::string>& Extra = {})
{
    std::string fontRes;
    for (size_t i = 0; i < Fonts.size(); ++i)
        fontRes += "/" + Fonts[i].first + " " + std::to_string(5 + i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << " + fontRes +
            ">> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream"};
    for (const auto& f : Fonts)
        objects.push_back(f.second);
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    return qvtest::PdfOfObjects(objects);
}

// The page with font F1 = the test TrueType program (objects 5, 6, 7).
std::string TrueTypePage(const std::string& Content)
{
    const std::string program = TestTrueType();
    return TextPage(Content,
                    {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /QvTest /FirstChar 65 /LastChar 66 "
                            "/Widths [1000 1000] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"}},
                    {"<< /Type /FontDescriptor /FontName /QvTest /Flags 32 /FontBBox [0 0 1000 1000] "
                     "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                     "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
                         " >>\nstream\n" + program + "\nendstream"});
}

std::string Write(const std::string& Pdf)
{
    const std::string file = qvtest::MakeTempDir() + "/page.pdf";
    qvtest::WriteFileBytes(file, qv::Bytes(Pdf.begin(), Pdf.end()));
    return file;
}

void ExpectInkAgrees(const std::string& File, int Page, double Share, const std::string& What)
{
    const qvtest::InkAgreement r = qvtest::CompareInkWithPdftoppm(File, Page);
    ASSERT_TRUE(r.Ok) << What << ": " << r.Note;
    EXPECT_GT(r.ExpectedInk, 50) << What;
    EXPECT_GT(r.OursCovered, Share) << What << " (our ink " << r.OurInk << ", theirs " << r.ExpectedInk << ")";
    EXPECT_GT(r.ExpectedCovered, Share) << What << " (our ink " << r.OurInk << ", theirs " << r.ExpectedInk << ")";
}

TEST_F(TextRaster, EmbeddedTrueTypeInEveryRenderModeMatchesPdftoppm)
{
    const char* const contents[] = {
        // Fill; the hole of 'A' stays open.
        "BT /F1 100 Tf 20 40 Td (AB) Tj ET",
        // Stroke at the line width of user space, and fill with stroke in two colours.
        "BT /F1 100 Tf 1 Tr 4 w 20 40 Td (AB) Tj ET",
        "0 0 1 rg 1 0 0 RG BT /F1 100 Tf 2 Tr 3 w 20 40 Td (AB) Tj ET",
        // Clip only: the rectangle filled afterwards shows through the glyphs alone.
        "BT /F1 100 Tf 7 Tr 20 40 Td (AB) Tj ET 0 0.5 0 rg 0 0 300 200 re f",
        // Fill and clip, then a stripe drawn through the clip.
        "BT /F1 100 Tf 4 Tr 20 40 Td (AB) Tj ET 1 0 0 rg 0 60 300 30 re f",
        // Rise, horizontal scaling, character spacing and a rotated text matrix.
        "BT /F1 60 Tf 10 Ts 150 Tz 5 Tc 0.9 0.3 -0.3 0.9 30 20 Tm (AB) Tj ET",
        // A flipped CTM with a flipped text matrix, and a scaled CTM.
        "q 1 0 0 -1 0 200 cm BT /F1 50 Tf 1 0 0 -1 20 150 Tm (AB) Tj ET Q",
        "q 0.5 0 0 0.5 150 100 cm BT /F1 100 Tf (BA) Tj ET Q",
    };
    for (const char* content : contents)
        ExpectInkAgrees(Write(TrueTypePage(content)), 1, 0.97, content);
}

// Glyphs against the clip and the page edge: partly inside they draw (an outline reaching in
// from a glyph whose origin is outside, a stroke whose width alone reaches in, glyphs cut by the
// page's edge); wholly outside, clipping text still clips, to nothing.
TEST_F(TextRaster, GlyphsAtTheClipMatchPdftoppm)
{
    const char* const reaching[] = {
        // The clip is the top half; 'AB' stands at y 40 to 110.
        "0 100 300 100 re W n BT /F1 100 Tf 20 40 Td (AB) Tj ET",
        // The clip ends 3 points below the glyphs' foot; a stroke 12 wide reaches 6 below it.
        "0 0 300 37 re W n BT /F1 100 Tf 1 Tr 12 w 20 40 Td (AB) Tj ET",
        // Half of 'A' left of the page, half of 'B' above it.
        "BT /F1 100 Tf -50 40 Td (A) Tj 150 110 Td (B) Tj ET",
    };
    for (const char* content : reaching)
        ExpectInkAgrees(Write(TrueTypePage(content)), 1, 0.9, content);
    const char* const clippedAway[] = {
        // Clipping text wholly outside the clip in modes 7 and 4 (the fill of mode 4 falls
        // outside too): what is filled afterwards shows nowhere.
        "0 0 300 30 re W n BT /F1 100 Tf 7 Tr 20 80 Td (AB) Tj ET 0 0.5 0 rg 0 0 300 200 re f",
        "0 0 300 30 re W n BT /F1 100 Tf 4 Tr 20 80 Td (AB) Tj ET 0 0.5 0 rg 0 0 300 200 re f",
        // Clipping text wholly off the page.
        "BT /F1 100 Tf 6 Tr 20 400 Td (AB) Tj ET 0 0.5 0 rg 0 0 300 200 re f",
    };
    for (const char* content : clippedAway) {
        const qvtest::InkAgreement r = qvtest::CompareInkWithPdftoppm(Write(TrueTypePage(content)), 1);
        ASSERT_TRUE(r.Ok) << content << ": " << r.Note;
        EXPECT_EQ(r.ExpectedInk, 0) << content;
        EXPECT_EQ(r.OurInk, 0) << content;
    }
}

TEST_F(TextRaster, InvisibleTextLeavesNoInk)
{
    const qvtest::InkAgreement r =
        qvtest::CompareInkWithPdftoppm(Write(TrueTypePage("BT /F1 100 Tf 3 Tr 20 40 Td (AB) Tj ET")), 1);
    ASSERT_TRUE(r.Ok) << r.Note;
    EXPECT_EQ(r.ExpectedInk, 0);
    EXPECT_EQ(r.OurInk, 0);
}

TEST_F(TextRaster, StandardFontsAreDrawnWithStandIns)
{
    auto font = [](const std::string& Name, const std::string& Extra = "") {
        return "<< /Type /Font /Subtype /Type1 /BaseFont /" + Name + Extra + " >>";
    };
    const std::string content = "BT /F1 30 Tf 10 160 Td (Hamburgefonstiv) Tj /F2 30 Tf 0 -40 Td (Quick Brown) Tj "
                                "/F3 26 Tf 0 -40 Td (Courier 123) Tj /F4 30 Tf 0 -40 Td (abgd) Tj "
                                "/F5 24 Tf 0 -30 Td (Arial alias) Tj ET";
    const std::string file = Write(TextPage(content, {{"F1", font("Helvetica", " /Encoding /WinAnsiEncoding")},
                                                      {"F2", font("Times-Bold")},
                                                      {"F3", font("Courier-Oblique")},
                                                      {"F4", font("Symbol")},
                                                      {"F5", font("Arial,Bold")}}));
    ExpectInkAgrees(file, 1, 0.95, content);
}

TEST_F(TextRaster, NonEmbeddedFontsAreDrawnWithInstalledFaces)
{
    // A Japanese CID font without a program: the collection's language picks the face, the
    // UCS2 CMap turns codes into characters; a Windows name with a style; a name nothing knows.
    const std::string japan =
        "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5 /Encoding /UniJIS-UCS2-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 "
        "/FontDescriptor << /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [0 -120 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >> >>] >>";
    const std::string arial = "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,BoldItalic /Encoding /WinAnsiEncoding >>";
    const std::string unknown =
        "<< /Type /Font /Subtype /TrueType /BaseFont /QvNoSuchFace /FirstChar 65 /LastChar 90 /Widths [" +
        [] {
            std::string w;
            for (int i = 0; i < 26; ++i)
                w += "700 ";
            return w;
        }() +
        "] /FontDescriptor << /Type /FontDescriptor /FontName /QvNoSuchFace /Flags 34 /FontBBox [0 -200 1000 900] "
        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>";
    const std::string content = "BT /F1 36 Tf 10 140 Td <3042304430466F225B57> Tj /F2 30 Tf 0 -50 Td (Bold Italic) Tj "
                                "/F3 30 Tf 0 -50 Td (STRETCHED) Tj ET";
    ExpectInkAgrees(Write(TextPage(content, {{"F1", japan}, {"F2", arial}, {"F3", unknown}})), 1, 0.9, content);
}

TEST_F(TextRaster, ZeroSizeTextLeavesNoInk)
{
    const qvtest::InkAgreement r = qvtest::CompareInkWithPdftoppm(
        Write(TrueTypePage("BT /F1 0 Tf 20 40 Td (AB) Tj ET BT /F1 0 Tf 2 Tr 5 w 20 40 Td (AB) Tj ET")), 1);
    ASSERT_TRUE(r.Ok) << r.Note;
    EXPECT_EQ(r.ExpectedInk, 0);
    EXPECT_EQ(r.OurInk, 0);
}

TEST_F(TextRaster, HostileTextStatesRecordSoundPages)
{
    const char* const contents[] = {
        "BT /F1 1e30 Tf 10 10 Td (AB) Tj ET",
        "BT /F1 100 Tf 1e30 0 0 1e30 1e30 0 Tm (AB) Tj ET",
        "BT /F1 100 Tf 0 0 0 0 0 0 Tm (AB) Tj ET",
        "BT /F1 100 Tf -7 Tr 1e38 Tz 1e38 Ts (AB) Tj 99 Tr (A) Tj ET",
        "BT /F1 -50 Tf 5 Tr 100 100 Td (AB) Tj 7 Tr (B) Tj",
    };
    for (const char* content : contents) {
        qv::TqvPDDocument doc;
        doc.LoadDocument(Write(TrueTypePage(content)));
        const std::vector<uint8_t> record = qvtest::RecordPage(doc.GetPage(1), 72);
        EXPECT_FALSE(qvtest::PlayRecord(record).isNull()) << content;
    }
}

TEST_F(TextRaster, FontProgramsAreTakenUpOncePerObjectAndTagAcrossPages)
{
    // F1 and F2 are two font objects over one program: the device takes it up for each, F1 again
    // comes from the device's own fonts; the document reads and parses the program once.
    const std::string program = TestTrueType();
    const std::string dict = "<< /Type /Font /Subtype /TrueType /BaseFont /QvTest /FirstChar 65 /LastChar 66 "
                             "/Widths [1000 1000] /FontDescriptor 7 0 R >>";
    const std::string pdf = TextPage(
        "BT /F1 20 Tf 10 10 Td (A) Tj /F2 20 Tf (A) Tj /F1 20 Tf (B) Tj /F1 30 Tf (B) Tj ET",
        {{"F1", dict}, {"F2", dict}},
        {"<< /Type /FontDescriptor /FontName /QvTest /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         "/Ascent 800 /Descent -200 /FontFile2 8 0 R >>",
         "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"});
    qv::TqvPDDocument doc;
    doc.LoadDocument(Write(pdf));
    const uint64_t parsed = qv::TqvFontProgram::GetHandlersMade();
    qv::TMemoryStream out;
    qv::TqvPDImageDevice device(&out, true, false, false);
    doc.GetPage(1)->Display(&device, 72, 72, 0, false, true, false, false);
    EXPECT_EQ(device.GetParsedFontCount(), 2);
    ASSERT_NE(device.GetFontHandler(), nullptr);
    doc.GetPage(1)->FreeResources();
    doc.GetPage(1)->Display(&device, 72, 72, 0, false, true, false, false);
    EXPECT_EQ(device.GetParsedFontCount(), 2);
    device.ClearFonts();
    EXPECT_EQ(device.GetFontHandler(), nullptr);
    doc.GetPage(1)->Display(&device, 72, 72, 0, false, true, false, false);
    EXPECT_EQ(device.GetParsedFontCount(), 4);
    EXPECT_EQ(qv::TqvFontProgram::GetHandlersMade() - parsed, 1u);
}

TEST_F(TextRaster, ProgramsOfFontsWhoseNumberAndTagRunTogetherStayApart)
{
    // Font object 11 under tag 2F1 and object 112 under tag F1: "11" "2F1" and "112" "F1" read
    // alike when joined, yet are two programs (a box with a hole, and a bar).
    qvtest::FontSpec f;
    f.glyphs = {{}, qvtest::SimpleGlyph({{{0, 0}, {0, 300}, {1000, 300}, {1000, 0}}})};
    f.advances = {1000, 1000};
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x41, 1 - 0x41}})}});
    const qv::Bytes bar = qvtest::BuildFont(f);
    const std::string box = TestTrueType();
    auto fontAt = [](int Descriptor) {
        return "<< /Type /Font /Subtype /TrueType /BaseFont /QvTest /FirstChar 65 /LastChar 65 /Widths [1000] "
               "/FontDescriptor " + std::to_string(Descriptor) + " 0 R >>";
    };
    auto descriptor = [](int File) {
        return "<< /Type /FontDescriptor /FontName /QvTest /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
               "/Ascent 800 /Descent -200 /FontFile2 " + std::to_string(File) + " 0 R >>";
    };
    const std::string content = "BT /2F1 80 Tf 20 60 Td (A) Tj /F1 80 Tf 60 0 Td (A) Tj ET";
    std::vector<std::string> objects(113, "null");
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /2F1 11 0 R /F1 112 0 R "
                 ">> >> /Contents 4 0 R >>";
    objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    objects[10] = fontAt(5);
    objects[4] = descriptor(6);
    objects[5] = "<< /Length " + std::to_string(box.size()) + " >>\nstream\n" + box + "\nendstream";
    objects[111] = fontAt(7);
    objects[6] = descriptor(8);
    objects[7] = "<< /Length " + std::to_string(bar.size()) + " >>\nstream\n" + std::string(bar.begin(), bar.end()) +
                 "\nendstream";
    const std::string file = Write(qvtest::PdfOfObjects(objects));
    ExpectInkAgrees(file, 1, 0.97, "number and tag");
    qv::TqvPDDocument doc;
    doc.LoadDocument(file);
    qv::TMemoryStream out;
    qv::TqvPDImageDevice device(&out, true, false, false);
    doc.GetPage(1)->Display(&device, 72, 72, 0, false, true, false, false);
    EXPECT_EQ(device.GetParsedFontCount(), 2);
}

TEST_F(TextRaster, DirectFontDictionariesDrawTheirOwnPrograms)
{
    // Two forms each name a direct /F1 with a different program: neither may be drawn with the
    // other's outlines.
    const std::string program = TestTrueType();
    qvtest::FontSpec f;
    f.glyphs = {{}, qvtest::SimpleGlyph({{{0, 0}, {0, 300}, {1000, 300}, {1000, 0}}})};
    f.advances = {1000, 1000};
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x41, 1 - 0x41}})}});
    const qv::Bytes bar = qvtest::BuildFont(f);
    auto directFont = [](int FileObject) {
        return "<< /F1 << /Type /Font /Subtype /TrueType /BaseFont /QvTest /FirstChar 65 /LastChar 65 /Widths [1000] "
               "/FontDescriptor << /Type /FontDescriptor /FontName /QvTest /Flags 32 /FontBBox [0 0 1000 1000] "
               "/ItalicAngle 0 /Ascent 800 /Descent -200 /FontFile2 " +
               std::to_string(FileObject) + " 0 R >> >> >>";
    };
    const std::string text = "BT /F1 80 Tf 0 0 Td (A) Tj ET";
    auto form = [&](int FileObject) {
        return "<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font " + directFont(FileObject) +
               " >> /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    };
    const std::string content = "q 1 0 0 1 20 20 cm /X1 Do Q q 1 0 0 1 150 100 cm /X2 Do Q";
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /X1 5 0 R /X2 6 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", form(7), form(8),
         "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream",
         "<< /Length " + std::to_string(bar.size()) + " >>\nstream\n" + std::string(bar.begin(), bar.end()) +
             "\nendstream"});
    ExpectInkAgrees(Write(pdf), 1, 0.97, "direct fonts");
}

// Six glyphs told apart by shape: 0 a small square (a real glyph in many subsets), 1 a box with
// a hole, 2 a triangle, 3 a bar, 4 a post, 5 a diamond.
qvtest::FontSpec SixGlyphs()
{
    qvtest::FontSpec f;
    f.glyphs = {qvtest::SimpleGlyph({{{200, 0}, {200, 400}, {600, 400}, {600, 0}}}),
                qvtest::SimpleGlyph({{{100, 0}, {100, 700}, {900, 700}, {900, 0}},
                                     {{300, 200}, {700, 200}, {700, 500}, {300, 500}}}),
                qvtest::SimpleGlyph({{{50, 0}, {500, 700}, {950, 0}}}),
                qvtest::SimpleGlyph({{{0, 300}, {0, 450}, {1000, 450}, {1000, 300}}}),
                qvtest::SimpleGlyph({{{420, 0}, {420, 750}, {580, 750}, {580, 0}}}),
                qvtest::SimpleGlyph({{{500, 0}, {100, 350}, {500, 700}, {900, 350}}})};
    f.advances = std::vector<int>(6, 1000);
    return f;
}

std::string StreamObject(const qv::Bytes& Data, const std::string& Extra = "")
{
    return "<< /Length " + std::to_string(Data.size()) + Extra + " >>\nstream\n" +
           std::string(Data.begin(), Data.end()) + "\nendstream";
}

// A page showing Content in font F1, a simple TrueType font over Program with the given
// /Encoding entry (none when empty) and descriptor flags.
std::string SimpleTrueTypePage(const qv::Bytes& Program, const std::string& Encoding, int Flags,
                               const std::string& Content)
{
    return TextPage(Content,
                    {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /QvSix /FirstChar 0 /LastChar 255 /Widths [" +
                                [] {
                                    std::string w;
                                    for (int i = 0; i < 256; ++i)
                                        w += "1000 ";
                                    return w;
                                }() + "]" +
                                (Encoding.empty() ? "" : " /Encoding " + Encoding) + " /FontDescriptor 6 0 R >>"}},
                    {"<< /Type /FontDescriptor /FontName /QvSix /Flags " + std::to_string(Flags) +
                         " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /StemV 80 "
                         "/FontFile2 7 0 R >>",
                     StreamObject(Program)});
}

TEST_F(TextRaster, SimpleTrueTypeGlyphsAreFoundAsOtherReadersFindThem)
{
    const std::vector<std::string> postNames = {".notdef", "B", "A", "gBar", "gPost", "gDiamond"};
    struct Case {
        const char* What;
        std::map<std::string, qv::Bytes> Tables;
        std::string Encoding;
        int Flags;
        std::string Content;
    };
    const std::vector<Case> cases = {
        // Differences without a base encoding: names through Unicode into the (3,1) map, then
        // through 'post'; the (1,0) map, which says otherwise, is not used.
        {"differences without base encoding",
         {{"cmap", qvtest::CmapTable({{1, 0, qvtest::CmapFormat0({{65, 5}, {66, 5}, {67, 5}})},
                                      {3, 1, qvtest::CmapFormat4({{0x41, 0x41, 4 - 0x41}, {0x20AC, 0x20AC, 2 - 0x20AC}})}})},
          {"post", qvtest::PostFormat2(postNames)}},
         "<< /Differences [65 /Euro /gBar /A] >>", 32, "BT /F1 60 Tf 20 60 Td (ABC) Tj ET"},
        // The same with the (3,1) segments out of order: a code belongs to the first segment
        // whose end reaches it, so A (passed by the euro's segment) is not mapped and its name
        // goes to 'post'.
        {"segments out of order",
         {{"cmap", qvtest::CmapTable({{1, 0, qvtest::CmapFormat0({{65, 5}, {66, 5}, {67, 5}})},
                                      {3, 1, qvtest::CmapFormat4({{0x20AC, 0x20AC, 2 - 0x20AC}, {0x41, 0x41, 4 - 0x41}})}})},
          {"post", qvtest::PostFormat2(postNames)}},
         "<< /Differences [65 /Euro /gBar /A] >>", 32, "BT /F1 60 Tf 20 60 Td (ABC) Tj ET"},
        // Codes beyond the basic plane's format: a (3,10) format 12 map alone.
        {"format 12 map",
         {{"cmap", qvtest::CmapTable({{3, 10, qvtest::CmapFormat12({{0x41, 0x43, 1}})}})}},
         "/WinAnsiEncoding", 32, "BT /F1 60 Tf 20 60 Td (ACB) Tj ET"},
        // No map at all: the encoding's names in 'post'.
        {"no map, post names", {{"post", qvtest::PostFormat2(postNames)}}, "/WinAnsiEncoding", 32,
         "BT /F1 60 Tf 20 60 Td (AB) Tj ET"},
    };
    for (const Case& c : cases) {
        qvtest::FontSpec f = SixGlyphs();
        f.extra = c.Tables;
        ExpectInkAgrees(Write(SimpleTrueTypePage(qvtest::BuildFont(f), c.Encoding, c.Flags, c.Content)), 1, 0.97,
                        c.What);
    }
}

// Pages over programs installed on this machine, so that the peers and we draw the same
// outlines: the page must agree with both peers' judgement (the nearer peer no further from us
// than the peers from each other) and its ink with pdftoppm's.
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
// Face 2 of the collection: the simplified Chinese face, CID-keyed CFF outlines.
const char* const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int kNotoCJKFace = 2;

void ExpectPeersAgree(const std::string& File, const std::string& What)
{
    const qvtest::PeerVerdict v = qvtest::CompareWithPeers(File);
    std::printf("%s: ours/poppler %.4f, ours/mutool %.4f, peers %.4f\n", What.c_str(), v.OursVsPoppler,
                v.OursVsMutool, v.PeerVsPeer);
    ASSERT_TRUE(v.Judged) << What << ": " << v.Note;
    EXPECT_TRUE(v.Agree) << What << ": ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool
                         << ", peers " << v.PeerVsPeer;
    const qvtest::InkAgreement r = qvtest::CompareInkWithPdftoppm(File, 1);
    std::printf("%s: of our ink %.3f near pdftoppm's, of pdftoppm's %.3f near ours\n", What.c_str(), r.OursCovered,
                r.ExpectedCovered);
    ASSERT_TRUE(r.Ok) << What << ": " << r.Note;
    EXPECT_GT(r.ExpectedInk, 50) << What;
    EXPECT_GT(r.OursCovered, 0.97) << What << " (our ink " << r.OurInk << ", theirs " << r.ExpectedInk << ")";
    EXPECT_GT(r.ExpectedCovered, 0.97) << What << " (our ink " << r.OurInk << ", theirs " << r.ExpectedInk << ")";
}

std::string Hex4(uint32_t V)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", V & 0xFFFF);
    return b;
}

// The glyph of each character in a face, as a string of two-byte codes and as numbers.
std::string GlyphCodes(const std::string& File, int Face, const std::u32string& Text, std::vector<uint32_t>* Glyphs = nullptr)
{
    std::string hex;
    for (char32_t c : Text) {
        const uint32_t g = qv::FaceGlyphOf({File, Face}, c);
        EXPECT_NE(g, 0u) << "no glyph for U+" << std::hex << uint32_t(c);
        hex += Hex4(g);
        if (Glyphs)
            Glyphs->push_back(g);
    }
    return hex;
}

// A Type 0 font over the program in object ProgramObject: Kind is CIDFontType0 (a bare CFF
// program) or CIDFontType2 (TrueType); Metrics holds /DW, /W, /DW2, /W2 and /CIDToGIDMap entries.
std::string CompositeFont(const std::string& Kind, const std::string& Encoding, const std::string& Metrics,
                          int ProgramObject)
{
    return "<< /Type /Font /Subtype /Type0 /BaseFont /QvCID /Encoding /" + Encoding +
           " /DescendantFonts [<< /Type /Font /Subtype /" + Kind +
           " /BaseFont /QvCID /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " + Metrics +
           " /FontDescriptor << /Type /FontDescriptor /FontName /QvCID /Flags 4 /FontBBox [-1000 -1000 2000 2000] "
           "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 " +
           (Kind == "CIDFontType2" ? "/FontFile2 " : "/FontFile3 ") + std::to_string(ProgramObject) + " 0 R >> >>] >>";
}

// The CFF program of the CJK face cut to the glyphs of Text (CIDs kept), with the codes that
// show Text through Identity-H or -V.
qv::Bytes CJKProgram(const std::u32string& Text, std::string& Codes, std::vector<uint32_t>& Glyphs)
{
    const qv::Bytes face = qvtest::ReadFileBytes(kNotoCJK);
    Codes = GlyphCodes(kNotoCJK, kNotoCJKFace, Text, &Glyphs);
    std::map<uint32_t, uint32_t> kept;
    const std::vector<uint8_t> cff = qv::SubsetCFFProgram(face, kNotoCJKFace, Glyphs, kept);
    EXPECT_FALSE(cff.empty());
    return qv::Bytes(cff.begin(), cff.end());
}

// A .t1 file as a font file stream.
std::string Type1FileStream(const char* Path)
{
    const qv::Bytes program = qvtest::ReadFileBytes(Path);
    return qvtest::Type1FontStream(std::string(program.begin(), program.end()));
}

class FontPages : public TextRaster {
protected:
    void SetUp() override
    {
        TextRaster::SetUp();
        ASSERT_TRUE(qvtest::RequireTool("mutool"));
    }
};

// A non-symbolic TrueType font whose /Differences (no base encoding) give each code another
// letter's name: the names lead to the glyphs, through Unicode into the (3,1) map, not the codes.
TEST_F(FontPages, NonSymbolicTrueTypeDifferencesGoByGlyphName)
{
    ASSERT_TRUE(qvtest::RequireFile(kLiberation));
    const qv::Bytes program = qvtest::ReadFileBytes(kLiberation);
    std::string widths;
    for (int c = 65; c <= 99; ++c)
        widths += "700 ";
    const std::string pdf = TextPage(
        "BT /F1 36 Tf 10 120 Td (ABCDEFGH) Tj 0 -60 Td (abc) Tj ET",
        {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 99 /Widths [" +
                    widths +
                    "] /Encoding << /Differences [65 /Z /Y /X /Euro /eacute /afii10023 /germandbls /W 97 /c /b /a] >> "
                    "/FontDescriptor 6 0 R >>"}},
        {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-543 -303 1300 979] /ItalicAngle 0 "
         "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
         StreamObject(program, " /Length1 " + std::to_string(program.size()))});
    ExpectPeersAgree(Write(pdf), "differences by name");
}

// Code, CID and glyph 0 of a composite font are glyphs like the others: <0000> is drawn and
// advances by its /W width; a CIDToGIDMap entry of 0 is glyph 0 (the .notdef box), not the glyph
// whose number is the CID.
TEST_F(FontPages, CompositeCodeAndGlyphZeroAreGlyphs)
{
    ASSERT_TRUE(qvtest::RequireFile(kLiberation));
    const qv::Bytes program = qvtest::ReadFileBytes(kLiberation);
    auto glyph = [](char32_t C) { return qv::FaceGlyphOf({kLiberation, 0}, C); };
    // CID 0 shows W, 1 A, 2 e, 3 V; CID 36 (the glyph of A by number) maps to glyph 0; CIDs 37
    // and 38 lie past the map and show the glyphs of their own numbers (B and C).
    qv::Bytes map(2 * 37, 0);
    const uint32_t mapped[] = {glyph(U'W'), glyph(U'A'), glyph(U'e'), glyph(U'V')};
    for (size_t cid = 0; cid < std::size(mapped); ++cid) {
        map[2 * cid] = uint8_t(mapped[cid] >> 8);
        map[2 * cid + 1] = uint8_t(mapped[cid]);
    }
    ASSERT_EQ(glyph(U'A'), 36u) << "the page counts on A being glyph 36";
    const std::string pdf = TextPage(
        "BT /F1 30 Tf 10 140 Td <0001000000020024000300000001> Tj /F2 30 Tf 0 -60 Td <0024000000240000> Tj "
        "/F1 30 Tf 0 -60 Td <002500260001> Tj ET",
        {{"F1", CompositeFont("CIDFontType2", "Identity-H", "/DW 500 /W [0 [1100] 36 [900]] /CIDToGIDMap 8 0 R", 7)},
         {"F2", CompositeFont("CIDFontType2", "Identity-H", "/DW 500 /W [0 [1200]] /CIDToGIDMap /Identity", 7)}},
        {StreamObject(program), StreamObject(map)});
    ExpectPeersAgree(Write(pdf), "glyph zero");
}

// Simple fonts without /Widths: an embedded Symbol program is measured under its built-in
// encoding's names (alpha, not a), also for the codes /Differences without a base encoding leave
// out; codes a standard font's encoding sends to .notdef, or to a name it lacks, draw nothing and
// advance by nothing, except the space.
TEST_F(FontPages, SimpleFontsWithoutWidths)
{
    ASSERT_TRUE(qvtest::RequireFile(qvtest::kSymbolType1));
    ASSERT_TRUE(qvtest::RequireFile(kNimbusType1));
    auto descriptor = [](const std::string& Name, int Flags, int File) {
        return "<< /Type /FontDescriptor /FontName /" + Name + " /Flags " + std::to_string(Flags) +
               " /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 /CapHeight 673 /StemV 85 "
               "/FontFile " + std::to_string(File) + " 0 R >>";
    };
    const std::string content = "BT /F1 24 Tf 10 170 Td (abgdABGD) Tj 0 -35 Td (p=3 \\273x) Tj "
                                "/F3 24 Tf 0 -35 Td (abgdABGD p=3) Tj "
                                "/F2 24 Tf 0 -40 Td (ABCDA) Tj 0 -40 Td (A B C A) Tj ET";
    const std::string pdf = TextPage(
        content,
        {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 8 0 R >>"},
         {"F2", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 /.notdef 66 "
                "/.notdef 67 /qvNoSuchGlyph] >> /FontDescriptor 9 0 R >>"},
         {"F3", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /beta /chi] >> "
                "/FontDescriptor 8 0 R >>"}},
        {descriptor("Symbol", 4, 10), descriptor("Helvetica", 32, 11),
         Type1FileStream(qvtest::kSymbolType1), Type1FileStream(kNimbusType1)});
    ExpectPeersAgree(Write(pdf), "no widths");
}

// Vertical writing (Identity-V): each glyph advances downwards by its /W2 or /DW2 height and
// hangs from the text position by its position vector (from /W2, else half its width across
// and /DW2's vy down); character spacing and TJ adjustments move along the column.
TEST_F(FontPages, VerticalTextFollowsW2AndDW2)
{
    ASSERT_TRUE(qvtest::RequireFile(kNotoCJK));
    std::string codes;
    std::vector<uint32_t> g;
    const qv::Bytes program = CJKProgram(U"汉字测试永東", codes, g);
    ASSERT_EQ(g.size(), 6u);
    const std::string w2 = "/W2 [" + std::to_string(g[0]) + " [-700 200 880] " + std::to_string(g[2]) + " " +
                           std::to_string(g[2]) + " -1500 300 500 " + std::to_string(g[3]) + " [-600 800 1100]]";
    const std::string w = "/W [" + std::to_string(g[4]) + " [600]]";
    const std::string content = "BT /F1 20 Tf 40 190 Td <" + codes + "> Tj /F2 20 Tf 60 0 Td <" + codes +
                                "> Tj 60 0 Td 4 Tc [<" + codes.substr(0, 12) + "> 500 <" + codes.substr(12) + ">] TJ ET";
    const std::string pdf =
        TextPage(content,
                 {{"F1", CompositeFont("CIDFontType0", "Identity-V", "/DW 1000 " + w + " /DW2 [900 -1100] " + w2, 7)},
                  {"F2", CompositeFont("CIDFontType0", "Identity-V", "", 7)}},
                 {StreamObject(program, " /Subtype /CIDFontType0C")});
    ExpectPeersAgree(Write(pdf), "vertical");
}

// /W in both forms (c [w1 w2 ...] and cfirst clast w) with /DW for the rest, in a CFF-based and
// a TrueType-based CID font: each glyph advances by its own entry, widths far from the glyphs'.
TEST_F(FontPages, CompositeWidthsFollowW)
{
    ASSERT_TRUE(qvtest::RequireFile(kNotoCJK));
    ASSERT_TRUE(qvtest::RequireFile(kLiberation));
    std::string cjk;
    std::vector<uint32_t> c;
    const qv::Bytes cff = CJKProgram(U"汉字测试永", cjk, c);
    ASSERT_EQ(c.size(), 5u);
    std::vector<uint32_t> t;
    const std::string latin = GlyphCodes(kLiberation, 0, U"HAVEWIDTH", &t);
    const std::string cjkW = "/DW 800 /W [" + std::to_string(c[0]) + " [1400 300] " + std::to_string(c[2]) + " " +
                             std::to_string(c[2]) + " 1500 " + std::to_string(c[3]) + " [600]]";
    const std::string latinW = "/DW 450 /W [" + std::to_string(t[0]) + " [1200 300] " + std::to_string(t[2]) + " " +
                               std::to_string(t[3]) + " 1000] /CIDToGIDMap /Identity";
    const std::string content = "BT /F1 28 Tf 10 150 Td <" + cjk + "> Tj 0 -40 Td 3 Tc <" + cjk + "> Tj 0 Tc /F2 24 Tf 0 -50 Td <" +
                                latin + "> Tj 0 -40 Td 2 Tc 5 Tw <" + latin + "0003" + latin.substr(0, 8) + "> Tj ET";
    const std::string pdf = TextPage(content,
                                     {{"F1", CompositeFont("CIDFontType0", "Identity-H", cjkW, 7)},
                                      {"F2", CompositeFont("CIDFontType2", "Identity-H", latinW, 8)}},
                                     {StreamObject(cff, " /Subtype /CIDFontType0C"),
                                      StreamObject(qvtest::ReadFileBytes(kLiberation))});
    ExpectPeersAgree(Write(pdf), "widths");
}

// Font constructs of the fixtures in tests/data, each once drawn unlike the peers: glyph names
// read by the full glyph-name rules, a CFF real without mantissa digits, a TrueType program whose
// tables do not read (an installed face draws its text), a code the character map sends to glyph
// 0, CIDs that are glyph indexes of an OpenType CFF program, a slanted CFF FontMatrix, and a
// /CIDToGIDMap over a CIDFontType2 program embedded as /FontFile3 /OpenType.
TEST_F(FontPages, FontFixturesAgreeWithThePeers)
{
    const struct {
        const char* File;
        const char* What;
    } cases[] = {
        {"truetype-differences-uni-names.pdf", "uniXXXX names in /Differences"},
        {"truetype-differences-u-names.pdf", "uniXXXX and uXXXX names over a serif face"},
        {"cff-real-no-mantissa.pdf", "CFF real without mantissa"},
        {"tt-tables-shifted-one-byte.pdf", "TrueType tables that do not read"},
        {"tt-symbolic-cmap-to-gid0.pdf", "code mapped to glyph 0"},
        {"otf-cff-cidtype2-identity.pdf", "/CIDToGIDMap /Identity over OpenType CFF"},
        {"otf-cff-cid-glyph-index.pdf", "CIDs as glyph indexes of OpenType CFF"},
        {"cff-fontmatrix-shear.pdf", "slanted CFF FontMatrix"},
        {"cidtogid-opentype-file.pdf", "/CIDToGIDMap over /FontFile3 /OpenType"},
    };
    for (const auto& c : cases) {
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        ExpectPeersAgree(file, c.What);
    }
    // Over CID-keyed CFF outlines in OpenType, /Identity makes the CID the glyph index too, as
    // pdftoppm draws it (mutool draws nothing there).
    const std::string cidKeyed = qvtest::DataFile("otf-cid-keyed-cidtype2-identity.pdf");
    ASSERT_TRUE(qvtest::RequireFile(cidKeyed));
    ExpectInkAgrees(cidKeyed, 1, 0.97, "CID-keyed OpenType CFF under /Identity");
}

// The slanted CFF FontMatrix and the /CIDToGIDMap over a /FontFile3 /OpenType program on the
// drivers' roads too: pdfrender and the component's render of pdfdoc, each against both peers.
TEST_F(FontPages, DriversDrawTheFontFixturesAsThePeersDo)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string render = qvtest::ShellQuote(qvtest::ToolPath("pdfrender", "QV_PDFRENDER"));
    const std::string pdfdoc = qvtest::ShellQuote(qvtest::ToolPath("pdfdoc", "QV_PDFDOC"));
    for (const char* name : {"cff-fontmatrix-shear.pdf", "cidtogid-opentype-file.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        for (int dpi : {72, 150}) {
            const std::string d = std::to_string(dpi), png = dir + "/ours.png";
            const std::string in = qvtest::ShellQuote(file) + " " + qvtest::ShellQuote(png);
            const struct {
                const char* Road;
                std::string Command;
            } roads[] = {
                {"pdfrender", render + " --dpi " + d + " " + in},
                {"pdfdoc render", pdfdoc + " render --dpi " + d + " --page 1 " + in},
            };
            for (const auto& r : roads) {
                SCOPED_TRACE(std::string(name) + " by " + r.Road + " at " + d + " dpi");
                std::remove(png.c_str());
                ASSERT_EQ(qvtest::RunCommand(r.Command + " >/dev/null 2>&1"), 0) << r.Command;
                const QImage ours(QString::fromStdString(png));
                ASSERT_FALSE(ours.isNull());
                const qvtest::PeerVerdict v = qvtest::JudgePageAgainstPeers(ours, file, 1, dpi);
                std::printf("%s, %s, %d dpi: ours/poppler %.4f, ours/mutool %.4f, peers %.4f\n", name, r.Road, dpi,
                            v.OursVsPoppler, v.OursVsMutool, v.PeerVsPeer);
                ASSERT_TRUE(v.Judged) << v.Note;
                EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool
                                     << ", peers " << v.PeerVsPeer;
            }
        }
    }
}

// Fonts whose own encoding puts a glyph at code 0, as TeX's fonts put minus and Gamma there: the
// built-in encodings of a CFF and of a Type 1 program, and symbolic TrueType programs through a
// (3,0) and a (1,0) map. The glyph is drawn and advances by its width, on screen and in print.
TEST_F(FontPages, GlyphsAtCodeZeroAgreeWithThePeers)
{
    for (const char* name :
         {"cff-builtin-code-zero.pdf", "type1-builtin-code-zero.pdf", "truetype-symbolic-code-zero.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        ExpectPeersAgree(file, name);
        const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file, 150);
        std::printf("%s at 150 dpi: ours/poppler %.4f, ours/mutool %.4f, peers %.4f\n", name, v.OursVsPoppler,
                    v.OursVsMutool, v.PeerVsPeer);
        ASSERT_TRUE(v.Judged) << name << ": " << v.Note;
        EXPECT_TRUE(v.Agree) << name << " at 150 dpi: ours/poppler " << v.OursVsPoppler << ", ours/mutool "
                             << v.OursVsMutool << ", peers " << v.PeerVsPeer;
    }
}

// The text of page 1 as the text export gives it, lines joined by line feeds.
std::string FirstPageText(const std::string& File)
{
    qv::TqvPDDocument doc;
    doc.LoadDocument(File);
    qv::TqvWideStringList lines;
    qv::TqvTextExport dev(&lines, false);
    doc.GetPage(1)->Display(&dev, 72, 72, 0, true, false, false, false);
    std::string text;
    for (int64_t i = 0; i < lines.GetCount(); ++i)
        text += (i ? "\n" : "") + qv::WideToUtf8(lines.GetString(i));
    return text;
}

// Glyphs found by routes of their own, each once drawn blank or with other glyphs: a TrueType
// program whose head gives loca format 256 (long offsets, its bytes swapped); small capitals
// named in /Differences that only the CFF charset of an OpenType program under a /TrueType font
// knows; the standard Symbol font whose /Differences name 'mu', which the glyph list gives the
// proportional sign's Symbol code. At 72 and 150 dpi, and the text as pdftotext gives it (its
// 'Omega' is the ohm sign).
TEST_F(FontPages, GlyphRoutesAgreeWithThePeersAt72And150Dpi)
{
    const struct {
        const char* File;
        const char* Text;
    } cases[] = {
        {"tt-loca-format-256.pdf", "LINE UP 42"},
        {"otf-cff-simple-suffixed-names.pdf", "openmagazin"},
        {"symbol-differences-mu.pdf", "\u00b5\u2126\u00b1\u03b8"},
    };
    for (const auto& c : cases) {
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        for (int dpi : {72, 150}) {
            const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file, dpi);
            std::printf("%s at %d dpi: ours/poppler %.4f, ours/mutool %.4f, peers %.4f\n", c.File, dpi,
                        v.OursVsPoppler, v.OursVsMutool, v.PeerVsPeer);
            ASSERT_TRUE(v.Judged) << c.File << ": " << v.Note;
            EXPECT_TRUE(v.Agree) << c.File << " at " << dpi << " dpi: ours/poppler " << v.OursVsPoppler
                                 << ", ours/mutool " << v.OursVsMutool << ", peers " << v.PeerVsPeer;
        }
        // A blank page agrees with a page of few glyphs: the ink must be the peers' too.
        ExpectInkAgrees(file, 1, 0.97, c.File);
        EXPECT_EQ(FirstPageText(file), c.Text) << c.File;
    }
}

// An embedded program of a composite font that does not read (every table one byte away from
// its directory offset): the installed face that stands in draws each code's character through
// /ToUnicode, never the CID taken for a character. pdftoppm draws nothing there, mutool draws the
// text as we do.
TEST_F(FontPages, StandInForARefusedCompositeProgramGoesByToUnicode)
{
    const std::string file = qvtest::DataFile("tt-cid-tables-shifted-one-byte.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::string dir = qvtest::MakeTempDir();
    for (int dpi : {72, 150}) {
        qv::TqvPDDocument doc;
        doc.LoadDocument(file);
        const QImage ours = qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), dpi));
        const QImage mutool = qvtest::RenderMutool(file, dir, 1, dpi);
        ASSERT_FALSE(mutool.isNull());
        EXPECT_TRUE(qvtest::InkAgrees(mutool, ours, 0.9, dpi / 72 + 1)) << dpi << " dpi";
    }
    EXPECT_EQ(FirstPageText(file), "LINE UP 42");
}

TEST_F(TextRaster, CorpusTextPagesMatchPdftoppm)
{
    QV_REQUIRE_CORPUS();
    // Pages with text and no images: TrueType, Type 1 and CFF programs, composite fonts, and
    // fonts without a program.
    struct Case {
        const char* File;
        int Page;
    } cases[] = {{"files/sample-002-trivial-libre-office-writer.pdf", 1},
                 {"files/sample-minimal-document.pdf", 1},
                 {"files/sample-pdflatex-4-pages.pdf", 2},
                 {"files/sample-habibi.pdf", 1},
                 {"files/sample-crazyones-pdfa.pdf", 1},
                 {"files/pdfjs-issue3928.pdf", 1},
                 // A CID font over a name-keyed CFF program: CIDs are glyph indices.
                 {"files/pdfjs-issue5751.pdf", 1}};
    for (const Case& k : cases)
        ExpectInkAgrees(qvtest::CorpusFile(k.File), k.Page, 0.9, k.File);
}

} // namespace
