// The raster device's recorded pages. An even first byte: the rest is page content, recorded
// through the device (images at the pixels they cover when its second bit is set, for a part of the
// page or averaged down by its fourth and fifth); the record must read back and play. An odd first byte: the rest is a
// record as found in a stream; reading refuses it or accepts it, and what is accepted plays.
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDState.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "tests/support/ContentSupport.h"

using namespace qv;

namespace {

void PlaySmall(const TGPMetafile& File)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(0);
    QPainter painter(&image);
    File.Play(painter, QRectF(0, 0, 48, 48));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size == 0)
        return 0;
    if (Data[0] % 2 == 1) {
        if (auto file = TGPMetafile::Read(Data + 1, Size - 1))
            PlaySmall(*file);
        return 0;
    }
    const std::string content(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const TqvPDRect box(0, 0, 200, 200);
    TMemoryStream out;
    {
        TqvPDImageDevice device(&out, true, false, false);
        // The first byte's second bit: a record played at a known size, whose images are
        // decoded and recorded at the pixels they are shown on there: its frame's, or with the
        // third bit two and a half times that.
        device.SetImageScale((Data[0] & 2) == 0 ? 0 : (Data[0] & 4) != 0 ? 2.5 : 1);
        // The fourth bit: recorded for a part of the page alone; the fifth: pictures averaged
        // down as for a page past its room.
        if (Data[0] & 8)
            device.SetPictureArea(30, 40, 120, 150);
        if (Data[0] & 16)
            device.SetImageShrink(0.37);
        auto stream = qvtest::MemoryContent(content);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        auto* state = new TqvPDState(72, 72, 0, &box);
        cs.SetState(state);
        device.StartPage(1, state);
        device.SaveState(state);
        cs.Display(&device, 72, 72, 1, 0, box, box);
        device.RestoreState(cs.GetState());
        device.EndPage();
    }
    auto file = TGPMetafile::Read(out.Data().data(), out.Data().size());
    if (!file)
        __builtin_trap();
    PlaySmall(*file);
    return 0;
}
