#include "viewer/qvPDFViewer.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <tuple>

#include "components/qvExProPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "platform/qt/Rounding.h"

namespace qv {

namespace {

int ClampToInt(int64_t Value)
{
    return static_cast<int>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// A page size from the document as a usable number of actual units: NaN and negative sizes give
// 0, absurd ones are capped so sums of them stay finite.
double SaneActual(double Inches)
{
    const double v = Inches * 96.0;
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return std::min(v, 1e9);
}

// A zoom kept to two decimals, rounded down: a limited zoom must not pass its limit again.
double FloorZoom(double Value)
{
    return std::floor(Value * 100.0 + 1e-7) / 100.0;
}

// Holds a flag for a scope and puts back what it was (locks nest: SetZoom runs inside ActivatePages).
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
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

// The default popup menu of the pages, owned by Owner.
QMenu* BuildDefaultMenu(TqvPDFViewer* Viewer, QWidget* Owner)
{
    auto* menu = new QMenu(Owner);
    auto* modes = new QActionGroup(menu);
    const struct {
        const char* Caption;
        TqvViewerMode Mode;
    } tools[] = {{"Select Tool", vmSelect}, {"Hand Tool", vmHand}, {"Zoom Tool", vmZoom},
                 {"Snapshot Tool", vmSnapshot}, {"Highlight Tool", vmHighlight}};
    for (const auto& t : tools) {
        QAction* a = menu->addAction(QString::fromLatin1(t.Caption));
        a->setCheckable(true);
        a->setChecked(Viewer->ViewerMode() == t.Mode);
        a->setActionGroup(modes);
        const TqvViewerMode mode = t.Mode;
        QObject::connect(a, &QAction::triggered, Viewer, [Viewer, a, mode] {
            Viewer->SetViewerMode(mode);
            a->setChecked(true);
        });
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Reset Viewer")), &QAction::triggered, Viewer, [Viewer] {
        Viewer->ClearAllRegions();
        Viewer->SetZoomType(sztActualSize);
        Viewer->SetRotationAngle(ra0);
        Viewer->Update(Viewer);
    });
    QObject::connect(menu->addAction(QStringLiteral("Rotate Clockwise")), &QAction::triggered, Viewer,
                     [Viewer] { Viewer->RotateClockwise90(); });
    QObject::connect(menu->addAction(QStringLiteral("Zoom in")), &QAction::triggered, Viewer,
                     [Viewer] { Viewer->ZoomIn(); });
    QObject::connect(menu->addAction(QStringLiteral("Zoom out")), &QAction::triggered, Viewer,
                     [Viewer] { Viewer->ZoomOut(); });
    menu->addSeparator();
    // Printing and image export come with the viewer's output operations.
    menu->addAction(QStringLiteral("Print"))->setEnabled(false);
    menu->addAction(QStringLiteral("Export to Image"))->setEnabled(false);
    return menu;
}

} // namespace

int RotationDegrees(TqvRotationAngle Angle)
{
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
    FSearchHighlighter = new TqvHighlightWidget(AOwner);
    FSearchHighlighter->hide();
}

TqvPageManager::~TqvPageManager()
{
    // The worker first, so that nothing is handed to surfaces on their way out.
    FRenderingQueue.reset();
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
    return FViewer->DisplaySettings().ResDPIEffective() / 96.0 / 100.0 * FZoom;
}

void TqvPageManager::AssignScaled(TqvPageProperties& P, double& Top)
{
    const double s = Scale();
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
    Top += Rnd(P.Height) + FViewer->BorderWidth();
}

void TqvPageManager::ClearPageProps()
{
    FPageProps.clear();
}

void TqvPageManager::BuildPageProps()
{
    ClearPageProps();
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
    FMaxPageWidth = FMaxPageHeight = 0;
    double y = FViewer->BorderWidth();
    for (TqvPageProperties& p : FPageProps)
        AssignScaled(p, y);
}

bool TqvPageManager::EnforceZoomLimit()
{
    const double side = std::max(FMaxPageWidth, FMaxPageHeight);
    if (side <= kMaxSurfaceSide || FZoom <= 0)
        return false;
    FZoom = std::max(TqvPDFViewer::kMinZoom, FloorZoom(kMaxSurfaceSide * FZoom / side));
    ScalePageProps();
    return true;
}

void TqvPageManager::ClearSurfaces()
{
    for (TqvPageSurface* s : FVisiblePages.FItems)
        delete s;
    FVisiblePages.FItems.clear();
    // Whoever copied the window must not keep the freed surfaces.
    FVisiblePages.FChanged = true;
    WindowChanged();
    FShowSearchRegion = false;
}

int TqvPageManager::ScrollPosFromPage(TPageIndex APage) const
{
    const TqvPageProperties* p = Props(APage);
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
    TPageIndex r = ClampPageIndex(static_cast<TPageIndex>(above - FPageProps.begin()) + 1);
    const TqvPageProperties& p = FPageProps[static_cast<size_t>(r - 1)];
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
        d = FPageProps[static_cast<size_t>(a - 1)].Top - AScrollPos;
    } else {
        d = AScrollPos;
    }
    const double client = ClientHeight();
    // The page after a view that begins inside page APage may still lie wholly below the view.
    if (advanced && d >= client) {
        --a;
        d = FPageProps[static_cast<size_t>(a - 1)].Top - AScrollPos;
    }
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
    FFirstPageIndex = std::max(1, FCurrentPageIndex - AExtraPages - 1);
    FLastPageIndex = LastPageInWindow(FCurrentPageIndex, AScrollPos, AExtraPages);
    SyncSurfaces();
    if (FViewer->VertScrollBar().Position() != AScrollPos)
        FViewer->VertScrollBar().SetPosition(AScrollPos);
    return true;
}

