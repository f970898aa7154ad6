// The page viewer control: a document component's pages one below the other in a scrolling column,
// with zoom, fit modes, rotation and page navigation.
//
// TqvPDFViewer keeps the settings, the events and the link to the document; TqvPageManager does the
// geometry (page properties, standard zooms, the window of page surfaces around the view);
// TqvPageSurface shows one page from its recorded page, played into an image of its own.
//
// Units: "actual" sizes are 1/96 inch; page units are 1/ScreenDPI inch at zoom 100; surface pixels
// are pixels of a surface at the current zoom; scroll positions are the bars' positions over the
// whole column.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPicture>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/KeyMapping.h"
#include "viewer/qvMouseWheelRectifier.h"
#include "viewer/qvPDFCacheManager.h"
#include "viewer/qvRenderingThread.h"
#include "viewer/qvScrollingPanel.h"
#include "viewer/qvViewerTypes.h"
#include "viewer/qvViewerWidget.h"
#include "viewer/qvViewerWidgets.h"

class QPainter;

namespace qv {

class TqvPDFPrinter;
class TqvPDFPageElementList;
class TqvPDFFormList;
class TqvAnnotationList;

class TqvPDFViewer;
class TqvPageManager;
class TqvPageSurface;
class TGPMetafile;

// Degrees (clockwise) by which a page record is turned when played.
int RotationDegrees(TqvRotationAngle Angle);
bool IsQuarterTurn(TqvRotationAngle Angle);

// ---- Display settings ----

// The resolution the layout gives a page inch.
class TqvDisplaySettings {
public:
    TqvResDPISource ResDPISource() const { return FResDPISource; }
    void SetResDPISource(TqvResDPISource Value);
    TResDPI ResDPICustom() const { return FResDPICustom; }
    // Kept within 1..32767.
    void SetResDPICustom(TResDPI Value);
    // The screen's (rounded) with rsUseSystem, else the custom one; never 0.
    TResDPI ResDPIEffective() const;

    std::function<void()> OnChange;

private:
    TqvResDPISource FResDPISource = rsUseCustom;
    TResDPI FResDPICustom = 96;
};

// ---- Page properties ----

struct TqvPageProperties {
    double ActualWidth = 0;  // unrotated, 1/96 inch
    double ActualHeight = 0;
    double Width = 0;        // surface pixels, rotation applied
    double Height = 0;
    double Top = 0;          // scroll position of the page's top edge
};

// The window of page surfaces, in ascending page order. Changed is set whenever the window was
// synchronised; whoever follows the window (background rendering) clears it when it takes a copy.
class TqvPageSurfList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TqvPageSurface* Item(int Index) const { return FItems[static_cast<size_t>(Index)]; }
    const std::vector<TqvPageSurface*>& Items() const { return FItems; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }

private:
    friend class TqvPageManager;
    std::vector<TqvPageSurface*> FItems;
    bool FChanged = false;
};

// ---- Page manager ----

class TqvPageManager {
public:
    // Largest side of a page surface in pixels.
    static constexpr int kMaxSurfaceSide = 32767;

    explicit TqvPageManager(TqvPDFViewer* AOwner);
    ~TqvPageManager();
    TqvPageManager(const TqvPageManager&) = delete;
    TqvPageManager& operator=(const TqvPageManager&) = delete;

    TPageIndex GoToPage(TPageIndex APageIndex, int ATop, int ALeft);
    // Makes the page at AScrollPos current and the window of surfaces follow it (AExtraPages pages
    // beyond the view).
    void ScrollViewer(int AScrollPos, int APageCacheCount);

    TqvPageSurfList& VisiblePages() { return FVisiblePages; }
    // The background rendering queue; nullptr unless background rendering was on at activation.
    TqvRenderingQueue* RenderingQueue() const { return FRenderingQueue.get(); }
    TPageIndex CurrentPageIndex() const { return FCurrentPageIndex; }
    void SetCurrentPageIndex(TPageIndex Value) { GoToPage(Value, 0, 0); }
    double Zoom() const { return FZoom; }
    void SetZoom(double Value);
    TqvStdZoomType ZoomType() const { return FZoomType; }
    void SetZoomType(TqvStdZoomType Value);
    TqvRotationAngle RotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(TqvRotationAngle Value);
    bool SizingLocked() const { return FSizingLocked; }
    TPageIndex FirstPageIndex() const { return FFirstPageIndex; }
    TPageIndex LastPageIndex() const { return FLastPageIndex; }
    TqvHighlightWidget* SearchHighlighter() const { return FSearchHighlighter; }
    bool ShowSearchRegion() const { return FShowSearchRegion; }
    void SetShowSearchRegion(bool Value) { FShowSearchRegion = Value; }
    const std::vector<TqvPageProperties>& PageProps() const { return FPageProps; }
    double MaxPageWidth() const { return FMaxPageWidth; }
    double MaxPageHeight() const { return FMaxPageHeight; }

