/*
 * Drives a scrolling panel by scroll codes, thumb drags, wheel turns, keys and timed smooth steps,
 * and checks that they end in the one position its bar object keeps. That position is compared
 * with the value of the Qt scroll bar, the places of child widgets and the notices given to
 * handlers and overrides. A range is the length of the content, and the furthest position is the
 * range less the visible size. Expected values are often computed from measured sizes, because the
 * bars' widths depend on the style. Small subclasses record moves, states and notices.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <iterator>
#include <memory>
#include <vector>

#include "viewer/qvScrollingPanel.h"

namespace {

using namespace qv;

// Records every move of the content.
class TLoggingPanel : public TqvScrollingPanel {
public:
    std::vector<int> Moves;
    void ScrollBy(int Dx, int Dy) override
    {
        // One number per move: the vertical distance, or the horizontal one if there is no
        // vertical. Scrolling forward moves the content up and so logs a negative value.
        Moves.push_back(Dy != 0 ? Dy : Dx);
        TqvScrollingPanel::ScrollBy(Dx, Dy);
    }
};

// The test framework builds a new fixture for each test, so ranges, handlers and logged moves do
// not carry over.
class ScrollingPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Panel.resize(300, 200);
        Panel.show();
        // Control sizes depend on the finished layout, so the tests start only once the window is
        // on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    }
    TControlScrollBar& V() { return Panel.VertScrollBar(); }
    TLoggingPanel Panel;
};

TEST_F(ScrollingPanel, CodesMoveThePositionWithinTheRange)
{
    V().SetRange(10000);
    const int page = V().ControlSize();
    ASSERT_GT(page, 100);
    EXPECT_EQ(V().CalcRange(), 10000 - page);
    struct TCase {
        TScrollCode Code;
        int Pos;
        bool Tracking;
        int Expected;
    };
    const TCase cases[] = {
        {scLineUp, 0, false, 492},          {scLineDown, 0, false, 508},
        {scPageUp, 0, false, 500 - page},   {scPageDown, 0, false, 500 + page},
        {scTop, 0, false, 0},               {scBottom, 0, false, 10000 - page},
        {scPosition, 1234, false, 1234},    {scPosition, -5, false, 0},
        {scPosition, 1 << 30, false, 10000 - page},
        {scTrack, 1234, false, 500},        {scTrack, 1234, true, 1234},
    };
    for (const TCase& c : cases) {
        // Each case starts from 500, so a line step is 8 (492 and 508) and a page step the whole
        // control size. The panel is 200 high, so a page up stays above 0. The requests -5 and 1
        // << 30 are held at the two ends, and scTrack moves the content only with tracking on.
        V().SetPosition(500);
        V().SetTracking(c.Tracking);
        Panel.Scroll(sbVertical, c.Code, c.Pos);
        EXPECT_EQ(V().Position(), c.Expected) << "code " << c.Code;
        EXPECT_EQ(Panel.verticalScrollBar()->value(), c.Expected) << "code " << c.Code;
    }
    EXPECT_EQ(V().TrackingPos(), 1234);
}

TEST_F(ScrollingPanel, DraggingTheThumbOfALongRangeTracksBeyond16Bits)
{
    // More than 65535, so a position cut to 16 bits would show up as a wrong value.
    V().SetRange(100000);
    QScrollBar* bar = Panel.verticalScrollBar();
    // The style works out the thumb's rectangle from these values. They have to mirror the bar's
    // present state, or the press below would miss the thumb and land on the groove.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(thumb.isValid());

    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    // Fifty pixels past the end of the bar, so the thumb stops at its maximum, which is 100000
    // less the control size.
    QTest::mouseMove(bar, QPoint(thumb.center().x(), bar->height() + 50));
    EXPECT_EQ(V().TrackingPos(), 100000 - V().ControlSize());
    EXPECT_EQ(V().Position(), 0) << "without Tracking the content waits for the release";
    EXPECT_TRUE(Panel.ScrollTipShowing());
    EXPECT_EQ(Panel.ScrollTipText(), "Page: " + QString::number(V().TrackingPos()));

    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(thumb.center().x(), bar->height() + 50));
    // The release applies the tracked position to the content and hides the tip.
    EXPECT_EQ(V().Position(), 100000 - V().ControlSize());
    EXPECT_FALSE(Panel.ScrollTipShowing());
}

TEST_F(ScrollingPanel, SmoothLineStepMovesInFourStepsPlusRest)
{
    V().SetSmooth(true);
    V().SetRange(10000);
    const int inc = V().Increment();
    // With smooth scrolling on, a line step is a tenth of the page increment, at least 1, and not
    // the 8 of a plain line step.
    ASSERT_EQ(inc, std::max(V().PageIncrement() / 10, 1));
    // Four equal steps, then whatever the division leaves over. An increment of 18 gives -4 four
    // times and then -2, together the full 18.
    std::vector<int> expected(4, -(inc / 4));
    if (inc % 4)
        expected.push_back(-(inc % 4));
    std::vector<TScrollCode> events;
    Panel.OnVScroll = [&](QObject*, TScrollCode Code, int&) { events.push_back(Code); };

    Panel.Scroll(sbVertical, scLineDown);
    // The first step moves at once, the others follow on the timer.
    EXPECT_EQ(Panel.Moves, std::vector<int>{-(inc / 4)});
    // The handler hears of the request once, after the last step, and not once for each step.
    EXPECT_TRUE(events.empty());
    QTRY_COMPARE_WITH_TIMEOUT(V().Position(), inc, 120000);
    EXPECT_EQ(Panel.Moves, expected);
    EXPECT_EQ(events, std::vector<TScrollCode>{scLineDown});
}

TEST_F(ScrollingPanel, ShortRangeHidesTheRangeAndResetsThePosition)
{
    V().SetRange(10000);
    V().SetPosition(5000);
    // Shorter than the view, so nothing is left to scroll: the reachable range becomes 0 and the
    // old position of 5000 has to fall back with it.
    V().SetRange(50);
    EXPECT_EQ(V().Position(), 0);
    EXPECT_EQ(V().CalcRange(), 0);
    EXPECT_EQ(Panel.verticalScrollBar()->maximum(), 0);
    // The vertical bar keeps its place, greyed, so the page width does not change with it.
    EXPECT_TRUE(Panel.verticalScrollBar()->isVisible());
    EXPECT_FALSE(Panel.verticalScrollBar()->isEnabled());
}

TEST_F(ScrollingPanel, WideContentShowsTheHorizontalBarAndShortensTheVertical)
{
    V().SetRange(1000);
    const int tall = V().ControlSize();
    Panel.HorzScrollBar().SetRange(2000);
    // Lets pending layout events run, so that the bar is in place before the sizes are measured.
    QTest::qWait(1);
    EXPECT_TRUE(Panel.horizontalScrollBar()->isVisible());
    EXPECT_EQ(V().ControlSize(), tall - Panel.horizontalScrollBar()->sizeHint().height());
    EXPECT_EQ(V().ControlSize(), Panel.viewport()->height());
    EXPECT_EQ(Panel.HorzScrollBar().ControlSize(), Panel.viewport()->width());
    // The horizontal bar takes height from the view, so the content can now be scrolled further
    // down by just that height.
    EXPECT_EQ(V().CalcRange(), 1000 - V().ControlSize());
}

TEST_F(ScrollingPanel, HandlerMayChangeThePositionAndChildrenMoveWithIt)
{
    V().SetRange(5000);
    QWidget child(Panel.viewport());
    child.setGeometry(10, 1000, 50, 50);
    child.show();
    // Pos is passed by reference, and the value left in it is where the panel goes, so 777
    // replaces the target of the line step.
    Panel.OnVScroll = [](QObject*, TScrollCode, int& Pos) { Pos = 777; };
    Panel.Scroll(sbVertical, scLineDown);
    EXPECT_EQ(V().Position(), 777);
    EXPECT_EQ(Panel.verticalScrollBar()->value(), 777);
    EXPECT_EQ(child.y(), 1000 - 777);

    // The child ends at 1000 + 50 = 1050 in the content and lies below the view. The panel scrolls
    // just far enough to bring its lower edge to the lower edge of the view. The handler does not
    // alter this move, or the position would be 777 again.
    Panel.ScrollInView(&child);
    EXPECT_EQ(V().Position(), 1050 - V().ControlSize());
    EXPECT_EQ(child.y() + child.height(), V().ControlSize());
}

TEST_F(ScrollingPanel, WheelMovesThroughTheSamePosition)
{
    V().SetRange(5000);
    int reported = -1;
    Panel.OnVScroll = [&](QObject*, TScrollCode, int& Pos) { reported = Pos; };
    const QPointF at(50, 50);
    QWheelEvent wheel(at, Panel.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Panel.viewport(), &wheel);
    EXPECT_GT(V().Position(), 0);
    // The handler sees the position the wheel leads to, not the one it started from.
    EXPECT_EQ(reported, V().Position());
    EXPECT_EQ(Panel.verticalScrollBar()->value(), V().Position());
}

TEST_F(ScrollingPanel, AutoRangeFollowsChildrenAndScaleFollowsTheRatio)
{
    QWidget child(Panel.viewport());
    child.setGeometry(0, 900, 50, 100);
    child.show();
    V().SetMargin(20);
    // The range reaches to the far edge of the child plus the margin: 900 + 100 + 20 = 1020. The
    // margin was set on the vertical bar only, so across it is just the child's 50.
    Panel.SetAutoScroll(true);
    EXPECT_EQ(V().Range(), 1020);
    EXPECT_EQ(Panel.HorzScrollBar().Range(), 50);
    EXPECT_EQ(Panel.HorzScrollBar().CalcRange(), 0) << "the child fits across";
    V().SetPosition(300);
    // The child now stands at 600 in the window. Its place in the content is found by adding the
    // position of 300 back; without that the range would shrink to 720.
    Panel.CalcAutoRanges();
    EXPECT_EQ(V().Range(), 1020) << "the range is measured from the content's top, not the window's";

    // An explicit range turns automatic ranges off; a scale change then scales it.
    V().SetRange(1000);
    EXPECT_FALSE(Panel.AutoScroll());
    V().SetPosition(300);
    // 1000 * 3 / 2 gives 1500. Scaling also returns the position to 0, although it was 300.
    Panel.ScaleScrollBars(3, 2);
    EXPECT_EQ(V().Range(), 1500);
    EXPECT_EQ(V().Position(), 0);
    Panel.ScaleScrollBars(1, 3);
    EXPECT_EQ(V().Range(), 500);
    V().SetRange(5);
    Panel.ScaleScrollBars(1, 2);
    EXPECT_EQ(V().Range(), 3) << "2.5 rounds away from zero";
    V().SetRange(500);
    // A zero divisor leaves the range as it is instead of dividing by it.
    Panel.ScaleScrollBars(1, 0);
    EXPECT_EQ(V().Range(), 500);
}

TEST_F(ScrollingPanel, KeysScrollThroughTheSameCodes)
{
    V().SetRange(5000);
    std::vector<TScrollCode> codes;
    // Only notes the code and leaves the position alone, so the values below are those of the keys
    // themselves.
    Panel.OnVScroll = [&](QObject*, TScrollCode Code, int&) { codes.push_back(Code); };
    Panel.setFocus();
    QTest::keyClick(&Panel, Qt::Key_PageDown);
    EXPECT_EQ(V().Position(), V().ControlSize());
    QTest::keyClick(&Panel, Qt::Key_Up);
    EXPECT_EQ(V().Position(), V().ControlSize() - V().Increment());
    EXPECT_EQ(codes, (std::vector<TScrollCode>{scPageDown, scLineUp}));
}

TEST_F(ScrollingPanel, ColorAndParentColor)
{
    EXPECT_TRUE(V().ParentColor());
    EXPECT_EQ(V().Color(), clBtnHighlight);
    // Setting a colour of its own ends the use of the parent's colour; switching that back on
    // drops the red again.
    V().SetColor(clRed);
    EXPECT_FALSE(V().ParentColor());
    V().SetParentColor(true);
    EXPECT_TRUE(V().ParentColor());
    EXPECT_EQ(V().Color(), clBtnHighlight);

    TControlScrollBar& h = Panel.HorzScrollBar();
    // An increment of 0 would make line steps stand still, so it is raised to 1.
    V().SetIncrement(0);
    EXPECT_EQ(V().Increment(), 1);
    // The range goes first, because a position is held within what the range allows.
    V().SetRange(3000);
    V().SetPosition(100);
    h.Assign(V());
    EXPECT_EQ(h.Range(), 3000);
    EXPECT_EQ(h.Position(), 100);
    EXPECT_EQ(h.Increment(), 1);
}

TEST_F(ScrollingPanel, ControlSizeWithAndWithoutTheOtherBar)
{
    TControlScrollBar& h = Panel.HorzScrollBar();
    const int barHeight = Panel.horizontalScrollBar()->sizeHint().height();
    const int barWidth = Panel.verticalScrollBar()->sizeHint().width();
    const int height = Panel.maximumViewportSize().height();
    // This width already leaves out the fixed vertical bar, which is why the case that disregards
    // that bar expects width + barWidth.
    const int width = Panel.maximumViewportSize().width();
    struct TCase {
        int HorzRange; // the horizontal bar shows beyond the width
        TControlScrollBar* Bar;
        // ControlSB asks for the size as the bars are laid out now. Without it the size is worked
        // out from the full room, and AssumeSB says whether the other bar's share is taken off.
        bool ControlSB, AssumeSB;
        int Expected;
    };
    const TCase cases[] = {
        // Vertical bar, horizontal one hidden: only AssumeSB takes its room off.
        {0, &V(), true, false, height},
        {0, &V(), true, true, height},
        {0, &V(), false, true, height - barHeight},
        {0, &V(), false, false, height},
        // Horizontal one shown: the room is off as laid out; without ControlSB, AssumeSB decides.
        {5000, &V(), true, false, height - barHeight},
        {5000, &V(), false, false, height},
        {5000, &V(), false, true, height - barHeight},
        // Horizontal bar beside the fixed vertical one.
        {5000, &h, true, false, width},
        {5000, &h, false, false, width + barWidth},
        {5000, &h, false, true, width},
    };
    for (const TCase& c : cases) {
        h.SetRange(c.HorzRange);
        EXPECT_EQ(c.Bar->ControlSize(c.ControlSB, c.AssumeSB), c.Expected)
            << (c.Bar == &h ? "horizontal" : "vertical") << " range " << c.HorzRange << " " << c.ControlSB << c.AssumeSB;
    }
    // A range just over the height without the horizontal bar needs the vertical bar.
    h.SetRange(0);
    // A range equal to the height fits exactly; one pixel more is the first that has to scroll.
    V().SetRange(height);
    EXPECT_FALSE(V().NeedsScrollBar());
    V().SetRange(height + 1);
    EXPECT_TRUE(V().NeedsScrollBar());
}

// Counts the notices of a finished mirroring.
class TFlipChild : public QWidget {
public:
    using QWidget::QWidget;
    // Goes up by one for each notice, so a value of 1 also rules out repeated notices.
    int Flipped = 0;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() == TqvScrollingPanel::AllChildrenFlippedEvent())
            ++Flipped;
        return QWidget::event(Event);
    }
};

TEST(ScrollingPanelDirection, RightToLeftMirrorsTheChildren)
{
    struct TCase {
        const char* Name;
        int HorzRange; // 0: the children fit across the view
    };
    for (const TCase& c : {TCase{"narrow", 0}, TCase{"wide", 1200}}) {
        SCOPED_TRACE(c.Name);
        // Both panels get the same children, but only the second changes direction; the first is
        // the reference for the original places.
        TqvScrollingPanel ltr, rtl;
        // The viewport is the parent of these widgets, while the pointers own them. Declared after
        // the panels, they are destroyed first and leave their parent in time; the other way round
        // each child would be deleted twice.
        std::vector<std::unique_ptr<TFlipChild>> kids[2];
        const QRect places[] = {{10, 5, 40, 30}, {100, 60, 120, 20}, {0, 120, 15, 15}};
        int side = 0;
        for (TqvScrollingPanel* p : {&ltr, &rtl}) {
            p->resize(300, 200);
            p->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
            if (c.HorzRange)
                p->HorzScrollBar().SetRange(c.HorzRange);
            for (const QRect& r : places) {
                kids[side].push_back(std::make_unique<TFlipChild>(p->viewport()));
                kids[side].back()->setGeometry(r);
                kids[side].back()->show();
            }
            ++side;
        }
        rtl.setLayoutDirection(Qt::RightToLeft);
        // The children are mirrored about the whole content if it is wider than the view,
        // otherwise about the view itself.
        const int width = c.HorzRange ? c.HorzRange : ltr.viewport()->width();
        TControlScrollBar& h = rtl.HorzScrollBar();
        // A wide content starts at its right end.
        EXPECT_EQ(h.Position(), h.CalcRange());
        if (c.HorzRange)
            EXPECT_GT(h.Position(), 0);
        for (size_t i = 0; i < std::size(places); ++i) {
            // In the wide case the child at x 10 with width 40 belongs at 1200 - 40 - 10 = 1150 in
            // the content. Its x in the window is smaller by the scroll position, which is added
            // back for the comparison.
            const QWidget& l = *kids[0][i];
            const QWidget& r = *kids[1][i];
            // In content coordinates: the left edge mirrored about the content's width.
            EXPECT_EQ(r.x() + h.Position(), width - l.width() - l.x()) << i;
            EXPECT_EQ(r.y(), l.y()) << i;
            EXPECT_EQ(kids[1][i]->Flipped, 1) << i;
            EXPECT_EQ(kids[0][i]->Flipped, 0) << i;
        }
        // Back to left to right: as laid out first, from the left end.
        rtl.setLayoutDirection(Qt::LeftToRight);
        // With the position back at 0, window and content coordinates agree, so the geometry can
        // be compared directly with the places given at the start.
        EXPECT_EQ(h.Position(), 0);
        for (size_t i = 0; i < std::size(places); ++i)
            EXPECT_EQ(kids[1][i]->geometry(), places[i]) << i;
    }
}

// Records the window states it is told of.
class TResizingPanel : public TqvScrollingPanel {
public:
    std::vector<TWindowState> States;
    void Resizing(TWindowState State) override { States.push_back(State); }
};

TEST(ScrollingPanelHooks, ResizingAndAutoScrollInView)
{
    TResizingPanel panel;
    panel.resize(300, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Drops the states reported while the window was being shown, so the next check sees the
    // single resize only.
    panel.States.clear();
    panel.resize(320, 220);
    EXPECT_EQ(panel.States, std::vector<TWindowState>{wsNormal});
    panel.showMaximized();
    // The window system may maximize with a delay and report further sizes on the way, so this
    // waits and looks only at the last state.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.States.empty() && panel.States.back() == wsMaximized, 120000);

    panel.VertScrollBar().SetRange(5000);
    QWidget child(panel.viewport());
    child.setGeometry(10, 2000, 50, 50);
    child.show();
    // Null is accepted and leaves the position where it was.
    panel.AutoScrollInView(nullptr);
    EXPECT_EQ(panel.VertScrollBar().Position(), 0);
    panel.AutoScrollInView(&child);
    // The child ends at 2000 + 50 = 2050, and that edge is brought to the bottom of the view.
    EXPECT_EQ(panel.VertScrollBar().Position(), 2050 - panel.VertScrollBar().ControlSize());
}

} // namespace

namespace {

TEST(ScrollingPanelHidden, ChildrenOfAHiddenPanelMoveToo)
{
    TLoggingPanel panel;
    panel.resize(300, 200);
    panel.VertScrollBar().SetRange(5000);
    QWidget child(panel.viewport());
    child.setGeometry(10, 1000, 50, 50);
    // The panel has not been shown yet, but the child has to follow all the same: 1000 - 600 =
    // 400. Otherwise it would be out of step with the position once the window appears.
    panel.VertScrollBar().SetPosition(600);
    EXPECT_EQ(child.y(), 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Going back to 100 moves the child down by 500, to 900, so moves before and after showing add
    // up to one consistent place.
    panel.VertScrollBar().SetPosition(100);
    EXPECT_EQ(child.y(), 900);
}

// Every scroll request, and every smooth step, is reported to the derived control at once.
class TFollowingPanel : public TqvScrollingPanel {
public:
    std::vector<int> Seen;

protected:
    void Scrolled(TScrollBarKind Kind) override
    {
        // Notes the position at the time of the call, so intermediate steps are seen as well as
        // the final one. Horizontal notices are left out.
        if (Kind == sbVertical)
            Seen.push_back(VertScrollBar().Position());
    }
};

TEST(ScrollingPanelHidden, DerivedControlsFollowEverySmoothStep)
{
    TFollowingPanel panel;
    panel.resize(300, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.VertScrollBar().SetRange(5000);
    panel.VertScrollBar().SetSmooth(true);
    panel.VertScrollBar().UpdateScrollBar();
    panel.Scroll(sbVertical, scPageDown);
    // The first step is taken and reported within Scroll itself, before the event loop runs again.
    ASSERT_FALSE(panel.Seen.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.VertScrollBar().Animating(), 120000);
    // Starting from 0, the steps have to add up to exactly one page increment, with no rounding
    // loss. More than three reports show that the way there was made in steps and not in one jump.
    EXPECT_EQ(panel.Seen.back(), panel.VertScrollBar().PageIncrement());
    EXPECT_GT(panel.Seen.size(), 3u);
}

} // namespace
