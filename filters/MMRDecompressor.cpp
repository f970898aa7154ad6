#include "filters/MMRDecompressor.h"

#include <algorithm>

#include "filters/FaxCodes.h"

namespace qv {

TqvMMRDecompressor::TqvMMRDecompressor(int Awidth, int Aheight, const TqvIOStream& AStream)
    : Fwidth(Awidth), Fheight(Aheight), FKeep(AStream.GetData()), FData(AStream.Window() + AStream.GetStreamPos()),
      FLength(AStream.GetLength() - AStream.GetStreamPos())
{
}

uint32_t TqvMMRDecompressor::Peek(int ABits) const
{
    // 32 bits from the byte holding the position; bytes past the end are 0.
    int64_t byte = FBitPos >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w = (w << 8) | (byte + i < FLength ? FData[byte + i] : 0u);
    w <<= (FBitPos & 7);
    return w >> (32 - ABits);
}

int TqvMMRDecompressor::DecodeRun(bool ABlack)
{
    int total = 0;
    for (;;) {
        TqvFaxLookup code = ABlack ? FaxBlackLookup[Peek(FaxBlackLookupBits)] : FaxWhiteLookup[Peek(FaxWhiteLookupBits)];
        if (code.Bits == 0)
            return -1;
        Skip(code.Bits);
        total += code.Value;
        if (code.Value < 64)
            return total;
        if (total > Fwidth + 2560)
            return -1;
    }
}

bool TqvMMRDecompressor::DecodeCodingLine()
{
    const std::vector<int>& ref = FreferenceOffsets;
    std::vector<int>& cur = FrunOffsets;
    cur.clear();
    int a0 = -1;
    int color = 0;
    size_t i = 0;
    while (a0 < Fwidth) {
        if (FBitPos > FLength * 8)
            return false;
        TqvFaxLookup mode = FaxModeLookup[Peek(FaxModeLookupBits)];
        if (mode.Bits == 0)
            return false;  // end of line, end of data or damage
        Skip(mode.Bits);
        // b1: the first changing element of the reference line right of a0 whose colour is
        // opposite to a0's; b2 the next one.
        while (ref[i] <= a0 && ref[i] < Fwidth)
            ++i;
        size_t k = i;
        if (static_cast<int>(k & 1) != color)
            ++k;
        int b1 = std::min(ref[k], Fwidth);
        int b2 = std::min(ref[k + 1], Fwidth);
        int start = std::max(a0, 0);
        switch (mode.Value) {
        case fmPass:
            a0 = b2;
            break;
        case fmHorizontal: {
            int r1 = DecodeRun(color != 0);
            int r2 = r1 < 0 ? -1 : DecodeRun(color == 0);
            if (r2 < 0)
                return false;
            int a1 = std::min(start + r1, Fwidth);
            int a2 = std::min(a1 + r2, Fwidth);
            cur.push_back(a1);
            cur.push_back(a2);
            a0 = a2;
            break;
        }
        case fmV0: case fmVR1: case fmVR2: case fmVR3: case fmVL1: case fmVL2: case fmVL3: {
            static constexpr int kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
            int a1 = b1 + kDelta[mode.Value];
            if (a1 < start || a1 > Fwidth)
                return false;
            cur.push_back(a1);
            a0 = a1;
            color ^= 1;
            break;
        }
        default:
            return false;
        }
        if (cur.size() > static_cast<size_t>(Fwidth) + 4)
            return false;
    }
    return true;
}

void TqvMMRDecompressor::FillBitmapRow(TqvImageBitmap& ABitmap, int Ay) const
{
    uint8_t* row = ABitmap.Row(Ay);
    int from = 0;
    int color = 0;
    for (int c : FrunOffsets) {
        int to = std::min(c, Fwidth);
        if (color)
            FaxFillRun(row, from, to);
        from = std::max(from, to);
        color ^= 1;
    }
    // A row whose last code leaves it black stays black to its end.
    if (color)
        FaxFillRun(row, from, Fwidth);
}

void TqvMMRDecompressor::SkipEndOfLineCodes()
{
    while (FBitPos < FLength * 8 && Peek(FaxEOLBits) == static_cast<uint32_t>(FaxEOLCode))
        Skip(FaxEOLBits);
}

std::unique_ptr<TqvImageBitmap> TqvMMRDecompressor::Uncompress()
{
    auto bitmap = std::make_unique<TqvImageBitmap>(Fwidth, Fheight);
    FreferenceOffsets.assign(3, Fwidth);
    FrunOffsets.clear();
    for (int y = 0; y < Fheight; ++y) {
        bool complete = DecodeCodingLine();
        FillBitmapRow(*bitmap, y);
        if (!complete)
            break;
        FreferenceOffsets = FrunOffsets;
        FreferenceOffsets.insert(FreferenceOffsets.end(), 3, Fwidth);
    }
    SkipEndOfLineCodes();
    return bitmap;
}

} // namespace qv
