// The abstract output device: the sink into which the content interpreter and the page display
// report every state change and painting event, always with the current state. Rendering, text
// search and text export are devices. Devices never own the states, images, forms or patterns
// they are handed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PDTypes.h"
#include "core/qvObject.h"
#include "graphics/PDMatrix.h"

namespace qv {

class TqvPDForm;
class TqvPDImage;
class TqvPDShadingPattern;
class TqvPDState;

// UTF-16 code units of one glyph.
using TqvUnicodes = std::vector<uint16_t>;

class TqvPDExportDevice : public TqvObject {
public:
    TqvPDExportDevice() = default;

    // Keeps a copy of Matrix as the default CTM and its inverse (the identity for a singular
    // matrix). Called again, both are overwritten in place.
    virtual void SetDefaultCTM(const TqvPDMatrix& Matrix);
    virtual void WriteFromStoredMetafile(int /*A*/, int /*I*/) {}
    // False: the page is not displayed. A slice dimension of -1 means the whole page.
    virtual bool CheckPageSlice(TqvObject* Page, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                                double SliceX, double SliceY, double SliceW, double SliceH);
    virtual void StartPage(int /*nPage*/, TqvPDState* /*State*/) {}
    virtual void EndPage() {}
    virtual void ClearFonts() {}
    // What the page could not show as the file has it, in words for the user ("content stream 4
    // 0 R cut after 16 MiB decoded: ..."); a device that keeps notes lists each text once.
    virtual void NoteDamage(const std::string& /*What*/) {}
    virtual void Dump() {}
    // Through the default CTM's inverse, and through the default CTM plus half a pixel. Before a
    // default CTM is set both matrices count as the identity.
    virtual void ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy);
    virtual void ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy);
    virtual void SaveState(TqvPDState* /*State*/) {}
    virtual void RestoreState(TqvPDState* /*State*/) {}
    // The line, colour, opacity, overprint and transfer updates; not the CTM or text.
    virtual void UpdateAll(TqvPDState* State);
    // CTM is the matrix just concatenated (or a whole new CTM).
    virtual void UpdateCTM(TqvPDState* /*State*/, const TqvPDMatrix& /*CTM*/) {}
    virtual void UpdateLineDash(TqvPDState* /*State*/) {}
    virtual void UpdateFlatness(TqvPDState* /*State*/) {}
    virtual void UpdateLineJoin(TqvPDState* /*State*/) {}
    virtual void UpdateLineCap(TqvPDState* /*State*/) {}
    virtual void UpdateMiterLimit(TqvPDState* /*State*/) {}
    virtual void UpdateLineWidth(TqvPDState* /*State*/) {}
    virtual void UpdateStrokeAdjust(TqvPDState* /*State*/) {}
    virtual void UpdateFillColorSpace(TqvPDState* /*State*/) {}
    virtual void UpdateStrokeColorSpace(TqvPDState* /*State*/) {}
    virtual void UpdateFillColor(TqvPDState* /*State*/) {}
    virtual void UpdateStrokeColor(TqvPDState* /*State*/) {}
    virtual void UpdateBlendMode(TqvPDState* /*State*/) {}
    virtual void UpdateFillOpacity(TqvPDState* /*State*/) {}
    virtual void UpdateStrokeOpacity(TqvPDState* /*State*/) {}
    virtual void UpdateFillOverPrint(TqvPDState* /*State*/) {}
    virtual void UpdateStrokeOverPrint(TqvPDState* /*State*/) {}
    virtual void UpdateTransfer(TqvPDState* /*State*/) {}
    // gs with /SMask on State: the mask in force no longer masks what State paints (a new mask,
    // when there is one, follows through DrawFormXObject and UpdateExGStateforGroup).
    virtual void ClearSoftMask(TqvPDState* /*State*/) {}
    virtual void UpdateExGStateforGroup(TqvPDState* /*State*/) {}
    // Q of State: the soft-mask changes State made end, and the mask its saved state had is in
    // force again.
    virtual void EndExGState(TqvPDState* /*State*/) {}
    virtual void UpdateFont(TqvPDState* /*State*/) {}
    virtual void UpdateTextMatrix(TqvPDState* /*State*/) {}
    virtual void UpdateCharSpace(TqvPDState* /*State*/) {}
    virtual void UpdateRender(TqvPDState* /*State*/) {}
    virtual void UpdateRise(TqvPDState* /*State*/) {}
    virtual void UpdateWordSpace(TqvPDState* /*State*/) {}
    virtual void UpdateHorizScaling(TqvPDState* /*State*/) {}
    virtual void UpdateTextPos(TqvPDState* /*State*/) {}
    // Shift is the TJ number as written.
    virtual void UpdateTextShift(TqvPDState* /*State*/, double /*Shift*/) {}
    virtual void Stroke(TqvPDState* /*State*/) {}
    virtual void Fill(TqvPDState* /*State*/) {}
    virtual void EvenOddFill(TqvPDState* /*State*/) {}
    virtual void Clip(TqvPDState* /*State*/) {}
    virtual void EvenOddClip(TqvPDState* /*State*/) {}
    virtual void ClipToStrokePath(TqvPDState* /*State*/) {}
    virtual void DoPathShade(TqvPDState* /*State*/) {}
    virtual void ProcessShadingPattern(TqvPDState* /*State*/, TqvPDShadingPattern* /*AshadingPattern*/,
                                       const TqvPDMatrix& /*ACTM*/, bool /*IsSCN*/) {}
    virtual void BeginStringOp(TqvPDState* /*State*/) {}
    virtual void EndStringOp(TqvPDState* /*State*/) {}
    virtual void BeginString(TqvPDState* /*State*/, const AnsiString& /*Str*/) {}
    virtual void EndString(TqvPDState* /*State*/) {}
    // X, Y: text-space position before the glyph; Dx, Dy: its displacement.
    virtual void DrawChar(TqvPDState* /*State*/, double /*X*/, double /*Y*/, double /*Dx*/, double /*Dy*/, int /*Code*/,
                          const AnsiString& /*CharName*/) {}
    virtual void DrawString(const AnsiString& /*Str*/, TqvPDState* /*State*/) {}
    virtual bool BeginType3Char(TqvPDState* /*State*/, double /*X*/, double /*Y*/, double /*Dx*/, double /*Dy*/,
                                int /*Code*/, const TqvUnicodes& /*Unicode*/, int /*Len*/)
    {
        return false;
    }
    virtual void EndType3Char(TqvPDState* /*State*/) {}
    virtual void EndTextObject(TqvPDState* /*State*/) {}
    virtual void DrawImage(TqvPDState* /*State*/, TqvPDImage* /*Image*/) {}
    virtual void DrawFormXObject(TqvPDState* /*State*/, TqvPDForm* /*Form*/) {}
    virtual void ResetDevice(TqvPDState* /*State*/) {}
    virtual void RawTextOut(TqvPDState* /*State*/, double /*X*/, double /*Y*/, const AnsiString& /*AText*/) {}

    bool GetCIDToGIDNeeded() const { return FCIDToGIDNeeded; }
    void SetCIDToGIDNeeded(bool Value) { FCIDToGIDNeeded = Value; }
    // nullptr until SetDefaultCTM.
    const TqvPDMatrix* GetDefaultInverseCTM() const { return FDefaultInverseCTM.get(); }
    // The inverse is only ever derived from the default CTM.
    void SetDefaultInverseCTM(const TqvPDMatrix* /*Value*/) {}
    bool GetUseShadedFill() const { return FUseShadedFill; }
    bool GetNeedNonText() const { return FNeedNonText; }
    bool GetInterpretType3Chars() const { return FInterpretType3Chars; }
    bool GetUseDrawChar() const { return FUseDrawChar; }
    bool GetUseDrawForm() const { return FUseDrawForm; }
    bool GetUseTillingPatternFill() const { return FUseTillingPatternFill; }
    // nullptr until SetDefaultCTM.
    const TqvPDMatrix* GetDefaultCTM() const { return FDefaultCTM.get(); }
    bool GetUpsideDown() const { return FUpsideDown; }
    bool GetCurrentDrawingIsSMask() const { return FCurrentDrawingIsSMask; }
    void SetCurrentDrawingIsSMask(bool Value) { FCurrentDrawingIsSMask = Value; }

protected:
    // Concrete devices set their capability flags in their constructors.
    bool FCIDToGIDNeeded = false;
    std::unique_ptr<TqvPDMatrix> FDefaultInverseCTM;
    bool FUseShadedFill = false;
    bool FNeedNonText = false;
    bool FInterpretType3Chars = false;
    bool FUseDrawChar = false;
    bool FUseDrawForm = false;
    bool FUseTillingPatternFill = false;
    std::unique_ptr<TqvPDMatrix> FDefaultCTM;
    bool FUpsideDown = false;
    bool FCurrentDrawingIsSMask = false;
};

} // namespace qv
