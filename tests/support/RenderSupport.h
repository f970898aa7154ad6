// Rendering pages for tests and tools: a page recorded through the raster device, and a recorded
// page played onto an image. Header only (needs qv_gui), so the Qt-free helpers stay Qt-free.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"

namespace qvtest {

// The page as displayed on a raster device at Dpi (annotations left out); empty when the page
// reports nothing.
inline std::vector<uint8_t> RecordPage(qv::TqvPDPage* Page, double Dpi, int Rotate = 0, bool AntiAlias = true)
{
    qv::TMemoryStream out;
    qv::TqvPDImageDevice device(&out, AntiAlias, false, false);
    Page->Display(&device, Dpi, Dpi, Rotate, false, true, false, false);
    return out.Data();
}

// A recorded page played at Scale times its frame size onto Background; a null image when the
// record is refused.
inline QImage PlayRecord(const std::vector<uint8_t>& Record, double Scale = 1, QRgb Background = qRgb(255, 255, 255))
{
    auto file = qv::TGPMetafile::Read(Record.data(), Record.size());
    if (!file)
        return {};
    const int w = int(file->GetFrameWidth() * Scale + 0.5), h = int(file->GetFrameHeight() * Scale + 0.5);
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000)
        return {};
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Background);
    QPainter painter(&image);
    file->Play(painter, QRectF(0, 0, w, h));
    painter.end();
    return image;
}

} // namespace qvtest
