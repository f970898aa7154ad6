/*
 * Scrolls the child widgets of a viewport in whole pixels, with the position kept in
 * TControlScrollBar and the Qt bars used as display and input. Clicks, drags and requests from
 * code meet in Scroll, which moves the bar, calls Scrolled and then fires the scroll event, put
 * off until the last step when the movement is smooth. SetPosition clamps the value, shifts the
 * content through ScrollBy and writes it to the Qt bar. Changes of range, visibility or size take
 * effect in UpdateScrollBars. FSyncingBar marks the panel's own writes to the Qt bars, so that
 * their signals are ignored.
 */
#include "viewer/qvScrollingPanel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qv {

// ---- TControlScrollBar ----

TControlScrollBar::TControlScrollBar(TqvScrollingPanel* APanel, TScrollBarKind AKind) : FControl(APanel), FKind(AKind) {}

QScrollBar* TControlScrollBar::Bar() const
{
    return FKind == sbVertical ? FControl->verticalScrollBar() : FControl->horizontalScrollBar();
}

void TControlScrollBar::Assign(const TControlScrollBar& Source)
{
    // The order counts: visibility and range set the largest position, to which SetPosition then
    // clamps. SetRange also turns the panel's automatic scrolling off.
    SetVisible(Source.FVisible);
    SetRange(Source.FRange);
    SetPosition(Source.FPosition);
    SetIncrement(Source.FIncrement);
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    // The vertical bar always shows while allowed to; the horizontal one only with room to scroll.
    return FVisible && (FKind == sbVertical || FCalcRange > 0);
}

int TControlScrollBar::ControlSize(bool ControlSB, bool AssumeSB) const
{
    // The room with the vertical bar (fixed while allowed) already taken off: the frame lies
    // outside the viewport, so no border adjustment is needed either.
    const QSize room = FControl->maximumViewportSize();
    const TControlScrollBar& horz = FControl->FHorzScrollBar;
    const TControlScrollBar& vert = FControl->FVertScrollBar;
    int client = 0, other = 0;
    bool otherShown = false;
    if (FKind == sbHorizontal) {
        client = room.width();
        otherShown = vert.FVisible;
        other = FControl->verticalScrollBar()->sizeHint().width();
    } else {
        // The horizontal bar shows exactly when its range exceeds the width.
        otherShown = horz.FVisible && horz.FRange > room.width();
        other = FControl->horizontalScrollBar()->sizeHint().height();
        client = room.height() - (otherShown ? other : 0);
    }
    // Corrects the laid-out extent for the state asked about. For the vertical bar, with 600
    // pixels of height and a 16-pixel horizontal bar showing, client is 584; asking without that
    // bar gives 584 + 16 = 600, asking with it leaves 584.
    int adjust = 0;
    if (!ControlSB) {
        if (AssumeSB && !otherShown)
            adjust = -other;
        else if (!AssumeSB && otherShown)
            adjust = other;
    }
    return std::max(0, client + adjust);
}

void TControlScrollBar::ChangeBiDiPosition()
{
    if (FKind != sbHorizontal || !IsScrollBarVisible())
        return;
    // The whole range is more than a valid position; SetPosition cuts it to the largest one. Range
    // 1000 in a 600-pixel view ends at 400.
    SetPosition(FControl->layoutDirection() == Qt::RightToLeft ? FRange : 0);
}

void TControlScrollBar::CalcAutoRange()
{
    if (!FControl->FAutoScroll)
        return;
    int range = 0;
    if (FControl->AutoScrollEnabled()) {
        for (QObject* o : FControl->viewport()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isHidden())
                continue;
            const QRect g = w->geometry();
            const int end = FKind == sbHorizontal ? g.left() + g.width() : g.top() + g.height();
            // Children move as the content scrolls, so the position is added back to get content
            // coordinates: a child ending at 500 in a view scrolled by 200 needs a range of 700.
            // The result lands in FRange only; UpdateScrollBars puts it into effect.
            range = std::max(range, FPosition + end);
        }
        range += FMargin;
    }
    FRange = std::max(0, range);
}