    // Layout.
    void ActivatePages();
    void DeactivatePages();
    // Lays the pages out again at the current zoom (border width, rotation, resolution changed).
    void Relayout();
    void BuildPageProps();
    void ScalePageProps();
    void ClearPageProps();
    void ClearSurfaces();

    double StandardZoomValue(TqvStdZoomType AZoomType);
    // ANew, or less when the largest page side would pass kMaxSurfaceSide (computed from the layout
    // at AOld).
    double LimitZoom(double ANew, double AOld) const;
    // The current page for a scroll position (the page properties are bisected).
    TPageIndex PageAtScrollPos(int AScrollPos) const;
    int ScrollPosFromPage(TPageIndex APage) const;
    int ContentWidth() const;
    int ContentHeight() const;
    void SetHorzRange(int Value);
    void SetVertRange(int Value);
    bool UpdatePageWindow(int AScrollPos, int AExtraPages);
    TPageIndex LastPageInWindow(TPageIndex APage, int AScrollPos, int AExtraPages) const;
    void SyncSurfaces();
    TqvPageSurface* CreateSurface(TPageIndex APage);
    void DeleteSurface(int AIndex);
    // Whether the focus is on ASurface or one of its widgets; the viewer takes it once ASurface is gone.
    bool HoldsFocus(TqvPageSurface* ASurface) const;
    void FocusViewer();
    // Page 1, unturned: where a newly opened document starts (the zoom type stays).
    void StartAtFirstPage();
    void PositionSurface(TqvPageSurface* ASurface);
    void UpdateSurface(TqvPageSurface* ASurface);
    TqvPageSurface* GetSurface(TPageIndex APage) const;
    TPageIndex ClampPageIndex(TPageIndex APage) const;
    // Page units to surface pixels of page APage.
    QPoint TransformPoint(QPoint APoint, TPageIndex APage) const;
    // Surface pixels of page APage to page units.
    QPoint GetOriginalPoint(QPoint APoint, TPageIndex APage) const;
    void PlaceRegionWidget(TqvViewerWidget* AWidget, TqvPageSurface* ASurface, bool AInteractive);
    void RemoveWidgetFocus();
    // Page images of deleted surfaces, lent to new surfaces of the same size: a fresh image costs
    // an allocation and the page faults of its first fill at every turn.
    QImage TakeSpareBitmap(int AWidth, int AHeight, double ADevicePixelRatio);
    void KeepSpareBitmap(QImage&& AImage);
    static constexpr size_t kMaxSpareBitmaps = 2;

    int ClientWidth() const;
    int ClientHeight() const;

private:
    // s: actual units to surface pixels at the current zoom and display resolution.
    double Scale() const;
    void AssignScaled(TqvPageProperties& Props, double& Top);
    // Lowers the zoom when the layout at the current zoom has a page side over the limit.
    bool EnforceZoomLimit();
    const TqvPageProperties* Props(TPageIndex APage) const;
    int PageCount() const;

    TqvPDFViewer* FViewer;
    TqvPageSurfList FVisiblePages;
    std::vector<QImage> FSpareBitmaps; // oldest first
    TqvHighlightWidget* FSearchHighlighter = nullptr;
    bool FShowSearchRegion = false;
    std::vector<TqvPageProperties> FPageProps;
    TPageIndex FCurrentPageIndex = 1;
    TPageIndex FFirstPageIndex = 0;
    TPageIndex FLastPageIndex = 0;
    double FActualMaxPageHeight = 0;
    double FActualMaxPageWidth = 0;
    double FMaxPageHeight = 0;
    double FMaxPageWidth = 0;
    TqvRotationAngle FRotationAngle = ra0;
    bool FSizingLocked = false;
    double FZoom = 100;
    TqvStdZoomType FZoomType = sztFitWidth;
    bool FZoomTypeLocked = false;
    bool FDestroying = false;
    // Hands the window to the rendering queue, when there is one.
    void WindowChanged();

    // Background rendering: the rendering queue lives here while it runs (see ActivatePages).
    std::unique_ptr<TqvRenderingQueue> FRenderingQueue;
};

// ---- Page surface ----

class TqvPageSurface : public QWidget, public TqvRenderTarget {
public:
    // A surface keeps an image of the part of its page in the view and a margin around; above
    // this many device pixels it keeps none and plays what is exposed at every paint.
    static constexpr int64_t kMaxBitmapPixels = int64_t(64) << 20;
    // Surface pixels beyond each side of the view that the image holds too, once the viewer is idle
    // after a page was recorded afresh (the view alone is drawn first).
    static constexpr int kKeptMargin = 256;
    // Surface pixels beyond each side of the view that a page recorded for a part of it holds the
    // pictures of once the view moves (recorded afresh, it holds what the image does): scrolling
    // that far plays from the same record.
    static constexpr int kRecordMargin = 4 * kKeptMargin;

