/*
 * Small one-page PDFs are generated, loaded and shown on a recording device, to check how a page
 * sets up its display: the order of frame events, the visible size, rotation, the starting CTM and
 * the region a slice covers. The fixture writes the PDF to a temporary file and hands out page 1
 * of its document; FrameDevice then keeps the log and the state values seen at StartPage for the
 * test to compare. Two tests also play a recorded page into an image and look at its size and a
 * pixel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"
#include "graphics/PDSubPath.h"
#include "support/ContentSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Logs the frame's events and the points of each stroked path.
class FrameDevice : public qvtest::TRecordingDevice {
public:
    // Answer given to CheckPageSlice; false makes the display end before any event reaches the
    // log.
    bool Accept = true;
    // Stays -1 until StartPage runs, so a display that never started cannot pass for rotation 0.
    int Rotate = -1;
    double Width = 0, Height = 0;
    bool CheckPageSlice(TqvObject*, double, double, int, bool, bool, double, double, double, double) override
    {
        return Accept;
    }
    void StartPage(int nPage, TqvPDState* S) override
    {
        Log.push_back("StartPage " + std::to_string(nPage));
        Rotate = S->GetRotate();
        Width = S->GetPageWidth();
        Height = S->GetPageHeight();
    }
    void EndPage() override { Log.push_back("EndPage"); }
    void Stroke(TqvPDState* S) override
    {
        // Points are logged as the path holds them, not put through the CTM. The int cast drops
        // fractions, so test content should use whole coordinates.
        std::string line = "Stroke";
        for (int i = 0; i < S->GetPath()->SubPathCount(); ++i) {
            const TqvPDSubPath* sub = S->GetPath()->GetSubPath(i);
            for (int p = 0; p < sub->PointCount(); ++p)
                line += " " + std::to_string(int(sub->X(p))) + "," + std::to_string(int(sub->Y(p)));
        }
        Log.push_back(line);
    }
    // Only the frame's events, in order.
    std::vector<std::string> Frame() const
    {
        // A rfind limited to position 0 is a prefix test. State updates are dropped because their
        // number and order are not what the frame tests pin down.
        std::vector<std::string> out;
        for (const std::string& l : Log)
            if (l.rfind("UpdateAll", 0) != 0 && l.rfind("Update", 0) != 0)
                out.push_back(l);
        return out;
    }
};

class PageDisplay : public ::testing::Test {
protected:
    // Loads a one-page document of the streams; the document lives in the fixture.
    TqvPDPage* Page(const std::vector<std::string>& Streams, const std::string& Entries = "/MediaBox [0 0 200 100]")
    {
        const std::string file = qvtest::MakeTempDir() + "/page.pdf";
        const std::string pdf = qvtest::OnePagePdf(Streams, Entries);
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(file);
        return Doc.GetPage(1);
    }
    // Every Page() call loads into this same document, so a test finishes with one page before
    // asking for the next.
    TqvPDDocument Doc;
};

TEST_F(PageDisplay, JoinedStreamsKeepTokensApartAndFrameIsOrdered)
{
    // The split falls between two numbers. Joined without a separator, "20" and "0" would read as
    // 200 and the line would lose an operand; kept apart, they give the point 20,0.
    TqvPDPage* page = Page({"10 10 m 20", "0 l S"});
    FrameDevice dev;
    page->Display(&dev, 72, 72, 0, false, true, false, false);
    // The clip comes before SaveState, so the restore after the content does not undo it.
    const std::vector<std::string> expected = {"StartPage 1", "Clip 1", "SaveState", "Stroke 10,10 20,0",
                                               "RestoreState", "EndPage"};
    EXPECT_EQ(dev.Frame(), expected);
}

TEST_F(PageDisplay, PagesWithoutContentsAreBlankAndRefusalsReportNothing)
{
    FrameDevice none;
    Page({}, "/MediaBox [0 0 300 150]")->Display(&none, 72, 72, 0, false, true, false, false);
    // The same frame as for a page with content, only without the stroke between save and restore.
    const std::vector<std::string> frame = {"StartPage 1", "Clip 1", "SaveState", "RestoreState", "EndPage"};
    EXPECT_EQ(none.Frame(), frame);
    EXPECT_DOUBLE_EQ(none.Width, 300);
    EXPECT_DOUBLE_EQ(none.Height, 150);
    const QImage blank = qvtest::PlayRecord(qvtest::RecordPage(Page({}, "/MediaBox [0 0 300 150]"), 72));
    ASSERT_EQ(blank.size(), QSize(300, 150));
    EXPECT_EQ(blank.pixel(150, 75), qRgb(255, 255, 255));
    FrameDevice refusing;
    refusing.Accept = false;
    Page({"0 0 m 10 10 l S"})->Display(&refusing, 72, 72, 0, false, true, false, false);
    EXPECT_TRUE(refusing.Log.empty());
}

// The page shows what the crop box leaves of the media box.
TEST_F(PageDisplay, VisibleBoxIsTheCropBoxWithinTheMediaBox)
{
    // W and H are the size of the intersection. In the first case x runs from 50 to 200 and y from
    // 0 to 80, giving 150 by 80.
    struct Case {
        const char* Entries;
        double W, H;
    } cases[] = {
        {"/MediaBox [0 0 200 100] /CropBox [50 -20 400 80]", 150, 80},
        {"/MediaBox [0 0 200 100] /CropBox [10 10 60 40]", 50, 30},
        {"/MediaBox [0 0 200 100]", 200, 100},
        {"/MediaBox [0 0 200 100] /CropBox [300 300 400 400]", 200, 100}, // misses: the media box
    };
    for (const Case& c : cases) {
        TqvPDPage* page = Page({"0 0 m 1 1 l S"}, c.Entries);
        EXPECT_DOUBLE_EQ(page->GetPageSize().Width, c.W) << c.Entries;
        EXPECT_DOUBLE_EQ(page->GetPageSize().Height, c.H) << c.Entries;
        FrameDevice dev;
        page->Display(&dev, 72, 72, 0, false, true, false, false);
        EXPECT_DOUBLE_EQ(dev.Width, c.W) << c.Entries;
        EXPECT_DOUBLE_EQ(dev.Height, c.H) << c.Entries;
    }
}

// The default CTM is the one a display with the same settings starts from.
TEST_F(PageDisplay, DefaultCTMIsTheDisplaysStartingCTM)
{
    TqvPDPage* page = Page({"0 0 m 1 1 l S"}, "/MediaBox [0 0 200 100] /CropBox [10 20 190 90] /Rotate 90");
    struct CTMDevice : FrameDevice {
        TqvPDMatrix CTM;
        void StartPage(int nPage, TqvPDState* S) override
        {
            FrameDevice::StartPage(nPage, S);
            // Copied at StartPage, before page content can change the matrix.
            CTM.Assign(*S->GetCTM());
        }
    };
    // With the page's own 90 the sums are 90, 180, 0 and 540, so negative angles and angles past a
    // full turn are covered. Unequal resolutions (96 and 144) expose swapped axes.
    for (int rotate : {0, 90, -90, 450}) {
        CTMDevice dev;
        page->Display(&dev, 96, 144, rotate, false, true, false, false);
        TqvPDMatrix m;
        page->GetDefaultCTM(m, 96, 144, rotate, false, true);
        EXPECT_NEAR(m.GetM11(), dev.CTM.GetM11(), 1e-9) << rotate;
        EXPECT_NEAR(m.GetM12(), dev.CTM.GetM12(), 1e-9) << rotate;
        EXPECT_NEAR(m.GetM21(), dev.CTM.GetM21(), 1e-9) << rotate;
        EXPECT_NEAR(m.GetM22(), dev.CTM.GetM22(), 1e-9) << rotate;
        EXPECT_NEAR(m.GetDx(), dev.CTM.GetDx(), 1e-9) << rotate;
        EXPECT_NEAR(m.GetDy(), dev.CTM.GetDy(), 1e-9) << rotate;
        // A nonzero determinant means the matrix can be inverted; it also keeps two all-zero
        // matrices from passing as equal.
        EXPECT_NE(m.GetM11() * m.GetM22() - m.GetM12() * m.GetM21(), 0) << rotate;
    }
}

TEST_F(PageDisplay, RotationAddsThePagesOwn)
{
    TqvPDPage* page = Page({"0 0 m 1 1 l S"}, "/MediaBox [0 0 200 100] /Rotate 270");
    FrameDevice dev;
    // 270 from the page plus 90 from the call is a full turn, reported as 0, so the width stays
    // 200.
    page->Display(&dev, 72, 72, 90, false, true, false, false);
    EXPECT_EQ(dev.Rotate, 0);
    EXPECT_DOUBLE_EQ(dev.Width, 200);
    FrameDevice turned;
    page->Display(&turned, 144, 144, 0, false, true, false, false);
    // A quarter turn swaps the sides and 144 dpi doubles them: the 100 high side becomes width
    // 200, the 200 wide side height 400.
    EXPECT_EQ(turned.Rotate, 270);
    EXPECT_DOUBLE_EQ(turned.Width, 200);
    EXPECT_DOUBLE_EQ(turned.Height, 400);
}

// The page box clips: content outside the crop box does not show.
TEST_F(PageDisplay, CropBoxFramesTheRecordedPage)
{
    TqvPDPage* page = Page({"1 0 0 rg 0 0 200 100 re f"}, "/MediaBox [0 0 200 100] /CropBox [50 0 150 100]");
    const QImage image = qvtest::PlayRecord(qvtest::RecordPage(page, 72));
    ASSERT_EQ(image.size(), QSize(100, 100));
    // The mask removes alpha, leaving red, green and blue to compare.
    EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(PageDisplay, SliceBoxes)
{
    // The crop box starts away from the origin and differs from the media box on all sides, so a
    // slice measured from the wrong box gives other numbers.
    TqvPDPage* page = Page({"0 0 m S"}, "/MediaBox [0 0 612 792] /CropBox [10 20 610 790]");
    struct Case {
        int Rotate;
        bool Upside;
        double L, T, R, B;
    } cases[] = {
        {0, false, 10, 20, 82, 92},    {0, true, 10, 718, 82, 790},   {90, false, 538, 20, 610, 92},
        {90, true, 10, 20, 82, 92},    {180, false, 538, 718, 610, 790}, {180, true, 538, 20, 610, 92},
        {270, false, 10, 718, 82, 790}, {270, true, 538, 718, 610, 790},
    };
    for (const Case& c : cases) {
        TqvPDRect box;
        bool crop = false;
        // A 72 pixel slice at 72 dpi spans 72 units from a corner of the crop box, and rotation
        // and Upside choose the corner. Unrotated it covers y 20 to 92, or with Upside 790 - 72 =
        // 718 to 790. Top is the smaller y here.
        page->MakeBox(72, 72, c.Rotate, false, c.Upside, 0, 0, 72, 72, box, crop);
        EXPECT_DOUBLE_EQ(box.GetLeft(), c.L) << c.Rotate << c.Upside;
        EXPECT_DOUBLE_EQ(box.GetTop(), c.T) << c.Rotate << c.Upside;
        EXPECT_DOUBLE_EQ(box.GetRight(), c.R) << c.Rotate << c.Upside;
        EXPECT_DOUBLE_EQ(box.GetBottom(), c.B) << c.Rotate << c.Upside;
        EXPECT_FALSE(crop);
    }
    // Without a slice: the crop box (and Crop set), or the media box.
    TqvPDRect box;
    bool crop = false;
    page->MakeBox(72, 72, 0, false, false, -1, -1, -1, -1, box, crop);
    EXPECT_TRUE(crop);
    EXPECT_DOUBLE_EQ(box.GetRight(), 610);
    // The call before left this true; it is cleared so the check below shows what the media box
    // call does.
    crop = false;
    page->MakeBox(72, 72, 0, true, false, -1, -1, -1, -1, box, crop);
    EXPECT_FALSE(crop);
    EXPECT_DOUBLE_EQ(box.GetRight(), 612);
}

} // namespace
