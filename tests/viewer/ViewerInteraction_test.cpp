// Gestures, keys, regions, the default menu and the output operations of the viewer control,
// driven with synthetic Qt events offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "support/RecordingUiServices.h"
#include "support/ViewerSupport.h"

namespace {

using namespace qv;
using qvtest::PagesPdf;
using qvtest::SamePages;
using qvtest::TViewerRig;

// Delivers one mouse event straight to W, and returns after it has been handled. Button is the one
// that changed, Buttons those held after the event: a move has no Button, and a release no longer
// lists its own in Buttons. P is in W's own coordinates.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QMouseEvent e(Type, QPointF(P), W->mapToGlobal(QPointF(P)), Button, Buttons, Mods);
    QApplication::sendEvent(W, &e);
}

// Press at From, two moves, release at To.
void Drag(QWidget* W, QPoint From, QPoint To, Qt::KeyboardModifiers Mods = Qt::NoModifier,
          Qt::MouseButton Button = Qt::LeftButton)
{
    SendMouse(W, QEvent::MouseButtonPress, From, Button, Button, Mods);
    // From {20, 30} to {120, 90} the first move goes to {70, 60}. A drag is thus four events in a
    // fixed order, which the counts in the tests rely on.
    SendMouse(W, QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Button, Mods);
    SendMouse(W, QEvent::MouseMove, To, Qt::NoButton, Button, Mods);
    SendMouse(W, QEvent::MouseButtonRelease, To, Button, Qt::NoButton, Mods);
}

// A press and release at one point with no move between them, which the gesture code must tell
// apart from a drag.
void Click(QWidget* W, QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Mods);
    SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Mods);
}

// Mods goes into the event as given and is not tied to earlier keys, so a test can give the press
// and the release different modifiers. AutoRepeat marks the event as one from a held key.
void SendKey(QWidget* W, QEvent::Type Type, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier,
             bool AutoRepeat = false)
{
    QKeyEvent e(Type, Key, Mods, QString(), AutoRepeat);
    QApplication::sendEvent(W, &e);
}

// Sends both halves of the key, because the viewer acts on the release and a press alone would do
// nothing.
void Stroke(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    SendKey(W, QEvent::KeyPress, Key, Mods);
    SendKey(W, QEvent::KeyRelease, Key, Mods);
}

// A viewer at zoom 100 (page units are surface pixels) over pages of 612 × 792 points.
struct TPagesRig : TViewerRig {
    explicit TPagesRig(int Pages = 3, TqvViewerMode Mode = vmSelect)
    {
        // The size and pages come first, then the zoom type and the mode. At actual size a page is
        // 816 × 1056 pixels, so the client of 500 × 400 shows a part of it and there is room to
        // scroll both ways.
        SetClientSize(500, 400);
        EXPECT_TRUE(Open(PagesPdf(SamePages(size_t(Pages), 612, 792))));
        Viewer->SetZoomType(sztActualSize);
        Viewer->SetViewerMode(Mode);
    }
    // Null when the page has no surface at the moment, hence the assertions on the result before
    // it is used. Look it up again after scrolling or zooming rather than keep an old pointer.
    TqvPageSurface* Surface(int Page) { return Viewer->PageManager().GetSurface(Page); }
};

// Follows a drag from the mouse events to the listed region, its overlay and the marquee event.
// The event fires once for each region made.
TEST(ViewerInteraction, SelectionRegionsAndMarqueeEvent)
{
    TPagesRig rig;
    TqvPDFViewer& v = *rig.Viewer;
    std::vector<QString> labels;
    std::vector<TRect> rects;
    // Colour and text come in by reference. The handler sees clAqua and the proposed name, and the
    // colour it writes back becomes the label's colour, checked further down.
    v.OnMarqueeSelect = [&](TqvPDFViewer*, TShiftState, const TRect& R, const QFont&, TColor& Color, QString& Text,
                            TPageIndex Page) {
        EXPECT_EQ(Page, 1);
        EXPECT_EQ(Color, clAqua);
        labels.push_back(Text);
        rects.push_back(R);
        Color = clRed;
    };
    TqvPageSurface* s = rig.Surface(1);
    ASSERT_NE(s, nullptr);
    Drag(s, {20, 30}, {120, 90});
    ASSERT_EQ(v.SelectedRegionsCount(), 1);
    // The list hands out the base type, and the size and start point belong to the derived region,
    // so the cast doubles as a check of what the drag made.
    auto* region = dynamic_cast<TqvSelectedRegion*>(v.SelectedRegions()[0].get());
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->StartPoint(), QPoint(20, 30));
    EXPECT_EQ(region->Width(), 100);
    EXPECT_EQ(region->Height(), 60);
    EXPECT_EQ(region->PageIndex(), 1);
    EXPECT_EQ(region->RegionHighlighter()->geometry(), QRect(20, 30, 100, 60));
    EXPECT_TRUE(region->RegionHighlighter()->isVisible());
    ASSERT_EQ(labels, std::vector<QString>{"Region 1"});
    EXPECT_EQ(rects[0].Left, 20);
    // Bottom is the lower edge, 90, not the height of 60. The snapshot events fill their rectangle
    // differently.
    EXPECT_EQ(rects[0].Bottom, 90);
    EXPECT_EQ(static_cast<TqvRegionSelectionWidget*>(region->RegionHighlighter())->LabelColor(), clRed);

    // Ctrl keeps the earlier region and numbers the next one after it; without Ctrl they go.
    Drag(s, {200, 200}, {260, 240}, Qt::ControlModifier);
    EXPECT_EQ(v.SelectedRegionsCount(), 2);
    EXPECT_EQ(labels.back(), "Region 2");
    Drag(s, {300, 300}, {330, 330});
    EXPECT_EQ(v.SelectedRegionsCount(), 1);
    EXPECT_EQ(labels.back(), "Region 1");

    // A click without movement lists nothing and fires no marquee event.
    const size_t events = labels.size();
    Click(s, {50, 50});
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
    EXPECT_EQ(labels.size(), events);
}

