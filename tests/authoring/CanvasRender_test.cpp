// Shapes, text and pictures drawn through the page canvas land where they were asked for: pages
// turned by 0, 90, 180 and 270 degrees, with and without an offset crop box, with one content
// stream, an array or none, saved, checked by qpdf and rendered by pdftoppm and mutool.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"
#include "support/CanvasSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// A bitmap file of W x H pixels, each given by Colour(x, y) as 0xRRGGBB.
template <typename F> TMemoryStream BmpOf(int W, int H, F Colour)
{
    // Fills the bitmap pixel by pixel, writes it as a BMP file into memory and rewinds it, so a
    // caller can hand the stream straight to InsertImage.
    TqvBitmap b;
    b.Allocate(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t c = Colour(x, y);
            uint8_t* p = b.Pixel(x, y);
            // Pixels are stored blue first: 0xFF8000 gives the bytes 0x00, 0x80, 0xFF. The fourth
            // byte does not come from the colour.
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 255;
        }
    TMemoryStream s;
    b.WriteBmp(s);
    s.SetPosition(0);
    return s;
}

::testing::AssertionResult Near(const std::vector<int>& Got, std::vector<int> Want, int Tolerance = 3)
{
    // Compares just the first three channels, so Got needs at least three entries. The tolerance
    // is inclusive: with 3, a wanted 128 accepts 125 to 131, which absorbs the rounding of
    // half-opaque colours.
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(Got[i] - Want[i]) > Tolerance)
            return ::testing::AssertionFailure()
                   << "got " << Got[0] << "," << Got[1] << "," << Got[2] << " want " << Want[0] << "," << Want[1]
                   << "," << Want[2];
    return ::testing::AssertionSuccess();
}

std::vector<TWord> Words(const std::string& Pdf)
{
    return CropBoxWords(Pdf);
}

} // namespace

