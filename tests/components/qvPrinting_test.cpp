// The printer component on the recording printer: which pages go into which jobs (ranges, clamps,
// copies, collation, selections), job titles, cancelled jobs, placement and turning, and the
// document's own settings left alone.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "components/qvPDFPrinter.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RecordingPrinter.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

struct TPageSpec {
    double Width;
    double Height;
    const char* Rgb; // fill colour as PDF operands
};

// Pages filled with one colour each, with a black square in their top-left corner.
std::string ColourPagesPdf(const std::vector<TPageSpec>& Pages, const std::string& Title = "")
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < Pages.size(); ++i) {
        const TPageSpec& p = Pages[i];
        const int pageObj = static_cast<int>(objects.size()) + 1;
        const double s = p.Width / 6;
        const std::string content = std::string(p.Rgb) + " rg 0 0 " + std::to_string(p.Width) + " " +
                                    std::to_string(p.Height) + " re f 0 g 0 " + std::to_string(p.Height - s) + " " +
                                    std::to_string(s) + " " + std::to_string(s) + " re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.Width) + " " +
                          std::to_string(p.Height) + "] /Resources << >> /Contents " + std::to_string(pageObj + 1) +
                          " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += std::to_string(pageObj) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages.size()) + " >>";
    std::string trailer;
    if (!Title.empty()) {
        objects.push_back("<< /Title (" + Title + ") >>");
        trailer = "/Info " + std::to_string(objects.size()) + " 0 R";
    }
    return qvtest::PdfOfObjects(objects, trailer);
}

const std::vector<TPageSpec> kFourPages = {
    {612, 792, "1 0 0"}, {612, 792, "0 1 0"}, {612, 792, "0 0 1"}, {792, 612, "1 1 0"}};

// The page's colour as printed: sampled inside the page (portrait or landscape), away from its
// corner square.
char ColourOf(const QImage& Page)
{
    const QColor c = Page.pixelColor(Page.width() / 2, 100);
    if (c.red() > 200 && c.green() > 200 && c.blue() < 60)
        return 'Y';
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
        return 'R';
    if (c.green() > 200 && c.red() < 60 && c.blue() < 60)
        return 'G';
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
        return 'B';
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return 'W';
    return '?';
}

std::string Colours(const std::vector<QImage>& Pages)
{
    std::string s;
    for (const QImage& p : Pages)
        s += ColourOf(p);
    return s;
}

class PDFPrinter : public qvtest::TQtPaintingTest {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<qvtest::TRecordingPrinter>();
        Recorder = recorder.get();
        Previous = SetPrinter(std::move(recorder));
        Dir = qvtest::MakeTempDir();
        File = Dir + "/colours.pdf";
        qvtest::WriteFileBytes(File, ToBytes(ColourPagesPdf(kFourPages)));
        ASSERT_TRUE(Doc.LoadFromFile(File));
        Printer = std::make_unique<TqvPDFPrinter>();
        Printer->SetShowSetupDialog(false);
        Printer->SetPDFDocument(&Doc);
    }
    void TearDown() override
    {
        Printer.reset();
        SetPrinter(std::move(Previous));
    }
    static Bytes ToBytes(const std::string& S) { return Bytes(S.begin(), S.end()); }
    void Range(int From, int To)
    {
        Printer->PrintRange = prPageNums;
        Printer->FromPage = From;
        Printer->ToPage = To;
    }

    qvtest::TRecordingPrinter* Recorder = nullptr;
    std::unique_ptr<TPrinter> Previous;
    std::string Dir, File;
    TqvPDFDocument Doc;
    std::unique_ptr<TqvPDFPrinter> Printer;
};

TEST_F(PDFPrinter, ConstructionDefaultsAndDocumentRange)
{
    TqvPDFPrinter p;
    EXPECT_TRUE(p.Collate);
    EXPECT_EQ(p.Options, TPrintDialogOptions(poPageNums));
    EXPECT_EQ(p.GetScaling(), psFitPage);
    EXPECT_TRUE(p.GetShowSetupDialog());
    EXPECT_TRUE(p.GetIgnoreHardMargin());
    EXPECT_FALSE(p.GetAutoRotate());
    EXPECT_EQ(p.GetTextOutputPrecision(), tpDefault);
    EXPECT_EQ(p.GetVersion(), "5.0.0.779");
    p.SetVersion("1");
    EXPECT_EQ(p.GetVersion(), "5.0.0.779");
    p.SetPDFDocument(&Doc);
    EXPECT_EQ(p.MinPage, 1);
    EXPECT_EQ(p.MaxPage, 4);
    EXPECT_FALSE(p.GetPrinterCapabilities().GetUseGDI());
}

