// The main form's search panel, help menu, About box and long dropped paths, offscreen.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <string>
#include <vector>

#include "support/RecordingUiServices.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "app/Main.h"
#include "app/qvAboutBoxDlg.h"
#include "components/qvPDFDoc.h"
#include "viewer/qvPDFSearchPanel.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvViewerWidgets.h"

using namespace qv;

namespace {

QString FourPages()
{
    return QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
}

// Sends a drag-enter and a drop of Files; true when the drag was accepted.
bool Drop(QWidget& Form, const QStringList& Files)
{
    // Both events only point to this object, so it has to outlive the two sendEvent calls.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : Files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &enter);
    // Sent whether or not the drag was accepted, so a caller that expects false also checks that
    // the drop itself opens nothing.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Form, &drop);
    return enter.isAccepted();
}

// Looks through the help menu's own actions, so a match with the form's accessor proves that the
// item really is in that menu. Null when no name matches.
QAction* HelpItem(TfrmPDFViewerDemo& Form, const char* Name)
{
    for (QAction* a : Form.Help1()->actions())
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

} // namespace

TEST(ViewerApp, SpanishMenusHelpAndAboutBox)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    EXPECT_EQ(QCoreApplication::applicationName(), "Halvenor");
    EXPECT_EQ(form.Find1()->text(), "B&uscar");
    EXPECT_EQ(form.Find1()->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(form.Edit1()->actions().indexOf(form.Find1()), 1);
    EXPECT_EQ(form.Help1()->title(), "&Ayuda");
    ASSERT_EQ(form.Help1()->actions().size(), 3);
    EXPECT_EQ(form.Help1()->actions()[0], form.Website1());
    EXPECT_TRUE(form.Help1()->actions()[1]->isSeparator());
    EXPECT_EQ(form.Help1()->actions()[2], form.About1());
    EXPECT_EQ(form.Website1()->text(), QString::fromUtf8("&Página de inicio"));
    EXPECT_EQ(form.About1()->text(), "&Acerca de");
    EXPECT_EQ(form.About1()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(HelpItem(form, "About1"), form.About1());
    EXPECT_EQ(form.SearchButton()->toolTip(), "Search Text");
    EXPECT_EQ(form.SearchButton()->size(), QSize(32, 38));

    // This build names no web site: its items are off and ask nothing of the shell.
    ASSERT_TRUE(TAboutBox::BuildWebsite().isEmpty());
    EXPECT_FALSE(form.Website1()->isEnabled());
    // The box is not modal, so the trigger returns at once and the test goes on while the box is
    // visible.
    form.About1()->trigger();
    TAboutBox* box = form.AboutBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowTitle(), "Acerca de");
    EXPECT_EQ(box->ProductName->text(), "Halvenor");
    EXPECT_EQ(box->ProductName->font().pixelSize(), 21);
    EXPECT_EQ(box->Version->text(), QString::fromUtf8("Versión 4.0"));
    EXPECT_EQ(box->size(), QSize(409, 265));
    EXPECT_FALSE(box->ProgramIconLabel->pixmap().isNull());
    EXPECT_FALSE(box->LinkLabel->isEnabled());
    // The label is disabled, so this click must not reach the desktop's opener; the empty call
    // list below shows it.
    QTest::mouseClick(box->LinkLabel, Qt::LeftButton);
    EXPECT_TRUE(ui->Calls.empty());
    QTest::mouseClick(box->OKButton, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());

    // With an address both open it.
    form.SetWebsite("https://halvenor.example.org/viewer");
    EXPECT_TRUE(form.Website1()->isEnabled());
    // The box was made before the address was set, so the address has to reach an existing box:
    // its link and domain label change without a new one.
    form.Website1()->trigger();
    EXPECT_TRUE(box->LinkLabel->isEnabled());
    EXPECT_EQ(box->DomainLabel->text(), "halvenor.example.org");
    // The OK button hid the box above, so it is shown again before its link is clicked.
    box->show();
    QTest::mouseClick(box->LinkLabel, Qt::LeftButton);
    // Two equal entries: the first from the menu item, the second from the link in the box.
    EXPECT_EQ(ui->Calls, (std::vector<std::string>{"url:https://halvenor.example.org/viewer",
                                                   "url:https://halvenor.example.org/viewer"}));
}

TEST(ViewerApp, FindShowsThePanelBesideTheViewer)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    form.activateWindow();
    // Shortcuts and focus need an active window; without this wait the Ctrl+F and the focus checks
    // below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TqvPDFSearchPanel* panel = form.qvPDFSearchPanel1();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->PDFViewer(), form.qvPDFViewer1());
    EXPECT_EQ(panel->PDFDocument(), form.qvPDFDocument1());
    ASSERT_TRUE(form.OpenFile(FourPages()));
    EXPECT_TRUE(panel->Active());

    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(panel->isVisible());
    // Qt's handle(0) is never visible; handle(1) is the bar between the first and second widget,
    // which has to come and go with the panel.
    EXPECT_TRUE(form.Splitter2()->handle(1)->isVisible());
    EXPECT_GE(panel->width(), 262);
    EXPECT_GT(panel->x(), form.qvPDFViewer1()->parentWidget()->x());
    EXPECT_EQ(QApplication::focusWidget(), panel->SearchDisplay()->edtSearch());

