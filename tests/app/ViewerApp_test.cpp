// The viewer application's main form, password handling and command-line open, offscreen with
// a recording prompt.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>
#include <QTest>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/RecordingUiServices.h"
#include "support/EventLoopSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "app/Main.h"
#include "app/Password.h"
#include "app/qvAboutBoxDlg.h"
#include "components/qvPDFDoc.h"
#include "platform/qt/Printer.h"
#include "platform/qt/Rounding.h"
#include "viewer/qvPDFSearchPanel.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvPDFViewerActions.h"

using namespace qv;

namespace {

// The texts come from the form itself, so the expected calls below follow a changed wording.
const char* const kRetry = TfrmPDFViewerDemo::kPasswordRetry;
const char* const kFinal = TfrmPDFViewerDemo::kPasswordFinal;

std::string Encrypted(const std::string& Name)
{
    return qvtest::CorpusFile("encrypted/" + Name);
}

} // namespace

// Checks a new form before anything is opened: its captions, its shortcuts, and a viewer that is
// already tied to the form's document but not active.
TEST(ViewerApp, MainFormAsStored)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    EXPECT_EQ(form.windowTitle(), "Halvenor 4.0");
    EXPECT_EQ(form.File1()->title(), "&Fichero");
    EXPECT_EQ(form.Open1()->text(), "&Abrir");
    EXPECT_EQ(form.Open1()->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(form.Exit1()->text(), "&Salir");
    EXPECT_EQ(form.Exit1()->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(form.Save1()->text(), "&Guardar");
    EXPECT_EQ(form.Clear1()->text(), QString::fromUtf8("&Borrar la selección"));
    // Read from the menu bar by position, so the order of the first three menus is checked along
    // with their captions.
    const QStringList menus = {form.menuBar()->actions()[0]->text(), form.menuBar()->actions()[1]->text(),
                               form.menuBar()->actions()[2]->text()};
    EXPECT_EQ(menus, QStringList({"&Fichero", "&Editar", "&Vista"}));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    EXPECT_EQ(viewer->PDFDocument(), form.qvPDFDocument1());
    EXPECT_EQ(viewer->Color(), clGray);
    EXPECT_FALSE(viewer->Caching().Enabled());
    EXPECT_FALSE(viewer->BackgroundRendering());
    EXPECT_EQ(viewer->ViewerMode(), vmHand);
    EXPECT_FALSE(viewer->Active());
}

// The recording services note prompts and messages in one list, in the order they happen, so a
// single comparison covers the number of tries, the texts and their order.
TEST(ViewerApp, PasswordPromptsAndMessages)
{
    struct TCase {
        const char* Name;
        std::vector<QString> Answers; // each an OK with that text; then the prompt is cancelled
        bool Loaded;
        std::vector<std::string> Calls;
    };
    const std::string prompt = std::string("password:") + TfrmPassword::kPrompt;
    const std::string retry = std::string("message:") + kRetry;
    const std::string final = std::string("message:") + kFinal;
    // The third wrong password brings the final message instead of a fourth prompt: prompt, retry,
    // prompt, retry, prompt, final. A cancel ends the open without any message, so cancelling at
    // once leaves a single prompt in the list.
    const TCase cases[] = {
        {"three wrong passwords", {"a", "b", "c"}, false, {prompt, retry, prompt, retry, prompt, final}},
        {"cancel at the first prompt", {}, false, {prompt}},
        {"cancel after a wrong one", {"a"}, false, {prompt, retry, prompt}},
        {"right at the second prompt", {"wrong", "user"}, true, {prompt, retry, prompt}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qvtest::TScopedRecordingUi ui;
        // Queued before the open, since each prompt takes its answer while OpenFile is still
        // running; a prompt that finds the queue empty is cancelled.
        for (const QString& a : c.Answers)
            ui->Passwords.push_back(a);
        TfrmPDFViewerDemo form;
        EXPECT_EQ(form.OpenFile(QString::fromStdString(Encrypted("aes-128.pdf"))), c.Loaded);
        EXPECT_EQ(ui->Calls, c.Calls);
        EXPECT_EQ(form.qvPDFDocument1()->GetIsLoaded(), c.Loaded);
        EXPECT_EQ(form.windowTitle(), c.Loaded ? "Halvenor - aes-128.pdf" : "Halvenor 4.0");
        if (c.Loaded)
            EXPECT_EQ(form.lblpageCount()->text(), " de 4");
    }
}

TEST(ViewerApp, UnsupportedEncryptionShowsTheToolkitsMessageAndRunsOn)
{
    const std::string file = Encrypted("aes-256-unsupported.pdf");
    std::string expected;
    {
        // Loads the file without a form to learn the toolkit's own text, so the test does not fix
        // its wording. These services end with the block, before those that the form reports to
        // are installed.
        qvtest::TScopedRecordingUi quiet;
        TqvPDFDocument doc;
        try {
            doc.LoadFromFile(file);
        } catch (const std::exception& e) {
            expected = e.what();
        }
    }
    // An empty text would mean that nothing was thrown, and the comparison with the form's message
    // would prove nothing.
    ASSERT_FALSE(expected.empty()) << "the toolkit should refuse the file";

    qvtest::TScopedRecordingUi ui;
    ui->Passwords.push_back("user");
    TfrmPDFViewerDemo form;
    EXPECT_FALSE(form.OpenFile(QString::fromStdString(file)));
    ASSERT_FALSE(ui->Messages.empty());
    EXPECT_EQ(ui->Messages.back().toStdString(), expected);
    EXPECT_EQ(form.windowTitle(), "Halvenor 4.0");
    // The form goes on: the next file opens.
    EXPECT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"))));
    EXPECT_EQ(form.windowTitle(), "Halvenor - sample-habibi-rotated.pdf");
    EXPECT_EQ(form.lblpageCount()->text(), " de 4");
}

TEST(ViewerApp, CommandLineFileOpensAfterTheFirstShow)
{
    struct TCase {
        const char* Name;
        std::string File;
        QString Title;
        std::vector<QString> Messages;
    };
    // A name that is no file is reported as a failed open is; the window stays.
    const TCase cases[] = {
        {"an existing file", qvtest::CorpusFile("files/sample-habibi-rotated.pdf"), "Halvenor - sample-habibi-rotated.pdf",
         {}},
        {"no such file", qvtest::MakeTempDir() + "/no-such-file.pdf", "Halvenor 4.0", {"File Not Found"}},
        {"a folder", qvtest::CorpusFile("files"), "Halvenor 4.0", {"File Is a Folder"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qvtest::TScopedRecordingUi ui;
        TfrmPDFViewerDemo form;
        // Only remembers the name. The open comes out of the event loop after the first show, so
        // the document is still unloaded until the events below are served.
        form.SetCommandLineFile(QString::fromStdString(c.File));
        EXPECT_FALSE(form.qvPDFDocument1()->GetIsLoaded()); // nothing before the show
        form.show();
        // Two rounds, so that an open posted while the first one runs is carried out as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), c.Title);
        EXPECT_EQ(ui->Messages, c.Messages);
        EXPECT_TRUE(form.isVisible());
        // An empty message list means success in this table, so it also tells whether the viewer
        // has to be active.
        EXPECT_EQ(form.qvPDFViewer1()->Active(), c.Messages.empty());
    }
}

TEST(ViewerApp, OpenAsksForAPdfAndExitCloses)
{
    qvtest::TScopedRecordingUi ui;
    // One name for two opens: the first trigger takes it, and the second finds the queue empty,
    // which counts as a cancelled dialog.
    ui->FileNames.push_back(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf")));
    TfrmPDFViewerDemo form;
    form.show();
    form.Open1()->trigger();
    // at() throws when no call was recorded, where plain indexing would read past the end of the
    // list.
    EXPECT_EQ(ui->Calls.at(0), "open:Open");
    EXPECT_EQ(form.windowTitle(), "Halvenor - sample-habibi-rotated.pdf");
    form.Open1()->trigger(); // cancelled: nothing changes
    EXPECT_EQ(form.windowTitle(), "Halvenor - sample-habibi-rotated.pdf");
    form.Exit1()->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST(ViewerApp, CommandsAreTheViewerActionsAndNeedADocument)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    QApplication::processEvents();
    // Two sets: the tool bar's, then the menus' with their stored captions.
    const std::pair<const char*, const char*> stored[] = {
        {"qvPDFViewerSelectMode1", "SelectMode"}, {"qvPDFViewerSnapshotMode1", "ViewerSnapshotMode"},
        {"qvPDFViewerRotateAntiClockwise901", ""}, {"qvPDFViewerFileOpen1", ""}};
    // The captions are looked up by action name; an empty one is the expected value here, not a
    // gap in the table.
    for (const auto& [name, caption] : stored) {
        ASSERT_NE(form.Action(name), nullptr) << name;
        EXPECT_EQ(form.Action(name)->text(), caption) << name;
    }
    const QList<QAction*> all = form.findChildren<QAction*>();
    // The cast picks the viewer's commands out of all actions below the form, leaving out
    // separators and the menus' own actions. 36 covers both sets, so adding or removing a command
    // changes this number.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](QAction* A) { return dynamic_cast<TqvPDFVieweractions*>(A); }), 36);
    const std::pair<const char*, const char*> items[] = {
        {"Open1", "qvPDFViewerFileOpen2"}, {"SaveAs1", "qvPDFViewerFileSaveAs2"}, {"Print1", "qvPDFViewerPrintDoc2"},
        {"NextPage1", "qvPDFViewerNext2"}, {"ZoomIn2", "qvPDFViewerZoomMode2"}, {"FitPage1", "qvPDFViewerFitPage2"},
        {"Exit1", "FileExit1"}};
    // The lookup goes by the item's name but yields an action with another name, because the menu
    // holds the command itself. NextPage1 gives qvPDFViewerNext2, while the tool bar's Next button
    // below has qvPDFViewerNext1: one command, an object in each set.
    for (const auto& [item, action] : items) {
        ASSERT_NE(form.MenuItem(item), nullptr) << item;
        EXPECT_EQ(form.MenuItem(item)->objectName(), action) << item;
    }
    EXPECT_EQ(form.ToolButton("Next")->defaultAction(), form.Action("qvPDFViewerNext1"));

    // Nothing that needs a document is enabled without one; open and exit are.
    const char* buttons[] = {"FileSaveAs", "PrintDoc", "ActualSize", "FitWidth", "FitPage", "First", "Prior",
                             "Next",       "Last",     "ZoomOut",    "ZoomIn",   "RotateClockwise90"};
    const char* menuItems[] = {"Save1",   "SaveAs1",    "Print1",  "Clear1",    "ZoomIn1",    "ZoomOut1",
                               "NextPage1", "PreviousPage1", "FirstPage1", "LastPage1", "Select1",
                               "Hand1",   "ZoomIn2",    "Snapshot1", "Highlight1", "ActualSize1", "FitPage1",
                               "FitWidth1"};
    // Used once without and once with a document, so both states are checked against the same
    // lists. Open and exit ignore the argument: they have to be enabled either way.
    auto expectEnabled = [&](bool Enabled) {
        for (const char* b : buttons)
            EXPECT_EQ(form.ToolButton(b)->isEnabled(), Enabled) << b;
        for (const char* m : menuItems)
            EXPECT_EQ(form.MenuItem(m)->isEnabled(), Enabled) << m;
        // Searching, the page edit and the zoom edit too.
        EXPECT_EQ(form.SearchButton()->isEnabled(), Enabled);
        EXPECT_EQ(form.Find1()->isEnabled(), Enabled);
        EXPECT_EQ(form.EdtGotoPage()->isEnabled(), Enabled);
        EXPECT_EQ(form.edZoom()->isEnabled(), Enabled);
        EXPECT_TRUE(form.ToolButton("FileOpen")->isEnabled());
        EXPECT_TRUE(form.Open1()->isEnabled());
        EXPECT_TRUE(form.Exit1()->isEnabled());
    };
    {
        SCOPED_TRACE("no document");
        expectEnabled(false);
        // Ctrl+F finds nothing to search.
        form.activateWindow();
        // A shortcut fires only in an active window, so without this wait the panel staying hidden
        // would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        EXPECT_FALSE(form.qvPDFSearchPanel1()->isVisible());
    }
    // The open button's action opens, and everything follows.
    ui->FileNames.push_back(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    // A real click, so the button, its default action and the form's handling are checked
    // together.
    QTest::mouseClick(form.ToolButton("FileOpen"), Qt::LeftButton);
    ASSERT_EQ(form.windowTitle(), "Halvenor - sample-pdflatex-4-pages.pdf");
    {
        SCOPED_TRACE("loaded");
        expectEnabled(true);
    }
    EXPECT_TRUE(ui->Messages.empty());
}

// A damaged file whose repair finds no page (both peers count none) is reported with the
// toolkit's text for a document without pages, whichever way it is opened, and not shown: the
// document shown before stays with its commands, and the next file opens as usual.
TEST(ViewerApp, ADocumentWithoutPagesIsReportedAndNotShown)
{
    // The file without pages, the one shown before it and the one opened after it; the last two
    // both have four pages, so they are told apart by title.
    const QString empty = QString::fromStdString(qvtest::CorpusFile("files/pdfjs-poppler-395-0-fuzzed.pdf"));
    const QString good = QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    const QString other = QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"));
    qvtest::TScopedRecordingUi ui;
    {
        SCOPED_TRACE("nothing shown before");
        TfrmPDFViewerDemo form;
        form.show();
        QApplication::processEvents();
        EXPECT_FALSE(form.OpenFile(empty));
        EXPECT_EQ(ui->Messages, std::vector<QString>{"No Page Entry in Catalog"});
        EXPECT_FALSE(form.qvPDFViewer1()->Active());
        EXPECT_FALSE(form.qvPDFDocument1()->GetIsLoaded());
        EXPECT_EQ(form.windowTitle(), "Halvenor 4.0");
        // The label keeps its fixed word, with no number after it, as long as no document is
        // shown.
        EXPECT_EQ(form.lblpageCount()->text(), " de ");
        for (const char* item : {"Save1", "SaveAs1", "Print1", "NextPage1", "LastPage1", "ZoomIn1", "FitPage1"})
            EXPECT_FALSE(form.MenuItem(item)->isEnabled()) << item;
        EXPECT_FALSE(form.Find1()->isEnabled());
        EXPECT_FALSE(form.EdtGotoPage()->isEnabled());
        EXPECT_TRUE(form.Open1()->isEnabled());
        // Opened in the form that has just refused a file, to show that the refusal left no state
        // behind.
        ASSERT_TRUE(form.OpenFile(other));
        EXPECT_EQ(form.lblpageCount()->text(), " de 4");
        EXPECT_TRUE(form.MenuItem("Print1")->isEnabled());
    }
    TfrmPDFViewerDemo form;
    form.show();
    QApplication::processEvents();
    // The Open item returns nothing, so the outcome of both routes is read from the messages and
    // from the form afterwards.
    const std::pair<const char*, std::function<void()>> routes[] = {
        {"command line, drop", [&] { EXPECT_FALSE(form.OpenFile(empty)); }},
        {"Abrir", [&] {
             ui->FileNames.push_back(empty);
             form.Open1()->trigger();
         }},
    };
    for (const auto& [name, open] : routes) {
        SCOPED_TRACE(name);
        // The recorder is shared by the whole test; the message of the part before has to go so
        // that exactly one is left to compare.
        ui->Messages.clear();
        // Opened again for each route, so each one starts with a good document on show.
        ASSERT_TRUE(form.OpenFile(good));
        open();
        QApplication::processEvents();
        EXPECT_EQ(ui->Messages, std::vector<QString>{"No Page Entry in Catalog"});
        EXPECT_TRUE(form.qvPDFViewer1()->Active());
        EXPECT_EQ(form.qvPDFDocument1()->GetPageCount(), 4);
        EXPECT_EQ(form.windowTitle(), "Halvenor - sample-pdflatex-4-pages.pdf");
        EXPECT_EQ(form.lblpageCount()->text(), " de 4");
        for (const char* item : {"Save1", "SaveAs1", "Print1", "NextPage1", "LastPage1", "ZoomIn1", "FitPage1"})
            EXPECT_TRUE(form.MenuItem(item)->isEnabled()) << item;
        for (const char* button : {"PrintDoc", "Next", "ZoomIn", "RotateClockwise90"})
            EXPECT_TRUE(form.ToolButton(button)->isEnabled()) << button;
        EXPECT_TRUE(form.Find1()->isEnabled());
        EXPECT_TRUE(form.EdtGotoPage()->isEnabled());
    }
    ASSERT_TRUE(form.OpenFile(other));
    EXPECT_EQ(form.windowTitle(), "Halvenor - sample-habibi-rotated.pdf");
    EXPECT_EQ(form.lblpageCount()->text(), " de 4");
}

// Every menu and item has an access key, none twice in one menu, and the captions keep their
// words: Alt and the letter open a menu, the letter alone then runs an item; F10 opens the first.
TEST(ViewerApp, MenusOpenByTheirAccessKeys)
{
    // Checks the captions and their access keys menu by menu first, then opens menus with real key
    // presses. Both halves are needed: the first finds a missing or doubled key, the second shows
    // that the keys do something.
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The words are given without the & and in menu order, separators left out. The zoom type menu
    // is found by its object name, so it may be null; the loop checks that before using it.
    const std::vector<std::pair<QMenu*, QStringList>> menus = {
        {form.File1(), {"Abrir", "Guardar", "Guardar como...", "Imprimir", "Salir"}},
        {form.Edit1(), {QString::fromUtf8("Borrar la selección"), "Buscar"}},
        {form.View1(),
         {"Acercarse", "Disminuir el zoom", "Siguiente", "Anterior", "Primera", QString::fromUtf8("Última"),
          "Modo de vista", "Tipo de zoom"}},
        {form.ViewerMode1(),
         {QString::fromUtf8("Herramienta de selección"), "Herramienta de mano", "Herramienta de zoom",
          QString::fromUtf8("Herramienta de instantánea"), "Herramienta de resaltado"}},
        {form.View1()->findChild<QMenu*>("ZoomType1"),
         {QString::fromUtf8("Tamaño real"), QString::fromUtf8("Ajustar página"), "Ajustar anchura"}},
        {form.Help1(), {QString::fromUtf8("Página de inicio"), "Acerca de"}},
    };
    // The key a caption marks, upper case; empty unless it marks exactly one.
    auto accessKey = [](const QString& Caption) {
        // In "Guardar &como..." the & is at index 8, so the key is C. No &, one at the very end,
        // or a second one gives an empty string, which the caller reports; a doubled && counts as
        // two and is refused as well.
        const qsizetype at = Caption.indexOf('&');
        return at < 0 || at + 1 >= Caption.size() || Caption.indexOf('&', at + 1) >= 0 ? QString()
                                                                                      : Caption.mid(at + 1, 1).toUpper();
    };
    auto checkMenu = [&](const QList<QAction*>& Actions, const QStringList& Words) {
        QStringList captions, keys;
        for (QAction* a : Actions)
            if (!a->isSeparator()) {
                captions << QString(a->text()).remove('&');
                keys << accessKey(a->text());
                EXPECT_FALSE(keys.back().isEmpty()) << a->text().toStdString();
            }
        EXPECT_EQ(captions, Words);
        // removeDuplicates() returns how many entries it took out, so 0 means that no key occurs
        // twice in this menu. Different menus may share a key: A opens "Ayuda" from the bar and
        // runs "Abrir" inside "Fichero".
        EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(' ').toStdString();
    };
    checkMenu(form.menuBar()->actions(), {"Fichero", "Editar", "Vista", "Ayuda"});
    for (const auto& [menu, words] : menus) {
        ASSERT_NE(menu, nullptr);
        SCOPED_TRACE(menu->title().toStdString());
        checkMenu(menu->actions(), words);
    }

    // Alt+F opens "Fichero", A runs "Abrir" (its dialog asked and cancelled).
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    // The menu may appear only once events are served, so each step waits for its visible effect
    // before the next key is sent.
    ASSERT_TRUE(qvtest::ServeUntil([&] { return form.File1()->isVisible(); }));
    QTest::keyClick(form.File1(), Qt::Key_A);
    ASSERT_TRUE(qvtest::ServeUntil([&] { return !ui->Calls.empty(); }));
    EXPECT_EQ(ui->Calls, std::vector<std::string>{"open:Open"});
    EXPECT_FALSE(form.File1()->isVisible());
    // Alt+A opens "Ayuda", A shows the About box.
    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(qvtest::ServeUntil([&] { return form.Help1()->isVisible(); }));
    QTest::keyClick(form.Help1(), Qt::Key_A);
    EXPECT_TRUE(qvtest::ServeUntil([&] { return form.AboutBox()->isVisible(); }));
    // The About box may have become the active window; hiding it and activating the form brings
    // the keys back for F10.
    form.AboutBox()->hide();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // F10 opens the first menu.
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_TRUE(qvtest::ServeUntil([&] { return form.File1()->isVisible(); }));
    // Closes the menu, so that no popup is still open when the form is destroyed.
    QTest::keyClick(form.File1(), Qt::Key_Escape);
}

// The application follows links: over a link the pointer is a hand, and a click gives the address
// to the desktop's opener; the page keeps the hand tool's pointer around it.
TEST(ViewerApp, LinksAreFollowedWithAHandOverThem)
{
    // The link is a child widget lying on the page's surface, so the test can ask the surface what
    // is at a point and click on the link itself.
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-libre-office-link.pdf"))));
    TqvPageSurface* s = form.qvPDFViewer1()->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    // Exactly one link is expected, which also makes sure that the index 0 below exists.
    ASSERT_EQ(s->WidgetList().Items().size(), 1u);
    QWidget* link = s->WidgetList().Items()[0];
    // geometry() is in the coordinates of the parent, as childAt() of the surface takes them; the
    // click further down uses rect(), which is in the link's own.
    const QPoint centre = link->geometry().center();
    EXPECT_EQ(s->childAt(centre), link);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Two link heights below the centre is one and a half heights past the lower edge, so this
    // point is clear of the link.
    const QPoint beside = centre + QPoint(0, link->height() * 2);
    EXPECT_EQ(s->childAt(beside), nullptr);
    EXPECT_NE(s->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    // The address may be handed on only after the click has returned, so events are served until a
    // call is recorded.
    EXPECT_TRUE(qvtest::ServeUntil([&] { return !ui->Calls.empty(); }));
    EXPECT_EQ(ui->Calls, std::vector<std::string>{"url:https://martin-thoma.com/"});
}

// The page's right-click menu speaks the window's language, and its items still do their work.
TEST(ViewerApp, PageMenuIsInSpanish)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    TqvPageSurface* s = viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    // The surface's menu, and one the viewer makes anew.
    for (QMenu* menu : {s->PopupMenu(), viewer->DefaultPopup()}) {
        ASSERT_NE(menu, nullptr);
        QStringList captions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                captions << a->text();
        EXPECT_EQ(captions, QStringList({QString::fromUtf8("Herramienta de selección"), "Herramienta de mano",
                                         "Herramienta de zoom", QString::fromUtf8("Herramienta de instantánea"),
                                         "Herramienta de resaltado", "Restablecer la vista",
                                         "Girar en sentido horario", "Acercarse", "Disminuir el zoom", "Imprimir",
                                         "Exportar como imagen"}));
    }
    QMenu* menu = s->PopupMenu();
    // Items are found by object name, which does not depend on the language of the caption.
    const auto item = [menu](const char* Name) { return menu->findChild<QAction*>(QString::fromLatin1(Name)); };
    for (const char* name : {"RotateClockwise", "ZoomTool", "ExportToImage"})
        ASSERT_NE(item(name), nullptr) << name;
    item("RotateClockwise")->trigger();
    EXPECT_EQ(viewer->RotationAngle(), raCW90);
    item("ZoomTool")->trigger();
    // The menu's items act on the viewer itself: the turn and the tool are read back from there,
    // not from the menu.
    EXPECT_EQ(viewer->ViewerMode(), vmZoom);
    // The file dialog is titled as the item reads.
    item("ExportToImage")->trigger();
    // A recorded call holds the kind of dialog and its title, so the prefix also shows that a
    // dialog for saving was asked for.
    ASSERT_FALSE(ui->Calls.empty());
    EXPECT_EQ(ui->Calls.back(), "save:Exportar como imagen");
}

// Opens three files in a row in one form, each another way. After each open the title has to name
// the new file, and the keys have to work on the page without a click.
TEST(ViewerApp, SecondOpenNamesItsFileAndTheViewerTakesTheKeys)
{
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const QString first = QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    // The same content under another name, so two neighbouring opens always differ in the title
    // they have to give.
    ASSERT_TRUE(QFile::copy(first, dir + "/second.pdf"));
    qvtest::TScopedRecordingUi ui;
    // Outlives the form, whose end may still change the title.
    QStringList titles;
    TfrmPDFViewerDemo form;
    // windowTitle() alone would show only the last caption; the signal also catches one that
    // stands for a moment during the open.
    QObject::connect(&form, &QWidget::windowTitleChanged, [&titles](const QString& T) { titles << T; });
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    struct TCase {
        const char* Name;
        QString File;
        std::function<void()> Open;
        QString Title;
    };
    const TCase cases[] = {
        {"Ctrl+O", first, [&] { QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier); },
         "Halvenor - sample-pdflatex-4-pages.pdf"},
        {"menu", dir + "/second.pdf", [&] { form.MenuItem("Open1")->trigger(); }, "Halvenor - second.pdf"},
        {"command line path", first, [&] { form.OpenFile(first); }, "Halvenor - sample-pdflatex-4-pages.pdf"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        titles.clear();
        // Queued in every case. The direct open asks for no name and leaves its entry unused; as
        // it is the last case, no later dialog picks that entry up.
        ui->FileNames.push_back(c.File);
        // The focus where a user leaves it: in the page edit.
        form.EdtGotoPage()->setFocus();
        c.Open();
        EXPECT_EQ(form.windowTitle(), c.Title);
        // Never a caption without the file's name on the way.
        EXPECT_FALSE(titles.contains("Halvenor - ")) << titles.join(" | ").toStdString();
        // The viewer's keys work without a click on the page.
        QWidget* focus = QApplication::focusWidget();
        // Has to end the test on null, because the lines below use the pointer.
        ASSERT_NE(focus, nullptr);
        // A child counts too, since the focus may be on a page's surface inside the viewer.
        EXPECT_TRUE(focus == viewer || viewer->isAncestorOf(focus)) << focus->metaObject()->className();
        // Puts the viewer on page 1, so that a single PageDown has to end on page 2.
        viewer->First();
        QTest::keyClick(focus, Qt::Key_PageDown);
        EXPECT_EQ(viewer->CurrentPageIndex(), 2);
    }
    EXPECT_TRUE(ui->Messages.empty());
}

// ---- The password dialog ----

namespace {

// Runs each dialog by a scripted user instead of a modal loop.
class TScriptedUi : public qvtest::TRecordingUiServices {
public:
    // Called while the dialog is visible; it has to end the dialog by its buttons, keys or close,
    // as a user would. When empty, the dialog is only shown and hidden.
    std::function<void(QDialog&)> User;
    int ExecDialog(QDialog& Dialog) override
    {
        // show() starts no nested loop, so the script runs at once in this call. It also leaves
        // the dialog's result as it was, where exec() would reset it, so an earlier OK is still
        // there unless the script ends the dialog in another way.
        Dialog.show();
        if (User)
            User(Dialog);
        Dialog.hide();
        return Dialog.result();
    }
};

} // namespace

// Uses one form for all cases, so a result, a text or a focus left by one would show in the next.
// The password variable is written only on OK.
TEST(ViewerApp, PasswordDialogOnlyOkHandsOutAPassword)
{
    auto scripted = std::make_unique<TScriptedUi>();
    // Points into the object that the next line hands over to the installed services; it is good
    // only until the previous services are put back at the end.
    TScriptedUi* ui = scripted.get();
    auto previous = SetUiServices(std::move(scripted));
    TfrmPassword form;
    // Shows the form through the installed services, which is how the script gets hold of it, and
    // reads the answer from the form's edit.
    TAppUiServices app(&form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Introduzca la contraseña"));
    EXPECT_EQ(form.Button1->text(), "OK");
    EXPECT_EQ(form.Button2->text(), "Cancelar");
    EXPECT_EQ(form.edtpassword->echoMode(), QLineEdit::Password);

    struct TCase {
        const char* Name;
        std::function<void(QDialog&)> User;
        bool Answer;
        QString Password;
    };
    // Builds a script that types a password and then ends the dialog in the given way. The ending
    // is captured by value because the returned function runs long after this call.
    auto typeThen = [&form](std::function<void()> Then) {
        return [&form, Then](QDialog&) {
            QTest::keyClicks(form.edtpassword, "geheim");
            Then();
        };
    };
    // The variable starts as "kept", so that text coming back shows that a cancel did not touch
    // it. OK with nothing typed is still an answer: true, with an empty password.
    const TCase cases[] = {
        {"OK", typeThen([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); }), true, "geheim"},
        // Closing other than by OK is Cancel, even after an earlier OK.
        {"title-bar close", typeThen([&] { form.close(); }), false, "kept"},
        {"Esc", typeThen([&] { QTest::keyClick(form.edtpassword, Qt::Key_Escape); }), false, "kept"},
        {"Cancel", typeThen([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); }), false, "kept"},
        {"OK on an empty edit", [&](QDialog&) { QTest::mouseClick(form.Button1, Qt::LeftButton); }, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ui->User = c.User;
        QString password = "kept";
        EXPECT_EQ(app.Password(QString(), QString(), password), c.Answer);
        EXPECT_EQ(password, c.Password);
        // Nothing typed may stay in the edit, or the next case would type after it and hand out
        // "geheimgeheim".
        EXPECT_TRUE(form.edtpassword->text().isEmpty()); // cleared after every use
    }
    SetUiServices(std::move(previous));
}

// ---- Dropped files and the tool bar's edits ----

TEST(ViewerApp, DropOpensOnlyAFirstFileNamedPdf)
{
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    const QString source = QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"));
    // All three copies are real PDF files, so whether one opens depends on its name and place in
    // the list alone.
    for (const char* name : {"UPPER.PDF", "report.pdf.bak", "later.pdf"})
        ASSERT_TRUE(QFile::copy(source, dir + "/" + name));
    QFile text(dir + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a PDF");
    text.close();

    struct TCase {
        const char* Name;
        QStringList Files;
        QString Title;
    };
    // Only the first name counts: with notes.txt in front nothing opens, although later.pdf
    // follows. The test of the name ignores case and finds .pdf anywhere in it, so report.pdf.bak
    // is taken.
    const TCase cases[] = {
        {"first in capitals", {"UPPER.PDF", "notes.txt", "later.pdf"}, "Halvenor - UPPER.PDF"},
        {"first is a text file", {"notes.txt", "later.pdf"}, "Halvenor 4.0"},
        {"name contains .pdf", {"report.pdf.bak"}, "Halvenor - report.pdf.bak"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qvtest::TScopedRecordingUi ui;
        TfrmPDFViewerDemo form;
        form.show();
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : c.Files)
            urls << QUrl::fromLocalFile(dir + "/" + f);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // The drag is accepted in every case, even with the text file first; what opens is decided
        // at the drop.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        EXPECT_EQ(form.windowTitle(), c.Title);
        // A dropped file that is not taken is passed over without a message.
        EXPECT_TRUE(ui->Messages.empty());
    }
}

TEST(ViewerApp, PageAndZoomEdits)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    QLineEdit* page = form.EdtGotoPage();
    QLineEdit* zoom = form.edZoom();
    EXPECT_EQ(page->text(), "1");
    // The viewer may hold a fraction while the edit shows a whole number, so the expected text
    // goes through the same rounding.
    EXPECT_EQ(zoom->text(), QString::number(Rnd(viewer->Zoom())));

    // Only digits reach the page edit; Enter goes there and the edit follows the viewer.
    page->clear();
    QTest::keyClicks(page, "x3-");
    EXPECT_EQ(page->text(), "3");
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(viewer->CurrentPageIndex(), 3);
    EXPECT_EQ(page->text(), "3");
    // A number past either end goes to the nearest page, and the edit shows the page's number
    // even when that page was shown already.
    const std::pair<const char*, int> beyond[] = {{"0", 1}, {"0", 1}, {"9", 4}, {"99", 4}, {"2", 2}};
    // The second "0" finds page 1 already shown, so no page change can refresh the edit and its
    // text has to be rewritten to "1" all the same; "99" after "9" does this at page 4.
    for (const auto& [typed, shown] : beyond) {
        SCOPED_TRACE(typed);
        page->clear();
        QTest::keyClicks(page, typed);
        QTest::keyClick(page, Qt::Key_Return);
        EXPECT_EQ(viewer->CurrentPageIndex(), shown);
        EXPECT_EQ(page->text(), QString::number(shown));
    }
    // A page in the middle, so the failed conversions below cannot be mistaken for a jump to
    // either end.
    viewer->GoToPage(3, 0, 0);

    // An empty page number is the conversion error, shown and nothing else.
    page->clear();
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_EQ(ui->Messages.size(), 1u);
    EXPECT_EQ(ui->Messages[0].toStdString(), "'' is not a valid integer value");
    EXPECT_EQ(viewer->CurrentPageIndex(), 3);
    // So is one beyond the integers.
    QTest::keyClicks(page, "99999999999");
    QTest::keyClick(page, Qt::Key_Return);
    // 99999999999 is more than 2147483647, the largest 32-bit integer, so the conversion fails; a
    // number such as 99 converts and is then brought down to the last page.
    ASSERT_EQ(ui->Messages.size(), 2u);
    EXPECT_EQ(ui->Messages[1].toStdString(), "'99999999999' is not a valid integer value");
    EXPECT_EQ(viewer->CurrentPageIndex(), 3);
    ui->Messages.pop_back(); // the zoom cases below count from the first message

    struct TCase {
        const char* Keys;
        double Zoom;    // after Enter
        // A running total: the list is not cleared between cases, so it stays at 1 until the last
        // case adds its own message.
        size_t Messages;
    };
    // The order matters, as a failed conversion keeps the zoom of the case before: "7a5" loses its
    // letter and sets 75, and "1.2.3", made of keys the edit does let through, leaves that 75.
    const TCase cases[] = {
        {"150", 150, 1},
        {"", 100, 1},       // Enter on an empty text: 100
        {"7a5", 75, 1},     // the letter is discarded
        {"1.2.3", 75, 2},   // not a number: the error, the zoom stays
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        zoom->clear();
        QTest::keyClicks(zoom, c.Keys);
        QTest::keyClick(zoom, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(viewer->Zoom(), c.Zoom);
        EXPECT_EQ(ui->Messages.size(), c.Messages);
    }
    EXPECT_EQ(zoom->text(), "1.2.3"); // a failed conversion leaves the edit as typed
    EXPECT_EQ(ui->Messages.back().toStdString(), "'1.2.3' is not a valid floating point value");

    // Leaving an empty zoom edit changes nothing.
    zoom->clear();
    QFocusEvent out(QEvent::FocusOut);
    // Sent straight to the edit, so its handling of a lost focus runs while the real focus stays
    // where it is.
    QApplication::sendEvent(zoom, &out);
    // Enter on an empty edit gave 100 above; merely leaving it keeps the 75.
    EXPECT_DOUBLE_EQ(viewer->Zoom(), 75);
    EXPECT_EQ(ui->Messages.size(), 2u);
}

// The status bar shows what drawing the page shown said, and is empty on a page that said nothing
// and once another document shows.
TEST(ViewerApp, StatusBarShowsTheNotesOfThePageShown)
{
    // Walks through pages with and without notes. A note belongs to the page on show, so it has to
    // disappear and return as the pages change.
    qvtest::TScopedRecordingUi ui;
    const std::string file = qvtest::DataFile("picture-notes-pages.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    TfrmPDFViewerDemo form;
    form.resize(900, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QLabel* notes = form.lblPageNotes();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(form.statusBar()->isVisible());
    EXPECT_TRUE(notes->text().isEmpty());
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(file)));
    // The part that both notes have in common; the page, the picture and the number of times go in
    // front of it.
    const QString limits = QStringLiteral(": a picture has at most 4294967296 pixels, 67108864 a side");
    const QString first = "Page 1: picture 5 0 R left out" + limits;
    // The note comes from drawing the page, which may end after the open has returned, so events
    // are served until it is there.
    EXPECT_TRUE(qvtest::ServeUntil([&] { return notes->text() == first; })) << notes->text().toStdString();
    EXPECT_EQ(notes->toolTip(), notes->text());
    // Page 2 has no note and must clear the one from page 1; page 1 comes again at the end to show
    // that its note returns. On page 3 the same note, met twice, is shown once with a count.
    const std::pair<int, QString> pages[] = {
        {2, QString()}, {3, "Page 3: picture 6 0 R left out (2 times)" + limits}, {1, first}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.first);
        form.qvPDFViewer1()->GoToPage(p.first, 0, 0);
        ASSERT_EQ(form.qvPDFViewer1()->CurrentPageIndex(), p.first);
        EXPECT_TRUE(qvtest::ServeUntil([&] { return notes->text() == p.second; })) << notes->text().toStdString();
    }
    // A long note does not widen the window: the bar asks for no room of its own.
    EXPECT_LT(form.statusBar()->minimumSizeHint().width(), 100) << notes->fontMetrics().horizontalAdvance(notes->text());
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
    // Checked without serving events: the old document's note has to be gone as soon as the open
    // returns.
    EXPECT_TRUE(notes->text().isEmpty());
}

// ---- Window placement ----

TEST(ViewerApp, WindowPlacementIsKeptBetweenRuns)
{
    // Each block with a form in it is one run of the program: the placement is read when the form
    // is made and written when it is destroyed. The blocks build on the file that the one before
    // left, so their order matters.
    qvtest::TScopedRecordingUi ui;
    const QString file = TfrmPDFViewerDemo::PlacementFile();
    EXPECT_TRUE(file.endsWith("/velquor.conf")) << file.toStdString();
    // Forms made earlier write this file too, so it is removed to get a start without any stored
    // placement.
    QFile::remove(file);
    QSize stored;
    {
        TfrmPDFViewerDemo first;
        stored = first.size(); // no placement yet: the form's own size
        EXPECT_FALSE(QFile::exists(file)) << "reading created the file";
        first.resize(700, 400);
        first.move(30, 40);
        // Set after the size and the place: what is stored has to be the normal rectangle, 700 ×
        // 400 at 30, 40, and not the one of the maximised window.
        first.setWindowState(Qt::WindowMaximized);
    }
    // The form's own size is over 1000 wide; like a stored size it is no bigger than the screen
    // (800 × 800 here).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(stored.width(), screen.width());
    EXPECT_LE(stored.height(), screen.height());
    // On a screen 800 wide the minimum is 800, and together with the upper bound above the width
    // has to be exactly that; from 1000 up the lower bound stays at 1000.
    EXPECT_GE(stored.width(), std::min(1000, screen.width()));
    // The width a form is expected to fall back on when the file holds none that can be used.
    const int storedWidth = std::min(stored.width(), screen.width());
    {
        const QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.value("Width").toInt(), 700);
        EXPECT_EQ(written.value("Height").toInt(), 400);
        EXPECT_EQ(written.value("Left").toInt(), 30);
        EXPECT_EQ(written.value("Top").toInt(), 40);
        // 2 stands for maximised; the cases below use 1 for minimised and 0 for normal.
        EXPECT_EQ(written.value("State").toInt(), 2);
    }
    {
        TfrmPDFViewerDemo second; // starts maximised over the restored rectangle
        EXPECT_TRUE(second.windowState().testFlag(Qt::WindowMaximized));
        // The rectangle to which the maximised window would return, which is the stored one.
        EXPECT_EQ(second.normalGeometry(), QRect(30, 40, 700, 400));
    }

    struct TCase {
        const char* Name;
        // Variants, so that the file can also be given a text where a number belongs.
        QVariant Width, State;
        QSize Size;
        Qt::WindowState Expected;
    };
    const TCase cases[] = {
        {"minimised", 640, 1, QSize(640, 400), Qt::WindowMinimized},
        {"normal", 640, 0, QSize(640, 400), Qt::WindowNoState},
        {"a width that is no number", "wide", 0, QSize(storedWidth, 400), Qt::WindowNoState},
        {"a negative width", -5, 0, QSize(storedWidth, 400), Qt::WindowNoState},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // QSettings writes its values at the latest when it is destroyed, so this block has to
            // end before the form reads the file.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue("Width", c.Width);
            settings.setValue("Height", 400);
            settings.setValue("State", c.State);
        }
        TfrmPDFViewerDemo form;
        EXPECT_EQ(form.size(), c.Size);
        EXPECT_EQ(form.windowState(), Qt::WindowStates(c.Expected));
        // Brings a minimised form back to normal before its destructor stores the placement.
        form.setWindowState(Qt::WindowNoState);
    }

    // Closed minimised: State 1, and the next start is minimised over the same rectangle.
    {
        TfrmPDFViewerDemo form;
        // The form starts in the state that the file holds; it is made normal first so that the
        // size and place set next are those of the normal rectangle.
        form.setWindowState(Qt::WindowNoState);
        form.resize(500, 300);
        form.move(20, 10);
        form.setWindowState(Qt::WindowMinimized);
    }
    {
        const QSettings written(file, QSettings::IniFormat);
        EXPECT_EQ(written.value("State").toInt(), 1);
        TfrmPDFViewerDemo form;
        // Size and place have to survive although the window was minimised when they were stored.
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
        EXPECT_EQ(form.normalGeometry(), QRect(20, 10, 500, 300));
    }

    // A placement out of every screen (a vanished monitor, a broken file) is brought back onto it.
    struct TClamp {
        const char* Name;
        int Width, Height, Left, Top;
    };
    // The first case has sizes that no window can have, the next two have usable sizes out of
    // sight, and the last is far larger than any screen here.
    const TClamp clamps[] = {
        {"sizes below one", -5, -5, 10, 10},
        {"far right and below", 600, 400, 10000, 10000},
        {"far left and above", 600, 400, -10000, -10000},
        {"bigger than the screen", 100000, 100000, 0, 0},
    };
    for (const TClamp& c : clamps) {
        SCOPED_TRACE(c.Name);
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue("Width", c.Width);
            settings.setValue("Height", c.Height);
            settings.setValue("Left", c.Left);
            settings.setValue("Top", c.Top);
            settings.setValue("State", 0);
        }
        TfrmPDFViewerDemo form;
        const QRect placed(form.pos(), form.size());
        // The whole window has to be inside, not just a corner: on a screen from 0 to 800 a window
        // 600 wide must start between 0 and 200, whatever the file says.
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                             << placed.height();
        EXPECT_GT(placed.width(), 0);
        EXPECT_GT(placed.height(), 0);
    }
}

// Drives the viewer by its tool bar and then by its menus and reads the effect back from the
// viewer, from the edits and from the pressed buttons.
TEST(ViewerApp, ToolBarAndViewMenuDriveTheViewer)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    auto click = [&form](const char* Command) {
        // A failed ASSERT in a lambda leaves only the lambda: a missing button is reported and the
        // test goes on with its next step.
        QToolButton* b = form.ToolButton(Command);
        ASSERT_NE(b, nullptr) << Command;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    EXPECT_EQ(form.View1()->title(), "&Vista");
    // The type a new document starts with is not fixed here: whichever the viewer has, the button
    // that belongs to it has to be down.
    EXPECT_TRUE(form.ToolButton(viewer->ZoomType() == sztFitWidth ? "FitWidth" : "ActualSize")->isChecked());

    click("Last");
    EXPECT_EQ(viewer->CurrentPageIndex(), 4);
    EXPECT_EQ(form.EdtGotoPage()->text(), "4");
    click("Prior");
    EXPECT_EQ(viewer->CurrentPageIndex(), 3);
    click("First");
    EXPECT_EQ(viewer->CurrentPageIndex(), 1);
    click("Next");
    EXPECT_EQ(viewer->CurrentPageIndex(), 2);

    click("ActualSize");
    EXPECT_EQ(viewer->ZoomType(), sztActualSize);
    EXPECT_DOUBLE_EQ(viewer->Zoom(), 100);
    EXPECT_TRUE(form.ToolButton("ActualSize")->isChecked());
    EXPECT_FALSE(form.ToolButton("FitWidth")->isChecked());
    click("ZoomIn");
    EXPECT_GT(viewer->Zoom(), 100);
    EXPECT_EQ(form.edZoom()->text(), QString::number(Rnd(viewer->Zoom())));
    // Twice, since one step out may only undo the step in and end at 100 again; the second has to
    // go below it.
    click("ZoomOut");
    click("ZoomOut");
    EXPECT_LT(viewer->Zoom(), 100);
    click("RotateClockwise90");
    // The turn is a state of the viewer, read back as the angle it draws with.
    EXPECT_EQ(viewer->RotationAngle(), raCW90);

    // The menu's items go through the same commands.
    ASSERT_TRUE(form.View1()->actions().contains(form.MenuItem("FirstPage1")));
    form.MenuItem("FirstPage1")->trigger();
    EXPECT_EQ(viewer->CurrentPageIndex(), 1);
    QMenu* types = form.View1()->findChild<QMenu*>("ZoomType1");
    ASSERT_NE(types, nullptr);
    // MenuItem() finds an item by name wherever it is, so its place in this menu is checked
    // separately.
    ASSERT_TRUE(types->actions().contains(form.MenuItem("FitPage1")));
    form.MenuItem("FitPage1")->trigger();
    EXPECT_EQ(viewer->ZoomType(), sztFitPage);
    EXPECT_TRUE(form.ToolButton("FitPage")->isChecked());
    EXPECT_TRUE(ui->Messages.empty());
}

// Saves over the file that is open, so the document has to be written out, take the place of its
// own source and be loaded again, with the form unchanged to the user.
TEST(ViewerApp, SaveWritesTheDocumentOverItsFileAndLoadsItAgain)
{
    const std::string dir = qvtest::MakeTempDir();
    const QString file = QString::fromStdString(dir + "/doc.pdf");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(qvtest::CorpusFile("files/sample-habibi-rotated.pdf")), file));
    // QFile::copy takes over the permissions of its source, so a copy of a read-only file could
    // not be written without this.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Reads the file from disk at each call; a file that cannot be opened gives an empty array.
    // That the result is a whole PDF is for the qpdf check at the end to tell.
    auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = bytes();

    auto scripted = std::make_unique<TScriptedUi>();
    TScriptedUi* ui = scripted.get();
    auto previous = SetUiServices(std::move(scripted));
    {
        TfrmPDFViewerDemo form;
        form.show();
        ASSERT_TRUE(form.OpenFile(file));
        EXPECT_EQ(form.Save1()->shortcut(), QKeySequence("Ctrl+S"));

        // A save over the file shows no settings dialog.
        ui->User = [](QDialog& D) { D.reject(); };
        // Should a dialog come up after all, the script rejects it; an abandoned save would leave
        // the file as it was, and the comparison of the bytes would show it.
        form.Save1()->trigger();
        EXPECT_TRUE(ui->Calls.empty());
        EXPECT_TRUE(ui->Messages.empty());
        EXPECT_NE(bytes(), original);
        EXPECT_TRUE(form.qvPDFDocument1()->GetIsLoaded());
        EXPECT_EQ(form.qvPDFDocument1()->GetPageCount(), 4);
        EXPECT_EQ(form.windowTitle(), "Halvenor - doc.pdf");
    }
    // Comes after the block, so the form is gone before the services it uses are replaced.
    SetUiServices(std::move(previous));
    std::string out;
    EXPECT_EQ(0, qvtest::RunCommand("qpdf --check " + qvtest::ShellQuote(file.toStdString()), &out)) << out;
}

TEST(ViewerApp, SaveAsPrintAndViewerModesFromTheMenus)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string printed = dir + "/printed.pdf", saved = dir + "/copy.pdf";
    // Every job goes to this file, the print dialog answered unshown.
    qputenv("QV_PRINT_FILE", QByteArray::fromStdString(printed));
    // Done after the variable is set: the printer in use until now is taken out and kept, so the
    // job cannot go through one made earlier. It is put back at the end.
    auto previousPrinter = SetPrinter(nullptr);
    auto scripted = std::make_unique<TScriptedUi>();
    TScriptedUi* ui = scripted.get();
    auto previousUi = SetUiServices(std::move(scripted));
    {
        TfrmPDFViewerDemo form;
        form.show();
        ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
        TqvPDFViewer* viewer = form.qvPDFViewer1();
        EXPECT_EQ(form.SaveAs1()->text(), "Guardar &como...");
        // The same keys select all the text in an edit, so an edit with the focus has to keep
        // Ctrl+A for itself; PageAndZoomEditsKeepTheirEditingKeys checks that.
        EXPECT_EQ(form.SaveAs1()->shortcut(), QKeySequence("Ctrl+A"));
        EXPECT_EQ(form.Print1()->text(), "&Imprimir");
        EXPECT_EQ(form.Print1()->shortcut(), QKeySequence("Ctrl+P"));
        EXPECT_EQ(form.ViewerMode1()->title(), "&Modo de vista");

        // The view turned for the print leaves the document's pages as they were.
        viewer->RotateClockwise90();
        form.Print1()->trigger();
        EXPECT_TRUE(viewer->Printed);
        EXPECT_FALSE(form.qvPDFDocument1()->GetModified());
        std::string out;
        ASSERT_EQ(0, qvtest::RunCommand("pdfinfo " + qvtest::ShellQuote(printed), &out)) << out;
        // The blanks are the column padding of pdfinfo; the line end keeps 4 from matching 40.
        EXPECT_NE(out.find("Pages:           4\n"), std::string::npos) << out;

        ui->FileNames.push_back(QString::fromStdString(saved));
        // The settings dialog of the save is accepted as it stands.
        ui->User = [](QDialog& D) { D.accept(); };
        // Takes the queued file name first and then the settings dialog, so both answers have to
        // be in place before the click.
        QTest::mouseClick(form.ToolButton("FileSaveAs"), Qt::LeftButton);
        ASSERT_EQ(0, qvtest::RunCommand("qpdf --check " + qvtest::ShellQuote(saved), &out)) << out;

        // Hand comes last because a new form starts in that mode: like this each item has to
        // change the mode and cannot pass by leaving it alone.
        const std::pair<const char*, TqvViewerMode> modes[] = {
            {"Select1", vmSelect}, {"ZoomIn2", vmZoom}, {"Snapshot1", vmSnapshot}, {"Hand1", vmHand}};
        for (const auto& [name, mode] : modes) {
            QAction* a = form.MenuItem(name);
            ASSERT_NE(a, nullptr) << name;
            a->trigger();
            EXPECT_EQ(viewer->ViewerMode(), mode) << name;
            EXPECT_TRUE(a->isChecked()) << name;
        }
        EXPECT_EQ(form.MenuItem("Select1")->text(), QString::fromUtf8("Herramienta de &selección"));
        EXPECT_TRUE(ui->Messages.empty());
    }
    // The form is already destroyed here. The services, the printer and the environment are shared
    // by the whole process, so all three are put back for the tests that follow.
    SetUiServices(std::move(previousUi));
    SetPrinter(std::move(previousPrinter));
    qunsetenv("QV_PRINT_FILE");
}

