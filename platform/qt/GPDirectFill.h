// Small smoothed fills (glyphs) written straight into the pixels of the image a raster painter paints
// on, as the painter would fill them, without the painter's setup for each fill: pages of tens of
// thousands of glyphs spend most of their time there otherwise.
#pragma once

#include <QRect>
#include <QTransform>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;

namespace qv {

class TGPDirectFill {
public:
    // What a painter's clip allows, worked out once while the clip stays as it is.
    struct TClip {
        const QPainter* Painter = nullptr;
        uint64_t Epoch = ~uint64_t(0);
        bool Usable = false;
        // Whole pixels a fill may reach; with a clip, those wholly inside it.
        QRect Allowed;
    };

    // Ready() only when the painter smooths, paints source-over at full opacity with a transform
    // that is affine, onto an RGB32 or ARGB32 (premultiplied or not) image, and its clip is none or a
    // rectangle on the device. Clip is the caller's cache, valid while Epoch stays the same.
    TGPDirectFill(QPainter& P, TClip& Clip, uint64_t Epoch);
    bool Ready() const { return FImage != nullptr; }
    // The painter's device transform, for the caller's points.
    const QTransform& Device() const { return FDevice; }

    // A fill's figures, in device pixels; a figure closes itself.
    void Clear();
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CubicTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Fills the figures with a colour (ARGB, not premultiplied) by the non-zero rule, or even-odd.
    // False (nothing drawn) when the fill must go through the painter: it reaches beyond the
    // allowed pixels, a point is far out or not finite, or it has too many points.
    bool Fill(uint32_t ARGB, bool Winding);

private:
    void Add(double X, double Y, char Tag);

    QImage* FImage = nullptr;
    QTransform FDevice;
    QRect FAllowed;
    bool FPremultiplied = true;
    std::vector<long> FXY;
    std::vector<char> FTags;
    std::vector<short> FEnds;
    bool FBad = false;
    double FX0 = 0, FY0 = 0, FX1 = 0, FY1 = 0;
};

} // namespace qv
