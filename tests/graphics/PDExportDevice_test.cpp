// The output device base: a whole page run through the base alone, the default CTM and its
// inverse, device/user conversions, and the updates UpdateAll reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PDRect.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDState.h"

using namespace qv;

namespace {

class TRecordingDevice : public TqvPDExportDevice {
public:
    std::vector<std::string> Calls;
    void UpdateCTM(TqvPDState*, const TqvPDMatrix&) override { Calls.push_back("CTM"); }
    void UpdateLineDash(TqvPDState*) override { Calls.push_back("LineDash"); }
    void UpdateFlatness(TqvPDState*) override { Calls.push_back("Flatness"); }
    void UpdateLineJoin(TqvPDState*) override { Calls.push_back("LineJoin"); }
    void UpdateLineCap(TqvPDState*) override { Calls.push_back("LineCap"); }
    void UpdateMiterLimit(TqvPDState*) override { Calls.push_back("MiterLimit"); }
    void UpdateLineWidth(TqvPDState*) override { Calls.push_back("LineWidth"); }
    void UpdateStrokeAdjust(TqvPDState*) override { Calls.push_back("StrokeAdjust"); }
    void UpdateFillColorSpace(TqvPDState*) override { Calls.push_back("FillColorSpace"); }
    void UpdateStrokeColorSpace(TqvPDState*) override { Calls.push_back("StrokeColorSpace"); }
    void UpdateFillColor(TqvPDState*) override { Calls.push_back("FillColor"); }
    void UpdateStrokeColor(TqvPDState*) override { Calls.push_back("StrokeColor"); }
    void UpdateBlendMode(TqvPDState*) override { Calls.push_back("BlendMode"); }
    void UpdateFillOpacity(TqvPDState*) override { Calls.push_back("FillOpacity"); }
    void UpdateStrokeOpacity(TqvPDState*) override { Calls.push_back("StrokeOpacity"); }
    void UpdateFillOverPrint(TqvPDState*) override { Calls.push_back("FillOverPrint"); }
    void UpdateStrokeOverPrint(TqvPDState*) override { Calls.push_back("StrokeOverPrint"); }
    void UpdateTransfer(TqvPDState*) override { Calls.push_back("Transfer"); }
    void UpdateFont(TqvPDState*) override { Calls.push_back("Font"); }
    void UpdateTextMatrix(TqvPDState*) override { Calls.push_back("TextMatrix"); }
    void UpdateTextPos(TqvPDState*) override { Calls.push_back("TextPos"); }
};

void ExpectNear(double Got, double Want, const std::string& What)
{
    EXPECT_NEAR(Got, Want, 1e-9) << What;
}

} // namespace

TEST(PDExportDevice, BaseDeviceAcceptsAWholePage)
{
    TqvPDExportDevice dev;
    EXPECT_FALSE(dev.GetUseDrawChar() || dev.GetInterpretType3Chars() || dev.GetCIDToGIDNeeded() ||
                 dev.GetUpsideDown() || dev.GetCurrentDrawingIsSMask() || dev.GetUseShadedFill() ||
                 dev.GetNeedNonText() || dev.GetUseDrawForm() || dev.GetUseTillingPatternFill());
    EXPECT_EQ(dev.GetDefaultCTM(), nullptr);
    EXPECT_EQ(dev.GetDefaultInverseCTM(), nullptr);

    ASSERT_TRUE(dev.CheckPageSlice(nullptr, 72, 72, 0, false, true, -1, -1, -1, -1));
    auto* state = new TqvPDState(72, 72, 0, nullptr);
    dev.StartPage(1, state);
    dev.SetDefaultCTM(*state->GetCTM());
    dev.UpdateAll(state);
    dev.SaveState(state);
    state = state->Save();
    state->ConcatCTM(TqvPDMatrix(1, 0, 0, 1, 5, 5));
    dev.UpdateCTM(state, *state->GetCTM());
    state->MoveTo(0, 0);
    state->LineTo(10, 10);
    dev.Stroke(state);
    dev.Fill(state);
    dev.EvenOddFill(state);
    dev.Clip(state);
    dev.EvenOddClip(state);
    dev.BeginStringOp(state);
    dev.BeginString(state, "abc");
    dev.DrawChar(state, 0, 0, 1, 0, 'a', "a");
    dev.EndString(state);
    dev.RawTextOut(state, 0, 0, "abc");
    dev.EndStringOp(state);
    EXPECT_FALSE(dev.BeginType3Char(state, 0, 0, 1, 0, 'a', TqvUnicodes{'a'}, 1));
    dev.EndType3Char(state);
    dev.UpdateTextShift(state, -500);
    dev.EndTextObject(state);
    dev.DrawImage(state, nullptr);
    dev.DrawFormXObject(state, nullptr);
    dev.ProcessShadingPattern(state, nullptr, *state->GetCTM(), false);
    dev.DoPathShade(state);
    dev.EndExGState(state);
    state = state->Restore();
    dev.RestoreState(state);
    dev.ResetDevice(state);
    dev.ClearFonts();
    dev.EndPage();
    state->SetSavedStateNeeded(false);
    delete state;
}