// Sends the zoom keys to whatever has the focus after a click, as a keyboard does, and not to the
// viewer directly: a page surface that kept them to itself would fail here.
TEST(ViewerApp, ZoomKeysReachTheViewerAfterAClickOnThePage)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    // The widget in the middle of the viewer is taken as the page; null would mean that no page is
    // shown.
    QWidget* page = viewer->childAt(viewer->width() / 2, viewer->height() / 2);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const double before = viewer->Zoom();
    QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(viewer->Zoom(), before) << focus->metaObject()->className();
    const double out = viewer->Zoom();
    // Asked again, because the zoom may have replaced the widget that had the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(viewer->Zoom(), out);
}

// A file that does not open, whichever way it comes (Ctrl+O, the open button, a drop) and
// whatever the reason, gets its message (none for a password prompt the user cancelled) and leaves
// the document shown as it was: its name, its page and turn, its page count and its commands. The
// next file opens as usual.
TEST(ViewerApp, AFailedOpenLeavesTheShownDocumentAsItWas)
{
    const QString fourPages = QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    const QString dir = QString::fromStdString(qvtest::MakeTempDir());
    // Named so that a drop takes it too.
    const QString text = dir + "/notes.pdf.txt";
    {
        // The file is closed at the end of this block, so its text is on disk before anything
        // tries to load it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Plain text, not a PDF.\n");
    }
    std::string notAPdf;
    {
        // Learns the toolkit's text for such a file by loading it without a form, with services of
        // its own that are gone before the form is made.
        qvtest::TScopedRecordingUi quiet;
        TqvPDFDocument doc;
        try {
            doc.LoadFromFile(text.toStdString());
        } catch (const std::exception& e) {
            notAPdf = e.what();
        }
    }
    ASSERT_FALSE(notAPdf.empty()) << "the toolkit should refuse a text file";
    const QString noPages = QString::fromStdString(qvtest::CorpusFile("files/pdfjs-poppler-395-0-fuzzed.pdf"));
    const QString unsupported = QString::fromStdString(Encrypted("aes-256-unsupported.pdf"));
    const QString aes128 = QString::fromStdString(Encrypted("aes-128.pdf"));
    const QString missing = dir + "/missing.pdf";
    enum TRoute { rCtrlO, rButton, rDrop };
    struct TFile {
        const char* Name;
        QString File;
        QString Password; // answered at the prompt; empty: the prompt is cancelled
        std::vector<QString> Messages;
    };
    // For the unsupported file the empty list is no expectation: the check below counts its
    // message instead. For the cancelled password it is one: no message may come.
    const TFile files[] = {
        {"a text file", text, "", {QString::fromStdString(notAPdf)}},
        {"a file without pages", noPages, "", {"No Page Entry in Catalog"}},
        {"unsupported encryption", unsupported, "user", {}}, // the toolkit's text, checked by count
        {"password cancelled", aes128, "", {}},
        {"no such file", missing, "", {"File Not Found"}},
    };
    const std::pair<const char*, TRoute> routes[] = {{"Ctrl+O", rCtrlO}, {"open button", rButton}, {"drop", rDrop}};
    // Three routes by five files: each of the 15 pairs gets a form and a recorder of its own, so
    // no refusal can influence another.
    for (const auto& [routeName, route] : routes) {
        for (const TFile& f : files) {
            SCOPED_TRACE(std::string(routeName) + ", " + f.Name);
            qvtest::TScopedRecordingUi ui;
            TfrmPDFViewerDemo form;
            form.show();
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            ASSERT_TRUE(form.OpenFile(fourPages));
            TqvPDFViewer* viewer = form.qvPDFViewer1();
            // A page and a turn that a fresh document would not have, so a view that was reset by
            // the failed open is noticed.
            viewer->GoToPage(3, 0, 0);
            viewer->RotateClockwise90();
            QApplication::processEvents();
            ASSERT_EQ(form.EdtGotoPage()->text(), "3");
            if (!f.Password.isEmpty())
                ui->Passwords.push_back(f.Password);
            switch (route) {
            case rCtrlO:
                // Queued before the key, since the dialog takes its answer while the key press is
                // still being handled.
                ui->FileNames.push_back(f.File);
                QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
                break;
            case rButton:
                ui->FileNames.push_back(f.File);
                QTest::mouseClick(form.ToolButton("FileOpen"), Qt::LeftButton);
                break;
            case rDrop:
                // Hands the path straight to the form's own drop handling, without the drag
                // events.
                form.AcceptFiles({f.File});
                break;
            }
            // Lets anything that the failed open posted run first, so a late change to the title
            // or the commands is seen too.
            QApplication::processEvents();
            if (route != rDrop)
                EXPECT_EQ(ui->Calls.at(0), "open:Open");
            // Only the number is checked here;
            // UnsupportedEncryptionShowsTheToolkitsMessageAndRunsOn compares the text itself.
            if (f.File == unsupported)
                EXPECT_EQ(ui->Messages.size(), 1u);
            else
                EXPECT_EQ(ui->Messages, f.Messages);
            EXPECT_TRUE(form.qvPDFDocument1()->GetIsLoaded());
            EXPECT_EQ(form.qvPDFDocument1()->GetFileName(), fourPages.toStdString());
            EXPECT_EQ(form.qvPDFDocument1()->GetPageCount(), 4);
            EXPECT_TRUE(viewer->Active());
            EXPECT_EQ(viewer->CurrentPageIndex(), 3);
            EXPECT_EQ(viewer->RotationAngle(), raCW90);
            // The viewer could be active and still empty; a widget in its middle shows that the
            // page is there.
            EXPECT_NE(viewer->childAt(viewer->width() / 2, viewer->height() / 2), nullptr) << "no page shown";
            EXPECT_EQ(form.windowTitle(), "Halvenor - sample-pdflatex-4-pages.pdf");
            EXPECT_EQ(form.EdtGotoPage()->text(), "3");
            EXPECT_EQ(form.lblpageCount()->text(), " de 4");
            for (const char* item : {"Save1", "SaveAs1", "Print1", "NextPage1", "FirstPage1", "Clear1", "ZoomIn1"})
                EXPECT_TRUE(form.MenuItem(item)->isEnabled()) << item;
            for (const char* button : {"PrintDoc", "Prior", "Next", "ZoomOut", "RotateClockwise90"})
                EXPECT_TRUE(form.ToolButton(button)->isEnabled()) << button;
            EXPECT_TRUE(form.Find1()->isEnabled());
            EXPECT_TRUE(form.EdtGotoPage()->isEnabled());
            EXPECT_TRUE(form.edZoom()->isEnabled());
            // The next file opens, at its first page, unturned.
            ui->Passwords.push_back("user");
            // One of the cases is the cancelled prompt for this very file: with a password it has
            // to open now, so the cancel may not be remembered.
            EXPECT_TRUE(form.OpenFile(aes128));
            EXPECT_EQ(form.windowTitle(), "Halvenor - aes-128.pdf");
            EXPECT_EQ(viewer->CurrentPageIndex(), 1);
            EXPECT_EQ(viewer->RotationAngle(), ra0);
            EXPECT_EQ(form.EdtGotoPage()->text(), "1");
            EXPECT_EQ(form.lblpageCount()->text(), " de 4");
        }
    }
}

