// Tiling patterns and pattern-filled text on the raster device: generated pages against the peer
// renderers, cell reuse, and fills whose pattern paints nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Builds one-page PDFs as text, draws them on the raster device and checks tiling and shading
// patterns in fills, strokes, text and stencils. The helpers nest: a tiling or a form is a stream
// object, PatternPdf places it after the page's own four objects, and the fixture writes the
// result to disk. From there a file goes to the peer comparison, to Render, or to both: the first
// judges the look of a page, the second gives exact pixels and the number of cell runs. Object
// numbers are written by hand in the resource strings, so they depend on the order of the extra
// objects.
std::string Stream(const std::string& Dict, const std::string& Data)
{
    // The length counts Data alone; the line break before endstream lies outside it.
    return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// A 200 × 200 page of Content with Resources; Extra become objects 5, 6, ...
std::string PatternPdf(const std::string& Content, const std::string& Resources, const std::vector<std::string>& Extra)
{
    // An object's number is its place in this list counted from 1, which the references 2 0 R, 3 0
    // R and 4 0 R rely on.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + Resources +
                                            " /Contents 4 0 R >>",
                                        Stream("", Content)};
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    return qvtest::PdfOfObjects(objects);
}

// On a 10 × 10 cell this paints the lower left quarter red and the upper right one blue. The other
// two stay unpainted and let the page show through, so a position modulo 10 tells the colour:
// (2.5, 2.5) is red, (7.5, 7.5) blue.
const char* const kChecker = "1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f";

// Box, steps and matrix are passed as text, so a case can hand over a zero or negative step
// unchanged. With PaintType 2 the cell gives only a shape, and its colour comes from the operands
// of scn or SCN.
std::string Tiling(const std::string& BBox, const std::string& XStep, const std::string& YStep,
                   const std::string& Matrix = "1 0 0 1 0 0", int PaintType = 1, const std::string& Cell = kChecker,
                   const std::string& Resources = "<< >>")
{
    return Stream("/PatternType 1 /PaintType " + std::to_string(PaintType) + " /TilingType 1 /BBox [" + BBox +
                      "] /XStep " + XStep + " /YStep " + YStep + " /Matrix [" + Matrix + "] /Resources " + Resources,
                  Cell);
}

const char* const kOneTiling = "<< /Pattern << /P1 5 0 R >> >>";
const char* const kFillPage = "/Pattern cs /P1 scn 10 10 180 180 re f";
const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
// The colour depends on x alone: red at 0, blue at 200, and at x = 150 one quarter red and three
// quarters blue.
const char* const kAxial = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";

// Red stripes one point wide every two points over blue, 100 × 100.
std::string FineStripes()
{
    std::string out = "0 0 1 rg 0 0 100 100 re f 1 0 0 rg";
    // The rectangles at x = 0, 2, ... 98 form a single path, which the one f at the end fills.
    for (int x = 0; x < 100; x += 2)
        out += " " + std::to_string(x) + " 0 1 100 re";
    return out + " f";
}

// Each test gets a fixture of its own, but Render calls within a test share Doc and Out while
// their devices pile up. Members are destroyed in reverse order of declaration, so Devices has to
// stay below Out, whose address the devices were given.
class TilingRaster : public ::testing::Test {
protected:
    std::string Write(const std::string& Name, const std::string& Pdf)
    {
        const std::string file = Dir + "/" + Name + ".pdf";
        qvtest::WriteFileBytes(file, Bytes(Pdf.begin(), Pdf.end()));
        return file;
    }
    // The page recorded by one device, which the test may then ask about its cells.
    QImage Render(const std::string& File, TqvPDImageDevice*& Device)
    {
        Doc.LoadDocument(File);
        // A new device for each call means that its cell count is asked of a device that has drawn
        // one page only.
        Device = new TqvPDImageDevice(&Out, true, false, false);
        // Ownership passes to the list here; the caller's pointer stays good until the fixture is
        // destroyed.
        Devices.emplace_back(Device);
        // Drops the record of an earlier call, so that only this page is played back.
        Out.Clear();
        // At 72 dpi a pixel is one point, with y counted from the top: pixel (22, 17) has its
        // centre at page (22.5, 182.5).
        Doc.GetPage(1)->Display(Device, 72, 72, 0, false, true, false, false);
        return qvtest::PlayRecord(Out.Data());
    }
    std::string Dir = qvtest::MakeTempDir();
    TqvPDDocument Doc;
    TMemoryStream Out;
    std::vector<std::unique_ptr<TqvPDImageDevice>> Devices;
};

