// The bilevel bitmap of the JBIG2 decoder (regions, symbols, patterns, planes, the page) and the
// limits that bound the work of one decode.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/HuffmanTable.h"

namespace qv {

// Bounds on what hostile data can make the decoder allocate or do. Process-wide settings; the
// work counter belongs to the calling thread and is reset by the decoder front for each image.
namespace JBIG2Limits {
// Largest bitmap (page, region, symbol, collective bitmap) in pixels: 2^28 by default.
extern int64_t MaxBitmapPixels;
// Largest total work of one image (pixels of every bitmap made and placed, plus a flat cost per
// symbol, instance and cell): 2^30 by default.
extern int64_t MaxWork;
// Most symbols one dictionary or text region may hold: 2^20.
constexpr int64_t MaxSymbols = int64_t{1} << 20;
// Deepest chain of segments that refer to segments which must be decoded first.
constexpr int MaxNesting = 64;
void ResetWork();
// Adds AUnits to the work done; raises TqvJBIG2Exception beyond MaxWork.
void Charge(int64_t AUnits);
bool Exceeded();
} // namespace JBIG2Limits

class TqvImageBitmap {
public:
    // Zero-filled (all white). Negative sizes or more than MaxBitmapPixels raise TqvJBIG2Exception.
    TqvImageBitmap(int64_t Awidth, int64_t Aheight);

    int GetWidth() const { return Fwidth; }
    int GetHeight() const { return Fheight; }
    int GetRowStride() const { return FrowStride; }
    int64_t GetByteIndex(int Ax, int Ay) const { return static_cast<int64_t>(Ay) * FrowStride + (Ax >> 3); }
    static int GetBitOffset(int Ax) { return Ax & 7; }

    // The caller keeps the coordinates inside the bitmap.
    int GetPixel(int Ax, int Ay) const
    {
        return (FbyteArray[static_cast<size_t>(GetByteIndex(Ax, Ay))] >> (7 - (Ax & 7))) & 1;
    }
    // 0 outside the bitmap.
    int GetPixelSafe(int64_t Ax, int64_t Ay) const
    {
        if (Ax < 0 || Ay < 0 || Ax >= Fwidth || Ay >= Fheight)
            return 0;
        return GetPixel(static_cast<int>(Ax), static_cast<int>(Ay));
    }
    void SetPixel(int Ax, int Ay, int AValue)
    {
        uint8_t& b = FbyteArray[static_cast<size_t>(GetByteIndex(Ax, Ay))];
        uint8_t mask = static_cast<uint8_t>(0x80 >> (Ax & 7));
        b = AValue ? (b | mask) : (b & ~mask);
    }
    uint8_t GetByte(int64_t AIndex) const { return FbyteArray[static_cast<size_t>(AIndex)]; }
    void SetByte(int64_t AIndex, uint8_t AValue) { FbyteArray[static_cast<size_t>(AIndex)] = AValue; }
    uint8_t* Row(int Ay) { return FbyteArray.data() + static_cast<size_t>(Ay) * FrowStride; }
    const uint8_t* Row(int Ay) const { return FbyteArray.data() + static_cast<size_t>(Ay) * FrowStride; }
    Bytes& GetByteArray() { return FbyteArray; }
    const Bytes& GetByteArray() const { return FbyteArray; }
    // Every byte set to AValue; the bits beyond the width stay 0.
    void SetByteArray(uint8_t AValue);
    // Clears the bits beyond the width in each row's last byte.
    void ClearPadding();

    // The rectangle [ALeft, ARight) x [ATop, ABottom) as a new bitmap; pixels outside this one are 0.
    std::unique_ptr<TqvImageBitmap> GetRegionOfInterest(int64_t ALeft, int64_t ATop, int64_t ARight,
                                                        int64_t ABottom) const;
    static uint8_t CombineBytes(uint8_t AValue1, uint8_t AValue2, FCombinationOPerator AOp);
    // Combines ABitmapToBlit into this bitmap with its top-left pixel at (ATargetStartX,
    // ATargetStartY); what falls outside is dropped.
    void Blit(const TqvImageBitmap& ABitmapToBlit, int64_t ATargetStartX, int64_t ATargetStartY,
              FCombinationOPerator ACombinationOperator);

private:
    // Eight source pixels starting at pixel APixel of a row (may be negative); 0 outside.
    uint8_t Get8(const uint8_t* ARow, int64_t APixel) const;

    int Fheight = 0;
    int Fwidth = 0;
    int FrowStride = 0;
    Bytes FbyteArray;
};

} // namespace qv