// Runs key sequences in the two edits and compares text and cursor. It guards against keys being
// taken by the form's shortcuts or thrown out by the filter that keeps letters away.
TEST(ViewerApp, PageAndZoomEditsKeepTheirEditingKeys)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    struct TCase {
        const char* Name;
        QLineEdit* Edit;
        QString Start;
        std::function<void(QLineEdit*)> Keys;
        QString Text;
        // Checked besides the text, because a wrong cursor would put the next digit in the wrong
        // place.
        int Cursor;
    };
    // Makes a function that presses the listed keys one after the other. The list is copied into
    // it, as the function runs only later, from the table of cases.
    auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> List) {
        return [List](QLineEdit* E) {
            for (const auto& [key, modifiers] : List)
                QTest::keyClick(E, key, modifiers);
        };
    };
    auto typed = [](const char* Text) { return [Text](QLineEdit* E) { QTest::keyClicks(E, Text); }; };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // First case: the cursor starts behind "123", two steps left put it after the 1, and the 4
    // goes in there: "1423" with the cursor at 2. In the zoom edit a dot is allowed and e is not,
    // so a number with an exponent cannot be typed.
    const TCase cases[] = {
        {"Left twice, then a digit", form.EdtGotoPage(), "123",
         keys({{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_4, none}}), "1423", 2},
        {"Home, Delete", form.EdtGotoPage(), "123",
         keys({{Qt::Key_Home, none}, {Qt::Key_Delete, none}}), "23", 0},
        {"Home, Right, End, Backspace", form.EdtGotoPage(), "123",
         keys({{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_End, none}, {Qt::Key_Backspace, none}}), "12", 2},
        {"Ctrl+A selects all, a digit replaces it", form.EdtGotoPage(), "123",
         keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_2, none}}), "2", 1},
        {"letters, dot and signs are not typed", form.EdtGotoPage(), "1", typed("a.-+ 2"), "12", 2},
        {"zoom: Home, Delete, Right, a dot", form.edZoom(), "125",
         keys({{Qt::Key_Home, none}, {Qt::Key_Delete, none}, {Qt::Key_Right, none}, {Qt::Key_Period, none}}), "2.5", 2},
        {"zoom: End, Left, Backspace", form.edZoom(), "125",
         keys({{Qt::Key_End, none}, {Qt::Key_Left, none}, {Qt::Key_Backspace, none}}), "15", 1},
        {"zoom: Ctrl+A, digits", form.edZoom(), "125",
         keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_8, none}, {Qt::Key_0, none}}), "80", 2},
        {"zoom: letters and signs are not typed", form.edZoom(), "1", typed("x,-5e"), "15", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Edit->setFocus();
        // setText() puts the cursor behind the last character; the cases that start with Left
        // count from there.
        c.Edit->setText(c.Start);
        c.Keys(c.Edit);
        EXPECT_EQ(c.Edit->text(), c.Text);
        EXPECT_EQ(c.Edit->cursorPosition(), c.Cursor);
    }
    // Ctrl+A in an edit is the edit's: no save dialog was asked for.
    EXPECT_TRUE(ui->Calls.empty());

    // Tab leaves either edit; leaving the zoom edit applies its zoom.
    for (QLineEdit* edit : {form.EdtGotoPage(), form.edZoom()}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        // In the page edit 80 is past the last page; leaving it may not bring up a message, which
        // the last check covers. In the zoom edit it is the zoom expected below.
        edit->setText("80");
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), edit);
    }
    EXPECT_DOUBLE_EQ(viewer->Zoom(), 80);
    EXPECT_TRUE(ui->Messages.empty());
}

