#include "app/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QSizePolicy>
#include <QStatusBar>
#include <QSplitter>
#include <QStyle>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QToolButton>
#include <iterator>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/Password.h"
#include "app/qvAboutBoxDlg.h"
#include "core/Utils/qvMethods.h"
#include "components/qvPDFDoc.h"
#include "platform/base/ConvertError.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"
#include "viewer/qvPDFSearchPanel.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvPDFViewerActions.h"

namespace qv {

TfrmPDFViewerDemo::TfrmPDFViewerDemo(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName("frmPDFViewerDemo");
    FDocument = std::make_unique<TqvPDFDocument>();
    FDocument->SetOpenAfterSave(false);
    FDocument->SetMergeOptions(static_cast<uint8_t>((1u << moIncludeOutlines) | (1u << moIncludeFormFields)));
    FDocument->SetEMailAfterSave(false);
    FDocument->SetShowSetupDialog(true);
    FDocument->OnPassword = [this](TqvObject* Sender, AnsiString& Password, bool& Continue, int Tries) {
        qvPDFDocument1Password(Sender, Password, Continue, Tries);
    };

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Tool bar: so far the page count.
    FPanel1 = new QWidget(central);
    FPanel1->setObjectName("Panel1");
    FPanel1->setFixedHeight(40);
    auto* tools = new QHBoxLayout(FPanel1);
    FLabel1 = new QLabel(FPanel1);
    FLabel1->setObjectName("Label1");
    FPageCount = new QLabel(FPanel1);
    FPageCount->setObjectName("lblpageCount");
    FGotoPage = new QLineEdit(FPanel1);
    FGotoPage->setObjectName("EdtGotoPage");
    FGotoPage->setFixedWidth(50);
    FGotoPage->setAlignment(Qt::AlignCenter);
    FGotoPage->installEventFilter(this);
    FZoom = new QLineEdit(FPanel1);
    FZoom->setObjectName("edZoom");
    FZoom->setFixedWidth(55);
    FZoom->setAlignment(Qt::AlignCenter);
    FZoom->installEventFilter(this);
    // A text typed anew is taken when the edit is left; one taken by Enter is not taken again.
    connect(FZoom, &QLineEdit::textEdited, this, [this] { FZoomTextTaken = false; });
    FToolBar = FPanel1;
    MakeActions();
    // The tool bar: the first set of actions, each on a flat button that follows it.
    const std::pair<const char*, const char*> left[] = {
        {"FileOpen", ""}, {"FileSaveAs", ""}, {"PrintDoc", "\u2399"}, {"ActualSize", "1:1"},
        {"FitWidth", "\u2194"}, {"FitPage", "\u25A3"}, {"First", "|\u25C0"}, {"Prior", "\u25C0"}};
    const std::pair<const char*, const char*> right[] = {{"Next", "\u25B6"}, {"Last", "\u25B6|"}, {"ZoomOut", "\u2212"},
                                                         {"ZoomIn", "+"}, {"RotateClockwise90", "\u21BB"}};
    for (const auto& [name, glyph] : left)
        tools->addWidget(AddCommand(name, QString::fromUtf8(glyph)));
    tools->addWidget(FLabel1);
    tools->addWidget(FGotoPage);
    tools->addWidget(FPageCount);
    for (const auto& [name, glyph] : right) {
        tools->addWidget(AddCommand(name, QString::fromUtf8(glyph)));
        if (QString(name) == "ZoomOut")
            tools->addWidget(FZoom);
    }
    FSearchButton = new QToolButton(FToolBar);
    FSearchButton->setObjectName("Search");
    FSearchButton->setText(QString::fromUtf8("\U0001F50D"));
    FSearchButton->setToolTip("Search Text");
    FSearchButton->setAutoRaise(true);
    FSearchButton->setFixedSize(32, 38);
    FSearchButton->setFocusPolicy(Qt::NoFocus);
    connect(FSearchButton, &QToolButton::clicked, this, [this] { SearchButtonClick(); });
    tools->addWidget(FSearchButton);
    // The style's own pictures where it has them.
    Action("qvPDFViewerFileOpen1")->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Action("qvPDFViewerFileSaveAs1")->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    tools->addStretch();
    column->addWidget(FPanel1);

    FPanel3 = new QWidget(central);
    FPanel3->setObjectName("Panel3");
    auto* viewerBox = new QVBoxLayout(FPanel3);
    viewerBox->setContentsMargins(0, 0, 0, 0);
    FViewer = new TqvPDFViewer(FPanel3);
    FViewer->setObjectName("qvPDFViewer1");
    FViewer->SetColor(clGray);
    FViewer->SetBorderStyle(bsSingle);
    FViewer->setFocusPolicy(Qt::StrongFocus);
    FViewer->SetViewerMode(vmHand);
    FViewer->SetInteractiveForms(false);
    // Links are followed; fields and the other annotations stay as the page draws them.
    FViewer->SetInteractiveAnnots(true);
    FViewer->SetAllowImageCopy(false);
    FViewer->SetSelectedRegionColor(clSkyBlue);
    FViewer->SetHighlightRegionColor(clYellow);
    FViewer->SetHighlightRegionShape(stRectangle);
    FViewer->SetSearchHighlightColor(clGray);
    FViewer->SetBackgroundRendering(false);
    FViewer->Caching().SetEnabled(false);
    FViewer->Caching().SetDocumentCount(10);
    FViewer->SetHighlightFormFields(false);
    FViewer->SetPDFDocument(FDocument.get());
    FViewer->OnChange = [this](QObject* Sender) { qvPDFViewer1Change(Sender); };
    FViewer->OnPageChange = [this](TqvPDFViewer* Sender, TPageIndex Page) { qvPDFViewer1PageChange(Sender, Page); };
    FViewer->OnZoomChange = [this](TqvPDFViewer* Sender, double Zoom) { qvPDFViewer1ZoomChange(Sender, Zoom); };
    // "Guardar" and "Borrar la selección" are no actions: they follow the document the same way.
    FViewer->AddChangeListener(this, [this] { UpdateCommands(); });
    viewerBox->addWidget(FViewer);

    // The search panel on the right, behind a splitter; both hidden until asked for.
    FSplitter2 = new QSplitter(Qt::Horizontal, central);
    FSplitter2->setObjectName("Splitter2");
    FSplitter2->setChildrenCollapsible(false);
    FSplitter2->addWidget(FPanel3);
    FSearchPanel = new TqvPDFSearchPanel(FSplitter2);
    FSearchPanel->setObjectName("qvPDFSearchPanel1");
    FSearchPanel->setMinimumSize(262, 160);
    FSplitter2->addWidget(FSearchPanel);
    FSplitter2->setStretchFactor(0, 1);
    FSplitter2->setStretchFactor(1, 0);
    FSearchPanel->SetPDFDocument(FDocument.get());
    FSearchPanel->SetPDFViewer(FViewer);
    FSearchPanel->SetActive(true);
    FSearchPanel->OnSearchStart = [this](QObject*) { SearchStarted(); };
    FSearchPanel->OnSearchEnd = [this](QObject*) { SearchEnded(); };
    FSearchPanel->hide();
    column->addWidget(FSplitter2, 1);
    setCentralWidget(central);

    // The status bar says what drawing the page shown left out or could not do.
    statusBar()->setObjectName("StatusBar1");
    FPageNotes = new QLabel(statusBar());
    FPageNotes->setObjectName("lblPageNotes");
    // A long note is cut at the window's edge (its tip holds it whole) and never widens the window.
    FPageNotes->setMinimumWidth(1);
    FPageNotes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(FPageNotes, 1);
    FViewer->OnPageNotesChange = [this](TqvPDFViewer*, TPageIndex) { ShowPageNotes(); };

    for (TqvPDFVieweractions* action : FActions)
        action->SetPDFViewer(FViewer);

    FFile = menuBar()->addMenu("File");
    FFile->setObjectName("File1");
    FOpen = Action("qvPDFViewerFileOpen2");
    FOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddMenuItem(FFile, "Open1", FOpen);
    FSave = FFile->addAction("Save");
    FSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(FSave, &QAction::triggered, this, [this] { Save1Click(); });
    AddMenuItem(FFile, "Save1", FSave);
    FSaveAs = Action("qvPDFViewerFileSaveAs2");
    FSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    AddMenuItem(FFile, "SaveAs1", FSaveAs);
    FPrint = Action("qvPDFViewerPrintDoc2");
    FPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddMenuItem(FFile, "Print1", FPrint);
    // The standard exit action.
    FExit = new QAction("E&xit", this);
    FExit->setObjectName("FileExit1");
    FExit->setToolTip("Exit");
    FExit->setStatusTip("Quits the application");
    FExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(FExit, &QAction::triggered, this, [this] { close(); });
    AddMenuItem(FFile, "Exit1", FExit);
    // While the search panel walks the document, nothing may open, save or print it: the group
    // holds them disabled whatever their own rules say.
    FFileCommands = new QActionGroup(this);
    FFileCommands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (const char* name : {"qvPDFViewerFileOpen1", "qvPDFViewerFileOpen2", "qvPDFViewerFileSaveAs1",
                             "qvPDFViewerFileSaveAs2", "qvPDFViewerPrintDoc1", "qvPDFViewerPrintDoc2"})
        FFileCommands->addAction(Action(name));
    FFileCommands->addAction(FSave);

    FEdit = menuBar()->addMenu("Edit");
    FEdit->setObjectName("Edit1");
    FClear = FEdit->addAction("Clear Selection");
    connect(FClear, &QAction::triggered, this, [this] { FViewer->ClearSelectedRegions(); });
    AddMenuItem(FEdit, "Clear1", FClear);
    FFind = FEdit->addAction("Find");
    FFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(FFind, &QAction::triggered, this, [this] { Find1Click(); });
    AddMenuItem(FEdit, "Find1", FFind);

    FView = menuBar()->addMenu("View");
    FView->setObjectName("View1");
    const std::pair<const char*, const char*> viewItems[] = {
        {"ZoomIn1", "qvPDFViewerZoomIn2"},   {"ZoomOut1", "qvPDFViewerZoomOut2"},
        {"NextPage1", "qvPDFViewerNext2"},   {"PreviousPage1", "qvPDFViewerPrior2"},
        {"FirstPage1", "qvPDFViewerFirst2"}, {"LastPage1", "qvPDFViewerLast2"}};
    for (const auto& [item, action] : viewItems)
        AddMenuItem(FView, item, Action(action));
    FViewerMode = FView->addMenu("Viewer Mode");
    FViewerMode->setObjectName("ViewerMode1");
    auto* modes = new QActionGroup(FViewerMode);
    // Optional: the highlight tool, outside the group, leaves none of the four marked.
    modes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::pair<const char*, const char*> modeItems[] = {
        {"Select1", "qvPDFViewerSelectMode2"},     {"Hand1", "qvPDFViewerHandMode2"},
        {"ZoomIn2", "qvPDFViewerZoomMode2"},       {"Snapshot1", "qvPDFViewerSnapshotMode2"},
        {"Highlight1", "qvPDFViewerHighlightMode2"}};
    for (const auto& [item, name] : modeItems) {
        TqvPDFVieweractions* a = Action(name);
        // The first four are radio items; the highlight tool is a plain one.
        if (QString(item) != "Highlight1") {
            a->setCheckable(true);
            modes->addAction(a);
        }
        AddMenuItem(FViewerMode, item, a);
    }
    ShowViewerMode();
    // The mode may also change elsewhere (the page's own menu): the marks are put right on opening.
    connect(FViewerMode, &QMenu::aboutToShow, this, [this] { ShowViewerMode(); });
    QMenu* zoomTypes = FView->addMenu("Zoom Type");
    zoomTypes->setObjectName("ZoomType1");
    const std::pair<const char*, const char*> typeItems[] = {
        {"ActualSize1", "qvPDFViewerActualSize2"}, {"FitPage1", "qvPDFViewerFitPage2"}, {"FitWidth1", "qvPDFViewerFitWidth2"}};
    for (const auto& [item, name] : typeItems)
        AddMenuItem(zoomTypes, item, Action(name));
    ShowZoomType();

    FHelp = menuBar()->addMenu("Help");
    FHelp->setObjectName("Help1");
    FWebsite = FHelp->addAction("Website");
    connect(FWebsite, &QAction::triggered, this, [this] { Website1Click(); });
    AddMenuItem(FHelp, "Website1", FWebsite);
    FHelp->addSeparator();
    FAbout = FHelp->addAction("About");
    FAbout->setShortcut(QKeySequence(Qt::Key_F1));
    connect(FAbout, &QAction::triggered, this, [this] { About1Click(); });
    AddMenuItem(FHelp, "About1", FAbout);
    SetWebsite(TAboutBox::BuildWebsite());
    // F10 opens the first menu, as on the desktops of this platform.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(FFile->menuAction()); });

    UpdateCommands();

    resize(1084, 542 + 40 + menuBar()->sizeHint().height());
    FormCreate();
}

TfrmPDFViewerDemo::~TfrmPDFViewerDemo()
{
    try {
        SavePlacement();
    } catch (...) {
        // A placement that cannot be written is not worth a failure at exit.
    }
    FGotoPage->removeEventFilter(this);
    FZoom->removeEventFilter(this);
    // The viewer lets go of the document before either is freed.
    if (FViewer) {
        FViewer->SetActive(false);
        FViewer->SetPDFDocument(nullptr);
    }
}

namespace {

// The page's right-click menu in the window's language, item by item (the viewer names them).
void CaptionPageMenu(QMenu* Menu)
{
    static const std::pair<const char*, const char*> captions[] = {
        {"SelectTool", "Herramienta de selección"}, {"HandTool", "Herramienta de mano"},
        {"ZoomTool", "Herramienta de zoom"},         {"SnapshotTool", "Herramienta de instantánea"},
        {"HighlightTool", "Herramienta de resaltado"}, {"ResetViewer", "Restablecer la vista"},
        {"RotateClockwise", "Girar en sentido horario"}, {"ZoomIn", "Acercarse"},
        {"ZoomOut", "Disminuir el zoom"},            {"Print", "Imprimir"},
        {"ExportToImage", "Exportar como imagen"}};
    for (QAction* a : Menu->actions())
        for (const auto& [name, caption] : captions)
            if (a->objectName() == QLatin1String(name))
                a->setText(QString::fromUtf8(caption));
}

} // namespace

void TfrmPDFViewerDemo::FormCreate()
{
    // The application's title is its name: a display name would be appended to every window title.
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    setWindowTitle(QString::fromUtf8(kFormCaption));
    setWindowIcon(TAboutBox::ProgramIcon());
    // Each caption marks its access key (Alt and the letter; the letter alone once its menu is
    // open): one letter per menu, none twice in the same menu.
    FFile->setTitle("&Fichero");
    FEdit->setTitle("&Editar");
    FView->setTitle("&Vista");
    FViewerMode->setTitle("&Modo de vista");
    FHelp->setTitle("&Ayuda");
    if (auto* zoomTypes = FView->findChild<QMenu*>("ZoomType1"))
        zoomTypes->setTitle("&Tipo de zoom");
    const std::pair<const char*, const char*> items[] = {
        {"Open1", "&Abrir"}, {"Save1", "&Guardar"}, {"SaveAs1", "Guardar &como..."}, {"Print1", "&Imprimir"},
        {"Exit1", "&Salir"}, {"Clear1", "&Borrar la selección"}, {"Find1", "B&uscar"}, {"ZoomIn1", "&Acercarse"},
        {"ZoomOut1", "&Disminuir el zoom"}, {"NextPage1", "&Siguiente"}, {"PreviousPage1", "A&nterior"},
        {"FirstPage1", "&Primera"}, {"LastPage1", "Ú&ltima"}, {"Select1", "Herramienta de &selección"},
        {"Hand1", "Herramienta de &mano"}, {"ZoomIn2", "Herramienta de &zoom"},
        {"Snapshot1", "Herramienta de &instantánea"}, {"Highlight1", "Herramienta de &resaltado"},
        {"Website1", "&Página de inicio"}, {"About1", "&Acerca de"}, {"ActualSize1", "Tamaño &real"},
        {"FitPage1", "Ajustar &página"}, {"FitWidth1", "Ajustar &anchura"}};
    for (const auto& [item, caption] : items)
        if (QAction* a = MenuItem(item))
            a->setText(QString::fromUtf8(caption));
    FLabel1->setText(QString::fromUtf8("Ir a la página"));
    FPageCount->setText(" de ");
    FViewer->OnDefaultMenu = CaptionPageMenu;
    setAcceptDrops(true);
    RestorePlacement();
}

namespace {

constexpr int kStateNormal = 0;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

QSettings PlacementSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, TfrmPDFViewerDemo::kSettingsOrganization);
}

