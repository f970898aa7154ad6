// The standard viewer actions: target resolution, the operations they run, the file dialogs and
// ownership of a document component made by the open action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/RecordingUiServices.h"
#include "support/ViewerSupport.h"
#include "viewer/qvPDFViewerActions.h"

namespace {

using namespace qv;
using qvtest::PagesPdf;
using qvtest::SamePages;
using qvtest::TViewerRig;

std::string WritePdf(const std::string& Pdf)
{
    const std::string path = qvtest::MakeTempDir() + "/doc.pdf";
    // Built from the iterators, so the whole string is written even where the PDF data contains
    // zero bytes.
    qvtest::WriteFileBytes(path, qv::Bytes(Pdf.begin(), Pdf.end()));
    return path;
}

// One row of the table: Make creates the action under the given owner, and Check looks at the
// viewer after the action has been triggered.
struct TActionCase {
    const char* Name;
    std::function<TqvPDFVieweractions*(QObject*)> Make;
    std::function<void(TqvPDFViewer&)> Check;
};

// A constructor has no address to put into a table, so each action class is wrapped in a function
// of one common type. With a null Owner the caller has to delete the result.
template <typename T>
std::function<TqvPDFVieweractions*(QObject*)> Maker()
{
    return [](QObject* Owner) { return new T(Owner); };
}

TEST(ViewerActions, EachActionRunsItsOperation)
{
    // The results follow from the state set in the loop below: page 2 of 4, zoom 200, no mode.
    // Next therefore gives 3 and Prior 1, and the zoom steps on either side of 200 are 400 and
    // 150.
    const std::vector<TActionCase> cases = {
        {"RotateClockwise90", Maker<TqvPDFViewerRotateClockwise90>(),
         [](TqvPDFViewer& v) { EXPECT_EQ(v.RotationAngle(), raCW90); }},
        {"RotateAntiClockwise90", Maker<TqvPDFViewerRotateAntiClockwise90>(),
         [](TqvPDFViewer& v) { EXPECT_EQ(v.RotationAngle(), raACW90); }},
        {"FitPage", Maker<TqvPDFViewerFitPage>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.ZoomType(), sztFitPage); }},
        {"FitWidth", Maker<TqvPDFViewerFitWidth>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.ZoomType(), sztFitWidth); }},
        {"ActualSize", Maker<TqvPDFViewerActualSize>(), [](TqvPDFViewer& v) { EXPECT_DOUBLE_EQ(v.Zoom(), 100); }},
        {"Prior", Maker<TqvPDFViewerPrior>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 1); }},
        {"Next", Maker<TqvPDFViewerNext>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 3); }},
        {"First", Maker<TqvPDFViewerFirst>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 1); }},
        {"Last", Maker<TqvPDFViewerLast>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 4); }},
        {"ZoomIn", Maker<TqvPDFViewerZoomIn>(), [](TqvPDFViewer& v) { EXPECT_DOUBLE_EQ(v.Zoom(), 400); }},
        {"ZoomOut", Maker<TqvPDFViewerZoomOut>(), [](TqvPDFViewer& v) { EXPECT_DOUBLE_EQ(v.Zoom(), 150); }},
        {"SelectMode", Maker<TqvPDFViewerSelectMode>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.ViewerMode(), vmSelect); }},
        {"HandMode", Maker<TqvPDFViewerHandMode>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.ViewerMode(), vmHand); }},
        {"SnapshotMode", Maker<TqvPDFViewerSnapshotMode>(),
         [](TqvPDFViewer& v) { EXPECT_EQ(v.ViewerMode(), vmSnapshot); }},
        {"ZoomMode", Maker<TqvPDFViewerZoomMode>(), [](TqvPDFViewer& v) { EXPECT_EQ(v.ViewerMode(), vmZoom); }},
        {"HighlightMode", Maker<TqvPDFViewerHighlightMode>(),
         [](TqvPDFViewer& v) { EXPECT_EQ(v.ViewerMode(), vmHighlight); }},
    };
    for (const TActionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new rig for each case, so that a rotation or zoom left by one action cannot pass for
        // the result of the next.
        TViewerRig rig;
        rig.SetClientSize(400, 300);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(4, 612, 792))));
        TqvPDFViewer& v = *rig.Viewer;
        v.SetZoom(200);
        // None of the tested modes is vmNone, so each mode check needs a real change.
        v.SetViewerMode(vmNone);
        v.GoToPage(2, 0, 0);
        // Made without an owner, so the pointer deletes it. It is declared after the rig and
        // therefore goes before the viewer it is bound to.
        std::unique_ptr<TqvPDFVieweractions> action(c.Make(nullptr));
        action->SetPDFViewer(&v);
        // Checked before the trigger because Qt ignores trigger() on a disabled action, and the
        // operation would then seem not to work.
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->text().isEmpty()); // the application sets the texts
        action->trigger();
        c.Check(v);
    }
}