    explicit TqvPageSurface(TqvPDFViewer* AViewer);
    ~TqvPageSurface() override;

    TqvPDFViewer* Viewer() const { return FViewer; }
    TPageIndex ConnectedPage() const { return FConnectedPage; }
    void SetConnectedPage(TPageIndex Value) { FConnectedPage = Value; }
    // The recorded page; nullptr until rendered, delivered or found in the cache.
    TMemoryStream* PageEMF() const { return FPageEMF.get(); }
    // Hands a recorded page over (background rendering) and repaints from it.
    void SetPageEMF(std::unique_ptr<TMemoryStream> Value) override;
    int GetRenderPageNo() const override { return FConnectedPage; }
    bool HasPageEMF() const override { return FPageEMF != nullptr; }
    TqvRotationAngle RotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(TqvRotationAngle Value);
    // Moves and sizes the surface; any change redraws the image from the recorded page.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    bool NeedsRedraw() const { return FRedraw; }
    void SetRedraw() { FRedraw = true; }
    // The image of the part of the page around the view at the last paint (null above
    // kMaxBitmapPixels), and that part in surface pixels.
    const QImage& Bitmap() const { return FBitmap; }
    QRect BitmapRect() const { return FBitmapRect; }
    // Gives the page image away (the surface is going).
    QImage TakeBitmap()
    {
        FBitmapRect = QRect();
        return std::move(FBitmap);
    }
    // How often this surface had its page rendered (not taken from the cache or delivered).
    int RenderCount() const { return FRenderCount; }
    // The surface's own menu, or the viewer's popup menu (not owned) when it has one.
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* Value) { FExternalMenu = Value; }

    // Paints the page into the exposed part of the painter's device.
    void DrawPage(QPainter& APainter, const QRect& AExposed);
    // Puts the mode marks of the viewer's own default menu right; other menus are left alone.
    void UpdateViewerModeOnPopupMenu();

    // ---- Overlays: the page's images, annotations and form fields and their widgets ----
    // The page's image elements (in pixels), when the viewer offers image copying.
    TqvPDFPageElementList* PageElements() const { return FPageElements.get(); }
    void SetPageElements(std::unique_ptr<TqvPDFPageElementList> Value);
    // Wrappers of the page's form fields and annotations.
    TqvPDFFormList* FormList() const { return FFormList.get(); }
    TqvAnnotationList* AnnotList() const { return FAnnotList.get(); }
    // The page's form fields, when there is no list yet.
    void GetForms();
    // Content widgets first, then annotation widgets, then form widgets.
    TqvViewerWidgetList& WidgetList() { return FWidgetList; }
    TqvPDFViewerWidget* CurrentWidget() const { return FCurrentWidget; }
    // Builds the lists and the widgets again.
    void CreateWidgets();
    // Every widget places itself again (layout or mode changed).
    void UpdatePageWidgets();
    void RemoveWidgetsFocus();
    // Form focus order between text and choice fields, on to the neighbouring pages.
    void FocusFirst();
    void FocusLast();
    void FocusNext(TqvPDFViewerWidget* AWidget);
    void FocusPrior(TqvPDFViewerWidget* AWidget);
    void Focus(TqvPDFViewerWidget* AWidget, const QString& AIndex);
    void ScrollToFocused(TqvPDFViewerWidget*) {}

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    // Takes the page from the cache or renders it; failures leave what was written. A page shown
    // larger than the view is recorded with the pictures within AMargin of the view alone, at least
    // those reaching into ANeeded (surface pixels).
    void ObtainPage(const QRect& ANeeded, int AMargin);
    // Where a record of FrameWidth x FrameHeight lands on the surface (its own pixels, before the
    // device pixel ratio), as PlayInto plays it.
    QTransform FrameToSurface(double FrameWidth, double FrameHeight) const;
    // What the record holds, read once as it comes (a page of many glyphs takes a while to read):
    // its frame, the scale its pictures were averaged down for (0: none was), and the part of the
    // frame it holds them for.
    struct TRecordFacts {
        bool Sound = false;
        float FrameWidth = 0, FrameHeight = 0, ImageScale = 0;
        bool HasPictureArea = false;
        float PictureArea[4] = {0, 0, 0, 0};
    };
    void NoteRecord();
    // The record holds every picture that reaches into AArea (surface pixels).
    bool PicturesCover(const QRect& AArea) const;
    // How much larger than its recorded frame a record is shown: the surface's device pixels
    // over the frame's (by area, so a turned page counts the same).
    double ShownScale(double FrameWidth, double FrameHeight) const;
    // The record holds pictures averaged down for a smaller scale than it is shown at.
    static bool PicturesTooCoarse(TMemoryStream& Record, double Shown);
    static bool PicturesTooCoarse(float ImageScale, double Shown);
    void PlayInto(QPainter& APainter, int AWidth, int AHeight);
    // The device pixels that cover ARect (surface pixels).
    QRect DeviceRect(const QRect& ARect) const;
    // The part of the surface inside the viewer's view.
    QRect ShownRect() const;
    // The page part ADevice (device pixels of the whole surface) played into an image of its own.
    QImage PlayedPart(const QRect& ADevice);
    // The image comes to hold AShown: what it held of that moves along, the rest is played.
    void KeepShown(const QRect& AShown);
    // Plays AArea of the page onto APainter, band by band.
    void PlayDirect(QPainter& APainter, const QRegion& AArea);
    // The margin around the view, left out when the page was recorded afresh, recorded and drawn
    // into the image (the viewer being idle).
    void KeepMargin();

    TqvPDFViewer* FViewer;
    TPageIndex FConnectedPage = 0;
    std::unique_ptr<TMemoryStream> FPageEMF;
    TRecordFacts FRecordFacts;
    TqvRotationAngle FRotationAngle = ra0;
    bool FRedraw = true;
    QImage FBitmap;
    // The part of the surface the image holds, empty when it holds nothing of the page as shown
    // now, and where the image begins in device pixels.
    QRect FBitmapRect;
    QPoint FBitmapOrigin;
    int FRenderCount = 0;
    bool FMarginPending = false;
    bool FWantsOwnMenu = false;
    mutable std::unique_ptr<QMenu> FOwnMenu;
    QPointer<QMenu> FExternalMenu;
    void Activate(TqvPDFViewerWidget* AWidget, bool AScroll);
    bool IsLastPage() const;
    // Shows the next page and activates its first tab stop, when it has one.
    void NextPageFocusFirst();
    std::unique_ptr<TqvPDFPageElementList> FPageElements;
    std::unique_ptr<TqvPDFFormList> FFormList;
    std::unique_ptr<TqvAnnotationList> FAnnotList;
    // Destroyed before the lists above: widgets point at their elements.
    TqvViewerWidgetList FWidgetList;
    QPointer<TqvPDFViewerWidget> FCurrentWidget;
};

