// Small pages of drawing constructs that real files use and that were once drawn wrong: blend
// modes and transparency groups, page boxes without area, images with masks of their own under a
// soft mask, Type 3 codes without a procedure. Each is compared with the peer renderers and
// probed where the fault showed.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

std::string Stream(const std::string& Dict, const std::string& Data)
{
    return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

std::string Form(const std::string& Entries, const std::string& Data)
{
    return Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] " + Entries, Data);
}

struct TPage {
    const char* Name;
    std::string Content;
    std::string Resources;
    std::vector<std::string> Extra; // objects 5, 6, ...
    std::string Box = "/MediaBox [0 0 200 200]";
};

std::string WritePage(const TPage& Page)
{
    static const std::string dir = qvtest::MakeTempDir();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R " + Page.Box + " /Resources " + Page.Resources +
                                            " /Contents 4 0 R >>",
                                        Stream("", Page.Content)};
    objects.insert(objects.end(), Page.Extra.begin(), Page.Extra.end());
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string file = dir + "/" + Page.Name + ".pdf";
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    return file;
}

QImage Ours(const std::string& File)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    return qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72));
}

void ExpectAgreement(const TPage& Page, const std::vector<qvtest::ColourProbe>& Probes, int Height = 200)
{
    const std::string file = WritePage(Page);
    const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file);
    ASSERT_TRUE(v.Judged) << Page.Name << ": " << v.Note;
    EXPECT_TRUE(v.Agree) << Page.Name << ": ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                         << ", peers " << v.PeerVsPeer;
    qvtest::ExpectColours(Ours(file), Probes, Height, Page.Name);
}

class ConstructRaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::HaveTool("mutool")) << "mutool";
        ASSERT_TRUE(qvtest::HaveTool("pdftoppm")) << "pdftoppm";
    }
};

const std::string kBlendRes = "<< /XObject << /F 5 0 R >> /ExtGState << /SL << /BM /SoftLight >> /M << /BM /Multiply "
                              ">> /MH << /BM /Multiply /ca 0.5 >> >> >>";

// Separable blend modes compose with the page group's transparent backdrop, isolated groups with
// their own, and a group form drawn under a blend mode is blended as a whole.
TEST_F(ConstructRaster, BlendModesAndGroupsAgreeWithThePeers)
{
    const std::string isolated = Form("/Group << /S /Transparency /I true >> /Resources " + kBlendRes,
                                      "/M gs 0 0 1 rg 20 20 160 160 re f");
    const std::string knockedOn = Form("/Group << /S /Transparency >> /Resources " + kBlendRes,
                                       "/M gs 0 0 1 rg 20 20 160 160 re f");
    const TPage pages[] = {
        // Alone on the page, a SoftLight object keeps its colour.
        {"softlight-blank", "/SL gs 0 0 1 rg 20 20 160 160 re f", kBlendRes, {"null"}},
        // Over ink drawn before it on the page, it blends.
        {"multiply-over-ink", "1 1 0 rg 0 0 100 200 re f /M gs 0 1 1 rg 50 50 100 100 re f", kBlendRes, {"null"}},
        // Inside an isolated group at opacity 1, Multiply sees the group's empty backdrop.
        {"isolated-group", "1 0 0 rg 0 0 200 200 re f /F Do", kBlendRes, {isolated}},
        // A group that is not isolated multiplies with the page.
        {"open-group", "1 0 0 rg 0 0 200 200 re f /F Do", kBlendRes, {knockedOn}},
        // The blend mode at Do composes the whole group at its opacity: a half-opaque yellow
        // highlight multiplied over red leaves red, over black leaves black (not olive).
        {"blend-at-do", "1 0 0 rg 0 0 200 200 re f 0 g 80 80 40 40 re f /MH gs /F Do", kBlendRes,
         {Form("/Group << /S /Transparency >>", "1 1 0 rg 20 20 160 160 re f")}},
    };
    const std::vector<qvtest::ColourProbe> probes[] = {
        {{100, 100, 0x0000FF}},
        {{75, 100, 0x00FF00}, {125, 100, 0x00FFFF}},
        {{100, 100, 0x0000FF}, {10, 10, 0xFF0000}},
        {{100, 100, 0x000000}},
        {{100, 100, 0x000000}, {20, 20, 0xFF0000}},
    };
    for (size_t i = 0; i < std::size(pages); ++i)
        ExpectAgreement(pages[i], probes[i]);
}

