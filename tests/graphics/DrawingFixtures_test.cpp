// The drawing fixtures of tests/data, each once drawn unlike both peers: a stitching function of
// one sub-function with a reversed /Encode, uncoloured (d1) Type 3 glyphs that stroke, an image
// whose colour space is an unknown name, shapes filled and stroked with a shading pattern, an
// ExtGState that sets the line style and the font, images placed edge to edge, shadings painted
// through a clip, images under masks of another resolution. Each is compared with the peer renderers and probed where the fault showed,
// with pages of our own for the neighbouring cases.
#include <gtest/gtest.h>

#include <QImage>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDPage.h"
#include "graphics/PDSearchDev.h"
#include "platform/base/AnsiCodePage.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

// Named, so that no helper here meets a neighbour's namesake in a batched build.
namespace drawing_fixtures {

std::string Stream(const std::string& Dict, const std::string& Data)
{
    return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// A one-page file of Width × Height points in a folder of its own; objects 5, 6, ... follow
// the content stream.
std::string WritePage(const char* Name, int Width, int Height, const std::string& Resources,
                      const std::string& Content, const std::vector<std::string>& Extra)
{
    static const std::string dir = qvtest::MakeTempDir();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(Width) + " " +
                                            std::to_string(Height) + "] /Resources " + Resources +
                                            " /Contents 4 0 R >>",
                                        Stream("", Content)};
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string file = dir + "/" + Name + ".pdf";
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    return file;
}

// Page 1 recorded at Dpi, played onto Background; with a transparent page the background
// shows wherever nothing covers it.
QImage Ours(const std::string& File, bool TransparentPage = false, QRgb Background = qRgb(255, 255, 255), int Dpi = 72)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    device.SetTransparantBackground(TransparentPage);
    doc.GetPage(1)->Display(&device, Dpi, Dpi, 0, false, true, false, false);
    return qvtest::PlayRecord(out.Data(), 1, Background);
}

// Judged as CompareWithPeers judges, at Dpi, except that with MutoolErrs mutool's picture counts
// even though mutool ends with an error status: it reports the image it leaves out as an error.
void ExpectPeersAgree(const std::string& File, bool MutoolErrs = false, int Dpi = 72)
{
    qvtest::PeerVerdict v;
    if (MutoolErrs || Dpi != 72) {
        const std::string dir = qvtest::MakeTempDir(), mutool = dir + "/mutool.png";
        qvtest::RunCommand("timeout 120 mutool draw -q -r " + std::to_string(Dpi) + " -o " +
                           qvtest::ShellQuote(mutool) + " " + qvtest::ShellQuote(File) + " 1 >/dev/null 2>&1");
        v = qvtest::JudgeAgainstPeers(Ours(File, false, qRgb(255, 255, 255), Dpi),
                                      qvtest::RenderPoppler(File, dir, 1, Dpi), QImage(QString::fromStdString(mutool)));
    } else {
        v = qvtest::CompareWithPeers(File);
    }
    ASSERT_TRUE(v.Judged) << File << ": " << v.Note;
    EXPECT_TRUE(v.Agree) << File << " at " << Dpi << " dpi: ours/mutool " << v.OursVsMutool << ", ours/poppler "
                         << v.OursVsPoppler << ", peers " << v.PeerVsPeer;
}

class DrawingFixtures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"})); }
};

// An axial shading through a stitching function of one sub-function with /Encode [1 0] runs
// from the sub-function's end colour (yellow, left) to its start colour (orange, right).
TEST_F(DrawingFixtures, StitchingOfOneFunctionReversesTheInput)
{
    const std::string file = qvtest::DataFile("stitching-one-function-reversed-encode.pdf");
    ExpectPeersAgree(file);
    qvtest::ExpectColours(Ours(file), {{30, 50, 0xFEE032}, {150, 50, 0xF9A129}, {270, 50, 0xF36622}}, 100, "stitching");
}

// Uncoloured glyphs are shapes shown in the text's colour: the fixture's stroked squares are
// blue (the fill colour of render mode 0), not the red stroke colour.
TEST_F(DrawingFixtures, UncolouredType3GlyphsTakeTheTextColour)
{
    const std::string file = qvtest::DataFile("type3-d1-stroke-colour.pdf");
    ExpectPeersAgree(file);
    // The first square's left side and the first triangle's middle.
    qvtest::ExpectColours(Ours(file), {{24, 46, 0x0000FF}, {78, 44, 0x0000FF}, {36, 46, 0xFFFFFF}}, 100, "fixture");
}

