#include "platform/base/ImageBitmap.h"

namespace qv {

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V)
{
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V)
{
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

} // namespace

bool TqvBitmap::Allocate(int AWidth, int AHeight, int ABitsPerPixel)
{
    Clear();
    if (AWidth <= 0 || AHeight <= 0 || (ABitsPerPixel != 32 && ABitsPerPixel != 8) ||
        int64_t(AWidth) * AHeight > kMaxPixels)
        return false;
    FWidth = AWidth;
    FHeight = AHeight;
    FBitsPerPixel = ABitsPerPixel;
    FPixels.assign(size_t(AWidth) * size_t(AHeight) * size_t(BytesPerPixel()), 0);
    return true;
}

void TqvBitmap::Clear()
{
    FWidth = FHeight = 0;
    FBitsPerPixel = 32;
    FPixels.clear();
    FPixels.shrink_to_fit();
}

void TqvBitmap::WriteBmp(TStream& AStream, bool AKeepAlpha) const
{
    const int bpp = FBitsPerPixel == 8 ? 8 : AKeepAlpha ? 32 : 24;
    const uint32_t rowBytes = (uint32_t(FWidth) * uint32_t(bpp) / 8 + 3) & ~3u;
    const uint32_t palette = bpp == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + 40 + palette;
    const uint64_t total = offset + uint64_t(rowBytes) * uint64_t(FHeight);
    std::vector<uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    Put32(head, total > UINT32_MAX ? 0 : uint32_t(total));
    Put32(head, 0);
    Put32(head, offset);
    Put32(head, 40);
    Put32(head, uint32_t(FWidth));
    Put32(head, uint32_t(FHeight));
    Put16(head, 1);
    Put16(head, uint16_t(bpp));
    Put32(head, 0); // uncompressed
    Put32(head, uint32_t(uint64_t(rowBytes) * uint64_t(FHeight)));
    Put32(head, 2835); // 72 dpi
    Put32(head, 2835);
    Put32(head, bpp == 8 ? 256 : 0);
    Put32(head, 0);
    for (uint32_t i = 0; palette && i < 256; ++i) {
        head.insert(head.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    }
    AStream.Write(head.data(), int64_t(head.size()));
    std::vector<uint8_t> row(rowBytes, 0);
    // Bottom-up rows.
    for (int y = FHeight - 1; y >= 0; --y) {
        const uint8_t* src = Row(y);
        if (bpp == 8 || bpp == 32) {
            std::copy(src, src + size_t(FWidth) * size_t(bpp / 8), row.begin());
        } else {
            for (int x = 0; x < FWidth; ++x) {
                row[size_t(x) * 3] = src[size_t(x) * 4];
                row[size_t(x) * 3 + 1] = src[size_t(x) * 4 + 1];
                row[size_t(x) * 3 + 2] = src[size_t(x) * 4 + 2];
            }
        }
        AStream.Write(row.data(), int64_t(row.size()));
    }
}

} // namespace qv
