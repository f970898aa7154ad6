// The device that renders pages: each page is recorded through the drawing layer of
// platform/qt (GPGraphics) and handed to the caller's stream at EndPage as one recorded page,
// which the viewer, the printer and the page cache play back onto a QPainter at any scale.
//
// Coordinates: every PDF point (x, y) is handed to the drawing layer as (x, -y); the world
// transform is the CTM conjugated by that flip, after a translation by the page height, so user
// space lands at device x = M11·x + M21·y + Dx, device y = PageHeight - (M12·x + M22·y + Dy).
//
// The header names the drawing layer's types only, so callers need no Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/PDExportDevice.h"

namespace qv {

class TStream;
class TGPGraphics;
class TGPMatrix;
class TGPPath;
struct TGPPen;
struct TGPSolidBrush;

class TqvPDImageDevice : public TqvPDExportDevice {
public:
    // aImage receives each finished page at its current position; it is not owned. aUseGDI is
    // accepted and ignored; aUseDualEMFPlus only marks the record's kind.
    TqvPDImageDevice(TStream* aImage, bool allowAntiAlias, bool aUseGDI, bool aUseDualEMFPlus);
    ~TqvPDImageDevice() override;

    bool CheckPageSlice(TqvObject* Page, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int nPage, TqvPDState* State) override;
    void EndPage() override;
    void SaveState(TqvPDState* State) override;
    void RestoreState(TqvPDState* State) override;
    void ResetDevice(TqvPDState* State) override;
    void UpdateCTM(TqvPDState* State, const TqvPDMatrix& CTM) override;
    void UpdateLineWidth(TqvPDState* State) override;
    void UpdateLineCap(TqvPDState* State) override;
    void UpdateLineJoin(TqvPDState* State) override;
    void UpdateMiterLimit(TqvPDState* State) override;
    void UpdateFillColor(TqvPDState* State) override;
    void UpdateStrokeColor(TqvPDState* State) override;
    void UpdateFillOpacity(TqvPDState* State) override;
    void UpdateStrokeOpacity(TqvPDState* State) override;
    void Fill(TqvPDState* State) override;
    void EvenOddFill(TqvPDState* State) override;
    void Stroke(TqvPDState* State) override;
    void Clip(TqvPDState* State) override;
    void EvenOddClip(TqvPDState* State) override;
    void ClipToStrokePath(TqvPDState* State) override;
    // Shadings, text, images and forms are drawn by later parts of this device.
    void DoPathShade(TqvPDState* State) override {}
    void ClearFonts() override {}
    // Translates the world transform by (X, -Y), prepended.
    void Fortest(float X, float Y);

    const std::vector<std::string>& GetFontList() const { return FFontList; }
    void SetFontList(const std::vector<std::string>& Value) { FFontList = Value; }
    bool GetTransparantBackground() const { return FTransparantBackground; }
    void SetTransparantBackground(bool Value) { FTransparantBackground = Value; }

    // The pen and brush as they stand (nullptr outside a page); for tests and later parts.
    const TGPPen* GetPen() const { return FPen.get(); }
    const TGPSolidBrush* GetBrush() const { return FBrush.get(); }
    TGPGraphics* GetGraphics() const { return FGraphics.get(); }

private:
    // The state's current path as figures; the caller picks the fill mode.
    void BuildPath(TqvPDState* State, TGPPath& Path) const;
    void ApplyDash(TqvPDState* State);
    void FillWith(TqvPDState* State, bool EvenOdd);
    void ClipWith(TqvPDState* State, bool EvenOdd);
    // Builds Path, applies the dash and draws it; false outside a page.
    bool StrokeWith(TqvPDState* State, TGPPath& Path);

    TStream* FImage;
    bool FAllowAntiAlias;
    std::unique_ptr<TGPMatrix> FCurrentMatrix;
    std::unique_ptr<TGPPen> FPen;
    std::unique_ptr<TGPSolidBrush> FBrush;
    std::vector<uint32_t> FStateStack;
    double FFillOpacity = 255.0;
    double FStrokeOpacity = 255.0;
    std::vector<std::string> FFontList;
    std::unique_ptr<TGPGraphics> FGraphics;
    double FWidth = 0;
    double FPageHeight = 0;
    bool FUseDualEMFPLus;
    bool FTransparantBackground = false;
};

} // namespace qv