// Render modes and what a d1 glyph may not change: a glyph that sets colours, or draws a form
// that does, still shows the text colour (the stroke's, with its opacity, in a stroking mode);
// a d0 glyph keeps its own colours. Probed on mutool's picture as well: poppler paints stroking
// modes in the fill colour and leaves out glyphs with colour operators.
TEST_F(DrawingFixtures, UncolouredType3GlyphsInRenderModes)
{
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 900 900] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /ring 6 0 R /colr 7 0 R /form 8 0 R /own 9 0 R >> /Encoding << /Type "
                             "/Encoding /Differences [97 /ring /colr /form /own] >> /FirstChar 97 /LastChar 100 "
                             "/Widths [1000 1000 1000 1000] /Resources << /XObject << /Fm 10 0 R >> >> >>";
    const std::vector<std::string> extra = {
        font,
        Stream("", "1000 0 0 0 900 900 d1 160 w 100 100 700 700 re S"),
        Stream("", "1000 0 0 0 900 900 d1 0 1 0 rg 0 1 0 RG /DeviceGray cs 0.5 sc 80 w 100 100 700 700 re B"),
        Stream("", "1000 0 0 0 900 900 d1 /Fm Do"),
        Stream("", "1000 0 d0 0 1 0 rg 100 100 700 700 re f"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 900 900]", "0 1 0 rg 100 100 700 700 re f"),
    };
    std::string content = "0 0 1 rg 1 0 0 RG BT /T3 40 Tf ";
    const int modes[] = {0, 1, 2};
    for (int row = 0; row < 3; ++row)
        content += std::to_string(modes[row]) + " Tr 1 0 0 1 20 " + std::to_string(210 - 50 * row) + " Tm (abcd) Tj ";
    content += "ET /H gs BT /T3 40 Tf 0 Tr 20 60 Td (a) Tj 1 Tr (a) Tj ET";
    const std::string file = WritePage("type3-modes", 200, 250,
                                       "<< /Font << /T3 5 0 R >> /ExtGState << /H << /ca 0.5 /CA 0.25 >> >> >>",
                                       content, extra);
    std::vector<qvtest::ColourProbe> probes;
    for (int row = 0; row < 3; ++row) {
        const int base = 210 - 50 * row;
        const uint32_t text = modes[row] == 0 ? 0x0000FF : 0xFF0000;
        // The ring's left side, the filled square's middle, the form's square, the d0 square.
        probes.insert(probes.end(), {{23, base + 16, text}, {76, base + 16, text}, {116, base + 16, text},
                                     {156, base + 16, 0x00FF00}});
    }
    // Half-opaque blue in the fill mode, quarter-opaque red in the stroke mode.
    probes.push_back({23, 76, 0x8080FF});
    probes.push_back({63, 76, 0xFFBFBF});
    qvtest::ExpectColours(Ours(file), probes, 250, "ours");
    qvtest::ExpectColours(qvtest::RenderMutool(file, qvtest::MakeTempDir()), probes, 250, "mutool");
}

// What paints an uncoloured glyph keeps colours of its own: the cells of a coloured tiling
// pattern the text is filled with, and the form of a soft mask the glyph sets. (poppler fills the
// whole page with the pattern: the probes are checked on mutool's picture.)
TEST_F(DrawingFixtures, UncolouredType3GlyphsThroughPatternsAndMasks)
{
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 900 900] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /sq] >> "
                             "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /ExtGState << /SM << /SMask << "
                             "/S /Luminosity /G 7 0 R >> >> >> >> >>";
    const std::string cell = Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                                    "/Resources << >>",
                                    "1 0 0 rg 0 0 10 20 re f 0 1 0 rg 10 0 10 20 re f");
    const std::string patterned =
        WritePage("type3-pattern", 120, 100, "<< /Font << /T3 5 0 R >> /Pattern << /P 7 0 R >> >>",
                  "/Pattern cs /P scn BT /T3 80 Tf 20 10 Td (a) Tj ET",
                  {font, Stream("", "1000 0 0 0 900 900 d1 0 0 900 900 re f"), cell});
    const std::vector<qvtest::ColourProbe> stripes = {
        {25, 40, 0xFF0000}, {35, 40, 0x00FF00}, {85, 70, 0xFF0000}, {100, 40, 0xFFFFFF}};
    qvtest::ExpectColours(Ours(patterned), stripes, 100, "pattern, ours");
    qvtest::ExpectColours(qvtest::RenderMutool(patterned, qvtest::MakeTempDir()), stripes, 100, "pattern, mutool");

    // The mask's form shows the left half of the glyph's square.
    const std::string masked =
        WritePage("type3-mask", 120, 100, "<< /Font << /T3 5 0 R >> >>", "0 0 1 rg BT /T3 80 Tf 20 10 Td (a) Tj ET",
                  {font, Stream("", "1000 0 0 0 900 900 d1 /SM gs 0 0 900 900 re f"),
                   Stream("/Type /XObject /Subtype /Form /BBox [0 0 900 900] /Group << /S /Transparency /CS "
                          "/DeviceGray >>",
                          "1 g 0 0 450 900 re f")});
    ExpectPeersAgree(masked);
    qvtest::ExpectColours(Ours(masked), {{30, 40, 0x0000FF}, {80, 40, 0xFFFFFF}}, 100, "mask");
}

// An image whose /ColorSpace names nothing is left out; an inline image of a space named in the
// resources and a stencil mask (no colour space) are drawn.
TEST_F(DrawingFixtures, ImagesOfAnUnknownColourSpaceAreLeftOut)
{
    const std::string fixture = qvtest::DataFile("image-unknown-colorspace-name.pdf");
    ExpectPeersAgree(fixture, true);
    // The corners of the first image's first and last pixels, then those of the second.
    qvtest::ExpectColours(Ours(fixture),
                          {{22, 88, 0xFFFFFF}, {97, 12, 0xFFFFFF}, {122, 88, 0x000000}, {197, 12, 0x686868}}, 100,
                          "fixture");

    // The XObject's /CS1 is no space of the resources either; an inline image's /CS0 is one.
    const std::string file = WritePage(
        "image-spaces", 300, 100,
        "<< /XObject << /Bad 5 0 R /Stencil 6 0 R >> /ColorSpace << /CS0 /DeviceRGB >> >>",
        "0 1 0 rg q 80 0 0 80 10 10 cm /Bad Do Q q 80 0 0 80 110 10 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 /F /AHx ID "
        "FF0000FF0000FF0000FF0000> EI Q q 80 0 0 80 210 10 cm /Stencil Do Q",
        {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /CS1 /Filter "
                "/ASCIIHexDecode",
                "00000000>"),
         Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /Filter /ASCIIHexDecode",
                "0000>")});
    ExpectPeersAgree(file, true);
    qvtest::ExpectColours(Ours(file), {{50, 50, 0xFFFFFF}, {150, 50, 0xFF0000}, {250, 50, 0x00FF00}}, 100, "own page");
}

