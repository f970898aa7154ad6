// The scrolling window the viewer control derives from: two bars driven in whole pixels (no 16-bit
// folding of thumb positions), optional smooth steps, thumb events and a tip that follows the
// vertical thumb. The bars' positions are the panel's own; child widgets of the viewport (page
// surfaces) move with every position change.
#pragma once

#include <QAbstractScrollArea>
#include <QEvent>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/qt/QtColors.h"

class QLabel;

namespace qv {

class TqvScrollingPanel;

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
enum TBorderStyle { bsNone, bsSingle };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TScrollEvent = std::function<void(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

class TControlScrollBar {
public:
    static constexpr int kMaxIncrement = 32767;

    TControlScrollBar(TqvScrollingPanel* APanel, TScrollBarKind AKind);

    void Assign(const TControlScrollBar& Source);
    bool IsScrollBarVisible() const;
    // The visible extent along the bar in pixels. ControlSB: as laid out now (the other bar's room
    // taken off while it shows). Otherwise the extent with the other bar (AssumeSB) or without it,
    // whether it shows or not.
    int ControlSize(bool ControlSB = true, bool AssumeSB = false) const;
    // The content is longer than the extent even without the other bar.
    bool NeedsScrollBar() const { return ControlSize(false, false) < FRange; }
    // Horizontal bar only: the position goes to the reading start, the right end for a right-to-left
    // panel, else the left end.
    void ChangeBiDiPosition();
    void CalcAutoRange();
    // Writes range, page and position to the Qt bar.
    void UpdateScrollBar();
    // Reacts to one scroll request; Pos is the thumb position for scPosition and scTrack.
    void ScrollMessage(TScrollCode Code, int Pos);
    // True while smooth steps are still pending.
    bool Animating() const { return !FSteps.empty(); }

    TScrollBarKind Kind() const { return FKind; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int Value);
    int PageIncrement() const { return FPageIncrement; }
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Range() const { return FRange; }
    void SetRange(int Value);
    // The largest position: the range less the visible extent.
    int CalcRange() const { return FCalcRange; }
    int ScrollPos() const { return FVisible ? FPosition : 0; }
    int TrackingPos() const { return FTrackingPos; }
    int Margin() const { return FMargin; }
    void SetMargin(int Value) { FMargin = Value < 0 ? 0 : (Value > 0xFFFF ? 0xFFFF : Value); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Tracking() const { return FTracking; }
    void SetTracking(bool Value) { FTracking = Value; }
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool Value) { FSmooth = Value; }
    int Delay() const { return FDelay; }
    // Flat-bar looks: stored and reported only (there is no flat bar to give them to).
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TScrollBarStyle Style() const { return FStyle; }
    void SetStyle(TScrollBarStyle Value) { FStyle = Value; }
    int ButtonSize() const { return FButtonSize; }
    void SetButtonSize(int Value) { FButtonSize = Value; }
    int ThumbSize() const { return FThumbSize; }
    void SetThumbSize(int Value) { FThumbSize = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }

    TNotifyEvent OnThumbPositionSet;
    TNotifyEvent OnThumbTracking;

private:
    friend class TqvScrollingPanel;
    void SetInternalRange(int Value);
    void MoveBy(int Delta);
    // Runs the next pending smooth step; false when none is left.
    bool NextStep();
    QScrollBar* Bar() const;

    TqvScrollingPanel* FControl;
    int FIncrement = 8;
    int FPageIncrement = 80;
    int FPosition = 0;
    int FRange = 0;
    int FCalcRange = 0;
    TScrollBarKind FKind;
    int FMargin = 0;
    bool FVisible = true;
    bool FTracking = false;
    bool FSmooth = false;
    int FDelay = 10;
    int FButtonSize = 0;
    int FThumbSize = 0;
    int FSize = 0;
    TColor FColor = clBtnHighlight;
    bool FParentColor = true;
    TScrollBarStyle FStyle = ssRegular;
    int FPageDiv = 12;
    int FLineDiv = 4;
    int FTrackingPos = 0;
    std::deque<int> FSteps;
};

class TqvScrollingPanel : public QAbstractScrollArea {
public:
    explicit TqvScrollingPanel(QWidget* Parent = nullptr);
    ~TqvScrollingPanel() override;

    TControlScrollBar& HorzScrollBar() { return FHorzScrollBar; }
    TControlScrollBar& VertScrollBar() { return FVertScrollBar; }
    TControlScrollBar& ScrollBarOf(TScrollBarKind Kind) { return Kind == sbVertical ? FVertScrollBar : FHorzScrollBar; }

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

    void UpdateScrollBars();
    void CalcAutoRanges();
    // Brings Control (a viewport child) into view, with the bars' margins around it.
    void ScrollInView(QWidget* Control);
    // The hook for scrolling a control into view on its own: ScrollInView for any control given.
    virtual void AutoScrollInView(QWidget* AControl);
    // Called on every resize with the state of the panel's window; does nothing here.
    virtual void Resizing(TWindowState /*State*/) {}
    // Mirrors the viewport's children for the other reading direction (a direction change does it).
    void FlipChildren() { DoFlipChildren(); }
    // The event each child receives once all children are mirrored.
    static QEvent::Type AllChildrenFlippedEvent();
    virtual bool AutoScrollEnabled() const { return true; }
    virtual void GetScrollTipText(QString& Text);
    void ShowScrollTip(const QString& Text);
    void HideScrollTip();
    bool ScrollTipShowing() const { return FScrollToolTipShowing; }
    QString ScrollTipText() const;
    // Moves the viewport's content and child widgets by Dx, Dy pixels.
    virtual void ScrollBy(int Dx, int Dy);
    // A scale change of the panel (M/D, e.g. a new screen resolution): positions go to 0 and, without
    // automatic scrolling, the ranges follow the scale.
    void ScaleScrollBars(int M, int D);
    // The same request as a click on a bar (keyboard and tests use it).
    void Scroll(TScrollBarKind Kind, TScrollCode Code, int Pos = 0);

    TScrollEvent OnHScroll;
    TScrollEvent OnVScroll;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    virtual void DoFlipChildren();
    void scrollContentsBy(int Dx, int Dy) override;
    // Called after every scroll request (and every smooth step) has moved a bar, before the
    // scroll events; derived controls follow the new position here.
    virtual void Scrolled(TScrollBarKind /*Kind*/) {}

private:
    friend class TControlScrollBar;
    void ConnectBar(TScrollBarKind Kind);
    void FireScrollEvent(TScrollBarKind Kind, TScrollCode Code);
    void StepTimer();

    TControlScrollBar FHorzScrollBar;
    TControlScrollBar FVertScrollBar;
    bool FAutoScroll = false;
    int FAutoRangeCount = 0;
    bool FUpdatingScrollBars = false;
    bool FSyncingBar = false;
    // The direction the children are laid out for.
    Qt::LayoutDirection FChildrenDirection = Qt::LeftToRight;
    TBorderStyle FBorderStyle = bsSingle;
    QLabel* FScrollToolTip;
    bool FScrollToolTipShowing = false;
    QTimer FTipTimer;
    QTimer FStepTimer;
    // The code of the smooth scroll still running per bar, reported when its last step is done.
    TScrollCode FPendingCode[2] = {scEndScroll, scEndScroll};
};

} // namespace qv
