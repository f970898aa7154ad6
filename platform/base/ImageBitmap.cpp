#include "platform/base/ImageBitmap.h"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>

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
    Reuse();
    if (AWidth <= 0 || AHeight <= 0 || (ABitsPerPixel != 32 && ABitsPerPixel != 8) ||
        int64_t(AWidth) * AHeight > kMaxPixels) {
        Clear();
        return false;
    }
    FWidth = AWidth;
    FHeight = AHeight;
    FBitsPerPixel = ABitsPerPixel;
    FPixels.assign(size_t(AWidth) * size_t(AHeight) * size_t(BytesPerPixel()), 0);
    return true;
}

bool TqvBitmap::Reserve(int AWidth, int AHeight, int ABitsPerPixel)
{
    Reuse();
    if (AWidth <= 0 || AHeight <= 0 || (ABitsPerPixel != 32 && ABitsPerPixel != 8) ||
        int64_t(AWidth) * AHeight > kMaxPixels) {
        Clear();
        return false;
    }
    try {
        FPixels.reserve(size_t(AWidth) * size_t(AHeight) * size_t(ABitsPerPixel / 8));
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    } catch (const std::length_error&) {
        Clear();
        return false;
    }
    FWidth = AWidth;
    FBitsPerPixel = ABitsPerPixel;
    return true;
}

bool TqvBitmap::SetHeight(int AHeight)
{
    const size_t rowBytes = size_t(FWidth) * size_t(BytesPerPixel());
    if (AHeight < 0 || FWidth <= 0 || size_t(AHeight) * rowBytes > FPixels.capacity())
        return false;
    // Within the capacity: no reallocation, the pixels stay where they are.
    FPixels.resize(size_t(AHeight) * rowBytes, 0);
    FHeight = AHeight;
    return true;
}

