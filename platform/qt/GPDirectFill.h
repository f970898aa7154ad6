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
        // Whole pixels a fill may reach, the image's edges aside (they only cut a fill); with a
        // clip, those wholly inside it.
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
    void MoveTo(double X, double Y)
    {
        if (FCount > 0)
            FEnds.push_back(short(FCount - 1));
        Add(X, Y, kOnCurve);
    }
    void LineTo(double X, double Y)
    {
        if (FCount == 0)
            MoveTo(X, Y);
        else
            Add(X, Y, kOnCurve);
    }
    void ConicTo(double X1, double Y1, double X2, double Y2)
    {
        if (FCount == 0)
            MoveTo(X1, Y1);
        Add(X1, Y1, kConicControl);
        Add(X2, Y2, kOnCurve);
    }
    void CubicTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
    {
        if (FCount == 0)
            MoveTo(X1, Y1);
        Add(X1, Y1, kCubicControl);
        Add(X2, Y2, kCubicControl);
        Add(X3, Y3, kOnCurve);
    }
    // Fills the figures with a colour (ARGB, not premultiplied) by the non-zero rule, or even-odd.
    // What lies past the image's edges is cut off. False (nothing drawn) when the fill must go
    // through the painter: it reaches beyond the allowed pixels, a point is far out or not
    // finite, or it has too many points.
    bool Fill(uint32_t ARGB, bool Winding);

private:
    // FreeType's outline point tags.
    static constexpr char kConicControl = 0, kOnCurve = 1, kCubicControl = 2;
    // A point farther off the image than this goes through the painter, which clips it in doubles.
    static constexpr double kMaxReach = 1 << 20;
    // Outline points are counted in shorts.
    static constexpr size_t kMaxPoints = 32000;

    void Add(double X, double Y, char Tag)
    {
        if (!(X >= -kMaxReach && X <= kMaxReach && Y >= -kMaxReach && Y <= kMaxReach) ||
            (FCount == FTags.size() && !Grow())) {
            FBad = true;
            return;
        }
        FX0 = X < FX0 ? X : FX0, FX1 = X > FX1 ? X : FX1;
        FY0 = Y < FY0 ? Y : FY0, FY1 = Y > FY1 ? Y : FY1;
        // In 26.6 fixed point, to the nearest (halves away from zero).
        FXY[2 * FCount] = long(X * 64 + (X < 0 ? -0.5 : 0.5));
        FXY[2 * FCount + 1] = long(Y * 64 + (Y < 0 ? -0.5 : 0.5));
        FTags[FCount++] = Tag;
    }
    // More room for points; false at kMaxPoints.
    bool Grow();

    QImage* FImage = nullptr;
    QTransform FDevice;
    QRect FAllowed;
    bool FPremultiplied = true;
    // Room for points (their count is FCount), kept from fill to fill.
    std::vector<long> FXY;
    std::vector<char> FTags;
    size_t FCount = 0;
    std::vector<short> FEnds;
    bool FBad = false;
    double FX0 = 0, FY0 = 0, FX1 = 0, FY1 = 0;
};

} // namespace qv