void TControlScrollBar::UpdateScrollBar()
{
    const int extent = ControlSize();
    // Range 1000 with 600 visible leaves positions 0 to 400; content that fits, or a bar not
    // allowed to show, leaves only 0.
    FCalcRange = FVisible ? std::max(0, FRange - extent) : 0;
    QScrollBar* bar = Bar();
    {
        // The old value is restored afterwards, so a nested use does not end the outer one's
        // protection. Without the guard, a value that setRange cuts down would come back through
        // valueChanged as a scroll.
        const bool syncing = FControl->FSyncingBar;
        FControl->FSyncingBar = true;
        if (FKind == sbVertical)
            FControl->setVerticalScrollBarPolicy(FVisible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        else
            FControl->setHorizontalScrollBarPolicy(FVisible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        bar->setRange(0, FCalcRange);
        bar->setPageStep(std::max(1, extent));
        bar->setSingleStep(FIncrement);
        // An idle vertical bar stays in place (fit width must not flip it on and off) but is greyed.
        bar->setEnabled(FCalcRange > 0);
        FControl->FSyncingBar = syncing;
    }
    // Applied again after the new limit is known: a position now beyond it moves back, and the
    // content with it.
    SetPosition(FPosition);
    // A smooth page covers nine tenths of the extent and a smooth line a tenth of that: 600 pixels
    // give 540 and 54. In smooth mode this replaces an increment set with SetIncrement.
    FPageIncrement = std::clamp(extent * 9 / 10, 1, kMaxIncrement);
    if (FSmooth)
        FIncrement = std::max(FPageIncrement / 10, 1);
}

void TControlScrollBar::SetIncrement(int Value)
{
    FIncrement = std::clamp(Value, 1, kMaxIncrement);
}

void TControlScrollBar::SetPosition(int Value)
{
    Value = std::clamp(Value, 0, FCalcRange);
    if (Value != FPosition) {
        // Content moves against the position: going from 100 to 150 shifts it by -50. FPosition is
        // stored first, so whatever ScrollBy sets off reads the new one.
        const int delta = FPosition - Value;
        FPosition = Value;
        if (FKind == sbHorizontal)
            FControl->ScrollBy(delta, 0);
        else
            FControl->ScrollBy(0, delta);
    }
    QScrollBar* bar = Bar();
    // Checked whether or not the position changed, since the Qt bar may have moved on its own.
    if (bar->value() != FPosition) {
        const bool syncing = FControl->FSyncingBar;
        FControl->FSyncingBar = true;
        bar->setValue(FPosition);
        FControl->FSyncingBar = syncing;
    }
}

void TControlScrollBar::SetRange(int Value)
{
    // The next automatic calculation would overwrite a range set by hand, so automatic scrolling
    // ends, for both bars. SetInternalRange leaves it as it is.
    FControl->FAutoScroll = false;
    SetInternalRange(Value);
}

void TControlScrollBar::SetInternalRange(int Value)
{
    FRange = std::max(0, Value);
    FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value)
{
    FVisible = Value;
    FControl->UpdateScrollBars();
}

void TControlScrollBar::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    FParentColor = false;
}

void TControlScrollBar::SetParentColor(bool Value)
{
    if (Value == FParentColor)
        return;
    FParentColor = Value;
    // Restored directly: going through SetColor would clear the flag just set.
    if (Value)
        FColor = clBtnHighlight;
}

void TControlScrollBar::MoveBy(int Delta)
{
    // Positions stay far from overflow: they are clamped to the range, itself an int.
    SetPosition(static_cast<int>(std::clamp<int64_t>(int64_t(FPosition) + Delta, 0, FCalcRange)));
}

bool TControlScrollBar::NextStep()
{
    if (FSteps.empty())
        return false;
    const int step = FSteps.front();
    FSteps.pop_front();
    MoveBy(step);
    FControl->viewport()->update();
    return !FSteps.empty();
}

void TControlScrollBar::ScrollMessage(TScrollCode Code, int Pos)
{
    const bool line = Code == scLineUp || Code == scLineDown;
    const bool page = Code == scPageUp || Code == scPageDown;
    if (FSmooth && (line || page)) {
        const int n = line ? FLineDiv : FPageDiv;
        const int total = line ? FIncrement : FPageIncrement;
        const int sign = (Code == scLineUp || Code == scPageUp) ? -1 : 1;
        // Splits the distance into equal steps plus one for the remainder, so the sum is exact: 80
        // pixels in 12 parts give twelve steps of 6 and one of 8. New steps join those still
        // waiting from an earlier request.
        for (int i = 0; i < n; ++i)
            FSteps.push_back(sign * (total / n));
        if (total % n >= 1)
            FSteps.push_back(sign * (total % n));
        // The first step moves at once, the rest follow on the panel's timer.
        NextStep();
        // One timer serves both bars; a running one is left alone so that its current wait is not
        // restarted.
        if (!FSteps.empty() && !FControl->FStepTimer.isActive())
            FControl->FStepTimer.start(FDelay);
        return;
    }
    switch (Code) {
    case scLineUp: MoveBy(-FIncrement); break;
    case scLineDown: MoveBy(FIncrement); break;
    // Without smooth steps a page is the full visible extent, not the nine tenths of
    // FPageIncrement.
    case scPageUp: MoveBy(-ControlSize()); break;
    case scPageDown: MoveBy(ControlSize()); break;
    case scPosition:
        SetPosition(Pos);
        if (OnThumbPositionSet)
            OnThumbPositionSet(FControl);
        break;
    case scTrack:
        // Recorded even when the content does not follow, because the tip shows this value during
        // a drag.
        FTrackingPos = Pos;
        if (FTracking)
            SetPosition(FTrackingPos);
        if (OnThumbTracking)
            OnThumbTracking(FControl);
        break;
    case scTop: SetPosition(0); break;
    case scBottom: SetPosition(FCalcRange); break;
    case scEndScroll: break;
    }
}

// ---- TqvScrollingPanel ----

TqvScrollingPanel::TqvScrollingPanel(QWidget* Parent)
    : QAbstractScrollArea(Parent), FHorzScrollBar(this, sbHorizontal), FVertScrollBar(this, sbVertical),
      FScrollToolTip(new QLabel(this, Qt::ToolTip))
{
    // Not resized with a full repaint: the surfaces paint what they expose.
    viewport()->setAttribute(Qt::WA_StaticContents);
    FScrollToolTip->setAutoFillBackground(true);
    QPalette tipPalette = FScrollToolTip->palette();
    tipPalette.setColor(QPalette::Window, ColorToQColor(clInfoBk));
    tipPalette.setColor(QPalette::WindowText, ColorToQColor(clInfoText));
    FScrollToolTip->setPalette(tipPalette);
    FScrollToolTip->setMaximumWidth(100);
    FScrollToolTip->setWordWrap(true);
    FScrollToolTip->hide();
    FTipTimer.setSingleShot(true);
    connect(&FTipTimer, &QTimer::timeout, this, [this] { HideScrollTip(); });
    connect(&FStepTimer, &QTimer::timeout, this, [this] { StepTimer(); });

    FVertScrollBar.OnThumbTracking = [this](QObject*) {
        QString text;
        GetScrollTipText(text);
        ShowScrollTip(text);
    };
    FVertScrollBar.OnThumbPositionSet = [this](QObject*) {
        if (FScrollToolTipShowing)
            HideScrollTip();
    };
    ConnectBar(sbHorizontal);
    ConnectBar(sbVertical);
    // Remembered so that changeEvent can tell whether the children really need mirroring.
    FChildrenDirection = layoutDirection();
    horizontalScrollBar()->setInvertedAppearance(isRightToLeft());
    UpdateScrollBars();
}

TqvScrollingPanel::~TqvScrollingPanel()
{
    FStepTimer.stop();
    FTipTimer.stop();
}

void TqvScrollingPanel::ConnectBar(TScrollBarKind Kind)
{
    QScrollBar* bar = Kind == sbVertical ? verticalScrollBar() : horizontalScrollBar();
    // The content follows the thumb only on release unless Tracking says otherwise.
    bar->setTracking(false);
    // Qt emits this before it changes the bar's value, so the action is turned into a scroll
    // request and the panel decides on the new position.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, Kind, bar](int Action) {
        if (FSyncingBar)
            return;
        TControlScrollBar& sb = ScrollBarOf(Kind);
        switch (Action) {
        case QAbstractSlider::SliderSingleStepAdd: Scroll(Kind, scLineDown); break;
        case QAbstractSlider::SliderSingleStepSub: Scroll(Kind, scLineUp); break;
        case QAbstractSlider::SliderPageStepAdd: Scroll(Kind, scPageDown); break;
        case QAbstractSlider::SliderPageStepSub: Scroll(Kind, scPageUp); break;
        case QAbstractSlider::SliderToMinimum: Scroll(Kind, scTop); break;
        case QAbstractSlider::SliderToMaximum: Scroll(Kind, scBottom); break;
        case QAbstractSlider::SliderMove:
            // A wheel turn (a drag reports through sliderMoved and sliderReleased).
            if (!bar->isSliderDown()) {
                sb.SetPosition(bar->sliderPosition());
                Scrolled(Kind);
                FireScrollEvent(Kind, scPosition);
            }
            break;
        default: break;
        }
        // Qt applies the slider position after this signal: make it ours.
        FSyncingBar = true;
        bar->setSliderPosition(sb.Position());
        FSyncingBar = false;
    });
    connect(bar, &QAbstractSlider::sliderMoved, this, [this, Kind](int Pos) {
        if (!FSyncingBar)
            Scroll(Kind, scTrack, Pos);
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, Kind, bar] {
        if (!FSyncingBar)
            Scroll(Kind, scPosition, bar->sliderPosition());
    });
    // Catches a value set on the Qt bar without an action or a drag; no scroll event is fired for
    // it.
    connect(bar, &QAbstractSlider::valueChanged, this, [this, Kind](int Value) {
        if (!FSyncingBar && Value != ScrollBarOf(Kind).Position())
            ScrollBarOf(Kind).SetPosition(Value);
    });
}

