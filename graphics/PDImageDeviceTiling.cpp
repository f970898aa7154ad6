// Pattern fills of the raster device: tiling cells are recorded once per pattern, colour and
// scale, and each fill repeats the recorded cell over its path.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/PDRect.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDDeviceGrayColorSpace.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPath.h"
#include "graphics/PDPattern.h"
#include "graphics/PDPatternColorSpace.h"
#include "graphics/PDState.h"
#include "platform/qt/GPGraphics.h"

namespace qv {

namespace {

uint8_t Byte(double V)
{
    return uint8_t(std::clamp(std::nearbyint(std::isfinite(V) ? V : 0.0), 0.0, 255.0));
}

// Restores what a cell's content changes of the device's page-wide fields.
template <typename T> struct TKeep {
    T& Field;
    T Saved;
    explicit TKeep(T& F) : Field(F), Saved(std::move(F)) {}
    ~TKeep() { Field = std::move(Saved); }
};

// The bounds of Path (world space, Bézier controls included) through World, widened by Margin
// each way; false when the path is empty or a bound is not finite.
bool WidenedPathBounds(const TGPPath& Path, const TGPMatrix& World, float Margin, TGPPath& Box)
{
    const float* m = World.E;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const TGPPathPoint& p : Path.Points()) {
        const double x = double(m[0]) * p.X + double(m[2]) * p.Y + m[4];
        const double y = double(m[1]) * p.X + double(m[3]) * p.Y + m[5];
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (Path.Points().empty() || !std::isfinite(x0 - x1) || !std::isfinite(y0 - y1) ||
        std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}) > 1e9)
        return false;
    Box.AddRectangle(float(x0 - Margin), float(y0 - Margin), float(x1 - x0 + 2 * Margin), float(y1 - y0 + 2 * Margin));
    return true;
}

// When Path through World is one rectangle with sides along the axes and some area, Box gets it
// grown outwards to whole units (frame pixels).
bool GridRectangle(const TGPPath& Path, const TGPMatrix& World, TGPPath& Box)
{
    double r[4];
    if (!Path.IsAxisRectangle(World, r))
        return false;
    const double l = std::floor(r[0] + 1e-3), t = std::floor(r[1] + 1e-3);
    Box.AddRectangle(float(l), float(t), float(std::ceil(r[2] - 1e-3) - l), float(std::ceil(r[3] - 1e-3) - t));
    return true;
}

} // namespace

const TGPMatrix& TqvPDImageDevice::PatternBase() const
{
    if (!FPatternBases.empty())
        return FPatternBases.back();
    if (FPageWorld)
        return *FPageWorld;
    return FGraphics->GetWorldTransform();
}

void TqvPDImageDevice::FillWithPattern(TqvPDState* State, TqvPDPattern* Pattern, const TGPPath& Path, bool Stroking,
                                       bool PathFill)
{
    if (!FGraphics || !Pattern)
        return;
    // A stroke's pattern is painted at the stroke's opacity.
    TKeep<double> keepOpacity(FFillOpacity);
    if (Stroking)
        FFillOpacity = FStrokeOpacity;
    if (Pattern->GetPatternType() == ptShading) {
        const uint32_t saved = FGraphics->Save();
        const TGPMatrix world = FGraphics->GetWorldTransform();
        // Box is in frame pixels.
        auto clipToBox = [&](const TGPPath& Box) {
            FGraphics->SetWorldTransform(TGPMatrix());
            FGraphics->SetClip(Box, CombineModeIntersect);
            FGraphics->SetWorldTransform(world);
        };
        // A rectangle filled along the page's pixel grid is painted on every pixel it touches,
        // as other readers paint it: abutting rectangles leave no seam.
        if (TGPPath box(FillModeWinding);
            PathFill && FGraphics->GetCellContext() < 0 && GridRectangle(Path, world, box)) {
            clipToBox(box);
            PaintShading(static_cast<TqvPDShadingPattern*>(Pattern), true);
            FGraphics->Restore(saved);
            return;
        }
        // The painter's clip has hard edges: the shading goes through a mask of the path's own
        // coverage, so its edges are smoothed as a fill's are. A clip to the path's bounds (two
        // pixels wider, beyond every partly covered pixel) keeps the layer that small.
        uint32_t mask = 0;
        if (TGPPath box(FillModeWinding); WidenedPathBounds(Path, world, 2, box)) {
            clipToBox(box);
            mask = FGraphics->BeginMaskLayer(MaskKindAlpha, 0);
        }
        if (mask) {
            TGPSolidBrush opaque;
            opaque.Color = 0xFF000000;
            FGraphics->FillPath(opaque, Path);
            if (!FGraphics->BeginMaskedContent(mask)) {
                FGraphics->EndLayer(mask);
                mask = 0;
            }
        }
        if (!mask)
            FGraphics->SetClip(Path, CombineModeIntersect);
        PaintShading(static_cast<TqvPDShadingPattern*>(Pattern), true);
        FGraphics->EndLayer(mask);
        FGraphics->Restore(saved);
    } else {
        TilingFill(State, static_cast<TqvPDTilingPattern*>(Pattern), Path, Stroking);
    }
}