// A shading under a blend mode is blended once, whichever way it reaches the page: the
// fixture's red-to-green pattern multiplied over white is the plain gradient, (128, 128, 0) in
// its middle (blended at each of the overlapping bands it was painted in, it came out 0.5³).
// Over a backdrop of light blue (left) and gray (right), sh and pattern fills, axial and radial,
// in a tiling cell, a group and under a soft mask set with the mode, probed where the peers
// agree; the other separable modes through sh against the peers alone.
TEST_F(ConstructRaster, ShadingsUnderABlendModeAreBlendedOnce)
{
    // (The driver's pictures of the fixture are compared with the peers' with the other fixtures.)
    qvtest::ExpectColours(Ours(qvtest::DataFile("multiply-shading-pattern.pdf")),
                          {{300, 550, 0x808000}, {300, 250, 0x808000}, {60, 250, 0xFA0500}}, 792, "fixture");

    const std::string back = "0 0.8 1 rg 0 60 100 140 re f 0.5 g 100 60 100 140 re f ";
    const std::string res = "<< /ExtGState << /M << /BM /Multiply >> /S << /BM /Screen >> /MM << /BM /Multiply "
                            "/SMask << /S /Luminosity /G 7 0 R >> >> >> /Shading << /A 5 0 R /R 6 0 R >> /Pattern << "
                            "/PA 8 0 R /PR 9 0 R /T 10 0 R >> /XObject << /G 11 0 R >> >>";
    auto function = [](const char* C0, const char* C1) {
        return std::string("/Function << /FunctionType 2 /Domain [0 1] /C0 [") + C0 + "] /C1 [" + C1 + "] /N 1 >> ";
    };
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 190 0] " + function("1 0 0", "0 1 0") +
                              "/Extend [true true] >>";
    const std::string radial = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 100 10 100 100 90] " +
                               function("1 1 0", "0 0 1") + "/Extend [true true] >>";
    const std::vector<std::string> objects = {
        axial, radial,
        // The mask shows all below y 120, half above.
        Form("/Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 200 120 re f 0.5 g 0 120 200 80 re f"),
        "<< /PatternType 2 /Shading 5 0 R >>", "<< /PatternType 2 /Shading 6 0 R >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << "
               "/Shading << /A 12 0 R >> >>",
               "0 0 40 30 re W n /A sh"),
        Form("/Group << /S /Transparency >> /Resources << /Pattern << /PA 8 0 R >> >>",
             "/Pattern cs /PA scn 10 10 180 180 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 40 0] " + function("1 0 0", "0 1 0") + ">>"};
    const std::vector<qvtest::ColourProbe> axialMultiplied = {{50, 100, 0x002D00}, {100, 100, 0x404000},
                                                              {150, 100, 0x1C6300}};
    const struct {
        TPage Page;
        std::vector<qvtest::ColourProbe> Probes;
    } cases[] = {
        {{"sh-multiply", back + "q /M gs 10 10 180 180 re W n /A sh Q", res, objects}, axialMultiplied},
        {{"sh-screen", back + "q /S gs 10 10 180 180 re W n /A sh Q", res, objects},
         {{50, 100, 0xC6D8FF}, {100, 100, 0xC0C080}, {150, 100, 0x9DE380}}},
        {{"pattern-multiply", back + "q /M gs /Pattern cs /PA scn 10 10 180 180 re f Q", res, objects},
         axialMultiplied},
        {{"sh-radial-multiply", back + "q /M gs 10 10 180 180 re W n /R sh Q", res, objects},
         {{50, 100, 0x008855}, {100, 100, 0x72720C}, {150, 100, 0x33334C}}},
        {{"sh-radial-screen", back + "q /S gs /R sh Q", res, objects},
         {{50, 100, 0xAAEEFF}, {150, 100, 0xB3B3CD}, {50, 150, 0x4ADBFF}, {100, 180, 0x9090F0}, {195, 100, 0x8080FF}}},
        {{"pattern-radial-multiply", back + "q /M gs /Pattern cs /PR scn 10 10 180 180 re f Q", res, objects},
         {{50, 100, 0x008855}, {100, 100, 0x72720C}, {150, 100, 0x33334C}}},
        {{"tiling-sh-multiply", back + "q /M gs /Pattern cs /T scn 10 10 180 180 re f Q", res, objects},
         {{50, 100, 0x003300}, {150, 100, 0x205F00}}},
        {{"group-multiply", back + "q /M gs /G Do Q", res, objects}, axialMultiplied},
        {{"smask-multiply", back + "q /MM gs /Pattern cs /PA scn 10 10 180 180 re f Q", res, objects},
         {{50, 100, 0x002D00}, {150, 100, 0x1C6300}, {50, 150, 0x007D7F}, {150, 150, 0x4D713F}}},
    };
    for (const auto& c : cases)
        ExpectAgreement(c.Page, c.Probes);
    for (const char* mode : {"Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn", "HardLight", "SoftLight",
                             "Difference", "Exclusion"})
        ExpectAgreement({mode, back + "q /B gs /R sh Q",
                         "<< /ExtGState << /B << /BM /" + std::string(mode) + " >> >> /Shading << /R 5 0 R >> >>",
                         {radial}},
                        {});
}