// A stored integer, or Default when it is missing or not a number.
int StoredInt(const QSettings& Settings, const char* Key, int Default)
{
    bool ok = false;
    const int v = Settings.value(Key).toInt(&ok);
    return ok ? v : Default;
}

// The rectangle moved (and shrunk where needed) into Area, so that a vanished monitor or a stored
// size beyond the screen never leaves the window out of reach.
QRect ClampInto(const QRect& R, const QRect& Area)
{
    if (!Area.isValid())
        return R;
    const int w = std::min(R.width(), Area.width()), h = std::min(R.height(), Area.height());
    const int left = std::clamp(R.x(), Area.left(), Area.left() + Area.width() - w);
    const int top = std::clamp(R.y(), Area.top(), Area.top() + Area.height() - h);
    return QRect(left, top, w, h);
}

} // namespace

QString TfrmPDFViewerDemo::PlacementFile()
{
    return PlacementSettings().fileName();
}

void TfrmPDFViewerDemo::RestorePlacement()
{
    // Reading never creates the file.
    if (!QFileInfo(PlacementFile()).isFile()) {
        // The form's own size is kept within the screen as a stored one is: a small screen, or
        // one scaled up, would leave the window's edges out of reach.
        if (QScreen* screen = this->screen())
            resize(ClampInto(QRect(QPoint(), size()), screen->availableGeometry()).size());
        // The frame is not known before the window manager has framed the window.
        FFitFrame = true;
        return;
    }
    const QSettings settings = PlacementSettings();
    // A stored size that no window can have counts as missing.
    auto side = [&settings](const char* Key, int Default) {
        const int v = StoredInt(settings, Key, Default);
        return v > 0 && v <= QWIDGETSIZE_MAX ? v : Default;
    };
    const int w = side("Width", width());
    const int h = side("Height", height());
    const int left = StoredInt(settings, "Left", x());
    const int top = StoredInt(settings, "Top", y());
    QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect placed = ClampInto(QRect(left, top, w, h), screen ? screen->availableGeometry() : QRect());
    // The client area's rectangle, as SavePlacement keeps it: move() would place the frame at the
    // client's place, and the window would creep by the frame's edges at every start.
    setGeometry(placed);
    switch (StoredInt(settings, "State", kStateNormal)) {
    case kStateMinimized: setWindowState(Qt::WindowMinimized); break;
    case kStateMaximized: setWindowState(Qt::WindowMaximized); break;
    default: break;
    }
}