// Pixels that a picture covers in part: drawn on white and on black, their colours differ by
// neither nothing nor everything.
int PartlyCovered(const QImage& OnWhite, const QImage& OnBlack, const QRect& Area)
{
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QRgb w = OnWhite.pixel(x, y), b = OnBlack.pixel(x, y);
            const int d = std::max({qRed(w) - qRed(b), qGreen(w) - qGreen(b), qBlue(w) - qBlue(b)});
            n += d > 8 && d < 247;
        }
    return n;
}

// In each of Areas (pixels at 72 dpi) about as many partly covered pixels as mutool's picture
// with an alpha channel shows, and more than Least there.
void ExpectSmoothEdgesAsMutool(const std::string& File, const std::vector<QRect>& Areas, int Least)
{
    const QImage white = Ours(File, true, qRgb(255, 255, 255)), black = Ours(File, true, qRgb(0, 0, 0));
    ASSERT_FALSE(white.isNull());
    ASSERT_FALSE(black.isNull());
    const std::string dir = qvtest::MakeTempDir();
    ASSERT_EQ(qvtest::RunCommand("mutool draw -q -r 72 -c rgba -o " + qvtest::ShellQuote(dir + "/alpha.png") + " " +
                                     qvtest::ShellQuote(File) + " 1 >/dev/null 2>&1"),
              0);
    const QImage alpha = QImage(QString::fromStdString(dir + "/alpha.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(alpha.size(), white.size());
    for (const QRect& area : Areas) {
        int expected = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                expected += qAlpha(alpha.pixel(x, y)) > 8 && qAlpha(alpha.pixel(x, y)) < 247;
        const int got = PartlyCovered(white, black, area);
        EXPECT_GT(expected, Least) << File << ": mutool, left " << area.left();
        EXPECT_GE(got, 0.7 * expected) << File << ": left " << area.left();
        EXPECT_LE(got, 1.4 * expected) << File << ": left " << area.left();
    }
}

// Shapes stroked and filled with a shading pattern have smoothed edges, as many partly covered
// pixels as mutool's picture with an alpha channel shows.
TEST_F(DrawingFixtures, ShadingPatternEdgesAreSmoothed)
{
    const std::string file = qvtest::DataFile("shading-pattern-stroke-aliased.pdf");
    ExpectPeersAgree(file);
    // The stroke lies in the left half of the page, the filled quadrilateral in the right half.
    ExpectSmoothEdgesAsMutool(file, {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)}, 150);

    // Shaded rectangles along the pixel grid cover every pixel they touch, as both peers draw
    // them, so the two abutting at x 80.7 leave no lighter seam.
    const std::string rects = WritePage(
        "shaded-rectangles", 200, 100, "<< /Pattern << /P 5 0 R >> >>",
        "/Pattern cs /P scn 20.7 20.3 60 50.4 re f 80.7 20.3 59.5 50.4 re f",
        {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << "
         "/FunctionType 2 /Domain [0 1] /C0 [0 0.5 0] /C1 [0 0.5 0] /N 1 >> >> >>"});
    ExpectPeersAgree(rects);
    qvtest::ExpectColours(Ours(rects),
                          {{19, 50, 0xFFFFFF}, {20, 50, 0x008000}, {80, 50, 0x008000}, {141, 50, 0xFFFFFF},
                           {50, 72, 0xFFFFFF}, {50, 71, 0x008000}, {50, 21, 0x008000}, {50, 20, 0xFFFFFF}},
                          100, "rectangles");
}

// Dark pixels (every channel below 128) of a page Height points high drawn at 72 dpi, within
// the user-space box from (X1, Y1) to (X2, Y2).
int InkIn(const QImage& Image, int Height, int X1, int Y1, int X2, int Y2)
{
    int n = 0;
    for (int y = Height - Y2; y <= Height - Y1; ++y)
        for (int x = X1; x <= X2; ++x) {
            const QRgb p = Image.pixel(x, y);
            n += qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
        }
    return n;
}

// Pixels of Area (a picture's inside) whose colour lies more than Tolerance from Colour in a
// channel that Mask (0xRRGGBB of 0xFF or 0) selects.
int OffColour(const QImage& Image, const QRect& Area, uint32_t Colour, uint32_t Mask, int Tolerance)
{
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const uint32_t p = Image.pixel(x, y) & 0xFFFFFF;
            for (int shift : {0, 8, 16})
                if (((Mask >> shift) & 0xFF) &&
                    std::abs(int((p >> shift) & 0xFF) - int((Colour >> shift) & 0xFF)) > Tolerance) {
                    ++n;
                    break;
                }
        }
    return n;
}

