// Pages drawn by the raster device against poppler's pdftoppm at 72 dpi: hand-made vector pages
// under every rotation, and corpus pages whose content is vector graphics.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

class RasterOracle : public qvtest::TQtPaintingTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    }
};

using qvtest::Comparison;

Comparison Compare(const std::string& File, int Page)
{
    return qvtest::CompareWithPdftoppm(File, Page);
}

// Vector content exercising fills, strokes, dashes, caps, joins, clips and transforms.
const char* const kVectorPages[] = {
    // Filled shapes in the three device spaces, curves, even-odd and winding stars.
    "0.9 0.2 0.1 rg 20 20 120 80 re f "
    "0 0.5 1 0 k 160 20 m 260 20 l 210 110 l h f "
    "0.3 g 70 200 m 70 228 48 250 20 250 c -8 250 -30 228 -30 200 c -30 172 -8 150 20 150 c 48 150 70 172 70 200 c f "
    "0 0 1 rg 200 150 m 240 280 l 140 200 l 260 200 l 160 280 l h f* "
    "0 0.6 0 rg 60 300 m 100 430 l 0 350 l 120 350 l 20 430 l h f",
    // Strokes: widths, caps, joins, miter limit, dashes.
    "1 0 0 RG 8 w 0 J 30 30 m 250 30 l S 1 J 30 60 m 250 60 l S 2 J 30 90 m 250 90 l S "
    "0 0 1 RG 10 w 0 j 40 130 m 120 200 l 200 130 l S 1 j 40 210 m 120 280 l 200 210 l S "
    "2 j 40 290 m 120 360 l 200 290 l S 1.5 M 0 j 220 290 m 260 370 l 280 290 l S "
    "0 G 3 w 0 J [12 6] 0 d 30 390 m 270 390 l S [4 4 12 4] 3 d 30 410 m 270 410 l S [] 0 d "
    "0.5 w 10 430 m 290 440 l S",
    // Clips: nested, restored, even-odd; a stroked and filled path.
    "q 20 20 200 200 re W n 100 100 m 300 100 l 300 300 l 100 300 l h W n 0.8 0.1 0.1 rg 0 0 300 450 re f Q "
    "q 20 240 m 280 240 l 280 430 l 20 430 l h 80 290 m 220 290 l 220 380 l 80 380 l h W* n "
    "0.1 0.6 0.2 rg 0 0 300 450 re f Q "
    "0 0 0.5 RG 0.9 0.9 0 rg 4 w 240 20 40 60 re B",
    // Transforms: scale, rotation, skew, nested under q/Q.
    "q 1.5 0 0 0.5 20 20 cm 0 0 1 rg 0 0 100 100 re f Q "
    "q 0.7071 0.7071 -0.7071 0.7071 150 150 cm 1 0 0 rg -30 -30 60 60 re f "
    "q 1 0 0.5 1 0 0 cm 0 1 0 rg 0 60 40 40 re f Q 0 G 2 w -50 -50 m 50 50 l S Q "
    "q 0.5 0 0 0.5 150 300 cm 0.2 g 0 0 200 200 re f 1 g 50 50 100 100 re f Q",
};

TEST_F(RasterOracle, VectorPagesAgreeUnderEveryRotation)
{
    const std::string dir = qvtest::MakeTempDir();
    int index = 0;
    for (const char* content : kVectorPages) {
        for (int rotate : {0, 90, 180, 270}) {
            for (const char* box : {"0 0 300 450", "-40 30 260 480"}) {
                const std::string file = dir + "/v" + std::to_string(index++) + ".pdf";
                const std::string pdf = qvtest::OnePagePdf(
                    {content}, std::string("/MediaBox [") + box + "] /Rotate " + std::to_string(rotate));
                qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
                const Comparison c = Compare(file, 1);
                ASSERT_TRUE(c.Ok) << c.Note << " " << content;
                EXPECT_GT(c.Ink, 0.02) << content;
                // Edges anti-aliased differently may differ; shapes in the wrong place would not.
                EXPECT_LT(c.Differ, 0.01) << "rotate " << rotate << " box " << box << ": " << content;
            }
        }
    }
}