void TfrmPDFViewerDemo::SavePlacement()
{
    QSettings settings = PlacementSettings();
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.setValue("Width", normal.width());
    settings.setValue("Height", normal.height());
    settings.setValue("Left", normal.x());
    settings.setValue("Top", normal.y());
    const Qt::WindowStates state = windowState();
    settings.setValue("State", state.testFlag(Qt::WindowMinimized)   ? kStateMinimized
                               : state.testFlag(Qt::WindowMaximized) ? kStateMaximized
                                                                     : kStateNormal);
    settings.sync();
}

void TfrmPDFViewerDemo::FitFrameIntoScreen()
{
    if (!FFitFrame || !isVisible() || isMaximized() || isFullScreen() || isMinimized())
        return;
    const QRect frame = frameGeometry(), client = geometry();
    // No frame yet (or none at all): nothing more is known than the client area's size.
    if (frame == client)
        return;
    FFitFrame = false;
    QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (area.contains(frame))
        return;
    const QMargins edges(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
    const QRect placed = ClampInto(frame, area);
    setGeometry(placed.marginsRemoved(edges));
}

void TfrmPDFViewerDemo::moveEvent(QMoveEvent* Event)
{
    QMainWindow::moveEvent(Event);
    FitFrameIntoScreen();
}

void TfrmPDFViewerDemo::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    FitFrameIntoScreen();
}

