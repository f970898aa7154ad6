/*
 * Shows a document's pages as a scrolled column of child widgets and turns mouse and keyboard
 * input on them into scrolling, zooming, selecting, highlighting and snapshots; printing and image
 * export are here too. The page manager computes each page's scaled box, keeps surfaces for the
 * pages near the view and holds zoom, turn and scroll ranges. A surface obtains a record of its
 * page, plays the part in view into a bitmap and paints that; its input events go to the viewer,
 * which keeps the one gesture state. TransformPoint and GetOriginalPoint convert between page
 * units and surface pixels, while bitmaps count device pixels. Layout needs an active viewer with
 * a loaded document and runs in the order scale, ranges, position, surfaces.
 */
#include "viewer/qvPDFViewer.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSaveFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "components/qvExPDFDoc.h"
#include "components/qvExProPDFDoc.h"
#include "components/qvPDFPrinter.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/qt/Metafile.h"
#include "components/qvPDFUtils.h"
#include "platform/qt/BmpWriter.h"
#include "platform/qt/GPGraphics.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/TiffWriter.h"
#include "platform/qt/UiServices.h"
#include "viewer/qvFormWidget.h"
#include "viewer/qvWidgetManager.h"

namespace qv {

namespace {

int ClampToInt(int64_t Value)
{
    // Positions are summed in 64 bits and brought back here, so a sum past the int range stops at
    // its end instead of wrapping round to the other end of the column.
    return static_cast<int>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// A page size from the document as a usable number of actual units: NaN and negative sizes give
// 0, absurd ones are capped so sums of them stay finite.
double SaneActual(double Inches)
{
    // Actual units are 1/96 inch: a page of 8.5 by 11 inches becomes 816 by 1056. Infinity fails
    // the test below like NaN and gives 0; the cap is for large finite sizes.
    const double v = Inches * 96.0;
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return std::min(v, 1e9);
}

// A zoom kept to two decimals, rounded down: a limited zoom must not pass its limit again.
double FloorZoom(double Value)
{
    // The 1e-7 makes up for binary fractions: 1.15 * 100 is 114.99999999999999 and would drop to
    // 1.14 without it. A real excess still goes down, as 123.456 to 123.45.
    return std::floor(Value * 100.0 + 1e-7) / 100.0;
}

// Copies the pixels of Source (a rectangle of From, 32 bits a pixel) into To at At.
void CopyPixels(QImage& To, QPoint At, const QImage& From, const QRect& Source)
{
    // Source and At count image pixels, whatever device pixel ratio the images carry. Nothing is
    // clipped here: the caller keeps both rectangles inside their images.
    const size_t row = size_t(Source.width()) * 4;
    for (int y = 0; y < Source.height(); ++y)
        std::memcpy(To.scanLine(At.y() + y) + size_t(At.x()) * 4, From.constScanLine(Source.y() + y) + size_t(Source.x()) * 4,
                    row);
}

// Holds a flag for a scope and puts back what it was (locks nest: SetZoom runs inside ActivatePages).
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
    // A copy would put the old value back a second time, perhaps after another scope has set the
    // flag.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

// A magnifier with a plus or minus; the platform has no such cursor.
QCursor MagnifierCursor(bool Plus)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape is drawn twice, white at width 4 and then black at width 2, so the black lines
    // keep a light rim and show on dark pages too.
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.drawLine(QPointF(17, 17), QPointF(27, 27));
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(3, 3, 16, 16));
    p.drawLine(QPointF(17, 17), QPointF(27, 27));
    p.drawLine(QPointF(7, 11), QPointF(15, 11));
    if (Plus)
        p.drawLine(QPointF(11, 7), QPointF(11, 15));
    p.end();
    // The hot spot is the centre of the lens, which runs from 3 to 19 both ways.
    return QCursor(pixmap, 11, 11);
}

QCursor ModeCursor(TqvViewerMode Mode)
{
    switch (Mode) {
    case vmHand: return QCursor(Qt::OpenHandCursor);
    case vmSelect: return QCursor(Qt::IBeamCursor);
    case vmSnapshot: return QCursor(Qt::CrossCursor);
    case vmZoom: return MagnifierCursor(true);
    default: return QCursor(Qt::ArrowCursor);
    }
}

// Marks the viewer's own default menus, the only ones whose mode items the viewer refreshes.
constexpr const char* kDefaultMenuProperty = "qvDefaultViewerMenu";

void MarkModeOnMenu(QMenu* Menu, TqvViewerMode Mode)
{
    for (QAction* a : Menu->actions()) {
        // Separators and plain commands carry no data and are passed over; the mode items hold
        // their mode as an int.
        const QVariant m = a->data();
        if (m.isValid())
            a->setChecked(m.toInt() == int(Mode));
    }
}

// The default popup menu of the pages, owned by Owner.
QMenu* BuildDefaultMenu(TqvPDFViewer* Viewer, QWidget* Owner)
{
    // Owner may be null; the caller then owns the menu, as TqvPageSurface does with FOwnMenu.
    auto* menu = new QMenu(Owner);
    menu->setProperty(kDefaultMenuProperty, true);
    auto* modes = new QActionGroup(menu);
    modes->setExclusive(true);
    // Each item is named for what it does, so that an application can give it a caption of its own.
    const auto item = [menu](const char* Name, const char* Caption) {
        QAction* a = menu->addAction(QString::fromLatin1(Caption));
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };
    const struct {
        const char* Name;
        const char* Caption;
        TqvViewerMode Mode;
    } tools[] = {{"SelectTool", "Select Tool", vmSelect}, {"HandTool", "Hand Tool", vmHand},
                 {"ZoomTool", "Zoom Tool", vmZoom}, {"SnapshotTool", "Snapshot Tool", vmSnapshot},
                 {"HighlightTool", "Highlight Tool", vmHighlight}};
    for (const auto& t : tools) {
        QAction* a = item(t.Name, t.Caption);
        a->setCheckable(true);
        a->setChecked(Viewer->ViewerMode() == t.Mode);
        a->setData(int(t.Mode));
        a->setActionGroup(modes);
        const TqvViewerMode mode = t.Mode;
        // With the viewer as context object the connection ends when the viewer does, so the
        // captured pointer is not used after it, even if the menu lives longer.
        QObject::connect(a, &QAction::triggered, Viewer, [Viewer, a, mode] {
            Viewer->SetViewerMode(mode);
            a->setChecked(true);
        });
    }
    menu->addSeparator();
    QObject::connect(item("ResetViewer", "Reset Viewer"), &QAction::triggered, Viewer, [Viewer] {
        Viewer->ClearAllRegions();
        Viewer->SetZoomType(sztActualSize);
        Viewer->SetRotationAngle(ra0);
        Viewer->Update(Viewer);
    });
    QObject::connect(item("RotateClockwise", "Rotate Clockwise"), &QAction::triggered, Viewer,
                     [Viewer] { Viewer->RotateClockwise90(); });
    QObject::connect(item("ZoomIn", "Zoom in"), &QAction::triggered, Viewer, [Viewer] { Viewer->ZoomIn(); });
    QObject::connect(item("ZoomOut", "Zoom out"), &QAction::triggered, Viewer, [Viewer] { Viewer->ZoomOut(); });
    menu->addSeparator();
    // Printing comes with the printer component.
    item("Print", "Print")->setEnabled(false);
    // The file dialog is titled as the item reads.
    QAction* exportItem = item("ExportToImage", "Export to Image");
    QObject::connect(exportItem, &QAction::triggered, Viewer,
                     [Viewer, exportItem] { Viewer->ExportToImage(exportItem->text().remove(QLatin1Char('&'))); });
    if (Viewer->OnDefaultMenu)
        Viewer->OnDefaultMenu(menu);
    return menu;
}

} // namespace

int RotationDegrees(TqvRotationAngle Angle)
{
    // Positive is clockwise. Users that need 0 to 359 fold the result: -90 becomes ((-90 % 360) +
    // 360) % 360 = 270.
    switch (Angle) {
    case raCW90: return 90;
    case raCW180: return 180;
    case raCW270: return 270;
    case raACW90: return -90;
    case raACW180: return -180;
    case raACW270: return -270;
    default: return 0;
    }
}

bool IsQuarterTurn(TqvRotationAngle Angle)
{
    return Angle == raCW90 || Angle == raCW270 || Angle == raACW90 || Angle == raACW270;
}

// ---- TqvDisplaySettings ----

void TqvDisplaySettings::SetResDPISource(TqvResDPISource Value)
{
    if (Value == FResDPISource)
        return;
    FResDPISource = Value;
    if (OnChange)
        OnChange();
}

void TqvDisplaySettings::SetResDPICustom(TResDPI Value)
{
    // Clamped before the comparison, so asking for 0 while 1 is set counts as no change and sends
    // no notification.
    Value = std::clamp(Value, 1, kMaxResDPI);
    if (Value == FResDPICustom)
        return;
    FResDPICustom = Value;
    if (OnChange)
        OnChange();
}

TResDPI TqvDisplaySettings::ResDPIEffective() const
{
    const int r = FResDPISource == rsUseSystem ? Rnd(ScreenDPI()) : FResDPICustom;
    return std::clamp(r, 1, kMaxResDPI);
}

// ---- TqvPageManager ----

TqvPageManager::TqvPageManager(TqvPDFViewer* AOwner) : FViewer(AOwner)
{
    // One mark serves hit after hit. The manager deletes it, although its Qt parent changes
    // between the viewer and the surface of the page it is on.
    FSearchHighlighter = new TqvHighlightWidget(AOwner);
    FSearchHighlighter->hide();
}

TqvPageManager::~TqvPageManager()
{
    // The worker first, so that nothing is handed to surfaces on their way out.
    FRenderingQueue.reset();
    // The viewer is going too: no focus to hand it.
    FDestroying = true;
    // Deleting the surfaces hands their overlays back to the viewer, the search mark among them,
    // so the delete at the end finds it alive.
    ClearSurfaces();
    ClearPageProps();
    delete FSearchHighlighter;
}

int TqvPageManager::PageCount() const
{
    return static_cast<int>(FPageProps.size());
}

const TqvPageProperties* TqvPageManager::Props(TPageIndex APage) const
{
    // Pages count from 1 and the vector from 0; null stands for a page number outside the layout.
    if (APage < 1 || APage > PageCount())
        return nullptr;
    return &FPageProps[static_cast<size_t>(APage - 1)];
}

int TqvPageManager::ClientWidth() const
{
    return FViewer->HorzScrollBar().ControlSize();
}

int TqvPageManager::ClientHeight() const
{
    return FViewer->VertScrollBar().ControlSize();
}

double TqvPageManager::Scale() const
{
    // FZoom is in percent and page sizes are in 1/96 inch: at 120 dots per inch and zoom 150 the
    // scale is 120 / 96 / 100 * 150 = 1.875 pixels a unit.
    return FViewer->DisplaySettings().ResDPIEffective() / 96.0 / 100.0 * FZoom;
}

void TqvPageManager::AssignScaled(TqvPageProperties& P, double& Top)
{
    const double s = Scale();
    // A quarter turn swaps the box, so the width on screen comes from the page's height. The
    // actual sizes stay those of the unturned page.
    if (IsQuarterTurn(FRotationAngle)) {
        P.Width = s * P.ActualHeight;
        P.Height = s * P.ActualWidth;
    } else {
        P.Width = s * P.ActualWidth;
        P.Height = s * P.ActualHeight;
    }
    P.Top = Top;
    FMaxPageWidth = std::max(FMaxPageWidth, P.Width);
    FMaxPageHeight = std::max(FMaxPageHeight, P.Height);
    // Top moves on by the rounded height, which is the height the surface gets. At scale 1.5 with
    // a border of 10, a page 1056 high takes 1584: the first page starts at 10 and the second at
    // 10 + 1584 + 10 = 1604.
    Top += Rnd(P.Height) + FViewer->BorderWidth();
}

void TqvPageManager::ClearPageProps()
{
    FPageProps.clear();
}

void TqvPageManager::BuildPageProps()
{
    ClearPageProps();
    // AssignScaled raises the scaled maxima page by page, so they have to start from 0.
    FActualMaxPageHeight = FActualMaxPageWidth = FMaxPageHeight = FMaxPageWidth = 0;
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    const int count = doc ? doc->GetPageCount() : 0;
    FPageProps.reserve(static_cast<size_t>(std::max(0, count)));
    double y = FViewer->BorderWidth();
    for (int p = 1; p <= count; ++p) {
        TqvPageSize size;
        try {
            size = doc->GetPageSize(p, muInches);
        } catch (const std::exception&) {
            // A page whose size cannot be read keeps its place with no extent.
        }
        TqvPageProperties props;
        props.ActualWidth = SaneActual(size.Width);
        props.ActualHeight = SaneActual(size.Height);
        AssignScaled(props, y);
        FActualMaxPageWidth = std::max(FActualMaxPageWidth, props.ActualWidth);
        FActualMaxPageHeight = std::max(FActualMaxPageHeight, props.ActualHeight);
        FPageProps.push_back(props);
    }
}

void TqvPageManager::ScalePageProps()
{
    // The actual sizes and their maxima are kept; what depends on zoom, turn, resolution and
    // border is worked out again.
    FMaxPageWidth = FMaxPageHeight = 0;
    double y = FViewer->BorderWidth();
    for (TqvPageProperties& p : FPageProps)
        AssignScaled(p, y);
}

bool TqvPageManager::EnforceZoomLimit()
{
    // Reads the maxima of boxes already laid out, so it has to follow BuildPageProps or
    // ScalePageProps.
    const double side = std::max(FMaxPageWidth, FMaxPageHeight);
    if (side <= kMaxSurfaceSide || FZoom <= 0)
        return false;
    // Sizes grow in proportion to the zoom: a longest side of twice the limit at zoom 400 gives
    // 200. Rounding down keeps the side within the limit, and kMinZoom ends the shrinking.
    FZoom = std::max(TqvPDFViewer::kMinZoom, FloorZoom(kMaxSurfaceSide * FZoom / side));
    ScalePageProps();
    return true;
}

void TqvPageManager::ClearSurfaces()
{
    bool focused = false;
    for (TqvPageSurface* s : FVisiblePages.FItems) {
        // Asked before the deletion and acted on after it: once the surface is gone, nothing tells
        // that it held the focus.
        focused = focused || HoldsFocus(s);
        // The bitmap is taken out before the surface goes, so that a later surface of the same
        // size can draw over it instead of allocating its own.
        KeepSpareBitmap(s->TakeBitmap());
        delete s;
    }
    FVisiblePages.FItems.clear();
    if (focused)
        FocusViewer();
    // Whoever copied the window must not keep the freed surfaces.
    FVisiblePages.FChanged = true;
    WindowChanged();
    FShowSearchRegion = false;
}

int TqvPageManager::ScrollPosFromPage(TPageIndex APage) const
{
    const TqvPageProperties* p = Props(APage);
    // The position that shows the border above the page: with a border of 10 and tops at 10 and
    // 1604, pages 1 and 2 are at 0 and 1594. An unknown page gives 0.
    return p ? Rnd(p->Top - FViewer->BorderWidth()) : 0;
}

int TqvPageManager::ContentHeight() const
{
    if (FPageProps.empty())
        return 0;
    const TqvPageProperties& last = FPageProps.back();
    return ClampToInt(int64_t(Rnd(last.Height + last.Top)) + FViewer->BorderWidth());
}

int TqvPageManager::ContentWidth() const
{
    if (FPageProps.empty())
        return 0;
    return ClampToInt(int64_t(Rnd(FMaxPageWidth)) + 2 * int64_t(FViewer->BorderWidth()));
}

void TqvPageManager::SetHorzRange(int Value)
{
    FViewer->HorzScrollBar().SetRange(Value);
}

void TqvPageManager::SetVertRange(int Value)
{
    FViewer->VertScrollBar().SetRange(Value);
}

TPageIndex TqvPageManager::ClampPageIndex(TPageIndex APage) const
{
    // With no pages the minimum is 0 and the maximum lifts it to 1, so the index does not fall
    // below 1 even for an empty document.
    return std::max(1, std::min(APage, PageCount()));
}