// ---- Regions (the overlays the page manager places on surfaces) ----

class TqvRegion {
public:
    TqvRegion(TqvHighlightWidget* AOverlay, bool AInteractive, bool ATransparent);
    virtual ~TqvRegion();
    TqvRegion(const TqvRegion&) = delete;
    TqvRegion& operator=(const TqvRegion&) = delete;

    TqvHighlightWidget* RegionHighlighter() const { return FRegionHighlighter; }
    bool Interactive() const { return FInteractive; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    TPageIndex PageIndex() const { return FRegionHighlighter->PageIndex(); }
    void* AssociatedObj() const { return FRegionHighlighter->AssociatedObj(); }
    QString Hint() const { return FRegionHighlighter->toolTip(); }
    TColor HighlightColor() const { return FRegionHighlighter->BrushColor(); }

private:
    TqvHighlightWidget* FRegionHighlighter;
    bool FInteractive;
    bool FTransparent;
};

// A region drawn with the selection or highlight tool; its overlay is a TqvRegionSelectionWidget.
class TqvSelectedRegion : public TqvRegion {
public:
    using TqvRegion::TqvRegion;
    const QString& Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& Value) { FImage = Value; }
    TqvSelectionType RegionType() const;
    void SetRegionType(TqvSelectionType Value);
    QPoint StartPoint() const;
    QPoint EndPoint() const;
    int Width() const;
    int Height() const;

private:
    QString FText;
    QImage FImage;
};

class TqvHighlightedRegion : public TqvRegion {
public:
    using TqvRegion::TqvRegion;
    TRect Region() const { return RegionHighlighter()->ActualBoundsRect(); }
};

// Both lists hold regions of either class: the highlight tool lists its selected regions among
// the highlighted ones.
using TqvRegionList = std::vector<std::unique_ptr<TqvRegion>>;
using TqvSelectedRegionList = TqvRegionList;
using TqvHighlightedRegionList = TqvRegionList;

// ---- Viewer control ----

