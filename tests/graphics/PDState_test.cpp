// The graphics state: the page's default CTM, the save/restore chain, CTM and text arithmetic,
// dash and colours of the current state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/GraphicsSupport.h"
#include "core/PDRect.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDDeviceRGBColorSpace.h"
#include "graphics/PDPatternColorSpace.h"
#include "graphics/PDState.h"

using namespace qv;
using namespace qvtest;

namespace {

void ExpectPoint(const TqvPDState& S, double X, double Y, double WantX, double WantY, const std::string& What)
{
    double dx, dy;
    S.Transform(X, Y, dx, dy);
    EXPECT_NEAR(dx, WantX, 1e-9) << What << " x of (" << X << ", " << Y << ")";
    EXPECT_NEAR(dy, WantY, 1e-9) << What << " y of (" << X << ", " << Y << ")";
}

// Frees a whole stack the way its owner does.
void FreeStack(TqvPDState* Top)
{
    Top->SetSavedStateNeeded(false);
    delete Top;
}

} // namespace

TEST(PDState, DefaultsAndPageBox)
{
    TqvPDState none(144, 96, 0, nullptr);
    EXPECT_EQ(none.GetX1(), 0);
    EXPECT_EQ(none.GetY1(), 0);
    EXPECT_EQ(none.GetX2(), 850);
    EXPECT_EQ(none.GetY2(), 1191);
    EXPECT_DOUBLE_EQ(none.GetPageWidth(), 850 * 2.0);
    EXPECT_DOUBLE_EQ(none.GetPageHeight(), 1191 * 96 / 72.0);
    EXPECT_EQ(none.GetLineWidth(), 1.0);
    EXPECT_EQ(none.GetMiterLimit(), 10.0);
    EXPECT_EQ(none.GetHorizScaling(), 1.0);
    EXPECT_EQ(none.GetFillOpacity(), 1.0);
    EXPECT_EQ(none.GetStrokeOpacity(), 1.0);
    EXPECT_TRUE(none.GetTextMatrix()->IsIdentity());
    EXPECT_FALSE(none.GetIsCurrentPoint());
    EXPECT_FALSE(none.HasSaves());
    ASSERT_NE(none.GetFillColorSpace(), nullptr);
    ASSERT_NE(none.GetStrokeColorSpace(), nullptr);
    EXPECT_NE(none.GetFillColorSpace(), none.GetStrokeColorSpace());
    EXPECT_EQ(none.GetFillColorSpace()->GetMode(), csDeviceGray);
    EXPECT_TRUE(none.GetFillCSOwned() && none.GetStrokeCSOwned());

    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TqvPDRect box;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {{612, 792, 0, 0}, 0, 0, 612, 792},
        {{-10, 50, 30, -20}, -10, -20, 30, 50},
        {{0, 0, inf, 792}, 0, 0, 850, 1191},   // a side that is no number: no box
        {{0, std::nan(""), 5, 5}, 0, 0, 850, 1191},
    };
    for (const Case& c : cases) {
        TqvPDState s(72, 72, 0, &c.box);
        EXPECT_EQ(s.GetX1(), c.x1);
        EXPECT_EQ(s.GetY1(), c.y1);
        EXPECT_EQ(s.GetX2(), c.x2);
        EXPECT_EQ(s.GetY2(), c.y2);
        EXPECT_TRUE(std::isfinite(s.GetCTM()->GetDx()) && std::isfinite(s.GetCTM()->GetDy()));
    }
}