TEST_F(TilingRaster, GeneratedPagesAgreeWithThePeers)
{
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"}));
    // Users of these resources must list their extra objects as tiling, shading, font, to become
    // 5, 6 and 7.
    const std::string axialAndTiling = "<< /Pattern << /P1 5 0 R /Sh1 6 0 R >> /Font << /F1 7 0 R >> >>";
    // The steps decide how cells of 10 points meet: 15 and 20 leave gaps of 5 and 10, while 7 and
    // 6 make neighbours overlap, so painting order shows. The rotated matrix scales by about 1.7
    // (the root of 1.5² + 0.8²) and turns by about 28 degrees. The uncoloured cell sets blue
    // itself, which PaintType 2 has to ignore. The self-painting cell names its own pattern, so
    // drawing it must not recurse without end.
    struct Case {
        const char* Name;
        std::string Pdf;
    } cases[] = {
        {"abutting", PatternPdf(kFillPage, kOneTiling, {Tiling("0 0 10 10", "10", "10")})},
        {"gapped", PatternPdf(kFillPage, kOneTiling, {Tiling("0 0 10 10", "15", "20")})},
        {"overlapping",
         PatternPdf(kFillPage, kOneTiling,
                    {Tiling("0 0 10 10", "7", "6", "1 0 0 1 0 0", 1, "0 0 1 rg 0 0 10 10 re f 1 0 0 rg 2 2 6 6 re f")})},
        {"rotated", PatternPdf(kFillPage, kOneTiling, {Tiling("0 0 10 10", "10", "-10", "1.5 0.8 -0.8 1.5 3 7")})},
        {"uncoloured",
         PatternPdf("/PR cs 1 0 0 /P1 scn 10 10 80 180 re f 0 0.6 0 /P1 scn 100 10 90 180 re f",
                    "<< /Pattern << /P1 5 0 R >> /ColorSpace << /PR [/Pattern /DeviceRGB] >> >>",
                    {Tiling("0 0 10 10", "12", "12", "1 0 0 1 0 0", 2, "0 0 8 8 re f 0 0 1 rg 2 2 4 4 re f")})},
        {"form-matrix",
         PatternPdf("q 1 0 0 1 30 20 cm /Fm Do Q", "<< /XObject << /Fm 6 0 R >> >>",
                    {Tiling("0 0 10 10", "10", "10"),
                     Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Matrix [0.8 0.3 -0.3 0.8 20 10] "
                            "/Resources << /Pattern << /P1 5 0 R >> >>",
                            "/Pattern cs /P1 scn 0 0 140 140 re f")})},
        {"self-painting",
         PatternPdf(kFillPage, kOneTiling,
                    {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                            "/Resources << /Pattern << /P1 5 0 R >> >>",
                            "0 0 1 rg 0 0 10 10 re f /Pattern cs /P1 scn 10 10 10 10 re f")})},
        // A step far larger than the page: the one cell in view keeps its fine detail.
        {"large-step", PatternPdf(kFillPage, kOneTiling, {Tiling("0 0 100 100", "10000", "10000", "1 0 0 1 50 50", 1,
                                                                 FineStripes())})},
        {"xstep-zero", PatternPdf("0 1 0 rg 0 0 50 50 re f " + std::string(kFillPage), kOneTiling,
                                  {Tiling("0 0 10 10", "0", "10")})},
        {"text-fill-stroke",
         PatternPdf("BT /F1 60 Tf /Pattern cs /P1 scn 10 120 Td 0 Tr (Ab) Tj 2 Tr 1 0 0 RG 2 w (C) Tj ET "
                    "BT /F1 60 Tf 0 Tr /Pattern cs /Sh1 scn 10 30 Td (xyz) Tj ET",
                    axialAndTiling, {Tiling("0 0 10 10", "10", "10"), kAxial, kHelvetica})},
        {"text-clip",
         PatternPdf("BT /F1 70 Tf 10 60 Td 7 Tr (Wq) Tj ET /Pattern cs /P1 scn 0 0 200 200 re f", axialAndTiling,
                    {Tiling("0 0 10 10", "10", "10"), kAxial, kHelvetica})},
        {"text-clip-axial",
         PatternPdf("BT /F1 70 Tf 10 60 Td 7 Tr (Mo) Tj ET /Pattern cs /Sh1 scn 0 0 200 200 re f", axialAndTiling,
                    {Tiling("0 0 10 10", "10", "10"), kAxial, kHelvetica})},
    };
    for (const Case& c : cases) {
        const qvtest::PeerVerdict v = qvtest::CompareWithPeers(Write(c.Name, c.Pdf));
        // A page that could not be judged ends the test, whereas a disagreement below lets the
        // remaining cases run.
        ASSERT_TRUE(v.Judged) << c.Name << ": " << v.Note;
        EXPECT_TRUE(v.Agree) << c.Name << ": ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                             << ", peers " << v.PeerVsPeer;
    }
}