// A radial shading pattern inside a transparency group (opaque, at half opacity, and isolated
// with its own opacity), and soft masks nested in a masked group or in a mask's own form.
TEST_F(ConstructRaster, ShadingsAndMasksInsideGroupsAgreeWithThePeers)
{
    const std::string radial = "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 "
                               "100 100 90] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> "
                               "/Extend [true true] >> >>";
    const std::string groupRes = "<< /XObject << /F 5 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
    const std::string fill = "/Pattern cs /P scn 10 10 180 180 re f";
    const std::string patternRes = "/Resources << /Pattern << /P 6 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
    const std::string halfWhite = Form("/Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 100 200 re f");
    const std::string lowerWhite = Form("/Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 200 100 re f");
    const std::string innerMask = "<< /ExtGState << /SB << /SMask << /S /Luminosity /G 7 0 R >> >> >> >>";
    const std::string outerMask = "<< /XObject << /F 5 0 R >> /ExtGState << /SA << /SMask << /S /Luminosity /G 6 0 R "
                                  ">> >> >> >>";
    const TPage pages[] = {
        {"radial-group", "/F Do", groupRes, {Form("/Group << /S /Transparency >> " + patternRes, fill), radial}},
        {"radial-group-half", "/H gs /F Do", groupRes, {Form("/Group << /S /Transparency >> " + patternRes, fill), radial}},
        {"radial-isolated", "/F Do", groupRes,
         {Form("/Group << /S /Transparency /I true /K true >> " + patternRes, "/H gs " + fill), radial}},
        // A group drawn under mask A sets mask B of its own: only where both show.
        {"masks-nested", "/SA gs /F Do", outerMask,
         {Form("/Group << /S /Transparency >> /Resources " + innerMask, "/SB gs 1 0 0 rg 0 0 200 200 re f"), halfWhite,
          lowerWhite}},
        // The mask's own form draws a group with a mask of its own.
        {"mask-of-masked-group", "/SA gs 0 0 1 rg 0 0 200 200 re f", outerMask,
         {"null", Form("/Group << /S /Transparency /CS /DeviceGray >> /Resources << /XObject << /G 8 0 R >> >>", "/G Do"),
          lowerWhite, Form("/Group << /S /Transparency >> /Resources " + innerMask, "/SB gs 1 g 0 0 200 200 re f")}},
    };
    const std::vector<qvtest::ColourProbe> probes[] = {
        {{100, 100, 0xFFFF00}, {20, 20, 0x0000FF}, {100, 160, 0x5555AA}},
        {{100, 100, 0xFFFF80}, {20, 20, 0x8080FF}},
        {{100, 100, 0xFFFF80}, {20, 20, 0x8080FF}},
        {{50, 50, 0xFF0000}, {150, 50, 0xFFFFFF}, {50, 150, 0xFFFFFF}, {150, 150, 0xFFFFFF}},
        {{50, 50, 0x0000FF}, {150, 50, 0x0000FF}, {50, 150, 0xFFFFFF}, {150, 150, 0xFFFFFF}},
    };
    for (size_t i = 0; i < std::size(pages); ++i)
        ExpectAgreement(pages[i], probes[i]);
}

// A media box that covers no area is as if absent: the page is Letter, as both peers draw it
// (and an empty crop box gives way to it, as mutool draws it); an inverted box is put in order.
TEST_F(ConstructRaster, EmptyAndInvertedMediaBoxes)
{
    const struct {
        const char* Box;
        int Width, Height;
        bool Peers;
    } cases[] = {
        {"/MediaBox [0 0 0 0]", 612, 792, true},
        {"/MediaBox [0 0 0 0] /CropBox [5 5 5 5]", 612, 792, false},
        {"/MediaBox [200 200 0 0]", 200, 200, true},
    };
    for (const auto& c : cases) {
        const TPage page{"mediabox", "1 0 0 rg 10 10 100 100 re f", "<< >>", {}, c.Box};
        const QImage ours = Ours(WritePage(page));
        ASSERT_FALSE(ours.isNull()) << c.Box;
        EXPECT_EQ(ours.width(), c.Width) << c.Box;
        EXPECT_EQ(ours.height(), c.Height) << c.Box;
        EXPECT_EQ(qvtest::UserPixel(ours, 50, 50, c.Height), 0xFF0000u) << c.Box;
        EXPECT_EQ(qvtest::UserPixel(ours, 150, 150, c.Height), 0xFFFFFFu) << c.Box;
        if (c.Peers)
            ExpectAgreement(page, {}, c.Height);
    }
}