// Every rotation maps the page box onto the device rectangle (0, 0, PageWidth, PageHeight),
// device x scaling with hDPI and y with vDPI; the page's top-left corner lands where a page
// turned clockwise puts it on a y-up device.
TEST(PDState, DefaultCTMForEachRotation)
{
    const TqvPDRect box(100, 700, 400, 200);   // X1 100, Y1 200, X2 400, Y2 700
    const double sx = 144 / 72.0, sy = 96 / 72.0;
    struct Corner {
        double x, y;
    };
    struct Case {
        int rotate;
        double w, h;
        // Device images of the corners (X1, Y2), (X2, Y2), (X1, Y1), (X2, Y1) as multiples of w, h.
        Corner tl, tr, bl, br;
    };
    const double W0 = 300 * sx, H0 = 500 * sy, W90 = 500 * sx, H90 = 300 * sy;
    const Case cases[] = {
        {0, W0, H0, {0, 1}, {1, 1}, {0, 0}, {1, 0}},
        {90, W90, H90, {1, 1}, {1, 0}, {0, 1}, {0, 0}},
        {180, W0, H0, {1, 0}, {0, 0}, {1, 1}, {0, 1}},
        {270, W90, H90, {0, 0}, {0, 1}, {1, 0}, {1, 1}},
        {360, W0, H0, {0, 1}, {1, 1}, {0, 0}, {1, 0}},   // only exactly 90, 180 and 270 turn
        {-90, W0, H0, {0, 1}, {1, 1}, {0, 0}, {1, 0}},
        {45, W0, H0, {0, 1}, {1, 1}, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        const std::string what = "rotate " + std::to_string(c.rotate);
        TqvPDState s(144, 96, c.rotate, &box);
        EXPECT_EQ(s.GetRotate(), c.rotate);
        EXPECT_DOUBLE_EQ(s.GetPageWidth(), c.w) << what;
        EXPECT_DOUBLE_EQ(s.GetPageHeight(), c.h) << what;
        ExpectPoint(s, 100, 700, c.tl.x * c.w, c.tl.y * c.h, what);
        ExpectPoint(s, 400, 700, c.tr.x * c.w, c.tr.y * c.h, what);
        ExpectPoint(s, 100, 200, c.bl.x * c.w, c.bl.y * c.h, what);
        ExpectPoint(s, 400, 200, c.br.x * c.w, c.br.y * c.h, what);
    }
    // At 72 dots per inch and rotation 90, (X1, Y2) → (W, H) and (X2, Y1) → (0, 0).
    TqvPDState s(72, 72, 90, &box);
    ExpectPoint(s, 100, 700, s.GetPageWidth(), s.GetPageHeight(), "72 dpi");
    ExpectPoint(s, 400, 200, 0, 0, "72 dpi");
}

TEST(PDState, ConcatCTMAndTextArithmetic)
{
    TqvPDState s(144, 144, 0, nullptr);   // CTM 2 0 0 2 0 0
    // The operand is applied first: translate, then the page scale.
    s.ConcatCTM(TqvPDMatrix(1, 0, 0, 1, 10, 20));
    ExpectPoint(s, 1, 1, 22, 42, "translated");
    s.ConcatCTM(TqvPDMatrix(0, 1, -1, 0, 0, 0));   // a quarter turn
    ExpectPoint(s, 1, 0, 20, 42, "turned");
    double dx, dy;
    s.TransformDelta(1, 0, dx, dy);
    EXPECT_NEAR(dx, 0, 1e-12);
    EXPECT_NEAR(dy, 2, 1e-12);

    // Text: matrix [3 0 0 3 ...] at size 10 under that CTM: 10 × 3 × 2.
    s.SetTextMatrix(std::make_unique<TqvPDMatrix>(3, 0, 0, 3, 7, 7));
    s.SetFontSize(10);
    EXPECT_NEAR(s.GetTransformedFontSize(), 60, 1e-9);
    auto ftm = s.GetFontTransMatrix();
    EXPECT_NEAR(ftm->GetM11(), 0, 1e-9);
    EXPECT_NEAR(ftm->GetM12(), 60, 1e-9);
    EXPECT_NEAR(ftm->GetM21(), -60, 1e-9);
    EXPECT_NEAR(ftm->GetM22(), 0, 1e-9);
    EXPECT_EQ(ftm->GetDx(), 0);
    EXPECT_EQ(ftm->GetDy(), 0);
    s.TextTransformDelta(1, 2, dx, dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 6);

    s.TextMoveTo(5, 6);
    s.TextShift(1, 1);
    s.Shift(2, 0);
    EXPECT_EQ(s.GetCurX(), 8);
    EXPECT_EQ(s.GetCurY(), 7);
    s.TextSetPos(0, 0);   // the line start only
    EXPECT_EQ(s.GetLineX(), 0);
    EXPECT_EQ(s.GetCurX(), 8);

    // Products beyond 1e10 stop there; a NaN entry becomes -1e10.
    TqvPDState big(72, 72, 0, nullptr);
    big.ConcatCTM(TqvPDMatrix(1e9, 0, 0, -1e9, 0, 0));
    big.ConcatCTM(TqvPDMatrix(100, 0, 0, 100, std::nan(""), 0));
    EXPECT_EQ(big.GetCTM()->GetM11(), 1e10);
    EXPECT_EQ(big.GetCTM()->GetM22(), -1e10);
    EXPECT_EQ(big.GetCTM()->GetM12(), 0);
    EXPECT_EQ(big.GetCTM()->GetDx(), -1e10);
    EXPECT_EQ(big.GetCTM()->GetDy(), -1e10);   // NaN × 0
}

TEST(PDState, PathAndNegativeBoxes)
{
    // Points stay in user space whatever the page box: one lying below the x axis moves nothing.
    const TqvPDRect below(0, -300, 200, -100);
    const TqvPDRect normal(0, 0, 200, 300);
    for (const TqvPDRect* box : {&below, &normal}) {
        TqvPDState s(72, 72, 0, box);
        s.MoveTo(0, 0);
        s.LineTo(5, -10);
        EXPECT_EQ(s.GetPath()->GetSubPath(0)->Y(1), -10);
        EXPECT_EQ(s.GetCurY(), -10);
        s.TextMoveTo(1, -10);
        EXPECT_EQ(s.GetLineY(), -10);
        s.CurveTo(0, -1, 0, -2, 9, -10);
        EXPECT_EQ(s.GetCurX(), 9);
        EXPECT_EQ(s.GetCurY(), -10);
    }

    TqvPDState s(72, 72, 0, nullptr);
    s.MoveTo(1, 1);
    EXPECT_TRUE(s.GetIsCurrentPoint());
    EXPECT_FALSE(s.GetIsCurrentPath());
    s.LineTo(4, 1);
    s.LineTo(4, 5);
    s.ClosePath();
    EXPECT_EQ(s.GetCurX(), 1);
    EXPECT_EQ(s.GetCurY(), 1);
    EXPECT_TRUE(s.GetIsCurrentPath());
    s.ClearPath();
    EXPECT_FALSE(s.GetIsCurrentPoint());

    // Replacing the path or a matrix hands the previous one back; nullptr gives a fresh one.
    TqvPDPath* path = s.GetPath();
    EXPECT_EQ(s.SetPath(std::make_unique<TqvPDPath>()).get(), path);
    auto oldCTM = s.SetCTM(nullptr);
    EXPECT_EQ(oldCTM->GetM11(), 1);
    EXPECT_TRUE(s.GetCTM()->IsIdentity());
}

TEST(PDState, SaveRestoreChain)
{
    const TqvPDRect box(0, 0, 612, 792);
    auto* root = new TqvPDState(72, 72, 0, &box);
    root->SetLineWidth(3);
    root->MoveTo(1, 2);

    TqvPDState* top = root->Save();
    EXPECT_TRUE(top->HasSaves());
    EXPECT_TRUE(top->GetSavedStateNeeded());
    EXPECT_FALSE(top->GetFillCSOwned());
    EXPECT_EQ(top->GetFillColorSpace(), root->GetFillColorSpace());
    top->SetLineWidth(7);
    top->ConcatCTM(TqvPDMatrix(2, 0, 0, 2, 0, 0));
    top->SetOwnedFillColorSpace(std::make_unique<TqvPDDeviceRGBColorSpace>());
    TqvPDState* second = top->Save();
    second->SetLineWidth(9);
    second->TextMoveTo(3, 4);
    second->LineTo(10, 20);

    // q, m, Q: path and points carry over, everything else comes back.
    TqvPDState* back = second->Restore();
    ASSERT_EQ(back, top);
    EXPECT_EQ(back->GetLineWidth(), 7);
    EXPECT_TRUE(back->GetIsCurrentPath());
    EXPECT_EQ(back->GetCurX(), 10);
    EXPECT_EQ(back->GetCurY(), 20);
    EXPECT_EQ(back->GetLineX(), 3);
    back = back->Restore();
    ASSERT_EQ(back, root);
    EXPECT_EQ(root->GetLineWidth(), 3);
    EXPECT_EQ(root->GetCTM()->GetM11(), 1);
    EXPECT_EQ(root->GetFillColorSpace()->GetMode(), csDeviceGray);
    EXPECT_TRUE(root->GetIsCurrentPath());
    // Nothing saved: Restore answers the state itself.
    EXPECT_EQ(root->Restore(), root);

    // An unbalanced stack is freed whole by its owner (the leak checker watches), without
    // recursion however deep.
    TqvPDState* deep = root;
    for (int i = 0; i < 20000; ++i)
        deep = deep->Save();
    FreeStack(deep);
}

// A copy handed to nested drawing shares its source's saved state but must never pop into it or
// free it: extra Q in nested content stays on the copy.
TEST(PDState, CopyDoesNotPopIntoItsSource)
{
    auto* root = new TqvPDState(72, 72, 0, nullptr);
    TqvPDState* top = root->Save();
    top->SetLineWidth(5);
    top->SetPageNumber(3);
    top->SetCurCharW(2.5);

    TqvPDState* nested = top->Copy().release();
    EXPECT_EQ(nested->GetLineWidth(), 5);
    EXPECT_EQ(nested->GetPageNumber(), 3);
    EXPECT_EQ(nested->GetCurCharW(), 2.5);
    EXPECT_FALSE(nested->HasSaves());
    EXPECT_EQ(nested->Restore(), nested);
    TqvPDState* inner = nested->Save();
    EXPECT_EQ(inner->Restore(), nested);
    FreeStack(nested->Save());   // frees the pushed state and nested, not top or root

    EXPECT_EQ(top->GetLineWidth(), 5);
    EXPECT_EQ(top->Restore(), root);
    FreeStack(root);
}

TEST(PDState, LineDash)
{
    TqvPDState s(72, 72, 0, nullptr);
    TqvDashArray dash{3, 1, 2};
    struct Case {
        int length;
        int want;
    };
    for (const Case& c : {Case{2, 2}, Case{3, 3}, Case{50, 3}, Case{-4, 0}, Case{0, 0}}) {
        s.SetLineDash(dash, c.length, 1.5);
        TqvDashArray got;
        int length = -1;
        double start = 0;
        s.GetLineDash(got, length, start);
        EXPECT_EQ(length, c.want) << c.length;
        ASSERT_EQ(static_cast<int>(got.size()), c.want);
        for (int i = 0; i < c.want; ++i)
            EXPECT_EQ(got[i], dash[i]);
        EXPECT_EQ(start, 1.5);
    }
    s.SetLineDash(dash, 3, 0);
    dash[0] = 99;   // the state keeps its own copy
    TqvDashArray got;
    int length;
    double start;
    s.Copy()->GetLineDash(got, length, start);
    EXPECT_EQ(got[0], 3);
}

TEST(PDState, CurrentColours)
{
    TGraphicsDoc doc;
    TqvPDState s(72, 72, 0, nullptr);

    // Default gray spaces: component 0 is the gray level.
    s.SetFillColor(ColorOf({0.25}));
    s.SetStrokeColor(ColorOf({1}));
    int64_t gray = -1;
    s.GetFillGray(gray);
    EXPECT_EQ(gray, 0x4000);
    TqvRGB rgb;
    s.GetStrokeRGB(rgb);
    EXPECT_EQ(rgb.R, 0x10000);
    TqvCMYK cmyk;
    s.GetFillCMYK(cmyk);
    EXPECT_EQ(cmyk.K, 0xC000);

    // A space of the document: the state answers what the space answers for the colour.
    auto space = doc.Space("/DeviceCMYK");
    ASSERT_NE(space, nullptr);
    s.SetStrokeColorSpace(space.get());
    s.SetStrokeCSOwned(false);
    const TqvColor cmykColor = ColorOf({0.1, 0.2, 0.3, 0.4});
    s.SetStrokeColor(cmykColor);
    TqvRGB want, got;
    space->GetRGB(cmykColor, want);
    s.GetStrokeRGB(got);
    EXPECT_EQ(got.R, want.R);
    EXPECT_EQ(got.G, want.G);
    EXPECT_EQ(got.B, want.B);
    int64_t wantGray, gotGray;
    space->GetGray(cmykColor, wantGray);
    s.GetStrokeGray(gotGray);
    EXPECT_EQ(gotGray, wantGray);

    // All components of a stroke colour are kept (five colorants of a DeviceN space).
    s.SetStrokeColor(RawColor({1, 2, 3, 4, 5, 6}));
    TqvColor back;
    s.GetStrokeColor(back);
    EXPECT_EQ(back.Comps[4], 5);
    EXPECT_EQ(back.Comps[5], 6);

    // Pattern spaces answer the first three components unconverted and unclipped.
    s.SetOwnedFillColorSpace(std::make_unique<TqvPDPatternColorSpace>(nullptr));
    s.SetOwnedStrokeColorSpace(std::make_unique<TqvPDPatternColorSpace>(nullptr));
    s.SetFillColor(RawColor({0x20000, 5, -7}));
    s.GetFillRGB(got);
    EXPECT_EQ(got.R, 0x20000);
    EXPECT_EQ(got.G, 5);
    EXPECT_EQ(got.B, -7);
    s.SetStrokeColor(RawColor({9, 8, 7}));
    s.GetStrokeRGB(got);
    EXPECT_EQ(got.B, 7);

    // Without spaces: fill RGB is the raw colour, everything else zero.
    s.SetFillColorSpace(nullptr);
    s.SetStrokeColorSpace(nullptr);
    s.GetFillRGB(got);
    EXPECT_EQ(got.R, 0x20000);
    s.GetStrokeRGB(got);
    EXPECT_EQ(got.R, 0);
    s.GetFillCMYK(cmyk);
    EXPECT_EQ(cmyk.K, 0);
    gray = -1;
    s.GetStrokeGray(gray);
    EXPECT_EQ(gray, 0);

    // Setting the owned space held already keeps it alive.
    s.SetOwnedFillColorSpace(std::make_unique<TqvPDDeviceRGBColorSpace>());
    TqvPDColorSpace* held = s.GetFillColorSpace();
    s.SetFillColorSpace(held);
    EXPECT_EQ(s.GetFillColorSpace()->GetMode(), csDeviceRGB);
    EXPECT_EQ(s.GetFillColorSpace()->GetNoOfComps(), 3);
}