// A stroke in a Pattern colour space paints the pattern over the area the pen covers (dash, caps
// and joins included), in paths and in text render modes 1 and 2.
TEST_F(TilingRaster, PatternStrokesAgreeWithThePeers)
{
    ASSERT_TRUE(qvtest::HaveTool("mutool")) << "mutool";
    ASSERT_TRUE(qvtest::HaveTool("pdftoppm")) << "pdftoppm";
    const std::string resources =
        "<< /Pattern << /P1 5 0 R /Sh1 6 0 R /P2 8 0 R >> /Font << /F1 7 0 R >> /ColorSpace << /PR [/Pattern "
        "/DeviceRGB] >> >>";
    // The order matches the resources above: P1 is 5, Sh1 6, F1 7 and P2 8. P2 is uncoloured, and
    // its 6 × 6 square leaves 4 points bare between neighbours.
    const std::vector<std::string> extra = {Tiling("0 0 10 10", "10", "10"), kAxial, kHelvetica,
                                            Tiling("0 0 10 10", "10", "10", "1 0 0 1 0 0", 2, "0 0 6 6 re f")};
    // Each pixel is chosen to lie under the pen and on a painted part of the cell. For tiling,
    // (102, 157) is page (102.5, 42.5): the 20 point pen along y = 40 covers 30 to 50, and modulo
    // 10 the point is (2.5, 2.5), the red quarter.
    struct Case {
        const char* Name;
        std::string Content;
        int X, Y; // a pixel inside the stroke where the pattern paints, which must not be black
    } cases[] = {
        {"tiling", "/Pattern CS /P1 SCN 20 w 20 40 m 180 40 l S 1 j 30 100 m 100 170 l 170 100 l S", 102, 157},
        {"shading", "/Pattern CS /Sh1 SCN 20 w 20 100 m 180 100 l S 2 J 40 40 120 20 re S", 150, 100},
        {"dashed-round", "/Pattern CS /Sh1 SCN 14 w 1 J [20 15] 5 d 20 60 m 180 150 l S", 27, 133},
        {"uncoloured", "/PR CS 0 0.6 0 /P2 SCN 16 w 30 30 140 140 re s", 32, 97},
        {"text-stroke", "BT /F1 90 Tf 3 w 1 Tr /Pattern CS /P1 SCN 10 110 Td (HI) Tj ET", -1, -1},
        {"text-fill-stroke",
         "BT /F1 90 Tf 6 w 2 Tr 1 1 0 rg /Pattern CS /Sh1 SCN 10 20 Td (HI) Tj ET", -1, -1},
    };
    for (const Case& c : cases) {
        const std::string file = Write(std::string("stroke-") + c.Name, PatternPdf(c.Content, resources, extra));
        const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file);
        ASSERT_TRUE(v.Judged) << c.Name << ": " << v.Note;
        EXPECT_TRUE(v.Agree) << c.Name << ": ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                             << ", peers " << v.PeerVsPeer;
        // The text cases give -1 and rest on the peer comparison alone.
        if (c.X >= 0) {
            TqvPDImageDevice* device = nullptr;
            const QImage image = Render(file, device);
            ASSERT_FALSE(image.isNull()) << c.Name;
            // Black would mean that the stroke fell back to the initial solid colour, white that
            // nothing was painted there.
            EXPECT_NE(image.pixel(c.X, c.Y), qRgb(0, 0, 0)) << c.Name;
            EXPECT_NE(image.pixel(c.X, c.Y), qRgb(255, 255, 255)) << c.Name;
        }
    }
}