TPageIndex TqvPageManager::PageAtScrollPos(int AScrollPos) const
{
    if (FPageProps.empty())
        return 1;
    // The bottoms grow with the page number, so the leading pages that end above the position are
    // found by bisection.
    const auto above = std::partition_point(FPageProps.begin(), FPageProps.end(), [AScrollPos](const TqvPageProperties& p) {
        return p.Top + p.Height <= AScrollPos;
    });
    // The bisection gives the number of pages that end above the position, so the page after them
    // is the one it falls in. Beyond the last page the clamp keeps the last.
    TPageIndex r = ClampPageIndex(static_cast<TPageIndex>(above - FPageProps.begin()) + 1);
    const TqvPageProperties& p = FPageProps[static_cast<size_t>(r - 1)];
    // The page at the top edge gives way to the next when less of it is seen; f is what remains of
    // it. With pages 1056 high, tops at 10 and 1076, a border of 10 and a view of 600, position
    // 900 leaves 166 against 600 - 166 - 10 = 424, so page 2 is current. Position 700 leaves 366
    // against 224 and stays on page 1.
    if (AScrollPos > p.Top && r < PageCount()) {
        const int64_t f = Rnd(p.Top + p.Height - AScrollPos);
        if (f < int64_t(ClientHeight()) - f - FViewer->BorderWidth())
            ++r;
    }
    return r;
}

TPageIndex TqvPageManager::LastPageInWindow(TPageIndex APage, int AScrollPos, int AExtraPages) const
{
    const int count = PageCount();
    if (count == 0)
        return 0;
    TPageIndex a = std::clamp(APage, 1, count);
    double d;
    bool advanced = false;
    if (a < count) {
        if (AScrollPos > FPageProps[static_cast<size_t>(a - 1)].Top) {
            ++a;
            advanced = true;
        }
        // d is the distance from the top of the view to the top of page a. With pages 1056 high,
        // tops at 10 and 1076 and a view of 600, position 700 lies inside page 1, so a is 2 and d
        // is 376: page 2 is in view. Position 100 gives d = 976, and the test below goes back to
        // page 1.
        d = FPageProps[static_cast<size_t>(a - 1)].Top - AScrollPos;
    } else {
        // For the last page the value makes no difference: the loop ends at count or count + 1,
        // and the minimum at the end gives count either way.
        d = AScrollPos;
    }
    const double client = ClientHeight();
    // The page after a view that begins inside page APage may still lie wholly below the view.
    if (advanced && d >= client) {
        --a;
        d = FPageProps[static_cast<size_t>(a - 1)].Top - AScrollPos;
    }
    // Each pass moves d on to the top of the following page. The loop stops at the page that
    // reaches past the lower edge, which is the last one seen.
    while (a <= count) {
        d = FPageProps[static_cast<size_t>(a - 1)].Height + d + FViewer->BorderWidth();
        if (d > client)
            break;
        ++a;
    }
    return static_cast<TPageIndex>(std::min<int64_t>(count, int64_t(a) + AExtraPages));
}

bool TqvPageManager::UpdatePageWindow(int AScrollPos, int AExtraPages)
{
    if (!FViewer->Ready())
        return false;
    // The window reaches back one page further than AExtraPages, because the current page can be
    // the second one in view. For page 5 with 1 extra page it begins at 3.
    FFirstPageIndex = std::max(1, FCurrentPageIndex - AExtraPages - 1);
    FLastPageIndex = LastPageInWindow(FCurrentPageIndex, AScrollPos, AExtraPages);
    SyncSurfaces();
    if (FViewer->VertScrollBar().Position() != AScrollPos)
        FViewer->VertScrollBar().SetPosition(AScrollPos);
    return true;
}

void TqvPageManager::SyncSurfaces()
{
    // The surfaces stand for consecutive pages in ascending order, and each step keeps that: ends
    // outside the window are cut off, then both ends grow page by page. With surfaces 3 to 6 and a
    // new window of 5 to 8, pages 3 and 4 go, 5 and 6 keep their images, and 7 and 8 are made.
    std::vector<TqvPageSurface*>& v = FVisiblePages.FItems;
    while (!v.empty() && v.front()->ConnectedPage() < FFirstPageIndex)
        DeleteSurface(0);
    while (!v.empty() && v.back()->ConnectedPage() > FLastPageIndex)
        DeleteSurface(static_cast<int>(v.size()) - 1);
    if (!v.empty()) {
        for (TPageIndex p = v.front()->ConnectedPage() - 1; p >= FFirstPageIndex; --p)
            v.insert(v.begin(), CreateSurface(p));
        for (TPageIndex p = v.back()->ConnectedPage() + 1; p <= FLastPageIndex; ++p)
            v.push_back(CreateSurface(p));
    } else {
        // Nothing was left over, as after a jump to a far page. For an empty document
        // LastPageInWindow gives 0, so no surface is made.
        for (TPageIndex p = FFirstPageIndex; p <= FLastPageIndex; ++p)
            v.push_back(CreateSurface(p));
    }
    // Kept surfaces move too: their place depends on the scroll position and on boxes that may
    // have been scaled since.
    for (TqvPageSurface* s : v)
        PositionSurface(s);
    FVisiblePages.FChanged = true;
    WindowChanged();
}

void TqvPageManager::WindowChanged()
{
    // Without background rendering there is nobody to tell; the surfaces then record their pages
    // themselves in DrawPage.
    if (!FRenderingQueue)
        return;
    FRenderingQueue->UpdateVisiblePages({FVisiblePages.FItems.begin(), FVisiblePages.FItems.end()});
    FVisiblePages.FChanged = false;
}

TqvPageSurface* TqvPageManager::CreateSurface(TPageIndex APage)
{
    auto* s = new TqvPageSurface(FViewer);
    // The page number comes first: widgets, position and overlays are looked up by it.
    s->SetConnectedPage(APage);
    if (FViewer->AllowImageCopy())
        if (auto* doc = dynamic_cast<TqvExProPDFDocument*>(FViewer->PDFDocument()))
            s->SetPageElements(doc->GetPageElements(APage, {etImage}, muPixels));
    s->CreateWidgets();
    PositionSurface(s);
    s->show();
    UpdateSurface(s);
    return s;
}

void TqvPageManager::DeleteSurface(int AIndex)
{
    std::vector<TqvPageSurface*>& v = FVisiblePages.FItems;
    if (AIndex < 0 || AIndex >= static_cast<int>(v.size()))
        return;
    TqvPageSurface* s = v[static_cast<size_t>(AIndex)];
    // Out of the list before it is deleted, so that nothing called from the destructor finds it
    // there.
    v.erase(v.begin() + AIndex);
    const bool focused = HoldsFocus(s);
    KeepSpareBitmap(s->TakeBitmap());
    delete s;
    if (focused)
        FocusViewer();
}

bool TqvPageManager::HoldsFocus(TqvPageSurface* ASurface) const
{
    // Asks for the window's own focus widget rather than the application's, which is null while
    // another program is in front; the focus has to be handed on then too.
    const QWidget* focus = ASurface->window()->focusWidget();
    return focus && (focus == ASurface || ASurface->isAncestorOf(focus));
}

void TqvPageManager::FocusViewer()
{
    // A deleted focus widget leaves the window with none: the keys would go nowhere until the next
    // click on a page. Only once the surface is gone: a form field's input that lost the focus
    // would write to a field the new load has freed.
    if (!FDestroying)
        FViewer->setFocus(Qt::OtherFocusReason);
}

void TqvPageManager::StartAtFirstPage()
{
    if (FViewer->Ready()) {
        SetRotationAngle(ra0);
        GoToPage(1, 0, 0);
        return;
    }
    // Applied at the next activation.
    FRotationAngle = ra0;
    FCurrentPageIndex = 1;
}

QImage TqvPageManager::TakeSpareBitmap(int AWidth, int AHeight, double ADevicePixelRatio)
{
    // The newest images are tried first. Size and ratio must both match, as the caller draws over
    // the image without scaling it; its old content is still in it.
    for (auto it = FSpareBitmaps.rbegin(); it != FSpareBitmaps.rend(); ++it) {
        if (it->width() == AWidth && it->height() == AHeight && it->devicePixelRatio() == ADevicePixelRatio) {
            QImage image = std::move(*it);
            // The base of a reverse iterator lies one element further on, so next(it).base() is
            // the forward iterator to the element just moved from.
            FSpareBitmaps.erase(std::next(it).base());
            return image;
        }
    }
    return {};
}

void TqvPageManager::KeepSpareBitmap(QImage&& AImage)
{
    // Only images no one else shares: a copy still held elsewhere would be detached at the first paint.
    if (AImage.isNull() || !AImage.isDetached())
        return;
    if (FSpareBitmaps.size() >= kMaxSpareBitmaps)
        FSpareBitmaps.erase(FSpareBitmaps.begin());
    FSpareBitmaps.push_back(std::move(AImage));
}

void TqvPageManager::PositionSurface(TqvPageSurface* ASurface)
{
    const TqvPageProperties* p = Props(ASurface->ConnectedPage());
    if (!p)
        return;
    const int w = Rnd(p->Width), h = Rnd(p->Height);
    const int top = ClampToInt(int64_t(Rnd(p->Top)) - FViewer->VertScrollBar().Position());
    // Pages are centred in the wider of content and view. With a widest page of 900, a border of
    // 10 and a view of 1000, total is 1000, and a page 800 wide starts at 100 less the horizontal
    // position.
    const int64_t total = std::max<int64_t>(int64_t(Rnd(FMaxPageWidth)) + 2 * int64_t(FViewer->BorderWidth()), ClientWidth());
    const int left = ClampToInt((total - w) / 2 - FViewer->HorzScrollBar().Position());
    ASurface->SetRotationAngle(FRotationAngle);
    ASurface->SetBounds(left, top, w, h);
    // Overlays are placed in surface pixels, which depend on the size and turn just set, so they
    // have to be placed again.
    UpdateSurface(ASurface);
}

void TqvPageManager::UpdateSurface(TqvPageSurface* ASurface)
{
    if (!FViewer->Active() || !FViewer->PDFDocument())
        return;
    if (FViewer->PopupMenu())
        ASurface->SetPopupMenu(FViewer->PopupMenu());
    const TPageIndex page = ASurface->ConnectedPage();
    ASurface->UpdatePageWidgets();
    // Marks keep their page number and their bounds in page units, so a surface made anew gets the
    // marks of its page back here.
    if (FShowSearchRegion && FSearchHighlighter->PageIndex() == page)
        PlaceRegionWidget(FSearchHighlighter, ASurface, false);
    for (const auto& r : FViewer->SelectedRegions())
        if (r->PageIndex() == page)
            PlaceRegionWidget(r->RegionHighlighter(), ASurface, r->Interactive());
    for (const auto& r : FViewer->HighlightedRegions())
        if (r->PageIndex() == page)
            PlaceRegionWidget(r->RegionHighlighter(), ASurface, r->Interactive());
}

TqvPageSurface* TqvPageManager::GetSurface(TPageIndex APage) const
{
    for (TqvPageSurface* s : FVisiblePages.FItems)
        if (s->ConnectedPage() == APage)
            return s;
    return nullptr;
}

QPoint TqvPageManager::TransformPoint(QPoint APoint, TPageIndex APage) const
{
    // From page units to surface pixels: the turn is done first, in page units, then the scaling.
    // On a page of 816 by 1056 turned clockwise by 90, (100, 200) becomes (1056 - 200, 100) =
    // (856, 100); at zoom 50 with both resolutions at 96 that is pixel (428, 50).
    const TqvPageProperties* p = Props(APage);
    const int aw = p ? Rnd(p->ActualWidth) : 0, ah = p ? Rnd(p->ActualHeight) : 0;
    int64_t x = APoint.x(), y = APoint.y();
    switch (FRotationAngle) {
    case raCW90: case raACW270: std::tie(x, y) = std::make_pair(ah - y, x); break;
    case raCW180: case raACW180: std::tie(x, y) = std::make_pair(aw - x, ah - y); break;
    case raCW270: case raACW90: std::tie(x, y) = std::make_pair(y, aw - x); break;
    default: break;
    }
    const double r = FViewer->DisplaySettings().ResDPIEffective(), dpi = ScreenDPI();
    return QPoint(Rnd(r * (double(x) / 100 * FZoom / dpi)), Rnd(r * (double(y) / 100 * FZoom / dpi)));
}

QPoint TqvPageManager::GetOriginalPoint(QPoint APoint, TPageIndex APage) const
{
    // The way back in the opposite order: the turn is undone in pixels against the scaled box,
    // then the scaling. Pixel (428, 50) of a box of 528 by 408 gives (50, 528 - 428) = (50, 100)
    // and at zoom 50 the point (100, 200). Both ways round to whole numbers, so a round trip can
    // be slightly off.
    int64_t x = APoint.x(), y = APoint.y();
    if (const TqvPageProperties* p = Props(APage)) {
        const int64_t w = Rnd(p->Width), h = Rnd(p->Height);
        switch (FRotationAngle) {
        case raCW90: case raACW270: std::tie(x, y) = std::make_pair(y, w - x); break;
        case raCW180: case raACW180: std::tie(x, y) = std::make_pair(w - x, h - y); break;
        case raCW270: case raACW90: std::tie(x, y) = std::make_pair(h - y, x); break;
        default: break;
        }
    }
    const double r = FViewer->DisplaySettings().ResDPIEffective(), dpi = ScreenDPI();
    return QPoint(Rnd(double(x) / FZoom * 100 / r * dpi), Rnd(double(y) / FZoom * 100 / r * dpi));
}

void TqvPageManager::PlaceRegionWidget(TqvViewerWidget* AWidget, TqvPageSurface* ASurface, bool AInteractive)
{
    const TRect a = AWidget->ActualBoundsRect();
    const QPoint p1 = TransformPoint(QPoint(a.Left, a.Top), AWidget->PageIndex());
    const QPoint p2 = TransformPoint(QPoint(a.Right, a.Bottom), AWidget->PageIndex());
    // A widget moved to another parent is hidden by Qt, hence the show at the end; raise puts it
    // above the page's other children.
    AWidget->setParent(ASurface);
    const int64_t dx = int64_t(p2.x()) - p1.x(), dy = int64_t(p2.y()) - p1.y();
    // A turn can make the first corner the right or the lower one, so a mark that is not
    // interactive gets ordered corners and positive sizes.
    if (AInteractive)
        AWidget->setGeometry(p1.x(), p1.y(), ClampToInt(dx), ClampToInt(dy));
    else
        AWidget->setGeometry(std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y()), ClampToInt(dx < 0 ? -dx : dx),
                             ClampToInt(dy < 0 ? -dy : dy));
    AWidget->show();
    AWidget->raise();
}

void TqvPageManager::RemoveWidgetFocus()
{
    for (TqvPageSurface* s : FVisiblePages.FItems)
        s->RemoveWidgetsFocus();
}

double TqvPageManager::StandardZoomValue(TqvStdZoomType AZoomType)
{
    // Where nothing can be fitted, here and below, the present zoom is returned, so that setting
    // the result changes nothing.
    if (!FViewer->Ready() || AZoomType == sztCustom)
        return FZoom;
    if (AZoomType == sztActualSize)
        return 100;
    const double k = FViewer->DisplaySettings().ResDPIEffective() / 96.0;
    const double cw = ClientWidth() - 2.0 * FViewer->BorderWidth();
    const double ch = ClientHeight() - 2.0 * FViewer->BorderWidth();
    // The maxima belong to unturned pages, so a quarter turn exchanges them.
    const bool turned = IsQuarterTurn(FRotationAngle);
    const double across = turned ? FActualMaxPageHeight : FActualMaxPageWidth;
    const double along = turned ? FActualMaxPageWidth : FActualMaxPageHeight;
    // No pages, empty boxes or no room to show them in: there is nothing to fit, the zoom stays.
    if (across <= 0 || cw <= 0)
        return FZoom;
    // k turns page units into pixels at zoom 100. A view 1040 wide with borders of 10 leaves 1020,
    // and with k = 1 a widest page of 816 fits at 1020 / 816 * 100 = 125.
    const double fitWidth = cw / (k * across) * 100;
    if (AZoomType == sztFitWidth)
        return fitWidth;
    if (along <= 0 || ch <= 0)
        return FZoom;
    // The smaller zoom fits both ways: 580 pixels for a height of 1056 give 54.9, below the 125
    // that would fit the width. Widest and highest may be different pages.
    return std::min(fitWidth, ch / (k * along) * 100);
}

double TqvPageManager::LimitZoom(double ANew, double AOld) const
{
    if (AOld <= 0)
        return ANew;
    // c is the longest side as it would be at ANew, worked out from boxes that still have the
    // scale of AOld, so the call must come before ScalePageProps. If c is twice the limit, half of
    // ANew is returned.
    const double c = ANew * std::max(FMaxPageWidth, FMaxPageHeight) / AOld;
    if (c > kMaxSurfaceSide)
        return kMaxSurfaceSide / (c / ANew * 100) * 100;
    return ANew;
}

