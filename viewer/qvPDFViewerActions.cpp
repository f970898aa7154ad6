#include "viewer/qvPDFViewerActions.h"

#include <QApplication>
#include <QWindow>

#include <memory>
#include <typeinfo>

#include "components/qvPDFDoc.h"
#include "core/PDModelException.h"
#include "platform/qt/UiServices.h"
#include "platform/qt/qvApplication.h"

namespace qv {

namespace {

const QString kPdfFilter = QStringLiteral("Adobe PDF Files (*.pdf)");

// Keeps a document component made by the open action; a child of the viewer's window, so the
// window owns it.
class TDocumentHolder : public QObject {
public:
    TDocumentHolder(QObject* Owner, std::unique_ptr<TqvPDFDocument> Doc) : QObject(Owner), FDoc(std::move(Doc)) {}
    TqvPDFDocument* Doc() const { return FDoc.get(); }

private:
    // The component tells its viewers when it goes, so they never keep it.
    std::unique_ptr<TqvPDFDocument> FDoc;
};

TqvPDFViewer* AsViewer(QObject* Object)
{
    return dynamic_cast<TqvPDFViewer*>(Object);
}

// Whether the viewer has a document to work on: a component that is not loaded, or holds no
// page, has no pages to turn, zoom, print or save.
bool HasDocument(const TqvPDFViewer* Viewer)
{
    TqvCustomPDFDocument* doc = Viewer ? Viewer->PDFDocument() : nullptr;
    return doc && doc->GetIsLoaded() && doc->GetPageCount() > 0;
}

} // namespace

void RefuseEmptyDocument(TqvCustomPDFDocument& Doc)
{
    if (!Doc.GetIsLoaded() || Doc.GetPageCount() > 0)
        return;
    Doc.Reset();
    throw PDModelException::ExNoPageTreeObj();
}

bool OpenInViewer(TqvPDFViewer& Viewer, TqvCustomPDFDocument& Doc, const AnsiString& FileName)
{
    std::unique_ptr<TqvCustomPDFDocument> loaded = Doc.LoadFromFileAside(FileName);
    if (!loaded)
        return false;
    RefuseEmptyDocument(*loaded);
    // The pages shown go before the document they belong to.
    Viewer.SetActive(false);
    if (Viewer.PDFDocument() != &Doc)
        Viewer.SetPDFDocument(&Doc);
    // Another file starts at its own first page.
    Viewer.StartAtFirstPage();
    Doc.TakeOverDocument(*loaded);
    Viewer.SetActive(true);
    return true;
}

TqvPDFVieweractions::TqvPDFVieweractions(QObject* AOwner) : QAction(AOwner)
{
    connect(this, &QAction::triggered, this, [this] { Perform(); });
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this] { UpdateAction(); });
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { UpdateAction(); });
    }
    // Not now: a derived class's HandlesTarget is not in place during construction.
    QMetaObject::invokeMethod(this, [this] { UpdateAction(); }, Qt::QueuedConnection);
}

TqvPDFVieweractions::~TqvPDFVieweractions() = default;

void TqvPDFVieweractions::SetPDFViewer(TqvPDFViewer* Value)
{
    if (Value == FPDFViewer)
        return;
    FPDFViewer = Value;
    UpdateAction();
}

bool TqvPDFVieweractions::HandlesTarget(QObject* Target)
{
    TqvPDFViewer* v = AsViewer(Target);
    if (!v || (FPDFViewer && v != FPDFViewer))
        return false;
    return v->PDFDocument() != nullptr;
}

void TqvPDFVieweractions::UpdateTarget(QObject*)
{
    setEnabled(true);
}

TqvPDFViewer* TqvPDFVieweractions::GetViewer(QObject* Target)
{
    TqvPDFViewer* v = AsViewer(Target);
    if (!v)
        throw std::bad_cast();
    return v;
}

TqvPDFViewer* TqvPDFVieweractions::FindTarget()
{
    if (FPDFViewer)
        return HandlesTarget(FPDFViewer) ? FPDFViewer.data() : nullptr;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HandlesTarget(w))
            return AsViewer(w);
    QWidget* window = QApplication::activeWindow();
    if (!window)
        if (auto* owner = qobject_cast<QWidget*>(parent()))
            window = owner->window();
    if (!window)
        return nullptr;
    if (HandlesTarget(window))
        return AsViewer(window);
    // Not findChildren<TqvPDFViewer*>: the viewer has no meta-object of its own.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (HandlesTarget(w))
            return AsViewer(w);
    return nullptr;
}

void TqvPDFVieweractions::Follow(TqvPDFViewer* Viewer)
{
    std::erase_if(FFollowed, [](const QPointer<TqvPDFViewer>& V) { return V.isNull(); });
    for (const auto& v : FFollowed)
        if (v == Viewer)
            return;
    FFollowed.emplace_back(Viewer);
    Viewer->AddChangeListener(this, [this] { UpdateAction(); });
}