// The activity event speaks in page units whatever the zoom, so a handler need not know the zoom
// to place what it is told.
TEST(ViewerInteraction, MouseActivityReportsPageUnits)
{
    TPagesRig rig;
    rig.Viewer->SetZoom(200);
    struct TSeen {
        TqvViewerMouseActivity Activity;
        int X, Y, W, H;
    };
    std::vector<TSeen> seen;
    rig.Viewer->OnMouseActivity = [&](TqvPDFViewer*, TShiftState, TqvViewerMouseActivity A, TPageIndex, int X, int Y,
                                      int W, int H) { seen.push_back({A, X, Y, W, H}); };
    // The change of zoom may have moved the view, so the surface is taken for the page that is
    // current now.
    TqvPageSurface* s = rig.Surface(rig.Viewer->CurrentPageIndex());
    ASSERT_NE(s, nullptr);
    Drag(s, {40, 60}, {240, 160});
    // At least the press, two moves and the release; the exact count is checked below for vmNone.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().Activity, vmaButtonDown);
    EXPECT_EQ(seen[1].Activity, vmaSelecting);
    // At zoom 200 the surface pixels are halved into page units.
    const TSeen& last = seen.back();
    EXPECT_EQ(last.Activity, vmaButtonUp);
    // The release reports the start corner and the size, not the point of release: 40 / 2 = 20 and
    // 60 / 2 = 30, with (240 - 40) / 2 = 100 across and (160 - 60) / 2 = 50 down.
    EXPECT_EQ(last.X, 20);
    EXPECT_EQ(last.Y, 30);
    EXPECT_EQ(last.W, 100);
    EXPECT_EQ(last.H, 50);
    // vmNone only reports.
    rig.Viewer->SetViewerMode(vmNone);
    seen.clear();
    // The first drag has left a region. Comparing with this count shows that vmNone neither adds
    // one nor clears those there.
    const int regions = rig.Viewer->SelectedRegionsCount();
    Drag(s, {10, 10}, {50, 50});
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(rig.Viewer->SelectedRegionsCount(), regions);
}