void TfrmPDFViewerDemo::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (!FShown) {
        FShown = true;
        // After the window is on screen, so that a password prompt has its parent.
        QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
    }
}

void TfrmPDFViewerDemo::FormShow()
{
    // A name that is no file gets the message any failed open shows; the window stays.
    if (FCommandLineFile.isEmpty())
        return;
    OpenFile(FCommandLineFile);
}

bool TfrmPDFViewerDemo::OpenFile(const QString& FileName)
{
    // The running search walks the loaded pages.
    if (FSearchPanel->SearchActive())
        return false;
    try {
        // As the open action does: the file is loaded aside, and the document shown (with the
        // caption, the page and the commands) is replaced only by one that loaded with pages.
        return OpenInViewer(*FViewer, *FDocument, QFile::encodeName(FileName).toStdString());
    } catch (const std::exception& e) {
        TqvApplication::ShowException(e.what());
    }
    return false;
}

namespace {

template <typename T>
TqvPDFVieweractions* MakeAction(QObject* Owner)
{
    return new T(Owner);
}

} // namespace

void TfrmPDFViewerDemo::MakeActions()
{
    // name, stored caption; the first set drives the tool bar, the second the menus.
    struct TMake {
        const char* Name;
        const char* Caption;
        TqvPDFVieweractions* (*Make)(QObject*);
    };
    const TMake actions[] = {
        {"qvPDFViewerFileOpen1", "", &MakeAction<TqvPDFViewerFileOpen>},
        {"qvPDFViewerFileSaveAs1", "", &MakeAction<TqvPDFViewerFileSaveAs>},
        {"qvPDFViewerPrintDoc1", "", &MakeAction<TqvPDFViewerPrintDoc>},
        {"qvPDFViewerActualSize1", "", &MakeAction<TqvPDFViewerActualSize>},
        {"qvPDFViewerFitWidth1", "", &MakeAction<TqvPDFViewerFitWidth>},
        {"qvPDFViewerFitPage1", "", &MakeAction<TqvPDFViewerFitPage>},
        {"qvPDFViewerFirst1", "", &MakeAction<TqvPDFViewerFirst>},
        {"qvPDFViewerPrior1", "", &MakeAction<TqvPDFViewerPrior>},
        {"qvPDFViewerNext1", "", &MakeAction<TqvPDFViewerNext>},
        {"qvPDFViewerLast1", "", &MakeAction<TqvPDFViewerLast>},
        {"qvPDFViewerZoomIn1", "", &MakeAction<TqvPDFViewerZoomIn>},
        {"qvPDFViewerZoomOut1", "", &MakeAction<TqvPDFViewerZoomOut>},
        {"qvPDFViewerRotateClockwise901", "", &MakeAction<TqvPDFViewerRotateClockwise90>},
        {"qvPDFViewerRotateAntiClockwise901", "", &MakeAction<TqvPDFViewerRotateAntiClockwise90>},
        {"qvPDFViewerSelectMode1", "SelectMode", &MakeAction<TqvPDFViewerSelectMode>},
        {"qvPDFViewerHandMode1", "HandMode", &MakeAction<TqvPDFViewerHandMode>},
        {"qvPDFViewerZoomMode1", "ZoomMode", &MakeAction<TqvPDFViewerZoomMode>},
        {"qvPDFViewerSnapshotMode1", "ViewerSnapshotMode", &MakeAction<TqvPDFViewerSnapshotMode>},
        {"qvPDFViewerHighlightMode1", "HighlightMode", &MakeAction<TqvPDFViewerHighlightMode>},
        {"qvPDFViewerFileOpen2", "Open", &MakeAction<TqvPDFViewerFileOpen>},
        {"qvPDFViewerFileSaveAs2", "SaveAs", &MakeAction<TqvPDFViewerFileSaveAs>},
        {"qvPDFViewerPrintDoc2", "Print", &MakeAction<TqvPDFViewerPrintDoc>},
        {"qvPDFViewerZoomIn2", "ZoomIn", &MakeAction<TqvPDFViewerZoomIn>},
        {"qvPDFViewerZoomOut2", "ZoomOut", &MakeAction<TqvPDFViewerZoomOut>},
        {"qvPDFViewerNext2", "Next", &MakeAction<TqvPDFViewerNext>},
        {"qvPDFViewerPrior2", "Prior", &MakeAction<TqvPDFViewerPrior>},
        {"qvPDFViewerFirst2", "First", &MakeAction<TqvPDFViewerFirst>},
        {"qvPDFViewerLast2", "Last", &MakeAction<TqvPDFViewerLast>},
        {"qvPDFViewerSelectMode2", "Select Tool", &MakeAction<TqvPDFViewerSelectMode>},
        {"qvPDFViewerHandMode2", "Hand Tool", &MakeAction<TqvPDFViewerHandMode>},
        {"qvPDFViewerZoomMode2", "Zoom Tool", &MakeAction<TqvPDFViewerZoomMode>},
        {"qvPDFViewerSnapshotMode2", "Snapshot Tool", &MakeAction<TqvPDFViewerSnapshotMode>},
        {"qvPDFViewerHighlightMode2", "Highlight Tool", &MakeAction<TqvPDFViewerHighlightMode>},
        {"qvPDFViewerActualSize2", "Actual Size", &MakeAction<TqvPDFViewerActualSize>},
        {"qvPDFViewerFitPage2", "Fit Page", &MakeAction<TqvPDFViewerFitPage>},
        {"qvPDFViewerFitWidth2", "Fit Width", &MakeAction<TqvPDFViewerFitWidth>},
    };
    for (const TMake& m : actions) {
        TqvPDFVieweractions* a = m.Make(this);
        a->setObjectName(m.Name);
        a->setText(m.Caption);
        FActions.push_back(a);
    }
    // The zoom-type commands show the viewer's zoom type, the mode commands its mode.
    for (const char* name : {"qvPDFViewerActualSize1", "qvPDFViewerFitWidth1", "qvPDFViewerFitPage1",
                             "qvPDFViewerActualSize2", "qvPDFViewerFitPage2", "qvPDFViewerFitWidth2"}) {
        TqvPDFVieweractions* a = Action(name);
        a->setCheckable(true);
        // After the action's own handler: a click on the checked one must not leave it unchecked.
        connect(a, &QAction::triggered, this, [this] { ShowZoomType(); });
    }
    for (const char* set : {"1", "2"})
        for (const char* mode : {"SelectMode", "HandMode", "ZoomMode", "SnapshotMode", "HighlightMode"})
            connect(Action(QString("qvPDFViewer") + mode + set), &QAction::triggered, this, [this] { ShowViewerMode(); });
}