    // A word and Return: the hits are listed and the list takes the keys.
    QTest::keyClicks(panel->SearchDisplay()->edtSearch(), "Kjift");
    QTest::keyClick(panel->SearchDisplay()->edtSearch(), Qt::Key_Return);
    std::string text;
    // The expected count comes from outside the program: grep -o prints each match on a line of
    // its own, so two hits in one line of text count as two, and wc counts the lines.
    ASSERT_EQ(qvtest::RunCommand("pdftotext '" + FourPages().toStdString() + "' - | grep -o -i Kjift | wc -l", &text), 0);
    EXPECT_EQ(panel->SearchResult()->count(), std::stoi(text));
    EXPECT_EQ(QApplication::focusWidget(), panel->SearchResult());
    // A known start for the Down key: from row 0 it has to end on row 1.
    panel->SearchResult()->setCurrentRow(0);
    QTest::keyClick(panel->SearchResult(), Qt::Key_Down);
    EXPECT_EQ(panel->SearchResult()->currentRow(), 1);
    EXPECT_TRUE(form.qvPDFViewer1()->PageManager().SearchHighlighter()->isVisible());

    // The same action hides a panel that is showing; the button then brings it back, still active.
    form.Find1()->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(form.Splitter2()->handle(1)->isVisible());
    QTest::mouseClick(form.SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->Active());
    EXPECT_TRUE(ui->Messages.empty());
}

