/*
 * Checks the viewer's layout from the outside: page sizes and tops, surface geometry, scroll
 * ranges, the current page and the zoom. Most tests build a TViewerRig, give it a client size,
 * open a generated PDF and then compare the page manager's properties, the surfaces and the scroll
 * position with figures worked out by hand. Page sizes go in as points and come out as pixels at
 * 96 DPI, so a 612 × 792 page measures 816 × 1056 at zoom 100. Zoom, rotation or page set before
 * the document is opened are stored and take effect when it is laid out, which several tests rely
 * on. The last test applies long runs of mixed operations and checks general rules instead of
 * fixed figures.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/qt/Rounding.h"
#include "support/ViewerSupport.h"

namespace {

using namespace qv;
using qvtest::PagesPdf;
using qvtest::SamePages;
using qvtest::TViewerRig;

// In points, 72 to the inch: 612 / 72 * 96 = 816 and 792 / 72 * 96 = 1056, the pixel sizes
// expected below at zoom 100.
constexpr double kLetterW = 612, kLetterH = 792;

TEST(ViewerLayout, LetterPageAtZoom100PerRotation)
{
    struct TCase {
        TqvRotationAngle Angle;
        double Width, Height;
    };
    const TCase cases[] = {{ra0, 816, 1056}, {raCW90, 1056, 816}, {raCW180, 816, 1056},
                           {raCW270, 1056, 816}, {raACW90, 1056, 816}, {raACW180, 816, 1056}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Angle);
        TViewerRig rig;
        // Wide enough for the turned page with its borders (1056 + 12), so the centring sum below
        // leaves a positive margin in both cases: 192 pixels beside 816 and 72 beside 1056.
        rig.SetClientSize(1200, 500);
        // Needed for fixed figures: a fresh viewer fits pages to the window width, and an explicit
        // zoom makes the type custom. Zoom and angle are both set before Open, so this also proves
        // that stored settings reach the first layout.
        rig.Viewer->SetZoom(100);
        rig.Viewer->SetRotationAngle(c.Angle);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, kLetterW, kLetterH))));
        TqvPageManager& m = rig.Viewer->PageManager();
        ASSERT_EQ(m.PageProps().size(), 1u);
        const TqvPageProperties& p = m.PageProps()[0];
        // The Actual sizes describe the unturned page and stay the same for every angle; Width and
        // Height below are the ones that swap on a quarter turn.
        EXPECT_DOUBLE_EQ(p.ActualWidth, 816);
        EXPECT_DOUBLE_EQ(p.ActualHeight, 1056);
        EXPECT_DOUBLE_EQ(p.Width, c.Width);
        EXPECT_DOUBLE_EQ(p.Height, c.Height);
        EXPECT_DOUBLE_EQ(p.Top, 6);
        // The scroll range is the page plus the default border of 6 on both sides, hence + 12.
        EXPECT_EQ(rig.Viewer->VertScrollBar().Range(), int(c.Height) + 12);
        EXPECT_EQ(rig.Viewer->HorzScrollBar().Range(), int(c.Width) + 12);
        TqvPageSurface* s = m.GetSurface(1);
        ASSERT_NE(s, nullptr);
        // Centred in the window, which is wider than the page column.
        EXPECT_EQ(s->geometry(), QRect((1200 - int(c.Width)) / 2, 6, int(c.Width), int(c.Height)));
        EXPECT_EQ(s->RotationAngle(), c.Angle);
    }
}

TEST(ViewerLayout, PagePointsAndSurfacePixelsConvertBothWays)
{
    struct TCase {
        TqvRotationAngle Angle;
        QPoint Surface;
    };
    // Point (100, 200) of a Letter page at zoom 100 (816 × 1056 actual units).
    const TCase cases[] = {{ra0, {100, 200}},   {raCW90, {856, 100}},  {raACW270, {856, 100}},
                           {raCW180, {716, 856}}, {raCW270, {200, 716}}, {raACW90, {200, 716}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Angle);
        TViewerRig rig;
        rig.SetClientSize(1200, 500);
        rig.Viewer->SetZoom(100);
        rig.Viewer->SetRotationAngle(c.Angle);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, kLetterW, kLetterH))));
        QPoint p(100, 200);
        // The call changes its argument in place as well as returning the result, so p is made
        // anew for each case and checked on the next line.
        EXPECT_EQ(rig.Viewer->GetTransformedPoint(p, 1), c.Surface);
        EXPECT_EQ(p, c.Surface);
        EXPECT_EQ(rig.Viewer->GetOriginalPoint(c.Surface, 1), QPoint(100, 200));
    }
    // At zoom 50 the pixels halve; the rectangle is not reordered.
    TViewerRig rig;
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, kLetterW, kLetterH))));
    // Each of the four values is simply doubled. The third and fourth are smaller than the first
    // and second on purpose: a conversion that sorted the edges would fail here.
    const TRect r = rig.Viewer->GetOriginalRect(TRect{50, 100, 10, 20}, 1);
    EXPECT_EQ(r, (TRect{100, 200, 20, 40}));
}

TEST(ViewerLayout, PageAtScrollPosPicksThePageShowingMore)
{
    TViewerRig rig;
    // At zoom 50 a page is 408 wide, so with its borders it fits in 700 and the view keeps its
    // full height of 300, which the sums below depend on.
    rig.SetClientSize(700, 300);
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, kLetterW, kLetterH))));
    TqvPageManager& m = rig.Viewer->PageManager();
    // Pages are 528 high at 6, 540, 1074.
    struct TCase {
        int Pos;
        int Page;
    };
    // At 380 page 1 still shows 154 rows against 300 - 154 - 6 = 140 for page 2, so it wins; at
    // 390 it is 144 against 150 and page 2 takes over. Positions before the first page or past the
    // last one give the nearest page.
    const TCase cases[] = {{0, 1},    {200, 1},   {380, 1},  {390, 2}, // 534 − pos < 300 − (534 − pos) − 6
                           {534, 2},  {540, 2},   {1074, 3}, {5000, 3}, {-100, 1}};
    for (const TCase& c : cases)
        EXPECT_EQ(m.PageAtScrollPos(c.Pos), c.Page) << c.Pos;

    // Pages of many heights: the bisection answers what a page-by-page walk answers.
    std::vector<std::pair<double, double>> sizes;
    // Heights run from 50 to 449 points without repeating, because 37 and 400 share no factor; a
    // search that assumed equal pages would go wrong.
    for (int i = 0; i < 40; ++i)
        sizes.push_back({300, 50 + (i * 37) % 400});
    TViewerRig mixed;
    mixed.SetClientSize(500, 300);
    mixed.Viewer->SetZoom(100);
    ASSERT_TRUE(mixed.Open(PagesPdf(sizes)));
    TqvPageManager& mm = mixed.Viewer->PageManager();
    const auto& props = mm.PageProps();
    // Starts above the first page, and the step of 7 makes the positions fall at varying places in
    // pages and borders.
    for (int pos = -10; pos < mixed.Viewer->VertScrollBar().Range(); pos += 7) {
        int i = 1;
        // Stops at the first page that ends below pos, so a position inside the border between two
        // pages belongs to the lower one. Past the last page i ends one too high, which the clamp
        // corrects.
        while (i <= int(props.size()) && props[size_t(i - 1)].Top + props[size_t(i - 1)].Height <= pos)
            ++i;
        int r = std::clamp(i, 1, int(props.size()));
        const TqvPageProperties& p = props[size_t(r - 1)];
        // The next page can only win once the top of this one is cut off, and the last page has no
        // next one to yield to.
        if (pos > p.Top && r < int(props.size())) {
            // f is the number of rows still showing of this page; what is left of the view after f
            // and the border of 6 is counted for the next page, even if that page is shorter.
            const int f = Rnd(p.Top + p.Height - pos);
            if (f < mm.ClientHeight() - f - 6)
                ++r;
        }
        ASSERT_EQ(mm.PageAtScrollPos(pos), r) << pos;
    }
}

TEST(ViewerLayout, WindowOfSurfacesFollowsTheView)
{
    TViewerRig rig;
    rig.SetClientSize(500, 400);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(100, kLetterW, kLetterH / 3))));
    TqvPDFViewer& v = *rig.Viewer;
    TqvPageManager& m = v.PageManager();
    // Extra is the number of spare pages kept beyond the view. A failing ASSERT inside leaves only
    // this lambda, so the scrolling steps after it still run.
    auto check = [&](int Extra) {
        const std::vector<int> pages = rig.WindowPages();
        ASSERT_FALSE(pages.empty());
        const int cur = v.CurrentPageIndex();
        // The window starts Extra + 1 pages before the current one: with Extra 1 and current page
        // 10 it begins at 8, and near the start it stops at page 1.
        EXPECT_EQ(pages.front(), std::max(1, cur - Extra - 1));
        for (size_t i = 1; i < pages.size(); ++i)
            ASSERT_EQ(pages[i], pages[i - 1] + 1);
        // Every page reaching into the view has its surface, and at most Extra more follow.
        const int pos = v.VScrollPos();
        // Page tops increase, so the loop leaves the last page whose top lies above the lower edge
        // of the view.
        int lastSeen = cur;
        for (int p = 1; p <= 100; ++p)
            if (m.PageProps()[size_t(p - 1)].Top < pos + m.ClientHeight())
                lastSeen = p;
        EXPECT_GE(pages.back(), std::min(100, lastSeen));
        EXPECT_LE(pages.back(), std::min(100, lastSeen + Extra));
        // The page top is rounded first and the whole-number scroll position subtracted
        // afterwards; rounding the difference could shift surfaces by a pixel against each other
        // while scrolling.
        for (TqvPageSurface* s : m.VisiblePages().Items())
            EXPECT_EQ(s->y(), Rnd(m.PageProps()[size_t(s->ConnectedPage() - 1)].Top) - pos);
    };
    check(5); // after activation
    EXPECT_TRUE(m.VisiblePages().Changed());
    // In fit width a page with its border takes about 216 pixels here, so 173 moves on by at most
    // one page per step, while the 311 used on the way up can pass two.
    for (int step = 0; step < 60; ++step) {
        v.ScrollDown(173);
        check(1);
    }
    v.Last();
    EXPECT_EQ(v.CurrentPageIndex(), 100);
    EXPECT_TRUE(v.IsLast());
    check(1);
    for (int step = 0; step < 40; ++step) {
        v.ScrollUp(311);
        check(1);
    }
    v.First();
    EXPECT_EQ(v.CurrentPageIndex(), 1);
    check(1);
}

TEST(ViewerLayout, GoToPageClampsWhileReadyAndStoresOtherwise)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    // No document is open yet, so there is no page count to clamp to and 7 is kept as asked.
    rig.Viewer->GoToPage(7, 0, 0);
    EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 7);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, kLetterW, kLetterH))));
    EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 3); // the stored page, clamped at activation
    struct TCase {
        int Asked, Got;
    };
    for (const TCase c : {TCase{0, 1}, TCase{2, 2}, TCase{99, 3}, TCase{-5, 1}, TCase{1, 1}}) {
        EXPECT_EQ(rig.Viewer->GoToPage(c.Asked, 0, 0), c.Got) << c.Asked;
        // Holds for the last page too, because a page is about 502 pixels high here against a view
        // of 300, so even page 3 can be scrolled to its top.
        EXPECT_EQ(rig.Viewer->VScrollPos(), rig.Viewer->GetScrollPosFromPageIndex(c.Got)) << c.Asked;
    }
    // A place on the page: its top comes BW below the view's top.
    rig.Viewer->SetZoom(100);
    // At zoom 100 one page unit is one pixel, so the 300 goes into the expected position unscaled.
    rig.Viewer->GoToPage(2, 300, 0);
    EXPECT_EQ(rig.Viewer->VScrollPos(), rig.Viewer->GetScrollPosFromPageIndex(2) + 300 - 6);
}

TEST(ViewerLayout, SetZoomClampsAndKeepsTwoDecimals)
{
    struct TCase {
        double Asked, Stored;
    };
    // The range is 0.25 to 3200, and values inside it are rounded to two decimals.
    const TCase cases[] = {{5000, 3200}, {0.1, 0.25}, {123.456, 123.46}, {33.333, 33.33}, {0.255, 0.26}};
    for (const TCase& c : cases) {
        TViewerRig rig;
        // Small pages keep the surface size limit out of the way: 200 points are about 267 pixels
        // at zoom 100 and about 8533 at 3200, well under 32767.
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 200, 200))));
        rig.Viewer->SetZoom(c.Asked);
        EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), c.Stored) << c.Asked;
        EXPECT_EQ(rig.Viewer->ZoomType(), sztCustom);
    }
    // The same value: only the type becomes custom.
    TViewerRig rig;
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 200, 200))));
    const double fit = rig.Viewer->Zoom();
    int zoomEvents = 0;
    // Attached after Open, so zoom changes made while the document was first laid out are not
    // counted.
    rig.Viewer->OnZoomChange = [&](TqvPDFViewer*, double) { ++zoomEvents; };
    const int pos = rig.Viewer->VScrollPos();
    rig.Viewer->SetZoom(fit);
    EXPECT_EQ(rig.Viewer->ZoomType(), sztCustom);
    EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), fit);
    EXPECT_EQ(zoomEvents, 0);
    EXPECT_EQ(rig.Viewer->VScrollPos(), pos);
}

TEST(ViewerLayout, ZoomIsLimitedToTheLargestSurface)
{
    // A 200-inch page: 19200 pixels at zoom 100.
    const std::string pdf = PagesPdf(SamePages(1, 14400, 14400));
    auto longestSide = [](TqvPageManager& M) { return std::max(Rnd(M.MaxPageWidth()), Rnd(M.MaxPageHeight())); };
    {
        TViewerRig rig;
        rig.Viewer->SetZoom(100);
        ASSERT_TRUE(rig.Open(pdf));
        rig.Viewer->SetZoom(400);
        // 32767 / 19200 is 170.661 percent, and the limit must be cut down to two decimals, not
        // up: 170.66 gives 32766.72, which rounds to 32767, while 170.67 would give 32768.64.
        EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), 170.66);
        EXPECT_LE(longestSide(rig.Viewer->PageManager()), 32767);
        // Guards the other side: a limit far stricter than necessary would pass the check above
        // but fail here.
        EXPECT_GE(longestSide(rig.Viewer->PageManager()), 32760);
        // Already at the limit, so a further step in must not push the surface past it.
        rig.Viewer->ZoomIn();
        EXPECT_LE(longestSide(rig.Viewer->PageManager()), 32767);
    }
    {
        // A zoom stored before the document came is limited when the pages are laid out.
        TViewerRig rig;
        rig.Viewer->SetZoom(3200);
        ASSERT_TRUE(rig.Open(pdf));
        EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), 170.66);
        EXPECT_LE(longestSide(rig.Viewer->PageManager()), 32767);
        // And when the layout grows without a zoom change (a finer display resolution).
        rig.Viewer->DisplaySettings().SetResDPICustom(192);
        EXPECT_LE(longestSide(rig.Viewer->PageManager()), 32767);
        // At 192 DPI the page is 38400 pixels at zoom 100, so the limit falls to about 85.33
        // percent.
        EXPECT_LT(rig.Viewer->Zoom(), 86);
    }
}

TEST(ViewerLayout, ResizeInFitWidthKeepsThePlaceInTheCurrentPage)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(5, kLetterW, kLetterH))));
    TqvPDFViewer& v = *rig.Viewer;
    EXPECT_EQ(v.ZoomType(), sztFitWidth);
    // The borders on both sides come off the width before the division: 388 / 816 gives 47.549,
    // stored as 47.55. The tolerance covers that rounding to two decimals.
    EXPECT_NEAR(v.Zoom(), (400 - 12) / 816.0 * 100, 0.006);
    v.GoToPage(3, 0, 0);
    v.ScrollDown(50);
    ASSERT_EQ(v.CurrentPageIndex(), 3);
    const int offset = v.VScrollPos() - v.GetScrollPosFromPageIndex(3);
    EXPECT_EQ(offset, 50);
    rig.SetClientSize(600, 300);
    EXPECT_EQ(v.ZoomType(), sztFitWidth);
    EXPECT_NEAR(v.Zoom(), (600 - 12) / 816.0 * 100, 0.006);
    EXPECT_EQ(v.CurrentPageIndex(), 3);
    // The offset into the page is kept in pixels and is not scaled with the zoom, although that
    // rises from about 47.55 to 72.06.
    EXPECT_EQ(v.VScrollPos() - v.GetScrollPosFromPageIndex(3), offset);
    // Fit page follows the height too.
    v.SetZoomType(sztFitPage);
    // Here the height decides: 288 / 1056 gives 27.27 percent, far below the 72.06 that the width
    // would allow.
    EXPECT_NEAR(v.Zoom(), (300 - 12) / 1056.0 * 100, 0.006);
}

TEST(ViewerLayout, TurningSquarePagesInFitWidthTurnsTheSurfaces)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    // A square page has the same width after a quarter turn, so neither the zoom nor the page
    // sizes change. The surfaces must still take the new angle, which would be missed if they were
    // updated only on a size change.
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, 300, 300))));
    const double zoom = rig.Viewer->Zoom();
    EXPECT_EQ(rig.Viewer->RotateClockwise90(), raCW90);
    EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), zoom);
    for (TqvPageSurface* s : rig.Viewer->PageManager().VisiblePages().Items())
        EXPECT_EQ(s->RotationAngle(), raCW90);
}

TEST(ViewerLayout, EmptyDocumentsAndEmptyViewersLayOutNothing)
{
    struct TCase {
        const char* Name;
        std::string Pdf;
        int W, H;
        size_t Pages;
    };
    const TCase cases[] = {
        {"no pages", qvtest::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
         400, 300, 0},
        // A box without area counts as absent: such pages are letter size, as the peers show them.
        {"empty boxes", PagesPdf(SamePages(3, 0, 0)), 400, 300, 3},
        {"0x0 viewer", PagesPdf(SamePages(3, kLetterW, kLetterH)), 0, 0, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TViewerRig rig;
        rig.Viewer->resize(c.W, c.H);
        if (!qvtest::LoadPdf(rig.Doc, c.Pdf)) {
            // A document without pages may be refused by the loader; then nothing is shown.
            continue;
        }
        rig.Viewer->SetPDFDocument(&rig.Doc);
        rig.Viewer->SetActive(true);
        TqvPDFViewer& v = *rig.Viewer;
        EXPECT_EQ(v.PageManager().PageProps().size(), c.Pages);
        EXPECT_EQ(v.CurrentPageIndex(), 1);
        if (std::string(c.Name) == "empty boxes")
            EXPECT_EQ(v.PageManager().PageProps()[0].Width, v.PageManager().PageProps()[1].Width);
        else
            EXPECT_DOUBLE_EQ(v.Zoom(), 100); // nothing to fit: the zoom stays
        // From here the calls go through zooming, paging, scrolling, turning and resizing with
        // nothing to show or no room to show it. Page 5 lies past the end in every case, and the
        // last resize leaves the window at 0 × 0.
        v.ZoomIn();
        v.ZoomOut();
        v.SetZoomType(sztFitPage);
        v.GoToPage(5, 10, 10);
        v.Next();
        v.Last();
        v.Prior();
        v.ScrollDown(500);
        v.ScrollRight(500);
        v.RotateClockwise90();
        v.SetBorderWidth(0);
        v.resize(c.W + 1, c.H + 1);
        v.resize(0, 0);
        QString tip;
        v.GetScrollTipText(tip);
        EXPECT_TRUE(tip.startsWith("Page: "));
        (void)v.grab();
        EXPECT_GE(v.CurrentPageIndex(), 1);
        // Without pages the index still rests at 1, hence the max.
        EXPECT_LE(v.CurrentPageIndex(), std::max<int>(1, int(c.Pages)));
        // A fit to a window or page without extent has no usable ratio, so the zoom must come out
        // as a finite number no lower than the minimum.
        EXPECT_TRUE(std::isfinite(v.Zoom()));
        EXPECT_GE(v.Zoom(), 0.25);
    }
}

TEST(ViewerLayout, BorderWidthAndDisplayResolutionRelayOut)
{
    TViewerRig rig;
    rig.SetClientSize(1200, 400);
    rig.Viewer->SetZoom(100);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, kLetterW, kLetterH))));
    TqvPageManager& m = rig.Viewer->PageManager();
    rig.Viewer->SetBorderWidth(10);
    EXPECT_DOUBLE_EQ(m.PageProps()[0].Top, 10);
    EXPECT_DOUBLE_EQ(m.PageProps()[1].Top, 10 + 1056 + 10);
    // The border stands before, between and after the pages, three times for two pages: 2142 in
    // all.
    EXPECT_EQ(rig.Viewer->VertScrollBar().Range(), 10 + 1056 + 10 + 1056 + 10);
    // Half of 96 DPI halves the layout, 816 to 408, while the zoom stays at 100: resolution is a
    // separate factor, and changing it lays the pages out again without a further call.
    rig.Viewer->DisplaySettings().SetResDPICustom(48);
    EXPECT_DOUBLE_EQ(m.PageProps()[0].Width, 408);
    EXPECT_DOUBLE_EQ(rig.Viewer->Zoom(), 100);
}

TEST(ViewerLayout, ZoomStepsKeepThePageInPlace)
{
    // The page shown from its top stays a border below the window's top at every step, in and
    // out, so the page above never comes into view (it would be recorded whole for a strip).
    for (const int border : {6, 0, 20}) {
        SCOPED_TRACE(border);
        TViewerRig rig;
        rig.SetClientSize(900, 700);
        rig.Viewer->SetZoom(100);
        rig.Viewer->SetBorderWidth(border);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, kLetterW, kLetterH))));
        TqvPDFViewer& v = *rig.Viewer;
        v.GoToPage(2, 0, 0);
        auto pageTop = [&](int Page) {
            TqvPageSurface* s = v.PageManager().GetSurface(Page);
            // A missing surface gives a value that no border can equal, so the comparison fails in
            // the normal way instead of reading through a null pointer.
            return s ? s->geometry().top() : INT32_MIN;
        };
        ASSERT_EQ(pageTop(2), border);
        for (const bool in : {true, true, true, false, false}) {
            ASSERT_TRUE(in ? v.ZoomIn() : v.ZoomOut());
            SCOPED_TRACE(v.Zoom());
            EXPECT_EQ(v.CurrentPageIndex(), 2);
            EXPECT_EQ(pageTop(2), border);
            // QRect::bottom() is the last row inside the rectangle, so a page ending exactly at
            // the top of the view gives -1; 0 leaves one row for rounding. Page 1 may also have no
            // surface at all.
            if (TqvPageSurface* above = v.PageManager().GetSurface(1))
                EXPECT_LE(above->geometry().bottom(), 0);
        }
    }
}

} // namespace

namespace {

TEST(ViewerLayout, DisplaySettingsFireOnlyOnChange)
{
    TqvDisplaySettings d;
    int fired = 0;
    d.OnChange = [&] { ++fired; };
    EXPECT_EQ(d.ResDPIEffective(), 96);
    // Both calls set what is already in force, so neither may fire.
    d.SetResDPICustom(96);
    d.SetResDPISource(rsUseCustom);
    EXPECT_EQ(fired, 0);
    d.SetResDPICustom(120);
    EXPECT_EQ(d.ResDPIEffective(), 120);
    d.SetResDPISource(rsUseSystem);
    EXPECT_EQ(d.ResDPIEffective(), 96); // the screen's, pinned at 96 in tests
    // One for 96 to 120 and one for the change of source.
    EXPECT_EQ(fired, 2);
    d.SetResDPISource(rsUseCustom);
    d.SetResDPICustom(0); // kept within 1..32767
    EXPECT_EQ(d.ResDPIEffective(), 1);
    d.SetResDPICustom(1 << 20);
    EXPECT_EQ(d.ResDPIEffective(), 32767);
}

TEST(ViewerLayout, PagePaintEventNamesTheSurfaceAndPage)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    // At this zoom a page is about 133 pixels high, so both pages with their borders take about
    // 284 of the 300 rows.
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 200, 200))));
    std::vector<int> painted;
    rig.Viewer->OnPagePaint = [&](QObject* Sender, QPainter* Canvas, int Page) {
        auto* s = dynamic_cast<TqvPageSurface*>(Sender);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ConnectedPage(), Page);
        EXPECT_NE(Canvas, nullptr);
        painted.push_back(Page);
    };
    // grab() paints the widget at once, without waiting for the event loop, so the list is filled
    // by the time it is compared.
    for (TqvPageSurface* s : rig.Viewer->PageManager().VisiblePages().Items())
        (void)s->grab();
    EXPECT_EQ(painted, (std::vector<int>{1, 2}));
}

} // namespace

namespace {

// Many operations in a fixed pseudo-random order over documents of awkward sizes: the layout's
// invariants hold after each, and nothing overflows (the sanitizers watch).
TEST(ViewerLayout, RandomOperationsKeepTheLayoutSound)
{
    // Extremes side by side: strips of 14400 by 3 points that push against the surface limit in
    // one direction only, a page without area, many pages of a single point, and pages at the
    // limit in both directions.
    const std::vector<std::vector<std::pair<double, double>>> documents = {
        {{612, 792}, {14400, 3}, {3, 14400}, {0, 0}, {612, 792}},
        SamePages(60, 1, 1),
        {{14400, 14400}, {14400, 14400}},
    };
    // A fixed seed repeats the same run each time, so a failing step can be found again. The
    // unsigned type matters: it wraps by definition, where signed overflow would set off the
    // sanitizers.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t Bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very few steps, so they are dropped before
        // the remainder is taken. The result is 0 to Bound - 1.
        return (seed >> 8) % Bound;
    };
    for (const auto& sizes : documents) {
        TViewerRig rig;
        rig.SetClientSize(500, 400);
        ASSERT_TRUE(rig.Open(PagesPdf(sizes)));
        TqvPDFViewer& v = *rig.Viewer;
        TqvPageManager& m = v.PageManager();
        const int count = int(sizes.size());
        // The rig is kept for all steps, so each operation starts from whatever state the earlier
        // ones left.
        for (int step = 0; step < 250; ++step) {
            switch (next(12)) {
            case 0: v.ZoomIn(); break;
            case 1: v.ZoomOut(); break;
            // Gives 0 to 3999.99, reaching past both ends of the allowed range.
            case 2: v.SetZoom(double(next(400000)) / 100.0); break;
            case 3: v.SetZoomType(TqvStdZoomType(next(4))); break;
            // Asks for pages -2 to count + 1, so both ends must be clamped.
            case 4: v.GoToPage(int(next(uint32_t(count + 4))) - 2, int(next(5000)), int(next(5000))); break;
            case 5: v.ScrollDown(int(next(3000))); break;
            case 6: v.ScrollUp(int(next(3000))); break;
            case 7: v.ScrollRight(int(next(3000)) - 1500); break;
            case 8: v.SetRotationAngle(TqvRotationAngle(next(7))); break;
            case 9: rig.SetClientSize(int(next(900)), int(next(900))); break;
            case 10: v.SetBorderWidth(int(next(20))); break;
            case 11: v.DoMouseWheel(next(2) ? Qt::ControlModifier : Qt::NoModifier, int(next(480)) - 240, {}); break;
            }
            ASSERT_GE(v.Zoom(), 0.25);
            ASSERT_LE(v.Zoom(), 3200);
            ASSERT_GE(v.CurrentPageIndex(), 1);
            ASSERT_LE(v.CurrentPageIndex(), count);
            // Page sizes are fractions that are rounded for the surface, so a value just under
            // 32767.5 still gives 32767 pixels.
            ASSERT_LE(std::max(m.MaxPageWidth(), m.MaxPageHeight()), 32767.5);
            const auto& items = m.VisiblePages().Items();
            for (size_t i = 0; i < items.size(); ++i) {
                // The surfaces must cover consecutive pages in ascending order, without gaps or
                // repeats.
                ASSERT_EQ(items[i]->ConnectedPage(), items[0]->ConnectedPage() + int(i));
                const TqvPageProperties& p = m.PageProps()[size_t(items[i]->ConnectedPage() - 1)];
                ASSERT_EQ(items[i]->y(), Rnd(p.Top) - v.VScrollPos());
                ASSERT_EQ(items[i]->height(), Rnd(p.Height));
            }
        }
    }
}

} // namespace