void TqvPDFVieweractions::UpdateAction()
{
    // Updating may change the viewer, which tells its listeners again.
    if (FUpdating)
        return;
    FUpdating = true;
    // A bound viewer is followed even while it declines (it may get a document).
    if (FPDFViewer)
        Follow(FPDFViewer);
    if (TqvPDFViewer* t = FindTarget()) {
        Follow(t);
        UpdateTarget(t);
    } else {
        setEnabled(false);
    }
    FUpdating = false;
}

void TqvPDFVieweractions::Perform()
{
    // Called from Qt's signal: an exception is shown here, never unwound through Qt.
    TqvApplication::RunShowingExceptions([this] {
        if (TqvPDFViewer* t = FindTarget())
            ExecuteTarget(t);
    });
    UpdateAction();
}

#define QV_VIEWER_ACTION_BODY(Name, Statement)                                                           \
    void Name::UpdateTarget(QObject* Target) { setEnabled(HasDocument(GetViewer(Target))); }             \
    void Name::ExecuteTarget(QObject* Target)                                                            \
    {                                                                                                    \
        TqvPDFViewer* v = GetViewer(Target);                                                             \
        Statement;                                                                                       \
    }

QV_VIEWER_ACTION_BODY(TqvPDFViewerRotateClockwise90, v->RotateClockwise90())
QV_VIEWER_ACTION_BODY(TqvPDFViewerRotateAntiClockwise90, v->RotateAntiClockwise90())
QV_VIEWER_ACTION_BODY(TqvPDFViewerFitPage, v->SetZoomType(sztFitPage))
QV_VIEWER_ACTION_BODY(TqvPDFViewerFitWidth, v->SetZoomType(sztFitWidth))
QV_VIEWER_ACTION_BODY(TqvPDFViewerActualSize, v->SetZoomType(sztActualSize))
QV_VIEWER_ACTION_BODY(TqvPDFViewerPrior, v->Prior())
QV_VIEWER_ACTION_BODY(TqvPDFViewerNext, v->Next())
QV_VIEWER_ACTION_BODY(TqvPDFViewerFirst, v->First())
QV_VIEWER_ACTION_BODY(TqvPDFViewerLast, v->Last())
QV_VIEWER_ACTION_BODY(TqvPDFViewerZoomIn, v->ZoomIn())
QV_VIEWER_ACTION_BODY(TqvPDFViewerZoomOut, v->ZoomOut())
QV_VIEWER_ACTION_BODY(TqvPDFViewerPrintDoc, v->PrintDoc(true))
QV_VIEWER_ACTION_BODY(TqvPDFViewerSelectMode, v->SetViewerMode(vmSelect))
QV_VIEWER_ACTION_BODY(TqvPDFViewerHandMode, v->SetViewerMode(vmHand))
QV_VIEWER_ACTION_BODY(TqvPDFViewerSnapshotMode, v->SetViewerMode(vmSnapshot))
QV_VIEWER_ACTION_BODY(TqvPDFViewerZoomMode, v->SetViewerMode(vmZoom))
QV_VIEWER_ACTION_BODY(TqvPDFViewerHighlightMode, v->SetViewerMode(vmHighlight))
QV_VIEWER_ACTION_BODY(TqvPDFViewerFileSaveAs, {
    const QString name = UiServices().SaveFileName(QStringLiteral("Save As"), kPdfFilter, QString());
    if (name.isEmpty())
        return;
    // The dialog adds no extension of its own.
    v->SaveToFile(name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".pdf"));
})

#undef QV_VIEWER_ACTION_BODY

bool TqvPDFViewerFileOpen::HandlesTarget(QObject* Target)
{
    TqvPDFViewer* v = AsViewer(Target);
    return v && (!PDFViewer() || v == PDFViewer());
}

void TqvPDFViewerFileOpen::UpdateTarget(QObject*)
{
    setEnabled(true);
}

void TqvPDFViewerFileOpen::ExecuteTarget(QObject* Target)
{
    TqvPDFViewer* v = GetViewer(Target);
    const QString name = UiServices().OpenFileName(QStringLiteral("Open"), kPdfFilter, QString());
    if (name.isEmpty())
        return;
    // A file that does not load leaves the document shown as it was.
    if (TqvCustomPDFDocument* doc = v->PDFDocument()) {
        OpenInViewer(*v, *doc, name.toStdString());
        return;
    }
    v->StartAtFirstPage();
    // A failed load (or a raise) frees the new component: nothing is attached.
    auto fresh = std::make_unique<TqvPDFDocument>();
    if (!fresh->LoadFromFile(name.toStdString(), AnsiString()))
        return;
    RefuseEmptyDocument(*fresh);
    auto* holder = new TDocumentHolder(v->window(), std::move(fresh));
    v->SetPDFDocument(holder->Doc());
    v->SetActive(true);
}

} // namespace qv
