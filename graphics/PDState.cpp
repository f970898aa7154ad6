#include "graphics/PDState.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/PDRect.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDDeviceGrayColorSpace.h"

namespace qv {

namespace {

constexpr double kCTMLimit = 1e10;

double ClampCTMEntry(double Value)
{
    if (std::isnan(Value))
        return -kCTMLimit;
    return std::clamp(Value, -kCTMLimit, kCTMLimit);
}

bool IsPatternSpace(TqvPDColorSpace* Space)
{
    return Space && Space->GetMode() == csPattern;
}

void SpaceGray(TqvPDColorSpace* Space, const TqvColor& Color, int64_t& Gray)
{
    Gray = 0;
    if (Space)
        Space->GetGray(Color, Gray);
}

void SpaceCMYK(TqvPDColorSpace* Space, const TqvColor& Color, TqvCMYK& CMYK)
{
    CMYK = TqvCMYK{};
    if (Space)
        Space->GetCMYK(Color, CMYK);
}

// Pattern colours carry their first three components unconverted.
void SpaceRGB(TqvPDColorSpace* Space, const TqvColor& Color, TqvRGB& RGB)
{
    if (IsPatternSpace(Space))
        RGB = TqvRGB{Color.Comps[0], Color.Comps[1], Color.Comps[2]};
    else if (Space)
        Space->GetRGB(Color, RGB);
    else
        RGB = TqvRGB{};
}

void ReplaceSpace(TqvPDColorSpace*& Slot, bool Owned, TqvPDColorSpace* Value)
{
    // Setting the space held already must not free it.
    if (Value == Slot)
        return;
    if (Owned)
        delete Slot;
    Slot = Value;
}

// A state always has its path and matrices: nullptr gives a fresh default object.
template <class T>
std::unique_ptr<T> ReplaceOwned(std::unique_ptr<T>& Slot, std::unique_ptr<T> Value)
{
    std::unique_ptr<T> previous = std::move(Slot);
    Slot = Value ? std::move(Value) : std::make_unique<T>();
    return previous;
}

} // namespace

TqvPDState::TqvPDState(double hDPI, double vDPI, int aRotate, const TqvPDRect* PageBox)
    : FvDPI(vDPI), FhDPI(hDPI), FRotate(aRotate)
{
    FX1 = 0, FY1 = 0, FX2 = 850, FY2 = 1191;
    if (PageBox && std::isfinite(PageBox->GetLeft()) && std::isfinite(PageBox->GetTop()) &&
        std::isfinite(PageBox->GetRight()) && std::isfinite(PageBox->GetBottom())) {
        FX1 = std::min(PageBox->GetLeft(), PageBox->GetRight());
        FX2 = std::max(PageBox->GetLeft(), PageBox->GetRight());
        FY1 = std::min(PageBox->GetTop(), PageBox->GetBottom());
        FY2 = std::max(PageBox->GetTop(), PageBox->GetBottom());
    }
    const double sx = hDPI / 72;
    const double sy = vDPI / 72;
    const double w = FX2 - FX1;
    const double h = FY2 - FY1;
    switch (aRotate) {
    case 90:
        FCTM = std::make_unique<TqvPDMatrix>(0, -sy, sx, 0, -sx * FY1, sy * FX2);
        FPageWidth = h * sx;
        FPageHeight = w * sy;
        break;
    case 180:
        FCTM = std::make_unique<TqvPDMatrix>(-sx, 0, 0, -sy, sx * FX2, sy * FY2);
        FPageWidth = w * sx;
        FPageHeight = h * sy;
        break;
    case 270:
        FCTM = std::make_unique<TqvPDMatrix>(0, sy, -sx, 0, sx * FY2, -sy * FX1);
        FPageWidth = h * sx;
        FPageHeight = w * sy;
        break;
    default:
        FCTM = std::make_unique<TqvPDMatrix>(sx, 0, 0, sy, -sx * FX1, -sy * FY1);
        FPageWidth = w * sx;
        FPageHeight = h * sy;
        break;
    }
    FTextMatrix = std::make_unique<TqvPDMatrix>();
    FPath = std::make_unique<TqvPDPath>();
    FFillColorSpace = new TqvPDDeviceGrayColorSpace();
    FFillCSOwned = true;
    FStrokeColorSpace = new TqvPDDeviceGrayColorSpace();
    FStrokeCSOwned = true;
}

TqvPDState::~TqvPDState()
{
    if (FFillCSOwned)
        delete FFillColorSpace;
    if (FStrokeCSOwned)
        delete FStrokeColorSpace;
    if (FSavedStateNeeded || !FSavedPushed)
        return;
    // The stack beneath is freed here, one state at a time, so that deep stacks do not recurse.
    TqvPDState* below = FSaved;
    while (below) {
        TqvPDState* next = below->FSavedPushed ? below->FSaved : nullptr;
        below->FSaved = nullptr;
        below->FSavedPushed = false;
        delete below;
        below = next;
    }
}

std::unique_ptr<TqvPDState> TqvPDState::Copy() const
{
    std::unique_ptr<TqvPDState> c(new TqvPDState());
    c->FPath = FPath->Copy();
    c->FIsCurrentPath = FIsCurrentPath;
    c->FIsCurrentPoint = FIsCurrentPoint;
    c->FSavedStateNeeded = true;
    c->FLineJoin = FLineJoin;
    c->FLineDash = FLineDash;
    c->FLineLength = FLineLength;
    c->FLineStart = FLineStart;
    c->FLineWidth = FLineWidth;
    c->FLineCap = FLineCap;
    c->FMiterLimit = FMiterLimit;
    c->FFillOpacity = FFillOpacity;
    c->FBlendMode = FBlendMode;
    c->FFlatness = FFlatness;
    c->FvDPI = FvDPI;
    c->FhDPI = FhDPI;
    c->FPageWidth = FPageWidth;
    c->FPageHeight = FPageHeight;
    c->FX1 = FX1, c->FY1 = FY1, c->FX2 = FX2, c->FY2 = FY2;
    c->FLineX = FLineX, c->FLineY = FLineY;
    c->FCurX = FCurX, c->FCurY = FCurY;
    c->FCTM = FCTM->Copy();
    c->FTextMatrix = FTextMatrix->Copy();
    c->FFontSize = FFontSize;
    c->FFont = FFont;
    c->FWordSpace = FWordSpace;
    c->FCharSpace = FCharSpace;
    c->FCurCharW = FCurCharW;
    c->FCurCharOX = FCurCharOX;
    c->FCurCharOY = FCurCharOY;
    c->FStrokeAdjust = FStrokeAdjust;
    c->FHorizScaling = FHorizScaling;
    c->FFillOverprint = FFillOverprint;
    c->FStrokeOverPrint = FStrokeOverPrint;
    c->FRender = FRender;
    c->FLeading = FLeading;
    c->FStrokeOpacity = FStrokeOpacity;
    c->FFillPattern = FFillPattern;
    c->FStrokeColorSpace = FStrokeColorSpace;
    c->FFillColorSpace = FFillColorSpace;
    c->FFillColor = FFillColor;
    c->FStrokeColor = FStrokeColor;
    c->FStrokePattern = FStrokePattern;
    c->FRise = FRise;
    c->FSaved = FSaved;
    c->FSavedPushed = false;
    c->FFillCSOwned = false;
    c->FStrokeCSOwned = false;
    c->FRotate = FRotate;
    c->FPatternParentTransform = FPatternParentTransform;
    c->FSMaskState = FSMaskState;
    c->FPageNumber = FPageNumber;
    c->FColorsFixed = FColorsFixed;
    return c;
}

TqvPDState* TqvPDState::Save()
{
    TqvPDState* pushed = Copy().release();
    pushed->FSaved = this;
    pushed->FSavedPushed = true;
    return pushed;
}

TqvPDState* TqvPDState::Restore()
{
    if (!HasSaves())
        return this;
    TqvPDState* saved = FSaved;
    saved->FPath = std::move(FPath);
    saved->FCurX = FCurX;
    saved->FCurY = FCurY;
    saved->FLineX = FLineX;
    saved->FLineY = FLineY;
    FSaved = nullptr;
    FSavedPushed = false;
    delete this;
    return saved;
}

void TqvPDState::ConcatCTM(const TqvPDMatrix& Matrix)
{
    auto product = FCTM->PreMultiply(Matrix);
    FCTM->SetValues(ClampCTMEntry(product->GetM11()), ClampCTMEntry(product->GetM12()),
                    ClampCTMEntry(product->GetM21()), ClampCTMEntry(product->GetM22()),
                    ClampCTMEntry(product->GetDx()), ClampCTMEntry(product->GetDy()));
}

void TqvPDState::FollowPath()
{
    FCurX = FPath->LastX();
    FCurY = FPath->LastY();
}

void TqvPDState::MoveTo(double X, double Y)
{
    FPath->MoveTo(X, Y);
    FollowPath();
}

void TqvPDState::LineTo(double X, double Y)
{
    FPath->LineTo(X, Y);
    FollowPath();
}

void TqvPDState::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    FPath->CurveTo(X1, Y1, X2, Y2, X3, Y3);
    FollowPath();
}

