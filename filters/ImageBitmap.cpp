#include "filters/ImageBitmap.h"

#include <algorithm>

namespace qv {

namespace JBIG2Limits {
int64_t MaxBitmapPixels = int64_t{1} << 28;
int64_t MaxWork = int64_t{1} << 30;

namespace {
thread_local int64_t tWork = 0;
}

void ResetWork()
{
    tWork = 0;
}

void Charge(int64_t AUnits)
{
    tWork += AUnits < 0 ? 0 : AUnits;
    if (tWork > MaxWork)
        throw TqvJBIG2Exception("image too complex");
}
bool Exceeded()
{
    return tWork > MaxWork;
}
} // namespace JBIG2Limits

TqvImageBitmap::TqvImageBitmap(int64_t Awidth, int64_t Aheight)
{
    // A row costs at least one pixel: decoders walk every row, so an empty-width bitmap of a billion
    // rows is as much work as a billion pixels.
    const int64_t rowCost = std::max<int64_t>(Awidth, 1);
    if (Awidth < 0 || Aheight < 0 || Awidth > INT32_MAX - 8 || Aheight > INT32_MAX ||
        Aheight > JBIG2Limits::MaxBitmapPixels / rowCost)
        throw TqvJBIG2Exception("bitmap too large");
    JBIG2Limits::Charge(rowCost * Aheight + 16);
    Fwidth = static_cast<int>(Awidth);
    Fheight = static_cast<int>(Aheight);
    FrowStride = (Fwidth + 7) / 8;
    FbyteArray.assign(static_cast<size_t>(FrowStride) * static_cast<size_t>(Fheight), 0);
}

void TqvImageBitmap::SetByteArray(uint8_t AValue)
{
    std::fill(FbyteArray.begin(), FbyteArray.end(), AValue);
    ClearPadding();
}

void TqvImageBitmap::ClearPadding()
{
    if (Fwidth & 7) {
        uint8_t mask = static_cast<uint8_t>(0xFF << (8 - (Fwidth & 7)));
        for (int y = 0; y < Fheight; ++y)
            Row(y)[FrowStride - 1] &= mask;
    }
}

uint8_t TqvImageBitmap::Get8(const uint8_t* ARow, int64_t APixel) const
{
    if (APixel <= -8 || APixel >= Fwidth)
        return 0;
    if (APixel < 0)
        return static_cast<uint8_t>(ARow[0] >> -APixel);
    int64_t i = APixel >> 3;
    int sh = static_cast<int>(APixel & 7);
    unsigned v = static_cast<unsigned>(ARow[i]) << sh;
    if (sh && i + 1 < FrowStride)
        v |= ARow[i + 1] >> (8 - sh);
    return static_cast<uint8_t>(v);
}

std::unique_ptr<TqvImageBitmap> TqvImageBitmap::GetRegionOfInterest(int64_t ALeft, int64_t ATop, int64_t ARight,
                                                                    int64_t ABottom) const
{
    auto out = std::make_unique<TqvImageBitmap>(std::max<int64_t>(0, ARight - ALeft),
                                                std::max<int64_t>(0, ABottom - ATop));
    for (int y = 0; y < out->Fheight; ++y) {
        int64_t sy = ATop + y;
        if (sy < 0 || sy >= Fheight)
            continue;
        uint8_t* dst = out->Row(y);
        for (int b = 0; b < out->FrowStride; ++b)
            dst[b] = Get8(Row(static_cast<int>(sy)), ALeft + int64_t{b} * 8);
    }
    out->ClearPadding();
    return out;
}

uint8_t TqvImageBitmap::CombineBytes(uint8_t AValue1, uint8_t AValue2, FCombinationOPerator AOp)
{
    switch (AOp) {
    case OROP: return AValue1 | AValue2;
    case ANDOP: return AValue1 & AValue2;
    case XOROP: return AValue1 ^ AValue2;
    case XNOROP: return static_cast<uint8_t>(~(AValue1 ^ AValue2));
    default: return AValue2;
    }
}

void TqvImageBitmap::Blit(const TqvImageBitmap& ABitmapToBlit, int64_t ATargetStartX, int64_t ATargetStartY,
                          FCombinationOPerator ACombinationOperator)
{
    const TqvImageBitmap& src = ABitmapToBlit;
    int64_t tx0 = std::max<int64_t>(ATargetStartX, 0);
    int64_t tx1 = std::min<int64_t>(ATargetStartX + src.Fwidth, Fwidth);
    int64_t ty0 = std::max<int64_t>(ATargetStartY, 0);
    int64_t ty1 = std::min<int64_t>(ATargetStartY + src.Fheight, Fheight);
    if (tx0 >= tx1 || ty0 >= ty1)
        return;
    JBIG2Limits::Charge((tx1 - tx0) * (ty1 - ty0));
    int64_t firstByte = tx0 >> 3, lastByte = (tx1 - 1) >> 3;
    for (int64_t ty = ty0; ty < ty1; ++ty) {
        uint8_t* t = Row(static_cast<int>(ty));
        const uint8_t* s = src.Row(static_cast<int>(ty - ATargetStartY));
        for (int64_t tb = firstByte; tb <= lastByte; ++tb) {
            int64_t pix0 = tb * 8;
            int lo = static_cast<int>(std::max(pix0, tx0) - pix0);
            int hi = static_cast<int>(std::min(pix0 + 8, tx1) - pix0);
            uint8_t mask = static_cast<uint8_t>((0xFF >> lo) & (0xFF << (8 - hi)));
            uint8_t sbits = src.Get8(s, pix0 - ATargetStartX);
            uint8_t combined = CombineBytes(t[tb], sbits, ACombinationOperator);
            t[tb] = static_cast<uint8_t>((t[tb] & ~mask) | (combined & mask));
        }
    }
}

} // namespace qv