// Drags up and to the left, against the usual direction, so that the corners have to be put in
// order. The region ends up in the highlight list, not among the selected ones.
TEST(ViewerInteraction, HighlightToolListsSelectedRegionsAmongHighlights)
{
    TPagesRig rig(3, vmHighlight);
    TqvPDFViewer& v = *rig.Viewer;
    TqvPageSurface* s = rig.Surface(1);
    ASSERT_NE(s, nullptr);
    SendMouse(s, QEvent::MouseButtonPress, {120, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, {60, 40}, Qt::NoButton, Qt::LeftButton);
    // The live preview follows the drag, whichever way it goes.
    EXPECT_TRUE(v.HighlightPreviewShown());
    // From (120, 100) to (60, 40) the rectangle starts at the smaller corner and is 60 in both
    // directions.
    EXPECT_EQ(v.MarqueeRect(s), QRect(60, 40, 60, 60));
    // The release lies beyond the last move. The region must end at (20, 10), so its rectangle is
    // taken from the release point, not from the last preview.
    SendMouse(s, QEvent::MouseButtonRelease, {20, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(v.HighlightPreviewShown());
    EXPECT_TRUE(v.MarqueeRect(s).isNull());
    ASSERT_EQ(v.HighlightedRegions().size(), 1u);
    auto* region = dynamic_cast<TqvSelectedRegion*>(v.HighlightedRegions()[0].get());
    ASSERT_NE(region, nullptr);
    EXPECT_FALSE(region->Interactive());
    EXPECT_EQ(region->HighlightColor(), clYellow);
    // Not interactive: the overlay spans the ordered corners.
    EXPECT_EQ(region->RegionHighlighter()->geometry(), QRect(20, 10, 100, 90));
    // A further press keeps the highlights (no Ctrl needed); a click adds none.
    Click(s, {300, 300});
    EXPECT_EQ(v.HighlightedRegions().size(), 1u);
    v.ClearAllRegions();
    EXPECT_TRUE(v.HighlightedRegions().empty());
}

// The rubber band and the highlight preview are painted by the surface from the gesture state,
// and leave nothing behind.
TEST(ViewerInteraction, BandAndPreviewArePaintedDuringTheDrag)
{
    // A new rig for each mode, so that no region or gesture state of the first pass shows up in
    // the pictures of the second.
    for (TqvViewerMode mode : {vmSelect, vmHighlight}) {
        SCOPED_TRACE(int(mode));
        TPagesRig rig(2, mode);
        rig.Show();
        TqvPageSurface* s = rig.Surface(1);
        ASSERT_NE(s, nullptr);
        SendMouse(s, QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(s, QEvent::MouseMove, {140, 100}, Qt::NoButton, Qt::LeftButton);
        // Grabbed while the button is still down, the one time the band or the preview exists.
        const QImage during = s->grab().toImage();
        if (mode == vmSelect) {
            // A dotted outline: some dark pixels on the top edge, none inside.
            int dark = 0;
            // Walks the band's top edge from x 40 to 139. The outline is dotted, so part of the
            // 100 pixels must be dark, not all of them.
            for (int x = 40; x < 140; ++x)
                dark += qGray(during.pixel(x, 40)) < 100;
            EXPECT_GT(dark, 20);
            // (90, 70) is the middle of the band between (40, 40) and (140, 100), away from its
            // outline.
            EXPECT_EQ(during.pixel(90, 70), qRgb(255, 255, 255));
        } else {
            // Multiplied over the white page: the highlight colour itself.
            EXPECT_EQ(during.pixel(90, 70), qRgb(255, 255, 0));
            // Just outside the dragged corner, so the preview must not reach this point.
            EXPECT_EQ(during.pixel(150, 110), qRgb(255, 255, 255));
        }
        SendMouse(s, QEvent::MouseButtonRelease, {140, 100}, Qt::LeftButton, Qt::NoButton);
        // The region made takes over: a tint of its colour over the white page.
        const QImage made = s->grab().toImage();
        // Multiplying over white leaves the region's own colour: 166, 202, 240 is clSkyBlue, the
        // default for selected regions, and 255, 255, 0 is clYellow.
        EXPECT_EQ(made.pixel(90, 70), mode == vmSelect ? qRgb(166, 202, 240) : qRgb(255, 255, 0));
        if (mode == vmSelect)
            rig.Viewer->ClearSelectedRegions();
        else
            rig.Viewer->ClearHighlightRegions();
        // The corner and the middle are white again once the region is cleared, so neither the
        // outline nor the tint has been left on the page.
        const QImage after = s->grab().toImage();
        EXPECT_EQ(after.pixel(40, 40), qRgb(255, 255, 255));
        EXPECT_EQ(after.pixel(90, 70), qRgb(255, 255, 255));
    }
}

// Events on an overlay are reported for its region rather than for the page, and this works in
// hand mode too.
TEST(ViewerInteraction, RegionOverlaysReportTheirMouse)
{
    TPagesRig rig(3, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    int tag = 7;
    // The address of tag is passed through untouched and comes back in the event; the pointer is
    // compared, not the value 7.
    v.HighlightRegion(TRect{10, 10, 110, 60}, 1, "hint", clRed, true, &tag, false);
    std::vector<TqvViewerMouseActivity> seen;
    TqvRegion* reported = nullptr;
    v.OnRegionMouseActivity = [&](TqvPDFViewer*, TShiftState, TqvViewerMouseActivity A, TPageIndex Page, int X, int Y,
                                  TqvRegion* R, void* Obj) {
        EXPECT_EQ(Page, 1);
        // Positions count from the overlay's own corner: the overlay starts at (10, 10) on the
        // page, yet a press at (5, 6) in it is reported as 5 and 6, not 15 and 16.
        EXPECT_EQ(X, 5);
        EXPECT_EQ(Y, 6);
        EXPECT_EQ(Obj, &tag);
        reported = R;
        seen.push_back(A);
    };
    TqvHighlightWidget* overlay = v.HighlightedRegions()[0]->RegionHighlighter();
    ASSERT_EQ(overlay->parentWidget(), rig.Surface(1));
    EXPECT_EQ(v.HighlightedRegions()[0]->Hint(), QString("hint"));
    SendMouse(overlay, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(overlay, QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::LeftButton);
    SendMouse(overlay, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
    // One report for each event sent, in the same order. A move with the button held still counts
    // as moving.
    EXPECT_EQ(seen, (std::vector<TqvViewerMouseActivity>{vmaButtonDown, vmaMoving, vmaButtonUp}));
    EXPECT_EQ(reported, v.HighlightedRegions()[0].get());
}

TEST(ViewerInteraction, SearchHighlightShownAndClearedByAPress)
{
    TPagesRig rig(5, vmSelect);
    TqvPDFViewer& v = *rig.Viewer;
    // Page 4 need not be in view beforehand: the call goes to the page and then shows the
    // rectangle on its surface.
    v.InternalHighlightRegion(TRect{100, 200, 300, 230}, 4, true);
    EXPECT_EQ(v.CurrentPageIndex(), 4);
    // The page manager holds the search highlighter and moves it to the surface that needs it, so
    // its parent tells where it is shown.
    TqvHighlightWidget* h = v.PageManager().SearchHighlighter();
    ASSERT_EQ(h->parentWidget(), rig.Surface(4));
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->geometry(), QRect(100, 200, 200, 30));
    // Scrolled near the top of the view.
    EXPECT_LE(rig.Surface(4)->y() + 200, 40);
    // The press is well away from the highlighted rectangle, so it is a press on the page that
    // clears the search, not one on the overlay.
    Click(rig.Surface(4), {10, 10});
    EXPECT_FALSE(v.PageManager().ShowSearchRegion());
    EXPECT_NE(h->parentWidget(), rig.Surface(4));
}

TEST(ViewerInteraction, ZoomToolClicks)
{
    TPagesRig rig(3, vmZoom);
    TqvPDFViewer& v = *rig.Viewer;
    int zoomEvents = 0;
    v.OnZoomChange = [&](TqvPDFViewer*, double) { ++zoomEvents; };
    // The cases share one viewer and run in order: 100 goes to 150, back to 100, and stays there
    // for the right button. Fit width is 488 / 816, about 60 %, so no fit zoom lies between these
    // rungs.
    const struct {
        Qt::KeyboardModifiers Mods;
        Qt::MouseButton Button;
        double Expected;
    } cases[] = {
        {Qt::NoModifier, Qt::LeftButton, 150},   // one step in
        {Qt::ControlModifier, Qt::LeftButton, 100}, // one step out
        {Qt::NoModifier, Qt::RightButton, 100},  // only the left button zooms
    };
    for (const auto& c : cases) {
        zoomEvents = 0;
        // Taken again in each round, because the zoom step before it may have changed the page and
        // its surface.
        TqvPageSurface* s = rig.Surface(v.CurrentPageIndex());
        ASSERT_NE(s, nullptr);
        SendMouse(s, QEvent::MouseButtonPress, {50, 50}, c.Button, c.Button, c.Mods);
        SendMouse(s, QEvent::MouseButtonRelease, {50, 50}, c.Button, Qt::NoButton, c.Mods);
        EXPECT_DOUBLE_EQ(v.Zoom(), c.Expected);
        EXPECT_GE(zoomEvents, c.Button == Qt::LeftButton ? 1 : 0);
    }
    // The zoom tool goes through the same press and release as the select tool but must list no
    // region.
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
}

TEST(ViewerInteraction, WheelScrollsOrZooms)
{
    TPagesRig rig(3, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    TqvPageSurface* s = rig.Surface(1);
    const int before = v.VScrollPos();
    // This event goes to the page surface and the second one to the viewport. Both have to reach
    // the viewer, as the pointer can be over either. A delta of -120 scrolls down by 120.
    QWheelEvent down(QPointF(20, 20), s->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &down);
    EXPECT_EQ(v.VScrollPos(), before + 120);
    QWheelEvent zoom(QPointF(20, 20), v.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.viewport(), &zoom);
    EXPECT_DOUBLE_EQ(v.Zoom(), 150);
}

TEST(ViewerInteraction, HandDragScrolls)
{
    TPagesRig rig(3, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    TqvPageSurface* s = rig.Surface(1);
    // Starts away from the top, since dragging down scrolls towards 0 and would otherwise have
    // nowhere to go.
    v.SetVScrollPos(300);
    SendMouse(s, QEvent::MouseButtonPress, {100, 400}, Qt::LeftButton, Qt::LeftButton);
    // The closed hand comes with the press itself, before any movement.
    EXPECT_EQ(s->cursor().shape(), Qt::ClosedHandCursor);
    // Dragging down twice: the second move scrolls back by the first's distance.
    SendMouse(s, QEvent::MouseMove, {100, 410}, Qt::NoButton, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, {100, 420}, Qt::NoButton, Qt::LeftButton);
    // 300 has become 290: the two moves to 410 and 420 have scrolled by 10 in all, not by 20.
    EXPECT_EQ(v.VScrollPos(), 290);
    // Moves of 2 pixels or less do not scroll.
    SendMouse(s, QEvent::MouseMove, {100, 422}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(v.VScrollPos(), 290);
    SendMouse(s, QEvent::MouseButtonRelease, {100, 422}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(s->cursor().shape(), Qt::OpenHandCursor);
}

// Runs each shortcut from the same starting point, page 2 of 4 at actual size, so that both
// directions have room. Shift with an arrow goes to the first or last page, which is why the
// document has a fourth page: on page 3, next and last would be the same.
TEST(ViewerInteraction, ShortcutsActOnRelease)
{
    struct TCase {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        std::function<void(TqvPDFViewer&, int)> Check; // the viewer and page 2's scroll position
    };
    const std::vector<TCase> cases = {
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, [](TqvPDFViewer& v, int) { EXPECT_DOUBLE_EQ(v.Zoom(), 150); }},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, [](TqvPDFViewer& v, int) { EXPECT_DOUBLE_EQ(v.Zoom(), 75); }},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.ZoomType(), sztFitWidth); }},
        {"Ctrl+keypad 3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier,
         [](TqvPDFViewer& v, int) { EXPECT_EQ(v.ZoomType(), sztFitPage); }},
        {"Ctrl+1 after Ctrl+2", Qt::Key_1, Qt::ControlModifier,
         [](TqvPDFViewer& v, int) { EXPECT_EQ(v.ZoomType(), sztActualSize); }},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.CurrentPageIndex(), 3); }},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.CurrentPageIndex(), 1); }},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.CurrentPageIndex(), 4); }},
        {"Ctrl+Shift+Down", Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier,
         [](TqvPDFViewer& v, int) { EXPECT_EQ(v.CurrentPageIndex(), 4); }},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.CurrentPageIndex(), 1); }},
        {"Down", Qt::Key_Down, Qt::NoModifier, [](TqvPDFViewer& v, int Pos) { EXPECT_EQ(v.VScrollPos(), Pos + 40); }},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, [](TqvPDFViewer& v, int Pos) { EXPECT_EQ(v.VScrollPos(), Pos - 40); }},
        {"Right", Qt::Key_Right, Qt::NoModifier, [](TqvPDFViewer& v, int) { EXPECT_EQ(v.HScrollPos(), 40); }},
    };
    // A new rig for each case keeps the zoom or page left by one shortcut out of the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPagesRig rig(4, vmHand);
        TqvPDFViewer& v = *rig.Viewer;
        // The rig already stands at actual size, so Ctrl+1 would pass without doing anything. Fit
        // width first makes the change visible.
        if (std::string(c.Name) == "Ctrl+1 after Ctrl+2")
            v.SetZoomType(sztFitWidth);
        v.GoToPage(2, 0, 0);
        // Taken after the jump to page 2. The arrow cases compare with it, one line being 40
        // pixels.
        const int pos = v.VScrollPos();
        const double zoom = v.Zoom();
        EXPECT_EQ(v.CurrentPageIndex(), 2);
        QWidget* target = rig.Surface(2);
        ASSERT_NE(target, nullptr);
        // The keys are sent to the page surface, which must pass them to the viewer.
        SendKey(target, QEvent::KeyPress, c.Key, c.Mods);
        // Nothing happens on the press.
        EXPECT_DOUBLE_EQ(v.Zoom(), zoom);
        EXPECT_EQ(v.VScrollPos(), pos);
        SendKey(target, QEvent::KeyRelease, c.Key, c.Mods);
        c.Check(v, pos);
    }
}