void TqvPDState::ClosePath()
{
    FPath->Close();
    FollowPath();
}

void TqvPDState::ClearPath()
{
    FPath = std::make_unique<TqvPDPath>();
}

void TqvPDState::TextMoveTo(double Tx, double Ty)
{
    FLineX = Tx;
    FLineY = Ty;
    FCurX = FLineX;
    FCurY = FLineY;
}

void TqvPDState::TextSetPos(double Tx, double Ty)
{
    FLineX = Tx;
    FLineY = Ty;
}

void TqvPDState::Shift(double Dx, double Dy)
{
    FCurX += Dx;
    FCurY += Dy;
}

void TqvPDState::TextShift(double Tx, double Ty)
{
    FCurX += Tx;
    FCurY += Ty;
}

void TqvPDState::Transform(double X1, double Y1, double& X2, double& Y2) const
{
    FCTM->Transform(X1, Y1, X2, Y2);
}

void TqvPDState::TransformDelta(double X1, double Y1, double& X2, double& Y2) const
{
    X2 = FCTM->GetM11() * X1 + FCTM->GetM21() * Y1;
    Y2 = FCTM->GetM12() * X1 + FCTM->GetM22() * Y1;
}

void TqvPDState::TextTransformDelta(double X1, double Y1, double& X2, double& Y2) const
{
    X2 = FTextMatrix->GetM11() * X1 + FTextMatrix->GetM21() * Y1;
    Y2 = FTextMatrix->GetM12() * X1 + FTextMatrix->GetM22() * Y1;
}