void TqvPageManager::SetZoom(double Value)
{
    // Stands before the comparison, so a call with the present zoom also ends a fit mode.
    // SetZoomType holds the lock so that its own call does not.
    if (!FZoomTypeLocked)
        FZoomType = sztCustom;
    if (Value == FZoom || std::isnan(Value))
        return;
    // New ranges and positions can bring resize and scroll events; the lock keeps resizeEvent and
    // Scrolled from starting a second layout inside this one.
    TFlagScope lock(FSizingLocked);
    const double old = FZoom;
    FZoom = RoundZoom(std::clamp(Value, TqvPDFViewer::kMinZoom, TqvPDFViewer::kMaxZoom));
    // Before activation the value is just kept, and ActivatePages lays the pages out with it.
    if (!FViewer->Ready())
        return;
    // Positions and range are read before the boxes change; below they tell which place in the
    // page to return to.
    const int d = ScrollPosFromPage(FCurrentPageIndex);
    const int v = FViewer->VertScrollBar().Position();
    const int hp = FViewer->HorzScrollBar().Position();
    const int hr = FViewer->HorzScrollBar().Range();
    if (old < FZoom) {
        const double limited = LimitZoom(FZoom, old);
        if (limited < FZoom)
            FZoom = std::max(TqvPDFViewer::kMinZoom, FloorZoom(limited));
    }
    ScalePageProps();
    EnforceZoomLimit();
    // The ranges come before the positions, as the new horizontal position is a share of the new
    // range.
    SetVertRange(ContentHeight());
    SetHorzRange(ContentWidth());
    QPoint q;
    if (FShowSearchRegion) {
        // A point in the page lies a border below the window's top, as GoToPage puts it.
        const TRect a = FSearchHighlighter->ActualBoundsRect();
        q = TransformPoint(QPoint(a.Left, a.Top), FCurrentPageIndex);
        q.ry() -= FViewer->BorderWidth();
    } else {
        // The horizontal position keeps its share of the range; an empty range is share 0. The
        // offset from the page's scroll position already holds the border: taken again, each
        // step would move the page down a border and bring the page above into view.
        const int percent = hr > 0 ? Rnd(double(hp) / hr * 100) : 0;
        // Position 150 in a range of 600 is 25 percent and becomes 300 in a range of 1200.
        // Vertically the distance from the page's start is kept in pixels and is not scaled.
        q = QPoint(Rnd(FViewer->HorzScrollBar().Range() / 100.0 * percent), v - d);
    }
    FViewer->VertScrollBar().SetPosition(ClampToInt(int64_t(ScrollPosFromPage(FCurrentPageIndex)) + q.y()));
    FViewer->HorzScrollBar().SetPosition(q.x());
    ScrollViewer(FViewer->VertScrollBar().Position(), 1);
    FViewer->DoZoomChange();
}

void TqvPageManager::SetZoomType(TqvStdZoomType Value)
{
    // Kept even when the viewer is not ready, so that ActivatePages can apply the fit later.
    FZoomType = Value;
    if (!FViewer->Ready())
        return;
    TFlagScope lock(FZoomTypeLocked);
    SetZoom(StandardZoomValue(Value));
}

void TqvPageManager::SetRotationAngle(TqvRotationAngle Value)
{
    if (Value == FRotationAngle)
        return;
    FRotationAngle = Value;
    Relayout();
}

void TqvPageManager::Relayout()
{
    if (!FViewer->Ready())
        return;
    if (FZoomType == sztFitPage || FZoomType == sztFitWidth) {
        const double z = FZoom;
        SetZoomType(FZoomType);
        // A new fit zoom has laid everything out; an unchanged one (square pages turned, a new
        // border of the same fit) still needs the new geometry below.
        if (FZoom != z)
            return;
    }
    TFlagScope lock(FSizingLocked);
    // The distance from the view's top to the page's start. It is taken off the new start again
    // after the layout, so the view keeps its place in the page, counted in pixels.
    const int a = ScrollPosFromPage(FCurrentPageIndex) - FViewer->VertScrollBar().Position();
    ScalePageProps();
    EnforceZoomLimit();
    SetVertRange(ContentHeight());
    SetHorzRange(ContentWidth());
    FViewer->VertScrollBar().SetPosition(ClampToInt(int64_t(ScrollPosFromPage(FCurrentPageIndex)) - a));
    ScrollViewer(FViewer->VertScrollBar().Position(), 1);
}

TPageIndex TqvPageManager::GoToPage(TPageIndex APageIndex, int ATop, int ALeft)
{
    if (!FViewer->Ready()) {
        // Stored unchecked, as there may be no pages to check against yet; ActivatePages clamps
        // it.
        FCurrentPageIndex = APageIndex;
        return APageIndex;
    }
    const TPageIndex page = ClampPageIndex(APageIndex);
    int64_t v = ScrollPosFromPage(page);
    // 0, 0 means the page's start with the border above it, not the point (0, 0) in the page.
    // ALeft counts as well because on a page turned by a quarter it decides the vertical place.
    if (ATop != 0 || ALeft != 0)
        v += int64_t(TransformPoint(QPoint(ALeft, ATop), page).y()) - FViewer->BorderWidth();
    FViewer->VertScrollBar().SetPosition(ClampToInt(v));
    ScrollViewer(FViewer->VertScrollBar().Position(), 1);
    // Not necessarily the page asked for: if the view shows more of the page after it,
    // PageAtScrollPos has made that one current.
    return FCurrentPageIndex;
}

void TqvPageManager::ScrollViewer(int AScrollPos, int APageCacheCount)
{
    if (!FViewer->Ready())
        return;
    const TPageIndex c = PageAtScrollPos(AScrollPos);
    // The current page is set before the window is built, as UpdatePageWindow counts its extra
    // pages from it. Scrolling within a page sends no page change.
    if (c != FCurrentPageIndex) {
        FCurrentPageIndex = c;
        FViewer->DoPageChange();
    }
    UpdatePageWindow(AScrollPos, APageCacheCount);
}

void TqvPageManager::ActivatePages()
{
    // Runs for a first activation and for a reload alike. Old surfaces go before the boxes are
    // rebuilt, and the clamp below catches a page number stored by GoToPage that the document does
    // not have.
    ClearSurfaces();
    BuildPageProps();
    FCurrentPageIndex = ClampPageIndex(FCurrentPageIndex);
    {
        struct TFinally {
            TqvPageManager* M;
            bool Old;
            ~TFinally()
            {
                // Done in a destructor, so the lock goes back even if a handler throws. Afterwards
                // the first surface takes the focus if it was inside the viewer, so that keys work
                // without a click.
                M->FSizingLocked = Old;
                if (!M->FVisiblePages.FItems.empty()) {
                    TqvPageSurface* first = M->FVisiblePages.FItems.front();
                    first->update();
                    if (M->FViewer->isAncestorOf(QApplication::focusWidget()) || M->FViewer->hasFocus())
                        first->setFocus();
                }
            }
        } finally{this, FSizingLocked};
        FSizingLocked = true;
        EnforceZoomLimit();
        SetVertRange(ContentHeight());
        SetHorzRange(ContentWidth());
        FRenderingQueue.reset();
        if (FViewer->BackgroundRendering() && FViewer->PDFDocument()) {
            // Made before the window of pages is built, so that WindowChanged can hand it the
            // first surfaces.
            FRenderingQueue = std::make_unique<TqvRenderingQueue>(FViewer->PDFDocument());
            TqvPDFViewer* viewer = FViewer;
            FRenderingQueue->OnPageFailed = [viewer](int PageNo, const std::string& Message) {
                viewer->SetStatus(QStringLiteral("Page %1 could not be rendered: %2")
                                      .arg(PageNo)
                                      .arg(QString::fromUtf8(Message.c_str())));
                viewer->SetPageNotes(PageNo, {viewer->Status()});
            };
        }
        FViewer->VertScrollBar().SetPosition(ScrollPosFromPage(FCurrentPageIndex));
        const double z = FZoom;
        if (FZoomType == sztFitPage || FZoomType == sztFitWidth)
            SetZoomType(FZoomType);
        // A fit that changed the zoom has gone through SetZoom, which built the window and
        // announced the zoom; with the zoom unchanged neither has happened yet. 5 extra pages are
        // taken here, against 1 when scrolling.
        if (FZoom == z) {
            UpdatePageWindow(ScrollPosFromPage(FCurrentPageIndex), 5);
            FViewer->DoZoomChange();
        }
        FViewer->DoPageChange();
    }
}

void TqvPageManager::DeactivatePages()
{
    // The regions go while their surfaces still exist, and the queue before the surfaces, so that
    // it hands nothing to one being deleted.
    FViewer->ClearAllRegions();
    FRenderingQueue.reset();
    ClearSurfaces();
    // No document, no page to lend an image to.
    FSpareBitmaps.clear();
    SetHorzRange(0);
    SetVertRange(0);
}

// ---- TqvPageSurface ----

TqvPageSurface::TqvPageSurface(TqvPDFViewer* AViewer) : QWidget(AViewer->viewport()), FViewer(AViewer)
{
    // The page image covers the whole surface: nothing is erased beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a button are reported too.
    setMouseTracking(true);
    // vmNone leaves the cursor to the application, so the surface takes over the viewer's.
    setCursor(AViewer->ViewerMode() == vmNone ? AViewer->cursor() : ModeCursor(AViewer->ViewerMode()));
    // The default menu is built when first asked for: most surfaces never show one.
    FWantsOwnMenu = !(AViewer->PopupMenu() || AViewer->ViewerMode() == vmNone);
    if (!FWantsOwnMenu)
        FExternalMenu = AViewer->PopupMenu();
}

TqvPageSurface::~TqvPageSurface()
{
    FViewer->DropLooseRegions(this);
    // Overlays that outlive the surface go back to the viewer, hidden, until placed again.
    const QObjectList kids = children(); // reparenting changes the list
    for (QObject* child : kids) {
        auto* w = dynamic_cast<TqvViewerWidget*>(child);
        if (!w)
            continue;
        w->hide();
        // Left as children they would be deleted by Qt with the surface and then a second time by
        // the region or page manager that owns them.
        w->setParent(FViewer);
    }
}

void TqvPageSurface::SetPageElements(std::unique_ptr<TqvPDFPageElementList> Value)
{
    FPageElements = std::move(Value);
}

void TqvPageSurface::GetForms()
{
    // The list is read once and then kept; CreateWidgets resets it to have it read again. A page
    // without fields leaves it null.
    if (FFormList)
        return;
    auto* doc = dynamic_cast<TqvExPDFDocument*>(FViewer->PDFDocument());
    if (!doc)
        return;
    // Only this page's fields are wrapped: the viewer knows each page's field numbers.
    for (int number : FViewer->FieldNumbersOfPage(FConnectedPage)) {
        std::unique_ptr<TqvPDFFormField> field = doc->GetPDFFormField(number);
        if (!field || field->GetPageNum() != FConnectedPage)
            continue;
        if (!FFormList)
            FFormList = std::make_unique<TqvPDFFormList>();
        FFormList->Add(std::move(field));
    }
}

void TqvPageSurface::CreateWidgets()
{
    auto* doc = dynamic_cast<TqvExPDFDocument*>(FViewer->PDFDocument());
    FCurrentWidget = nullptr;
    // The widgets go first: they point at the wrappers.
    FWidgetList.Clear();
    if (FViewer->InteractiveForms()) {
        FFormList.reset();
        GetForms();
    }
    if (FViewer->InteractiveAnnots() && doc)
        FAnnotList = doc->GetAnnotations(FConnectedPage);
    TqvWidgetManager* manager = WidgetManager();
    if (!manager)
        return;
    if (FPageElements)
        for (int i = 0; i < FPageElements->GetCount(); ++i)
            FWidgetList.Add(manager->CreateContentWidget(this, FViewer, FPageElements->GetItem(i)));
    if (FViewer->InteractiveAnnots() && FAnnotList)
        for (int i = 0; i < FAnnotList->GetCount(); ++i) {
            TqvPDFAnnotation* a = FAnnotList->GetItem(i);
            // The page image shows the annotations already, so widgets for them would draw them
            // twice; links alone keep theirs.
            if (FViewer->PageImageHoldsAnnots() && !dynamic_cast<TqvPDFLinkAnnotation*>(a))
                continue;
            FWidgetList.Add(manager->CreateAnnotWidget(this, FViewer, a));
        }
    if (FViewer->InteractiveForms() && FFormList)
        for (int i = 0; i < FFormList->GetCount(); ++i) {
            TqvPDFFormField* f = FFormList->GetItem(i);
            // Invisible and hidden fields get no widget. Tab walks the widget list, so it passes
            // them by as well.
            const auto prefs = f->GetAdditionalPreferences();
            if (prefs.Contains(qvExPDFDoc::afpInvisible) || prefs.Contains(qvExPDFDoc::afpHidden))
                continue;
            FWidgetList.Add(manager->CreateFormWidget(this, FViewer, f));
        }
    for (TqvPDFViewerWidget* w : FWidgetList.Items())
        if (!dynamic_cast<TqvRadioGroup*>(w))
            w->show();
}

void TqvPageSurface::UpdatePageWidgets()
{
    for (TqvPDFViewerWidget* w : FWidgetList.Items())
        w->UpdateWidget();
}

void TqvPageSurface::RemoveWidgetsFocus()
{
    for (TqvPDFViewerWidget* w : FWidgetList.Items())
        w->RemoveFocus();
}

namespace {

TqvPDFFormField* FieldOf(TqvPDFViewerWidget* W)
{
    auto* f = dynamic_cast<TqvViewerFormWidget*>(W);
    return f ? f->Field() : nullptr;
}

// Text, signature and choice fields take the keyboard in turn; check boxes, radios and buttons not.
bool IsTabStop(TqvPDFViewerWidget* W)
{
    if (!W || W->GetWidgetType() != wtForm)
        return false;
    TqvPDFFormField* f = FieldOf(W);
    if (!f)
        return false;
    const auto t = f->GetFieldType();
    return t != qvCstPDFDoc::ftCheckBox && t != qvCstPDFDoc::ftRadio && t != qvCstPDFDoc::ftButton;
}

bool IsTextField(TqvPDFViewerWidget* W)
{
    TqvPDFFormField* f = W && W->GetWidgetType() == wtForm ? FieldOf(W) : nullptr;
    return f && f->GetFieldType() == qvCstPDFDoc::ftText;
}

} // namespace

void TqvPageSurface::Activate(TqvPDFViewerWidget* AWidget, bool AScroll)
{
    AWidget->ActivateInput();
    FCurrentWidget = AWidget;
    if (AScroll)
        FViewer->ScrollInView(AWidget);
}

void TqvPageSurface::FocusFirst()
{
    // Content and annotation widgets stand before the fields in the list; IsTabStop passes over
    // what is not a form widget.
    for (TqvPDFViewerWidget* w : FWidgetList.Items())
        if (IsTabStop(w)) {
            Activate(w, true);
            return;
        }
    // No further page is searched.
    NextPageFocusFirst();
}

void TqvPageSurface::FocusNext(TqvPDFViewerWidget* AWidget)
{
    // Behind the page's last tab stop the search goes on with the next page. The last page wraps
    // to its own first field, not to page 1.
    const int at = FWidgetList.IndexOf(AWidget);
    if (at < 0)
        return;
    for (int i = at + 1; i < FWidgetList.Count(); ++i)
        if (IsTabStop(FWidgetList[i])) {
            Activate(FWidgetList[i], true);
            return;
        }
    if (IsLastPage())
        FocusFirst();
    else
        NextPageFocusFirst();
}

bool TqvPageSurface::IsLastPage() const
{
    return FViewer->PDFDocument() && FConnectedPage >= FViewer->PDFDocument()->GetPageCount();
}

void TqvPageSurface::NextPageFocusFirst()
{
    // The page after this one, made current so that its surface exists.
    if (FConnectedPage >= FViewer->PDFDocument()->GetPageCount())
        return;
    // The jump builds the window around the new page, and with it the surface looked up next. The
    // window reaches back two pages before the current one, so this surface is still there
    // afterwards.
    FViewer->GoToPage(FConnectedPage + 1, 0, 0);
    if (TqvPageSurface* next = FViewer->PageManager().GetSurface(FConnectedPage + 1))
        for (TqvPDFViewerWidget* w : next->FWidgetList.Items())
            if (IsTabStop(w)) {
                next->Activate(w, true);
                return;
            }
}

void TqvPageSurface::FocusPrior(TqvPDFViewerWidget* AWidget)
{
    const int at = FWidgetList.IndexOf(AWidget);
    if (at < 0)
        return;
    for (int i = at - 1; i >= 0; --i)
        if (IsTextField(FWidgetList[i])) {
            Activate(FWidgetList[i], false);
            return;
        }
    if (FConnectedPage <= 1)
        return;
    const TPageIndex prior = FConnectedPage - 1;
    FViewer->GoToPage(prior, 0, 0);
    if (TqvPageSurface* s = FViewer->PageManager().GetSurface(prior))
        s->FocusLast();
}