using TqvViewerPageChangeEvent = std::function<void(TqvPDFViewer* Sender, TPageIndex CurrentPageIndex)>;
using TqvViewerZoomChangeEvent = std::function<void(TqvPDFViewer* Sender, double Zoom)>;
using TqvOnPagePaintEvent = std::function<void(QObject* Sender, QPainter* Canvas, int PageNumber)>;
// Position and selection size in page units.
using TqvMouseActivityEvent = std::function<void(TqvPDFViewer* Sender, TShiftState Shift,
                                                 TqvViewerMouseActivity Activity, TPageIndex PageIndex, int X, int Y,
                                                 int Width, int Height)>;
// Region in surface pixels; the label colour and text may be changed.
using TqvMarqueeSelectEvent = std::function<void(TqvPDFViewer* Sender, TShiftState Shift, const TRect& Region,
                                                 const QFont& LabelFont, TColor& LabelColor, QString& LabelText,
                                                 TPageIndex PageIndex)>;
using TqvRegionMouseActivityEvent =
    std::function<void(TqvPDFViewer* Sender, TShiftState Shift, TqvViewerMouseActivity Activity, TPageIndex PageIndex,
                       int X, int Y, TqvRegion* Region, void* AssociatedObj)>;
// Region in page units: Left and Top its origin, Right and Bottom its width and height.
using TqvSnapshotEvent =
    std::function<void(TqvPDFViewer* Sender, TPageIndex PageIndex, const TRect& Region, bool& UserHandled)>;
using TqvViewerKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TqvViewerKeyPressEvent = std::function<void(QObject* Sender, QString& Text)>;
class TqvPDFFormField;
// Pointer activity over a form field: X and Y are screen coordinates, the page from 1.
using TqvFormMouseActivityEvent =
    std::function<void(QObject* Sender, TShiftState Shift, TqvFormMouseActivity MouseActivity, int PageNumber, int X,
                       int Y, TqvPDFFormField* FormField)>;
using TqvFormFieldEvent = std::function<void(QObject* Sender, TqvPDFFormField* FormField)>;

class TqvPDFViewer : public TqvScrollingPanel, public TqvLinkedControl, public TqvWheelTarget {
public:
    static constexpr const char* kVersion = "5.0.0.779";
    static constexpr const char* kLoadedStatus = "PDF Viewer loaded Successfully.";
    static constexpr double kZoomSteps[] = {1, 5, 10, 25, 50, 75, 100, 150, 200, 400, 800, 1600, 2400, 3200};
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 3200;

    explicit TqvPDFViewer(QWidget* Parent = nullptr);
    ~TqvPDFViewer() override;

    // True when Active, a document is linked and it is loaded.
    bool Ready() const;