// An image with a soft mask of its own, drawn while the graphics state has a soft mask, is
// masked by its own alone.
TEST_F(ConstructRaster, AnImagesOwnMaskReplacesTheStates)
{
    // The state's mask hides the right half; the image's own mask is opaque on its top row and
    // clear on its bottom row.
    const std::string mask = Form("/Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 100 200 re f");
    const std::string image = Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8 /SMask 7 0 R /Filter /ASCIIHexDecode",
                                     "0000FF0000FF0000FF0000FF>");
    const std::string smask = Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                     "FFFF0000>");
    const TPage page{"image-smask",
                     "0 1 0 rg 0 0 200 200 re f /SM gs 1 0 0 rg 0 0 200 40 re f q 160 0 0 120 20 60 cm /Im Do Q",
                     "<< /XObject << /Im 6 0 R >> /ExtGState << /SM << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>",
                     {mask, image, smask}};
    ExpectAgreement(page, {{50, 150, 0x0000FF}, {150, 150, 0x0000FF}, {150, 80, 0x00FF00}, {50, 20, 0xFF0000},
                           {150, 20, 0x00FF00}});
}

// Type 3 codes without a procedure draw nothing but advance by their widths and spacing.
TEST_F(ConstructRaster, Type3CodesWithoutAProcedureAdvance)
{
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
                             "0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                             "/FirstChar 97 /LastChar 98 /Widths [1000 2000] >>";
    const TPage page{"type3-advance", "BT /T 20 Tf 2 Tc 10 100 Td (abab) Tj ET", "<< /Font << /T 5 0 R >> >>",
                     {font, Stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")}};
    // a at 10, b advances 40 + 2 without drawing, so the second a stands at 74.
    ExpectAgreement(page, {{20, 110, 0x000000}, {50, 110, 0xFFFFFF}, {84, 110, 0x000000}});
}

} // namespace

namespace {

// Widgets without an appearance of their own (a text field with no /AP, a check box whose /AP
// has no stream for its state) show the border and background their /MK gives, as the peers
// draw them: the ink inside each border's rectangle agrees with pdftoppm.
TEST_F(ConstructRaster, FieldBordersFromTheirCharacteristics)
{
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-forms.pdf");
    const std::string dir = qvtest::MakeTempDir();
    const QImage poppler = qvtest::RenderPoppler(file, dir);
    ASSERT_FALSE(poppler.isNull()) << "pdftoppm on " << file;
    TqvPDDocument doc;
    doc.LoadDocument(file);
    const QImage ours = qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72, 0, true, qvtest::TAnnots::Screen));
    ASSERT_EQ(ours.size(), poppler.size());
    // The rectangles of the "Name" field and of the check box, one point larger each way.
    const struct {
        const char* Name;
        double L, B, R, T;
    } fields[] = {{"Name", 182.198, 650.66, 269.23, 668.194}, {"Check", 183.582, 623.163, 195.537, 640.697}};
    for (const auto& f : fields) {
        const QRect area(int(f.L) - 1, 792 - int(f.T) - 2, int(f.R - f.L) + 3, int(f.T - f.B) + 3);
        auto redInk = [&](const QImage& Image) {
            long n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb p = Image.pixel(x, y);
                    n += qRed(p) > 128 && qGreen(p) < 128 && qBlue(p) < 128;
                }
            return n;
        };
        const long expected = redInk(poppler), got = redInk(ours);
        EXPECT_GT(expected, 0) << f.Name;
        EXPECT_NEAR(double(got), double(expected), 0.25 * double(expected)) << f.Name;
        const qvtest::InkAgreement ink = qvtest::CompareInk(poppler.copy(area), ours.copy(area));
        EXPECT_GT(ink.ExpectedCovered, 0.9) << f.Name;
        EXPECT_GT(ink.OursCovered, 0.9) << f.Name;
    }
}

} // namespace