void TqvPageManager::SyncSurfaces()
{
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
        for (TPageIndex p = FFirstPageIndex; p <= FLastPageIndex; ++p)
            v.push_back(CreateSurface(p));
    }
    for (TqvPageSurface* s : v)
        PositionSurface(s);
    FVisiblePages.FChanged = true;
    WindowChanged();
}

void TqvPageManager::WindowChanged()
{
    if (!FRenderingQueue)
        return;
    FRenderingQueue->UpdateVisiblePages({FVisiblePages.FItems.begin(), FVisiblePages.FItems.end()});
    FVisiblePages.FChanged = false;
}

TqvPageSurface* TqvPageManager::CreateSurface(TPageIndex APage)
{
    auto* s = new TqvPageSurface(FViewer);
    s->SetConnectedPage(APage);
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
    v.erase(v.begin() + AIndex);
    delete s;
}

void TqvPageManager::PositionSurface(TqvPageSurface* ASurface)
{
    const TqvPageProperties* p = Props(ASurface->ConnectedPage());
    if (!p)
        return;
    const int w = Rnd(p->Width), h = Rnd(p->Height);
    const int top = ClampToInt(int64_t(Rnd(p->Top)) - FViewer->VertScrollBar().Position());
    const int64_t total = std::max<int64_t>(int64_t(Rnd(FMaxPageWidth)) + 2 * int64_t(FViewer->BorderWidth()), ClientWidth());
    const int left = ClampToInt((total - w) / 2 - FViewer->HorzScrollBar().Position());
    ASurface->SetRotationAngle(FRotationAngle);
    ASurface->SetBounds(left, top, w, h);
    UpdateSurface(ASurface);
}

void TqvPageManager::UpdateSurface(TqvPageSurface* ASurface)
{
    if (!FViewer->Active() || !FViewer->PDFDocument())
        return;
    if (FViewer->PopupMenu())
        ASurface->SetPopupMenu(FViewer->PopupMenu());
    const TPageIndex page = ASurface->ConnectedPage();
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
    AWidget->setParent(ASurface);
    const int64_t dx = int64_t(p2.x()) - p1.x(), dy = int64_t(p2.y()) - p1.y();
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
    // Page widgets (form fields) come with the page overlays; nothing holds a focus yet.
}