void TqvScrollingPanel::Scroll(TScrollBarKind Kind, TScrollCode Code, int Pos)
{
    TControlScrollBar& bar = ScrollBarOf(Kind);
    if (!bar.Visible())
        return;
    bar.ScrollMessage(Code, Pos);
    Scrolled(Kind);
    // A smooth scroll reports once, when its steps run out. A request made meanwhile overwrites
    // the code, so the handler hears only the latest.
    if (bar.Animating())
        FPendingCode[Kind] = Code;
    else
        FireScrollEvent(Kind, Code);
}

void TqvScrollingPanel::FireScrollEvent(TScrollBarKind Kind, TScrollCode Code)
{
    const TScrollEvent& handler = Kind == sbVertical ? OnVScroll : OnHScroll;
    if (!handler)
        return;
    TControlScrollBar& bar = ScrollBarOf(Kind);
    // The handler gets the position by reference and may change it; the result passes through
    // SetPosition and is clamped again.
    int pos = bar.Position();
    handler(this, Code, pos);
    bar.SetPosition(pos);
}

void TqvScrollingPanel::StepTimer()
{
    bool running = false;
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        TControlScrollBar& bar = ScrollBarOf(kind);
        if (!bar.Animating())
            continue;
        const bool more = bar.NextStep();
        Scrolled(kind);
        if (more)
            running = true;
        else
            FireScrollEvent(kind, FPendingCode[kind]);
    }
    if (!running)
        FStepTimer.stop();
}