TEST(ViewerApp, ShownWindowComesBackWhereItWasLeft)
{
    // The offscreen windows have a frame of their own, as under a window manager: a start that
    // read the client's place as the frame's would come back lower and further right.
    qvtest::TScopedRecordingUi ui;
    // Removes what earlier forms stored, so that run 0 starts without a placement.
    QFile::remove(TfrmPDFViewerDemo::PlacementFile());
    QRect left, leftFrame;
    // Run 0 places the window and stores it as the form is destroyed; runs 1 to 3 have to find it
    // there again. Several runs, since a shift by the frame would add up from start to start.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        TfrmPDFViewerDemo form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (run == 0) {
            form.resize(700, 400);
            form.move(10, 20);
            QApplication::processEvents();
            // geometry() is the window without its frame and frameGeometry() the window with it;
            // both are kept, as mixing them up is what the test is after.
            left = form.geometry();
            leftFrame = form.frameGeometry();
            // Without a frame both corners would be the same, and the test could not tell one
            // reading of the place from the other.
            ASSERT_NE(left.topLeft(), leftFrame.topLeft()) << "no frame";
            // A window partly off the screen would be moved back at the next start, and the place
            // would then differ for another reason.
            ASSERT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(leftFrame));
            continue;
        }
        EXPECT_EQ(form.geometry(), left);
        EXPECT_EQ(form.frameGeometry(), leftFrame);
    }
}