// Shadings take their colour space (a spot colour through its tint transform), one function per
// component from a /Function array, and paint only inside their /BBox.
TEST_F(TilingRaster, ShadingSpacesFunctionArraysAndBoxesAgreeWithThePeers)
{
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"}));
    // With N 1 the result runs in a straight line from C0 at 0 to C1 at 1.
    auto exp = [](const std::string& C0, const std::string& C1) {
        return "<< /FunctionType 2 /Domain [0 1] /C0 [" + C0 + "] /C1 [" + C1 + "] /N 1 >>";
    };
    // The parameter is (x - 20) / 160, so x = 100 gives 0.5. Extend carries the end colours on
    // past x = 20 and x = 180.
    auto axial = [](const std::string& Space, const std::string& Function, const std::string& Extra = "") {
        return "<< /ShadingType 2 /ColorSpace " + Space + " /Coords [20 0 180 0] /Extend [true true] /Function " +
               Function + Extra + " >>";
    };
    // The tint transform turns one spot value into four inks: a tint of 0.5 becomes 0 0.4 0.3
    // 0.05.
    const std::string spot = "[/Separation /Spot /DeviceCMYK " + exp("0 0 0 0", "0 0.8 0.6 0.1") + "]";
    // In the function array red rises, green falls and blue stays at 0.5, so x = 60 gives 0.25
    // 0.75 0.5; functions taken in the wrong order would show. The box case cuts off the extended
    // colours too.
    struct Case {
        const char* Name;
        std::string Shading;
    } cases[] = {
        {"separation", axial(spot, exp("0", "1"))},
        {"cmyk", axial("/DeviceCMYK", exp("1 0 0 0", "0 0 1 0.2"))},
        {"function-array", axial("/DeviceRGB", "[" + exp("0", "1") + " " + exp("1", "0") + " " + exp("0.5", "0.5") + "]")},
        {"gray", axial("/DeviceGray", exp("0.1", "0.9"))},
        {"bbox", axial("/DeviceRGB", exp("1 0 0", "0 0 1"), " /BBox [40 40 150 120]")},
    };
    // Each shading is painted twice, directly by sh and as a pattern filling a rectangle, since
    // both must honour the same dictionary.
    for (const Case& c : cases)
        for (const std::string& content : {std::string("/Sh1 sh"), std::string("/Pattern cs /P1 scn 10 10 180 180 re f")}) {
            const std::string pdf = PatternPdf(content, "<< /Shading << /Sh1 5 0 R >> /Pattern << /P1 6 0 R >> >>",
                                               {c.Shading, "<< /PatternType 2 /Shading 5 0 R >>"});
            // The second content overwrites the first one's file, which has been compared by then.
            const qvtest::PeerVerdict v = qvtest::CompareWithPeers(Write(c.Name, pdf));
            ASSERT_TRUE(v.Judged) << c.Name;
            EXPECT_TRUE(v.Agree) << c.Name << " " << content << ": ours/mutool " << v.OursVsMutool << ", ours/poppler "
                                 << v.OursVsPoppler << ", peers " << v.PeerVsPeer;
        }
}