// The search runs inside the button click and reports hits on the way, so the checks in the
// rowsInserted handler happen in the middle of it. There open, drop and save are refused and a
// close is only noted; the form goes away later, from the event loop.
TEST(ViewerApp, OpenDropSaveAndCloseWaitForTheSearch)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const QString twelve = dir + "/twelve.pdf";
    const std::string src = FourPages().toStdString();
    // The four pages three times over make 12, so much of the search is still ahead when its first
    // hits arrive.
    ASSERT_EQ(qvtest::RunCommand("qpdf --empty --pages '" + src + "' '" + src + "' '" + src + "' -- '" +
                                 twelve.toStdString() + "'"),
              0);
    qvtest::TScopedRecordingUi ui;
    // On the heap because WA_DeleteOnClose makes Qt delete the form after the deferred close. The
    // QPointer turns null at that moment, which is how the test sees it.
    auto* form = new TfrmPDFViewerDemo;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmPDFViewerDemo> alive(form);
    form->show();
    ASSERT_TRUE(form->OpenFile(twelve));
    form->SearchButtonClick();
    TqvPDFSearchPanel* panel = form->qvPDFSearchPanel1();

    int reports = 0;
    QObject::connect(panel->SearchResult()->model(), &QAbstractItemModel::rowsInserted, panel, [&] {
        // Only the first insertion runs the checks; rows that still arrive after the close request
        // return here.
        if (reports++ > 0)
            return;
        EXPECT_TRUE(panel->SearchActive());
        EXPECT_FALSE(form->Open1()->isEnabled());
        EXPECT_FALSE(form->Save1()->isEnabled());
        EXPECT_FALSE(form->OpenFile(FourPages()));
        EXPECT_FALSE(Drop(*form, {FourPages()}));
        // Called directly: the Save item is disabled at this point, so triggering it would do
        // nothing.
        form->Save1Click();
        // The close is refused for now but remembered: ClosePending is set and the window stays
        // until the search has ended.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->ClosePending());
        EXPECT_TRUE(form->isVisible());
        // A hit click still works.
        panel->SearchResult()->setCurrentRow(0);
    });
    panel->SearchDisplay()->edtSearch()->setText("text");
    QTest::mouseClick(panel->SearchDisplay()->btnSearch(), Qt::LeftButton);
    // The click has just returned through frames of the form's children, so the form must not have
    // been deleted before this point.
    ASSERT_TRUE(alive);
    EXPECT_EQ(form->windowTitle(), "Halvenor - twelve.pdf");
    EXPECT_EQ(form->qvPDFDocument1()->GetPageCount(), 12);
    // The close cancelled the search: page 2 was the last one reported.
    int lastPage = 0;
    // The 12 pages are the same four repeated, so a word on page 2 is also on pages 6 and 10: a
    // search run to its end would give at least 10 here.
    for (int i = 0; i < panel->SearchResult()->count(); ++i)
        lastPage = std::max(lastPage, panel->SearchResult()->Hit(i)->GetPageNum());
    EXPECT_EQ(lastPage, 2);
    EXPECT_TRUE(form->Open1()->isEnabled());
    EXPECT_TRUE(ui->Messages.empty());
    // The deferred close comes once the search has unwound.
    QTest::qWait(50);
    // Deletion by deleteLater waits for this event; sending it by hand makes sure that it was
    // handled before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // Frees a form that is still there when the check above fails; otherwise the pointer is null
    // and the delete does nothing.
    delete alive.data();
}

TEST(ViewerApp, DroppedLongPathOpensWhole)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    // A path of 300 characters: cut at 256 it would name another file.
    QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const QString name = "long.pdf";
    // Adds folders until folder, slash and the 8 characters of the name make 300. From a folder of
    // 20 the lengths go 81, 142, 203, 264 and, with the 26 characters of room then left, 291: 291
    // + 1 + 8 = 300. At most 60 characters a folder stays below the usual limit for one name.
    while (dir.size() + 1 + name.size() < 300) {
        const int room = 300 - int(dir.size()) - 1 - int(name.size()) - 1;
        dir += "/" + QString(std::clamp(room, 1, 60), QChar('d'));
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    const QString path = dir + "/" + name;
    ASSERT_EQ(path.size(), 300);
    ASSERT_TRUE(QFile::copy(FourPages(), path));
    QFile::copy(FourPages(), path.left(256)); // where a cut name would lead, when it can be made

    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    EXPECT_TRUE(Drop(form, {path}));
    EXPECT_EQ(form.windowTitle(), "Halvenor - long.pdf");
    // The title carries only the last part of the path, so the whole path is compared on the
    // document.
    EXPECT_EQ(QString::fromStdString(form.qvPDFDocument1()->GetFileName()), path);
    EXPECT_TRUE(ui->Messages.empty());
}

