/*
 * Checks a PDF viewer widget through its public calls: defaults, zoom steps, rotation, linking to
 * a document, menus, wheel, cursors and page layout. Many tests open a generated PDF in a rig that
 * pairs one viewer with one document; others use a bare viewer to pin what happens without one.
 * The page manager keeps surfaces for pages near the view, so a test that scrolls away looks a
 * surface up again by page number. Lengths rest on 96 units per inch at zoom 100, so a page of 300
 * points is 400 pixels wide. Client size, zoom and page size together fix the expected numbers;
 * changing one means working out the rest again.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include <string>
#include <vector>

#include "support/ViewerSupport.h"

namespace {

using namespace qv;
using qvtest::PagesPdf;
using qvtest::SamePages;
using qvtest::TViewerRig;

// Pins the state of a viewer that has never had a document. Other tests lean on some of these
// values without setting them, such as the border of 6 in the fit zooms and the grey beside the
// pages.
TEST(ViewerControl, NewViewerDefaults)
{
    TqvPDFViewer v;
    EXPECT_DOUBLE_EQ(v.Zoom(), 100);
    EXPECT_EQ(v.ZoomType(), sztFitWidth);
    // Page numbers count from 1, and the index is already 1 while no document is linked.
    EXPECT_EQ(v.CurrentPageIndex(), 1);
    EXPECT_EQ(v.PageNo(), 1);
    EXPECT_EQ(v.BorderWidth(), 6);
    EXPECT_EQ(v.BorderStyle(), bsNone);
    EXPECT_EQ(v.RotationAngle(), ra0);
    EXPECT_EQ(v.ViewerMode(), vmHand);
    EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(v.width(), 450);
    EXPECT_EQ(v.height(), 300);
    EXPECT_EQ(v.Status(), QString("PDF Viewer loaded Successfully."));
    EXPECT_EQ(v.Version(), QString("5.0.0.779"));
    EXPECT_FALSE(v.Active());
    EXPECT_EQ(v.PDFDocument(), nullptr);
    EXPECT_TRUE(v.InteractiveForms());
    EXPECT_FALSE(v.InteractiveAnnots());
    EXPECT_FALSE(v.AllowImageCopy());
    EXPECT_FALSE(v.BackgroundRendering());
    EXPECT_TRUE(v.AllowFormFilling());
    EXPECT_FALSE(v.HighlightFormFields());
    EXPECT_EQ(v.Color(), clGray);
    EXPECT_EQ(v.SearchHighlightColor(), clGray);
    EXPECT_EQ(v.SelectedRegionColor(), clSkyBlue);
    EXPECT_EQ(v.HighlightRegionColor(), clYellow);
    EXPECT_EQ(v.FormHighlightColor(), TColor(16770269));
    EXPECT_EQ(v.FormTextColor(), TColor(0));
    EXPECT_TRUE(v.Caching().Enabled());
    EXPECT_EQ(v.Caching().DocumentCount(), 10);
    EXPECT_TRUE(v.Caching().FolderPath().empty());
    EXPECT_EQ(v.DisplaySettings().ResDPIEffective(), 96);
    EXPECT_TRUE(v.VertScrollBar().Smooth());
    EXPECT_TRUE(v.VertScrollBar().Tracking());
    EXPECT_EQ(v.HorzScrollBar().Style(), ssHotTrack);
    // Fixed texts ignore writes.
    const QString about = v.About();
    v.SetAbout("x");
    v.SetVersion("x");
    EXPECT_EQ(v.About(), about);
    EXPECT_EQ(v.Version(), QString("5.0.0.779"));
}

// The viewer keeps its status text itself and passes it on to the linked document's event. The
// text set before the open reaches no handler, and the exact comparison also shows that opening
// adds no message of its own.
TEST(ViewerControl, StatusReachesTheDocumentsStatusEvent)
{
    TViewerRig rig;
    std::vector<std::string> got;
    rig.Doc.OnStatusMessage = [&](TqvObject* Sender, const AnsiString& Text) {
        EXPECT_EQ(Sender, &rig.Doc);
        got.push_back(Text);
    };
    rig.Viewer->SetStatus("before");
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, 200, 200))));
    rig.Viewer->SetStatus("after");
    EXPECT_EQ(got, std::vector<std::string>{"after"});
    EXPECT_EQ(rig.Viewer->Status(), QString("after"));
}

TEST(ViewerControl, ZoomLadderStopsAtStandardZooms)
{
    // A page 375 points wide is 500 actual units: in a client 614 wide, fit width is 602 / 500 = 120.4 %.
    TViewerRig rig;
    // The fit zooms leave the border of 6 free on both sides: 614 - 12 = 602 across and 300 - 12 =
    // 288 down.
    rig.SetClientSize(614, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 375, 2000))));
    TqvPDFViewer& v = *rig.Viewer;
    ASSERT_NEAR(v.GetStandardZoomValue(sztFitWidth), 120.4, 1e-9);
    // Starts on a rung of the ladder, so that the first step in lands on 100 and the second on the
    // fit width lying between 100 and 150.
    v.SetZoom(75);
    struct TStep {
        bool In;
        double Zoom;
        TqvStdZoomType Type;
    };
    // Fit page is 288 / 2666.67 = 10.8 %.
    const TStep steps[] = {{true, 100, sztCustom},   {true, 120.4, sztFitWidth}, {true, 150, sztCustom},
                           {false, 120.4, sztFitWidth}, {false, 100, sztCustom}, {false, 75, sztCustom},
                           {false, 50, sztCustom},   {false, 25, sztCustom},     {false, 10.8, sztFitPage},
                           {false, 10, sztCustom},   {true, 10.8, sztFitPage},   {true, 25, sztCustom}};
    // The steps build on one another: each starts from the zoom the one before it left, so the
    // rows cannot be reordered. Landing on a fit value also sets the matching zoom type, and the
    // next step away turns it back to custom. Reaching 100 by a step gives custom too, not actual
    // size.
    for (const TStep& s : steps) {
        EXPECT_TRUE(s.In ? v.ZoomIn() : v.ZoomOut());
        EXPECT_DOUBLE_EQ(v.Zoom(), s.Zoom) << (s.In ? "in" : "out");
        EXPECT_EQ(v.ZoomType(), s.Type) << s.Zoom;
    }
}

// Covers both ends of the ladder, starting on and between rungs. A step beyond the end answers
// False and leaves the zoom alone.
TEST(ViewerControl, ZoomLadderEnds)
{
    struct TCase {
        double Start;
        bool In;
        std::vector<double> Zooms; // after each step; 0 marks a step that answers False
    };
    const TCase cases[] = {
        {2400, true, {3200, 0}},
        {1, false, {1, 1}},   // at exactly 1 the prior step is 1 itself
        {0.5, false, {0.25, 0}},
        {0.3, false, {0.25, 0}},
        {3000, true, {3200, 0}},
        {0.25, true, {1, 5}},
    };
    for (const TCase& c : cases) {
        TqvPDFViewer v; // not ready: the standard zooms equal the zoom, so steps follow the ladder
        v.SetZoom(c.Start);
        for (double z : c.Zooms) {
            // Kept for the steps marked 0. From 2400 the first step gives 3200; the second must
            // answer False with the zoom still at 3200.
            const double before = v.Zoom();
            const bool moved = c.In ? v.ZoomIn() : v.ZoomOut();
            EXPECT_EQ(moved, z != 0) << c.Start;
            EXPECT_DOUBLE_EQ(v.Zoom(), z != 0 ? z : before) << c.Start;
        }
    }
}

// The three arrays are read by the same index: turning all[i] gives clockwise[i] or
// anticlockwise[i]. The clockwise and anticlockwise names stay separate values even for the same
// orientation: from ra0 a turn back gives raACW90, not raCW270, and raACW90 turned back again
// gives raACW180.
TEST(ViewerControl, RotationTables)
{
    const TqvRotationAngle all[] = {ra0, raCW90, raCW180, raCW270, raACW90, raACW180, raACW270};
    const TqvRotationAngle clockwise[] = {raCW90, raCW180, raCW270, ra0, ra0, raACW90, raACW180};
    const TqvRotationAngle anticlockwise[] = {raACW90, ra0, raCW90, raCW180, raACW180, raACW270, ra0};
    for (int i = 0; i < 7; ++i) {
        TqvPDFViewer v;
        v.SetRotationAngle(all[i]);
        EXPECT_EQ(v.RotateClockwise90(), clockwise[i]) << i;
        // The clockwise turn above has changed the angle, so the start is set again before turning
        // the other way.
        v.SetRotationAngle(all[i]);
        EXPECT_EQ(v.RotateAntiClockwise90(), anticlockwise[i]) << i;
    }
    TqvPDFViewer v;
    std::vector<TqvRotationAngle> turns;
    // Four quarter turns on one viewer come back to ra0, which shows that each turn starts from
    // the stored angle.
    for (int i = 0; i < 4; ++i)
        turns.push_back(v.RotateClockwise90());
    EXPECT_EQ(turns, (std::vector<TqvRotationAngle>{raCW90, raCW180, raCW270, ra0}));
}

// Activation is refused without a document and also with one that has nothing loaded. It is not
// remembered either: after the load the test has to ask again.
TEST(ViewerControl, ActivationNeedsALoadedDocument)
{
    TqvPDFViewer v;
    v.SetActive(true);
    EXPECT_FALSE(v.Active());
    // Without a document: Next and Last do nothing, First, Prior and GoToPage only store.
    v.SetCurrentPageIndex(4);
    v.Next();
    v.Last();
    EXPECT_EQ(v.CurrentPageIndex(), 4);
    EXPECT_FALSE(v.IsLast());
    v.Prior();
    EXPECT_EQ(v.CurrentPageIndex(), 3);
    v.First();
    EXPECT_EQ(v.CurrentPageIndex(), 1);
    EXPECT_TRUE(v.IsFirst());

    TqvPDFDocument unloaded;
    v.SetPDFDocument(&unloaded);
    v.SetActive(true);
    EXPECT_FALSE(v.Active());
    ASSERT_TRUE(qvtest::LoadPdf(unloaded, PagesPdf(SamePages(2, 200, 200))));
    v.SetActive(true);
    EXPECT_TRUE(v.Active());
    EXPECT_FALSE(v.PageManager().VisiblePages().Items().empty());
    v.SetActive(false);
    EXPECT_FALSE(v.Active());
    EXPECT_TRUE(v.PageManager().VisiblePages().Items().empty());
    // Deactivating also takes the scroll ranges down to 0, so no stale range outlives the pages it
    // was computed for.
    EXPECT_EQ(v.VertScrollBar().Range(), 0);
    EXPECT_EQ(v.HorzScrollBar().Range(), 0);
    // Unlinks while both objects are alive. The document is declared after the viewer and is
    // therefore destroyed before it.
    v.SetPDFDocument(nullptr);
}

TEST(ViewerControl, DocumentMessages)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, 300, 400))));
    TqvPDFViewer& v = *rig.Viewer;
    v.SetZoom(80);
    // The zoom and page are set before the handlers go in, so the log holds just what the reload
    // causes.
    v.GoToPage(2, 0, 0);
    std::vector<std::string> log;
    v.OnChange = [&](QObject*) { log.push_back("change"); };
    v.OnPageChange = [&](TqvPDFViewer*, TPageIndex p) { log.push_back("page " + std::to_string(p)); };
    v.OnZoomChange = [&](TqvPDFViewer*, double z) { log.push_back("zoom " + std::to_string(int(z))); };

    // A reload while active lays the pages out again; the zoom did not change.
    ASSERT_TRUE(qvtest::LoadPdf(rig.Doc, PagesPdf(SamePages(5, 300, 400))));
    // The order of the events is part of the check. The zoom event comes although the value is
    // still 80, and the page reported is the one shown before the reload, not page 1.
    EXPECT_EQ(log, (std::vector<std::string>{"zoom 80", "change", "page 2", "change"}));
    EXPECT_EQ(v.PageManager().PageProps().size(), 5u);

    // While inactive the loaded message changes nothing.
    v.SetActive(false);
    log.clear();
    ASSERT_TRUE(qvtest::LoadPdf(rig.Doc, PagesPdf(SamePages(2, 300, 400))));
    EXPECT_TRUE(log.empty());
    // The page list still describes the earlier five pages although the document now has two; the
    // layout is not redone while the viewer is inactive.
    EXPECT_EQ(v.PageManager().PageProps().size(), 5u);
    EXPECT_TRUE(v.PageManager().VisiblePages().Items().empty());

    // The closed message unlinks the viewer.
    v.SetActive(true);
    // The message is delivered by hand, so the document itself is still alive here and the
    // unlinking is due to the message alone.
    v.OnDocumentMessage(WM_PDFDOC_CLOSED, &rig.Doc);
    EXPECT_EQ(v.PDFDocument(), nullptr);
    EXPECT_FALSE(v.Active());
    EXPECT_TRUE(v.PageManager().VisiblePages().Items().empty());
}

// The inner scope destroys the document while the viewer is still active on it. The viewer must
// drop its pointer at that moment, or its own later calls would go through a dangling one.
TEST(ViewerControl, ADocumentFreedFirstUnlinksTheViewer)
{
    TqvPDFViewer v;
    {
        TqvPDFDocument doc;
        ASSERT_TRUE(qvtest::LoadPdf(doc, PagesPdf(SamePages(2, 200, 200))));
        v.SetPDFDocument(&doc);
        v.SetActive(true);
        EXPECT_TRUE(v.Active());
    }
    EXPECT_EQ(v.PDFDocument(), nullptr);
    EXPECT_FALSE(v.Active());
}

TEST(ViewerControl, MenusBelongToWhoShowsThem)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    // Every call builds a new menu with the viewer as parent, so a caller that asked once per page
    // would pile menus up on the viewer.
    QMenu* a = rig.Viewer->DefaultPopup();
    QMenu* b = rig.Viewer->DefaultPopup();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->parent(), rig.Viewer.get());
    QStringList captions;
    for (QAction* act : a->actions())
        captions << (act->isSeparator() ? "-" : act->text());
    EXPECT_EQ(captions, (QStringList{"Select Tool", "Hand Tool", "Zoom Tool", "Snapshot Tool", "Highlight Tool", "-",
                                     "Reset Viewer", "Rotate Clockwise", "Zoom in", "Zoom out", "-", "Print",
                                     "Export to Image"}));
    EXPECT_TRUE(a->actions()[1]->isChecked()); // the hand tool is the mode

    // Each surface owns its default menu: scrolling through many pages adds no menus to the viewer.
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(30, 300, 300))));
    // Counts direct children, which leaves out menus that hang below a page surface. The starting
    // count is taken after the open, so the menus made above are in it.
    const auto viewerMenus = [&] { return rig.Viewer->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(); };
    const auto before = viewerMenus();
    for (int i = 0; i < 20; ++i)
        rig.Viewer->ScrollDown(300);
    EXPECT_EQ(viewerMenus(), before);
    TqvPageSurface* s = rig.Viewer->PageManager().VisiblePages().Item(0);
    ASSERT_NE(s->PopupMenu(), nullptr);
    EXPECT_NE(s->PopupMenu()->parent(), rig.Viewer.get());
    // The application's menu, when given, goes to every surface.
    QMenu app;
    rig.Viewer->SetPopupMenu(&app);
    // Hands the new menu to the surfaces that already exist; the scroll after it brings in further
    // pages, whose surfaces must get the same menu.
    rig.Viewer->UpdateWidgets(false);
    rig.Viewer->ScrollDown(600);
    for (TqvPageSurface* surface : rig.Viewer->PageManager().VisiblePages().Items())
        EXPECT_EQ(surface->PopupMenu(), &app);
}

// One unit of wheel delta is one pixel of scrolling, with the sign turned round: -240 moves the
// position by +240. With Ctrl a notch is one step of the zoom ladder. Fit width is 388 / 400 = 97
// % here, so it does not come between 100 and 150.
TEST(ViewerControl, WheelScrollsOrZooms)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(10, 300, 400))));
    TqvPDFViewer& v = *rig.Viewer;
    v.SetZoom(100);
    const int pos = v.VScrollPos();
    EXPECT_TRUE(v.DoMouseWheel(Qt::NoModifier, -240, {}));
    EXPECT_EQ(v.VScrollPos(), pos + 240);
    EXPECT_TRUE(v.DoMouseWheel(Qt::ControlModifier, 120, {}));
    EXPECT_DOUBLE_EQ(v.Zoom(), 150);
    EXPECT_TRUE(v.DoMouseWheel(Qt::ControlModifier, -120, {}));
    EXPECT_DOUBLE_EQ(v.Zoom(), 100);
    // Read anew, since the zoom steps may have moved the position. In vmNone the wheel answers
    // False and must leave this value as it is.
    const int zoomed = v.VScrollPos();
    v.SetViewerMode(vmNone);
    EXPECT_FALSE(v.DoMouseWheel(Qt::NoModifier, -120, {}));
    EXPECT_EQ(v.VScrollPos(), zoomed);
}

TEST(ViewerControl, ScrollTipNamesThePageAtTheThumb)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetZoom(100);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(10, 300, 400))));
    // Pages are 533 high with gaps of 6: position 3000 lies in page 6.
    rig.Viewer->Scroll(sbVertical, scTrack, 3000);
    QString tip;
    rig.Viewer->GetScrollTipText(tip);
    EXPECT_EQ(tip, QString("Page: 6"));
    EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 6); // tracking moves the view with the thumb
}

TEST(ViewerControl, ModeCursorsReachTheSurfaces)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, 300, 400))));
    TqvPDFViewer& v = *rig.Viewer;
    const struct {
        TqvViewerMode Mode;
        Qt::CursorShape Shape;
    } cases[] = {{vmSelect, Qt::IBeamCursor}, {vmSnapshot, Qt::CrossCursor}, {vmHand, Qt::OpenHandCursor},
                 {vmZoom, Qt::BitmapCursor}, {vmHighlight, Qt::ArrowCursor}};
    // The cursor has to change on the viewer and on the surfaces already showing. The highlight
    // mode stands last, so its arrow is what must remain once vmNone is set.
    for (const auto& c : cases) {
        v.SetViewerMode(c.Mode);
        EXPECT_EQ(v.cursor().shape(), c.Shape) << c.Mode;
        for (TqvPageSurface* s : v.PageManager().VisiblePages().Items())
            EXPECT_EQ(s->cursor().shape(), c.Shape) << c.Mode;
    }
    v.SetViewerMode(vmNone); // leaves every cursor as it was
    EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(v.ViewerMode(), vmNone);
}

} // namespace

namespace {

TEST(ViewerControl, PagesShowInAColumnOnTheViewersColour)
{
    TViewerRig rig;
    rig.SetClientSize(500, 700);
    rig.Viewer->Caching().SetEnabled(false);
    rig.Show();
    ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    rig.Viewer->SetZoomType(sztFitPage);
    rig.Viewer->ScrollDown(100);
    const QImage shot = rig.Viewer->viewport()->grab().toImage();
    // Setting QV_KEEP_GRABS to a folder keeps the grabbed picture there for looking at by eye.
    if (const char* keep = std::getenv("QV_KEEP_GRABS"))
        shot.save(QString(keep) + "/viewer.png");
    TqvPageManager& m = rig.Viewer->PageManager();
    ASSERT_GE(m.VisiblePages().Count(), 2);
    for (TqvPageSurface* s : m.VisiblePages().Items()) {
        // A page partly scrolled out has bounds beyond the picture. Clipping them keeps the sample
        // points inside it, and strips under 20 pixels high are passed over.
        const QRect g = s->geometry().intersected(shot.rect());
        if (g.height() < 20)
            continue;
        // Paper inside the page's bounds, the viewer's grey beside it.
        EXPECT_EQ(shot.pixel(g.left() + 3, g.top() + 3) & 0xFFFFFF, 0xFFFFFFu) << s->ConnectedPage();
        // The mask drops the alpha byte, and 0x808080 is clGray, the viewer's default colour.
        // Samples lie 3 pixels off the page's edge.
        EXPECT_EQ(shot.pixel(g.left() - 3, g.center().y()) & 0xFFFFFF, 0x808080u) << s->ConnectedPage();
        EXPECT_EQ(shot.pixel(g.right() + 3, g.center().y()) & 0xFFFFFF, 0x808080u) << s->ConnectedPage();
    }
    // Between two pages lies a gap of BorderWidth pixels.
    TqvPageSurface* a = m.VisiblePages().Item(0);
    TqvPageSurface* b = m.VisiblePages().Item(1);
    EXPECT_EQ(b->y() - (a->y() + a->height()), 6);
}

} // namespace

namespace {

// A region is kept in page units, apart from any surface. Its overlay is placed on the page's
// surface when there is one and waits hidden when there is none.
TEST(ViewerControl, HighlightedRegionsFollowTheirPage)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(30, 300, 400))));
    TqvPDFViewer& v = *rig.Viewer;
    // The case needs a page without a surface, so that the region is made before there is anything
    // to show it on.
    ASSERT_EQ(v.PageManager().GetSurface(20), nullptr);
    const int index = v.HighlightRegion(TRect{40, 60, 140, 100}, 20, "hint", clYellow, false, nullptr, true);
    EXPECT_EQ(index, 0);
    TqvHighlightWidget* overlay = v.HighlightedRegions()[0]->RegionHighlighter();
    EXPECT_FALSE(overlay->isVisible());
    v.GoToPage(20, 0, 0);
    TqvPageSurface* s = v.PageManager().GetSurface(20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(overlay->parentWidget(), s);
    // Page units at zoom 50 become half as many surface pixels.
    EXPECT_EQ(overlay->geometry(), QRect(20, 30, 50, 20));
    // The surface goes; the region stays and comes back with a new surface of its page.
    v.GoToPage(1, 0, 0);
    EXPECT_EQ(v.PageManager().GetSurface(20), nullptr);
    // Back under the viewer: Qt deletes child widgets with their parent, so an overlay left on the
    // surface would go with it.
    EXPECT_EQ(overlay->parentWidget(), rig.Viewer.get());
    v.SetZoom(100);
    v.GoToPage(20, 0, 0);
    EXPECT_EQ(overlay->parentWidget(), v.PageManager().GetSurface(20));
    // Worked out again from the page units: at zoom 100 the rectangle 40, 60, 140, 100 is 100 wide
    // and 40 high at its own corner.
    EXPECT_EQ(overlay->geometry(), QRect(40, 60, 100, 40));
    v.ClearAllRegions();
    EXPECT_TRUE(v.HighlightedRegions().empty());
}

} // namespace

namespace {

TEST(ViewerControl, ScrollBarRequestsMoveTheWindowOfPages)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(40, 300, 400))));
    TqvPDFViewer& v = *rig.Viewer;
    for (int i = 0; i < 20; ++i)
        v.Scroll(sbVertical, scPageDown);
    // The scroll bar moves smoothly, so the position is read after the animation has ended; before
    // that, page and surfaces would still be changing.
    QTRY_VERIFY_WITH_TIMEOUT(!v.VertScrollBar().Animating(), 120000);
    const int page = v.PageManager().PageAtScrollPos(v.VScrollPos());
    EXPECT_GT(page, 10);
    EXPECT_EQ(v.CurrentPageIndex(), page);
    EXPECT_NE(v.PageManager().GetSurface(page), nullptr);
    // The surfaces start two pages above the current one, or at page 1 near the top: with page 15
    // current, the first surface shows page 13.
    EXPECT_EQ(v.PageManager().VisiblePages().Item(0)->ConnectedPage(), std::max(1, page - 2));
}

} // namespace
