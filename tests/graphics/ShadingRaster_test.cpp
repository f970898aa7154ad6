// Axial and radial shadings drawn by the raster device: hand-made pages checked at sample pixels
// against the shading function's colours, and corpus pages against poppler's pdftoppm.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

class ShadingRaster : public qvtest::TQtPaintingTest {};

// A 200 × 200 page whose resources hold the shadings /A (axial) and /R (radial), both
// referenced by the patterns /PA and /PR (pattern matrix Matrix), and the graphics state /Half
// (fill opacity 0.5).
std::string ShadingFile(const std::string& Content, const std::string& AxialExtras, const std::string& RadialExtras,
                        const std::string& PatternMatrix = "[1 0 0 1 0 0]", const std::string& PageEntries = "")
{
    // Red rises from 0 to 1 and blue falls from 1 to 0 with t.
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + PageEntries +
        "/Resources << /Shading << /A 5 0 R /R 6 0 R >> /Pattern << /PA 7 0 R /PR 8 0 R >> "
        "/ExtGState << /Half << /ca 0.5 >> >> >> >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Function " + fn + " " + AxialExtras + " >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Function " + fn + " " + RadialExtras + " >>",
        "<< /PatternType 2 /Shading 5 0 R /Matrix " + PatternMatrix + " >>",
        "<< /PatternType 2 /Shading 6 0 R /Matrix " + PatternMatrix + " >>",
    };
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string file = qvtest::MakeTempDir() + "/shade.pdf";
    qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
    return file;
}

QImage RenderShadings(const std::string& Content, const std::string& AxialExtras, const std::string& RadialExtras,
                      const std::string& PatternMatrix = "[1 0 0 1 0 0]")
{
    const std::string file = ShadingFile(Content, AxialExtras, RadialExtras, PatternMatrix);
    qv::TqvPDDocument doc;
    doc.LoadDocument(file);
    return qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72));
}

// The function's colour at t (clamped), as the page shows it.
QRgb Expected(double T)
{
    const double t = std::clamp(T, 0.0, 1.0);
    return qRgb(int(std::lround(t * 255)), 0, int(std::lround((1 - t) * 255)));
}

// Pixel (X, Y) in PDF coordinates of the 200-point page.
QRgb At(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, 199 - Y);
}

bool Near(QRgb A, QRgb B, int Tolerance = 6)
{
    return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
}

std::string Hex(QRgb C)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02x%02x%02x", qRed(C), qGreen(C), qBlue(C));
    return s;
}

constexpr double kWhite = -2;
constexpr double kGreen = -3;

struct TSample {
    int X, Y;
    double T; // kWhite: nothing painted; kGreen: a plain green fill
};

void Check(const QImage& Image, const std::vector<TSample>& Samples, const std::string& What)
{
    ASSERT_FALSE(Image.isNull()) << What;
    for (const TSample& s : Samples) {
        const QRgb want = s.T < -2 ? qRgb(0, 255, 0) : s.T < -1 ? qRgb(255, 255, 255) : Expected(s.T);
        const QRgb got = At(Image, s.X, s.Y);
        EXPECT_TRUE(Near(got, want)) << What << " at " << s.X << "," << s.Y << ": " << Hex(got) << " not "
                                     << Hex(want);
    }
}

TEST_F(ShadingRaster, AxialFollowsTheFunctionWithAndWithoutExtend)
{
    // Axis from x 50 to x 150: colour by x inside, end colours or nothing outside.
    const std::string axis = "/Coords [50 0 150 0]";
    Check(RenderShadings("/A sh", axis + " /Extend [false false]", ""),
          {{20, 100, kWhite}, {60, 100, 0.105}, {100, 30, 0.505}, {140, 170, 0.905}, {180, 100, kWhite}},
          "no extend");
    Check(RenderShadings("/A sh", axis + " /Extend [true true]", ""),
          {{5, 100, 0}, {40, 10, 0}, {100, 100, 0.505}, {160, 190, 1}, {195, 100, 1}}, "extend");
    // Only the start extended, a diagonal axis, and a clip that the shading stays inside.
    Check(RenderShadings("q 0 0 100 200 re W n /A sh Q", axis + " /Extend [true false]", ""),
          {{10, 100, 0}, {75, 100, 0.255}, {120, 100, kWhite}}, "clipped");
    Check(RenderShadings("/A sh", "/Coords [0 0 200 200] /Extend [true true]", ""),
          {{50, 50, 0.2525}, {150, 50, 0.5025}, {20, 180, 0.5025}, {180, 180, 0.9025}}, "diagonal");
}

TEST_F(ShadingRaster, RadialFollowsTheFunctionWithAndWithoutExtend)
{
    // Concentric circles at (100, 100) from radius 20 to 80.
    const std::string circles = "/Coords [100 100 20 100 100 80]";
    Check(RenderShadings("/R sh", "", circles + " /Extend [false false]"),
          {{100, 100, kWhite}, {130, 100, 10.5 / 60}, {100, 150, 30.5 / 60}, {30, 100, 49.5 / 60}, {5, 5, kWhite}},
          "no extend");
    Check(RenderShadings("/R sh", "", circles + " /Extend [true true]"),
          {{100, 100, 0}, {105, 102, 0}, {100, 150, 30.5 / 60}, {5, 5, 1}, {195, 100, 1}}, "extend");
    // A cone: the small circle at (60, 100) inside the large one at (100, 100); a point takes the
    // colour of the circle it lies on, and outside the large circle nothing is painted.
    Check(RenderShadings("/R sh", "", "/Coords [60 100 0 100 100 90]"),
          {{60, 100, 0.008}, {195, 195, kWhite}, {100, 100, 0.3115}}, "cone");
}

