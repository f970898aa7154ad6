#include "app/Main.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMetaObject>
#include <QVBoxLayout>

#include <exception>

#include "app/Password.h"
#include "components/qvPDFDoc.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"
#include "viewer/qvPDFViewer.h"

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
    tools->addWidget(FLabel1);
    tools->addWidget(FPageCount);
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
    viewerBox->addWidget(FViewer);
    column->addWidget(FPanel3, 1);
    setCentralWidget(central);

    FFile = menuBar()->addMenu("File");
    FFile->setObjectName("File1");
    FOpen = FFile->addAction("Open");
    FOpen->setObjectName("Open1");
    FOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(FOpen, &QAction::triggered, this, [this] { FileOpen(); });
    FExit = FFile->addAction("E&xit");
    FExit->setObjectName("Exit1");
    FExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(FExit, &QAction::triggered, this, [this] { close(); });

    resize(1084, 542 + 40 + menuBar()->sizeHint().height());
    FormCreate();
}

TfrmPDFViewerDemo::~TfrmPDFViewerDemo()
{
    // The viewer lets go of the document before either is freed.
    if (FViewer) {
        FViewer->SetActive(false);
        FViewer->SetPDFDocument(nullptr);
    }
}

void TfrmPDFViewerDemo::FormCreate()
{
    // The application's own title stays unset: Qt would append it to every window title.
    setWindowTitle(QString::fromUtf8(kFormCaption));
    FFile->setTitle("Fichero");
    FOpen->setText("Abrir");
    FExit->setText("Salir");
    FLabel1->setText(QString::fromUtf8("Ir a la página"));
    FPageCount->setText(" de ");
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
}

} // namespace qv