TEST(ViewerApp, AnotherDocumentEmptiesTheSearchPanel)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    const std::string outline = qvtest::CorpusFile("files/sample-pdflatex-outline.pdf");
    std::string count;
    ASSERT_EQ(qvtest::RunCommand("pdftotext " + qvtest::ShellQuote(outline) + " - | grep -o -i Foo | wc -l", &count),
              0);
    const QString aes128 = QString::fromStdString(qvtest::CorpusFile("encrypted/aes-128.pdf"));
    const QString unsupported = QString::fromStdString(qvtest::CorpusFile("encrypted/aes-256-unsupported.pdf"));
    struct TCase {
        const char* Name;
        QString File;
        std::vector<QString> Passwords;
        bool Loaded; // false: the open fails, and the document searched stays with its hits
        QString Word; // searched for after the open
    };
    // Opening the same file again counts as another document too: its old hits go. The two failing
    // cases never get to a search word.
    const TCase cases[] = {
        {"another file", aes128, {"user"}, true, "Kjift"},
        {"the same file again", QString::fromStdString(outline), {}, true, "Foo"},
        {"unsupported encryption", unsupported, {"user"}, false, ""},
        {"password cancelled", aes128, {}, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qvtest::TScopedRecordingUi ui;
        TfrmPDFViewerDemo form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.OpenFile(QString::fromStdString(outline)));
        form.SearchButtonClick();
        TqvPDFSearchPanel* panel = form.qvPDFSearchPanel1();
        panel->SearchDisplay()->edtSearch()->setText("Foo");
        QTest::keyClick(panel->SearchDisplay()->edtSearch(), Qt::Key_Return);
        ASSERT_EQ(panel->SearchResult()->count(), std::stoi(count));
        // Row 1 rather than 0, so that a list filled anew or reset would not show the same row by
        // chance after a failed open.
        panel->SearchResult()->setCurrentRow(1);
        TqvHighlightWidget* mark = form.qvPDFViewer1()->PageManager().SearchHighlighter();
        ASSERT_TRUE(mark->isVisible());

        // Opened as a user does, through the Open item.
        ui->FileNames.push_back(c.File);
        for (const QString& p : c.Passwords)
            ui->Passwords.push_back(p);
        form.Open1()->trigger();
        // True in every case: either the new document is loaded or the one searched before stays.
        ASSERT_TRUE(form.qvPDFDocument1()->GetIsLoaded());
        if (!c.Loaded) {
            EXPECT_EQ(form.qvPDFDocument1()->GetFileName(), outline);
            EXPECT_EQ(panel->SearchResult()->count(), std::stoi(count));
            EXPECT_EQ(panel->SearchResult()->currentRow(), 1);
            EXPECT_TRUE(mark->isVisible());
            EXPECT_TRUE(panel->SearchDisplay()->btnSearch()->isEnabled());
            continue;
        }
        EXPECT_EQ(panel->SearchResult()->count(), 0);
        EXPECT_TRUE(panel->SearchResultDisplay()->isHidden());
        EXPECT_TRUE(panel->SearchDisplay()->isVisible());
        EXPECT_FALSE(mark->isVisible());
        EXPECT_FALSE(form.qvPDFViewer1()->PageManager().ShowSearchRegion());
        // The words stay; Search needs a document.
        EXPECT_EQ(panel->SearchDisplay()->edtSearch()->text(), "Foo");
        EXPECT_TRUE(panel->SearchDisplay()->btnSearch()->isEnabled());
        // A search there lists the new document's hits.
        panel->SearchDisplay()->edtSearch()->setText(c.Word);
        QTest::mouseClick(panel->SearchDisplay()->btnSearch(), Qt::LeftButton);
        std::string again;
        // The password is given in both successful cases; the count made at the start shows that
        // the outline file is read without one.
        ASSERT_EQ(qvtest::RunCommand("pdftotext -upw user " + qvtest::ShellQuote(c.File.toStdString()) +
                                         " - | grep -o -i " + c.Word.toStdString() + " | wc -l",
                                     &again),
                  0);
        // Keeps the comparison below from passing with 0 on both sides.
        EXPECT_GT(std::stoi(again), 0);
        EXPECT_EQ(panel->SearchResult()->count(), std::stoi(again));
    }
}