// An ExtGState's /LW, /LC, /LJ, /ML, /D and /Font act as w, J, j, M, d and Tf: the fixture's
// text is Courier at 36 pt, not the Times-Italic at 12 pt chosen before gs, and its two lines
// are rows of round dots 10 wide, 20 apart, instead of thin solid lines.
TEST_F(DrawingFixtures, ExtGStateSetsTheLineStyleAndTheFont)
{
    const std::string file = qvtest::DataFile("extgstate-line-and-font.pdf");
    for (const int dpi : {72, 150}) {
        const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file, dpi);
        ASSERT_TRUE(v.Judged) << dpi << " dpi: " << v.Note;
        EXPECT_TRUE(v.Agree) << dpi << " dpi: ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                             << ", peers " << v.PeerVsPeer;
    }
    const QImage ours = Ours(file);
    // The lower line's dots are centred on (30, 40), (50, 40), ...: ink 3 units from a centre,
    // paper half-way between two.
    qvtest::ExpectColours(ours,
                          {{30, 40, 0x000000}, {33, 40, 0x000000}, {30, 43, 0x000000}, {50, 37, 0x000000},
                           {40, 40, 0xFFFFFF}, {60, 40, 0xFFFFFF}, {370, 40, 0x000000}, {380, 40, 0xFFFFFF}},
                          150, "dots");
    // The capitals and ascenders of 36 pt rise above anything 12 pt draws on the baseline y 100,
    // and the last letters ("gs") lie far beyond where 12 pt text ends.
    EXPECT_GT(InkIn(ours, 150, 20, 111, 330, 125), 40) << "text taller than 12 pt";
    EXPECT_GT(InkIn(ours, 150, 300, 90, 345, 120), 40) << "text as wide as Courier at 36 pt";

    // The search device measures the same glyphs: "C" of Courier at 36 pt is 21.6 wide.
    TqvPDDocument doc;
    doc.LoadDocument(file);
    TqvWideStringList list;
    TqvSearchDevice dev(&list);
    doc.GetPage(1)->Display(&dev, 72, 72, 0, true, false, false, false);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(WideToUtf8(list.GetString(0)), "Courier from gs");
    auto* line = dynamic_cast<TqvLine*>(list.GetObject(0));
    ASSERT_NE(line, nullptr);
    const TqvPDRect* c = line->GetRect(0);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->GetLeft(), 20, 0.01);
    EXPECT_NEAR(c->GetRight(), 20 + 0.6 * 36, 0.01);
    EXPECT_GT(c->GetBottom() - c->GetTop(), 25);
}

// Images placed edge to edge meet without a seam: the fixture's 40 strips make one picture whose
// red channel is 40 everywhere (a seam mixes in the white page), at 72 and 150 dpi.
TEST_F(DrawingFixtures, ImageStripsMeetWithoutSeams)
{
    const std::string file = qvtest::DataFile("image-strips-seams.pdf");
    for (int dpi : {72, 150}) {
        ExpectPeersAgree(file, false, dpi);
        const QImage ours = Ours(file, false, qRgb(255, 255, 255), dpi);
        ASSERT_FALSE(ours.isNull());
        // The picture spans x 40 to 256 and y 40 to 328 (points from the top); one pixel in from
        // each edge.
        const double k = dpi / 72.0;
        const QRect inside(QPoint(int(40 * k) + 1, int(40 * k) + 1), QPoint(int(256 * k) - 2, int(328 * k) - 2));
        EXPECT_EQ(OffColour(ours, inside, 0x280000, 0xFF0000, 12), 0) << dpi << " dpi";
    }
}

// An image turned or skewed keeps smoothed edges (the peers draw them stair-stepped, and agree
// with ours all the same); strips turned a quarter or flipped upside down still meet without
// seams and cover whole pixels.
TEST_F(DrawingFixtures, TurnedAndSkewedImagesKeepSmoothEdges)
{
    const std::string file = qvtest::DataFile("image-turned-skewed.pdf");
    for (int dpi : {72, 150})
        ExpectPeersAgree(file, false, dpi);
    const QImage white = Ours(file, true, qRgb(255, 255, 255)), black = Ours(file, true, qRgb(0, 0, 0));
    ASSERT_FALSE(white.isNull());
    ASSERT_FALSE(black.isNull());
    // In pixels from the top: the turned picture (all four sides slanted, 320 pixels round) lies
    // in the lower left of the page, the skewed one (two sides slanted, 64 pixels high each) in
    // the lower right.
    EXPECT_GT(PartlyCovered(white, black, QRect(0, 125, 165, 135)), 200);
    EXPECT_GT(PartlyCovered(white, black, QRect(165, 125, 165, 135)), 80);
    // The strips: turned a quarter over x 40.35 to 128 and y 20 to 110, flipped over x 200 to 290
    // and y 19.25 to 106.85. Whole pixels at their edges, and inside the strips' own colours
    // (red 30, blue 90) without the page mixed in.
    EXPECT_EQ(PartlyCovered(white, black, QRect(30, 0, 300, 120)), 0);
    EXPECT_EQ(OffColour(white, QRect(QPoint(41, 21), QPoint(126, 108)), 0x1E005A, 0xFF00FF, 12), 0);
    EXPECT_EQ(OffColour(white, QRect(QPoint(201, 21), QPoint(288, 105)), 0x1E005A, 0xFF00FF, 12), 0);
}