double TqvPageManager::StandardZoomValue(TqvStdZoomType AZoomType)
{
    if (!FViewer->Ready() || AZoomType == sztCustom)
        return FZoom;
    if (AZoomType == sztActualSize)
        return 100;
    const double k = FViewer->DisplaySettings().ResDPIEffective() / 96.0;
    const double cw = ClientWidth() - 2.0 * FViewer->BorderWidth();
    const double ch = ClientHeight() - 2.0 * FViewer->BorderWidth();
    const bool turned = IsQuarterTurn(FRotationAngle);
    const double across = turned ? FActualMaxPageHeight : FActualMaxPageWidth;
    const double along = turned ? FActualMaxPageWidth : FActualMaxPageHeight;
    // No pages, empty boxes or no room to show them in: there is nothing to fit, the zoom stays.
    if (across <= 0 || cw <= 0)
        return FZoom;
    const double fitWidth = cw / (k * across) * 100;
    if (AZoomType == sztFitWidth)
        return fitWidth;
    if (along <= 0 || ch <= 0)
        return FZoom;
    return std::min(fitWidth, ch / (k * along) * 100);
}

double TqvPageManager::LimitZoom(double ANew, double AOld) const
{
    if (AOld <= 0)
        return ANew;
    const double c = ANew * std::max(FMaxPageWidth, FMaxPageHeight) / AOld;
    if (c > kMaxSurfaceSide)
        return kMaxSurfaceSide / (c / ANew * 100) * 100;
    return ANew;
}

void TqvPageManager::SetZoom(double Value)
{
    if (!FZoomTypeLocked)
        FZoomType = sztCustom;
    if (Value == FZoom || std::isnan(Value))
        return;
    TFlagScope lock(FSizingLocked);
    const double old = FZoom;
    FZoom = RoundZoom(std::clamp(Value, TqvPDFViewer::kMinZoom, TqvPDFViewer::kMaxZoom));
    if (!FViewer->Ready())
        return;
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
    SetVertRange(ContentHeight());
    SetHorzRange(ContentWidth());
    QPoint q;
    if (FShowSearchRegion) {
        const TRect a = FSearchHighlighter->ActualBoundsRect();
        q = TransformPoint(QPoint(a.Left, a.Top), FCurrentPageIndex);
    } else {
        // The horizontal position keeps its share of the range; an empty range is share 0.
        const int percent = hr > 0 ? Rnd(double(hp) / hr * 100) : 0;
        q = QPoint(Rnd(FViewer->HorzScrollBar().Range() / 100.0 * percent), v - d);
    }
    FViewer->VertScrollBar().SetPosition(ClampToInt(int64_t(ScrollPosFromPage(FCurrentPageIndex)) + q.y() -
                                                    FViewer->BorderWidth()));
    FViewer->HorzScrollBar().SetPosition(q.x());
    ScrollViewer(FViewer->VertScrollBar().Position(), 1);
    FViewer->DoZoomChange();
}

void TqvPageManager::SetZoomType(TqvStdZoomType Value)
{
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
        FCurrentPageIndex = APageIndex;
        return APageIndex;
    }
    const TPageIndex page = ClampPageIndex(APageIndex);
    int64_t v = ScrollPosFromPage(page);
    if (ATop != 0 || ALeft != 0)
        v += int64_t(TransformPoint(QPoint(ALeft, ATop), page).y()) - FViewer->BorderWidth();
    FViewer->VertScrollBar().SetPosition(ClampToInt(v));
    ScrollViewer(FViewer->VertScrollBar().Position(), 1);
    return FCurrentPageIndex;
}

void TqvPageManager::ScrollViewer(int AScrollPos, int APageCacheCount)
{
    if (!FViewer->Ready())
        return;
    const TPageIndex c = PageAtScrollPos(AScrollPos);
    if (c != FCurrentPageIndex) {
        FCurrentPageIndex = c;
        FViewer->DoPageChange();
    }
    UpdatePageWindow(AScrollPos, APageCacheCount);
}