void TqvScrollingPanel::SetAutoScroll(bool Value)
{
    if (Value == FAutoScroll)
        return;
    FAutoScroll = Value;
    if (Value) {
        CalcAutoRanges();
    } else {
        // With no range the largest position is 0, so UpdateScrollBars below takes the content
        // back to its start.
        FHorzScrollBar.FRange = 0;
        FVertScrollBar.FRange = 0;
    }
    UpdateScrollBars();
}

void TqvScrollingPanel::SetBorderStyle(TBorderStyle Value)
{
    FBorderStyle = Value;
    setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    UpdateScrollBars();
}

void TqvScrollingPanel::CalcAutoRanges()
{
    // Held off while resizeEvent is at work, which calculates once when it is done.
    if (FAutoRangeCount > 0)
        return;
    FHorzScrollBar.CalcAutoRange();
    FVertScrollBar.CalcAutoRange();
}

void TqvScrollingPanel::UpdateScrollBars()
{
    // Changing a bar's policy or range can lay the panel out again and lead back here through a
    // resize; the inner call is dropped.
    if (FUpdatingScrollBars)
        return;
    FUpdatingScrollBars = true;
    // The horizontal extent never depends on the vertical bar (always there), so it goes first.
    FHorzScrollBar.UpdateScrollBar();
    FVertScrollBar.UpdateScrollBar();
    FUpdatingScrollBars = false;
}