// A shading painted with sh through a clip path has the clip's edges smoothed as a fill's are:
// against mutool no more pixels differ than the peers' own difference leaves room for (the
// general allowance of 1 % would hide hard edges), at 72 and 150 dpi.
TEST_F(DrawingFixtures, ShadingsThroughAClipHaveSmoothEdges)
{
    const std::string file = qvtest::DataFile("clip-sh-aliased.pdf");
    for (int dpi : {72, 150}) {
        ExpectPeersAgree(file, false, dpi);
        // The page is 333⅓ pixels high at 150 dpi: drawn at its own scale, its lower edges stay
        // where the peers' are.
        TqvPDDocument doc;
        doc.LoadDocument(file);
        const QImage ours = qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), dpi));
        const QImage mutool = qvtest::RenderMutool(file, qvtest::MakeTempDir(), 1, dpi);
        ASSERT_FALSE(mutool.isNull());
        EXPECT_LE(qvtest::DifferShare(ours, mutool), 0.0015) << dpi << " dpi";
    }
    // The edges themselves, around the circle (left) and the triangle (right).
    ExpectSmoothEdgesAsMutool(file, {QRect(0, 0, 145, 160), QRect(145, 0, 155, 160)}, 150);
}


// The issue's reproducers as the pdfrender driver writes them, against both peers at 72 and
// 150 dpi. A page of no whole number of pixels (clip-sh-aliased.pdf is 333⅓ pixels high at
// 150 dpi) is a whole pixel larger, as the peers make it, and drawn at its own scale: stretched
// onto 333 rows, its lower edges moved a third of a pixel and differed from mutool's.
TEST_F(DrawingFixtures, TheDriversPagesAgreeWithThePeers)
{
    const std::string pdfrender = qvtest::ToolPath("pdfrender");
    const std::string dir = qvtest::MakeTempDir();
    for (const char* name : {"cff-builtin-code-zero.pdf", "tt-loca-format-256.pdf", "otf-cff-simple-suffixed-names.pdf",
                             "image-strips-seams.pdf", "clip-sh-aliased.pdf", "extgstate-line-and-font.pdf",
                             "symbol-differences-mu.pdf", "smask-graphics-state.pdf", "forms-nested-deep.pdf",
                             "smask-form-without-group.pdf", "smask-around-group-form.pdf",
                             "multiply-shading-pattern.pdf", "image-mask-lowres.pdf", "image-smask-and-mask.pdf",
                             "image-masks-resolutions.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        for (int dpi : {72, 150}) {
            const std::string out = dir + "/ours.png";
            ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " --dpi " + std::to_string(dpi) + " " +
                                         qvtest::ShellQuote(file) + " " + qvtest::ShellQuote(out)),
                      0)
                << name;
            const QImage ours(QString::fromStdString(out));
            const QImage mutool = qvtest::RenderMutool(file, dir, 1, dpi);
            const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir, 1, dpi), mutool);
            ASSERT_TRUE(v.Judged) << name << ": " << v.Note;
            EXPECT_TRUE(v.Agree) << name << " at " << dpi << " dpi: ours/poppler " << v.OursVsPoppler
                                 << ", ours/mutool " << v.OursVsMutool << ", peers " << v.PeerVsPeer;
            EXPECT_EQ(ours.width(), mutool.width()) << name << " at " << dpi << " dpi";
            EXPECT_EQ(ours.height(), mutool.height()) << name << " at " << dpi << " dpi";
            if (std::string(name) == "clip-sh-aliased.pdf")
                EXPECT_LE(v.OursVsMutool, 0.0015) << dpi << " dpi";
        }
    }
}

// Pages whose media or crop boxes lie partly or wholly below zero, turned by /Rotate or not, are
// drawn in place: every page as pdfrender writes it, in one run, against both peers at 72 and
// 150 dpi. Moved by the box's top, the frame and square of most of them fell off the page.
TEST_F(DrawingFixtures, PagesWhoseBoxesLieBelowZeroAreDrawnInPlace)
{
    const std::string pdfrender = qvtest::ToolPath("pdfrender");
    const std::string dir = qvtest::MakeTempDir();
    for (const auto& [name, pages] : {std::pair{"negative-mediabox.pdf", 6}, std::pair{"negative-cropbox.pdf", 1},
                                      std::pair{"negative-box-rotated.pdf", 5}}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        for (int dpi : {72, 150}) {
            const std::string out = dir + "/ours.png";
            ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " --dpi " + std::to_string(dpi) +
                                         " --page 1 --to " + std::to_string(pages) + " " + qvtest::ShellQuote(file) +
                                         " " + qvtest::ShellQuote(out) + " >/dev/null"),
                      0)
                << name;
            for (int page = 1; page <= pages; ++page) {
                const std::string what = std::string(name) + " page " + std::to_string(page) + " at " +
                                         std::to_string(dpi) + " dpi";
                const QImage ours(QString::fromStdString(dir + "/ours-" + std::to_string(page) + ".png"));
                const QImage mutool = qvtest::RenderMutool(file, dir, page, dpi);
                const qvtest::PeerVerdict v =
                    qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir, page, dpi), mutool);
                ASSERT_TRUE(v.Judged) << what << ": " << v.Note;
                EXPECT_TRUE(v.Agree) << what << ": ours/poppler " << v.OursVsPoppler << ", ours/mutool "
                                     << v.OursVsMutool << ", peers " << v.PeerVsPeer;
                EXPECT_EQ(ours.size(), mutool.size()) << what;
            }
        }
    }
}

