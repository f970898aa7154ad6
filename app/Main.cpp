#include "app/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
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
#include <QMenuBar>
#include <QMetaObject>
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
    FToolBar = FPanel1;
    auto zoomType = [this](TqvStdZoomType Type) {
        return [this, Type] {
            FViewer->SetZoomType(Type);
            ShowZoomType();
        };
    };
    const struct {
        const char* Name;
        const char* Text;
        std::function<void()> Command;
    } left[] = {
        {"FileOpen", "", [this] { FOpen->trigger(); }},
        {"FileSaveAs", "", [this] { FSaveAs->trigger(); }},
        {"PrintDoc", "\u2399", [this] { FPrint->trigger(); }},
        {"ActualSize", "1:1", zoomType(sztActualSize)},
        {"FitWidth", "\u2194", zoomType(sztFitWidth)},
        {"FitPage", "\u25A3", zoomType(sztFitPage)},
        {"First", "|\u25C0", [this] { FViewer->First(); }},
        {"Prior", "\u25C0", [this] { FViewer->Prior(); }},
    },
      right[] = {
          {"Next", "\u25B6", [this] { FViewer->Next(); }},
          {"Last", "\u25B6|", [this] { FViewer->Last(); }},
          {"ZoomOut", "\u2212", [this] { FViewer->ZoomOut(); }},
          {"ZoomIn", "+", [this] { FViewer->ZoomIn(); }},
          {"RotateClockwise90", "\u21BB", [this] { FViewer->RotateClockwise90(); }},
      };
    for (const auto& c : left)
        tools->addWidget(AddCommand(c.Name, QString::fromUtf8(c.Text), c.Command));
    tools->addWidget(FLabel1);
    tools->addWidget(FGotoPage);
    tools->addWidget(FPageCount);
    for (const auto& c : right) {
        QToolButton* b = AddCommand(c.Name, QString::fromUtf8(c.Text), c.Command);
        tools->addWidget(b);
        if (QString(c.Name) == "ZoomOut")
            tools->addWidget(FZoom);
    }
    FSearchButton = AddCommand("Search", QString::fromUtf8("\U0001F50D"), [this] { SearchButtonClick(); });
    FSearchButton->setToolTip("Search Text");
    FSearchButton->setFixedSize(32, 38);
    tools->addWidget(FSearchButton);
    // The style's own pictures where it has them.
    ToolButton("FileOpen")->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    ToolButton("FileSaveAs")->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    for (const char* name : {"ActualSize", "FitWidth", "FitPage"})
        ToolButton(name)->setCheckable(true);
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
    ShowZoomType();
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

    FFile = menuBar()->addMenu("File");
    FFile->setObjectName("File1");
    FOpen = FFile->addAction("Open");
    FOpen->setObjectName("Open1");
    FOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(FOpen, &QAction::triggered, this, [this] { FileOpen(); });
    FSave = FFile->addAction("Save");
    FSave->setObjectName("Save1");
    FSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(FSave, &QAction::triggered, this, [this] { Save1Click(); });
    FSaveAs = new TqvPDFViewerFileSaveAs(this);
    FSaveAs->setText("SaveAs");
    FSaveAs->setObjectName("SaveAs1");
    FSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    static_cast<TqvPDFViewerFileSaveAs*>(FSaveAs)->SetPDFViewer(FViewer);
    FFile->addAction(FSaveAs);
    FPrint = new TqvPDFViewerPrintDoc(this);
    FPrint->setText("Print");
    FPrint->setObjectName("Print1");
    FPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    static_cast<TqvPDFViewerPrintDoc*>(FPrint)->SetPDFViewer(FViewer);
    FFile->addAction(FPrint);
    // The buttons follow their actions.
    for (const auto& [button, action] : {std::pair{ToolButton("FileSaveAs"), FSaveAs}, std::pair{ToolButton("PrintDoc"), FPrint}}) {
        QToolButton* b = button;
        QAction* a = action;
        b->setEnabled(a->isEnabled());
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    }
    FExit = FFile->addAction("E&xit");
    FExit->setObjectName("Exit1");
    FExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(FExit, &QAction::triggered, this, [this] { close(); });

    FEdit = menuBar()->addMenu("Edit");
    FEdit->setObjectName("Edit1");
    FClear = FEdit->addAction("Clear Selection");
    FClear->setObjectName("Clear1");
    connect(FClear, &QAction::triggered, this, [this] { FViewer->ClearSelectedRegions(); });
    FFind = FEdit->addAction("Find");
    FFind->setObjectName("Find1");
    FFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(FFind, &QAction::triggered, this, [this] { Find1Click(); });

    FView = menuBar()->addMenu("View");
    FView->setObjectName("View1");
    const struct {
        const char* Name;
        const char* Caption;
    } viewItems[] = {{"ZoomIn1", "Acercarse"}, {"ZoomOut1", "Disminuir el zoom"}, {"NextPage1", "Siguiente"},
                     {"PreviousPage1", "Anterior"}, {"FirstPage1", "Primera"}, {"LastPage1", "Última"}};
    const char* viewCommands[] = {"ZoomIn", "ZoomOut", "Next", "Prior", "First", "Last"};
    for (size_t i = 0; i < std::size(viewItems); ++i) {
        QAction* a = FView->addAction(QString::fromUtf8(viewItems[i].Caption));
        a->setObjectName(viewItems[i].Name);
        QToolButton* button = ToolButton(viewCommands[i]);
        connect(a, &QAction::triggered, button, &QToolButton::click);
    }
    FViewerMode = FView->addMenu("Viewer Mode");
    FViewerMode->setObjectName("ViewerMode1");
    auto* modes = new QActionGroup(FViewerMode);
    const struct {
        const char* Name;
        TqvPDFVieweractions* Action;
        TqvViewerMode Mode;
    } modeItems[] = {{"Select1", new TqvPDFViewerSelectMode(this), vmSelect},
                     {"Hand1", new TqvPDFViewerHandMode(this), vmHand},
                     {"ZoomIn2", new TqvPDFViewerZoomMode(this), vmZoom},
                     {"Snapshot1", new TqvPDFViewerSnapshotMode(this), vmSnapshot},
                     {"Highlight1", new TqvPDFViewerHighlightMode(this), vmHighlight}};
    for (const auto& m : modeItems) {
        m.Action->setObjectName(m.Name);
        m.Action->SetPDFViewer(FViewer);
        // The first four are radio items; the highlight tool is a plain one.
        if (m.Mode != vmHighlight) {
            m.Action->setCheckable(true);
            m.Action->setChecked(FViewer->ViewerMode() == m.Mode);
            modes->addAction(m.Action);
        }
        FViewerMode->addAction(m.Action);
    }
    QMenu* zoomTypes = FView->addMenu(QString::fromUtf8("Tipo de zoom"));
    zoomTypes->setObjectName("ZoomType1");
    const struct {
        const char* Name;
        const char* Caption;
        const char* Command;
    } typeItems[] = {{"ActualSize1", "Tamaño real", "ActualSize"},
                     {"FitPage1", "Ajustar página", "FitPage"},
                     {"FitWidth1", "Ajustar anchura", "FitWidth"}};
    for (const auto& t : typeItems) {
        QAction* a = zoomTypes->addAction(QString::fromUtf8(t.Caption));
        a->setObjectName(t.Name);
        connect(a, &QAction::triggered, ToolButton(t.Command), &QToolButton::click);
    }

    FHelp = menuBar()->addMenu("Help");
    FHelp->setObjectName("Help1");
    FWebsite = FHelp->addAction("Website");
    FWebsite->setObjectName("Website1");
    connect(FWebsite, &QAction::triggered, this, [this] { Website1Click(); });
    FHelp->addSeparator();
    FAbout = FHelp->addAction("About");
    FAbout->setObjectName("About1");
    FAbout->setShortcut(QKeySequence(Qt::Key_F1));
    connect(FAbout, &QAction::triggered, this, [this] { About1Click(); });
    SetWebsite(TAboutBox::BuildWebsite());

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