void TqvPageSurface::FocusLast()
{
    for (int i = FWidgetList.Count() - 1; i >= 0; --i)
        if (FWidgetList[i]->CanFocus()) {
            FWidgetList[i]->SetFocus();
            FCurrentWidget = FWidgetList[i];
            return;
        }
}

void TqvPageSurface::Focus(TqvPDFViewerWidget* AWidget, const QString& AIndex)
{
    const int at = FWidgetList.IndexOf(AWidget);
    if (at < 0)
        return;
    // The search begins at the widget itself, so a text field that bears the name is taken at
    // once. Failing that, a later text field of the page with the name is taken, and then the next
    // page's first tab stop.
    const std::string name = AIndex.toStdString();
    for (int i = at; i < FWidgetList.Count(); ++i)
        if (IsTextField(FWidgetList[i]) && FieldOf(FWidgetList[i])->GetFieldName() == name) {
            Activate(FWidgetList[i], true);
            return;
        }
    if (IsLastPage())
        FocusFirst();
    else
        NextPageFocusFirst();
}

QMenu* TqvPageSurface::PopupMenu() const
{
    if (FExternalMenu)
        return FExternalMenu.data();
    if (FWantsOwnMenu && !FOwnMenu)
        FOwnMenu.reset(BuildDefaultMenu(FViewer, nullptr));
    return FOwnMenu.get();
}

void TqvPageSurface::SetPageEMF(std::unique_ptr<TMemoryStream> Value)
{
    FPageEMF = std::move(Value);
    // The facts describe the record held, so they are read again before a paint can use them.
    NoteRecord();
    FRedraw = true;
    update();
}

void TqvPageSurface::SetRotationAngle(TqvRotationAngle Value)
{
    if (Value == FRotationAngle)
        return;
    FRotationAngle = Value;
    FRedraw = true;
    // A turn that keeps the bounds (a square page) brings no resize to repaint it.
    update();
}

void TqvPageSurface::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const QRect bounds(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
    if (bounds == geometry())
        return;
    // A new size makes the image useless; a mere move does not, which lets scrolling keep it.
    if (bounds.size() != size())
        FRedraw = true;
    setGeometry(bounds);
}

double TqvPageSurface::ShownScale(double FrameWidth, double FrameHeight) const
{
    const double dpr = devicePixelRatioF();
    const double frame = FrameWidth * FrameHeight;
    // Areas are compared, not sides, so a quarter turn makes no difference. A frame of 816 by 1056
    // shown on 1632 by 2112 device pixels gives 2. Missing sizes give 0, which does not count as
    // too coarse.
    const double shown = width() * dpr * height() * dpr;
    return frame > 0 && shown > 0 ? std::sqrt(shown / frame) : 0;
}

bool TqvPageSurface::PicturesTooCoarse(float ImageScale, double Shown)
{
    // A little larger is not worth a new rendering.
    constexpr double kSlack = 1.05;
    // Pictures recorded for scale 1 serve up to 1.05: shown at 1.04 they are kept, at 1.06 the
    // page is recorded again. An image scale of 0 or less does not count as too coarse.
    return ImageScale > 0 && Shown > ImageScale * kSlack;
}

bool TqvPageSurface::PicturesTooCoarse(TMemoryStream& Record, double Shown)
{
    const auto record = TGPMetafile::ReadInPlace(Record.Memory(), Record.Data().size());
    return record && PicturesTooCoarse(record->GetImageScale(), Shown);
}

void TqvPageSurface::NoteRecord()
{
    // Reset first, so an empty or unreadable record leaves nothing of the previous one. Keeping
    // the facts spares the paints from reading the record each time they need its sizes.
    FRecordFacts = TRecordFacts();
    if (!FPageEMF || FPageEMF->GetSize() == 0)
        return;
    const auto record = TGPMetafile::ReadInPlace(FPageEMF->Memory(), FPageEMF->Data().size());
    if (!record)
        return;
    FRecordFacts.Sound = true;
    FRecordFacts.FrameWidth = record->GetFrameWidth();
    FRecordFacts.FrameHeight = record->GetFrameHeight();
    FRecordFacts.ImageScale = record->GetImageScale();
    FRecordFacts.HasPictureArea = record->GetPictureArea(FRecordFacts.PictureArea);
}

QTransform TqvPageSurface::FrameToSurface(double FrameWidth, double FrameHeight) const
{
    // The painter's steps of PlayInto and of the facade's playing, in their order.
    const int AW = width(), AH = height();
    const int turn = ((RotationDegrees(FRotationAngle) % 360) + 360) % 360;
    QTransform world;
    double w = FrameWidth, h = FrameHeight;
    // The frame is that of the unturned page. If its sides do not match the surface within a
    // pixel, they are tried the other way round, which fits a quarter turn.
    if (!(std::abs(w - AW) < 1 && std::abs(h - AH) < 1))
        std::swap(w, h);
    // The surface has whole pixels, the page need not: a frame 816.6 wide on a surface of 817 is
    // scaled by 816.6 / 817, so that its far edge stays where it belongs. The shift moves the
    // leftover to the side where the turn puts the page's right and bottom edges.
    if (std::abs(w - AW) < 1 && std::abs(h - AH) < 1 && AW > 0 && AH > 0) {
        world.translate(turn == 90 || turn == 180 ? AW - w : 0, turn == 180 || turn == 270 ? AH - h : 0);
        world.scale(w / AW, h / AH);
    }
    QRectF target(0, 0, AW, AH);
    if (turn == 90) {
        // After a turn by 90 the x axis runs down the surface, so in turned coordinates the page's
        // box is AH wide and AW high.
        world.translate(AW, 0);
        world.rotate(90);
        target = QRectF(0, 0, AH, AW);
    } else if (turn == 180) {
        world.translate(AW, AH);
        world.rotate(180);
    } else if (turn == 270) {
        world.translate(0, AH);
        world.rotate(270);
        target = QRectF(0, 0, AH, AW);
    }
    if (!(FrameWidth > 0 && FrameHeight > 0))
        return world;
    // In a product of QTransforms the left one acts first: frame units are stretched to the target
    // box, which is then turned and shifted onto the surface.
    return QTransform(target.width() / FrameWidth, 0, 0, target.height() / FrameHeight, target.x(), target.y()) *
           world;
}

bool TqvPageSurface::PicturesCover(const QRect& AArea) const
{
    const float* area = FRecordFacts.PictureArea;
    // A record without a picture area holds the pictures of the whole page, and an empty need asks
    // for none; both count as covered.
    if (AArea.isEmpty() || !FRecordFacts.HasPictureArea)
        return true;
    bool invertible = false;
    // The recorded area is in frame units, so the needed part is taken back from surface pixels to
    // the frame.
    const QTransform back = FrameToSurface(FRecordFacts.FrameWidth, FRecordFacts.FrameHeight).inverted(&invertible);
    if (!invertible)
        return false;
    // Within a pixel: the area was worked out from surface pixels too.
    const QRectF need = back.mapRect(QRectF(AArea)).adjusted(1, 1, -1, -1);
    return need.left() >= area[0] && need.top() >= area[1] && need.right() <= area[2] && need.bottom() <= area[3];
}

// Fills FPageEMF from the cache or by rendering the page now, and sets FRedraw so that it is
// played again. ANeeded, in surface pixels, is what the present paint plays; AMargin widens the
// area around the view. A failed rendering still leaves a record, perhaps an empty one.
void TqvPageSurface::ObtainPage(const QRect& ANeeded, int AMargin)
{
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    // Forms and annotations are drawn into the page, as the screen shows them (never as printed:
    // a button without the Print flag is still seen), unless widgets show both.
    const bool withAnnots = FViewer->PageImageHoldsAnnots();
    TqvPDFCacheManager* cache = FViewer->Caching().UseCache() ? TqvPDFCacheManager::Instance() : nullptr;
    TqvCachedDocument key;
    // A page the document cannot size is left to the rendering below to report.
    TqvPageSize size{};
    try {
        size = doc->GetPageSize(FConnectedPage, muPixels);
    } catch (const std::exception&) {
    }
    const double dpi = ScreenDPI();
    // The size comes in 1/96 inch and is taken to the screen's resolution: 816 at a ScreenDPI of
    // 120 gives 1020.
    const double frameWidth = size.Width * dpi / 96, frameHeight = size.Height * dpi / 96;
    // Pictures are recorded with the pixels they cover as the surface shows the page now, or at
    // the recorded size when that is larger; shown larger later, the page is recorded again.
    const double shown = ShownScale(frameWidth, frameHeight);
    if (cache) {
        // The key holds what makes records differ: the document, whether forms and annotations are
        // drawn in, and whether the document has been modified.
        key = {doc->GetDocumentHash(), withAnnots, doc->GetModified()};
        FPageEMF = cache->LookupPage(key, FConnectedPage);
        // A cached record may come from a surface shown smaller. Its pictures would look coarse
        // here, so the page is rendered again for the larger scale.
        if (FPageEMF && PicturesTooCoarse(*FPageEMF, shown))
            FPageEMF.reset();
        if (FPageEMF) {
            NoteRecord();
            FRedraw = true;
            return;
        }
    }
    // A page larger than what the view shows around it holds the pictures there alone: a zoom step
    // or a page far in costs what the window shows.
    const QRect around = ShownRect().adjusted(-AMargin, -AMargin, AMargin, AMargin);
    // ANeeded can lie outside the view, as in a grab of the whole surface, so it is joined in. If
    // the part is the whole surface no area is given, and the record can then go into the cache.
    const QRect part = (around | ANeeded) & rect();
    std::optional<TqvPictureArea> area;
    bool invertible = false;
    const QTransform back = FrameToSurface(frameWidth, frameHeight).inverted(&invertible);
    if (part != rect() && invertible) {
        const QRectF f = back.mapRect(QRectF(part));
        area = TqvPictureArea{f.left(), f.top(), f.right(), f.bottom()};
    }
    auto* renderer = dynamic_cast<TqvExProPDFDocument*>(doc);
    auto emf = std::make_unique<TMemoryStream>();
    try {
        if (!renderer)
            throw std::runtime_error("the document cannot render pages");
        ++FRenderCount;
        // Pictures are recorded for scale 1 at least, so a page first seen small need not be
        // recorded again until it is shown larger than that.
        renderer->RenderToStream(emf.get(), FConnectedPage, frameWidth, frameHeight, dpi, dpi, 0, true, false,
                                 withAnnots, std::max(1.0, shown), area ? &*area : nullptr);
        // A picture drawn short of what it shows is said, as a page that fails is.
        const std::vector<std::string> notes = renderer->GetRenderNotes();
        if (!notes.empty())
            FViewer->SetStatus(QString::fromStdString(notes.front()));
        QStringList said;
        for (const std::string& n : notes)
            said << QString::fromStdString(n);
        // An empty list is passed on too: it takes away the notes of an earlier rendering of this
        // page.
        FViewer->SetPageNotes(FConnectedPage, said);
    } catch (const std::exception& e) {
        // The page stays white (what was written is kept, so it is not tried at every paint).
        FViewer->SetStatus(QStringLiteral("Page %1 could not be rendered: %2")
                               .arg(FConnectedPage)
                               .arg(QString::fromUtf8(e.what())));
        FViewer->SetPageNotes(FConnectedPage, {FViewer->Status()});
        // Keeps the broken record out of the cache, where it would stand for the page on later
        // surfaces too.
        cache = nullptr;
    }
    emf->SetPosition(0);
    FPageEMF = std::move(emf);
    NoteRecord();
    // Only a record of the whole page serves a later surface.
    if (cache && FRecordFacts.Sound && !FRecordFacts.HasPictureArea)
        cache->Push(key, FConnectedPage, FPageEMF->Data());
    FRedraw = true;
}

// FrameToSurface has to follow the same steps: it tells where this method puts the page, and the
// choice of the pictures to record rests on it.
void TqvPageSurface::PlayInto(QPainter& APainter, int AWidth, int AHeight)
{
    const int degrees = RotationDegrees(FRotationAngle);
    APainter.save();
    // A page of no whole number of pixels is drawn at its own scale, as the peers and pdfrender
    // draw it, rather than stretched onto the surface's whole pixels (which moves its far edges).
    if (FPageEMF && AWidth > 0 && AHeight > 0)
        if (auto frame = TGPMetafile::ReadInPlace(FPageEMF->Data().data(), FPageEMF->Data().size())) {
            // The frame lies as the surface does, or across it.
            double w = frame->GetFrameWidth(), h = frame->GetFrameHeight();
            if (!(std::abs(w - AWidth) < 1 && std::abs(h - AHeight) < 1))
                std::swap(w, h);
            if (std::abs(w - AWidth) < 1 && std::abs(h - AHeight) < 1) {
                // The pixel left part-covered lies where the unturned page ends (its right and
                // bottom edges), wherever the view's turn puts those (turns are clockwise).
                const int turn = ((degrees % 360) + 360) % 360;
                APainter.translate(turn == 90 || turn == 180 ? AWidth - w : 0,
                                   turn == 180 || turn == 270 ? AHeight - h : 0);
                APainter.scale(w / AWidth, h / AHeight);
            }
        }
    PlayPageMetafile(FViewer->PDFDocument(), &APainter, FPageEMF.get(), 0, 0, AWidth, AHeight, degrees);
    APainter.restore();
}

QRect TqvPageSurface::DeviceRect(const QRect& ARect) const
{
    const double dpr = devicePixelRatioF();
    // Rounds outwards, so that part-covered device pixels are included: at a ratio of 1.25 a
    // rectangle from 10 to 15 covers 12.5 to 18.75 and becomes pixels 12 to 18.
    const int left = ClampToInt(int64_t(std::floor(ARect.x() * dpr)));
    const int top = ClampToInt(int64_t(std::floor(ARect.y() * dpr)));
    const int right = ClampToInt(int64_t(std::ceil((int64_t(ARect.x()) + ARect.width()) * dpr)));
    const int bottom = ClampToInt(int64_t(std::ceil((int64_t(ARect.y()) + ARect.height()) * dpr)));
    // QRect built from two points includes both corners, hence the - 1.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect TqvPageSurface::ShownRect() const
{
    const QWidget* view = parentWidget();
    // The viewport's rectangle in the surface's own coordinates: a surface at y = -300 in a view
    // 600 high shows its rows 300 to 899, as far as it has them.
    return view ? rect() & QRect(-pos(), view->size()) : rect();
}

QImage TqvPageSurface::PlayedPart(const QRect& ADevice)
{
    // An image of the part's own: the record whitens the whole page and sets clips of its own,
    // which must not reach the pixels around the part.
    QImage part(ADevice.size(), QImage::Format_RGB32);
    if (part.isNull())
        return part;
    // Edges a fractional device pixel ratio leaves part-covered show white, as the page around.
    part.fill(Qt::white);
    QPainter painter(&part);
    // The shift comes before the scaling and so counts device pixels: the part's corner falls on a
    // whole pixel, and parts played one by one join up.
    painter.translate(-ADevice.x(), -ADevice.y());
    const double dpr = devicePixelRatioF();
    painter.scale(dpr, dpr);
    PlayInto(painter, width(), height());
    return part;
}

// Makes FBitmap hold AShown, given in surface pixels, and reuses what it already shows. If the
// size is empty or too large, or no image can be allocated, the image is dropped and DrawPage
// plays the record straight to the painter.
void TqvPageSurface::KeepShown(const QRect& AShown)
{
    const double dpr = devicePixelRatioF();
    const QRect want = DeviceRect(AShown);
    if (want.isEmpty() || int64_t(want.width()) * want.height() > kMaxBitmapPixels) {
        FViewer->PageManager().KeepSpareBitmap(std::exchange(FBitmap, QImage()));
        FBitmapRect = QRect();
        return;
    }
    // held and want are both counted in device pixels of the whole surface, so their overlap can
    // be copied without rounding.
    const QRect held = FBitmap.isNull() || FBitmapRect.isEmpty() ? QRect() : DeviceRect(FBitmapRect);
    // An image of the right size is drawn over again rather than made anew.
    QImage image = held.isEmpty() && FBitmap.size() == want.size()
                       ? std::exchange(FBitmap, QImage())
                       : FViewer->PageManager().TakeSpareBitmap(want.width(), want.height(), dpr);
    if (image.isNull())
        image = QImage(want.size(), QImage::Format_RGB32);
    if (image.isNull()) {
        FViewer->PageManager().KeepSpareBitmap(std::exchange(FBitmap, QImage()));
        FBitmapRect = QRect();
        return;
    }
    // The painter and the copies below count device pixels; the real ratio is set once the image
    // is filled.
    image.setDevicePixelRatio(1);
    // What the image held and still shows moves along; only the rest is played.
    const QRect kept = held & want;
    if (kept.isEmpty()) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(-want.x(), -want.y());
        painter.scale(dpr, dpr);
        PlayInto(painter, width(), height());
    } else {
        // Example: an image of 1000 rows moved down by 200 copies the held rows 200 to 999 to its
        // top 800 rows, and only rows 1000 to 1199 are played.
        CopyPixels(image, kept.topLeft() - want.topLeft(), FBitmap, kept.translated(-held.topLeft()));
        for (const QRect& r : QRegion(want) - kept)
            if (const QImage part = PlayedPart(r); !part.isNull())
                CopyPixels(image, r.topLeft() - want.topLeft(), part, part.rect());
    }
    image.setDevicePixelRatio(dpr);
    // The old image has to stay until here, as it was the source of the copy; now it can serve
    // another surface.
    FViewer->PageManager().KeepSpareBitmap(std::exchange(FBitmap, std::move(image)));
    FBitmapRect = AShown;
    // Kept beside FBitmapRect because rounding outwards can start the image a fraction of a pixel
    // before that rectangle.
    FBitmapOrigin = want.topLeft();
}