// An image is drawn at its own resolution and cut to a /Mask or /SMask of another one, each scaled
// onto the image's square on its own, and a soft mask takes the place of /Mask: the reproducers (a
// 64 × 64 gradient under a 2 × 2 stencil, once drawn as three flat blocks; an image with both a
// soft mask and a stencil, once drawn through the stencil) and a page of the ways writers differ
// (masks finer and coarser than their images, a JPEG under a stencil, a soft mask beside a colour
// key), against both peers at 72 and 150 dpi.
TEST_F(DrawingFixtures, ImagesKeepTheirResolutionUnderMasksOfAnother)
{
    for (const char* name : {"image-mask-lowres.pdf", "image-smask-and-mask.pdf", "image-masks-resolutions.pdf"})
        for (const int dpi : {72, 150})
            ExpectPeersAgree(qvtest::DataFile(name), false, dpi);
    // The gradient runs on inside the quadrants the stencil keeps; the top right one is cut away.
    qvtest::ExpectColours(Ours(qvtest::DataFile("image-mask-lowres.pdf")),
                          {{120, 570, 0x101080}, {230, 460, 0x707080}, {300, 500, 0xFFFFFF}}, 792, "gradient");
    // The soft mask's 25, 50 % (top) and 75 % (bottom left) of green over white; the stencil,
    // which would cut the top right quadrant away, has no say.
    qvtest::ExpectColours(Ours(qvtest::DataFile("image-smask-and-mask.pdf")),
                          {{170, 520, 0xBFDFBF}, {320, 520, 0x7FBF7F}, {170, 370, 0x409F40}}, 792, "soft mask");
}

// The soft mask is a parameter of the graphics state. In the fixture the page's mask shows only
// the lower right quarter: the fills after /SMask /None (top left, and the shading top right) show
// whole, the middle band shows through the second mask alone, and the bottom fill, after a gs
// without /SMask, is still masked. Forms without /Group paint under the state's mask, which
// their content may take away or replace; groups are masked as a whole.
TEST_F(DrawingFixtures, SoftMaskFollowsTheGraphicsState)
{
    // CMYK black is drawn as poppler draws it, a little lighter than black; the shading runs from
    // light grey to black.
    qvtest::ExpectColours(Ours(qvtest::DataFile("smask-graphics-state.pdf")),
                          {{75, 250, 0x000000}, {35, 250, 0x000000}, {175, 250, 0xB0B0B0}, {225, 250, 0x646464},
                           {150, 250, 0xFFFFFF}, {40, 150, 0x666666}, {260, 150, 0x666666}, {40, 100, 0xFFFFFF},
                           {50, 50, 0xFFFFFF}, {140, 50, 0xFFFFFF}, {200, 50, 0x000000}, {255, 50, 0x0000FF}},
                          300, "smask-graphics-state", 48);
    const uint32_t orange = 0xFF8000, green = 0x00CC00;
    qvtest::ExpectColours(Ours(qvtest::DataFile("smask-form-without-group.pdf")),
                          {{30, 260, orange}, {120, 260, orange}, {180, 260, 0xFFFFFF}, {250, 260, orange},
                           {30, 205, 0x808080}, {30, 145, green}, {270, 145, green}, {30, 90, 0xFF0000},
                           {270, 90, 0xFF0000}, {30, 35, 0xFFFFFF}, {270, 35, 0x0000FF}},
                          300, "smask-form-without-group");
    qvtest::ExpectColours(Ours(qvtest::DataFile("smask-around-group-form.pdf")),
                          {{30, 255, 0xFFFFFF}, {270, 255, green}, {100, 145, 0xFFFFFF}, {200, 145, 0xFF0000},
                           {250, 145, 0xFFFFFF}, {30, 45, 0xFFFFFF}, {270, 45, 0x0000FF}},
                          300, "smask-around-group-form");
}

// A chain of Depth forms, each drawing the next under a shift of one unit; the innermost fills
// a square and the form at level TextLevel (from 1) shows "level".
std::string FormChain(const char* Name, int Depth, int TextLevel)
{
    std::vector<std::string> extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 1; i <= Depth; ++i) {
        std::string content = i == TextLevel ? "BT /F1 12 Tf 10 10 Td (level) Tj ET " : "";
        content += i < Depth ? "q 1 0 0 1 1 0 cm /Y Do Q" : "0.2 0.4 0.8 rg 60 60 80 80 re f";
        extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 400 200] /Resources << /Font << /F1 5 0 R >> "
                               "/XObject << /Y " + std::to_string(6 + i) + " 0 R >> >>",
                               content));
    }
    return WritePage(Name, 400, 200, "<< /XObject << /Y 6 0 R >> >>", "/Y Do", extra);
}

// The lines a search device finds on page 1.
std::vector<std::string> SearchLines(const std::string& File)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    TqvWideStringList list;
    TqvSearchDevice dev(&list);
    doc.GetPage(1)->Display(&dev, 72, 72, 0, true, false, false, false);
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i)
        lines.push_back(WideToUtf8(list.GetString(i)));
    return lines;
}