TqvPDFVieweractions* TfrmPDFViewerDemo::Action(const QString& Name) const
{
    for (TqvPDFVieweractions* a : FActions)
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

QToolButton* TfrmPDFViewerDemo::AddCommand(const QString& Name, const QString& Glyph)
{
    TqvPDFVieweractions* action = Action("qvPDFViewer" + Name + "1");
    // The glyph stands in for a picture: the action itself keeps no caption.
    action->setIconText(Glyph);
    action->setToolTip(Name);
    auto* b = new QToolButton(FToolBar);
    b->setObjectName(Name);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setFixedSize(32, 32);
    b->setFocusPolicy(Qt::NoFocus);
    FButtons.push_back(b);
    return b;
}

void TfrmPDFViewerDemo::AddMenuItem(QMenu* Menu, const char* Item, QAction* Action)
{
    if (!Menu->actions().contains(Action))
        Menu->addAction(Action);
    // An item that runs a handler of the form, not a named action, is known by its own name.
    if (Action->objectName().isEmpty())
        Action->setObjectName(Item);
    FMenuItems[QString(Item)] = Action;
}

QAction* TfrmPDFViewerDemo::MenuItem(const QString& Item) const
{
    const auto it = FMenuItems.find(Item);
    return it == FMenuItems.end() ? nullptr : it->second;
}

void TfrmPDFViewerDemo::UpdateCommands()
{
    // Only a viewer that shows a loaded document has something to save.
    const bool active = FViewer->Active();
    const bool loaded = active && FViewer->PDFDocument() && FViewer->PDFDocument()->GetIsLoaded();
    FSave->setEnabled(loaded);
    FClear->setEnabled(loaded);
    // Searching, the page and the zoom need a document shown.
    FSearchButton->setEnabled(loaded);
    FFind->setEnabled(loaded);
    FGotoPage->setEnabled(loaded);
    FZoom->setEnabled(loaded);
    // Once the viewer shows the new document, the keys are the viewer's (not the page edit's, the
    // first to take the focus).
    if (active && !FViewerWasActive && !FSearchPanel->SearchActive())
        FViewer->setFocus(Qt::OtherFocusReason);
    if (!active && FViewerWasActive)
        ShowNoDocument();
    FViewerWasActive = active;
    ShowZoomType();
}

void TfrmPDFViewerDemo::ShowNoDocument()
{
    setWindowTitle(QString::fromUtf8(kFormCaption));
    FGotoPage->clear();
    FPageCount->setText(" de ");
}

QToolButton* TfrmPDFViewerDemo::ToolButton(const QString& Command) const
{
    for (QToolButton* b : FButtons)
        if (b->objectName() == Command)
            return b;
    return nullptr;
}

void TfrmPDFViewerDemo::ShowZoomType()
{
    // Without a document there is no zoom to show: no button is down.
    const TqvStdZoomType type = FViewer->Active() ? FViewer->ZoomType() : sztCustom;
    const std::pair<const char*, TqvStdZoomType> commands[] = {
        {"ActualSize", sztActualSize}, {"FitWidth", sztFitWidth}, {"FitPage", sztFitPage}};
    for (const auto& [name, shown] : commands)
        for (const char* set : {"1", "2"})
            if (TqvPDFVieweractions* a = Action(QString("qvPDFViewer") + name + set))
                a->setChecked(type == shown);
}

void TfrmPDFViewerDemo::ShowViewerMode()
{
    const std::pair<const char*, TqvViewerMode> modes[] = {
        {"qvPDFViewerSelectMode2", vmSelect}, {"qvPDFViewerHandMode2", vmHand},
        {"qvPDFViewerZoomMode2", vmZoom}, {"qvPDFViewerSnapshotMode2", vmSnapshot}};
    // The highlight tool is no radio item: with it none of the four is marked.
    for (const auto& [name, mode] : modes)
        Action(name)->setChecked(FViewer->ViewerMode() == mode);
}

void TfrmPDFViewerDemo::dragEnterEvent(QDragEnterEvent* Event)
{
    if (Event->mimeData()->hasUrls() && !FSearchPanel->SearchActive())
        Event->acceptProposedAction();
}

void TfrmPDFViewerDemo::dropEvent(QDropEvent* Event)
{
    if (FSearchPanel->SearchActive()) {
        Event->ignore();
        return;
    }
    QStringList names;
    for (const QUrl& url : Event->mimeData()->urls())
        names << url.toLocalFile();
    Event->acceptProposedAction();
    AcceptFiles(names);
}

void TfrmPDFViewerDemo::AcceptFiles(const QStringList& FileNames)
{
    if (FileNames.isEmpty() || FSearchPanel->SearchActive())
        return;
    const QString name = FileNames.first();
    if (!name.toLower().contains(".pdf"))
        return;
    OpenFile(name);
}

namespace {

// What a key press types into an edit: "\r" for Enter, "\b" for Backspace, else its printable
// text. Empty for keys that type nothing (arrows, Delete, Home, End, Tab, shortcuts with Ctrl, Alt
// or Meta): the edit keeps its own meaning for them.
QString TypedText(const QKeyEvent& Key)
{
    if (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (Key.key() == Qt::Key_Backspace)
        return QStringLiteral("\b");
    if (Key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QString();
    const QString text = Key.text();
    for (const QChar c : text)
        if (!c.isPrint())
            return QString();
    return text;
}

} // namespace

bool TfrmPDFViewerDemo::eventFilter(QObject* Watched, QEvent* Event)
{
    // A conversion error is shown here, never unwound through Qt's event delivery; the key that
    // raised it is used up.
    if (Event->type() == QEvent::KeyPress && (Watched == FGotoPage || Watched == FZoom)) {
        const QString typed = TypedText(*static_cast<QKeyEvent*>(Event));
        if (typed.isEmpty())
            return QMainWindow::eventFilter(Watched, Event);
        bool discard = true;
        // The message box of a conversion error takes the focus: the exit handler must not show
        // the same error again.
        const bool wasHandling = FZoomKeyHandling;
        FZoomKeyHandling = FZoomKeyHandling || Watched == FZoom;
        struct TRestore {
            bool& Flag;
            bool Old;
            ~TRestore() { Flag = Old; }
        } restore{FZoomKeyHandling, wasHandling};
        TqvApplication::RunShowingExceptions([&] {
            bool any = false;
            for (const QChar c : typed)
                any = (Watched == FGotoPage ? EdtGotoPageKeyPress(c) : edZoomKeyPress(c)) || any;
            discard = any;
        });
        return discard;
    }
    if (Event->type() == QEvent::FocusOut && Watched == FZoom && !FZoomKeyHandling && !FZoomTextTaken)
        TqvApplication::RunShowingExceptions([this] { edZoomExit(); });
    return QMainWindow::eventFilter(Watched, Event);
}

namespace {

bool IsDigit(QChar Key)
{
    return Key >= u'0' && Key <= u'9';
}

// The edit's text as a number with a dot, whatever the user's locale; the conversion error otherwise.
double ZoomText(const QString& Text)
{
    return StrToFloatDot(Text.toStdString());
}

// A typed zoom stays within the zoom steps' range (0 or 99999 would be no zoom to show).
double ZoomInLadder(double Zoom)
{
    return std::clamp(Zoom, std::begin(TqvPDFViewer::kZoomSteps)[0], std::end(TqvPDFViewer::kZoomSteps)[-1]);
}

} // namespace

bool TfrmPDFViewerDemo::EdtGotoPageKeyPress(QChar Key)
{
    if (Key == u'\r') {
        bool ok = false;
        const int page = FGotoPage->text().toInt(&ok);
        if (!ok)
            throw EConvertError::InvalidInteger(FGotoPage->text().toStdString());
        FViewer->GoToPage(page, 0, 0);
        // A number past either end went to the nearest page, which may be the one shown: no page
        // change then puts its number back.
        FGotoPage->setText(QString::number(FViewer->CurrentPageIndex()));
        // As after any other jump, the keys are the viewer's again.
        FViewer->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return !(IsDigit(Key) || Key == u'\b');
}

bool TfrmPDFViewerDemo::edZoomKeyPress(QChar Key)
{
    if (Key == u'\r') {
        // Taken now, read or refused: leaving the edit afterwards takes (or reports) it no more.
        FZoomTextTaken = true;
        ZoomChanged();
        // As after a page number, the keys are the viewer's again.
        FViewer->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return !(IsDigit(Key) || Key == u'.' || Key == u'\b');
}

void TfrmPDFViewerDemo::ZoomChanged()
{
    if (FZoomLock)
        return;
    FViewer->SetZoom(FZoom->text().isEmpty() ? 100 : ZoomInLadder(ZoomText(FZoom->text())));
}

void TfrmPDFViewerDemo::edZoomExit()
{
    if (!FZoom->text().isEmpty())
        FViewer->SetZoom(ZoomInLadder(ZoomText(FZoom->text())));
}

void TfrmPDFViewerDemo::qvPDFViewer1PageChange(TqvPDFViewer*, int CurrentPageIndex)
{
    FGotoPage->setText(QString::number(CurrentPageIndex));
    ShowPageNotes();
}

void TfrmPDFViewerDemo::ShowPageNotes()
{
    const QString text =
        FViewer->Active() ? FViewer->PageNotes(FViewer->CurrentPageIndex()).join(QStringLiteral("; ")) : QString();
    FPageNotes->setText(text);
    FPageNotes->setToolTip(text);
}

void TfrmPDFViewerDemo::qvPDFViewer1ZoomChange(TqvPDFViewer*, double)
{
    FZoomLock = true;
    struct TUnlock {
        bool& Lock;
        ~TUnlock() { Lock = false; }
    } unlock{FZoomLock};
    FZoom->setText(QString::number(Rnd(FViewer->Zoom())));
    ShowZoomType();
}

void TfrmPDFViewerDemo::Save1Click()
{
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    if (!doc || FSearchPanel->SearchActive())
        return;
    try {
        doc->SaveChanges(true);
    } catch (const std::exception& e) {
        TqvApplication::ShowException(e.what());
    }
}

void TfrmPDFViewerDemo::qvPDFDocument1Password(TqvObject*, AnsiString& Password, bool& Continue, int Tries)
{
    if (Tries >= 1 && Tries < 3)
        UiServices().Message(QString::fromUtf8(kPasswordRetry), mtWarning, mbOK);
    if (Tries >= 3) {
        Continue = false;
        UiServices().Message(QString::fromUtf8(kPasswordFinal), mtWarning, mbOK);
        return;
    }
    QString entered;
    if (!UiServices().Password(QString::fromUtf8(TfrmPassword::kCaption),
                               QString::fromUtf8(TfrmPassword::kPrompt), entered)) {
        Continue = false;
        return;
    }
    Password = entered.toStdString();
    Continue = true;
}

void TfrmPDFViewerDemo::qvPDFViewer1Change(QObject*)
{
    ShowPageNotes();
    if (!FViewer->Active()) {
        ShowNoDocument();
        FSearchPanel->SetActive(true);
        return;
    }
    // What the viewer shows: the open action gives it a component of its own when it has none.
    TqvCustomPDFDocument* doc = FViewer->PDFDocument() ? FViewer->PDFDocument() : FDocument.get();
    FPageCount->setText(" de " + QString::number(doc->GetPageCount()));
    const QString name = QFileInfo(QFile::decodeName(doc->GetFileName().c_str())).fileName();
    setWindowTitle(QString::fromUtf8(kCaptionPrefix) + name);
    FSearchPanel->SetActive(true);
}

void TfrmPDFViewerDemo::Find1Click()
{
    const bool show = !FSearchPanel->isVisible();
    FSearchPanel->setVisible(show);
    // The splitter's handle comes and goes with the panel.
    FSplitter2->handle(1)->setVisible(show);
    if (show) {
        // The splitter's handle sits at the panel's left edge: the panel keeps its own width.
        const int total = FSplitter2->width();
        const int panel = std::max(FSearchPanel->minimumWidth(), 262);
        FSplitter2->setSizes({std::max(0, total - panel - FSplitter2->handleWidth()), panel});
        FSearchPanel->SetEditFocus();
    }
}

void TfrmPDFViewerDemo::SearchButtonClick()
{
    Find1Click();
    FSearchPanel->SetActive(true);
}

void TfrmPDFViewerDemo::SetWebsite(const QString& Url)
{
    FWebsiteUrl = Url;
    FWebsite->setEnabled(!Url.isEmpty());
    if (FAboutBox)
        FAboutBox->SetWebsite(Url);
}

void TfrmPDFViewerDemo::Website1Click()
{
    if (!FWebsiteUrl.isEmpty())
        UiServices().OpenUrl(FWebsiteUrl);
}

TAboutBox* TfrmPDFViewerDemo::AboutBox()
{
    if (!FAboutBox)
        FAboutBox = new TAboutBox(this);
    FAboutBox->SetWebsite(FWebsiteUrl);
    return FAboutBox;
}

void TfrmPDFViewerDemo::About1Click()
{
    TAboutBox* box = AboutBox();
    box->show();
    box->raise();
}

void TfrmPDFViewerDemo::SearchStarted()
{
    FFileCommands->setEnabled(false);
}

void TfrmPDFViewerDemo::SearchEnded()
{
    FFileCommands->setEnabled(true);
    if (FClosePending) {
        // The close asked for during the search, once the search has unwound.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    }
}

void TfrmPDFViewerDemo::closeEvent(QCloseEvent* Event)
{
    if (FSearchPanel->SearchActive()) {
        FClosePending = true;
        FSearchPanel->Cancel();
        Event->ignore();
        return;
    }
    FClosePending = false;
    QMainWindow::closeEvent(Event);
}

} // namespace qv