TEST_F(PDFPrinter, CollatedCopiesAreJobsOfTheirOwn)
{
    struct TCase {
        bool Collate;
        std::vector<std::string> Jobs;
    };
    for (const TCase& c : {TCase{true, {"RGB", "RGB"}}, TCase{false, {"RRGGBB"}}}) {
        SCOPED_TRACE(c.Collate);
        Recorder->Jobs.clear();
        Range(1, 3);
        Printer->Copies = 2;
        Printer->Collate = c.Collate;
        Printer->PrintDoc();
        EXPECT_TRUE(Printer->Printed);
        ASSERT_EQ(Recorder->Jobs.size(), c.Jobs.size());
        for (size_t j = 0; j < c.Jobs.size(); ++j) {
            EXPECT_EQ(Colours(Recorder->Jobs[j].Pages), c.Jobs[j]);
            EXPECT_TRUE(Recorder->Jobs[j].Ended);
        }
        EXPECT_FALSE(Recorder->GetPrinting());
        // The device makes one copy; the component made the others.
        EXPECT_EQ(Recorder->Copies, 1);
    }
}

TEST_F(PDFPrinter, PageRangeClamps)
{
    struct TCase {
        TPrintRange Range;
        int From, To, Copies;
        const char* Pages;
    };
    const TCase cases[] = {
        {prPageNums, 5, 2, 1, "G"},     // a reversed range keeps its end
        {prPageNums, 0, 2, 1, "RG"},    // page numbers start at 1
        {prPageNums, -3, 9, 1, "RGBY"}, // both ends into the document
        {prPageNums, 3, 0, 1, "R"},
        {prPageNums, 4, 4, 0, "Y"},     // no copies means one
        {prAllPages, 3, 3, 1, "RGBY"},  // all pages whatever the range
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + ".." + std::to_string(c.To));
        Recorder->Jobs.clear();
        Printer->PrintRange = c.Range;
        Printer->FromPage = c.From;
        Printer->ToPage = c.To;
        Printer->Copies = c.Copies;
        Printer->PrintDoc();
        EXPECT_TRUE(Printer->Printed);
        EXPECT_EQ(Colours(Recorder->AllPages()), c.Pages);
    }
}

TEST_F(PDFPrinter, SelectionPrintsTheListedPagesInOrder)
{
    Printer->SetPages("3,1,3");
    Printer->PrintRange = prSelection;
    Printer->Copies = 2;
    Printer->Collate = false;
    Printer->PrintDoc();
    EXPECT_EQ(Colours(Recorder->AllPages()), "BBRRBB");
    ASSERT_EQ(Recorder->Jobs.size(), 1u);
}

TEST_F(PDFPrinter, JobTitles)
{
    Range(1, 1);
    Printer->SetTitle(u"Quarterly");
    Printer->PrintDoc();
    EXPECT_EQ(Recorder->Jobs.back().Title, "Quarterly");

    Printer->SetTitle(u"");
    Printer->PrintDoc();
    EXPECT_EQ(Recorder->Jobs.back().Title.toStdString(), "Brelvane PDFPrinter - " + File);

    const std::string titled = Dir + "/titled.pdf";
    qvtest::WriteFileBytes(titled, ToBytes(ColourPagesPdf(kFourPages, "Annual report")));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(titled));
    Printer->SetPDFDocument(&doc);
    Printer->PrintDoc();
    EXPECT_EQ(Recorder->Jobs.back().Title, "Annual report");
}

TEST_F(PDFPrinter, LeavesTheDocumentsUnitAlone)
{
    for (TqvMeasurementUnit unit : {muMM, muPoints, muInches}) {
        Doc.SetMeasurementUnit(unit);
        Range(1, 2);
        Printer->PrintDoc();
        EXPECT_TRUE(Printer->Printed);
        EXPECT_EQ(Doc.GetMeasurementUnit(), unit);
    }
}

TEST_F(PDFPrinter, CancelledJobsAreStillEnded)
{
    // Cancelled at its start: nothing drawn, the job ended, no page loops.
    Recorder->CancelAfterPages = 0;
    Range(1, 3);
    Printer->PrintDoc();
    EXPECT_FALSE(Printer->Printed);
    EXPECT_EQ(Recorder->Calls, (std::vector<std::string>{"begin:Brelvane PDFPrinter - " + File, "abort", "end"}));
    EXPECT_FALSE(Recorder->GetPrinting());

    // Cancelled after its first page: the rest of the job is dropped, and no further copy starts.
    Recorder->Calls.clear();
    Recorder->Jobs.clear();
    Recorder->CancelAfterPages = 1;
    Printer->Copies = 2;
    Printer->Collate = true;
    Printer->PrintDoc();
    ASSERT_EQ(Recorder->Jobs.size(), 1u);
    EXPECT_EQ(Colours(Recorder->Jobs[0].Pages), "R");
    EXPECT_TRUE(Recorder->Jobs[0].Ended);
    EXPECT_FALSE(Recorder->GetPrinting());
    EXPECT_EQ(Recorder->GetLastError(), ERROR_PRINT_CANCELLED);
    // Rendering for a cancelled job gives nothing.
    EXPECT_EQ(Printer->RenderPageToStream(1), nullptr);
    EXPECT_EQ(Printer->RenderPageToMetafile(1), nullptr);
}