// Forms nested 100 deep are drawn, as poppler draws them (a valid PDF/A file nests 33); one more
// is not, and a chain of 10,000 ends there, each level on a small stack, for the raster device
// and the search device alike.
TEST_F(DrawingFixtures, FormsNestAsDeepAsThePeersDrawThem)
{
    qvtest::ExpectColours(Ours(qvtest::DataFile("forms-nested-deep.pdf")), {{100, 100, 0x80E680}, {20, 20, 0xFFFFFF}},
                          200, "forms-nested-deep");
    // The square lies Depth - 1 units to the right of (60, 60).
    const int cap = TqvPDContentStream::kMaxNestedRuns;
    ASSERT_GE(cap, 100);
    const std::string atCap = FormChain("forms-at-cap", cap, 50);
    qvtest::ExpectColours(Ours(atCap), {{60 + cap + 40, 100, 0x3366CC}, {60 + cap - 5, 100, 0xFFFFFF}}, 200,
                          "at the cap");
    EXPECT_EQ(SearchLines(atCap), std::vector<std::string>{"level"});
    const std::string past = FormChain("forms-past-cap", cap + 1, 50);
    qvtest::ExpectColours(Ours(past), {{60 + cap + 40, 100, 0xFFFFFF}}, 200, "past the cap");
    const std::string chain = FormChain("forms-10000", 10000, 50);
    qvtest::ExpectColours(Ours(chain), {{60 + cap + 40, 100, 0xFFFFFF}}, 200, "10,000 forms");
    EXPECT_EQ(SearchLines(chain), std::vector<std::string>{"level"});
}