void TqvPDImageDevice::TilingFill(TqvPDState* State, TqvPDTilingPattern* Pattern, const TGPPath& Path, bool Stroking)
{
    const double xStep = Pattern->GetCellXSpacing(), yStep = Pattern->GetCellYSpacing();
    TqvPDRect* box = Pattern->GetBBox();
    // A grid without steps has no cells to place.
    if (!box || !std::isfinite(xStep) || !std::isfinite(yStep) || xStep == 0 || yStep == 0)
        return;
    const double l = std::min(box->GetLeft(), box->GetRight()), r = std::max(box->GetLeft(), box->GetRight());
    const double b = std::min(box->GetTop(), box->GetBottom()), t = std::max(box->GetTop(), box->GetBottom());
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t))
        return;
    TGPCell cell;
    // Cell space is pattern space under the drawing layer's flipped y.
    cell.X = float(l), cell.Y = float(-t), cell.Width = float(r - l), cell.Height = float(t - b);
    cell.XStep = float(std::abs(xStep)), cell.YStep = float(std::abs(yStep));
    const TqvPDMatrix* pm = Pattern->GetMatrix();
    TGPMatrix place = PatternBase();
    if (pm)
        place.Prepend(TGPMatrix(float(pm->GetM11()), float(-pm->GetM12()), float(-pm->GetM21()), float(pm->GetM22()),
                                float(pm->GetDx()), float(-pm->GetDy())));
    cell.Matrix = place;
    if (!(cell.Width > 0) || !(cell.Height > 0) || !(cell.XStep > 0) || !(cell.YStep > 0))
        return;

    // An uncoloured cell is drawn in the colour given with the pattern, so each colour is a cell.
    uint32_t color = uint32_t(Byte(FFillOpacity)) << 24;
    if (Pattern->GetPaintType() == 2) {
        auto* space = dynamic_cast<TqvPDPatternColorSpace*>(Stroking ? State->GetStrokeColorSpace()
                                                                              : State->GetFillColorSpace());
        if (TqvPDColorSpace* under = space ? space->GetUnder() : nullptr) {
            TqvColor c;
            if (Stroking)
                State->GetStrokeColor(c);
            else
                State->GetFillColor(c);
            TqvRGB rgb;
            under->GetRGB(c, rgb);
            auto comp = [](int64_t V) { return Byte(double(V) * 255.0 / 65536.0); };
            color |= uint32_t(comp(rgb.R)) << 16 | uint32_t(comp(rgb.G)) << 8 | comp(rgb.B);
        }
    }
    const float* m = place.E;
    const auto key = std::make_tuple(static_cast<const void*>(Pattern), color, FGraphics->GetCellContext(), m[0], m[1],
                                     m[2], m[3]);
    auto found = FCells.find(key);
    if (found == FCells.end()) {
        const int id = RecordCell(State, Pattern, cell, Stroking);
        // A cell that could not be recorded is not tried again on this page.
        found = FCells.emplace(key, TCellPlace{id, m[4], m[5]}).first;
    }
    FGraphics->FillPathWithCell(found->second.Id, m[4] - found->second.Dx, m[5] - found->second.Dy, Path);
}

