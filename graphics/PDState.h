// The graphics state of one page display: CTM, current path and point, line style, colours and
// colour spaces, opacities, the text state with its matrix and position, the page box and
// resolution, and the link to the state it was saved from.
//
// States form a stack through Save and Restore. The state on top owns the states that Save put
// beneath it (whoever holds the top holds the stack); a copy only points at its source's saved
// state and never pops into it or frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDTypes.h"
#include "core/qvObject.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPath.h"

namespace qv {

class TqvPDColorSpace;
class TqvPDFont;
class TqvPDPattern;
class TqvPDRect;
// The raster device's matrix for pattern cells; defined by that device, only carried here.
class TGPMatrix;

using TqvDashArray = std::vector<float>;

class TqvPDState : public TqvObject {
public:
    // The initial state of a page at the given resolution and rotation (anything but exactly
    // 90, 180 or 270 counts as 0). PageBox may be nullptr: 0 0 850 1191 is used then, and also
    // when a side is not finite.
    TqvPDState(double hDPI, double vDPI, int aRotate, const TqvPDRect* PageBox);
    // Frees the path, matrices, dash and owned colour spaces; with SavedStateNeeded false also
    // every state that Save put beneath this one.
    ~TqvPDState() override;

    // Every value copied; path, matrices and dash duplicated; font, colour spaces, patterns and
    // the raster device's references shared (CSOwned false). SavedStateNeeded is true and the
    // saved state is the source's, which the copy can neither pop into nor free.
    std::unique_ptr<TqvPDState> Copy() const;
    // Pushes: a copy whose saved state is this one. The caller makes the result its current
    // state; the result then owns this state.
    TqvPDState* Save();
    // Pops: the saved state takes over this state's path and current and line points, this
    // state is freed and the saved one returned. Without a state pushed beneath, answers this.
    TqvPDState* Restore();
    // A state pushed beneath this one exists (Restore pops).
    bool HasSaves() const { return FSaved && FSavedPushed; }

    // CTM := Matrix × CTM, each entry clamped to -1e10..1e10 (NaN gives -1e10).
    void ConcatCTM(const TqvPDMatrix& Matrix);

    // Path construction in user space; CurX/CurY follow the path's last point.
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    void ClosePath();
    // A new empty path.
    void ClearPath();

    // A new text line at (Tx, Ty); the current point moves there.
    void TextMoveTo(double Tx, double Ty);
    // The line start only.
    void TextSetPos(double Tx, double Ty);
    // Both move the current point.
    void Shift(double Dx, double Dy);
    void TextShift(double Tx, double Ty);

    // A point through the CTM.
    void Transform(double X1, double Y1, double& X2, double& Y2) const;
    // A vector through the CTM's linear part.
    void TransformDelta(double X1, double Y1, double& X2, double& Y2) const;
    // A vector through the text matrix's linear part.
    void TextTransformDelta(double X1, double Y1, double& X2, double& Y2) const;
    // (text matrix × CTM) scaled by the font size, translation zero.
    std::unique_ptr<TqvPDMatrix> GetFontTransMatrix() const;
    // The length of (0, FontSize) through the text matrix and then the CTM.
    double GetTransformedFontSize() const;

    // Length is clamped to 0..size of Dash; the state keeps its own copy.
    void GetLineDash(TqvDashArray& Dash, int& Length, double& Start) const;
    void SetLineDash(const TqvDashArray& Dash, int Length, double Start);

    // Whole-colour copies (all components).
    void GetFillColor(TqvColor& FillColor) const { FillColor = FFillColor; }
    void SetFillColor(const TqvColor& Value) { FFillColor = Value; }
    void GetStrokeColor(TqvColor& StrokeColor) const { StrokeColor = FStrokeColor; }
    void SetStrokeColor(const TqvColor& Value) { FStrokeColor = Value; }

    // The current colours through their spaces; a pattern space answers the first three
    // components as they are for RGB; without a space zero.
    void GetFillGray(int64_t& Gray) const;
    void GetFillRGB(TqvRGB& RGB) const;
    void GetFillCMYK(TqvCMYK& CMYK) const;
    void GetStrokeGray(int64_t& Gray) const;
    void GetStrokeRGB(TqvRGB& RGB) const;
    void GetStrokeCMYK(TqvCMYK& CMYK) const;

    // The path, CTM and text matrix always exist. The setters hand the previous object back
    // (nullptr gives a new empty path or identity matrix).
    TqvPDPath* GetPath() const { return FPath.get(); }
    std::unique_ptr<TqvPDPath> SetPath(std::unique_ptr<TqvPDPath> Value);
    TqvPDMatrix* GetCTM() const { return FCTM.get(); }
    std::unique_ptr<TqvPDMatrix> SetCTM(std::unique_ptr<TqvPDMatrix> Value);
    TqvPDMatrix* GetTextMatrix() const { return FTextMatrix.get(); }
    std::unique_ptr<TqvPDMatrix> SetTextMatrix(std::unique_ptr<TqvPDMatrix> Value);