// Runs Args (Args[0] a path) as a child process; false when it is still running after Seconds,
// and then it is killed. Status gets its wait status.
bool FinishesWithin(const std::vector<std::string>& Args, double Seconds, int& Status)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (waitpid(pid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &Status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A damaged page of far points (File, 200 pt square) draws at once under pdfrender, sanitized
// (generous: about a second here, minutes before), as mutool draws it, with the colours Probes
// name.
void ExpectFarPageDrawsAtOnce(const char* File, const std::vector<qvtest::ColourProbe>& Probes, const std::string& What)
{
    const std::string file = qvtest::DataFile(File);
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::string dir = qvtest::MakeTempDir(), out = dir + "/ours.png";
    int status = 0;
    ASSERT_TRUE(FinishesWithin({qvtest::ToolPath("pdfrender"), "--dpi", "72", file, out}, 30, status))
        << "still drawing after 30 s";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QImage ours(QString::fromStdString(out));
    // Against mutool, which draws these at once (pdftoppm takes seconds over far strokes).
    const QImage mutool = qvtest::RenderMutool(file, dir);
    ASSERT_FALSE(mutool.isNull());
    EXPECT_LE(qvtest::DifferShare(ours, mutool), 0.01) << What;
    qvtest::ExpectColours(ours, Probes, 200, What);
}

// A damaged page of wide strokes out to points millions of units away and back (numbers that
// lost their digits and points) once kept the stroker busy for minutes: it draws at once, as
// mutool does, showing what lies on the page as it shows it, the far dashed line dashed.
TEST_F(DrawingFixtures, StrokesToFarPointsCostWhatShows)
{
    // The green line's dashes ([10 6] from 3) and gaps, the bands along the edges, the page
    // between them.
    ExpectFarPageDrawsAtOnce("far-stroke-points.pdf",
                             {{20, 60, 0xFFFFFF}, {28, 60, 0x009900}, {44, 60, 0x009900}, {37, 60, 0xFFFFFF},
                              {1, 100, 0xFF0000}, {100, 198, 0xFF0000}, {100, 80, 0xFFFFFF}},
                             "far strokes");
}

// Fills, clips and a dashed pattern stroke out to points millions of units away and back (a few
// hundred of them) kept the rasteriser walking their edges for minutes: the page draws at once,
// as mutool draws it, the pattern's dashes laid out where they show, and what reaches the page
// from far off keeps its shape (an open triangle's closing side, a huge circle's edge).
TEST_F(DrawingFixtures, FillsAndClipsToFarPointsCostWhatShows)
{
    // Dashes [20 10] from x = 10, the blue bands from x = 20, the green ones through their clips
    // right of x = 100; yellow above the triangle's closing side (y = x + 150) and left of the
    // circle's edge (x = 5), the page white below that side.
    ExpectFarPageDrawsAtOnce("far-fill-points.pdf",
                             {{20, 170, 0xFF0000}, {35, 170, 0xFFFFFF}, {50, 170, 0xFF0000}, {100, 50, 0x0000FF},
                              {10, 50, 0xFFFFFF}, {150, 120, 0x009900}, {60, 120, 0xFFFFFF}, {5, 190, 0xFFFF00},
                              {2, 50, 0xFFFF00}, {60, 140, 0xFFFFFF}},
                             "far fills");
}

// A curve whose control points are numbers of 20 to 32 digits leaves the page along a line and
// comes back along it: filled, it encloses nothing there. Its halving once never ended (the stack
// overflowed); the page draws at once, as pdftoppm draws it, the squares before and after it
// alone (mutool, in single precision, fills a triangle beside them).
TEST_F(DrawingFixtures, CurvesOfFarControlPointsDrawAtOnce)
{
    const std::string file = qvtest::DataFile("far-curve-controls.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::string dir = qvtest::MakeTempDir();
    for (int dpi : {72, 150}) {
        const std::string out = dir + "/ours" + std::to_string(dpi) + ".png";
        int status = 0;
        ASSERT_TRUE(FinishesWithin({qvtest::ToolPath("pdfrender"), "--dpi", std::to_string(dpi), file, out}, 30, status))
            << "still drawing after 30 s at " << dpi << " dpi";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dpi << " dpi";
        const QImage ours(QString::fromStdString(out));
        EXPECT_LE(qvtest::DifferShare(ours, qvtest::RenderPoppler(file, dir, 1, dpi)), 0.002) << dpi << " dpi";
        if (dpi == 72)
            qvtest::ExpectColours(ours, {{40, 40, 0x0000FF}, {160, 160, 0x009900}, {150, 130, 0xFFFFFF},
                                         {150, 100, 0xFFFFFF}, {40, 160, 0xFFFFFF}, {100, 115, 0xFFFFFF}},
                                  200, "far curve");
    }
}

// Glyphs set at a size that lost its point reach as far as such paths do: the page lies inside
// the letter, the clip's half of it blue.
TEST_F(DrawingFixtures, GlyphsOfAFarSizeCostWhatShows)
{
    ExpectFarPageDrawsAtOnce("far-glyph-sizes.pdf", {{50, 100, 0x0000FF}, {150, 100, 0xFFFFFF}}, "far glyphs");
}

// Text clipping (7 Tr, and 5 Tr that fills too) clips to the outlines its glyphs add, none for
// a space, so the fill after it paints nothing; a glyph with an outline lets the fill through
// its shape alone. Against both peers, and probed.
TEST_F(DrawingFixtures, TextClipsOfNoOutlineClipEverything)
{
    const std::string file = qvtest::DataFile("text-clip-no-outlines.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    ExpectPeersAgree(file);
    qvtest::ExpectColours(Ours(file), {{150, 150, 0xFFFFFF}, {10, 10, 0xFFFFFF}}, 300, "space clip");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string fill = " 0 0 1 rg 0 0 300 300 re f";
    const std::string spaces =
        WritePage("text-clip-spaces", 300, 300, "<< /Font << /F1 5 0 R >> >>",
                  "BT /F1 48 Tf 5 Tr 100 100 Td (   ) Tj ET" + fill, {font});
    ExpectPeersAgree(spaces);
    qvtest::ExpectColours(Ours(spaces), {{150, 150, 0xFFFFFF}}, 300, "5 Tr spaces");
    const std::string letter = WritePage("text-clip-letter", 300, 300, "<< /Font << /F1 5 0 R >> >>",
                                         "BT /F1 200 Tf 7 Tr 100 50 Td ( I) Tj ET" + fill, {font});
    ExpectPeersAgree(letter);
    qvtest::ExpectColours(Ours(letter), {{183, 120, 0x0000FF}, {60, 120, 0xFFFFFF}}, 300, "letter clip");
}

// A colour space that leads back to itself (an /Indexed whose base is itself, two that are
// each other's base, a Separation base whose alternate is the /Indexed around it) is no space:
// its images are left out, as both peers leave them, and the red beneath shows. An /Indexed
// over a plain space still draws its palette (green).
TEST_F(DrawingFixtures, ColourSpacesThatLoopAreLeftOut)
{
    const std::string file = qvtest::DataFile("indexed-self-base.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    ExpectPeersAgree(file, true);
    qvtest::ExpectColours(Ours(file), {{100, 100, 0xFF0000}}, 200, "self base");
    auto image = [](const std::string& Space) {
        return Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace " + Space,
                      std::string(64, '\1'));
    };
    std::string content;
    for (int i = 0; i < 3; ++i) {
        const std::string x = std::to_string(20 + 60 * i);
        content += "1 0 0 rg " + x + " 20 40 40 re f q 40 0 0 40 " + x + " 20 cm /Im" + std::to_string(i) + " Do Q ";
    }
    const std::string loops = WritePage(
        "colour-space-loops", 200, 80, "<< /XObject << /Im0 5 0 R /Im1 6 0 R /Im2 7 0 R >> >>", content,
        {image("8 0 R"), image("10 0 R"), image("[/Indexed /DeviceRGB 1 <00000000FF00>]"),
         "[/Indexed 9 0 R 1 <0080>]", "[/Indexed 8 0 R 1 <0080>]",
         "[/Indexed [/Separation /Spot 10 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] 1 <0080>]"});
    ExpectPeersAgree(loops, true);
    qvtest::ExpectColours(Ours(loops), {{40, 40, 0xFF0000}, {100, 40, 0xFF0000}, {160, 40, 0x00FF00}}, 80, "loops");
}

// A soft mask's /Matte undoes premultiplied colours only on a mask of the image's own size:
// under a 4 × 4 grey image (128) at half coverage with a black matte, a mask of that size shows
// white, a 2 × 2 one the plain grey at half strength, as both peers draw them.
TEST_F(DrawingFixtures, MatteOnlyOnSoftMasksOfTheImagesSize)
{
    const std::string file = qvtest::DataFile("smask-matte-sizes.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    ExpectPeersAgree(file, true);
    qvtest::ExpectColours(Ours(file), {{60, 100, 0xFFFFFF}, {160, 100, 0xBFBFBF}}, 200, "matte");
}

} // namespace drawing_fixtures