void TqvPageManager::ActivatePages()
{
    ClearSurfaces();
    BuildPageProps();
    FCurrentPageIndex = ClampPageIndex(FCurrentPageIndex);
    {
        struct TFinally {
            TqvPageManager* M;
            bool Old;
            ~TFinally()
            {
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
            FRenderingQueue = std::make_unique<TqvRenderingQueue>(FViewer->PDFDocument());
            TqvPDFViewer* viewer = FViewer;
            FRenderingQueue->OnPageFailed = [viewer](int PageNo, const std::string& Message) {
                viewer->SetStatus(QStringLiteral("Page %1 could not be rendered: %2")
                                      .arg(PageNo)
                                      .arg(QString::fromUtf8(Message.c_str())));
            };
        }
        FViewer->VertScrollBar().SetPosition(ScrollPosFromPage(FCurrentPageIndex));
        const double z = FZoom;
        if (FZoomType == sztFitPage || FZoomType == sztFitWidth)
            SetZoomType(FZoomType);
        if (FZoom == z) {
            UpdatePageWindow(ScrollPosFromPage(FCurrentPageIndex), 5);
            FViewer->DoZoomChange();
        }
        FViewer->DoPageChange();
    }
}

void TqvPageManager::DeactivatePages()
{
    FViewer->ClearAllRegions();
    FRenderingQueue.reset();
    ClearSurfaces();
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
    setCursor(AViewer->ViewerMode() == vmNone ? AViewer->cursor() : ModeCursor(AViewer->ViewerMode()));
    // The default menu is built when first asked for: most surfaces never show one.
    FWantsOwnMenu = !(AViewer->PopupMenu() || AViewer->ViewerMode() == vmNone);
    if (!FWantsOwnMenu)
        FExternalMenu = AViewer->PopupMenu();
}

TqvPageSurface::~TqvPageSurface()
{
    // Overlays that outlive the surface go back to the viewer, hidden, until placed again.
    const QObjectList kids = children(); // reparenting changes the list
    for (QObject* child : kids) {
        auto* w = dynamic_cast<TqvViewerWidget*>(child);
        if (!w)
            continue;
        w->hide();
        w->setParent(FViewer);
    }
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
    FRedraw = true;
    update();
}

void TqvPageSurface::SetRotationAngle(TqvRotationAngle Value)
{
    if (Value != FRotationAngle)
        FRedraw = true;
    FRotationAngle = Value;
}

void TqvPageSurface::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const QRect bounds(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
    if (bounds == geometry())
        return;
    if (bounds.size() != size())
        FRedraw = true;
    setGeometry(bounds);
}

void TqvPageSurface::ObtainPage()
{
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    // Forms and annotations are drawn into the page unless widgets show both.
    const bool forPrinting = !(FViewer->InteractiveForms() && FViewer->InteractiveAnnots());
    TqvPDFCacheManager* cache = FViewer->Caching().UseCache() ? TqvPDFCacheManager::Instance() : nullptr;
    TqvCachedDocument key;
    if (cache) {
        key = {doc->GetDocumentHash(), forPrinting, doc->GetModified()};
        FPageEMF = cache->LookupPage(key, FConnectedPage);
        if (FPageEMF) {
            FRedraw = true;
            return;
        }
    }
    auto* renderer = dynamic_cast<TqvExProPDFDocument*>(doc);
    auto emf = std::make_unique<TMemoryStream>();
    try {
        if (!renderer)
            throw std::runtime_error("the document cannot render pages");
        const TqvPageSize size = doc->GetPageSize(FConnectedPage, muPixels);
        const double dpi = ScreenDPI();
        ++FRenderCount;
        renderer->RenderToStream(emf.get(), FConnectedPage, size.Width * dpi / 96, size.Height * dpi / 96, dpi, dpi, 0,
                                 true, forPrinting);
        if (cache && emf->GetSize() > 0)
            cache->Push(key, FConnectedPage, emf->Data());
    } catch (const std::exception& e) {
        // The page stays white (what was written is kept, so it is not tried at every paint).
        FViewer->SetStatus(QStringLiteral("Page %1 could not be rendered: %2")
                               .arg(FConnectedPage)
                               .arg(QString::fromUtf8(e.what())));
    }
    emf->SetPosition(0);
    FPageEMF = std::move(emf);
    FRedraw = true;
}

void TqvPageSurface::PlayInto(QPainter& APainter, int AWidth, int AHeight)
{
    PlayPageMetafile(FViewer->PDFDocument(), &APainter, FPageEMF.get(), 0, 0, AWidth, AHeight,
                     RotationDegrees(FRotationAngle));
}

void TqvPageSurface::DrawPage(QPainter& APainter, const QRect& AExposed)
{
    TqvCustomPDFDocument* doc = FViewer->PDFDocument();
    if (doc && FConnectedPage >= 1 && static_cast<size_t>(FConnectedPage) < doc->FNeedsRedraw.size() &&
        doc->FNeedsRedraw[static_cast<size_t>(FConnectedPage)]) {
        FPageEMF.reset();
        FRedraw = true;
        doc->FNeedsRedraw[static_cast<size_t>(FConnectedPage)] = false;
    }
    if (!FViewer->BackgroundRendering() && !FPageEMF && doc && doc->GetIsLoaded())
        ObtainPage();
    else if (!FPageEMF && FViewer->PageManager().RenderingQueue())
        FViewer->PageManager().RenderingQueue()->Pick(); // a redraw mark took the image
    if (!FPageEMF || FPageEMF->GetSize() == 0) {
        APainter.fillRect(AExposed, Qt::white);
        return;
    }
    FPageEMF->SetPosition(0);
    const double dpr = devicePixelRatioF();
    if (FRedraw) {
        FRedraw = false;
        const int64_t dw = static_cast<int64_t>(std::ceil(width() * dpr));
        const int64_t dh = static_cast<int64_t>(std::ceil(height() * dpr));
        // An image of the right size is drawn over again rather than made anew.
        if (FBitmap.width() != dw || FBitmap.height() != dh || FBitmap.devicePixelRatio() != dpr)
            FBitmap = QImage();
        if (dw > 0 && dh > 0 && dw * dh <= kMaxBitmapPixels) {
            if (FBitmap.isNull())
                FBitmap = QImage(static_cast<int>(dw), static_cast<int>(dh), QImage::Format_RGB32);
            if (!FBitmap.isNull()) {
                FBitmap.setDevicePixelRatio(dpr);
                FBitmap.fill(Qt::white);
                QPainter painter(&FBitmap);
                PlayInto(painter, width(), height());
            }
        }
    }
    if (!FBitmap.isNull()) {
        APainter.save();
        APainter.setClipRect(AExposed);
        APainter.drawImage(QPoint(0, 0), FBitmap);
        APainter.restore();
        return;
    }
    // Too large for an image: the page is played at every paint, only where it is exposed.
    APainter.save();
    APainter.setClipRect(AExposed);
    APainter.fillRect(AExposed, Qt::white);
    PlayInto(APainter, width(), height());
    APainter.restore();
}

void TqvPageSurface::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    DrawPage(painter, Event->rect());
    if (FViewer->OnPagePaint)
        FViewer->OnPagePaint(this, &painter, FConnectedPage);
}