void TfrmPDFViewerDemo::FormCreate()
{
    // The application's title is its name: a display name would be appended to every window title.
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    setWindowTitle(QString::fromUtf8(kFormCaption));
    setWindowIcon(TAboutBox::ProgramIcon());
    FFile->setTitle("Fichero");
    FView->setTitle("Vista");
    FOpen->setText("Abrir");
    FSave->setText("Guardar");
    FSaveAs->setText("Guardar como...");
    FPrint->setText("Imprimir");
    FViewerMode->setTitle("Modo de vista");
    const std::pair<const char*, const char*> modeCaptions[] = {
        {"Select1", "Herramienta de selección"}, {"Hand1", "Herramienta de mano"},
        {"ZoomIn2", "Herramienta de zoom"}, {"Snapshot1", "Herramienta de instantánea"},
        {"Highlight1", "Herramienta de resaltado"}};
    for (const auto& [name, caption] : modeCaptions)
        if (auto* a = findChild<QAction*>(name))
            a->setText(QString::fromUtf8(caption));
    FExit->setText("Salir");
    FEdit->setTitle("Editar");
    FClear->setText(QString::fromUtf8("Borrar la selección"));
    FFind->setText("Buscar");
    FHelp->setTitle("Ayuda");
    FWebsite->setText(QString::fromUtf8("Página de inicio"));
    FLabel1->setText(QString::fromUtf8("Ir a la página"));
    FPageCount->setText(" de ");
    FAbout->setText("Acerca de");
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
    if (!QFileInfo(PlacementFile()).isFile())
        return;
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
    resize(placed.size());
    move(placed.topLeft());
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
    if (FCommandLineFile.isEmpty() || !QFileInfo(FCommandLineFile).isFile())
        return;
    OpenFile(FCommandLineFile);
}