TEST_F(PDFPrinter, NothingWithoutALoadedDocumentOrWhenTheDialogIsCancelled)
{
    TqvPDFDocument empty;
    Printer->SetPDFDocument(&empty);
    Printer->PrintDoc();
    EXPECT_FALSE(Printer->Printed);
    Printer->SetPDFDocument(nullptr);
    Printer->PrintDoc();
    EXPECT_FALSE(Printer->Printed);
    EXPECT_TRUE(Recorder->Calls.empty());
}

TEST_F(PDFPrinter, PlacementFitTurnAndOffset)
{
    // Letter on a 180 x 260 area at 24 dpi: 204 x 264 reduced to the area's width.
    Range(1, 1);
    Printer->PrintDoc();
    EXPECT_EQ(Printer->GetPageWidthOnPaper(), 180);
    EXPECT_EQ(Printer->GetPageHeightOnPaper(), 233);
    EXPECT_EQ(Printer->GetLeft(), 6);
    EXPECT_EQ(Printer->GetTop(), 9);

    // Unscaled: the page's own size at the printer's resolution, each axis at its own.
    Recorder->XDpi = 12;
    Recorder->YDpi = 24;
    Printer->SetScaling(psNone);
    Printer->PrintDoc();
    EXPECT_EQ(Printer->GetPageWidthOnPaper(), 102);
    EXPECT_EQ(Printer->GetPageHeightOnPaper(), 264);
    Recorder->XDpi = 24;

    // A landscape page on a portrait area is turned by AutoRotate and fills the width; its
    // top-left corner square lands bottom-left.
    Printer->SetScaling(psFitPage);
    Printer->SetAutoRotate(true);
    Range(4, 4);
    Recorder->Jobs.clear();
    Printer->PrintDoc();
    EXPECT_EQ(Printer->GetPageWidthOnPaper(), 180);
    EXPECT_EQ(Printer->GetPageHeightOnPaper(), 233);
    const QImage page = Recorder->AllPages().at(0);
    EXPECT_EQ(page.pixelColor(3, 229), QColor(Qt::black));
    EXPECT_NE(page.pixelColor(3, 3), QColor(Qt::black));
    EXPECT_EQ(ColourOf(page), 'Y');

    // Without AutoRotate it stays across, fitted to the width.
    Printer->SetAutoRotate(false);
    Printer->PrintDoc();
    EXPECT_EQ(Printer->GetPageWidthOnPaper(), 180);
    EXPECT_EQ(Printer->GetPageHeightOnPaper(), 139);
}

TEST_F(PDFPrinter, RasterizedAndRecordedPathsDrawThePage)
{
    Range(2, 2);
    Printer->SetRenderingOptions(RenderingOptionBit(roRasterize));
    Printer->PrintDoc();
    Printer->SetRenderingOptions(0);
    Printer->GetPrinterCapabilities().SetUseGDI(true);
    Printer->PrintDoc();
    EXPECT_EQ(Colours(Recorder->AllPages()), "GG");
}

TEST_F(PDFPrinter, MetafileCopiesFitAndTurn)
{
    // A 96-unit-per-inch picture of 2 x 1 inches, red on the left half.
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, 96, 96), Qt::red);
        painter.fillRect(QRect(96, 0, 96, 96), Qt::blue);
    }
    const std::unique_ptr<TMetafile> metafile = TMetafile::FromPicture(picture, 192, 96);
    Printer->Copies = 3;
    Printer->SetAutoRotate(true);
    Printer->PrintDoc(metafile.get());
    ASSERT_EQ(Recorder->Jobs.size(), 1u);
    ASSERT_EQ(Recorder->Jobs[0].Pages.size(), 3u);
    // Turned onto the portrait area and fitted (less the printing offset).
    EXPECT_EQ(Printer->GetLeft(), 6);
    const QImage page = Recorder->Jobs[0].Pages[0];
    // Turned by 270: the picture's left half is now at the bottom.
    const QColor bottom = page.pixelColor(6 + 80, 9 + 300 * 0 + 200);
    const QColor top = page.pixelColor(6 + 80, 9 + 40);
    EXPECT_EQ(bottom, QColor(Qt::red));
    EXPECT_EQ(top, QColor(Qt::blue));
    EXPECT_FALSE(Printer->Printed);

    // Nothing at all for no picture.
    Recorder->Jobs.clear();
    Printer->PrintDoc(nullptr);
    EXPECT_TRUE(Recorder->Jobs.empty());
}

TEST_F(PDFPrinter, RotationAngleTurnsTheDocumentsPages)
{
    Printer->SetRotationAngle(raACW90);
    for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(Doc.GetPageRotate(p), 270);
    Printer->SetRotationAngle(ra0);
    EXPECT_EQ(Doc.GetPageRotate(1), 0);
}

} // namespace