void TqvPageSurface::PlayDirect(QPainter& APainter, const QRegion& AArea)
{
    // In bands, so that a grab of a whole page far larger than the view takes no image of its size.
    constexpr int64_t kBandPixels = int64_t(4) << 20;
    const double dpr = devicePixelRatioF();
    for (const QRect& r : AArea) {
        const QRect device = DeviceRect(r);
        // A width of 4096 device pixels gives 4194304 / 4096 = 1024 rows a band. A row wider than
        // the whole allowance still gets a band of 1 row, so the loop moves on.
        const int rows = static_cast<int>(std::max<int64_t>(1, kBandPixels / std::max(1, device.width())));
        for (int y = device.top(); y <= device.bottom(); y += rows) {
            const QRect band(device.x(), y, device.width(), std::min(rows, device.bottom() + 1 - y));
            QImage image = PlayedPart(band);
            if (image.isNull())
                continue;
            image.setDevicePixelRatio(dpr);
            APainter.save();
            // The bands were rounded outwards; the clip keeps their edges off the pixels next to
            // the rectangle.
            APainter.setClipRect(r);
            APainter.drawImage(QPointF(band.x() / dpr, band.y() / dpr), image);
            APainter.restore();
        }
    }
}

// The second half of a drawing that began with the view alone: DrawPage posts this call, which
// widens the image and, if needed, the record by the margin. It changes nothing that is in view,
// so it gives up where a fresh image is due.
void TqvPageSurface::KeepMargin()
{
    // Cleared before the tests, so that a call that gives up does not keep a later paint from
    // posting another.
    FMarginPending = false;
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    // FNeedsRedraw is indexed by page number; the maximum keeps a negative one from turning into a
    // huge index.
    const size_t page = static_cast<size_t>(std::max<TPageIndex>(FConnectedPage, 0));
    // Whatever asks for a fresh image leaves the margin to the next paint.
    if (FRedraw || !FPageEMF || FBitmap.isNull() || FBitmapRect.isEmpty() || !isVisible() ||
        FBitmap.devicePixelRatio() != devicePixelRatioF() || !doc || !doc->GetIsLoaded() ||
        (page < doc->FNeedsRedraw.size() && doc->FNeedsRedraw[page]))
        return;
    const QRect shown = ShownRect();
    const QRect around = shown.adjusted(-kKeptMargin, -kKeptMargin, kKeptMargin, kKeptMargin) & rect();
    if (shown.isEmpty() || FBitmapRect.contains(around))
        return;
    if (FRecordFacts.Sound && !PicturesCover(around)) {
        if (FViewer->BackgroundRendering())
            return;
        // Set aside rather than dropped: if the wider record cannot be made, the old one goes back
        // together with its facts, which still match the image.
        std::unique_ptr<TMemoryStream> previous = std::move(FPageEMF);
        const TRecordFacts facts = FRecordFacts;
        ObtainPage(around, kKeptMargin);
        // The page at the same scale: what the image holds stays.
        FRedraw = false;
        if (!FPageEMF || !FRecordFacts.Sound) {
            FPageEMF = std::move(previous);
            FRecordFacts = facts;
            return;
        }
    }
    FPageEMF->SetPosition(0);
    KeepShown(around);
}

// Works in stages: which part the image should hold, whether the record can serve that part or has
// to be made anew, and last what comes from the image and what is played directly. Each stage
// relies on the flags and rectangles the earlier ones left.
void TqvPageSurface::DrawPage(QPainter& APainter, const QRect& AExposed)
{
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    if (doc && FConnectedPage >= 1 && static_cast<size_t>(FConnectedPage) < doc->FNeedsRedraw.size() &&
        doc->FNeedsRedraw[static_cast<size_t>(FConnectedPage)]) {
        // The mark says that the page's content changed, so the record goes and not just the
        // image. It is taken back here, as this paint answers it.
        FPageEMF.reset();
        FRedraw = true;
        doc->FNeedsRedraw[static_cast<size_t>(FConnectedPage)] = false;
    }
    const QRect exposed = AExposed & rect();
    const QRect shown = ShownRect();
    // A margin around the view is drawn with it: small steps of scrolling then only copy.
    QRect around = shown.adjusted(-kKeptMargin, -kKeptMargin, kKeptMargin, kKeptMargin) & rect();
    const bool fresh = FRedraw || FBitmap.devicePixelRatio() != devicePixelRatioF();
    // A stale image counts as holding nothing, although its rectangle is not reset until further
    // down.
    const QRect held = fresh ? QRect() : FBitmapRect;
    // True when some exposed part in the view is missing from the image. An exposure wholly off
    // the view, as in a grab, leaves the image alone.
    const bool keep = !held.contains(exposed & shown) && !(exposed & shown).isEmpty();
    // What this paint plays from the record.
    auto playedFor = [&](const QRect& AKept) {
        // Joins what goes into the image with the exposed parts played beside it; the record needs
        // pictures for the whole of this rectangle.
        return (keep ? AKept : QRect()) | (QRegion(exposed) - QRegion(keep ? AKept : held)).boundingRect();
    };
    QRect played = playedFor(around);
    // Shown larger than its pictures were recorded for, or beyond the part of the page they were
    // recorded for: recorded again.
    bool areaOnly = false;
    if (FPageEMF && FRecordFacts.Sound) {
        // The scale is looked at with a redraw pending, which a new size brings. Leaving the
        // recorded area is a case of its own, because the image stays good then.
        if (FRedraw && PicturesTooCoarse(FRecordFacts.ImageScale,
                                         ShownScale(FRecordFacts.FrameWidth, FRecordFacts.FrameHeight)))
            FPageEMF.reset();
        else if (!PicturesCover(played))
            FPageEMF.reset(), areaOnly = true;
    }
    if (!FViewer->BackgroundRendering() && !FPageEMF && doc && doc->GetIsLoaded()) {
        // ObtainPage sets FRedraw, which would throw the image away; the earlier value goes back
        // when just the recorded area was too small.
        const bool redraw = FRedraw;
        // Recorded afresh for a fresh image (a zoom step, a page come into view), the page is
        // recorded and drawn for the view alone: the pictures only in the margin would cost as much
        // again. The margin follows once the viewer is idle.
        const bool viewFirst = fresh && keep && around != (shown & rect());
        if (viewFirst) {
            around = shown & rect();
            played = playedFor(around);
            // One posted call serves several paints. With the surface as context object, the timer
            // drops the call if the surface is deleted first.
            if (!FMarginPending) {
                FMarginPending = true;
                QTimer::singleShot(0, this, [this]() { KeepMargin(); });
            }
        }
        // The margin follows the reason for recording: none when the view is drawn first,
        // kRecordMargin when the recorded area was left, kKeptMargin otherwise.
        ObtainPage(played, viewFirst ? 0 : areaOnly ? kRecordMargin : kKeptMargin);
        // The same page at the same scale: what the image holds stays, only the rest is played.
        if (areaOnly)
            FRedraw = redraw;
    }
    else if (!FPageEMF && FViewer->PageManager().RenderingQueue())
        FViewer->PageManager().RenderingQueue()->Pick(); // a redraw mark took the image
    // Nothing to play: the queue has not delivered the page yet, or a rendering wrote nothing. The
    // early return leaves FRedraw as it is for the record to come.
    if (!FPageEMF || FPageEMF->GetSize() == 0) {
        APainter.fillRect(AExposed, Qt::white);
        return;
    }
    FPageEMF->SetPosition(0);
    // The image holds the part of the page in the view and a margin, never the whole page: a page
    // zoomed far in costs what the window shows. Scrolled, what the image holds moves along and
    // only what comes into it is played.
    if (FRedraw || FBitmap.devicePixelRatio() != devicePixelRatioF()) {
        FRedraw = false;
        FBitmapRect = QRect();
    }
    if (!FBitmapRect.contains(exposed & shown) && !(exposed & shown).isEmpty())
        KeepShown(around);
    QRegion rest(exposed);
    if (!FBitmap.isNull() && !FBitmapRect.isEmpty()) {
        const QRect part = exposed & FBitmapRect;
        if (!part.isEmpty()) {
            const double dpr = devicePixelRatioF();
            APainter.save();
            APainter.setClipRect(part);
            // Placed by the origin in device pixels and not by the corner of FBitmapRect, so that
            // image pixels and screen pixels meet one to one.
            APainter.drawImage(QPointF(FBitmapOrigin.x() / dpr, FBitmapOrigin.y() / dpr), FBitmap);
            APainter.restore();
            rest -= part;
        }
    }
    // Parts off the view (a grab of the whole surface) or beyond any image are played straight.
    if (!rest.isEmpty())
        PlayDirect(APainter, rest);
}