void TqvPageSurface::mousePressEvent(QMouseEvent* Event)
{
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(Event);
}

void TqvPageSurface::wheelEvent(QWheelEvent* Event)
{
    if (FViewer->ViewerMode() == vmNone) {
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
    delete FRegionHighlighter;
}

// ---- TqvPDFViewer ----

TqvPDFViewer::TqvPDFViewer(QWidget* Parent) : TqvScrollingPanel(Parent)
{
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
    FDisplaySettings.OnChange = [this] { FPageManager->Relayout(); };
    FStatus = QString::fromLatin1(kLoadedStatus);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    TqvPDFCacheManager::EnsureInstance();
    InstallWheelHook();
}

TqvPDFViewer::~TqvPDFViewer()
{
    if (FDocument) {
        try {
            FDocument->UnRegisterLinkedControl(this);
        } catch (const std::out_of_range&) {
        }
        FDocument = nullptr;
    }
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
    if (Value == FActive || (Value && !FDocument) || (FDocument && !FDocument->GetIsLoaded()))
        return;
    FActive = Value;
    if (Value)
        FPageManager->ActivatePages();
    else
        FPageManager->DeactivatePages();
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
    ClearAllRegions();
    if (Value)
        Value->RegisterLinkedControl(this);
    if (!Value)
        SetActive(false);
    else if (FActive)
        FPageManager->ActivatePages();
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
    double n = kMaxZoom;
    for (double step : kZoomSteps)
        if (step > zoom) {
            n = step;
            break;
        }
    const double as = GetStandardZoomValue(sztActualSize);
    const double fw = GetStandardZoomValue(sztFitWidth);
    const double fp = GetStandardZoomValue(sztFitPage);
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
        for (double step : kZoomSteps)
            if (step < zoom)
                p = step;
    }
    const double as = GetStandardZoomValue(sztActualSize);
    const double fw = GetStandardZoomValue(sztFitWidth);
    const double fp = GetStandardZoomValue(sztFitPage);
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

void TqvPDFViewer::UpdateWidgets(bool)
{
    for (TqvPageSurface* s : FPageManager->VisiblePages().Items())
        FPageManager->UpdateSurface(s);
}

int TqvPDFViewer::HighlightRegion(const TRect& ARegion, TPageIndex APageIndex, const QString& AHint,
                                  TColor AHighlightColor, bool AInteractive, void* AAssociatedObj, bool ATransparent)
{
    auto* overlay = new TqvHighlightWidget(this);
    overlay->hide();
    overlay->SetTransparent(ATransparent);
    overlay->SetShape(stRectangle);
    overlay->SetBrushColor(AHighlightColor);
    overlay->setToolTip(AHint);
    overlay->SetAssociatedObj(AAssociatedObj);
    overlay->SetActualBoundsRect(ARegion);
    overlay->SetPageIndex(APageIndex);
    auto region = std::make_unique<TqvHighlightedRegion>(overlay, AInteractive, ATransparent);
    overlay->SetAssociatedRgn(region.get());
    if (TqvPageSurface* s = FPageManager->GetSurface(APageIndex))
        FPageManager->PlaceRegionWidget(overlay, s, AInteractive);
    FHighlightedRegions.push_back(std::move(region));
    return static_cast<int>(FHighlightedRegions.size()) - 1;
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
    FSelectedRegions.clear();
    FHighlightedRegions.clear();
}

QMenu* TqvPDFViewer::getDefaultMenu()
{
    return BuildDefaultMenu(this, this);
}

bool TqvPDFViewer::DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint)
{
    if (FViewerMode == vmNone)
        return false;
    if (!(Shift & Qt::ControlModifier) || FPageManager->SizingLocked()) {
        VertScrollBar().SetPosition(ClampToInt(int64_t(VScrollPos()) - WheelDelta));
        FPageManager->ScrollViewer(VScrollPos(), 1);
    } else if (WheelDelta > 0) {
        ZoomIn();
    } else {
        ZoomOut();
    }
    return true;
}

