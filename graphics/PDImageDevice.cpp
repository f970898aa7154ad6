#include "graphics/PDImageDevice.h"

#include <algorithm>
#include <cmath>

#include "graphics/PDPath.h"
#include "graphics/PDPattern.h"
#include "graphics/PDState.h"
#include "graphics/PDSubPath.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"

namespace qv {

namespace {

// A 16.16 component as a byte, rounded half to even.
uint8_t ComponentByte(int64_t V)
{
    const double b = std::nearbyint(static_cast<double>(V) * 255.0 / 65536.0);
    return static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
}

// Opacities beyond 0..1 (or NaN) from a damaged ExtGState would wrap the alpha byte.
double AlphaScale(double Opacity)
{
    if (!(Opacity > 0))
        return 0;
    return std::min(Opacity, 1.0) * 255.0;
}

uint8_t AlphaByte(double Alpha)
{
    return static_cast<uint8_t>(std::clamp(std::nearbyint(Alpha), 0.0, 255.0));
}

TGPARGB ColorOf(const TqvRGB& RGB, double Alpha)
{
    return MakeARGB(AlphaByte(Alpha), ComponentByte(RGB.R), ComponentByte(RGB.G), ComponentByte(RGB.B));
}

TGPMatrix Flipped(const TqvPDMatrix& M, double Dy)
{
    return TGPMatrix(float(M.GetM11()), float(-M.GetM12()), float(-M.GetM21()), float(M.GetM22()), float(M.GetDx()),
                     float(Dy));
}

} // namespace

TqvPDImageDevice::TqvPDImageDevice(TStream* aImage, bool allowAntiAlias, bool aUseGDI, bool aUseDualEMFPlus)
    : FImage(aImage), FAllowAntiAlias(allowAntiAlias), FUseDualEMFPLus(aUseDualEMFPlus)
{
    FCIDToGIDNeeded = true;
    FUseShadedFill = true;
    FNeedNonText = true;
    FInterpretType3Chars = true;
    FUseDrawChar = true;
    FUseDrawForm = true;
    FUseTillingPatternFill = true;
    FUpsideDown = true;
    FCurrentDrawingIsSMask = false;
}

TqvPDImageDevice::~TqvPDImageDevice() = default;

bool TqvPDImageDevice::CheckPageSlice(TqvObject*, double, double, int, bool, bool, double, double, double, double)
{
    return true;
}

void TqvPDImageDevice::StartPage(int nPage, TqvPDState* State)
{
    if (!State)
        return;
    FWidth = State->GetPageWidth();
    FPageHeight = State->GetPageHeight();
    if (State->GetPageHeight() < 0)
        State->SetPageHeight(-State->GetPageHeight());
    if (State->GetPageWidth() < 0)
        State->SetPageWidth(-State->GetPageWidth());
    const float width = float(State->GetPageWidth());
    const float height = float(State->GetPageHeight());
    FCurrentMatrix.reset();
    FStateStack.clear();
    FGraphics = std::make_unique<TGPGraphics>(width, height,
                                              FUseDualEMFPLus ? EmfTypeEmfPlusDual : EmfTypeEmfPlusOnly);
    FGraphics->SetInterpolationMode(InterpolationModeHighQuality);
    FGraphics->SetPageUnit(UnitPixel);
    FGraphics->SetPixelOffsetMode(PixelOffsetModeDefault);
    FGraphics->SetTextContrast(4);
    FGraphics->SetPixelOffsetMode(PixelOffsetModeHighQuality);
    FPen = std::make_unique<TGPPen>();
    FPen->Color = MakeARGB(255, 0, 0, 0);
    FPen->Width = 1.0f;
    FBrush = std::make_unique<TGPSolidBrush>();
    FBrush->Color = MakeARGB(255, 255, 255, 255);
    if (!FTransparantBackground)
        FGraphics->FillRectangle(*FBrush, 0, 0, width, height);
    if (FAllowAntiAlias) {
        FGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
        FGraphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    } else {
        FGraphics->SetTextRenderingHint(TextRenderingHintSingleBitPerPixel);
        FGraphics->SetSmoothingMode(SmoothingModeHighQuality);
    }
    FFillOpacity = 255.0;
    FStrokeOpacity = 255.0;
    UpdateCTM(State, *State->GetCTM());
}

void TqvPDImageDevice::EndPage()
{
    FPen.reset();
    FBrush.reset();
    FCurrentMatrix.reset();
    FStateStack.clear();
    if (!FGraphics)
        return;
    const std::vector<uint8_t> record = FGraphics->Finish();
    FGraphics.reset();
    if (FImage && !record.empty())
        FImage->Write(record.data(), static_cast<int64_t>(record.size()));
}

void TqvPDImageDevice::SaveState(TqvPDState*)
{
    if (FGraphics)
        FStateStack.push_back(FGraphics->Save());
}

void TqvPDImageDevice::RestoreState(TqvPDState* State)
{
    if (FGraphics && !FStateStack.empty()) {
        FGraphics->Restore(FStateStack.back());
        FStateStack.pop_back();
        const TGPMatrix& w = FGraphics->GetWorldTransform();
        FCurrentMatrix = std::make_unique<TGPMatrix>(w);
    }
    if (State)
        UpdateAll(State);
}

void TqvPDImageDevice::ResetDevice(TqvPDState* State)
{
    do
        RestoreState(State);
    while (!FStateStack.empty());
}

void TqvPDImageDevice::UpdateCTM(TqvPDState* State, const TqvPDMatrix& CTM)
{
    if (!FGraphics)
        return;
    // A page box wholly below the x axis: the translation follows the state's adjusted y.
    double dy = CTM.GetDy();
    if (State && dy < 0 && State->GetY2() < 0)
        dy += State->GetY2();
    if (!FCurrentMatrix) {
        FCurrentMatrix = std::make_unique<TGPMatrix>(Flipped(CTM, dy));
        FGraphics->SetWorldTransform(Flipped(CTM, FPageHeight - dy));
    } else {
        *FCurrentMatrix = Flipped(CTM, dy);
        FGraphics->MultiplyWorldTransform(Flipped(CTM, -dy));
    }
}

void TqvPDImageDevice::Fortest(float X, float Y)
{
    if (FGraphics)
        FGraphics->TranslateWorldTransform(X, -Y);
}

void TqvPDImageDevice::UpdateLineWidth(TqvPDState* State)
{
    if (!FPen)
        return;
    const double w = State->GetLineWidth();
    // A negative or non-finite width is no width: the thinnest line.
    FPen->Width = std::isfinite(w) && w > 0 ? float(w) : 0.0f;
}

void TqvPDImageDevice::UpdateLineCap(TqvPDState* State)
{
    if (!FPen)
        return;
    switch (State->GetLineCap()) {
    case 0:
        FPen->StartCap = FPen->EndCap = LineCapFlat;
        FPen->DashCap = DashCapFlat;
        break;
    case 1:
        FPen->StartCap = FPen->EndCap = LineCapRound;
        FPen->DashCap = DashCapRound;
        break;
    case 2:
        FPen->StartCap = FPen->EndCap = LineCapSquare;
        FPen->DashCap = DashCapRound;
        break;
    default:
        break;
    }
}

void TqvPDImageDevice::UpdateLineJoin(TqvPDState* State)
{
    if (!FPen)
        return;
    switch (State->GetLineJoin()) {
    case 0:
        FPen->Join = LineJoinMiter;
        break;
    case 1:
        FPen->Join = LineJoinRound;
        break;
    case 2:
        FPen->Join = LineJoinBevel;
        break;
    default:
        break;
    }
}

void TqvPDImageDevice::UpdateMiterLimit(TqvPDState* State)
{
    if (FPen)
        FPen->MiterLimit = float(State->GetMiterLimit());
}

void TqvPDImageDevice::UpdateFillColor(TqvPDState* State)
{
    if (!FBrush)
        return;
    TqvRGB rgb;
    State->GetFillRGB(rgb);
    FBrush->Color = ColorOf(rgb, FFillOpacity);
}

void TqvPDImageDevice::UpdateStrokeColor(TqvPDState* State)
{
    if (!FPen)
        return;
    TqvRGB rgb;
    State->GetStrokeRGB(rgb);
    FPen->Color = ColorOf(rgb, FStrokeOpacity);
}

void TqvPDImageDevice::UpdateFillOpacity(TqvPDState* State)
{
    FFillOpacity = AlphaScale(State->GetFillOpacity());
    UpdateFillColor(State);
}

void TqvPDImageDevice::UpdateStrokeOpacity(TqvPDState* State)
{
    FStrokeOpacity = AlphaScale(State->GetStrokeOpacity());
    UpdateStrokeColor(State);
}

void TqvPDImageDevice::BuildPath(TqvPDState* State, TGPPath& Path) const
{
    const TqvPDPath* path = State->GetPath();
    const int count = path->SubPathCount();
    for (int s = 0; s < count; ++s) {
        const TqvPDSubPath* sub = path->GetSubPath(s);
        if (!sub)
            continue;
        Path.StartFigure();
        // A lone point is given a length so that it shows (a dot with round caps); only a sub-path
        // that is nothing but that point, so real outlines with repeated points keep their shape.
        bool lonePoint = count == 1;
        for (int i = 1; lonePoint && i < sub->PointCount(); ++i)
            lonePoint = sub->X(i) == sub->X(0) && sub->Y(i) == sub->Y(0);
        int i = 0;
        for (int step = 0; step < sub->NumPoints(); ++step) {
            const float x0 = float(sub->X(i)), y0 = float(-sub->Y(i));
            if (sub->Curve(i + 1)) {
                Path.AddBezier(x0, y0, float(sub->X(i + 1)), float(-sub->Y(i + 1)), float(sub->X(i + 2)),
                               float(-sub->Y(i + 2)), float(sub->X(i + 3)), float(-sub->Y(i + 3)));
                i += 3;
            } else {
                const float x1 = float(sub->X(i + 1)), y1 = float(-sub->Y(i + 1));
                if (lonePoint && x0 == x1 && y0 == y1)
                    Path.AddLine(x0, y0, x0, y0 - 1);
                else
                    Path.AddLine(x0, y0, x1, y1);
                i += 1;
            }
        }
        // Every closed sub-path closes its figure, so its first corner is joined, not capped.
        if (sub->IsClosed())
            Path.CloseFigure();
    }
}

void TqvPDImageDevice::ApplyDash(TqvPDState* State)
{
    TqvDashArray dash;
    int length = 0;
    double phase = 0;
    State->GetLineDash(dash, length, phase);
    FPen->DashStyle = DashStyleSolid;
    FPen->DashPattern.clear();
    FPen->DashOffset = 0;
    if (length <= 0)
        return;
    const double width = State->GetLineWidth();
    const double unit = width != 0 && std::isfinite(width) ? width : 1.0;
    std::vector<float> entries;
    for (int i = 0; i < length; ++i) {
        const double v = dash[size_t(i)] / unit;
        // Negative or non-finite entries make no dash pattern: the line is drawn solid.
        if (!std::isfinite(v) || v < 0)
            return;
        entries.push_back(v == 0 ? 0.1f : float(v));
    }
    if (entries.size() % 2 == 1)
        entries.insert(entries.end(), entries.begin(), entries.end());
    FPen->DashStyle = DashStyleCustom;
    FPen->DashOffset = std::isfinite(phase) ? float(phase / length) : 0.0f;
    FPen->DashPattern = std::move(entries);
}

void TqvPDImageDevice::FillWith(TqvPDState* State, bool EvenOdd)
{
    if (!FGraphics || !FBrush)
        return;
    // Pattern fills (tiling and shading) are drawn by the pattern parts of this device.
    if (State->GetFillPattern())
        return;
    TGPPath path(EvenOdd ? FillModeAlternate : FillModeWinding);
    BuildPath(State, path);
    FGraphics->FillPath(*FBrush, path);
}

void TqvPDImageDevice::Fill(TqvPDState* State)
{
    FillWith(State, false);
}

void TqvPDImageDevice::EvenOddFill(TqvPDState* State)
{
    FillWith(State, true);
}

bool TqvPDImageDevice::StrokeWith(TqvPDState* State, TGPPath& Path)
{
    if (!FGraphics || !FPen)
        return false;
    BuildPath(State, Path);
    ApplyDash(State);
    FGraphics->DrawPath(*FPen, Path);
    return true;
}

void TqvPDImageDevice::Stroke(TqvPDState* State)
{
    TGPPath path(FillModeAlternate);
    StrokeWith(State, path);
}

void TqvPDImageDevice::ClipWith(TqvPDState* State, bool EvenOdd)
{
    if (!FGraphics)
        return;
    TGPPath path(EvenOdd ? FillModeAlternate : FillModeWinding);
    BuildPath(State, path);
    FGraphics->SetClip(path, CombineModeIntersect);
}

void TqvPDImageDevice::Clip(TqvPDState* State)
{
    ClipWith(State, false);
}

void TqvPDImageDevice::EvenOddClip(TqvPDState* State)
{
    ClipWith(State, true);
}

void TqvPDImageDevice::ClipToStrokePath(TqvPDState* State)
{
    TGPPath path(FillModeAlternate);
    if (!StrokeWith(State, path))
        return;
    // Intersected, so the clip never grows past the one the saved states bound.
    FGraphics->SetClip(path, CombineModeIntersect);
}

} // namespace qv