void TqvPageSurface::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    DrawPage(painter, Event->rect());
    // The handler paints over the page but under the marquee.
    if (FViewer->OnPagePaint)
        FViewer->OnPagePaint(this, &painter, FConnectedPage);
    const QRect band = FViewer->MarqueeRect(this);
    if (band.isNull())
        return;
    if (FViewer->HighlightPreviewShown()) {
        // The preview tints like the region it becomes.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(band, ColorToQColor(FViewer->HighlightRegionColor()));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A pen of width 1 draws the right and bottom lines just outside the rectangle's size; one
        // pixel less keeps the outline inside the band.
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void TqvPageSurface::mousePressEvent(QMouseEvent* Event)
{
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint p = Event->position().toPoint();
    Event->accept();
    FViewer->SurfaceMouseDown(this, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TqvPageSurface::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Event->accept();
    FViewer->SurfaceMouseMove(this, ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TqvPageSurface::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Event->accept();
    FViewer->SurfaceMouseUp(this, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TqvPageSurface::keyPressEvent(QKeyEvent* Event)
{
    // Keys the viewer knows are handled here, never by the scroll area around (which would scroll
    // on the press); others go on to the viewer's parents.
    TKeyStroke k;
    const bool known = MapKeyEvent(*Event, k);
    Event->setAccepted(known);
    if (known)
        FViewer->SurfaceKeyDown(this, k.Key, k.Shift);
    QString text = Event->text();
    if (known && !text.isEmpty())
        FViewer->SurfaceKeyPress(this, text);
}

void TqvPageSurface::keyReleaseEvent(QKeyEvent* Event)
{
    TKeyStroke k;
    // A repeat's release is ours too, though it does nothing.
    const bool known = MapKeyEvent(*Event, k);
    Event->setAccepted(known || Event->isAutoRepeat());
    if (known)
        FViewer->SurfaceKeyUp(this, k.Key, k.Shift);
}

void TqvPageSurface::UpdateViewerModeOnPopupMenu()
{
    // Only a default menu of the viewer carries the mode items; an application's menu is not ours.
    QMenu* menu = FExternalMenu ? FExternalMenu.data() : FOwnMenu.get();
    // The property decides and not the pointer: a menu from getDefaultMenu can be set as the
    // viewer's popup menu and so arrive here as the external one.
    if (menu && menu->property(kDefaultMenuProperty).toBool())
        MarkModeOnMenu(menu, FViewer->ViewerMode());
}

void TqvPageSurface::wheelEvent(QWheelEvent* Event)
{
    if (FViewer->ViewerMode() == vmNone) {
        // An ignored event goes on to the parents, so in vmNone the application can handle the
        // wheel itself.
        Event->ignore();
        return;
    }
    FViewer->DoMouseWheel(Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint());
    Event->accept();
}

void TqvPageSurface::contextMenuEvent(QContextMenuEvent* Event)
{
    if (QMenu* menu = PopupMenu())
        menu->popup(Event->globalPos());
}

bool TqvPageSurface::focusNextPrevChild(bool Next)
{
    // While forms are interactive, Tab moves between the page's fields (the surface's key handling).
    if (FViewer->InteractiveForms())
        return false;
    return QWidget::focusNextPrevChild(Next);
}

// ---- Regions ----

TqvRegion::TqvRegion(TqvHighlightWidget* AOverlay, bool AInteractive, bool ATransparent)
    : FRegionHighlighter(AOverlay), FInteractive(AInteractive), FTransparent(ATransparent)
{
}

TqvRegion::~TqvRegion()
{
    // The region owns its overlay, whatever its Qt parent is at the time. That is why a surface
    // gives such overlays back before Qt deletes its children.
    delete FRegionHighlighter;
}

TqvSelectionType TqvSelectedRegion::RegionType() const
{
    auto* w = dynamic_cast<TqvRegionSelectionWidget*>(RegionHighlighter());
    return w ? w->SelectionType() : stText;
}

void TqvSelectedRegion::SetRegionType(TqvSelectionType Value)
{
    if (auto* w = dynamic_cast<TqvRegionSelectionWidget*>(RegionHighlighter()))
        w->SetSelectionType(Value);
}

QPoint TqvSelectedRegion::StartPoint() const
{
    const TRect r = RegionHighlighter()->ActualBoundsRect();
    return QPoint(r.Left, r.Top);
}

QPoint TqvSelectedRegion::EndPoint() const
{
    const TRect r = RegionHighlighter()->ActualBoundsRect();
    return QPoint(r.Right, r.Bottom);
}

int TqvSelectedRegion::Width() const
{
    const TRect r = RegionHighlighter()->ActualBoundsRect();
    return r.Right - r.Left;
}

int TqvSelectedRegion::Height() const
{
    const TRect r = RegionHighlighter()->ActualBoundsRect();
    return r.Bottom - r.Top;
}

// ---- TqvPDFViewer ----

TqvPDFViewer::TqvPDFViewer(QWidget* Parent) : TqvScrollingPanel(Parent)
{
    // Made first: resize and scroll notifications ask the page manager without testing for null,
    // and the calls below can bring them.
    FPageManager = std::make_unique<TqvPageManager>(this);
    SetBorderStyle(bsNone);
    SetColor(clGray);
    SetAutoScroll(false);
    resize(450, 300);
    for (TControlScrollBar* bar : {&VertScrollBar(), &HorzScrollBar()}) {
        bar->SetSmooth(true);
        bar->SetTracking(true);
        bar->SetStyle(ssHotTrack);
        bar->SetVisible(true);
    }
    // A changed resolution reaches the layout through this hook; without an active, loaded
    // document Relayout returns at once.
    FDisplaySettings.OnChange = [this] { FPageManager->Relayout(); };
    FStatus = QString::fromLatin1(kLoadedStatus);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    TqvPDFCacheManager::EnsureInstance();
    InstallWheelHook();
}

TqvPDFViewer::~TqvPDFViewer()
{
    // The document may outlive the viewer, so it has to forget this one before anything is torn
    // down. out_of_range is swallowed, as there is then no link left to cut.
    if (FDocument) {
        try {
            FDocument->UnRegisterLinkedControl(this);
        } catch (const std::out_of_range&) {
        }
        // From here Ready is false, so a call made during the teardown does not lay out pages.
        FDocument = nullptr;
    }
    // The surfaces go before the regions: they hand the regions' overlays back to the viewer, and
    // the regions delete them before Qt comes to delete the viewer's children.
    FPageManager.reset();
    FSelectedRegions.clear();
    FHighlightedRegions.clear();
}

bool TqvPDFViewer::Ready() const
{
    return FActive && FDocument && FDocument->GetIsLoaded();
}

QString TqvPDFViewer::About() const
{
    return QStringLiteral("velquor PDF viewer control");
}

void TqvPDFViewer::SetStatus(const QString& Value)
{
    FStatus = Value;
    if (FDocument && FDocument->OnStatusMessage)
        FDocument->OnStatusMessage(FDocument, Value.toStdString());
}

QStringList TqvPDFViewer::PageNotes(TPageIndex APage) const
{
    const auto at = FPageNotes.find(APage);
    return at == FPageNotes.end() ? QStringList() : at->second;
}

void TqvPDFViewer::SetPageNotes(TPageIndex APage, const QStringList& ANotes)
{
    // Equal notes end here, so a page rendered again with the same result sends no notification.
    if (PageNotes(APage) == ANotes)
        return;
    // Empty lists are not stored, so a missing entry means no notes and ClearPageNotes can tell
    // from the map whether there is anything to clear.
    if (ANotes.isEmpty())
        FPageNotes.erase(APage);
    else
        FPageNotes[APage] = ANotes;
    if (OnPageNotesChange)
        OnPageNotesChange(this, APage);
}

void TqvPDFViewer::ClearPageNotes()
{
    if (FPageNotes.empty())
        return;
    FPageNotes.clear();
    // Page 0 tells the handler that the notes of all pages went at once.
    if (OnPageNotesChange)
        OnPageNotesChange(this, 0);
}

TColor TqvPDFViewer::Color() const
{
    return FColor;
}

void TqvPDFViewer::SetColor(TColor Value)
{
    FColor = Value;
    QPalette pal = viewport()->palette();
    // The viewport paints its background in the Base role.
    pal.setColor(QPalette::Window, ColorToQColor(Value));
    pal.setColor(QPalette::Base, ColorToQColor(Value));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void TqvPDFViewer::SetActive(bool Value)
{
    // Three kinds of call do nothing: no change, activation without a document, and either
    // direction while the document is not loaded. SetPDFDocument(nullptr) therefore clears
    // FDocument first, or a closed document could not be deactivated.
    if (Value == FActive || (Value && !FDocument) || (FDocument && !FDocument->GetIsLoaded()))
        return;
    // Set before the pages are built, as the layout asks Ready.
    FActive = Value;
    if (Value)
        FPageManager->ActivatePages();
    else
        FPageManager->DeactivatePages();
    NotifyChangeListeners();
}

void TqvPDFViewer::SetPDFDocument(TqvCustomPDFDocument* Value)
{
    if (FDocument) {
        try {
            FDocument->UnRegisterLinkedControl(this);
        } catch (const std::out_of_range&) {
        }
    }
    FDocument = Value;
    FPageFieldsBuilt = false;
    ClearAllRegions();
    ClearPageNotes();
    if (Value)
        Value->RegisterLinkedControl(this);
    // In an active viewer the new document's pages are built at once; an inactive one waits for
    // SetActive.
    if (!Value)
        SetActive(false);
    else if (FActive)
        FPageManager->ActivatePages();
    NotifyChangeListeners();
}

void TqvPDFViewer::SetBorderWidth(int Value)
{
    FBorderWidth = std::max(0, Value);
    FPageManager->Relayout();
}

TColor TqvPDFViewer::SearchHighlightColor() const
{
    return FPageManager->SearchHighlighter()->BrushColor();
}

void TqvPDFViewer::SetSearchHighlightColor(TColor Value)
{
    FPageManager->SearchHighlighter()->SetBrushColor(Value);
}

void TqvPDFViewer::SetViewerMode(TqvViewerMode Value)
{
    FViewerMode = Value;
    if (Value == vmNone)
        return;
    const QCursor c = ModeCursor(Value);
    setCursor(c);
    if (!FDocument)
        return;
    // The surfaces have cursors of their own, which hide the one set on the viewer.
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items()) {
        s->setCursor(c);
        FPageManager->UpdateSurface(s);
    }
}

void TqvPDFViewer::SetFormHighlightColor(TColor Value)
{
    FFormHighlightColor = Value;
    UpdateWidgets(false);
}

void TqvPDFViewer::SetFormTextColor(TColor Value)
{
    FFormTextColor = Value;
    UpdateWidgets(false);
}

bool TqvPDFViewer::IsLast() const
{
    return FDocument && CurrentPageIndex() == FDocument->GetPageCount();
}

TPageIndex TqvPDFViewer::GoToPage(TPageIndex APageIndex, int ATop, int ALeft)
{
    return FPageManager->GoToPage(APageIndex, ATop, ALeft);
}

void TqvPDFViewer::First()
{
    SetCurrentPageIndex(1);
}

void TqvPDFViewer::Last()
{
    if (FDocument)
        SetCurrentPageIndex(FDocument->GetPageCount());
}

void TqvPDFViewer::Next()
{
    if (FDocument && CurrentPageIndex() < FDocument->GetPageCount())
        SetCurrentPageIndex(CurrentPageIndex() + 1);
}

void TqvPDFViewer::Prior()
{
    if (CurrentPageIndex() > 1)
        SetCurrentPageIndex(CurrentPageIndex() - 1);
}

void TqvPDFViewer::ScrollDown(int ScrollValue)
{
    FPageManager->ScrollViewer(ClampToInt(int64_t(VScrollPos()) + ScrollValue), 1);
}

void TqvPDFViewer::ScrollUp(int ScrollValue)
{
    FPageManager->ScrollViewer(ClampToInt(int64_t(VScrollPos()) - ScrollValue), 1);
}

void TqvPDFViewer::ScrollRight(int ScrollValue)
{
    HorzScrollBar().SetPosition(ClampToInt(int64_t(HScrollPos()) + ScrollValue));
    // ScrollViewer places the surfaces again, and that is where the new horizontal position takes
    // effect.
    FPageManager->ScrollViewer(VScrollPos(), 1);
}

void TqvPDFViewer::ScrollLeft(int ScrollValue)
{
    HorzScrollBar().SetPosition(ClampToInt(int64_t(HScrollPos()) - ScrollValue));
    FPageManager->ScrollViewer(VScrollPos(), 1);
}

bool TqvPDFViewer::ZoomIn()
{
    const double zoom = Zoom();
    if (zoom >= kMaxZoom)
        return false;
    // The first step above the zoom is taken, which relies on the steps ascending. Beyond the last
    // step the maximum is the goal.
    double n = kMaxZoom;
    for (double step : kZoomSteps)
        if (step > zoom) {
            n = step;
            break;
        }
    const double as = GetStandardZoomValue(sztActualSize);
    const double fw = GetStandardZoomValue(sztFitWidth);
    const double fp = GetStandardZoomValue(sztFitPage);
    // A standard zoom between the present one and the next step comes first: at 100, with a next
    // step of 125 and a width that fits at 110, the zoom becomes fit width. Rounded values are
    // compared so that a zoom already at a fit does not choose it again over a fraction.
    if (Rnd(zoom) < Rnd(as) && as < n)
        SetZoomType(sztActualSize);
    else if (Rnd(zoom) < Rnd(fw) && Rnd(n) > Rnd(fw))
        SetZoomType(sztFitWidth);
    else if (Rnd(zoom) < Rnd(fp) && fp < n)
        SetZoomType(sztFitPage);
    else
        SetZoom(n);
    return true;
}

bool TqvPDFViewer::ZoomOut()
{
    const double zoom = Zoom();
    if (zoom <= kMinZoom)
        return false;
    double p = kMinZoom;
    if (zoom == 1) {
        p = 1;
    } else {
        // No break here: the last step below the zoom is the nearest one down. With none below it,
        // p stays at kMinZoom.
        for (double step : kZoomSteps)
            if (step < zoom)
                p = step;
    }
    const double as = GetStandardZoomValue(sztActualSize);
    const double fw = GetStandardZoomValue(sztFitWidth);
    const double fp = GetStandardZoomValue(sztFitPage);
    // The mirror of ZoomIn: from 125, with a lower step of 100 and a width that fits at 110, fit
    // width comes first.
    if (Rnd(zoom) > Rnd(as) && as > p)
        SetZoomType(sztActualSize);
    else if (Rnd(zoom) > Rnd(fw) && fw > p)
        SetZoomType(sztFitWidth);
    else if (Rnd(zoom) > Rnd(fp) && Rnd(p) < Rnd(fp))
        SetZoomType(sztFitPage);
    else
        SetZoom(p);
    return true;
}

TqvRotationAngle TqvPDFViewer::RotateClockwise90()
{
    // The table is indexed by the angle's enumeration value, so its entries must follow the order
    // of the enumeration. Opposite turns cancel out: one step clockwise from raACW90 is ra0, and
    // so is one from raCW270.
    static constexpr TqvRotationAngle kNext[] = {raCW90, raCW180, raCW270, ra0, ra0, raACW90, raACW180};
    SetRotationAngle(kNext[RotationAngle()]);
    return RotationAngle();
}

TqvRotationAngle TqvPDFViewer::RotateAntiClockwise90()
{
    static constexpr TqvRotationAngle kNext[] = {raACW90, ra0, raCW90, raCW180, raACW180, raACW270, ra0};
    SetRotationAngle(kNext[RotationAngle()]);
    return RotationAngle();
}

QPoint TqvPDFViewer::GetTransformedPoint(QPoint& APoint, TPageIndex AConnectedPage)
{
    APoint = FPageManager->TransformPoint(APoint, AConnectedPage);
    return APoint;
}

TRect TqvPDFViewer::GetOriginalRect(const TRect& TransformedRect, int PageNum)
{
    // The corners are converted one by one and not sorted: on a turned page Left can exceed Right,
    // and GetCurrentViewMetafile orders them itself for that reason.
    const QPoint a = GetOriginalPoint(QPoint(TransformedRect.Left, TransformedRect.Top), PageNum);
    const QPoint b = GetOriginalPoint(QPoint(TransformedRect.Right, TransformedRect.Bottom), PageNum);
    return TRect{a.x(), a.y(), b.x(), b.y()};
}

void TqvPDFViewer::Update(QObject*)
{
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items()) {
        s->SetRedraw();
        s->update();
    }
}

void TqvPDFViewer::UpdateWidgets(bool ReCreate)
{
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items()) {
        // Recreating reads the fields and annotations from the document again; without it the
        // present widgets are just refreshed.
        if (ReCreate)
            s->CreateWidgets();
        FPageManager->UpdateSurface(s);
    }
}

std::unique_ptr<TqvRegion> TqvPDFViewer::AddRegion(bool ASelected, const TRect& ARect, TPageIndex APageIndex,
                                                   const QString& AHint, TColor AColor, bool AIsPageCoords,
                                                   bool AInteractive, void* AAssociatedObj, bool ATransparent,
                                                   TShapeType AShape)
{
    // The overlay starts as a hidden child of the viewer and moves to the page's surface if there
    // is one. Otherwise it waits until UpdateSurface places it, which it does for regions in the
    // viewer's two lists.
    TqvHighlightWidget* overlay = ASelected ? new TqvRegionSelectionWidget(this) : new TqvHighlightWidget(this);
    overlay->hide();
    overlay->SetTransparent(ATransparent);
    overlay->SetShape(AShape);
    overlay->SetBrushColor(AColor);
    overlay->setToolTip(AHint);
    overlay->OnMouseDown = [this](TqvViewerWidget* W, TShiftState S, int X, int Y) { RegionMouseDown(W, S, X, Y); };
    overlay->OnMouseMove = [this](TqvViewerWidget* W, TShiftState S, int X, int Y) { RegionMouseMove(W, S, X, Y); };
    overlay->OnMouseUp = [this](TqvViewerWidget* W, TShiftState S, int X, int Y) { RegionMouseUp(W, S, X, Y); };
    overlay->setMouseTracking(true);
    overlay->SetAssociatedObj(AAssociatedObj);
    overlay->SetPageIndex(APageIndex);
    QPoint p1(ARect.Left, ARect.Top), p2(ARect.Right, ARect.Bottom);
    // Both branches end alike: page units in ActualBoundsRect, which stay right through zoom and
    // turn, and surface pixels in p1 and p2 for placing the overlay now.
    if (AIsPageCoords) {
        overlay->SetActualBoundsRect(ARect);
        p1 = FPageManager->TransformPoint(p1, APageIndex);
        p2 = FPageManager->TransformPoint(p2, APageIndex);
    } else {
        const QPoint q1 = GetOriginalPoint(p1, APageIndex), q2 = GetOriginalPoint(p2, APageIndex);
        overlay->SetActualBoundsRect(TRect{q1.x(), q1.y(), q2.x(), q2.y()});
    }
    if (TqvPageSurface* s = FPageManager->GetSurface(APageIndex)) {
        overlay->setParent(s);
        const int64_t dx = int64_t(p2.x()) - p1.x(), dy = int64_t(p2.y()) - p1.y();
        if (AInteractive)
            overlay->setGeometry(p1.x(), p1.y(), ClampToInt(dx), ClampToInt(dy));
        else
            overlay->setGeometry(std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y()), ClampToInt(dx < 0 ? -dx : dx),
                                 ClampToInt(dy < 0 ? -dy : dy));
        overlay->show();
        overlay->raise();
    }
    std::unique_ptr<TqvRegion> region;
    if (ASelected)
        region = std::make_unique<TqvSelectedRegion>(overlay, AInteractive, ATransparent);
    else
        region = std::make_unique<TqvHighlightedRegion>(overlay, AInteractive, ATransparent);
    // The mouse handlers find the region through this pointer. It stays right when the unique_ptr
    // moves into a list, as the region itself does not move.
    overlay->SetAssociatedRgn(region.get());
    return region;
}

int TqvPDFViewer::HighlightRegion(const TRect& ARegion, TPageIndex APageIndex, const QString& AHint,
                                  TColor AHighlightColor, bool AInteractive, void* AAssociatedObj, bool ATransparent)
{
    FHighlightedRegions.push_back(AddRegion(false, ARegion, APageIndex, AHint, AHighlightColor, true, AInteractive,
                                            AAssociatedObj, ATransparent, stRectangle));
    return static_cast<int>(FHighlightedRegions.size()) - 1;
}

void TqvPDFViewer::InternalHighlightRegion(const TRect& ARegion, TPageIndex APageIndex, bool AGotoRegion)
{
    // Set before the jump below: surfaces made on the way look at this flag in UpdateSurface to
    // show the mark.
    FPageManager->SetShowSearchRegion(true);
    ClearSelectedRegions();
    TqvHighlightWidget* h = FPageManager->SearchHighlighter();
    h->SetActualBoundsRect(ARegion);
    h->SetPageIndex(APageIndex);
    if (TqvPageSurface* s = FPageManager->GetSurface(APageIndex)) {
        FPageManager->PlaceRegionWidget(h, s, false);
    } else {
        // The page has no surface yet, so the mark waits hidden under the viewer until one is
        // made.
        h->hide();
        h->setParent(this);
    }
    if (AGotoRegion)
        GoToPage(APageIndex, ARegion.Top, ARegion.Left);
}

void TqvPDFViewer::ClearHighlightRegions()
{
    FHighlightedRegions.clear();
}

void TqvPDFViewer::ClearSelectedRegions()
{
    FSelectedRegions.clear();
}

void TqvPDFViewer::ClearInternalHighlightRegions()
{
    TqvHighlightWidget* h = FPageManager->SearchHighlighter();
    h->hide();
    h->setParent(this);
    FPageManager->SetShowSearchRegion(false);
    FPageManager->RemoveWidgetFocus();
}

void TqvPDFViewer::ClearAllRegions()
{
    // A highlight preview being dragged ends as well; the repaint takes it off the screen.
    if (FHighLighter && FGestureSurface)
        FGestureSurface->update();
    FHighLighter = false;
    FSelectedRegions.clear();
    FHighlightedRegions.clear();
}

void TqvPDFViewer::DropLooseRegions(TqvPageSurface* ASurface)
{
    // Called from the surface's destructor. Loose regions are in neither list that UpdateSurface
    // walks, so a new surface could not show them again.
    std::erase_if(FLooseRegions, [ASurface](const std::unique_ptr<TqvRegion>& R) {
        return R->RegionHighlighter()->parentWidget() == ASurface;
    });
}

QMenu* TqvPDFViewer::getDefaultMenu()
{
    return BuildDefaultMenu(this, this);
}

bool TqvPDFViewer::DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint)
{
    if (FViewerMode == vmNone)
        return false;
    // While a layout runs, Ctrl does not zoom but scrolls like the plain wheel; a zoom would start
    // a second layout inside the first.
    if (!(Shift & Qt::ControlModifier) || FPageManager->SizingLocked()) {
        // A positive delta moves the view up: 120 lowers the position by 120 pixels.
        VertScrollBar().SetPosition(ClampToInt(int64_t(VScrollPos()) - WheelDelta));
        FPageManager->ScrollViewer(VScrollPos(), 1);
    } else if (WheelDelta > 0) {
        ZoomIn();
    } else {
        ZoomOut();
    }
    return true;
}

// ---- Gestures ----

namespace {

TShiftStateItem ButtonItem(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::RightButton: return ssRight;
    case Qt::MiddleButton: return ssMiddle;
    default: return ssLeft;
    }
}

bool AnyButton(TShiftState Shift)
{
    return Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
}

bool DrawsMarquee(TqvViewerMode Mode)
{
    return Mode == vmSelect || Mode == vmSnapshot || Mode == vmHighlight;
}

} // namespace

void TqvPDFViewer::ShowCursor(const QCursor& ACursor)
{
    setCursor(ACursor);
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items())
        s->setCursor(ACursor);
}