TEST(ViewerActions, ViewerWithoutDocumentTakesOnlyOpen)
{
    TqvPDFViewer v;
    TqvPDFViewerNext next;
    TqvPDFViewerFileSaveAs saveAs;
    TqvPDFViewerFileOpen open;
    // The three actions have different classes, so the list type is spelled out to make them
    // pointers to the common base.
    for (TqvPDFVieweractions* a : std::initializer_list<TqvPDFVieweractions*>{&next, &saveAs, &open})
        a->SetPDFViewer(&v);
    EXPECT_FALSE(next.HandlesTarget(&v));
    EXPECT_FALSE(next.isEnabled());
    EXPECT_FALSE(saveAs.isEnabled());
    EXPECT_TRUE(open.HandlesTarget(&v));
    EXPECT_TRUE(open.isEnabled());
    // A bound action declines every other viewer, and objects that are no viewer.
    TqvPDFViewer other;
    QWidget plain;
    EXPECT_FALSE(open.HandlesTarget(&other));
    EXPECT_FALSE(open.HandlesTarget(&plain));
    EXPECT_THROW(open.GetViewer(&plain), std::bad_cast);

    // From here on the file dialog is answered from FileNames. With no name queued it counts as
    // cancelled, and the call is still recorded.
    qvtest::TScopedRecordingUi ui;
    // Cancelled: nothing changes.
    open.trigger();
    EXPECT_EQ(v.PDFDocument(), nullptr);
    ASSERT_EQ(ui->Calls.size(), 1u);
    EXPECT_EQ(ui->Calls[0], "open:Open");

    // Confirmed: a new component, owned by the viewer's window, loaded and shown.
    ui->FileNames.push_back(QString::fromStdString(WritePdf(PagesPdf(SamePages(3, 200, 300)))));
    open.trigger();
    ASSERT_NE(v.PDFDocument(), nullptr);
    EXPECT_EQ(v.PDFDocument()->GetPageCount(), 3);
    EXPECT_TRUE(v.Active());
    // The others follow the viewer's change.
    EXPECT_TRUE(next.isEnabled());
    EXPECT_TRUE(saveAs.isEnabled());

    // Opening again reuses the component.
    TqvCustomPDFDocument* first = v.PDFDocument();
    ui->FileNames.push_back(QString::fromStdString(WritePdf(PagesPdf(SamePages(5, 200, 300)))));
    open.trigger();
    // The address is the same but the page count is now 5: the file was loaded into the existing
    // component.
    EXPECT_EQ(v.PDFDocument(), first);
    EXPECT_EQ(first->GetPageCount(), 5);
}

TEST(ViewerActions, FailedOpenAttachesAndKeepsNothing)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string garbage = dir + "/garbage.pdf";
    // Nine bytes without a PDF header: the file exists and can be read, so this fails at a later
    // point than the path that does not exist.
    qvtest::WriteFileBytes(garbage, qv::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
    for (const std::string& name : {dir + "/missing.pdf", garbage}) {
        SCOPED_TRACE(name);
        // A new viewer without a document for each name, so the open action has to make the
        // component itself and also get rid of it when loading fails.
        TqvPDFViewer v;
        TqvPDFViewerFileOpen open;
        open.SetPDFViewer(&v);
        qvtest::TScopedRecordingUi ui;
        ui->FileNames.push_back(QString::fromStdString(name));
        // The component's error is shown, not raised through Qt's signal; the component itself
        // is gone (LSan).
        EXPECT_NO_THROW(open.trigger());
        EXPECT_EQ(ui->Messages.size(), 1u);
        EXPECT_EQ(v.PDFDocument(), nullptr);
        EXPECT_FALSE(v.Active());
    }
}