TEST(CanvasRender, ShapesLandWhereAskedOnEveryPageForm)
{
    // The second form shows 550 x 720 points with its corner at 30, 40, so an offset lost or added
    // twice shifts the drawing and fails the word positions below. The length of the string, over
    // 30 characters or not, tells the two forms apart later.
    const std::vector<std::string> boxes = {"/MediaBox [0 0 612 792]",
                                            "/MediaBox [0 0 640 820] /CropBox [30 40 580 760]"};
    int n = 0;
    for (int rotate : {0, 90, 180, 270}) {
        for (const std::string& box : boxes) {
            // n runs from 0 to 7, so the kinds cycle through one stream, two streams and none.
            // Kind 2 falls on the plain page turned by 90 and the cropped page turned by 180.
            const int contentsKind = n++ % 3;
            // Old content with a transformation left in force: the wrappers must contain it.
            std::vector<std::string> streams;
            // The old content never restores this half-size matrix; if it leaked, whatever is
            // drawn afterwards would come out at half size. Kind 2 leaves the list empty.
            if (contentsKind == 0)
                streams = {"0.5 0 0 0.5 0 0 cm"};
            else if (contentsKind == 1)
                streams = {"0.5 0 0 0.5 0 0 cm", "1 0 0 1 0 0 cm"};
            const std::string name = "rot" + std::to_string(rotate) + (box.size() > 30 ? "crop" : "plain") +
                                     std::to_string(contentsKind);
            TDrawPage d(box + " /Rotate " + std::to_string(rotate), streams);
            TqvPDPage* page = d.Page;

            TMemoryStream orange = BmpOf(4, 4, [](int, int) { return 0xFF8000u; });
            // The image hangs from its top-left corner: 400..500 across and 40..100 down, sampled
            // at its centre 450, 70 and 5 points left of its edge at 395, 70. The fifth argument
            // selects an inline image when true.
            ASSERT_TRUE(page->InsertImage(400, 40, orange, ofBMP, false, 100, 60, 0, iofBMP));
            TMemoryStream halves = BmpOf(2, 1, [](int x, int) { return x == 0 ? 0x000000u : 0xFFFFFFu; });
            ASSERT_TRUE(page->InsertImage(400, 150, halves, ofBMP, true, 100, 40, 0, iofCCITT4));
            // The insert above has read this stream, so it must be rewound before it is used
            // again.
            halves.SetPosition(0);
            ASSERT_TRUE(page->InsertImage(400, 200, halves, ofBMP, true, 100, 40, 0, iofCCITT3));
            orange.SetPosition(0);
            ASSERT_TRUE(page->InsertImage(400, 260, orange, ofBMP, true, 100, 40, 0, iofBMP));

            const TPen dashed{clBlack, 1, psDash};
            const TBrush red{RGBToColor(255, 0, 0), bsSolid};
            // Half-opaque red on white gives 255, 128, 128, since (0 + 255) / 2 rounds to 128; the
            // other half-opaque colours below follow the same sum.
            page->DrawRectangle(40, 50, 140, 110, &dashed, &red, 50, 50);
            // Centre 300, 200 with radii 60 and 30. Swapped radii would fail twice: 350, 200 would
            // fall outside and 300, 240 inside.
            page->DrawEllipse(300, 200, 60, 30, 1, clNone, RGBToColor(0, 0, 255), 50, 50);
            page->DrawPolygon(TPDPoints{{100, 300}, {200, 300}, {150, 400}}, 3, 1, clNone, RGBToColor(0, 160, 0), 50,
                              50);
            // The sample at x 58 lies 8 points into the line, within its first dash. The 12-point
            // width reaches down to y 456, so 58, 465 must stay white.
            const TPen thick{clBlack, 12, psDash};
            page->DrawLine(50, 450, 250, 450, &thick, 50, 50);
            const TqvFont font("Helvetica", 24, {}, 0);
            page->TextOut(u"Hello", font, 60, 500, wmHorizontal, 0);
            page->TextOut(u"World", font, 300, 500, wmHorizontal, 0);

            const std::string pdf = d.SaveTo(name + ".pdf");
            std::string check;
            EXPECT_TRUE(QpdfCheckClean(pdf, "", &check)) << name << check;
            // The text of the qpdf report is searched too, so a remark about a stream length fails
            // the test.
            EXPECT_EQ(check.find("length"), std::string::npos) << name << check;

            const bool turned = rotate == 90 || rotate == 270;
            // The visible size before turning: 580 - 30 by 760 - 40 for the crop box. Renders are
            // expected at one pixel per point, with the sides swapped for 90 and 270. Shapes and
            // text stay below 550 both ways so that they fit on each form.
            const int w = box.size() > 30 ? 550 : 612, h = box.size() > 30 ? 720 : 792;
            const std::vector<TRaster> renders = {RenderWithPdftoppm(pdf), RenderWithMutool(pdf)};
            for (size_t r = 0; r < renders.size(); ++r) {
                const TRaster& img = renders[r];
                const std::string who = name + (r == 0 ? " pdftoppm" : " mutool");
                ASSERT_FALSE(img.Empty()) << who;
                EXPECT_EQ(img.Width, turned ? h : w) << who;
                EXPECT_EQ(img.Height, turned ? w : h) << who;
                EXPECT_TRUE(Near(img.At(450, 70), {255, 128, 0})) << who << " image";
                EXPECT_TRUE(Near(img.At(425, 170), {0, 0, 0})) << who << " fax image, black half";
                EXPECT_TRUE(Near(img.At(475, 170), {255, 255, 255})) << who << " fax image, white half";
                EXPECT_TRUE(Near(img.At(425, 220), {0, 0, 0})) << who << " one-dimensional fax image, black half";
                EXPECT_TRUE(Near(img.At(475, 220), {255, 255, 255})) << who << " one-dimensional fax image";
                EXPECT_TRUE(Near(img.At(450, 280), {255, 128, 0})) << who << " inline image";
                EXPECT_TRUE(Near(img.At(90, 80), {255, 128, 128})) << who << " rectangle";
                EXPECT_TRUE(Near(img.At(350, 200), {128, 128, 255})) << who << " ellipse";
                EXPECT_TRUE(Near(img.At(150, 333), {128, 208, 128})) << who << " polygon";
                EXPECT_TRUE(Near(img.At(58, 450), {128, 128, 128})) << who << " dashed line";
                for (auto [x, y] : {std::pair{20, 20}, {300, 240}, {150, 420}, {58, 465}, {395, 70}, {200, 180}})
                    EXPECT_TRUE(Near(img.At(x, y), {255, 255, 255})) << who << " outside at " << x << "," << y;
            }
            const std::vector<TWord> words = Words(pdf);
            ASSERT_EQ(words.size(), 2u) << name;
            EXPECT_EQ(words[0].Text, "Hello");
            EXPECT_EQ(words[1].Text, "World");
            EXPECT_NEAR(words[0].XMin, 60, 2) << name;
            EXPECT_NEAR(words[1].XMin, 300, 2) << name;
            // The 24-point text must hang down from y 500. Standing on that line instead, it would
            // start above 490 and end before 510.
            for (const TWord& word : words) {
                EXPECT_GT(word.YMax, 500 + 10) << name;
                EXPECT_LT(word.YMin, 500 + 18) << name;
                EXPECT_GT(word.YMin, 490) << name;
            }
        }
    }
}

