// The viewer application's main form: one document component, one viewer control showing it, the
// search panel beside it, the Spanish menus, the About box, the password handler, dropped files, the
// command-line open and the window placement.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/PDTypes.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace qv {

class TqvObject;
class TqvPDFDocument;
class TqvPDFViewer;
class TqvPDFSearchPanel;
class TqvPDFVieweractions;
class TAboutBox;

class TfrmPDFViewerDemo : public QMainWindow {
public:
    static constexpr const char* kAppTitle = "Halvenor";
    static constexpr const char* kFormCaption = "Halvenor 4.0";
    static constexpr const char* kCaptionPrefix = "Halvenor - ";
    static constexpr const char* kPasswordRetry = "¡Contraseña incorrecta!\r\nIngrese la contraseña nuevamente.";
    static constexpr const char* kPasswordFinal = "¡Contraseña incorrecta!\r\nPor favor abra el documento nuevamente";
    static constexpr const char* kOpenFilter = "Adobe PDF Files (*.pdf)";

    explicit TfrmPDFViewerDemo(QWidget* Parent = nullptr);
    ~TfrmPDFViewerDemo() override;

    static constexpr const char* kSettingsOrganization = "velquor";

    // Where the window's placement is kept (the desktop's native settings of the user, "velquor").
    static QString PlacementFile();

    // The file the first show opens (the first command-line argument); ignored when it names no
    // existing file.
    void SetCommandLineFile(const QString& FileName) { FCommandLineFile = FileName; }

    // Loads FileName and shows it; a failure is shown through the default exception display and
    // the previous state stays. False when nothing was loaded.
    bool OpenFile(const QString& FileName);

    TqvPDFDocument* qvPDFDocument1() const { return FDocument.get(); }
    QLineEdit* EdtGotoPage() const { return FGotoPage; }
    QLineEdit* edZoom() const { return FZoom; }
    TqvPDFViewer* qvPDFViewer1() const { return FViewer; }
    QLabel* lblpageCount() const { return FPageCount; }
    // The status bar's text: what drawing the page shown said, its notes joined by "; ".
    QLabel* lblPageNotes() const { return FPageNotes; }
    QAction* Open1() const { return FOpen; }
    QAction* Exit1() const { return FExit; }
    QAction* Save1() const { return FSave; }
    // "Guardar como..." and "Imprimir": the viewer's own save-as and print actions.
    QAction* SaveAs1() const { return FSaveAs; }
    QAction* Print1() const { return FPrint; }
    // "Modo de vista": the five viewer modes.
    QMenu* ViewerMode1() const { return FViewerMode; }
    QAction* Clear1() const { return FClear; }
    QMenu* File1() const { return FFile; }
    QMenu* View1() const { return FView; }
    // The viewer actions by name: the first set ("qvPDFViewerNext1") drives the tool bar, the
    // second ("qvPDFViewerNext2") the menus; nullptr for any other name.
    TqvPDFVieweractions* Action(const QString& Name) const;
    // What a menu item ("Open1", "FirstPage1", "Select1", ...) shows and runs; nullptr for others.
    QAction* MenuItem(const QString& Item) const;
    // Tool bar buttons by their command: "FileOpen", "FileSaveAs", "PrintDoc", "ActualSize", "FitWidth", "FitPage", "First", "Prior",
    // "Next", "Last", "ZoomOut", "ZoomIn", "RotateClockwise90"; nullptr for any other name.
    QToolButton* ToolButton(const QString& Command) const;
    TqvPDFSearchPanel* qvPDFSearchPanel1() const { return FSearchPanel; }
    QSplitter* Splitter2() const { return FSplitter2; }
    QToolButton* SearchButton() const { return FSearchButton; }
    QMenu* Edit1() const { return FEdit; }
    QMenu* Help1() const { return FHelp; }
    QAction* Find1() const { return FFind; }
    QAction* Website1() const { return FWebsite; }
    QAction* About1() const { return FAbout; }
    // The About box (made on first use unless the program handed one over).
    TAboutBox* AboutBox();
    void SetAboutBox(TAboutBox* Value) { FAboutBox = Value; }
    // The product web site of the help menu and the About box; empty disables their items.
    void SetWebsite(const QString& Url);
    // True while a close waits for the running search to unwind.
    bool ClosePending() const { return FClosePending; }