// Lines thinner than a pixel: a table grid of zero-width lines on whole points (pixel boundaries
// at 72 dpi); zero-width dashes, a rectangle off the grid, a curve and thin lines along the axes
// under a page turned a quarter; rows of thin dots and short dashes, as forms part their digit
// boxes. pdftoppm draws them at full coverage along the pixel grid, one pixel wide; so do we, at
// 72 and 150 dpi.
TEST_F(RasterOracle, HairlinesAreOneFullPixelWide)
{
    const std::string grid = qvtest::DataFile("hairline-grid-integer.pdf");
    ASSERT_TRUE(qvtest::RequireFile(grid));
    const std::string dir = qvtest::MakeTempDir();
    const std::string thin = dir + "/thin.pdf";
    const std::string pdf = qvtest::OnePagePdf(
        {"0 w [6 3] 0 d 10 10 m 190 10 l S [4 2 1 2] 3 d 10 20 m 190 20 l 190 60 l S [] 0 d "
         "20.5 70.25 100 40.5 re S 120 70 m 150 120 190 70 190 100 c S "
         "0.2 w 10 130.3 m 190 130.3 l S 10.75 135 m 10.75 190 l S 0.6 w 20 140.5 m 190 140.5 l S "
         "q 0.1 0 0 0.1 0 0 cm 3 w 100 1500 m 1900 1500 l S Q"},
        "/MediaBox [0 0 200 200] /Rotate 90");
    qvtest::WriteFileBytes(thin, qv::Bytes(pdf.begin(), pdf.end()));
    const std::string dots = dir + "/dots.pdf";
    const std::string dotted = qvtest::OnePagePdf(
        {"q 0.3 w 2 J [0.5 1] 0 d 5 5 m 5 55 l S 10.2 5 m 10.2 55 l S 15.4 5 m 15.4 55 l S Q "
         "q 0 w [2 2] 1 d 20 10 m 55 10 l S 20 20.5 m 55 20.5 l S 20 30.25 m 55 30.25 l S Q"},
        "/MediaBox [0 0 60 60]");
    qvtest::WriteFileBytes(dots, qv::Bytes(dotted.begin(), dotted.end()));
    for (const std::string& file : {grid, thin, dots}) {
        for (int dpi : {72, 150}) {
            qv::TqvPDDocument doc;
            doc.LoadDocument(file);
            const QImage ours = qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), dpi));
            const QImage poppler = qvtest::RenderPoppler(file, dir, 1, dpi);
            ASSERT_FALSE(ours.isNull()) << file;
            ASSERT_FALSE(poppler.isNull()) << file;
            EXPECT_LE(qvtest::DifferShare(ours, poppler), 0.01) << file << " at " << dpi << " dpi";
        }
    }
}

// Corpus pages that are vector graphics: a bottle outline of curves with a CMYK fill inside a
// clip, a small filled rectangle, a full-page fill in a named colour space.
TEST_F(RasterOracle, VectorCorpusPagesAgree)
{
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* File;
        int Page;
        double Allowance;
    } cases[] = {{"files/pdfjs-transparent.pdf", 1, 0.01},
                 // A page of 9 x 11 pixels whose rectangle ends half-way through a column:
                 // pdftoppm fills that column, mutool and we cover it by half. One column is 1/9.
                 {"files/pdfjs-issue19176.pdf", 1, 1.0 / 9 + 0.001},
                 {"files/pdfjs-annotation-tx3.pdf", 1, 0.01}};
    for (const Case& k : cases) {
        const Comparison c = Compare(qvtest::CorpusFile(k.File), k.Page);
        ASSERT_TRUE(c.Ok) << k.File << ": " << c.Note;
        EXPECT_GT(c.Ink, 0.05) << k.File;
        EXPECT_LT(c.Differ, k.Allowance) << k.File;
    }
}

} // namespace