void TqvPDFViewer::OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument*)
{
    switch (Msg) {
    case WM_PDFDOC_LOADED:
        if (FActive)
            FPageManager->ActivatePages();
        break;
    case WM_PDFDOC_CLOSED:
        SetPDFDocument(nullptr);
        break;
    case WM_PDFDOC_CHANGED:
        Update(this);
        break;
    default:
        break;
    }
}

void TqvPDFViewer::ScreenResolutionChanged()
{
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
    const int64_t offset = int64_t(VScrollPos()) - FPageManager->ScrollPosFromPage(CurrentPageIndex());
    TqvScrollingPanel::resizeEvent(Event);
    if (FPageManager->SizingLocked())
        return;
    if (ZoomType() == sztFitPage || ZoomType() == sztFitWidth)
        SetZoomType(ZoomType());
    FPageManager->ScrollViewer(ClampToInt(FPageManager->ScrollPosFromPage(CurrentPageIndex()) + offset), 1);
}

void TqvPDFViewer::Scrolled(TScrollBarKind Kind)
{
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
    QWindow* w = window()->windowHandle();
    if (!w)
        return;
    if (!FScreenConnection)
        FScreenConnection = connect(w, &QWindow::screenChanged, this, [this](QScreen*) {
            FollowScreen();
            ScreenResolutionChanged();
        });
    disconnect(FDpiConnection);
    if (QScreen* s = w->screen())
        FDpiConnection = connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { ScreenResolutionChanged(); });
}

void TqvPDFViewer::InternalHighlightRegion(const TRect& ARegion, TPageIndex APageIndex, bool AGotoRegion)
{
    FPageManager->SetShowSearchRegion(true);
    ClearSelectedRegions();
    TqvHighlightWidget* h = FPageManager->SearchHighlighter();
    h->SetActualBoundsRect(ARegion);
    h->SetPageIndex(APageIndex);
    if (TqvPageSurface* s = FPageManager->GetSurface(APageIndex))
        FPageManager->PlaceRegionWidget(h, s, false);
    if (AGotoRegion)
        GoToPage(APageIndex, ARegion.Top, ARegion.Left);
}

} // namespace qv