    // ---- Properties ----
    QString About() const;
    void SetAbout(const QString&) {}
    QString Version() const { return QString::fromLatin1(kVersion); }
    void SetVersion(const QString&) {}
    const QString& Status() const { return FStatus; }
    void SetStatus(const QString& Value);
    // What the last drawing of page APage said, one note each: pictures left out or drawn from
    // fewer pixels, or that the page could not be drawn. Empty when it said nothing, or when the
    // page was not drawn since the document was loaded.
    QStringList PageNotes(TPageIndex APage) const;
    // Keeps ANotes as page APage's notes and fires OnPageNotesChange when they changed.
    void SetPageNotes(TPageIndex APage, const QStringList& ANotes);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TBorderStyle BorderStyle() const { return TqvScrollingPanel::BorderStyle(); }
    void SetBorderStyle(TBorderStyle Value) { TqvScrollingPanel::SetBorderStyle(Value); }
    // The colour around and between the pages.
    TColor Color() const;
    void SetColor(TColor Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TqvCustomPDFDocument* PDFDocument() const { return FDocument; }
    void SetPDFDocument(TqvCustomPDFDocument* Value);
    TPageIndex CurrentPageIndex() const { return FPageManager->CurrentPageIndex(); }
    void SetCurrentPageIndex(TPageIndex Value) { GoToPage(Value, 0, 0); }
    TPageIndex PageNo() const { return CurrentPageIndex(); }
    void SetPageNo(TPageIndex Value) { SetCurrentPageIndex(Value); }
    TqvRotationAngle RotationAngle() const { return FPageManager->RotationAngle(); }
    void SetRotationAngle(TqvRotationAngle Value) { FPageManager->SetRotationAngle(Value); }
    TColor SearchHighlightColor() const;
    void SetSearchHighlightColor(TColor Value);
    double Zoom() const { return FPageManager->Zoom(); }
    void SetZoom(double Value) { FPageManager->SetZoom(Value); }
    TqvStdZoomType ZoomType() const { return FPageManager->ZoomType(); }
    void SetZoomType(TqvStdZoomType Value) { FPageManager->SetZoomType(Value); }
    TqvViewerMode ViewerMode() const { return FViewerMode; }
    void SetViewerMode(TqvViewerMode Value);
    bool InteractiveForms() const { return FInteractiveForms; }
    void SetInteractiveForms(bool Value) { FInteractiveForms = Value; }
    bool InteractiveAnnots() const { return FInteractiveAnnots; }
    void SetInteractiveAnnots(bool Value) { FInteractiveAnnots = Value; }
    // The page images draw the fields and annotations themselves unless widgets show both; then
    // only links get widgets (they draw nothing), so no appearance is drawn twice.
    bool PageImageHoldsAnnots() const { return !(FInteractiveForms && FInteractiveAnnots); }
    bool AllowImageCopy() const { return FImageCopy; }
    void SetAllowImageCopy(bool Value) { FImageCopy = Value; }
    // A new default menu owned by the viewer at every read.
    QMenu* DefaultPopup() { return getDefaultMenu(); }
    // The application's popup menu for the pages (not owned); nullptr for the default menus.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }
    TColor SelectedRegionColor() const { return FSelectedRegionColor; }
    void SetSelectedRegionColor(TColor Value) { FSelectedRegionColor = Value; }
    TColor HighlightRegionColor() const { return FHighLightRegionColor; }
    void SetHighlightRegionColor(TColor Value) { FHighLightRegionColor = Value; }
    TShapeType HighlightRegionShape() const { return FHighlightRegionShape; }
    void SetHighlightRegionShape(TShapeType Value) { FHighlightRegionShape = Value; }
    bool BackgroundRendering() const { return FBackgroundRendering; }
    void SetBackgroundRendering(bool Value) { FBackgroundRendering = Value; }
    TqvCachingOptions& Caching() { return FCachingOption; }
    TColor FormHighlightColor() const { return FFormHighlightColor; }
    void SetFormHighlightColor(TColor Value);
    TColor FormTextColor() const { return FFormTextColor; }
    void SetFormTextColor(TColor Value);
    bool HighlightFormFields() const { return FHighlightFormFields; }
    void SetHighlightFormFields(bool Value) { FHighlightFormFields = Value; }
    bool AllowFormFilling() const { return FAllowFormFilling; }
    void SetAllowFormFilling(bool Value) { FAllowFormFilling = Value; }
    TqvDisplaySettings& DisplaySettings() { return FDisplaySettings; }
    TqvPageManager& PageManager() { return *FPageManager; }
    const TqvSelectedRegionList& SelectedRegions() const { return FSelectedRegions; }
    const TqvHighlightedRegionList& HighlightedRegions() const { return FHighlightedRegions; }
    int SelectedRegionsCount() const { return static_cast<int>(FSelectedRegions.size()); }
    bool IsFirst() const { return CurrentPageIndex() == 1; }
    bool IsLast() const;
    int HScrollPos() { return HorzScrollBar().Position(); }
    void SetHScrollPos(int Value) { HorzScrollBar().SetPosition(Value); }
    int VScrollPos() { return VertScrollBar().Position(); }
    void SetVScrollPos(int Value) { FPageManager->ScrollViewer(Value, 1); }

    // ---- Navigation ----
    TPageIndex GoToPage(TPageIndex APageIndex, int ATop, int ALeft);
    void First();
    void Last();
    void Next();
    void Prior();
    void ScrollDown(int ScrollValue);
    void ScrollUp(int ScrollValue);
    void ScrollRight(int ScrollValue);
    void ScrollLeft(int ScrollValue);
    int GetScrollPosFromPageIndex(TPageIndex APageIndex) { return FPageManager->ScrollPosFromPage(APageIndex); }

    // The keyboard is handled through key events; these are kept for callers and do nothing.
    void KeyHome() {}
    void KeyEnd() {}
    void KeyPageUp() {}
    void KeyPageDown() {}
    void KeyArrowUp() {}
    void KeyArrowDown() {}
    void KeyArrowLeft() {}
    void KeyArrowRight() {}

    // ---- Zoom and rotation ----
    bool ZoomIn();
    bool ZoomOut();
    double GetStandardZoomValue(TqvStdZoomType AZoomType) { return FPageManager->StandardZoomValue(AZoomType); }
    TqvRotationAngle RotateClockwise90();
    TqvRotationAngle RotateAntiClockwise90();

    // ---- Coordinates ----
    QPoint GetTransformedPoint(QPoint& APoint, TPageIndex AConnectedPage);
    QPoint GetOriginalPoint(QPoint APoint, TPageIndex APage) { return FPageManager->GetOriginalPoint(APoint, APage); }
    TRect GetOriginalRect(const TRect& TransformedRect, int PageNum);

    // ---- Refresh ----
    // Every surface of the window draws its image again from its recorded page.
    void Update(QObject* Sender = nullptr);
    void UpdateWidgets(bool ReCreate);
    void Reset() { SetPDFDocument(nullptr); }
    // Before another file is loaded: its first page, unturned, at the zoom type shown now.
    void StartAtFirstPage() { FPageManager->StartAtFirstPage(); }

    // ---- Regions ----
    int HighlightRegion(const TRect& ARegion, TPageIndex APageIndex, const QString& AHint, TColor AHighlightColor,
                        bool AInteractive, void* AAssociatedObj, bool ATransparent);
    void ClearHighlightRegions();
    void ClearSelectedRegions();
    void ClearInternalHighlightRegions();
    void ClearAllRegions();
    QMenu* getDefaultMenu();
    // The search highlight over ARegion (page units) of a page, scrolled to when AGotoRegion.
    void InternalHighlightRegion(const TRect& ARegion, TPageIndex APageIndex, bool AGotoRegion);
    // The common maker of regions; the caller lists the region (or not). ARect is in page units when
    // AIsPageCoords, else in surface pixels of the page.
    std::unique_ptr<TqvRegion> AddRegion(bool ASelected, const TRect& ARect, TPageIndex APageIndex, const QString& AHint,
                                         TColor AColor, bool AIsPageCoords, bool AInteractive, void* AAssociatedObj,
                                         bool ATransparent, TShapeType AShape);

    // ---- Gestures: the page surfaces and region overlays hand their events here ----
    void SurfaceMouseDown(TqvPageSurface* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void SurfaceMouseMove(TqvPageSurface* Sender, TShiftState Shift, int X, int Y);
    void SurfaceMouseUp(TqvPageSurface* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void SurfaceKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
    void SurfaceKeyUp(QObject* Sender, uint16_t& Key, TShiftState Shift);
    void SurfaceKeyPress(QObject* Sender, QString& Text);
    void RegionMouseDown(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y);
    void RegionMouseMove(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y);
    void RegionMouseUp(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y);
    // The gesture being drawn, for the surface's paint: the rubber band (or the highlight
    // preview) on ASurface, in its pixels; empty when none.
    QRect MarqueeRect(const TqvPageSurface* ASurface) const;
    // Frees the unlisted regions (a snapshot's or a click's frame) shown on ASurface, which goes.
    void DropLooseRegions(TqvPageSurface* ASurface);
    TqvViewerMouseActivity MouseActivity() const { return FMouseActivity; }
    bool HighlightPreviewShown() const { return FHighLighter; }

    // ---- Output ----
    // The whole linked document through a printer made for the call: fit to the page, turned to
    // suit the paper, with the view's rotation; the print dialog first when AShowPrintDialog.
    virtual void PrintDoc(bool AShowPrintDialog);
    // Through APrinter as the caller set it up, or a printer made for the call when nullptr.
    virtual void PrintDoc(TqvPDFPrinter* APrinter);
    // What is visible (GetCurrentViewMetafile) through APrinter, or a printer made for the call.
    void PrintCurrentView(TqvPDFPrinter* APrinter);
    // Whether the last PrintDoc(bool) printed.
    bool Printed = false;
    // Saves the linked document in full and loads it again; nothing without a document.
    void SaveToFile(const QString& FileName);
    // A picture of what is visible: each page's visible part in page units, one below the other.
    QPicture GetCurrentViewMetafile();
    // A page as an image file at 96 dpi in Folder, named Prefix "_" page number and ".bmp", ".jpeg"
    // or ".tiff" by Format ("bmp", "jpeg", "tiff"); answers the file written, empty when none.
    QString ExportPageImage(TPageIndex APage, const QString& Folder, const QString& Prefix, const QString& Format);
    // "Export to Image": asks for a file name; its extension picks the kind, its folder and name
    // the folder and prefix of the current page's image. The dialog's title is Caption ("Export to
    // Image" when empty).
    void ExportToImage(const QString& Caption = QString());

    // Scrolls, or zooms with Ctrl; false in vmNone.
    bool DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint MousePos) override;

    // The document component's messages.
    void OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument* Doc) override;
    // The screen's resolution changed: the unit factors and the layout follow.
    void ScreenResolutionChanged();

    void GetScrollTipText(QString& Text) override;

    // Fired through DoChange, DoPageChange and DoZoomChange.
    void DoChange();
    void DoPageChange();
    void DoZoomChange();

    TNotifyEvent OnChange;
    // Further listeners of DoChange (actions following the viewer); dropped with their receiver.
    // They also hear of a new document component and of activation.
    void AddChangeListener(QObject* Receiver, std::function<void()> Listener);
    void NotifyChangeListeners();
    TqvViewerPageChangeEvent OnPageChange;
    // A page's notes changed; page 0: the notes of every page went (another document, or none).
    TqvViewerPageChangeEvent OnPageNotesChange;
    TqvViewerZoomChangeEvent OnZoomChange;
    TqvOnPagePaintEvent OnPagePaint;
    // Fired with each default menu as it is built, before it shows: an application gives the items
    // (named SelectTool, HandTool, ZoomTool, SnapshotTool, HighlightTool, ResetViewer,
    // RotateClockwise, ZoomIn, ZoomOut, Print, ExportToImage) captions in its own language.
    std::function<void(QMenu*)> OnDefaultMenu;
    TqvMouseActivityEvent OnMouseActivity;
    TqvMarqueeSelectEvent OnMarqueeSelect;
    TqvRegionMouseActivityEvent OnRegionMouseActivity;
    TqvSnapshotEvent BeforeSnapshot;
    TqvSnapshotEvent AfterSnapshot;
    TqvViewerKeyEvent OnKeyDown;
    TqvViewerKeyEvent OnKeyUp;
    TqvViewerKeyPressEvent OnKeyPress;
    TqvFormMouseActivityEvent OnFormMouseActivity;
    TqvFormFieldEvent OnFormFieldFocus;
    TqvFormFieldEvent OnFormFieldValueChanged;

    // ---- Form fields of the pages in the window (qualified name, or number from 1) ----
    void FocusFormField(const QString& AQualifiedName);
    void FocusFormField(int AIndex);
    void HighlightFormField(const QString& AQualifiedName, TColor AHighlightColor);
    void HighlightFormField(int AIndex, TColor AHighlightColor);
    void ClearFormFieldHighlight();
    // Field numbers (from 1) of each page, in field order; built once per load or change.
    const std::vector<int>& FieldNumbersOfPage(TPageIndex APage);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void Scrolled(TScrollBarKind Kind) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    void FollowScreen();
    void DoMouseActivity(TShiftState Shift, TPageIndex APage);
    void DoMarqueeSelect(TShiftState Shift, const TRect& ARegion, TPageIndex APage, QString& LabelText,
                         TColor& LabelColor, const QFont& LabelFont);
    void DoRegionMouseActivity(TqvViewerWidget* Sender, TShiftState Shift, TqvViewerMouseActivity Activity, int X,
                               int Y);
    void DrawMarquee(TqvPageSurface* ASurface, int X, int Y, bool AFinal);
    // The mode cursor (or ACursor) on the viewer and on every surface.
    void ShowCursor(const QCursor& ACursor);
    void ShortcutOnRelease(uint16_t Key, TShiftState Shift);

    std::unique_ptr<TqvPageManager> FPageManager;
    TqvCustomPDFDocument* FDocument = nullptr;
    TColor FColor = clGray;
    bool FActive = false;
    int FBorderWidth = 6;
    bool FBackgroundRendering = false;
    bool FInteractiveAnnots = false;
    TqvSelectedRegionList FSelectedRegions;
    TqvHighlightedRegionList FHighlightedRegions;
    TqvDisplaySettings FDisplaySettings;
    TColor FSelectedRegionColor = clSkyBlue;
    TColor FHighLightRegionColor = clYellow;
    QString FStatus;
    std::map<TPageIndex, QStringList> FPageNotes;
    void ClearPageNotes();
    TqvViewerMode FViewerMode = vmHand;
    bool FInteractiveForms = true;
    bool FImageCopy = false;
    TqvCachingOptions FCachingOption;
    TColor FFormHighlightColor = 16770269;
    TColor FFormTextColor = 0;
    bool FHighlightFormFields = false;
    TShapeType FHighlightRegionShape = stRectangle;
    bool FAllowFormFilling = true;
    QPointer<QMenu> FPopupMenu;
    QMetaObject::Connection FScreenConnection;
    QMetaObject::Connection FDpiConnection;
    // Gesture state, in surface pixels of FGestureSurface.
    QPoint FMouseOrigin;
    QPoint FMouseDest;
    TqvViewerMouseActivity FMouseActivity = vmaButtonUp;
    TShiftState FPrevShift;
    // The modifiers of each key's last press, until its release.
    std::map<uint16_t, TShiftState> FKeyDownShift;
    bool FMarqueeDrawOn = false;
    // The highlight tool's live preview is shown (painted by the surface from the gesture state).
    bool FHighLighter = false;
    QPointer<TqvPageSurface> FGestureSurface;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FChangeListeners;
    // Regions left on a page without being listed; they go with their page surface.
    TqvRegionList FLooseRegions;
    // Page -> field numbers; empty until asked for after a load or change.
    std::vector<std::vector<int>> FPageFields;
    bool FPageFieldsBuilt = false;
    // The widget of the first field of ASurface's form list with that qualified name.
    TqvPDFViewerWidget* FieldWidget(TqvPageSurface* ASurface, const std::string& AQualifiedName, TqvPDFFormField** AField);
};

} // namespace qv