TEST_F(ShadingRaster, ShadingPatternsFillTheirPathOnly)
{
    // The pattern's matrix places the axis; the fill stays inside the rectangle.
    Check(RenderShadings("/Pattern cs /PA scn 20 20 160 160 re f", "/Coords [0 0 100 0] /Extend [true true]", "",
                         "[1 0 0 1 50 0]"),
          {{10, 100, kWhite}, {40, 100, 0}, {100, 100, 0.505}, {170, 100, 1}, {190, 100, kWhite}}, "axial fill");
    Check(RenderShadings("/Pattern cs /PR scn 0 0 100 200 re f", "", "/Coords [100 100 0 100 100 50]"),
          {{75, 100, 24.5 / 50}, {125, 100, kWhite}, {30, 100, kWhite}}, "radial fill");
    // The pattern matrix applies from the page's default space, not from the CTM.
    Check(RenderShadings("2 0 0 2 0 0 cm /Pattern cs /PA scn 0 0 100 100 re f", "/Coords [0 0 200 0]", ""),
          {{50, 100, 0.2525}, {150, 100, 0.7525}}, "pattern space");
    // A fill after sh keeps its colour.
    Check(RenderShadings("/A sh 0 1 0 rg 0 0 20 20 re f", "/Coords [0 0 200 0] /Extend [true true]", ""),
          {{10, 10, kGreen}, {190, 190, 0.9525}}, "fill after sh");
}

TEST_F(ShadingRaster, TranslucentShadingsAreEvenlyTranslucent)
{
    // Half the function's colour over white everywhere: no band shows its overlap with the next.
    const char* contents[] = {"/Half gs /A sh", "/Half gs /R sh", "/Half gs /Pattern cs /PA scn 0 0 200 200 re f"};
    for (const char* content : contents) {
        const QImage image = RenderShadings(content, "/Coords [0 0 200 0] /Extend [true true]",
                                            "/Coords [0 100 0 0 100 200] /Extend [true true]");
        ASSERT_FALSE(image.isNull()) << content;
        for (int x = 1; x < 199; ++x) {
            const QRgb full = Expected((x + 0.5) / 200);
            const QRgb want = qRgb((qRed(full) + 255) / 2, 127, (qBlue(full) + 255) / 2);
            const QRgb got = At(image, x, 100);
            EXPECT_TRUE(Near(got, want, 8)) << content << " at x " << x << ": " << Hex(got) << " not " << Hex(want);
            if (!Near(got, want, 8))
                break;
        }
    }
}

TEST_F(ShadingRaster, DamagedShadingsDrawNothingOrStayBounded)
{
    const char* const axial[] = {
        "/Coords [50 50 50 50]",          // one point: no axis
        "/Coords [0 0 1e300 0]",          // beyond what can be drawn
        "/Coords [0 0 100]",              // too short
    };
    for (const char* extras : axial) {
        const QImage image = RenderShadings("/A sh", extras, "");
        ASSERT_FALSE(image.isNull()) << extras;
    }
    Check(RenderShadings("/A sh", "/Coords [50 50 50 50]", ""), {{50, 50, kWhite}, {150, 150, kWhite}}, "point");
    Check(RenderShadings("/R sh", "", "/Coords [100 100 0 100 100 0] /Extend [true true]"),
          {{100, 100, kWhite}, {10, 10, kWhite}}, "zero radii");
    for (const char* extras : {"/Coords [100 100 -5 100 100 1e30] /Extend [true true]",
                               "/Coords [0 0 10 1e6 1e6 10] /Extend [true true]",
                               "/Coords [100 100 50 100 100 50] /Extend [true true]"})
        ASSERT_FALSE(RenderShadings("/R sh", "", extras).isNull()) << extras;
    // A singular pattern matrix.
    ASSERT_FALSE(RenderShadings("/Pattern cs /PA scn 0 0 200 200 re f", "/Coords [0 0 100 0]", "", "[0 0 0 0 0 0]")
                     .isNull());
}

class ShadingCorpus : public qvtest::TQtPaintingTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    }
};

TEST_F(ShadingCorpus, TransformedAndRotatedPagesAgreeWithPdftoppm)
{
    // Shadings under a rotating, skewing CTM and a pattern matrix, on rotated pages.
    const std::string content = "q 0.8 0.3 -0.2 0.9 30 10 cm /A sh Q "
                                "q 0 0 100 100 re W n 0.5 0 0 0.5 0 0 cm /R sh Q "
                                "/Pattern cs /PR scn 110 110 80 80 re f";
    for (int rotate : {0, 90, 270}) {
        const std::string file =
            ShadingFile(content, "/Coords [20 20 120 60] /Extend [false true]",
                        "/Coords [80 80 10 120 120 70] /Extend [true false]", "[0.5 0 0 0.5 100 100]",
                        "/Rotate " + std::to_string(rotate));
        const qvtest::Comparison c = qvtest::CompareWithPdftoppm(file, 1);
        ASSERT_TRUE(c.Ok) << c.Note;
        EXPECT_GT(c.Ink, 0.2) << rotate;
        EXPECT_LT(c.Differ, 0.01) << rotate;
    }
}

TEST_F(ShadingCorpus, AxialPagesAgreeWithPdftoppm)
{
    for (const char* name : {"pdfjs-gradientfill.pdf", "pdfjs-issue6113.pdf"}) {
        const qvtest::Comparison c =
            qvtest::CompareWithPdftoppm(qvtest::CorpusFile("files/" + std::string(name)), 1);
        ASSERT_TRUE(c.Ok) << name << " " << c.Note;
        EXPECT_GT(c.Ink, 0.02) << name;
        EXPECT_LT(c.Differ, 0.02) << name;
    }
}

} // namespace
