// A decoded image in memory: rows of 32-bit blue, green, red, alpha pixels, or of 8-bit gray
// values. Qt-free, so the image classes of graphics/ can fill it; the raster device wraps it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/RtlStreams.h"

namespace qv {

class TqvBitmap {
public:
    // Bitmaps larger than this many pixels are refused (1 GiB of 32-bit pixels).
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    // 32 or 8 bits per pixel, every byte 0. False (and the bitmap left empty) for a size that is
    // not positive or exceeds kMaxPixels. The memory a bitmap holds already is used again.
    bool Allocate(int AWidth, int AHeight, int ABitsPerPixel = 32);
    // Room for AHeight rows, none of them taken yet (Height() 0): the memory is reserved, not
    // written, so rows that are never taken (data that ends early) are never paid for. False as
    // Allocate, or when the room cannot be had. Room held already is used again.
    bool Reserve(int AWidth, int AHeight, int ABitsPerPixel = 32);
    // Takes rows on (every byte 0) or gives rows up, within the room reserved or allocated; the
    // rows kept keep their pixels. False beyond that room.
    bool SetHeight(int AHeight);
    // Empty, its memory given back.
    void Clear();
    // Empty, its memory kept for the next picture: pictures decoded one after another into one
    // bitmap take no fresh memory from the system each time.
    void Reuse();
    size_t Capacity() const { return FPixels.capacity(); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int BitsPerPixel() const { return FBitsPerPixel; }
    bool Empty() const { return FPixels.empty(); }
    int BytesPerPixel() const { return FBitsPerPixel / 8; }
    uint8_t* Row(int Y) { return FPixels.data() + size_t(Y) * size_t(FWidth) * size_t(BytesPerPixel()); }
    const uint8_t* Row(int Y) const
    {
        return FPixels.data() + size_t(Y) * size_t(FWidth) * size_t(BytesPerPixel());
    }
    uint8_t* Pixel(int X, int Y) { return Row(Y) + size_t(X) * size_t(BytesPerPixel()); }
    const uint8_t* Pixel(int X, int Y) const { return Row(Y) + size_t(X) * size_t(BytesPerPixel()); }
    const std::vector<uint8_t>& Pixels() const { return FPixels; }

    // A Windows bitmap file at the stream's position: 8-bit bitmaps with a gray palette, 32-bit
    // ones as 24-bit colour (alpha dropped) unless AKeepAlpha.
    void WriteBmp(TStream& AStream, bool AKeepAlpha = false) const;
    // Reads a Windows bitmap file at the stream's position into 32-bit pixels (alpha 255; 32-bit
    // files keep their alpha only with a bit-field mask for it): 1, 4 and 8 bits with a palette,
    // 16, 24 and 32 bits, uncompressed, with bit fields or run-length coded (4 and 8 bits),
    // bottom-up or top-down; rows missing at the end of plain data stay transparent black. False,
    // and the bitmap left empty, for anything else, or data far too short for the size claimed.
    bool ReadBmp(TStream& AStream);

private:
    int FWidth = 0;
    int FHeight = 0;
    int FBitsPerPixel = 32;
    std::vector<uint8_t> FPixels;
};

} // namespace qv