bool TfrmPDFViewerDemo::OpenFile(const QString& FileName)
{
    // The running search walks the loaded pages.
    if (FSearchPanel->SearchActive())
        return false;
    try {
        const bool loaded = FDocument->LoadFromFile(QFile::encodeName(FileName).toStdString(), AnsiString());
        if (!loaded)
            return false;
        FViewer->SetActive(true);
        return true;
    } catch (const std::exception& e) {
        TqvApplication::ShowException(e.what());
    }
    return false;
}

QToolButton* TfrmPDFViewerDemo::AddCommand(const QString& Name, const QString& Hint,
                                           const std::function<void()>& Command)
{
    auto* b = new QToolButton(FToolBar);
    b->setObjectName(Name);
    b->setText(Hint);
    b->setToolTip(Name);
    b->setAutoRaise(true);
    b->setFixedSize(32, 32);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [Command] { Command(); });
    FButtons.push_back(b);
    return b;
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
    const TqvStdZoomType type = FViewer->ZoomType();
    ToolButton("ActualSize")->setChecked(type == sztActualSize);
    ToolButton("FitWidth")->setChecked(type == sztFitWidth);
    ToolButton("FitPage")->setChecked(type == sztFitPage);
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
    FViewer->SetActive(false);
    FViewer->SetPDFDocument(FDocument.get());
    OpenFile(name);
}

bool TfrmPDFViewerDemo::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && (Watched == FGotoPage || Watched == FZoom)) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        return Watched == FGotoPage ? EdtGotoPageKeyPress(key) : edZoomKeyPress(key);
    }
    if (Event->type() == QEvent::FocusOut && Watched == FZoom)
        edZoomExit();
    return QMainWindow::eventFilter(Watched, Event);
}

namespace {

bool IsEnter(int Key)
{
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

bool IsDigit(int Key)
{
    return Key >= Qt::Key_0 && Key <= Qt::Key_9;
}

// The edit's text as a number with a dot, whatever the user's locale; the conversion error otherwise.
double ZoomText(const QString& Text)
{
    return StrToFloatDot(Text.toStdString());
}

} // namespace

bool TfrmPDFViewerDemo::EdtGotoPageKeyPress(int Key)
{
    if (IsEnter(Key)) {
        bool ok = false;
        const int page = FGotoPage->text().toInt(&ok);
        if (!ok)
            throw EConvertError::InvalidInteger(FGotoPage->text().toStdString());
        FViewer->GoToPage(page, 0, 0);
        return true;
    }
    return !(IsDigit(Key) || Key == Qt::Key_Backspace);
}

bool TfrmPDFViewerDemo::edZoomKeyPress(int Key)
{
    if (IsEnter(Key)) {
        ZoomChanged();
        return true;
    }
    return !(IsDigit(Key) || Key == Qt::Key_Period || Key == Qt::Key_Backspace);
}

void TfrmPDFViewerDemo::ZoomChanged()
{
    if (FZoomLock)
        return;
    FViewer->SetZoom(FZoom->text().isEmpty() ? 100 : ZoomText(FZoom->text()));
}

void TfrmPDFViewerDemo::edZoomExit()
{
    if (!FZoom->text().isEmpty())
        FViewer->SetZoom(ZoomText(FZoom->text()));
}

void TfrmPDFViewerDemo::qvPDFViewer1PageChange(TqvPDFViewer*, int CurrentPageIndex)
{
    FGotoPage->setText(QString::number(CurrentPageIndex));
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

void TfrmPDFViewerDemo::FileOpen()
{
    const QString name = UiServices().OpenFileName("Open", QString::fromUtf8(kOpenFilter), QString());
    if (!name.isEmpty())
        OpenFile(name);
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
    FPageCount->setText(" de " + QString::number(FDocument->GetPageCount()));
    const QString name = QFileInfo(QFile::decodeName(FDocument->GetFileName().c_str())).fileName();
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
    FOpen->setEnabled(false);
    FSave->setEnabled(false);
    FSaveAs->setEnabled(false);
    FPrint->setEnabled(false);
}

void TfrmPDFViewerDemo::SearchEnded()
{
    FOpen->setEnabled(true);
    FSave->setEnabled(true);
    static_cast<TqvPDFVieweractions*>(FSaveAs)->UpdateAction();
    static_cast<TqvPDFVieweractions*>(FPrint)->UpdateAction();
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