    // Answered from the path; the setters only store a flag nothing reads.
    bool GetIsCurrentPath() const { return FPath->IsPath(); }
    void SetIsCurrentPath(bool Value) { FIsCurrentPath = Value; }
    bool GetIsCurrentPoint() const { return FPath->IsCurrentPoint(); }
    void SetIsCurrentPoint(bool Value) { FIsCurrentPoint = Value; }

    // The previous space is freed when this state owns it; the CSOwned flag stays as it was.
    TqvPDColorSpace* GetFillColorSpace() const { return FFillColorSpace; }
    void SetFillColorSpace(TqvPDColorSpace* Value);
    TqvPDColorSpace* GetStrokeColorSpace() const { return FStrokeColorSpace; }
    void SetStrokeColorSpace(TqvPDColorSpace* Value);
    // Takes the space over and marks it owned.
    void SetOwnedFillColorSpace(std::unique_ptr<TqvPDColorSpace> Value);
    void SetOwnedStrokeColorSpace(std::unique_ptr<TqvPDColorSpace> Value);
    bool GetFillCSOwned() const { return FFillCSOwned; }
    void SetFillCSOwned(bool Value) { FFillCSOwned = Value; }
    bool GetStrokeCSOwned() const { return FStrokeCSOwned; }
    void SetStrokeCSOwned(bool Value) { FStrokeCSOwned = Value; }

    bool GetSavedStateNeeded() const { return FSavedStateNeeded; }
    void SetSavedStateNeeded(bool Value) { FSavedStateNeeded = Value; }
    int GetLineJoin() const { return FLineJoin; }
    void SetLineJoin(int Value) { FLineJoin = Value; }
    double GetLineWidth() const { return FLineWidth; }
    void SetLineWidth(double Value) { FLineWidth = Value; }
    int GetLineCap() const { return FLineCap; }
    void SetLineCap(int Value) { FLineCap = Value; }
    double GetMiterLimit() const { return FMiterLimit; }
    void SetMiterLimit(double Value) { FMiterLimit = Value; }
    // The separable blend mode of the graphics state (0 normal, the order of TGPBlendMode).
    int GetBlendMode() const { return FBlendMode; }
    void SetBlendMode(int Value) { FBlendMode = Value; }
    double GetFillOpacity() const { return FFillOpacity; }
    void SetFillOpacity(double Value) { FFillOpacity = Value; }
    double GetFlatness() const { return FFlatness; }
    void SetFlatness(double Value) { FFlatness = Value; }
    double GetvDPI() const { return FvDPI; }
    void SetvDPI(double Value) { FvDPI = Value; }
    double GethDPI() const { return FhDPI; }
    void SethDPI(double Value) { FhDPI = Value; }
    double GetPageWidth() const { return FPageWidth; }
    void SetPageWidth(double Value) { FPageWidth = Value; }
    double GetPageHeight() const { return FPageHeight; }
    void SetPageHeight(double Value) { FPageHeight = Value; }
    double GetX1() const { return FX1; }
    void SetX1(double Value) { FX1 = Value; }
    double GetY1() const { return FY1; }
    void SetY1(double Value) { FY1 = Value; }
    double GetX2() const { return FX2; }
    void SetX2(double Value) { FX2 = Value; }
    double GetY2() const { return FY2; }
    void SetY2(double Value) { FY2 = Value; }
    double GetLineX() const { return FLineX; }
    void SetLineX(double Value) { FLineX = Value; }
    double GetLineY() const { return FLineY; }
    void SetLineY(double Value) { FLineY = Value; }
    double GetCurX() const { return FCurX; }
    void SetCurX(double Value) { FCurX = Value; }
    double GetCurY() const { return FCurY; }
    void SetCurY(double Value) { FCurY = Value; }
    double GetFontSize() const { return FFontSize; }
    void SetFontSize(double Value) { FFontSize = Value; }
    TqvPDFont* GetFont() const { return FFont; }
    void SetFont(TqvPDFont* Value) { FFont = Value; }
    double GetWordSpace() const { return FWordSpace; }
    void SetWordSpace(double Value) { FWordSpace = Value; }
    double GetCharSpace() const { return FCharSpace; }
    void SetCharSpace(double Value) { FCharSpace = Value; }
    double GetCurCharW() const { return FCurCharW; }
    void SetCurCharW(double Value) { FCurCharW = Value; }
    // The glyph being shown is drawn this far (text space) below and left of the text position:
    // the position vector of vertical writing, zero in horizontal writing.
    double GetCurCharOX() const { return FCurCharOX; }
    double GetCurCharOY() const { return FCurCharOY; }
    void SetCurCharOrigin(double X, double Y)
    {
        FCurCharOX = X;
        FCurCharOY = Y;
    }
    bool GetStrokeAdjust() const { return FStrokeAdjust; }
    void SetStrokeAdjust(bool Value) { FStrokeAdjust = Value; }
    double GetHorizScaling() const { return FHorizScaling; }
    void SetHorizScaling(double Value) { FHorizScaling = Value; }
    bool GetFillOverprint() const { return FFillOverprint; }
    void SetFillOverprint(bool Value) { FFillOverprint = Value; }
    bool GetStrokeOverPrint() const { return FStrokeOverPrint; }
    void SetStrokeOverPrint(bool Value) { FStrokeOverPrint = Value; }
    double GetRender() const { return FRender; }
    void SetRender(double Value) { FRender = Value; }
    double GetLeading() const { return FLeading; }
    void SetLeading(double Value) { FLeading = Value; }
    double GetStrokeOpacity() const { return FStrokeOpacity; }
    void SetStrokeOpacity(double Value) { FStrokeOpacity = Value; }
    TqvPDPattern* GetFillPattern() const { return FFillPattern; }
    void SetFillPattern(TqvPDPattern* Value) { FFillPattern = Value; }
    TqvPDPattern* GetStrokePattern() const { return FStrokePattern; }
    void SetStrokePattern(TqvPDPattern* Value) { FStrokePattern = Value; }
    double GetRise() const { return FRise; }
    void SetRise(double Value) { FRise = Value; }
    int GetRotate() const { return FRotate; }
    void SetRotate(int Value) { FRotate = Value; }
    TGPMatrix* GetPatternParentTransform() const { return FPatternParentTransform; }
    void SetPatternParentTransform(TGPMatrix* Value) { FPatternParentTransform = Value; }
    void* GetSMaskStateRef() const { return FSMaskState; }
    void SetSMaskStateRef(void* Value) { FSMaskState = Value; }
    int GetPageNumber() const { return FPageNumber; }
    void SetPageNumber(int Value) { FPageNumber = Value; }
    // Inside an uncoloured (d1) Type 3 glyph the colours are those the text is shown with and
    // colour operators change nothing; copies and saves keep the flag.
    bool GetColorsFixed() const { return FColorsFixed; }
    void SetColorsFixed(bool Value) { FColorsFixed = Value; }

private:
    // For Copy: fields are filled there.
    TqvPDState() = default;
    void FollowPath();

