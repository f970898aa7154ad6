// Pictures with a size for the printer.
#include "platform/qt/Metafile.h"

#include <QPainter>
#include <QRectF>

#include "platform/qt/GPGraphics.h"
#include "platform/qt/QtLayer.h"

namespace qv {

// The record is parsed before anything is built, so a failed read costs no half-made object.
std::unique_ptr<TMetafile> TMetafile::FromRecord(const std::vector<uint8_t>& Record, int Width, int Height)
{
    std::unique_ptr<TGPMetafile> record = TGPMetafile::Read(Record.data(), Record.size());
    if (!record)
        return nullptr;
    std::unique_ptr<TMetafile> m(new TMetafile);
    m->FRecord = std::move(record);
    m->FWidth = Width;
    m->FHeight = Height;
    return m;
}

std::unique_ptr<TMetafile> TMetafile::FromPicture(const QPicture& Picture, int Width, int Height)
{
    std::unique_ptr<TMetafile> m(new TMetafile);
    // The shared const copy lets Redrawn copy the object without copying the picture.
    m->FPicture = std::make_shared<const QPicture>(Picture);
    m->FWidth = Width;
    m->FHeight = Height;
    return m;
}

void TMetafile::DrawContent(QPainter& Painter, const QRectF& Target) const
{
    if (FRecord) {
        FRecord->Play(Painter, Target);
        return;
    }
    if (!FPicture)
        return;
    // An empty box has a zero side, which the scale below would divide by.
    const QRect box = FPicture->boundingRect();
    if (box.isEmpty())
        return;
    Painter.save();
    // Points pass through these steps from last to first. With a box 200 wide at x = 10 and a
    // target 400 wide at x = 50, x = 110 becomes 100, then 200, then 250.
    Painter.translate(Target.topLeft());
    Painter.scale(Target.width() / box.width(), Target.height() / box.height());
    Painter.translate(-box.topLeft());
    Painter.drawPicture(0, 0, *FPicture);
    Painter.restore();
}

void TMetafile::Draw(QPainter& Painter, int X, int Y) const
{
    if (FWidth <= 0 || FHeight <= 0)
        return;
    Painter.save();
    Painter.translate(X, Y);
    DrawContent(Painter, TurnQuarters(Painter, FAngle / 90, FWidth, FHeight));
    Painter.restore();
}

std::unique_ptr<TMetafile> TMetafile::Redrawn(int Width, int Height, int Angle) const
{
    std::unique_ptr<TMetafile> m(new TMetafile(*this));
    m->FWidth = Width;
    m->FHeight = Height;
    // In C++ the remainder keeps the sign, hence the second step: 0 turned by -90 gives -90, then
    // 270.
    m->FAngle = (((FAngle + Angle) % 360) + 360) % 360;
    return m;
}

} // namespace qv