TEST(PDExportDevice, DefaultCTMAndConversions)
{
    // Device/user conversions round-trip for every rotation of a box away from the origin: user →
    // device → user gives the point plus the inverse image of (0.5, 0.5).
    const TqvPDRect box(50, 100, 662, 892);
    for (int rotate : {0, 90, 180, 270}) {
        const std::string what = "rotate " + std::to_string(rotate);
        TqvPDState state(150, 100, rotate, &box);
        TqvPDExportDevice dev;
        dev.SetDefaultCTM(*state.GetCTM());
        const TqvPDMatrix* inv = dev.GetDefaultInverseCTM();
        ASSERT_NE(inv, nullptr);
        double hx, hy;   // the inverse image of the half-pixel vector
        hx = inv->GetM11() * 0.5 + inv->GetM21() * 0.5;
        hy = inv->GetM12() * 0.5 + inv->GetM22() * 0.5;
        for (auto [ux, uy] : {std::pair{50.0, 100.0}, {662.0, 892.0}, {300.0, 123.5}}) {
            double dx, dy, bx, by;
            dev.ConvertUserToDev(ux, uy, dx, dy);
            double sx, sy;
            state.Transform(ux, uy, sx, sy);
            ExpectNear(dx, sx + 0.5, what);
            ExpectNear(dy, sy + 0.5, what);
            dev.ConvertDevToUser(dx, dy, bx, by);
            ExpectNear(bx, ux + hx, what);
            ExpectNear(by, uy + hy, what);
        }
        // Device corners come back to the box corners.
        double ux, uy;
        dev.ConvertDevToUser(0, 0, ux, uy);
        EXPECT_TRUE((std::abs(ux - 50) < 1e-9 || std::abs(ux - 662) < 1e-9) &&
                    (std::abs(uy - 100) < 1e-9 || std::abs(uy - 892) < 1e-9))
            << what << ": " << ux << ", " << uy;
    }

    // A second page overwrites the two matrices in place.
    TqvPDExportDevice dev;
    dev.SetDefaultCTM(TqvPDMatrix(2, 0, 0, 2, 10, 10));
    const TqvPDMatrix* ctm = dev.GetDefaultCTM();
    const TqvPDMatrix* inv = dev.GetDefaultInverseCTM();
    dev.SetDefaultCTM(TqvPDMatrix(0, 4, -4, 0, 8, 0));
    EXPECT_EQ(dev.GetDefaultCTM(), ctm);
    EXPECT_EQ(dev.GetDefaultInverseCTM(), inv);
    EXPECT_EQ(ctm->GetM12(), 4);
    auto product = inv->PreMultiply(*ctm);
    EXPECT_TRUE(product->IsIdentity());
    dev.SetDefaultInverseCTM(nullptr);   // the inverse has no writer of its own
    EXPECT_EQ(dev.GetDefaultInverseCTM(), inv);

    // A singular matrix (a zero resolution) leaves an identity inverse, never infinities; before
    // any default CTM the conversions use the identity.
    TqvPDState flat(0, 72, 0, nullptr);
    dev.SetDefaultCTM(*flat.GetCTM());
    EXPECT_TRUE(dev.GetDefaultInverseCTM()->IsIdentity());
    TqvPDExportDevice fresh;
    double x, y;
    fresh.ConvertDevToUser(3, 4, x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    fresh.ConvertUserToDev(3, 4, x, y);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(y, 4.5);
}

TEST(PDExportDevice, UpdateAllReportsTheStateUpdatesInOrder)
{
    TRecordingDevice dev;
    TqvPDState state(72, 72, 0, nullptr);
    dev.UpdateAll(&state);
    const std::vector<std::string> want = {
        "LineDash", "Flatness", "LineJoin", "LineCap", "MiterLimit", "LineWidth",
        "StrokeAdjust", "FillColorSpace", "FillColor", "StrokeColorSpace", "StrokeColor", "BlendMode",
        "FillOpacity", "StrokeOpacity", "FillOverPrint", "StrokeOverPrint", "Transfer",
    };
    EXPECT_EQ(dev.Calls, want);
}