int TqvPDImageDevice::RecordCell(TqvPDState* State, TqvPDTilingPattern* Pattern, const TGPCell& Cell, bool Stroking)
{
    if (!Pattern->GetBaseObject() || !Pattern->GetBaseObject()->IsStream())
        return -1;
    std::unique_ptr<TqvPDState> cellState = State->Copy();
    // A mask in force masks the fill as a whole; the cell's content starts without one.
    cellState->SetSMaskStateRef(nullptr);
    // Font and page fields the cell's content may change belong to the fill that asked for it.
    TKeep<std::unique_ptr<TGPMatrix>> keepMatrix(FCurrentMatrix);
    TKeep<double> keepHeight(FPageHeight);
    TKeep<TGPPen> keepPen(*FPen);
    TKeep<TGPSolidBrush> keepBrush(*FBrush);
    TKeep<double> keepFillOpacity(FFillOpacity);
    TKeep<double> keepStrokeOpacity(FStrokeOpacity);
    TKeep<std::unique_ptr<TGPPath>> keepTextClip(FTextClip);
    TKeep<TqvBaseFontHandler*> keepHandler(FFontHandler);
    TKeep<uint8_t> keepEncoding(FEncodingType);
    TKeep<bool> keepStandIn(FFontIsStandIn);
    TKeep<std::unique_ptr<TFontProgram>> keepDirect(FDirectFontProgram);
    const size_t stackMark = FStateStack.size();
    const size_t maskMark = FMaskChanges.size();

    const int id = FGraphics->BeginCell(Cell);
    if (id < 0)
        return -1;
    ++FCellRuns;
    FPageHeight = 0;
    FPatternBases.push_back(TGPMatrix());
    TGPPath box(FillModeWinding);
    box.AddRectangle(Cell.X, Cell.Y, Cell.Width, Cell.Height);
    FGraphics->SetClip(box, CombineModeReplace);

    // The cell starts in pattern space with a new path, no pattern and no dash; an uncoloured
    // cell paints in the pattern's colour, a coloured one starts from black.
    cellState->SetCTM(std::make_unique<TqvPDMatrix>());
    cellState->SetPath(std::make_unique<TqvPDPath>());
    cellState->SetFillPattern(nullptr);
    cellState->SetStrokePattern(nullptr);
    cellState->SetLineDash(TqvDashArray(), 0, 0);
    // A coloured cell keeps its own colours even when it paints an uncoloured glyph.
    cellState->SetColorsFixed(false);
    auto* space = dynamic_cast<TqvPDPatternColorSpace*>(Stroking ? State->GetStrokeColorSpace()
                                                                  : State->GetFillColorSpace());
    TqvPDColorSpace* under = space ? space->GetUnder() : nullptr;
    if (Pattern->GetPaintType() == 2 && under) {
        TqvColor c;
        if (Stroking)
            State->GetStrokeColor(c);
        else
            State->GetFillColor(c);
        cellState->SetFillColorSpace(under);
        cellState->SetFillCSOwned(false);
        cellState->SetStrokeColorSpace(under);
        cellState->SetStrokeCSOwned(false);
        cellState->SetFillColor(c);
        cellState->SetStrokeColor(c);
    } else {
        cellState->SetOwnedFillColorSpace(std::make_unique<TqvPDDeviceGrayColorSpace>());
        cellState->SetOwnedStrokeColorSpace(std::make_unique<TqvPDDeviceGrayColorSpace>());
        cellState->SetFillColor(TqvColor());
        cellState->SetStrokeColor(TqvColor());
    }
    UpdateCTM(cellState.get(), *cellState->GetCTM());
    UpdateAll(cellState.get());

    TqvPDContentStream content(Pattern->GetParentDoc(), Pattern, Pattern->GetBaseObject());
    content.SetIsPatternStream(true);
    try {
        content.DispalyObject(this, cellState.release(), Pattern->GetResources());
    } catch (...) {
        // A cell keeps what its content drew before it failed.
    }
    EndMasksAbove(maskMark);
    if (FStateStack.size() > stackMark)
        FStateStack.resize(stackMark);
    FGraphics->EndCell();
    FPatternBases.pop_back();
    return id;
}

} // namespace qv