TEST(CanvasRender, UnderlayHidesBelowAnOpaquePage)
{
    TDrawPage d("/MediaBox [0 0 200 200]", {"1 1 1 rg 0 0 200 200 re f"});
    const TBrush red{RGBToColor(255, 0, 0), bsSolid};
    // The mode has to be set before each drawing call, as it decides whether the stream being
    // written goes before or after the page's own white fill.
    d.Page->SetRenderMode(rmUnderLay);
    d.Page->DrawRectangle(10, 10, 90, 90, nullptr, &red, 100, 100);
    d.Page->SetRenderMode(rmOverLay);
    d.Page->DrawRectangle(110, 110, 190, 190, nullptr, &red, 100, 100);
    const std::string pdf = d.SaveTo("underlay.pdf");
    EXPECT_TRUE(QpdfCheckClean(pdf, ""));
    const TRaster img = RenderWithPdftoppm(pdf);
    ASSERT_FALSE(img.Empty());
    EXPECT_TRUE(Near(img.At(50, 50), {255, 255, 255}));
    EXPECT_TRUE(Near(img.At(150, 150), {255, 0, 0}));
}

TEST(CanvasRender, TurnedCorpusPages)
{
    // Pages turned by 90, 180, 270 and 0 degrees, drawn on where they are seen.
    const std::string source = CorpusFile("files/sample-habibi-rotated.pdf");
    TqvPDDocument doc;
    doc.LoadDocument(source);
    ASSERT_EQ(doc.GetPageCount(), 4);
    const TBrush red{RGBToColor(255, 0, 0), bsSolid};
    const TPen blue{RGBToColor(0, 0, 255), 8, psSolid};
    for (int n = 1; n <= 4; ++n) {
        TqvPDPage* page = doc.GetPage(n);
        // The blank samples sit just past the shapes: 50, 80 is 10 points below the rectangle's
        // bottom edge, and 110, 100 is 6 points right of the 8-point line, which spans 96 to 104.
        page->DrawRectangle(20, 30, 80, 70, nullptr, &red, 100, 100);
        page->DrawLine(100, 20, 100, 120, &blue, 100, 100);
    }
    TMemoryStream out;
    TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(&out, flags);
    const std::string pdf = TempFile("habibi-drawn.pdf", std::string(out.Data().begin(), out.Data().end()));
    EXPECT_TRUE(QpdfCheckClean(pdf, ""));
    for (int n = 1; n <= 4; ++n) {
        const TRaster img = RenderWithPdftoppm(pdf, n);
        ASSERT_FALSE(img.Empty()) << n;
        EXPECT_TRUE(Near(img.At(50, 50), {255, 0, 0})) << "page " << n;
        EXPECT_TRUE(Near(img.At(100, 100), {0, 0, 255})) << "page " << n;
        // A wide tolerance makes these negative checks stricter: even a colour within 60 of pure
        // blue or red per channel fails, while the page's own content may still show here.
        EXPECT_FALSE(Near(img.At(110, 100), {0, 0, 255}, 60)) << "page " << n;
        EXPECT_FALSE(Near(img.At(50, 80), {255, 0, 0}, 60)) << "page " << n;
    }
}