void TqvScrollingPanel::ScrollInView(QWidget* Control)
{
    if (!Control || Control->parentWidget() != viewport())
        return;
    QRect r = Control->geometry();
    r.adjust(-FHorzScrollBar.Margin(), -FVertScrollBar.Margin(), FHorzScrollBar.Margin(), FVertScrollBar.Margin());
    const QSize client = viewport()->size();
    // Low and High are relative to the viewport. With 500 pixels visible, a control from 450 to
    // 600 moves the position by 600 - 500 = 100. One too large, from 100 to 900, is cut to end at
    // 600, which brings its start to the edge rather than its end.
    auto bringIn = [](TControlScrollBar& Bar, int Low, int High, int Client) {
        if (Low < 0) {
            Bar.SetPosition(Bar.Position() + Low);
        } else if (High > Client) {
            if (High - Low > Client)
                High = Low + Client;
            Bar.SetPosition(Bar.Position() + High - Client);
        }
    };
    bringIn(FHorzScrollBar, r.left(), r.left() + r.width(), client.width());
    bringIn(FVertScrollBar, r.top(), r.top() + r.height(), client.height());
}

void TqvScrollingPanel::AutoScrollInView(QWidget* AControl)
{
    if (AControl)
        ScrollInView(AControl);
}

QEvent::Type TqvScrollingPanel::AllChildrenFlippedEvent()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TqvScrollingPanel::DoFlipChildren()
{
    int width = viewport()->width();
    // Content wider than the view flips within its whole width, measured from its left end.
    const bool wide = FHorzScrollBar.IsScrollBarVisible() && FHorzScrollBar.Range() > width;
    if (wide) {
        // Child positions match content coordinates only with the view at 0, and the mirroring
        // below reckons in the whole width.
        FHorzScrollBar.SetPosition(0);
        width = FHorzScrollBar.Range();
    }
    std::vector<QWidget*> children;
    for (QObject* o : viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children.push_back(w);
    // A child 100 wide at 20 in a width of 500 goes to 380; mirrored again it is back at 20.
    for (QWidget* w : children)
        w->move(width - w->width() - w->x(), w->y());
    for (QWidget* w : children) {
        QEvent flipped(AllChildrenFlippedEvent());
        QCoreApplication::sendEvent(w, &flipped);
    }
    if (wide)
        FHorzScrollBar.ChangeBiDiPosition();
}

void TqvScrollingPanel::ScaleScrollBars(int M, int D)
{
    if (M == D || D == 0)
        return;
    for (TControlScrollBar* bar : {&FHorzScrollBar, &FVertScrollBar}) {
        bar->SetPosition(0);
        if (!FAutoScroll) {
            // Rounded half away from zero and kept within int.
            const int64_t num = int64_t(bar->FRange) * M;
            // With range 1001 and scale 3/2, num is 3003, the division gives 1501 with rest 1, and
            // twice the rest reaches 2, so 1502 is set.
            int64_t scaled = num / D;
            const int64_t rest = num % D;
            if (2 * std::abs(rest) >= std::abs(int64_t(D)))
                scaled += ((num < 0) != (D < 0)) ? -1 : 1;
            bar->SetRange(static_cast<int>(std::clamp<int64_t>(scaled, 0, INT32_MAX)));
        }
    }
}

void TqvScrollingPanel::GetScrollTipText(QString& Text)
{
    Text = QStringLiteral("Page: ") + QString::number(FVertScrollBar.TrackingPos());
}

void TqvScrollingPanel::ShowScrollTip(const QString& Text)
{
    FScrollToolTip->setText(Text);
    FScrollToolTip->adjustSize();
    const QPoint corner = mapToGlobal(QPoint(width() - FScrollToolTip->width(), 0));
    FScrollToolTip->move(corner.x(), QCursor::pos().y());
    FScrollToolTip->show();
    // Each call starts the three seconds anew, so the tip stays during a drag that keeps moving.
    FTipTimer.start(3000);
    FScrollToolTipShowing = true;
}

void TqvScrollingPanel::HideScrollTip()
{
    FScrollToolTip->hide();
    FTipTimer.stop();
    FScrollToolTipShowing = false;
}

QString TqvScrollingPanel::ScrollTipText() const
{
    return FScrollToolTip->text();
}

void TqvScrollingPanel::ScrollBy(int Dx, int Dy)
{
    if (viewport()->isVisible()) {
        viewport()->scroll(Dx, Dy);
        return;
    }
    // A hidden viewport does not scroll its children; they must still be in place when shown.
    for (QObject* o : viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            w->move(w->pos() + QPoint(Dx, Dy));
}

void TqvScrollingPanel::resizeEvent(QResizeEvent* Event)
{
    // Blocks CalcAutoRanges while the base class and Resizing may lay out children; the ranges are
    // then worked out once from the final places.
    ++FAutoRangeCount;
    QAbstractScrollArea::resizeEvent(Event);
    const Qt::WindowStates state = window()->windowState();
    Resizing(state.testFlag(Qt::WindowMinimized)   ? wsMinimized
             : state.testFlag(Qt::WindowMaximized) ? wsMaximized
                                                   : wsNormal);
    --FAutoRangeCount;
    CalcAutoRanges();
    if (FHorzScrollBar.Visible() || FVertScrollBar.Visible())
        UpdateScrollBars();
}

void TqvScrollingPanel::changeEvent(QEvent* Event)
{
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() != QEvent::LayoutDirectionChange)
        return;
    // Positions stay counted from the content's left end: the bar keeps its thumb where the
    // content is, whatever the direction draws as the start.
    horizontalScrollBar()->setInvertedAppearance(isRightToLeft());
    // The children follow the direction as a layout's would; twice mirrored is as before.
    if (layoutDirection() != FChildrenDirection) {
        FChildrenDirection = layoutDirection();
        DoFlipChildren();
    }
    // Also done when the children already match the direction, so the view still goes to the
    // reading start.
    FHorzScrollBar.ChangeBiDiPosition();
    UpdateScrollBars();
}

void TqvScrollingPanel::scrollContentsBy(int, int)
{
    // Positions move the content in SetPosition; the bars only report.
}

} // namespace qv