// ---- Another file, jumps, the password dialog's focus, the zoom edit's bad values ----

TEST(ViewerApp, AnotherFileStartsAtItsFirstPageUnturned)
{
    // A long document, a short one and one that is refused, opened in this order, so that each
    // open has the page and turn of another to get rid of or to keep.
    const QString big = QString::fromStdString(qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf"));
    const QString four = QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    const QString refused = QString::fromStdString(Encrypted("aes-256-unsupported.pdf"));
    struct TCase {
        const char* Name;
        // Form and recorder are parameters because each case makes its own, after this table has
        // been built.
        std::function<void(TfrmPDFViewerDemo&, qvtest::TRecordingUiServices&, const QString&)> Open;
    };
    const TCase cases[] = {
        {"Open item",
         [](TfrmPDFViewerDemo& Form, qvtest::TRecordingUiServices& Ui, const QString& File) {
             Ui.FileNames.push_back(File);
             Form.Open1()->trigger();
         }},
        {"dropped", [](TfrmPDFViewerDemo& Form, qvtest::TRecordingUiServices&,
                       const QString& File) { Form.AcceptFiles({File}); }},
        {"command line path", [](TfrmPDFViewerDemo& Form, qvtest::TRecordingUiServices&,
                                 const QString& File) { Form.OpenFile(File); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qvtest::TScopedRecordingUi ui;
        TfrmPDFViewerDemo form;
        form.show();
        TqvPDFViewer* viewer = form.qvPDFViewer1();
        ASSERT_TRUE(form.OpenFile(big));
        const int pages = form.qvPDFDocument1()->GetPageCount();
        // The last page of this file then lies far past the four of the next, so a page number
        // carried over could not even exist there.
        ASSERT_GT(pages, 100);
        // Turned, fit page, at the last page.
        viewer->RotateClockwise90();
        form.MenuItem("FitPage1")->trigger();
        form.MenuItem("LastPage1")->trigger();
        ASSERT_EQ(viewer->CurrentPageIndex(), pages);
        // The same document shown again keeps its page and turn.
        viewer->SetActive(false);
        // Switching the viewer off and on brings back the same document; only another open starts
        // at the first page.
        viewer->SetActive(true);
        EXPECT_EQ(viewer->CurrentPageIndex(), pages);
        EXPECT_EQ(viewer->RotationAngle(), raCW90);

        c.Open(form, *ui, four);
        EXPECT_EQ(form.windowTitle(), "Halvenor - sample-pdflatex-4-pages.pdf");
        EXPECT_EQ(viewer->CurrentPageIndex(), 1);
        // Page 1 alone would not do, as the view could still be scrolled down within it.
        EXPECT_EQ(viewer->VScrollPos(), 0);
        EXPECT_EQ(form.EdtGotoPage()->text(), "1");
        EXPECT_EQ(viewer->RotationAngle(), ra0);
        // Unlike the page and the turn, the zoom type carries over to the next file.
        EXPECT_EQ(viewer->ZoomType(), sztFitPage);
        EXPECT_TRUE(form.ToolButton("FitPage")->isChecked());

        // A refused file between two opens leaves the document shown at its page and turn, and
        // nothing of them for the next.
        form.MenuItem("LastPage1")->trigger();
        viewer->RotateClockwise90();
        // No password is queued, and a cancelled prompt gives no message; the one message expected
        // means that the file is refused before any prompt.
        c.Open(form, *ui, refused);
        EXPECT_EQ(ui->Messages.size(), 1u);
        EXPECT_TRUE(viewer->Active());
        EXPECT_EQ(viewer->CurrentPageIndex(), 4);
        EXPECT_EQ(viewer->RotationAngle(), raCW90);
        // This is the file already shown: opening it again starts it at page 1 and unturned all
        // the same.
        c.Open(form, *ui, four);
        EXPECT_EQ(viewer->CurrentPageIndex(), 1);
        EXPECT_EQ(viewer->RotationAngle(), ra0);
        EXPECT_EQ(viewer->ZoomType(), sztFitPage);
    }
}

// For each way of jumping the focus is first put on the page shown. That widget goes away with the
// jump, and the focus has to stay in the viewer rather than get lost.
TEST(ViewerApp, KeysStayWithTheViewerAfterAJump)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    // Presses the key where the focus is, as a keyboard would. On null the ASSERT leaves only this
    // lambda; the page checks that follow then fail as well.
    auto pressOnFocus = [](Qt::Key Key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus";
        QTest::keyClick(focus, Key);
    };
    struct TCase {
        const char* Name;
        int From;
        std::function<void()> Jump;
        int To;
        Qt::Key Key;
        int Then;
    };
    // Each jump ends at one end of the four pages and the key then goes one page back in: End from
    // 1 gives 4, and PageUp there 3; Home from 4 gives 1, and PageDown there 2.
    const TCase cases[] = {
        {"End", 1, [&] { pressOnFocus(Qt::Key_End); }, 4, Qt::Key_PageUp, 3},
        {"Home", 4, [&] { pressOnFocus(Qt::Key_Home); }, 1, Qt::Key_PageDown, 2},
        {"tool bar first", 4, [&] { QTest::mouseClick(form.ToolButton("First"), Qt::LeftButton); }, 1,
         Qt::Key_PageDown, 2},
        {"tool bar last", 1, [&] { QTest::mouseClick(form.ToolButton("Last"), Qt::LeftButton); }, 4,
         Qt::Key_PageUp, 3},
        {"Primera", 4, [&] { form.MenuItem("FirstPage1")->trigger(); }, 1, Qt::Key_PageDown, 2},
        {"Última", 1, [&] { form.MenuItem("LastPage1")->trigger(); }, 4, Qt::Key_PageUp, 3},
        {"page edit", 1,
         [&] {
             form.EdtGotoPage()->setFocus();
             form.EdtGotoPage()->clear();
             QTest::keyClicks(form.EdtGotoPage(), "4");
             QTest::keyClick(form.EdtGotoPage(), Qt::Key_Return);
         },
         4, Qt::Key_PageUp, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        viewer->GoToPage(c.From, 0, 0);
        ASSERT_EQ(viewer->CurrentPageIndex(), c.From);
        // A click on the page gives its surface the focus; the jump frees that surface.
        QWidget* page = viewer->childAt(viewer->width() / 2, viewer->height() / 2);
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
        // The condition for the case: if the page did not have the focus, the jump would have none
        // to lose.
        ASSERT_TRUE(page->hasFocus());
        c.Jump();
        ASSERT_EQ(viewer->CurrentPageIndex(), c.To);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "the keys go nowhere";
        EXPECT_TRUE(focus == viewer || viewer->isAncestorOf(focus)) << focus->metaObject()->className();
        pressOnFocus(c.Key);
        EXPECT_EQ(viewer->CurrentPageIndex(), c.Then);
        // The zoom keys too.
        const double zoom = viewer->Zoom();
        // The focus is asked for again, since turning the page may have moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_LT(viewer->Zoom(), zoom);
        // Ends the smaller zoom that the key has just set, so the next case starts like this one.
        form.MenuItem("FitWidth1")->trigger();
    }
    EXPECT_TRUE(ui->Messages.empty());
}

// Uses one dialog several times in a row. A cancel by keyboard leaves the focus on a button, and
// the next start has to put it into the edit again, or what is typed would be lost.
TEST(ViewerApp, PasswordDialogStartsInItsEditAfterACancel)
{
    auto scripted = std::make_unique<TScriptedUi>();
    TScriptedUi* ui = scripted.get();
    auto previous = SetUiServices(std::move(scripted));
    TfrmPassword form;
    TAppUiServices app(&form);
    // The keys go where the dialog's focus is, as a user's would.
    auto keys = [](QDialog& Dialog, const std::vector<Qt::Key>& Keys, const QString& Text) {
        // Waits for the dialog to be active, so that focusWidget() is the one that would get a
        // user's keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        for (Qt::Key k : Keys)
            QTest::keyClick(Dialog.focusWidget(), k);
        // Also sent when the keys before have already cancelled the dialog, so text and Enter that
        // come too late may not turn the cancel into an answer.
        QTest::keyClicks(Dialog.focusWidget(), Text);
        QTest::keyClick(Dialog.focusWidget(), Qt::Key_Return);
    };
    struct TCase {
        const char* Name;
        std::vector<Qt::Key> Keys; // before the text and Enter
        bool Answer;
    };
    // Two Tabs lead from the edit past OK to the cancel button, and Space presses it. Cancel and
    // OK alternate, so each kind of end is followed by a new start.
    const TCase cases[] = {
        {"Tab Tab Space: Cancel", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}, false},
        {"typed after a cancel, Enter", {}, true},
        {"Tab Tab Space again", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}, false},
        {"typed again, Enter", {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ui->User = [&](QDialog& Dialog) {
            // Checked before any key is sent, in every use: this is the focus that the dialog
            // gives itself.
            EXPECT_EQ(Dialog.focusWidget(), form.edtpassword);
            keys(Dialog, c.Keys, "geheim");
        };
        QString password = "kept";
        EXPECT_EQ(app.Password(QString(), QString(), password), c.Answer);
        EXPECT_EQ(password, c.Answer ? "geheim" : "kept");
    }
    SetUiServices(std::move(previous));
}

namespace {

// A message box takes the focus from where the user typed: here the page edit takes it.
class TFocusTakingUi : public qvtest::TRecordingUiServices {
public:
    // Null leaves the services as they are; otherwise the widget takes the focus before the
    // message is recorded, as a real box would while the caller is still waiting.
    QWidget* Taker = nullptr;
    qv::TModalResult Message(const QString& Text, qv::TMsgDlgType Type, qv::TMsgDlgButtons Buttons) override
    {
        if (Taker)
            Taker->setFocus(Qt::ActiveWindowFocusReason);
        return TRecordingUiServices::Message(Text, Type, Buttons);
    }
};

} // namespace

// An error box takes the focus from the edit, which then sees itself being left while its text is
// still the bad one. The text may not be converted and reported a second time because of that.
TEST(ViewerApp, ZoomEditKeepsTheLadderAndShowsAnErrorOnce)
{
    auto owned = std::make_unique<TFocusTakingUi>();
    TFocusTakingUi* ui = owned.get();
    auto previous = SetUiServices(std::move(owned));
    {
        TfrmPDFViewerDemo form;
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_TRUE(form.OpenFile(QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"))));
        // Set only after the open, and a widget of the form in this block, so it is valid no
        // longer than the form.
        ui->Taker = form.EdtGotoPage();
        TqvPDFViewer* viewer = form.qvPDFViewer1();
        QLineEdit* zoom = form.edZoom();
        struct TCase {
            const char* Keys;
            bool Leave; // Tab out of the edit rather than Enter
            // Two bounds, because the highest zoom depends on the exact size of the page;
            // elsewhere both are the same.
            double Low, High; // the zoom after
            size_t Messages;
        };
        // The order matters: "." changes nothing and so keeps the zoom of the case before, 150
        // after "150" and 1 after "0". A zoom of 0 is brought up to 1 and not refused, and leaving
        // by Tab applies or reports just as Enter does.
        const TCase cases[] = {
            {"150", false, 150, 150, 0},
            {".", false, 150, 150, 1}, // the conversion error once, not again as the box takes the focus
            {"0", false, 1, 1, 0},     // the ladder's lowest step
            {"100", false, 100, 100, 0},
            // The top step, or less where a page side would pass the largest surface: an A4 page's
            // 1123 pixels at 100 % reach 32767 at 2919 %.
            {"99999", false, 2919, 2920, 0},
            {"0", true, 1, 1, 0},
            {".", true, 1, 1, 1},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Keys) + (c.Leave ? " Tab" : " Enter"));
            // Cleared for each case, so the expected number is that of the case alone.
            ui->Messages.clear();
            zoom->setFocus();
            // Without the focus in the edit, leaving it would be no event and the case would prove
            // nothing.
            ASSERT_TRUE(zoom->hasFocus());
            zoom->clear();
            QTest::keyClicks(zoom, c.Keys);
            if (c.Leave)
                form.EdtGotoPage()->setFocus(Qt::TabFocusReason);
            else
                QTest::keyClick(zoom, Qt::Key_Return);
            EXPECT_GE(viewer->Zoom(), c.Low);
            EXPECT_LE(viewer->Zoom(), c.High);
            EXPECT_EQ(ui->Messages.size(), c.Messages);
            // The checks below are about an edit that was left after Enter; here leaving it was
            // the test itself.
            if (c.Leave)
                continue;
            // A zoom taken by Enter gives the keys back to the viewer, as the page edit does.
            if (c.Messages == 0)
                EXPECT_TRUE(viewer->hasFocus());
            // The edit left afterwards (the box gave the focus back, then a click on the page)
            // takes the text no more, nor reports it again.
            zoom->setFocus();
            // This loses the focus a second time, with the bad text still in the edit for the "."
            // case: neither the zoom nor the number of messages may change.
            viewer->setFocus(Qt::MouseFocusReason);
            EXPECT_EQ(ui->Messages.size(), c.Messages);
            EXPECT_GE(viewer->Zoom(), c.Low);
            EXPECT_LE(viewer->Zoom(), c.High);
        }
    }
    SetUiServices(std::move(previous));
}

// Reads the marks at all the places that show the same state and changes that state from each
// side, so a place that is not kept in step shows up.
TEST(ViewerApp, ZoomTypeAndToolMarksFollowTheViewer)
{
    qvtest::TScopedRecordingUi ui;
    TfrmPDFViewerDemo form;
    form.show();
    TqvPDFViewer* viewer = form.qvPDFViewer1();
    // Collects what is marked, buttons first and then menu items: "FitPage FitPage1" means that
    // both places show this type and that no other one is marked in either.
    auto checkedTypes = [&form] {
        QStringList down;
        for (const char* name : {"ActualSize", "FitWidth", "FitPage"})
            if (form.ToolButton(name)->isChecked())
                down << name;
        for (const char* item : {"ActualSize1", "FitWidth1", "FitPage1"})
            if (form.MenuItem(item)->isChecked())
                down << item;
        return down.join(' ').toStdString();
    };
    const QString four = QString::fromStdString(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf"));
    // No file, no zoom type shown; with one, its own, kept when another file is refused.
    EXPECT_EQ(checkedTypes(), "");
    ASSERT_TRUE(form.OpenFile(four));
    // The type that a new form gives to its first document.
    EXPECT_EQ(checkedTypes(), "FitWidth FitWidth1");
    form.MenuItem("FitPage1")->trigger();
    EXPECT_EQ(checkedTypes(), "FitPage FitPage1");
    // A refused file must not take the marks away, neither for a moment that lasts nor by clearing
    // the viewer's type.
    form.AcceptFiles({QString::fromStdString(Encrypted("aes-256-unsupported.pdf"))});
    EXPECT_EQ(ui->Messages.size(), 1u);
    EXPECT_EQ(checkedTypes(), "FitPage FitPage1");
    form.MenuItem("FitWidth1")->trigger();
    ASSERT_TRUE(form.OpenFile(four));
    EXPECT_EQ(checkedTypes(), "FitWidth FitWidth1");

    // "Modo de vista": the four radio items mark the tool in use, whichever command chose it.
    auto markedTool = [&form] {
        // Highlighting is not among the four items, so in that mode the result is empty; two names
        // would mean that an old mark was not removed.
        QStringList marked;
        for (const char* item : {"Select1", "Hand1", "ZoomIn2", "Snapshot1"})
            if (form.MenuItem(item)->isChecked())
                marked << item;
        return marked.join(' ').toStdString();
    };
    // The mode of a new form, marked before any command has run.
    EXPECT_EQ(markedTool(), "Hand1");
    struct TCase {
        const char* Name;
        std::function<void()> Choose;
        TqvViewerMode Mode;
        const char* Marked;
    };
    // Starts from the tool bar's set and goes on with the menu's, so the marks have to follow
    // both. Choosing the marked item again has to leave it marked rather than switch it off.
    const TCase cases[] = {
        {"highlight, first set", [&] { form.Action("qvPDFViewerHighlightMode1")->trigger(); }, vmHighlight, ""},
        {"zoom, first set", [&] { form.Action("qvPDFViewerZoomMode1")->trigger(); }, vmZoom, "ZoomIn2"},
        {"highlight item", [&] { form.MenuItem("Highlight1")->trigger(); }, vmHighlight, ""},
        {"select item", [&] { form.MenuItem("Select1")->trigger(); }, vmSelect, "Select1"},
        {"the marked item again", [&] { form.MenuItem("Select1")->trigger(); }, vmSelect, "Select1"},
        // Set elsewhere (the page's menu): the marks are right when the menu opens.
        {"set on the viewer",
         [&] {
             viewer->SetViewerMode(vmSnapshot);
             // Emitted by hand, so the marks are brought up to date as they are when the menu
             // opens, without showing it.
             emit form.ViewerMode1()->aboutToShow();
         },
         vmSnapshot, "Snapshot1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Choose();
        EXPECT_EQ(viewer->ViewerMode(), c.Mode);
        EXPECT_EQ(markedTool(), c.Marked);
    }
}