    std::unique_ptr<TqvPDPath> FPath;
    bool FIsCurrentPath = false;
    bool FIsCurrentPoint = false;
    bool FSavedStateNeeded = false;
    int FLineJoin = 0;
    TqvDashArray FLineDash;
    int FLineLength = 0;
    double FLineStart = 0;
    double FLineWidth = 1.0;
    int FLineCap = 0;
    double FMiterLimit = 10.0;
    double FFillOpacity = 1.0;
    int FBlendMode = 0;
    double FFlatness = 1.0;
    double FvDPI = 0;
    double FhDPI = 0;
    double FPageWidth = 0;
    double FPageHeight = 0;
    double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    double FLineX = 0, FLineY = 0;
    double FCurX = 0, FCurY = 0;
    std::unique_ptr<TqvPDMatrix> FCTM;
    std::unique_ptr<TqvPDMatrix> FTextMatrix;
    double FFontSize = 0;
    TqvPDFont* FFont = nullptr;
    double FWordSpace = 0;
    double FCharSpace = 0;
    double FCurCharW = 0;
    double FCurCharOX = 0;
    double FCurCharOY = 0;
    bool FStrokeAdjust = false;
    double FHorizScaling = 1.0;
    bool FFillOverprint = false;
    bool FStrokeOverPrint = false;
    double FRender = 0;
    double FLeading = 0;
    double FStrokeOpacity = 1.0;
    TqvPDPattern* FFillPattern = nullptr;
    TqvPDColorSpace* FStrokeColorSpace = nullptr;
    TqvPDColorSpace* FFillColorSpace = nullptr;
    TqvColor FFillColor;
    TqvColor FStrokeColor;
    TqvPDPattern* FStrokePattern = nullptr;
    double FRise = 0;
    TqvPDState* FSaved = nullptr;
    // FSaved was put beneath this state by Save (false for the borrowed link of a copy).
    bool FSavedPushed = false;
    bool FFillCSOwned = false;
    bool FStrokeCSOwned = false;
    int FRotate = 0;
    TGPMatrix* FPatternParentTransform = nullptr;
    void* FSMaskState = nullptr;
    int FPageNumber = 0;
    bool FColorsFixed = false;
};

} // namespace qv