void TqvBitmap::Reuse()
{
    FWidth = FHeight = 0;
    FBitsPerPixel = 32;
    FPixels.clear();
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

namespace qv {

namespace {

uint32_t Le16(const uint8_t* P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8;
}

uint32_t Le32(const uint8_t* P)
{
    return Le16(P) | Le16(P + 2) << 16;
}

// A bit-field mask as shift and width, so that a field scales to 0..255.
struct TBmpField {
    int Shift = 0;
    int Bits = 0;
    uint8_t Get(uint32_t V) const
    {
        if (Bits == 0)
            return 0;
        const uint32_t raw = (V >> Shift) & ((Bits >= 32 ? 0xFFFFFFFFu : (1u << Bits) - 1));
        if (Bits >= 8)
            return uint8_t(raw >> (Bits - 8));
        // Narrow fields widen by repeating their bits (0 stays 0, all ones give 255).
        uint32_t v = 0;
        for (int shift = 8 - Bits;; shift -= Bits) {
            v |= shift >= 0 ? raw << shift : raw >> -shift;
            if (shift <= 0)
                break;
        }
        return uint8_t(v);
    }
};

TBmpField FieldOf(uint32_t Mask)
{
    TBmpField f;
    if (Mask == 0)
        return f;
    f.Shift = std::countr_zero(Mask);
    f.Bits = std::countr_one(Mask >> f.Shift);
    return f;
}

// Largest file data read into memory: pixels are capped by kMaxPixels anyway.
constexpr int64_t kMaxBmpBytes = int64_t(1) << 31;

} // namespace

bool TqvBitmap::ReadBmp(TStream& AStream)
{
    Clear();
    const int64_t start = AStream.GetPosition();
    const int64_t avail = AStream.GetSize() - start;
    if (avail < 26 || avail > kMaxBmpBytes)
        return false;
    std::vector<uint8_t> file(static_cast<size_t>(avail));
    if (AStream.Read(file.data(), avail) != avail)
        return false;
    const uint8_t* p = file.data();
    const size_t size = file.size();
    if (p[0] != 'B' || p[1] != 'M')
        return false;
    const uint32_t dataOffset = Le32(p + 10);
    const uint32_t headerSize = Le32(p + 14);
    if (headerSize < 12 || size_t(14) + headerSize > size)
        return false;
    int64_t width, height;
    uint32_t bpp, compression = 0, paletteCount = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        // The old core header: 16-bit sizes, three-byte palette entries.
        width = Le16(p + 18);
        height = int16_t(Le16(p + 20));
        bpp = Le16(p + 24);
        paletteEntry = 3;
    } else {
        if (headerSize < 40)
            return false;
        width = int32_t(Le32(p + 18));
        height = int32_t(Le32(p + 22));
        bpp = Le16(p + 28);
        compression = Le32(p + 30);
        paletteCount = Le32(p + 46);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width * height > kMaxPixels)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha.
    if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
          ((compression == 3 || compression == 6) && (bpp == 16 || bpp == 32))))
        return false;
    if ((compression == 1 || compression == 2) && topDown)
        return false;

    // Palette.
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        const uint32_t maxColors = 1u << bpp;
        const uint32_t count = paletteCount == 0 || paletteCount > maxColors ? maxColors : paletteCount;
        const size_t at = 14 + headerSize;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t e = at + size_t(i) * paletteEntry;
            if (e + paletteEntry > size)
                break;
            palette.push_back(uint32_t(p[e]) | uint32_t(p[e + 1]) << 8 | uint32_t(p[e + 2]) << 16);
        }
        if (palette.empty())
            return false;
        palette.resize(maxColors, 0);
    }

    // Bit fields: after a 40-byte header they follow it, else they are part of it.
    TBmpField red, green, blue, alpha;
    bool useAlpha = false;
    if (bpp == 16 || bpp == 32) {
        uint32_t rm, gm, bm, am = 0;
        if (compression == 3 || compression == 6) {
            const size_t at = 14 + 40;
            const size_t need = compression == 6 || headerSize >= 56 ? 16 : 12;
            if (at + need > size)
                return false;
            rm = Le32(p + at);
            gm = Le32(p + at + 4);
            bm = Le32(p + at + 8);
            if (need == 16)
                am = Le32(p + at + 12);
        } else if (bpp == 16) {
            rm = 0x7C00;
            gm = 0x03E0;
            bm = 0x001F;
        } else {
            rm = 0xFF0000;
            gm = 0xFF00;
            bm = 0xFF;
        }
        red = FieldOf(rm);
        green = FieldOf(gm);
        blue = FieldOf(bm);
        alpha = FieldOf(am);
        useAlpha = am != 0;
    }

    if (dataOffset >= size)
        return false;
    const uint8_t* data = p + dataOffset;
    const size_t dataSize = size - dataOffset;
    // A few bytes must not make a huge bitmap: plain data may lack at most half its rows, and
    // run-length data cannot stand for more than 64 Ki pixels a byte.
    const size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
    if (compression == 1 || compression == 2) {
        if (uint64_t(width) * uint64_t(height) > uint64_t(dataSize) * 65536)
            return false;
    } else if (uint64_t(dataSize) * 2 < uint64_t(stride) * uint64_t(height))
        return false;
    if (!Allocate(int(width), int(height), 32))
        return false;
    const int w = int(width), h = int(height);
    auto put = [this, h, topDown](int X, int Y, uint32_t BGR, uint8_t A) {
        uint8_t* px = Pixel(X, topDown ? Y : h - 1 - Y);
        px[0] = uint8_t(BGR);
        px[1] = uint8_t(BGR >> 8);
        px[2] = uint8_t(BGR >> 16);
        px[3] = A;
    };

    if (compression == 1 || compression == 2) {
        // Run-length data: pixels it skips (deltas, an early end) stay opaque black.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(x, y, 0, 255);
        const bool four = compression == 2;
        size_t i = 0;
        int x = 0, y = 0;
        // x stops at the row's end: pixels past it are dropped, and long runs cannot overflow it.
        auto setIndex = [&](int Index) {
            if (x >= w)
                return;
            if (y < h)
                put(x, y, palette[size_t(Index)], 255);
            ++x;
        };
        while (i + 1 < dataSize && y < h) {
            const uint8_t count = data[i], value = data[i + 1];
            i += 2;
            if (count > 0) {
                for (int k = 0; k < count; ++k)
                    setIndex(four ? ((k & 1) ? value & 15 : value >> 4) : value);
                continue;
            }
            if (value == 0) { // end of line
                x = 0;
                ++y;
            } else if (value == 1) { // end of bitmap
                break;
            } else if (value == 2) { // delta
                if (i + 1 >= dataSize)
                    break;
                x = std::min(x + data[i], w);
                y += data[i + 1];
                i += 2;
            } else { // absolute run, padded to 16 bits
                const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
                if (i + bytes > dataSize)
                    break;
                for (int k = 0; k < value; ++k)
                    setIndex(four ? ((k & 1) ? data[i + size_t(k) / 2] & 15 : data[i + size_t(k) / 2] >> 4)
                                  : data[i + size_t(k)]);
                i += (bytes + 1) & ~size_t(1);
            }
        }
        return true;
    }

    // Short data gives the rows that are there; the rest stays transparent black.
    for (int y = 0; y < h; ++y) {
        const size_t rowAt = size_t(y) * stride;
        if (rowAt + stride > dataSize)
            break;
        const uint8_t* row = data + rowAt;
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
            case 1:
                put(x, y, palette[(row[x >> 3] >> (7 - (x & 7))) & 1], 255);
                break;
            case 4:
                put(x, y, palette[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4], 255);
                break;
            case 8:
                put(x, y, palette[row[x]], 255);
                break;
            case 24: {
                const uint8_t* q = row + size_t(x) * 3;
                put(x, y, uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16, 255);
                break;
            }
            default: {
                const uint32_t v = bpp == 16 ? Le16(row + size_t(x) * 2) : Le32(row + size_t(x) * 4);
                put(x, y, uint32_t(blue.Get(v)) | uint32_t(green.Get(v)) << 8 | uint32_t(red.Get(v)) << 16,
                    useAlpha ? alpha.Get(v) : 255);
            }
            }
        }
    }
    return true;
}

} // namespace qv
