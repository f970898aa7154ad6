// A picture with a size, as the printer plays it: a recorded page (GPGraphics format) or a
// QPicture (the viewer's current view), shown stretched over Width × Height and turned clockwise
// by a quarter-turn angle.
#pragma once

#include <QPicture>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QRectF;

namespace qv {

class TGPMetafile;

class TMetafile {
public:
    // nullptr when Record is not a sound recorded page.
    static std::unique_ptr<TMetafile> FromRecord(const std::vector<uint8_t>& Record, int Width, int Height);
    // The picture's bounding rectangle is what is shown.
    static std::unique_ptr<TMetafile> FromPicture(const QPicture& Picture, int Width, int Height);

    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    void SetWidth(int Value) { FWidth = Value; }
    void SetHeight(int Value) { FHeight = Value; }
    // Quarter turns of the content, clockwise, in degrees (0, 90, 180, 270).
    int GetAngle() const { return FAngle; }

    // Draws into (X, Y, Width, Height) of the painter.
    void Draw(QPainter& Painter, int X, int Y) const;
    // The same content shown Width × Height, turned by Angle more (the content is shared).
    std::unique_ptr<TMetafile> Redrawn(int Width, int Height, int Angle) const;

private:
    TMetafile() = default;
    void DrawContent(QPainter& Painter, const QRectF& Target) const;

    std::shared_ptr<const TGPMetafile> FRecord;
    std::shared_ptr<const QPicture> FPicture;
    int FWidth = 0;
    int FHeight = 0;
    int FAngle = 0;
};

} // namespace qv
