// Standard actions that drive a viewer control from menus and tool bars: open, save as, page
// navigation, zoom steps and fit modes, rotation and the pointer modes.
//
// An action works on its bound viewer or, with none bound, on the viewer it resolves: the focus
// widget or one of its ancestors, else a viewer of the active window (or of the action's own
// window). Actions follow focus, window and viewer changes; with no target they are disabled, and
// every action but open is disabled while its viewer's document is not loaded or has no page. An
// exception of an action is shown through the application's exception display.
#pragma once

#include <QAction>
#include <QPointer>

#include "viewer/qvPDFViewer.h"

namespace qv {

class TqvPDFVieweractions : public QAction {
public:
    explicit TqvPDFVieweractions(QObject* AOwner = nullptr);
    ~TqvPDFVieweractions() override;

    // Nil once the bound viewer is destroyed.
    TqvPDFViewer* PDFViewer() const { return FPDFViewer.data(); }
    void SetPDFViewer(TqvPDFViewer* Value);

    // Whether Target is a viewer this action works on: the bound viewer, or any viewer when none
    // is bound, as long as it has a document component.
    virtual bool HandlesTarget(QObject* Target);
    virtual void UpdateTarget(QObject* Target);
    virtual void ExecuteTarget(QObject* Target) = 0;
    // Target as a viewer; raises std::bad_cast for an object of another class.
    virtual TqvPDFViewer* GetViewer(QObject* Target);

    // The target the action would work on now, nullptr when none accepts.
    TqvPDFViewer* FindTarget();
    // Enabled as the current target allows.
    void UpdateAction();

private:
    void Perform();
    void Follow(TqvPDFViewer* Viewer);

    QPointer<TqvPDFViewer> FPDFViewer;
    // Viewers whose changes this action follows.
    std::vector<QPointer<TqvPDFViewer>> FFollowed;
    bool FUpdating = false;
};

// An action whose ExecuteTarget runs one operation on the target viewer.
#define QV_VIEWER_ACTION(Name)                                                                           \
    class Name : public TqvPDFVieweractions {                                                            \
    public:                                                                                              \
        explicit Name(QObject* AOwner = nullptr) : TqvPDFVieweractions(AOwner) {}                        \
        void UpdateTarget(QObject* Target) override;                                                     \
        void ExecuteTarget(QObject* Target) override;                                                    \
    };

QV_VIEWER_ACTION(TqvPDFViewerRotateClockwise90)
QV_VIEWER_ACTION(TqvPDFViewerRotateAntiClockwise90)
QV_VIEWER_ACTION(TqvPDFViewerFitPage)
QV_VIEWER_ACTION(TqvPDFViewerFitWidth)
QV_VIEWER_ACTION(TqvPDFViewerActualSize)
QV_VIEWER_ACTION(TqvPDFViewerPrior)
QV_VIEWER_ACTION(TqvPDFViewerNext)
QV_VIEWER_ACTION(TqvPDFViewerFirst)
QV_VIEWER_ACTION(TqvPDFViewerLast)
QV_VIEWER_ACTION(TqvPDFViewerZoomIn)
QV_VIEWER_ACTION(TqvPDFViewerZoomOut)
QV_VIEWER_ACTION(TqvPDFViewerPrintDoc)
QV_VIEWER_ACTION(TqvPDFViewerSelectMode)
QV_VIEWER_ACTION(TqvPDFViewerHandMode)
QV_VIEWER_ACTION(TqvPDFViewerSnapshotMode)
QV_VIEWER_ACTION(TqvPDFViewerZoomMode)
QV_VIEWER_ACTION(TqvPDFViewerHighlightMode)
QV_VIEWER_ACTION(TqvPDFViewerFileSaveAs)

#undef QV_VIEWER_ACTION

// A document loaded without a page (a damaged file whose repair found none) has nothing to show
// or print: it is dropped and the no-page-tree error raised, so that its open fails as a load does.
void RefuseEmptyDocument(TqvCustomPDFDocument& Doc);

// Opens FileName into Doc, shown by Viewer (which takes Doc if it shows another): the file is
// loaded aside first (Doc's password handler asks), and only a document that loaded with pages
// replaces Doc's, the viewer inactive meanwhile and started at the new document's first page,
// unturned. A failure raises and a load the password handler stopped answers false; both leave
// Doc and the viewer as they were.
bool OpenInViewer(TqvPDFViewer& Viewer, TqvCustomPDFDocument& Doc, const AnsiString& FileName);

// Opens a file into the target viewer (OpenInViewer); a viewer without a document component gets
// a new one, owned by the viewer's window (freed again when the load fails).
class TqvPDFViewerFileOpen : public TqvPDFVieweractions {
public:
    explicit TqvPDFViewerFileOpen(QObject* AOwner = nullptr) : TqvPDFVieweractions(AOwner) {}
    bool HandlesTarget(QObject* Target) override;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};

} // namespace qv
