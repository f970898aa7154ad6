/*
 * Paints rectangles that mark regions on a surface and hands their mouse events to optional
 * handlers. The setters store pen and brush state and ask for a repaint; paintEvent turns that
 * state into one filled rectangle, with or without an outline. The press, move and release events
 * all pass through Forward. The derived classes differ from the base mainly in the state their
 * constructors set.
 */
#include "viewer/qvViewerWidgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

TqvViewerWidget::TqvViewerWidget(QWidget* Parent) : QWidget(Parent)
{
    // Whatever the shape leaves unpainted shows the surface beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

// Sets pen mode and pen style together, overwriting earlier choices. The reverse does not hold:
// SetPenMode and SetPenStyle leave Transparent() as it was.
void TqvViewerWidget::SetTransparent(bool Value)
{
    FTransparent = Value;
    FPenMode = Value ? pmMask : pmCopy;
    FPenStyle = Value ? psClear : psSolid;
    update();
}

void TqvViewerWidget::SetPenMode(TPenMode Value)
{
    FPenMode = Value;
    update();
}

void TqvViewerWidget::SetPenStyle(TPenStyle Value)
{
    FPenStyle = Value;
    update();
}

void TqvViewerWidget::SetPenColor(TColor Value)
{
    FPenColor = Value;
    update();
}

void TqvViewerWidget::SetBrushColor(TColor Value)
{
    FBrushColor = Value;
    update();
}

void TqvViewerWidget::SetShape(TShapeType Value)
{
    FShape = Value;
    update();
}

void TqvViewerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A mask pen keeps only the colour both share: multiplying tints white and leaves black black.
    painter.setCompositionMode(FPenMode == pmMask ? QPainter::CompositionMode_Multiply
                                                  : QPainter::CompositionMode_SourceOver);
    painter.setBrush(ColorToQColor(FBrushColor));
    if (FPenStyle == psClear) {
        painter.setPen(Qt::NoPen);
        painter.drawRect(rect());
        return;
    }
    QPen pen(ColorToQColor(FPenColor));
    pen.setWidth(1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // One pixel less each way, because Qt's outline reaches one pixel past the given size and the
    // right and bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

void Forward(TqvViewerWidget* W, const TqvViewerWidget::TMouseEvent& Handler, QMouseEvent* Event, bool Release)
{
    if (!Handler) {
        // An ignored mouse event goes on to the parent widget; an accepted one stops here.
        Event->ignore();
        return;
    }
    TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    // A release no longer holds its button: the handler hears which one it was.
    if (Release)
        shift = ShiftStateOf(Event->modifiers(), Event->buttons() | Event->button());
    const QPoint p = Event->position().toPoint();
    Event->accept();
    Handler(W, shift, p.x(), p.y());
}

} // namespace

void TqvViewerWidget::mousePressEvent(QMouseEvent* Event)
{
    Forward(this, OnMouseDown, Event, false);
}

void TqvViewerWidget::mouseMoveEvent(QMouseEvent* Event)
{
    Forward(this, OnMouseMove, Event, false);
}

void TqvViewerWidget::mouseReleaseEvent(QMouseEvent* Event)
{
    Forward(this, OnMouseUp, Event, true);
}

TqvHighlightWidget::TqvHighlightWidget(QWidget* Parent) : TqvViewerWidget(Parent)
{
    SetPenMode(pmMask);
    SetPenStyle(psClear);
    // Empty, and so invisible, until someone gives it a size.
    resize(0, 0);
    SetBrushColor(clGray);
}

// The highlight constructor has already run and chosen a mask pen without outline; the outline is
// switched back on here, while the mask mode stays.
TqvRegionSelectionWidget::TqvRegionSelectionWidget(QWidget* Parent)
    : TqvHighlightWidget(Parent), FLabelFont(QStringLiteral("Arial"), 7)
{
    SetPenColor(clBlue);
    SetPenStyle(psSolid);
}

// Either kind removes the outline set by the constructor, so a caller who wants one must call
// SetPenStyle(psSolid) afterwards.
void TqvRegionSelectionWidget::SetSelectionType(TqvSelectionType Value)
{
    FSelectionType = Value;
    // Both kinds are rectangles.
    SetShape(stRectangle);
    SetBrushColor(BrushColor());
    SetPenStyle(psClear);
}

} // namespace qv