// A cell's content runs once for each pattern, colour and scale on a page, however often it fills.
TEST_F(TilingRaster, CellsRunOncePerPatternColourAndScale)
{
    // The third fill is scaled by cm yet shares the first one's cell, because a pattern's matrix
    // maps to the initial space of the page or form, not to the current one. The form's own matrix
    // does change that space, so there P1 needs a second cell.
    const std::string content = "/Pattern cs /P1 scn 0 0 50 50 re f 60 0 50 50 re f q 0.5 0 0 0.5 0 120 cm 0 0 80 80 "
                                "re f Q "                                  // one cell: the page's space
                                "/PR cs 1 0 0 /P2 scn 0 60 40 40 re f "    // red
                                "0 0 1 /P2 scn 50 60 40 40 re f "          // blue
                                "1 0 0 /P2 scn 100 60 40 40 re f "         // red again
                                "/Fm Do /Fm Do";                           // the form's space: scale 2, once
    const std::string pdf = PatternPdf(
        content, "<< /Pattern << /P1 5 0 R /P2 6 0 R >> /ColorSpace << /PR [/Pattern /DeviceRGB] >> /XObject << /Fm 7 0 R >> >>",
        {Tiling("0 0 10 10", "10", "10"), Tiling("0 0 10 10", "10", "10", "1 0 0 1 0 0", 2, "0 0 6 6 re f"),
         Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 0 0] /Resources "
                "<< /Pattern << /P1 5 0 R >> >>",
                "/Pattern cs /P1 scn 80 0 20 20 re f")});
    TqvPDImageDevice* device = nullptr;
    const QImage image = Render(Write("reuse", pdf), device);
    ASSERT_FALSE(image.isNull());
    // One run for P1 on the page, one each for P2 in red and in blue, and one for P1 inside the
    // form.
    EXPECT_EQ(device->GetCellRunCount(), 4);
    // The uncoloured cells keep their own colours.
    EXPECT_EQ(image.pixel(3, 200 - 63), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(53, 200 - 63), qRgb(0, 0, 255));
    // Red comes back after blue without a new run, so the colour has to be part of what identifies
    // a kept cell.
    EXPECT_EQ(image.pixel(103, 200 - 63), qRgb(255, 0, 0));
}

// A stencil mask painted with a pattern shows the pattern where the mask paints and nothing
// elsewhere.
TEST_F(TilingRaster, StencilsShowTheirPattern)
{
    // Top-left and bottom-right quarters paint (sample 0).
    const std::string pdf = PatternPdf(
        "/Pattern cs /P1 scn q 180 0 0 180 10 10 cm /Im Do Q", "<< /Pattern << /P1 5 0 R >> /XObject << /Im 6 0 R >> >>",
        {Tiling("0 0 10 10", "10", "10"),
         Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1 "
                "/Filter /ASCIIHexDecode",
                "0F0F0F0FF0F0F0F0>")});
    TqvPDImageDevice* device = nullptr;
    const QImage image = Render(Write("stencil", pdf), device);
    ASSERT_FALSE(image.isNull());
    // Each of the 8 × 8 samples covers 22.5 points, so the painting quarters are x 10 to 100, y
    // 100 to 190 and x 100 to 190, y 10 to 100. Inside them the checker keeps the page's grid and
    // is not stretched with the image.
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(22, 17), red);   // page (22.5, 182.5)
    EXPECT_EQ(image.pixel(27, 12), blue);  // page (27.5, 187.5)
    EXPECT_EQ(image.pixel(152, 157), red); // page (152.5, 42.5)
    EXPECT_EQ(image.pixel(150, 50), white);
    EXPECT_EQ(image.pixel(50, 150), white);
    EXPECT_EQ(device->GetCellRunCount(), 1);
}

// A pattern fill that cannot be painted (no steps, a mesh, a missing pattern) leaves the page as
// it was; it never falls back to a solid colour.
TEST_F(TilingRaster, UnpaintablePatternsPaintNothing)
{
    // The stream has no data, so the mesh holds no vertices.
    const std::string mesh = Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                    "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]",
                                    "");
    struct Case {
        const char* Name;
        std::string Pdf;
    } cases[] = {
        {"ystep0", PatternPdf(kFillPage, kOneTiling, {Tiling("0 0 10 10", "10", "0")})},
        {"nobbox", PatternPdf(kFillPage, kOneTiling,
                              {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10", kChecker)})},
        {"mesh", PatternPdf(kFillPage, kOneTiling, {"<< /PatternType 2 /Shading 6 0 R >>", mesh})},
        {"missing", PatternPdf("/Pattern cs /Nope scn 10 10 180 180 re f", "<< >>", {})},
    };
    for (const Case& c : cases) {
        TqvPDImageDevice* device = nullptr;
        const QImage image = Render(Write(c.Name, c.Pdf), device);
        ASSERT_FALSE(image.isNull()) << c.Name;
        // The positions 15, 32, ... 168 step by 17, which shares no factor with 10, so on each
        // axis they meet all ten offsets within a cell. Paint in either coloured quarter would be
        // hit.
        for (int y = 15; y < 185; y += 17)
            for (int x = 15; x < 185; x += 17)
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << c.Name << " at " << x << "," << y;
    }
}

} // namespace
