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

} // namespace

const TGPMatrix& TqvPDImageDevice::PatternBase() const
{
    if (!FPatternBases.empty())
        return FPatternBases.back();
    if (FPageWorld)
        return *FPageWorld;
    return FGraphics->GetWorldTransform();
}

void TqvPDImageDevice::FillWithPattern(TqvPDState* State, TqvPDPattern* Pattern, const TGPPath& Path, bool Stroking)
{
    if (!FGraphics || !Pattern)
        return;
    // A stroke's pattern is painted at the stroke's opacity.
    TKeep<double> keepOpacity(FFillOpacity);
    if (Stroking)
        FFillOpacity = FStrokeOpacity;
    if (Pattern->GetPatternType() == ptShading) {
        const uint32_t saved = FGraphics->Save();
        FGraphics->SetClip(Path, CombineModeIntersect);
        PaintShading(static_cast<TqvPDShadingPattern*>(Pattern), true);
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
    const size_t maskMark = FActiveMasks.size();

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