// The viewer remembers the modifiers at the press and uses them at the release. Without that,
// letting go of Ctrl a moment before the key would lose the shortcut, and a late Shift would turn
// one key into another.
TEST(ViewerInteraction, ShortcutsTakeTheModifiersOfThePress)
{
    struct TCase {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Press, Release;
        std::function<void(TqvPDFViewer&)> Check;
    };
    const TCase cases[] = {
        // The modifier let go a moment before the key.
        {"Ctrl up first", Qt::Key_1, Qt::ControlModifier, Qt::NoModifier,
         [](TqvPDFViewer& v) { EXPECT_EQ(v.ZoomType(), sztActualSize); }},
        {"Shift up first", Qt::Key_Down, Qt::ShiftModifier, Qt::NoModifier,
         [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 4); }},
        // A modifier pressed while the key is down does not make a shortcut of it.
        {"Shift down late", Qt::Key_PageDown, Qt::NoModifier, Qt::ShiftModifier,
         [](TqvPDFViewer& v) { EXPECT_EQ(v.CurrentPageIndex(), 3); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPagesRig rig(4, vmHand);
        TqvPDFViewer& v = *rig.Viewer;
        // Fit width makes the Ctrl+1 case a real change. The other two cases depend on the page
        // alone.
        v.SetZoomType(sztFitWidth);
        v.GoToPage(2, 0, 0);
        QWidget* target = rig.Surface(2);
        ASSERT_NE(target, nullptr);
        SendKey(target, QEvent::KeyPress, c.Key, c.Press);
        // The modifiers differ from those of the press, so the outcome shows which of the two
        // counted.
        SendKey(target, QEvent::KeyRelease, c.Key, c.Release);
        c.Check(v);
    }
}

TEST(ViewerInteraction, AutoRepeatPairActsOnce)
{
    TPagesRig rig(6, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    QWidget* s = rig.Surface(1);
    // Held key: a press, then repeat release/press pairs, then the real release.
    SendKey(s, QEvent::KeyPress, Qt::Key_PageDown);
    // Flagged as auto-repeat, so this release is not the user letting go. Were it taken for one, a
    // held key would turn a page with each repeat.
    SendKey(s, QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, true);
    SendKey(s, QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, true);
    EXPECT_EQ(v.CurrentPageIndex(), 1);
    // The one true release, and the one page turned for the whole sequence: from 1 to 2.
    SendKey(s, QEvent::KeyRelease, Qt::Key_PageDown);
    EXPECT_EQ(v.CurrentPageIndex(), 2);
}

TEST(ViewerInteraction, HomeAndEndFirePageChange)
{
    TPagesRig rig(4, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    std::vector<int> pages;
    v.OnPageChange = [&](TqvPDFViewer*, TPageIndex P) { pages.push_back(P); };
    // The view is already on page 1, and the event is still expected: Home reports the page even
    // when nothing moves.
    Stroke(rig.Surface(1), Qt::Key_Home);
    EXPECT_EQ(pages, std::vector<int>{1});
    pages.clear();
    // The surface of the current page is looked up at the time of the key, as the page decides
    // which one exists.
    Stroke(v.PageManager().GetSurface(v.CurrentPageIndex()), Qt::Key_End);
    // Once for the change, once more after it.
    EXPECT_EQ(pages, (std::vector<int>{4, 4}));
}

TEST(ViewerInteraction, CtrlInZoomModeShowsZoomOutCursor)
{
    TPagesRig rig(2, vmZoom);
    TqvPageSurface* s = rig.Surface(1);
    // Both cursors are bitmap cursors, so their shapes cannot tell them apart and the pictures are
    // compared instead.
    const QPixmap plus = s->cursor().pixmap();
    SendKey(s, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_NE(s->cursor().pixmap().toImage(), plus.toImage());
    // The release carries no modifier, as the key going up is Ctrl itself, and the first picture
    // must come back.
    SendKey(s, QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(s->cursor().pixmap().toImage(), plus.toImage());
}

TEST(ViewerInteraction, DefaultMenuModesAreExclusiveAndFollowTheMode)
{
    TPagesRig rig(2, vmHand);
    TqvPDFViewer& v = *rig.Viewer;
    TqvPageSurface* s = rig.Surface(1);
    QMenu* menu = s->PopupMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QString("-") : a->text());
    // The order matters beyond this check: the actions are picked by position below and in the
    // reset test, separators included.
    EXPECT_EQ(captions, (QStringList{"Select Tool", "Hand Tool", "Zoom Tool", "Snapshot Tool", "Highlight Tool", "-",
                                     "Reset Viewer", "Rotate Clockwise", "Zoom in", "Zoom out", "-", "Print",
                                     "Export to Image"}));
    menu->actions()[3]->trigger(); // Snapshot Tool
    EXPECT_EQ(v.ViewerMode(), vmSnapshot);
    int checked = 0;
    // The first five entries are the modes. Counting their marks shows that choosing one has taken
    // the mark off the one before.
    for (int i = 0; i < 5; ++i)
        checked += menu->actions()[i]->isChecked();
    EXPECT_EQ(checked, 1);
    // Changed elsewhere: the next press puts the marks right.
    v.SetViewerMode(vmZoom);
    // The mode is zoom by now but the menu still marks the snapshot tool: setting the mode does
    // not update menus that exist.
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    // The right button is the one that brings the menu up, so the marks have to be right by the
    // end of this press.
    SendMouse(s, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    SendMouse(s, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    EXPECT_FALSE(menu->actions()[3]->isChecked());

    // An application's menu is never touched.
    QMenu app;
    QAction* item = app.addAction("Mine");
    item->setCheckable(true);
    // The item imitates the viewer's own zoom entry, checkable and with the current mode as its
    // data, so it would be marked if the viewer went by data alone.
    item->setData(int(vmZoom));
    v.SetPopupMenu(&app);
    v.UpdateWidgets(false);
    ASSERT_EQ(s->PopupMenu(), &app);
    SendMouse(s, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    SendMouse(s, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(item->isChecked());
    // Gives the menu back before it goes: app is declared after the rig and so is destroyed first.
    v.SetPopupMenu(nullptr);
}

// Changes the three things the item resets, a region, the zoom and the rotation, then checks each
// of them.
TEST(ViewerInteraction, ResetViewerItem)
{
    TPagesRig rig(2, vmSelect);
    TqvPDFViewer& v = *rig.Viewer;
    Drag(rig.Surface(1), {10, 10}, {60, 60});
    v.SetZoom(200);
    v.RotateClockwise90();
    QMenu* menu = v.getDefaultMenu();
    // Position 6 is "Reset Viewer": five modes come first and a separator takes position 5.
    menu->actions()[6]->trigger();
    EXPECT_EQ(v.SelectedRegionsCount(), 0);
    EXPECT_DOUBLE_EQ(v.Zoom(), 100);
    EXPECT_EQ(v.RotationAngle(), ra0);
}

// ---- Snapshots against the corpus ----

QImage Crop(const std::string& File, QRect R, const std::string& Dir)
{
    // Renders page 1 with pdftoppm at 96 dpi and cuts R out with convert, giving a picture made
    // without the viewer. The first name has no ending because pdftoppm adds .png itself. If
    // either command fails, the result is a null image.
    const std::string full = Dir + "/full", crop = Dir + "/crop.png";
    if (qvtest::RunCommand("pdftoppm -q -r 96 -f 1 -l 1 -singlefile -png " + qvtest::ShellQuote(File) + " " +
                           qvtest::ShellQuote(full)) != 0)
        return {};
    // Width, height and offset in ImageMagick's form: the region used below becomes
    // 360x180+120+130.
    const std::string geometry = std::to_string(R.width()) + "x" + std::to_string(R.height()) + "+" +
                                 std::to_string(R.x()) + "+" + std::to_string(R.y());
    if (qvtest::RunCommand("convert " + qvtest::ShellQuote(full + ".png") + " -crop " + geometry + " +repage " +
                           qvtest::ShellQuote(crop)) != 0)
        return {};
    return QImage(QString::fromStdString(crop));
}

// Takes the same region in both drag directions, compares the two copies with each other and then
// one of them with the independent rendering.
TEST(ViewerInteraction, SnapshotBothWaysCopiesTheSameRegion)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "convert"}));
    const std::string file = qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
    TViewerRig rig;
    rig.SetClientSize(600, 500);
    ASSERT_TRUE(rig.OpenFile(file));
    TqvPDFViewer& v = *rig.Viewer;
    // Actual size gives 96 pixels per inch, the resolution of the reference picture, so both can
    // be compared without scaling.
    v.SetZoomType(sztActualSize);
    v.SetViewerMode(vmSnapshot);
    TqvPageSurface* s = v.PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    QClipboard* clip = QGuiApplication::clipboard();
    const QRect region(120, 130, 360, 180);

    std::vector<TRect> before, after;
    v.BeforeSnapshot = [&](TqvPDFViewer*, TPageIndex P, const TRect& R, bool&) {
        EXPECT_EQ(P, 1);
        before.push_back(R);
    };
    v.AfterSnapshot = [&](TqvPDFViewer*, TPageIndex, const TRect& R, bool&) { after.push_back(R); };
    // Emptied before each drag, so that an image found afterwards can only come from that drag.
    clip->clear();
    // The far corner is (480, 310), the origin plus the full size. QRect's own bottom right corner
    // lies one pixel short of that.
    Drag(s, region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
    const QImage forward = clip->image();
    clip->clear();
    Drag(s, region.topLeft() + QPoint(region.width(), region.height()), region.topLeft());
    const QImage backward = clip->image();
    ASSERT_EQ(before.size(), 2u);
    // Left and Top the origin, Right and Bottom the size, either way.
    for (const TRect& r : before) {
        EXPECT_EQ(r.Left, 120);
        EXPECT_EQ(r.Top, 130);
        EXPECT_EQ(r.Right, 360);
        EXPECT_EQ(r.Bottom, 180);
    }
    EXPECT_EQ(after.size(), 2u);
    ASSERT_EQ(forward.size(), QSize(360, 180));
    // Brought to one pixel format first, as images that look alike but are stored differently do
    // not compare equal.
    EXPECT_EQ(forward.convertToFormat(QImage::Format_RGB32), backward.convertToFormat(QImage::Format_RGB32));
    // A snapshot lists no region.
    EXPECT_EQ(v.SelectedRegionsCount(), 0);

    const std::string dir = qvtest::MakeTempDir();
    const QImage expected = Crop(file, region, dir);
    ASSERT_FALSE(expected.isNull());
    const qvtest::InkAgreement ink = qvtest::CompareInk(expected, forward);
    ASSERT_TRUE(ink.Ok);
    // Asks for a fair amount of ink in the reference, since two nearly empty pictures would agree
    // without proving anything.
    EXPECT_GT(ink.ExpectedInk, 500);
    // Checked in both directions: one share falls when the snapshot has ink the reference lacks,
    // the other when it misses some.
    EXPECT_GE(ink.OursCovered, 0.95);
    EXPECT_GE(ink.ExpectedCovered, 0.95);

    // A handler that takes the snapshot over stops the copy; the after event still comes.
    v.BeforeSnapshot = [](TqvPDFViewer*, TPageIndex, const TRect&, bool& Handled) { Handled = true; };
    bool afterHandled = false;
    v.AfterSnapshot = [&](TqvPDFViewer*, TPageIndex, const TRect&, bool& Handled) { afterHandled = Handled; };
    clip->clear();
    Drag(s, {10, 10}, {50, 50});
    // The clipboard was emptied and nothing was put back, so the handler's answer stopped the
    // copy. The after event receives the same answer in its own flag.
    EXPECT_TRUE(clip->image().isNull());
    EXPECT_TRUE(afterHandled);
}

// ---- Output ----

std::string ImageSize(const std::string& Path)
{
    // Asks identify for width and height as text, such as "794 1123". Its error messages are
    // thrown away, so a missing file shows up as a text that does not match.
    std::string out;
    qvtest::RunCommand("identify -format '%w %h' " + qvtest::ShellQuote(Path) + " 2>/dev/null", &out);
    return out;
}

TEST(ViewerInteraction, ExportToImageFilesAtScreenSize)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"identify", "tiffinfo"}));
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    // Goes to page 2 so that the page number in the written names is the current page, not merely
    // the first.
    rig.Viewer->GoToPage(2, 0, 0);
    const std::string dir = qvtest::MakeTempDir();
    // Stands in for the file dialog during this test: the names pushed to it are the user's
    // answers, used up one for each export.
    qvtest::TScopedRecordingUi ui;
    // The written name is the chosen one with "_", the page number and the ending of the format
    // added. The ending is matched without regard to case, and both JPG and jpeg are written as
    // .jpeg.
    const struct {
        const char* Chosen;
        const char* Written;
        const char* Format;
    } cases[] = {
        {"page.bmp", "page.bmp_2.bmp", "BMP"},
        {"page.jpeg", "page.jpeg_2.jpeg", "JPEG"},
        {"shot.JPG", "shot.JPG_2.jpeg", "JPEG"},
        {"page.tiff", "page.tiff_2.tiff", "TIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        ui->FileNames.push_back(QString::fromStdString(dir + "/" + c.Chosen));
        rig.Viewer->ExportToImage();
        const std::string path = dir + "/" + c.Written;
        EXPECT_EQ(ImageSize(path), "794 1123"); // A4 at 96 dpi
        std::string format;
        qvtest::RunCommand("identify -format '%m' " + qvtest::ShellQuote(path) + " 2>/dev/null", &format);
        // Tests for a prefix: rfind from position 0 finds the name just at the start, so a longer
        // format name or a trailing line end does no harm.
        EXPECT_EQ(format.rfind(c.Format, 0), 0u) << format;
    }
    std::string info;
    ASSERT_EQ(qvtest::RunCommand("tiffinfo " + qvtest::ShellQuote(dir + "/page.tiff_2.tiff") + " 2>&1", &info), 0);
    EXPECT_NE(info.find("Image Width: 794 Image Length: 1123"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 96, 96 pixels/inch"), std::string::npos) << info;
    // Cancelling writes nothing.
    std::string listing;
    qvtest::RunCommand("ls " + qvtest::ShellQuote(dir) + " | wc -l", &listing);
    rig.Viewer->ExportToImage();
    std::string again;
    qvtest::RunCommand("ls " + qvtest::ShellQuote(dir) + " | wc -l", &again);
    EXPECT_EQ(listing, again);
    // A folder that takes no file: the failure is reported, not passed over.
    ui->FileNames.push_back(QString::fromStdString(dir + "/missing/page.bmp"));
    EXPECT_THROW(rig.Viewer->ExportToImage(), std::runtime_error);
}

TEST(ViewerInteraction, SaveToFileWritesACheckedFile)
{
    QV_REQUIRE_CORPUS();
    TqvPDFViewer lonely;
    lonely.SaveToFile("/nonexistent/never.pdf"); // without a document: nothing, no failure
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    const std::string out = qvtest::MakeTempDir() + "/saved.pdf";
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    // The outside check runs where qpdf is installed; the checks on the viewer below it run either
    // way.
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(qvtest::RunCommand("qpdf --check " + qvtest::ShellQuote(out) + " >/dev/null 2>&1"), 0);
    // Reloaded and still shown.
    EXPECT_TRUE(rig.Viewer->Ready());
    EXPECT_EQ(rig.Doc.GetPageCount(), 4);
}

TEST(ViewerInteraction, CurrentViewPictureHoldsTheVisibleParts)
{
    TViewerRig rig;
    rig.SetClientSize(500, 400);
    // The content fills the whole page with black, so in the picture black means page and white
    // means nothing drawn.
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, 612, 792), "0 0 0 rg 0 0 612 792 re f")));
    TqvPDFViewer& v = *rig.Viewer;
    v.SetZoomType(sztActualSize);
    // Hidden widgets have an empty visible region, so the rig has to be shown before the parts in
    // view can be measured.
    rig.Show();
    // Two pages in view: the end of page 1 and the start of page 2.
    v.SetVScrollPos(900);
    QApplication::processEvents();
    QPicture pic = v.GetCurrentViewMetafile();
    const QRect box = pic.boundingRect();
    int visibleRows = 0;
    int widest = 0;
    for (TqvPageSurface* s : v.PageManager().VisiblePages().Items()) {
        const QRect vis = s->visibleRegion().boundingRect();
        if (vis.isEmpty())
            continue;
        // QRect's bottom is the last row itself, hence the 1. It counts from the surface's own
        // top, so page 1 adds about its full height of 1056 although just its last 150 or so rows
        // are in view. The same holds for the width.
        visibleRows += vis.bottom() + 1;
        widest = std::max(widest, vis.right() + 1);
    }
    EXPECT_EQ(box.width(), widest);
    EXPECT_GE(box.height(), visibleRows);
    EXPECT_GT(pic.size(), 0u);
    // Black pages: each visible part is drawn from the picture's top, one below the other, with
    // only the room between them left white.
    QImage played(box.size(), QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        // The scope ends the painter before the image is read.
        QPainter p(&played);
        pic.play(&p);
    }
    EXPECT_EQ(played.pixel(10, 10), qRgb(0, 0, 0));
    // Page 1's visible strip is about 156 rows high and drawn from the top, so row 150 is still
    // black, while row 600 lies in the room before the next part.
    EXPECT_EQ(played.pixel(widest - 2, 150), qRgb(0, 0, 0));
    EXPECT_EQ(played.pixel(10, 600), qRgb(255, 255, 255));
    EXPECT_EQ(played.pixel(10, box.height() - 10), qRgb(0, 0, 0));

    // Without a document there are no surfaces, and the picture comes back empty rather than
    // failing.
    TqvPDFViewer empty;
    EXPECT_TRUE(empty.GetCurrentViewMetafile().boundingRect().isEmpty());
}

} // namespace