    // Handlers (public so the component events and tests reach them).
    void qvPDFDocument1Password(TqvObject* Sender, AnsiString& Password, bool& Continue, int Tries);
    void qvPDFViewer1Change(QObject* Sender);
    // "Guardar": the document over its own file, then loaded again.
    void Save1Click();
    void qvPDFViewer1PageChange(TqvPDFViewer* Sender, int CurrentPageIndex);
    void qvPDFViewer1ZoomChange(TqvPDFViewer* Sender, double Zoom);
    // Only the first file is looked at; it is opened when its name contains ".pdf" in any case.
    void AcceptFiles(const QStringList& FileNames);
    // "Buscar": shows or hides the search panel and its splitter.
    void Find1Click();
    // The tool bar's search button: as Find1Click, and the panel is made active.
    void SearchButtonClick();
    void Website1Click();
    // Shows the About box, not modal.
    void About1Click();

protected:
    void showEvent(QShowEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void RestorePlacement();
    // FormDestroy: writes the placement.
    void SavePlacement();
    // Character filters of the two edits ('\r' for Enter, '\b' for Backspace): true when the
    // character is discarded. Keys that type no character never reach them.
    bool EdtGotoPageKeyPress(QChar Key);
    bool edZoomKeyPress(QChar Key);
    void ZoomChanged();
    void edZoomExit();
    // The 36 viewer actions, in two sets, without a viewer yet.
    void MakeActions();
    // A flat tool bar button showing the first-set action of command Name.
    QToolButton* AddCommand(const QString& Name, const QString& Glyph);
    void AddMenuItem(QMenu* Menu, const char* Item, QAction* Action);
    // The zoom-type commands show the viewer's zoom type, the mode items its mode.
    void ShowZoomType();
    void ShowViewerMode();
    // The commands that are no viewer actions follow the document; the viewer takes the keys
    // once it shows a newly opened document.
    void UpdateCommands();
    // The title and the page box of a viewer that shows no document.
    void ShowNoDocument();
    // The notes of the page shown into the status bar; none, an empty bar.
    void ShowPageNotes();
    // While the panel searches, nothing may open, save, drop or close the document it walks.
    void SearchStarted();
    void SearchEnded();

    std::unique_ptr<TqvPDFDocument> FDocument;
    TqvPDFViewer* FViewer = nullptr;
    QWidget* FPanel1 = nullptr;
    QWidget* FPanel3 = nullptr;
    QLabel* FLabel1 = nullptr;
    QLabel* FPageCount = nullptr;
    QLabel* FPageNotes = nullptr;
    QLineEdit* FGotoPage = nullptr;
    QLineEdit* FZoom = nullptr;
    bool FZoomLock = false;
    // Set while a key of the zoom edit is handled (and its error shown).
    bool FZoomKeyHandling = false;
    // The zoom edit's text was taken by Enter and not typed into since.
    bool FZoomTextTaken = false;
    QMenu* FFile = nullptr;
    QMenu* FView = nullptr;
    QWidget* FToolBar = nullptr;
    std::vector<QToolButton*> FButtons;
    std::vector<TqvPDFVieweractions*> FActions;
    std::map<QString, QAction*> FMenuItems;
    QActionGroup* FFileCommands = nullptr;
    bool FViewerWasActive = false;
    QAction* FOpen = nullptr;
    QAction* FExit = nullptr;
    QAction* FSave = nullptr;
    QAction* FSaveAs = nullptr;
    QAction* FPrint = nullptr;
    QMenu* FViewerMode = nullptr;
    QMenu* FEdit = nullptr;
    QAction* FClear = nullptr;
    QMenu* FHelp = nullptr;
    QAction* FFind = nullptr;
    QAction* FWebsite = nullptr;
    QAction* FAbout = nullptr;
    QToolButton* FSearchButton = nullptr;
    TqvPDFSearchPanel* FSearchPanel = nullptr;
    QSplitter* FSplitter2 = nullptr;
    TAboutBox* FAboutBox = nullptr;
    QString FWebsiteUrl;
    bool FClosePending = false;
    QString FCommandLineFile;
    bool FShown = false;
    // A first start's window is brought inside the screen frame and all once the window manager
    // has told the frame (FitFrameIntoScreen).
    bool FFitFrame = false;
    void FitFrameIntoScreen();
};

} // namespace qv
