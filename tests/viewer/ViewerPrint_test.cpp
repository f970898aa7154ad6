// The viewer's printing: the whole document and the visible view through the printer component,
// into the recording printer of the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>

#include <memory>
#include <string>

#include "components/qvPDFDoc.h"
#include "components/qvPDFPrinter.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/qt/Printer.h"
#include "support/RecordingPrinter.h"
#include "support/RecordingUiServices.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "viewer/qvPDFViewer.h"

using namespace qv;

namespace {

// Puts a recording printer in the program's printer slot for the length of one test and puts the
// former one back afterwards. Members are destroyed in reverse order, so the viewer goes before
// the document it shows, and the recording services go last.
struct TPrintFixture {
    TPrintFixture()
    {
        auto recording = std::make_unique<qvtest::TRecordingPrinter>();
        // The slot takes ownership, so this plain pointer, taken before the move, is how a test
        // reads the jobs. It holds until the destructor puts Previous back.
        Printer = recording.get();
        Previous = SetPrinter(std::move(recording));
        Viewer.resize(800, 600);
        Viewer.show();
    }
    ~TPrintFixture()
    {
        // The viewer lets go of the document while both still live.
        Viewer.SetPDFDocument(nullptr);
        SetPrinter(std::move(Previous));
    }
    // False when the sample cannot be loaded; the tests assert on it, as the viewer then has no
    // document.
    bool Open(const std::string& Name)
    {
        if (!Doc.LoadFromFile(qvtest::CorpusFile("files/" + Name)))
            return false;
        Viewer.SetPDFDocument(&Doc);
        Viewer.SetActive(true);
        return true;
    }

    qvtest::TScopedRecordingUi Ui;
    qvtest::TRecordingPrinter* Printer = nullptr;
    std::unique_ptr<TPrinter> Previous;
    TqvPDFDocument Doc;
    TqvPDFViewer Viewer;
};

} // namespace

TEST(ViewerPrint, WholeDocumentWithoutADialogAndTheViewOnOnePage)
{
    TPrintFixture f;
    ASSERT_TRUE(f.Open("sample-pdflatex-4-pages.pdf"));
    f.Viewer.PrintDoc(false);
    EXPECT_TRUE(f.Viewer.Printed);
    ASSERT_EQ(f.Printer->Jobs.size(), 1u);
    EXPECT_EQ(f.Printer->Jobs[0].Pages.size(), 4u);
    EXPECT_TRUE(f.Printer->Jobs[0].Ended);

    // Emptied so that Jobs[0] below is the job of the view, not the four pages above.
    f.Printer->Jobs.clear();
    // A printer made for the call shows its dialog: answered unshown.
    qputenv("QV_PRINT_FILE", "unused.pdf");
    f.Viewer.PrintCurrentView(nullptr);
    // The variable belongs to the whole process and would reach later tests.
    qunsetenv("QV_PRINT_FILE");
    ASSERT_EQ(f.Printer->Jobs.size(), 1u);
    ASSERT_EQ(f.Printer->Jobs[0].Pages.size(), 1u);
    // The view shows text: the printed page (small, so the text is grey) is not blank.
    const QImage page = f.Printer->Jobs[0].Pages[0];
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 224;
    // More than 2% of the pixels must be darker than grey 224: for a page of 100 by 100, more than
    // 200 of them.
    EXPECT_GT(ink, page.width() * page.height() / 50);
}

TEST(ViewerPrint, ATurnedViewPrintsTurnedAndLeavesThePagesAsTheyWere)
{
    TPrintFixture f;
    ASSERT_TRUE(f.Open("sample-habibi-rotated.pdf"));
    std::vector<int> before;
    // Pages count from 1 and the vector from 0, hence p - 1 in the comparison below.
    for (int p = 1; p <= f.Doc.GetPageCount(); ++p)
        before.push_back(f.Doc.GetPDDocument()->GetPage(p)->GetRotate());
    f.Viewer.RotateClockwise90();
    f.Viewer.PrintDoc(false);
    EXPECT_TRUE(f.Viewer.Printed);
    EXPECT_EQ(f.Printer->AllPages().size(), size_t(f.Doc.GetPageCount()));
    for (int p = 1; p <= f.Doc.GetPageCount(); ++p)
        EXPECT_EQ(f.Doc.GetPDDocument()->GetPage(p)->GetRotate(), before[size_t(p - 1)]) << p;
    EXPECT_FALSE(f.Doc.GetModified());
}

TEST(ViewerPrint, GivenPrinterKeepsItsSettingsAndNoDocumentPrintsNothing)
{
    TPrintFixture f;
    TqvPDFViewer empty;
    // This viewer was never given a document, so the call must come back without marking anything
    // as printed.
    empty.PrintDoc(false);
    EXPECT_FALSE(empty.Printed);
    ASSERT_TRUE(f.Open("sample-pdflatex-4-pages.pdf"));
    TqvPDFPrinter printer;
    printer.SetShowSetupDialog(false);
    printer.SetPDFDocument(&f.Doc);
    // Pages 2 to 3, both included, make two; four would mean that the viewer had put its own range
    // over the caller's.
    printer.FromPage = 2;
    printer.ToPage = 3;
    printer.PrintRange = prPageNums;
    f.Viewer.PrintDoc(&printer);
    EXPECT_EQ(f.Printer->AllPages().size(), 2u);
}

namespace {

// Takes a picture of the viewer while the print dialog is up, then cancels it.
class TViewBehindDialogUi : public qvtest::TRecordingUiServices {
public:
    explicit TViewBehindDialogUi(QWidget* View) : FView(View) {}
    QImage Shot;
    int ExecDialog(QDialog& Dialog) override
    {
        // The base class notes the call, which the test later reads from Calls. Its answer is
        // dropped, so the dialog counts as cancelled.
        TRecordingUiServices::ExecDialog(Dialog);
        Shot = FView->grab().toImage();
        return QDialog::Rejected;
    }

private:
    QWidget* FView;
};

} // namespace

TEST(ViewerPrint, TheTurnedViewBehindThePrintDialogStaysAsItWas)
{
    TPrintFixture f;
    ASSERT_TRUE(f.Open("sample-pdflatex-4-pages.pdf"));
    f.Viewer.RotateClockwise90();
    const QImage before = f.Viewer.grab().toImage();
    std::unique_ptr<TUiServices> owned = std::make_unique<TViewBehindDialogUi>(&f.Viewer);
    auto* ui = static_cast<TViewBehindDialogUi*>(owned.get());
    std::unique_ptr<TUiServices> previous = SetUiServices(std::move(owned));
    f.Viewer.PrintDoc(true);
    const QImage after = f.Viewer.grab().toImage();
    // The swap hands the picture-taking services back into owned, so ui stays valid for the checks
    // below.
    owned = SetUiServices(std::move(previous));
    EXPECT_FALSE(f.Viewer.Printed);
    ASSERT_EQ(ui->Calls, std::vector<std::string>{"dialog:PrintDialog"});
    // The page turned once, as before the dialog: turned twice it would be upside down.
    ASSERT_EQ(ui->Shot.size(), before.size());
    EXPECT_EQ(qvtest::MaxChannelDiff(ui->Shot, before), 0);
    EXPECT_EQ(qvtest::MaxChannelDiff(after, before), 0);
    EXPECT_FALSE(f.Doc.GetModified());
}