std::unique_ptr<TqvPDMatrix> TqvPDState::GetFontTransMatrix() const
{
    auto m = FCTM->PreMultiply(*FTextMatrix);
    m->SetValues(m->GetM11() * FFontSize, m->GetM12() * FFontSize, m->GetM21() * FFontSize,
                 m->GetM22() * FFontSize, 0, 0);
    return m;
}

double TqvPDState::GetTransformedFontSize() const
{
    double tx, ty, dx, dy;
    TextTransformDelta(0, FFontSize, tx, ty);
    TransformDelta(tx, ty, dx, dy);
    return std::hypot(dx, dy);
}

void TqvPDState::GetLineDash(TqvDashArray& Dash, int& Length, double& Start) const
{
    Dash = FLineDash;
    Length = FLineLength;
    Start = FLineStart;
}

void TqvPDState::SetLineDash(const TqvDashArray& Dash, int Length, double Start)
{
    const size_t n = Length <= 0 ? 0 : std::min(static_cast<size_t>(Length), Dash.size());
    FLineDash.assign(Dash.begin(), Dash.begin() + static_cast<std::ptrdiff_t>(n));
    FLineLength = static_cast<int>(n);
    FLineStart = Start;
}

void TqvPDState::GetFillGray(int64_t& Gray) const
{
    SpaceGray(FFillColorSpace, FFillColor, Gray);
}

void TqvPDState::GetFillRGB(TqvRGB& RGB) const
{
    // Without a space the fill colour is taken as RGB; the stroke colour gives black.
    if (!FFillColorSpace)
        RGB = TqvRGB{FFillColor.Comps[0], FFillColor.Comps[1], FFillColor.Comps[2]};
    else
        SpaceRGB(FFillColorSpace, FFillColor, RGB);
}

void TqvPDState::GetFillCMYK(TqvCMYK& CMYK) const
{
    SpaceCMYK(FFillColorSpace, FFillColor, CMYK);
}

void TqvPDState::GetStrokeGray(int64_t& Gray) const
{
    SpaceGray(FStrokeColorSpace, FStrokeColor, Gray);
}

void TqvPDState::GetStrokeRGB(TqvRGB& RGB) const
{
    SpaceRGB(FStrokeColorSpace, FStrokeColor, RGB);
}

void TqvPDState::GetStrokeCMYK(TqvCMYK& CMYK) const
{
    SpaceCMYK(FStrokeColorSpace, FStrokeColor, CMYK);
}

std::unique_ptr<TqvPDPath> TqvPDState::SetPath(std::unique_ptr<TqvPDPath> Value)
{
    return ReplaceOwned(FPath, std::move(Value));
}

std::unique_ptr<TqvPDMatrix> TqvPDState::SetCTM(std::unique_ptr<TqvPDMatrix> Value)
{
    return ReplaceOwned(FCTM, std::move(Value));
}

std::unique_ptr<TqvPDMatrix> TqvPDState::SetTextMatrix(std::unique_ptr<TqvPDMatrix> Value)
{
    return ReplaceOwned(FTextMatrix, std::move(Value));
}

void TqvPDState::SetFillColorSpace(TqvPDColorSpace* Value)
{
    ReplaceSpace(FFillColorSpace, FFillCSOwned, Value);
}

void TqvPDState::SetStrokeColorSpace(TqvPDColorSpace* Value)
{
    ReplaceSpace(FStrokeColorSpace, FStrokeCSOwned, Value);
}

void TqvPDState::SetOwnedFillColorSpace(std::unique_ptr<TqvPDColorSpace> Value)
{
    SetFillColorSpace(Value.release());
    FFillCSOwned = true;
}

void TqvPDState::SetOwnedStrokeColorSpace(std::unique_ptr<TqvPDColorSpace> Value)
{
    SetStrokeColorSpace(Value.release());
    FStrokeCSOwned = true;
}

} // namespace qv