void TqvPDFViewer::SurfaceMouseDown(TqvPageSurface* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    const TPageIndex page = Sender->ConnectedPage();
    if (FViewerMode != vmNone) {
        FMouseActivity = vmaButtonDown;
        // Both points are in pixels of the surface that was pressed. It is remembered, so that
        // MarqueeRect gives the band to that surface and to no other.
        FMouseOrigin = FMouseDest = QPoint(X, Y);
        FGestureSurface = Sender;
        Sender->UpdateViewerModeOnPopupMenu();
        ClearInternalHighlightRegions();
        Shift.Include(ButtonItem(Button));
        // Kept for the release, whose own state no longer names the button that was let go.
        FPrevShift = Shift;
        // Ctrl keeps the earlier selection.
        if (!Shift.Contains(ssCtrl) && FViewerMode != vmHighlight)
            ClearSelectedRegions();
        if (DrawsMarquee(FViewerMode))
            FMarqueeDrawOn = true;
        if (FViewerMode == vmHand)
            ShowCursor(QCursor(Qt::ClosedHandCursor));
    }
    DoMouseActivity(Shift, page);
}

void TqvPDFViewer::SurfaceMouseMove(TqvPageSurface* Sender, TShiftState Shift, int X, int Y)
{
    const TPageIndex page = Sender->ConnectedPage();
    // Scrolling can delete the surface under the mouse; the guarded pointer turns null then and is
    // tested before later use.
    QPointer<TqvPageSurface> surface(Sender);
    if (FViewerMode != vmNone) {
        if (AnyButton(Shift)) {
            if (FViewerMode == vmHand) {
                // o is the point pressed and d the last one reported, both in surface pixels. The
                // page moves along with the scrolling, so o - d is the way still to go: pressed at
                // 300 and last seen at 280, the position grows by 20.
                const QPoint o = FMouseOrigin, d = FMouseDest;
                // Movements of 2 pixels or less against the last point do not scroll.
                if ((d.y() < o.y() && d.y() - Y > 2) || Y - d.y() > 2) {
                    VertScrollBar().SetPosition(ClampToInt(int64_t(VScrollPos()) + (o.y() - d.y())));
                    FPageManager->ScrollViewer(VScrollPos(), 1);
                }
                if ((o.x() > d.x() && d.x() - X > 2) || X - d.x() > 2) {
                    HorzScrollBar().SetPosition(ClampToInt(int64_t(HScrollPos()) + (o.x() - d.x())));
                    FPageManager->ScrollViewer(VScrollPos(), 1);
                }
            } else if (DrawsMarquee(FViewerMode) && surface) {
                DrawMarquee(surface, X, Y, false);
            }
            FMouseActivity = vmaSelecting;
        } else {
            FMouseActivity = vmaMoving;
            // Without a button the origin follows the mouse, so the activity reported has size 0.
            FMouseOrigin = QPoint(X, Y);
        }
        FMouseDest = QPoint(X, Y);
        if (surface && FMarqueeDrawOn && FGestureSurface == surface)
            surface->update();
    }
    DoMouseActivity(Shift, page);
}

void TqvPDFViewer::DrawMarquee(TqvPageSurface* ASurface, int X, int Y, bool AFinal)
{
    // The band is painted by the surface from the gesture state: a repaint erases the old one.
    if (FViewerMode == vmHighlight && !FHighLighter && !AFinal) {
        // The first move in vmHighlight turns on the preview; until then MarqueeRect gives no band
        // in this mode.
        FHighLighter = true;
        FMouseDest = QPoint(X, Y);
    }
    FGestureSurface = ASurface;
    ASurface->update();
}

QRect TqvPDFViewer::MarqueeRect(const TqvPageSurface* ASurface) const
{
    // Empty unless a band is being dragged on this very surface. A press without a move is still
    // vmaButtonDown and shows none.
    if (!ASurface || FGestureSurface != ASurface || !FMarqueeDrawOn || FMouseActivity != vmaSelecting)
        return {};
    if (FViewerMode == vmHighlight && !FHighLighter)
        return {};
    // A drag can run up or to the left, so the corners are ordered: from (300, 200) to (100, 250)
    // the band starts at (100, 200) and is 200 by 50.
    const int x = std::min(FMouseOrigin.x(), FMouseDest.x()), y = std::min(FMouseOrigin.y(), FMouseDest.y());
    return QRect(x, y, std::abs(FMouseDest.x() - FMouseOrigin.x()), std::abs(FMouseDest.y() - FMouseOrigin.y()));
}

void TqvPDFViewer::SurfaceMouseUp(TqvPageSurface* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    const TPageIndex page = Sender->ConnectedPage();
    QPointer<TqvPageSurface> surface(Sender);
    FMouseActivity = vmaButtonUp;
    // This first report still has the end point of the last move. When a marquee was drawn, a
    // second one with the release point follows below.
    DoMouseActivity(Shift, page);
    if (FViewerMode == vmNone)
        return;
    if (FViewerMode == vmHighlight) {
        FHighLighter = false;
        Sender->update();
    }
    if (FViewerMode == vmZoom && FPrevShift.Contains(ssLeft)) {
        // Zooming may take the surface away: nothing below touches it.
        if (Shift.Contains(ssCtrl))
            ZoomOut();
        else
            ZoomIn();
        if (OnZoomChange)
            OnZoomChange(this, Zoom());
    }
    if (FViewerMode == vmHand)
        ShowCursor(ModeCursor(vmHand));
    if (!FMarqueeDrawOn || !surface)
        return;
    // Turned off before the repaint, so that the repaint erases the band.
    FMarqueeDrawOn = false;
    DrawMarquee(surface, X, Y, true);
    FMouseDest = QPoint(X, Y);
    Shift.Include(ButtonItem(Button));
    DoMouseActivity(Shift, page);
    // r keeps the corners in the order of the drag, in surface pixels; q1 and q2 are the same
    // corners in page units.
    const TRect r{FMouseOrigin.x(), FMouseOrigin.y(), FMouseDest.x(), FMouseDest.y()};
    QPoint q1 = GetOriginalPoint(FMouseOrigin, page), q2 = GetOriginalPoint(FMouseDest, page);
    const bool moved = FMouseOrigin != FMouseDest;
    if (FViewerMode == vmHighlight) {
        // A click without a drag leaves no highlight. The region goes into the highlighted list,
        // so ClearSelectedRegions does not take it away.
        if (moved) {
            Update(this);
            FHighlightedRegions.push_back(AddRegion(true, r, page, QString(), FHighLightRegionColor, false, false,
                                                    nullptr, true, FHighlightRegionShape));
        }
        FMouseActivity = vmaButtonUp;
        return;
    }
    std::unique_ptr<TqvRegion> region =
        AddRegion(true, r, page, QString(), FSelectedRegionColor, false, true, nullptr, true, stRectangle);
    auto* overlay = static_cast<TqvRegionSelectionWidget*>(region->RegionHighlighter());
    if (FViewerMode == vmSelect && moved) {
        // Colour and text go to the handler by reference with these defaults; the first label
        // reads "Region 1" when nothing else is selected.
        TColor labelColor = overlay->LabelColor();
        QString labelText = QStringLiteral("Region ") + QString::number(FSelectedRegions.size() + 1);
        FSelectedRegions.push_back(std::move(region));
        DoMarqueeSelect(Shift, r, page, labelText, labelColor, overlay->LabelFont());
        // The handler's answers are kept with the overlay.
        overlay->SetLabelColor(labelColor);
        overlay->SetLabelText(labelText);
    } else {
        // Left on the page unlisted, until its surface goes.
        FLooseRegions.push_back(std::move(region));
    }
    if (FViewerMode == vmSnapshot && FPrevShift.Contains(ssLeft)) {
        const int x1 = std::min(q1.x(), q2.x()), x2 = std::max(q1.x(), q2.x());
        const int y1 = std::min(q1.y(), q2.y()), y2 = std::max(q1.y(), q2.y());
        // The last two fields hold width and height here: page points (300, 50) and (100, 200)
        // give {100, 50, 200, 150}.
        const TRect region{x1, y1, x2 - x1, y2 - y1};
        // A handler that sets this keeps the picture off the clipboard; AfterSnapshot is called
        // either way and told which it was.
        bool userHandled = false;
        if (BeforeSnapshot)
            BeforeSnapshot(this, page, region, userHandled);
        if (!userHandled)
            if (auto* renderer = dynamic_cast<TqvExProPDFDocument*>(FDocument))
                renderer->RenderToClipBoard(page, region);
        if (AfterSnapshot)
            AfterSnapshot(this, page, region, userHandled);
    }
    FMouseActivity = vmaButtonUp;
}

void TqvPDFViewer::DoMouseActivity(TShiftState Shift, TPageIndex APage)
{
    if (APage > static_cast<int>(FPageManager->PageProps().size()) || !OnMouseActivity)
        return;
    const QPoint q1 = GetOriginalPoint(FMouseOrigin, APage), q2 = GetOriginalPoint(FMouseDest, APage);
    // The position is that of the origin even if the drag ran up or to the left; the sizes carry
    // no sign.
    OnMouseActivity(this, Shift, FMouseActivity, APage, q1.x(), q1.y(), std::abs(q2.x() - q1.x()),
                    std::abs(q2.y() - q1.y()));
}

void TqvPDFViewer::DoMarqueeSelect(TShiftState Shift, const TRect& ARegion, TPageIndex APage, QString& LabelText,
                                   TColor& LabelColor, const QFont& LabelFont)
{
    if (OnMarqueeSelect)
        OnMarqueeSelect(this, Shift, ARegion, LabelFont, LabelColor, LabelText, APage);
}

void TqvPDFViewer::DoRegionMouseActivity(TqvViewerWidget* Sender, TShiftState Shift, TqvViewerMouseActivity Activity,
                                         int X, int Y)
{
    if (!OnRegionMouseActivity)
        return;
    auto* region = static_cast<TqvRegion*>(Sender->AssociatedRgn());
    OnRegionMouseActivity(this, Shift, Activity, Sender->PageIndex(), X, Y, region, Sender->AssociatedObj());
}

void TqvPDFViewer::RegionMouseDown(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y)
{
    DoRegionMouseActivity(Sender, Shift, vmaButtonDown, X, Y);
}

void TqvPDFViewer::RegionMouseMove(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y)
{
    DoRegionMouseActivity(Sender, Shift, vmaMoving, X, Y);
}

void TqvPDFViewer::RegionMouseUp(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y)
{
    DoRegionMouseActivity(Sender, Shift, vmaButtonUp, X, Y);
}

// ---- Keyboard ----

void TqvPDFViewer::SurfaceKeyDown(QObject*, uint16_t& Key, TShiftState Shift)
{
    // Shortcuts act on the release with the modifiers of this press: a hand lets go of Ctrl a
    // moment before the key.
    FKeyDownShift[Key] = Shift;
    // While Ctrl is held the lens shows a minus, as a click then zooms out; SurfaceKeyUp puts the
    // plus back.
    if (FViewerMode == vmZoom && Key == VK_CONTROL)
        ShowCursor(MagnifierCursor(false));
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TqvPDFViewer::SurfaceKeyPress(QObject*, QString& Text)
{
    if (OnKeyPress)
        OnKeyPress(this, Text);
}

void TqvPDFViewer::SurfaceKeyUp(QObject*, uint16_t& Key, TShiftState Shift)
{
    if (FViewerMode == vmZoom && Key == VK_CONTROL)
        ShowCursor(ModeCursor(vmZoom));
    TShiftState pressed = Shift;
    // Press Ctrl+2 and let go of Ctrl first: the release of 2 no longer carries Ctrl, but the
    // stored press does, and the zoom still goes to fit width. A release without a known press
    // uses its own modifiers.
    if (auto it = FKeyDownShift.find(Key); it != FKeyDownShift.end()) {
        pressed = it->second;
        FKeyDownShift.erase(it);
    }
    ShortcutOnRelease(Key, pressed);
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TqvPDFViewer::ShortcutOnRelease(uint16_t Key, TShiftState Shift)
{
    // Shift is looked at first and ends the matter, so Ctrl+Shift with an arrow acts like Shift
    // alone.
    if (Shift.Contains(ssShift)) {
        if (Key == VK_DOWN)
            Last();
        else if (Key == VK_UP)
            First();
        // Shift+Tab moves between form fields, which come with the page overlays.
        return;
    }
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_OEM_PLUS: ZoomIn(); break;
        case VK_OEM_MINUS: ZoomOut(); break;
        case '1': case VK_NUMPAD0 + 1: SetZoomType(sztActualSize); break;
        case '2': case VK_NUMPAD0 + 2: SetZoomType(sztFitWidth); break;
        case '3': case VK_NUMPAD0 + 3: SetZoomType(sztFitPage); break;
        default: break;
        }
        return;
    }
    // Alt is not looked at: Alt with an arrow scrolls like the arrow alone.
    switch (Key) {
    case VK_DOWN: ScrollDown(40); break;
    case VK_UP: ScrollUp(40); break;
    case VK_RIGHT: ScrollRight(40); break;
    case VK_LEFT: ScrollLeft(40); break;
    case VK_PRIOR: Prior(); break;
    case VK_NEXT: Next(); break;
    case VK_HOME:
        First();
        DoPageChange();
        break;
    case VK_END:
        Last();
        DoPageChange();
        break;
    default: break;
    }
}

void TqvPDFViewer::keyPressEvent(QKeyEvent* Event)
{
    // The viewer's own keys act like a surface's (the scroll area's own handling is not used);
    // keys it does not know go on to its parents.
    TKeyStroke k;
    const bool known = MapKeyEvent(*Event, k);
    Event->setAccepted(known);
    if (known)
        SurfaceKeyDown(this, k.Key, k.Shift);
    QString text = Event->text();
    if (known && !text.isEmpty())
        SurfaceKeyPress(this, text);
}

void TqvPDFViewer::keyReleaseEvent(QKeyEvent* Event)
{
    TKeyStroke k;
    const bool known = MapKeyEvent(*Event, k);
    Event->setAccepted(known || Event->isAutoRepeat());
    if (known)
        SurfaceKeyUp(this, k.Key, k.Shift);
}

// ---- Output ----

namespace {

// The printer turns the document's own pages to the angle it is given. Printing must not change
// the document: the pages get their rotations back, and only a view that is turned is passed on.
class TPrintRotation {
public:
    TPrintRotation(TqvPDFPrinter& APrinter, TqvCustomPDFDocument* ADoc, TqvRotationAngle AAngle) : FDoc(ADoc)
    {
        // Leaves FRotations empty, which tells the destructor that there is nothing to put back.
        if (AAngle == ra0 || !ADoc || !ADoc->GetIsLoaded() || !ADoc->GetPDDocument())
            return;
        // Flag, marks and rotations are saved before the printer gets the angle, as the pages may
        // be turned from then on.
        FModified = ADoc->GetModified();
        FRedrawMarks = ADoc->FNeedsRedraw;
        for (int p = 1; p <= ADoc->GetPageCount(); ++p)
            if (TqvPDPage* page = ADoc->GetPDDocument()->GetPage(p))
                FRotations.push_back({p, page->GetRotate()});
        APrinter.SetRotationAngle(AAngle);
        // The turn is for the printout only: the view, painted again while the print dialog is
        // up, keeps the pages it has (turned once more they would show upside down); marks made
        // before come back with the pages' own turns.
        std::fill(ADoc->FNeedsRedraw.begin(), ADoc->FNeedsRedraw.end(), false);
    }
    ~TPrintRotation()
    {
        if (FRotations.empty())
            return;
        // Each page gets back the very number read before and is not turned back by an angle, so
        // it does not matter how the printer turned it.
        for (const auto& [p, rotate] : FRotations)
            if (TqvPDPage* page = FDoc->GetPDDocument()->GetPage(p))
                page->SetRotate(rotate);
        FDoc->FNeedsRedraw = FRedrawMarks;
        // Comes last, because setting the rotations may itself mark the document as modified.
        FDoc->SetModified(FModified);
    }

private:
    TqvCustomPDFDocument* FDoc;
    std::vector<std::pair<int, int>> FRotations;
    std::vector<bool> FRedrawMarks;
    bool FModified = false;
};

} // namespace

void TqvPDFViewer::PrintDoc(bool AShowPrintDialog)
{
    // Reset first, so that a print that throws leaves it false.
    Printed = false;
    TqvPDFPrinter printer;
    printer.SetOwnerForm(window());
    printer.SetShowSetupDialog(AShowPrintDialog);
    printer.SetPDFDocument(FDocument);
    printer.SetScaling(psFitPage);
    printer.SetAutoRotate(true);
    // Declared after the printer and therefore destroyed before it, once PrintDoc has returned or
    // thrown.
    TPrintRotation rotation(printer, FDocument, RotationAngle());
    printer.PrintDoc();
    Printed = printer.Printed;
}