// With a document shown, a file that does not load (no file, not a PDF, no page) is reported and
// the viewer keeps the document, its page and its turn; one that loads replaces it, at its first
// page, unturned.
TEST(ViewerActions, FailedOpenKeepsTheDocumentShown)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string garbage = dir + "/garbage.pdf";
    qvtest::WriteFileBytes(garbage, qv::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
    // The second value is the exact message expected; nullptr asks for one message without fixing
    // its words.
    const std::pair<std::string, const char*> files[] = {
        {dir + "/missing.pdf", "File Not Found"},
        {dir, "File Is a Folder"},
        {garbage, nullptr},
        {qvtest::CorpusFile("files/pdfjs-poppler-395-0-fuzzed.pdf"), "No Page Entry in Catalog"},
    };
    for (const auto& [name, message] : files) {
        SCOPED_TRACE(name);
        TViewerRig rig;
        rig.SetClientSize(400, 300);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(4, 612, 792))));
        TqvPDFViewer& v = *rig.Viewer;
        // Page 3 and a quarter turn both differ from what a fresh document gets, so keeping them
        // can be told from being reset.
        v.GoToPage(3, 0, 0);
        v.RotateClockwise90();
        TqvPDFViewerFileOpen open;
        open.SetPDFViewer(&v);
        qvtest::TScopedRecordingUi ui;
        ui->FileNames.push_back(QString::fromStdString(name));
        EXPECT_NO_THROW(open.trigger());
        // Fatal, because the first message is read right after it.
        ASSERT_EQ(ui->Messages.size(), 1u);
        if (message)
            EXPECT_EQ(ui->Messages[0].toStdString(), message);
        // The same component is used again when a load succeeds, so a failed one must leave it
        // loaded with its old four pages, not merely attached.
        EXPECT_EQ(v.PDFDocument(), &rig.Doc);
        EXPECT_TRUE(rig.Doc.GetIsLoaded());
        EXPECT_EQ(rig.Doc.GetPageCount(), 4);
        EXPECT_TRUE(v.Active());
        EXPECT_EQ(v.CurrentPageIndex(), 3);
        EXPECT_EQ(v.RotationAngle(), raCW90);

        // The same action then opens a good file, which shows that the failure left it usable. The
        // new document has two pages, so the old page 3 could not be kept.
        ui->FileNames.push_back(QString::fromStdString(WritePdf(PagesPdf(SamePages(2, 200, 300)))));
        open.trigger();
        EXPECT_EQ(v.PDFDocument(), &rig.Doc);
        EXPECT_EQ(rig.Doc.GetPageCount(), 2);
        EXPECT_TRUE(v.Active());
        EXPECT_EQ(v.CurrentPageIndex(), 1);
        EXPECT_EQ(v.RotationAngle(), ra0);
    }
}

TEST(ViewerActions, UnboundActionsFollowTheFocusedViewer)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TqvPDFDocument docA, docB;
    ASSERT_TRUE(qvtest::LoadPdf(docA, PagesPdf(SamePages(3, 200, 300))));
    ASSERT_TRUE(qvtest::LoadPdf(docB, PagesPdf(SamePages(3, 200, 300))));
    auto* a = new TqvPDFViewer;
    auto* b = new TqvPDFViewer;
    // Adding the viewers to the layout makes them children of the window, which deletes them with
    // itself.
    layout->addWidget(a);
    layout->addWidget(b);
    a->SetPDFDocument(&docA);
    b->SetPDFDocument(&docB);
    a->SetActive(true);
    b->SetActive(true);
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    // Keyboard focus goes to a widget of the active window, so the focus changes below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    TqvPDFViewerNext next(&window);
    b->setFocus();
    // Lets the pending focus events be handled before the action looks for its target.
    QApplication::processEvents();
    ASSERT_EQ(next.FindTarget(), b);
    next.trigger();
    EXPECT_EQ(b->CurrentPageIndex(), 2);
    EXPECT_EQ(a->CurrentPageIndex(), 1);
    a->setFocus();
    QApplication::processEvents();
    next.trigger();
    EXPECT_EQ(a->CurrentPageIndex(), 2);

    // A viewer that goes drops out of a bound action.
    TqvPDFViewerLast last;
    last.SetPDFViewer(b);
    EXPECT_EQ(last.PDFViewer(), b);
    // Deleting a child directly also takes it out of its parent, so the window does not delete it
    // again.
    delete b;
    EXPECT_EQ(last.PDFViewer(), nullptr);
    // Unbound again, it finds the focused viewer.
    last.trigger();
    // The first viewer still has the focus and stood on page 2, so the last of its three pages
    // shows that the action reached it.
    EXPECT_EQ(a->CurrentPageIndex(), 3);
}

TEST(ViewerActions, SaveAsWritesThroughTheViewer)
{
    TViewerRig rig;
    rig.SetClientSize(300, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 200, 300))));
    TqvPDFViewerFileSaveAs save;
    save.SetPDFViewer(rig.Viewer.get());
    qvtest::TScopedRecordingUi ui;
    save.trigger(); // cancelled
    // A cancelled dialog leaves one recorded call and no name to write to.
    EXPECT_EQ(ui->Calls, std::vector<std::string>{"save:Save As"});
    const std::string dir = qvtest::MakeTempDir();
    ui->FileNames.push_back(QString::fromStdString(dir + "/copy"));
    save.trigger();
    // The name was given as "copy", and the file is looked for as copy.pdf: the action adds the
    // extension.
    const qv::Bytes written = qvtest::ReadFileBytes(dir + "/copy.pdf");
    // Fatal, because the next line reads the first five bytes.
    ASSERT_GT(written.size(), 5u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 5), "%PDF-");
    // The structural check runs where qpdf is available; the header check above needs no tool.
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + dir + "/copy.pdf' >/dev/null 2>&1"), 0);
}

} // namespace
