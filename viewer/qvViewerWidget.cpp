/*
 * Places a control over a rendered page, paints its shape and turns Qt's press, release,
 * double-click and hover events into calls on the On... handlers. The shape setters store a value
 * and call update(), so the drawing happens later, in paintEvent through PaintShape. A click is
 * pieced together from a press and a release that share FPressed. The list at the end owns its
 * widgets and takes a widget out before deleting it.
 */
#include "viewer/qvViewerWidget.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/qt/Rounding.h"

namespace qv {

TqvPDFViewerWidget::TqvPDFViewerWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer*)
    : QWidget(AOwner), FPageElement(APageElement)
{
    // Whatever the shape leaves unpainted shows the page beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The lambda calls DoOnMouseDown virtually when an event arrives, after construction, so a
    // subclass's override is reached. While this handler is set, presses are accepted here and do
    // not travel on to the parent.
    OnMouseDown = [this](QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
        DoOnMouseDown(Sender, Button, Shift, X, Y);
    };
}

TqvPDFViewerWidget::~TqvPDFViewerWidget() = default;

void TqvPDFViewerWidget::SetRect(const TqvRect& Value)
{
    // Kept within the sizes Qt allows a widget: a rectangle of a damaged file can reach the int
    // limits, and Qt's rectangle would then overflow computing its far sides.
    auto position = [](double V) { return std::clamp(Rnd(V), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    auto extent = [](double V) { return std::clamp(Rnd(V), 0, QWIDGETSIZE_MAX); };
    // The corners may come in either order: Left 110 and Right 10 give x = 10 and a width of 100.
    // FRect still holds 110 and 10, so readers of Rect must not assume Left <= Right.
    const double left = std::min(Value.Left, Value.Right), top = std::min(Value.Top, Value.Bottom);
    setGeometry(position(left), position(top), extent(std::fabs(Value.Left - Value.Right)),
                extent(std::fabs(Value.Top - Value.Bottom)));
    FRect = Value;
}

void TqvPDFViewerWidget::DoOnMouseEnter(QObject*) {}
void TqvPDFViewerWidget::DoOnMouseLeave(QObject*) {}
void TqvPDFViewerWidget::DoOnMouseDown(QObject*, Qt::MouseButton, TShiftState, int, int) {}
void TqvPDFViewerWidget::DoOnMouseUp(QObject*, Qt::MouseButton, TShiftState, int, int) {}
void TqvPDFViewerWidget::DoKeyDown(QObject*, uint16_t&, TShiftState) {}
void TqvPDFViewerWidget::DoKeyPress(QObject*, QString&) {}
void TqvPDFViewerWidget::ActivateInput() {}
bool TqvPDFViewerWidget::CanFocus() { return false; }
void TqvPDFViewerWidget::SetFocus() {}
void TqvPDFViewerWidget::RemoveFocus() {}
void TqvPDFViewerWidget::UpdateWidget() {}
TqvWidgetType TqvPDFViewerWidget::GetWidgetType() const { return wtNone; }
void TqvPDFViewerWidget::SetHighlight(TColor) {}
void TqvPDFViewerWidget::RemoveHighlight() {}
void TqvPDFViewerWidget::RemoveHighlight(QObject*) {}

void TqvPDFViewerWidget::SetPenMode(TPenMode Value)
{
    FPenMode = Value;
    update();
}

void TqvPDFViewerWidget::SetPenStyle(TPenStyle Value)
{
    FPenStyle = Value;
    update();
}

void TqvPDFViewerWidget::SetPenWidth(int Value)
{
    FPenWidth = Value;
    update();
}

void TqvPDFViewerWidget::SetPenColor(TColor Value)
{
    FPenColor = Value;
    update();
}

// Order matters with SetBrushStyle: bsClear set after a colour leaves the shape unfilled.
void TqvPDFViewerWidget::SetBrushColor(TColor Value)
{
    FBrushColor = Value;
    if (FBrushStyle == bsClear)
        FBrushStyle = bsSolid;
    update();
}

void TqvPDFViewerWidget::SetBrushStyle(TBrushStyle Value)
{
    FBrushStyle = Value;
    update();
}

void TqvPDFViewerWidget::SetShape(TqvWidgetShape Value)
{
    FShape = Value;
    update();
}

namespace {

Qt::PenStyle QtPenStyle(TPenStyle Style)
{
    switch (Style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

void TqvPDFViewerWidget::PaintShape(QPainter& APainter)
{
    // A mask pen keeps only the colour both share: multiplying tints white and leaves black black.
    APainter.setCompositionMode(FPenMode == pmMask ? QPainter::CompositionMode_Multiply
                                                   : QPainter::CompositionMode_SourceOver);
    APainter.setBrush(FBrushStyle == bsClear ? QBrush(Qt::NoBrush) : QBrush(ColorToQColor(FBrushColor)));
    const int w = std::max(1, FPenWidth);
    if (FPenStyle == psClear) {
        APainter.setPen(Qt::NoPen);
    } else {
        QPen pen(ColorToQColor(FPenColor));
        pen.setWidth(w);
        pen.setStyle(QtPenStyle(FPenStyle));
        pen.setJoinStyle(Qt::MiterJoin);
        APainter.setPen(pen);
    }
    // The outline lies inside the control, as a shape control draws it.
    const int inset = FPenStyle == psClear ? 0 : w / 2;
    // Qt draws an outline one pixel beyond a rectangle's width and height, hence the extra 1 with
    // a pen. A 100 x 50 widget with pen width 3 has inset 1 and r = (1, 1, 97, 47), so the stroke
    // ends on pixel 99.
    QRect r = rect().adjusted(inset, inset, -inset - (FPenStyle == psClear ? 0 : 1), -inset - (FPenStyle == psClear ? 0 : 1));
    // Squares take the shorter side, centred: the 97 x 47 above becomes side 47 at x = 1 + 25 =
    // 26. wsCircle is not squared, so an oblong widget shows an ellipse.
    if (FShape == wsSquare || FShape == wsRoundSquare) {
        const int side = std::min(r.width(), r.height());
        r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    switch (FShape) {
    case wsCircle: APainter.drawEllipse(r); break;
    case wsRoundSquare: APainter.drawRoundedRect(r, r.width() / 4.0, r.height() / 4.0); break;
    default: APainter.drawRect(r); break;
    }
    // Subclasses draw on with the same painter; left in multiply mode, their content would blend
    // into the page.
    APainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TqvPDFViewerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintShape(painter);
}

void TqvPDFViewerWidget::mousePressEvent(QMouseEvent* Event)
{
    // Recorded even when OnMouseDown is empty. Another button clears it: left down, right down,
    // left up gives no click.
    FPressed = Event->button() == Qt::LeftButton;
    if (!OnMouseDown) {
        QWidget::mousePressEvent(Event);
        return;
    }
    const QPoint p = Event->position().toPoint();
    Event->accept();
    OnMouseDown(this, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TqvPDFViewerWidget::mouseReleaseEvent(QMouseEvent* Event)
{
    // Letting go outside the widget cancels the click. This must be worked out before FPressed is
    // cleared.
    const bool click = FPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    FPressed = false;
    const QPoint p = Event->position().toPoint();
    // Qt's buttons() no longer holds the released button, so it is added back. OnMouseUp must
    // leave this widget alive, as OnClick is read afterwards.
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons() | Event->button()), p.x(), p.y());
    Event->accept();
    if (click && OnClick)
        OnClick(this);
}

// Qt sends press, release, double-click, release. With OnDblClick set, FPressed is still false
// from the first release, so the second raises no further OnClick. Without it the double-click
// counts as a press, and OnClick comes twice.
void TqvPDFViewerWidget::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && OnDblClick) {
        Event->accept();
        OnDblClick(this);
        return;
    }
    mousePressEvent(Event);
}

void TqvPDFViewerWidget::enterEvent(QEnterEvent*)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TqvPDFViewerWidget::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// ---- TqvViewerWidgetList ----

TqvPDFViewerWidget* TqvViewerWidgetList::GetItem(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)] : nullptr;
}

// Gives the first match, or -1. Add never stores nullptr, so Extract(nullptr) finds nothing and
// does nothing.
int TqvViewerWidgetList::IndexOf(const TqvPDFViewerWidget* AWidget) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), AWidget);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Duplicates are not looked for: a widget added twice would be deleted twice by Clear. A Qt parent
// also deletes its children, so empty the list before the parent goes.
void TqvViewerWidgetList::Add(TqvPDFViewerWidget* AWidget)
{
    if (AWidget)
        FItems.push_back(AWidget);
}

void TqvViewerWidgetList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TqvPDFViewerWidget* w = FItems[static_cast<size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    delete w;
}

void TqvViewerWidgetList::Extract(TqvPDFViewerWidget* AWidget)
{
    Delete(IndexOf(AWidget));
}

void TqvViewerWidgetList::Clear()
{
    // Taken out first: a widget's destructor may look at the list.
    std::vector<TqvPDFViewerWidget*> items;
    items.swap(FItems);
    for (TqvPDFViewerWidget* w : items)
        delete w;
}

} // namespace qv