void TqvPDFViewer::PrintDoc(TqvPDFPrinter* APrinter)
{
    // A printer passed in keeps its own settings and gets no rotation from the view; just the
    // document is set.
    if (APrinter) {
        APrinter->SetPDFDocument(FDocument);
        APrinter->PrintDoc();
        return;
    }
    TqvPDFPrinter printer;
    printer.SetOwnerForm(window());
    printer.SetPDFDocument(FDocument);
    printer.SetScaling(psFitPage);
    printer.SetAutoRotate(false);
    TPrintRotation rotation(printer, FDocument, RotationAngle());
    printer.PrintDoc();
}

void TqvPDFViewer::PrintCurrentView(TqvPDFPrinter* APrinter)
{
    const QPicture view = GetCurrentViewMetafile();
    // The box is the size GetCurrentViewMetafile gave the assembled view, and the metafile gets
    // the same one.
    const QRect box = view.boundingRect();
    const std::unique_ptr<TMetafile> picture = TMetafile::FromPicture(view, box.width(), box.height());
    if (APrinter) {
        APrinter->SetPDFDocument(FDocument);
        APrinter->PrintDoc(picture.get());
        return;
    }
    TqvPDFPrinter printer;
    printer.SetOwnerForm(window());
    printer.SetPDFDocument(FDocument);
    printer.SetScaling(psFitPage);
    printer.SetAutoRotate(false);
    TPrintRotation rotation(printer, FDocument, RotationAngle());
    printer.PrintDoc(picture.get());
}

void TqvPDFViewer::SaveToFile(const QString& FileName)
{
    if (FDocument)
        FDocument->SaveToFile(FileName.toStdString(), false, true);
}

QPicture TqvPDFViewer::GetCurrentViewMetafile()
{
    struct TPart {
        TqvPageSurface* Surface;
        QRect Visible; // surface pixels
        TRect R;       // page units, ordered
    };
    std::vector<TPart> parts;
    int64_t w = 0, h = 0;
    // Two passes: this one measures the visible parts to find the size of the picture, the next
    // draws them into it.
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items()) {
        const QRect vis = s->visibleRegion().boundingRect();
        if (vis.isEmpty())
            continue;
        // Taken back to page units, so the size of the picture does not follow the zoom.
        TRect r = GetOriginalRect(TRect{vis.left(), vis.top(), vis.left() + vis.width(), vis.top() + vis.height()},
                                  s->ConnectedPage());
        // A turned page gives its corners in another order.
        r = TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                  std::max(r.Top, r.Bottom)};
        if (r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0)
            continue;
        if (h != 0)
            h += FBorderWidth;
        w = std::max<int64_t>(w, r.Right);
        h += r.Bottom;
        parts.push_back({s, vis, r});
    }
    QPicture picture;
    if (parts.empty())
        return picture;
    auto* renderer = dynamic_cast<TqvExProPDFDocument*>(FDocument);
    QPainter painter(&picture);
    int64_t offset = 0;
    for (const TPart& part : parts) {
        const TRect& r = part.R;
        part.Surface->SetRedraw();
        const TRect whole = GetOriginalRect(TRect{0, 0, part.Surface->width(), part.Surface->height()},
                                            part.Surface->ConnectedPage());
        const int pageW = std::abs(whole.Right - whole.Left), pageH = std::abs(whole.Bottom - whole.Top);
        // The visible part is centred across and kept whole inside the picture.
        const int64_t dx = (w - (r.Right - r.Left)) / 2 - r.Left;
        // With w = 816 and a part from 100 to 500, dx is (816 - 400) / 2 - 100 = 108, so the part
        // lands at 208 to 608. dy brings its top to the running offset.
        const int64_t dy = offset - r.Top;
        painter.save();
        // The whole page is drawn each time, so the clip cuts it down to the part that was
        // visible.
        painter.setClipRect(QRect(ClampToInt(r.Left + dx), ClampToInt(offset), r.Right - r.Left, r.Bottom - r.Top));
        painter.translate(double(dx), double(dy));
        if (renderer)
            renderer->RenderToDC(&painter, static_cast<uint32_t>(pageW), static_cast<uint32_t>(pageH),
                                 part.Surface->ConnectedPage(), 72, 72, 0, true, false);
        painter.restore();
        offset += r.Bottom + FBorderWidth;
    }
    painter.end();
    picture.setBoundingRect(QRect(0, 0, ClampToInt(w), ClampToInt(h)));
    return picture;
}

QString TqvPDFViewer::ExportPageImage(TPageIndex APage, const QString& Folder, const QString& Prefix,
                                      const QString& Format)
{
    auto* renderer = dynamic_cast<TqvExProPDFDocument*>(FDocument);
    if (!renderer)
        return {};
    const QString ext = Format == QLatin1String("jpeg") ? QStringLiteral(".jpeg")
                        : Format == QLatin1String("tiff") ? QStringLiteral(".tiff")
                                                          : QStringLiteral(".bmp");
    // Prefix scan, page 3 and format tiff give scan_3.tiff in the folder; a format that is not
    // known gets .bmp.
    const QString path = QDir(Folder).filePath(Prefix + QLatin1Char('_') + QString::number(APage) + ext);
    const QImage image = renderer->GetBitmap(APage, 96, 96, 0);
    if (image.isNull())
        return {};
    bool ok = false;
    if (ext == QLatin1String(".bmp")) {
        ok = SaveBmp(image, path.toStdString());
    } else if (ext == QLatin1String(".tiff")) {
        ok = SaveTiff(image, path.toStdString());
    } else {
        QSaveFile file(path);
        // QSaveFile puts the new file in place at commit, so a failed write leaves an existing
        // file as it was.
        ok = file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG") && file.commit();
    }
    return ok ? path : QString();
}

void TqvPDFViewer::ExportToImage(const QString& Caption)
{
    const QString name = UiServices().SaveFileName(Caption.isEmpty() ? QStringLiteral("Export to Image") : Caption,
                                                   QStringLiteral("Bitmap (*.bmp);;JPEG (*.jpeg);;TIFF (*.tiff)"),
                                                   QString());
    // An empty name means that the dialog was cancelled, which is no error; a failed export below
    // throws.
    if (name.isEmpty())
        return;
    // The kind follows the chosen name's extension (the file dialog's filter adds it).
    const QString suffix = QFileInfo(name).suffix().toLower();
    QString format = QStringLiteral("bmp");
    if (suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpg"))
        format = QStringLiteral("jpeg");
    else if (suffix == QLatin1String("tiff") || suffix == QLatin1String("tif"))
        format = QStringLiteral("tiff");
    const QFileInfo info(name);
    if (ExportPageImage(CurrentPageIndex(), info.absolutePath(), info.fileName(), format).isEmpty())
        throw std::runtime_error("The page could not be exported to " + name.toStdString());
}

void TqvPDFViewer::OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument*)
{
    switch (Msg) {
    case WM_PDFDOC_LOADED:
        // The field table goes before the pages are built, as the new surfaces ask it for their
        // fields while they are made.
        FPageFieldsBuilt = false;
        ClearPageNotes();
        if (FActive)
            FPageManager->ActivatePages();
        break;
    case WM_PDFDOC_CLOSED:
        FPageFieldsBuilt = false;
        // Clears the document first and then deactivates; with the closed document still set,
        // SetActive would do nothing.
        SetPDFDocument(nullptr);
        break;
    case WM_PDFDOC_CHANGED:
        FPageFieldsBuilt = false;
        Update(this);
        break;
    default:
        break;
    }
}

const std::vector<int>& TqvPDFViewer::FieldNumbersOfPage(TPageIndex APage)
{
    static const std::vector<int> kNone;
    auto* doc = dynamic_cast<TqvExPDFDocument*>(FDocument);
    // Built at the first question after a load or change. The index is the page number, so slot 0
    // stays empty: in a document of 3 pages, fields 1 and 2 on page 1 and field 3 on page 3 give
    // {}, {1, 2}, {}, {3}.
    if (!FPageFieldsBuilt) {
        // Each field is wrapped once per load, not once per page surface.
        FPageFields.clear();
        FPageFieldsBuilt = true;
        if (doc) {
            FPageFields.resize(static_cast<size_t>(std::max(0, doc->GetPageCount())) + 1);
            const int count = doc->GetFormFieldCount();
            for (int n = 1; n <= count; ++n)
                if (std::unique_ptr<TqvPDFFormField> f = doc->GetPDFFormField(n))
                    if (f->GetPageNum() >= 1 && static_cast<size_t>(f->GetPageNum()) < FPageFields.size())
                        FPageFields[static_cast<size_t>(f->GetPageNum())].push_back(n);
        }
    }
    if (APage < 1 || static_cast<size_t>(APage) >= FPageFields.size())
        return kNone;
    // The reference goes into the table and is good until the table is built again.
    return FPageFields[static_cast<size_t>(APage)];
}

TqvPDFViewerWidget* TqvPDFViewer::FieldWidget(TqvPageSurface* ASurface, const std::string& AQualifiedName,
                                              TqvPDFFormField** AField)
{
    TqvPDFFormList* list = ASurface ? ASurface->FormList() : nullptr;
    if (!list)
        return nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
        TqvPDFFormField* f = list->GetItem(i);
        if (QualifiedNameOf(f) != AQualifiedName)
            continue;
        // Filled as soon as the name is found, even if the field turns out to have no widget, as
        // hidden ones do not. Callers have to test the returned widget too.
        if (AField)
            *AField = f;
        for (TqvPDFViewerWidget* w : ASurface->WidgetList().Items())
            if (w->GetWidgetType() == wtForm && w->PageElement() == f)
                return w;
        return nullptr;
    }
    return nullptr;
}

void TqvPDFViewer::FocusFormField(const QString& AQualifiedName)
{
    if (AQualifiedName.isEmpty())
        return;
    const std::string name = AQualifiedName.toStdString();
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items()) {
        TqvPDFFormField* f = nullptr;
        TqvPDFViewerWidget* w = FieldWidget(s, name, &f);
        // A match that is no text field does not end the search; the next visible page is tried.
        if (w && f && f->GetFieldType() == qvCstPDFDoc::ftText) {
            s->Focus(w, QString::fromStdString(f->GetFieldName()));
            return;
        }
    }
}

void TqvPDFViewer::FocusFormField(int AIndex)
{
    auto* doc = dynamic_cast<TqvExPDFDocument*>(FDocument);
    if (!doc || AIndex < 1 || AIndex > doc->GetFormFieldCount())
        return;
    // This wrapper is a new one and not the one the widgets point at, so the field is found again
    // on the surface by its qualified name. If its page has no surface nothing happens.
    std::unique_ptr<TqvPDFFormField> f = doc->GetPDFFormField(AIndex);
    TqvPageSurface* s = f ? FPageManager->GetSurface(f->GetPageNum()) : nullptr;
    TqvPDFFormField* listed = nullptr;
    TqvPDFViewerWidget* w = s ? FieldWidget(s, QualifiedNameOf(f.get()), &listed) : nullptr;
    if (w && listed && listed->GetFieldType() == qvCstPDFDoc::ftText)
        s->Focus(w, QString::fromStdString(listed->GetFieldName()));
}

void TqvPDFViewer::HighlightFormField(const QString& AQualifiedName, TColor AHighlightColor)
{
    if (AQualifiedName.isEmpty())
        return;
    // A name found on several pages of the window is marked on each, one widget a page.
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items())
        if (TqvPDFViewerWidget* w = FieldWidget(s, AQualifiedName.toStdString(), nullptr))
            w->SetHighlight(AHighlightColor);
}

void TqvPDFViewer::HighlightFormField(int AIndex, TColor AHighlightColor)
{
    auto* doc = dynamic_cast<TqvExPDFDocument*>(FDocument);
    if (!doc || AIndex < 1 || AIndex > doc->GetFormFieldCount())
        return;
    std::unique_ptr<TqvPDFFormField> f = doc->GetPDFFormField(AIndex);
    TqvPageSurface* s = f ? FPageManager->GetSurface(f->GetPageNum()) : nullptr;
    if (TqvPDFViewerWidget* w = s ? FieldWidget(s, QualifiedNameOf(f.get()), nullptr) : nullptr)
        w->SetHighlight(AHighlightColor);
}

void TqvPDFViewer::ClearFormFieldHighlight()
{
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items())
        for (TqvPDFViewerWidget* w : s->WidgetList().Items())
            w->RemoveHighlight();
}

void TqvPDFViewer::ScreenResolutionChanged()
{
    // The factors come first, as the new layout converts through them.
    RecomputeUnitFactors();
    FPageManager->Relayout();
}

void TqvPDFViewer::GetScrollTipText(QString& Text)
{
    Text = QStringLiteral("Page: ") + QString::number(FPageManager->PageAtScrollPos(VertScrollBar().TrackingPos()));
}

void TqvPDFViewer::DoChange()
{
    if (OnChange)
        OnChange(this);
    NotifyChangeListeners();
}

void TqvPDFViewer::NotifyChangeListeners()
{
    std::erase_if(FChangeListeners, [](const auto& L) { return L.first.isNull(); });
    // A listener may add another: walk a copy.
    const auto listeners = FChangeListeners;
    // The sweep above removed receivers that were gone already; this test catches one that an
    // earlier listener of the same round deleted.
    for (const auto& l : listeners)
        if (l.first)
            l.second();
}

void TqvPDFViewer::AddChangeListener(QObject* Receiver, std::function<void()> Listener)
{
    FChangeListeners.emplace_back(Receiver, std::move(Listener));
}

void TqvPDFViewer::DoPageChange()
{
    if (OnPageChange)
        OnPageChange(this, CurrentPageIndex());
    // The keyboard follows the current page, unless the focus is elsewhere in the application.
    if (TqvPageSurface* s = FPageManager->GetSurface(CurrentPageIndex()))
        if (s->isVisible() && (hasFocus() || isAncestorOf(QApplication::focusWidget())))
            s->setFocus();
    DoChange();
}

void TqvPDFViewer::DoZoomChange()
{
    if (OnZoomChange)
        OnZoomChange(this, Zoom());
    DoChange();
}

void TqvPDFViewer::resizeEvent(QResizeEvent* Event)
{
    if (FPageManager->PageProps().empty()) {
        TqvScrollingPanel::resizeEvent(Event);
        return;
    }
    // Measured before the base class handles the resize, which can change range and position.
    // Added again at the end, it keeps the same distance from the start of the current page.
    const int64_t offset = int64_t(VScrollPos()) - FPageManager->ScrollPosFromPage(CurrentPageIndex());
    TqvScrollingPanel::resizeEvent(Event);
    // A resize brought on by a layout in progress ends here; that layout places the surfaces
    // itself.
    if (FPageManager->SizingLocked())
        return;
    if (ZoomType() == sztFitPage || ZoomType() == sztFitWidth)
        SetZoomType(ZoomType());
    FPageManager->ScrollViewer(ClampToInt(FPageManager->ScrollPosFromPage(CurrentPageIndex()) + offset), 1);
}

void TqvPDFViewer::Scrolled(TScrollBarKind Kind)
{
    // A layout sets positions too, and they arrive here; under the lock they are left to that
    // layout.
    if (Kind == sbVertical && !FPageManager->SizingLocked())
        FPageManager->ScrollViewer(VScrollPos(), 1);
}

void TqvPDFViewer::wheelEvent(QWheelEvent* Event)
{
    if (DoMouseWheel(Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint()))
        Event->accept();
    else
        Event->ignore();
}

void TqvPDFViewer::mousePressEvent(QMouseEvent* Event)
{
    TqvScrollingPanel::mousePressEvent(Event);
    setFocus(Qt::MouseFocusReason);
    // Reached by a press beside the pages, since the surfaces accept their own presses; it drops
    // the selection and the search mark.
    ClearSelectedRegions();
    ClearInternalHighlightRegions();
}

void TqvPDFViewer::showEvent(QShowEvent* Event)
{
    TqvScrollingPanel::showEvent(Event);
    FollowScreen();
}

void TqvPDFViewer::FollowScreen()
{
    // A window may have no handle before it is shown, which is why showEvent makes the call.
    QWindow* w = window()->windowHandle();
    if (!w)
        return;
    // The window's signal is connected once. The resolution signal belongs to a screen, so it is
    // cut below and connected again to the present one at each call.
    if (!FScreenConnection)
        FScreenConnection = connect(w, &QWindow::screenChanged, this, [this](QScreen*) {
            FollowScreen();
            ScreenResolutionChanged();
        });
    disconnect(FDpiConnection);
    if (QScreen* s = w->screen())
        FDpiConnection = connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { ScreenResolutionChanged(); });
}

} // namespace qv
