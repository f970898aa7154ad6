#include "filters/GenericRegion.h"

#include <algorithm>

#include "filters/MMRDecompressor.h"

namespace qv {

namespace {

// Nominal positions of the AT pixels and their context bits, per template.
struct ATPlace {
    int8_t X, Y;
    int Bit;
};
constexpr ATPlace kNominal[4][4] = {
    {{3, -1, 4}, {-3, -1, 10}, {2, -2, 11}, {-2, -2, 15}},
    {{3, -1, 3}},
    {{2, -1, 2}},
    {{2, -1, 4}},
};
constexpr int kATCount[4] = {4, 1, 1, 1};
// The extended template: the context bit of each of the 12 AT pixels.
constexpr int kExtBits[12] = {1, 13, 9, 14, 12, 5, 2, 3, 11, 4, 15, 10};

inline int Pixel(const uint8_t* ARow, int Ax, int AWidth)
{
    return (ARow && Ax >= 0 && Ax < AWidth) ? (ARow[Ax >> 3] >> (7 - (Ax & 7))) & 1 : 0;
}

// A pixel for an AT position: decoded ones only, 0 outside.
inline int ATPixel(const TqvImageBitmap& ABitmap, int64_t Ax, int64_t Ay, int64_t ACurX, int64_t ACurY)
{
    if (Ay > ACurY || (Ay == ACurY && Ax >= ACurX))
        return 0;
    return ABitmap.GetPixelSafe(Ax, Ay);
}

} // namespace

int TqvGenericRegion::TypicalPredictionContext(int ATemplate)
{
    static constexpr int kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
    return kSltp[ATemplate & 3];
}

std::unique_ptr<TqvImageBitmap> TqvGenericRegion::DecodeArithmetic(TqvArithmeticDecoder& ADecoder, TqvCX& ACX,
                                                                   int64_t AWidth, int64_t AHeight,
                                                                   const TqvGenericParams& AParams)
{
    auto bitmap = std::make_unique<TqvImageBitmap>(AWidth, AHeight);
    if (ACX.Size() < 65536)
        ACX.CX(65536, 0);
    uint8_t* cx = ACX.Data();
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const int tmpl = AParams.Template & 3;
    const int stride = bitmap->GetRowStride();

    // Which AT pixels sit away from their nominal place and must be fetched one by one.
    struct Override {
        int X, Y, Bit;
    } overrides[12];
    int nOverrides = 0;
    if (AParams.ExtTemplate && tmpl == 0) {
        for (int j = 0; j < 12; ++j)
            overrides[nOverrides++] = {AParams.ATX[j], AParams.ATY[j], kExtBits[j]};
    } else {
        for (int j = 0; j < kATCount[tmpl]; ++j) {
            const ATPlace& n = kNominal[tmpl][j];
            if (AParams.ATX[j] != n.X || AParams.ATY[j] != n.Y)
                overrides[nOverrides++] = {AParams.ATX[j], AParams.ATY[j], n.Bit};
        }
    }
    uint32_t overrideMask = 0;
    for (int j = 0; j < nOverrides; ++j)
        overrideMask |= 1u << overrides[j].Bit;
    const bool ext = AParams.ExtTemplate && tmpl == 0;

    const int sltp = TypicalPredictionContext(tmpl);
    int ltp = 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap->Row(y);
        if (AParams.TPGDON) {
            ltp ^= ADecoder.DecodeBit(cx[sltp]);
            if (ltp) {
                if (y > 0)
                    std::copy(row - stride, row, row);
                continue;
            }
        }
        const uint8_t* r1 = y >= 1 ? bitmap->Row(y - 1) : nullptr;
        const uint8_t* r2 = y >= 2 ? bitmap->Row(y - 2) : nullptr;
        // Sliding windows: row y-1 holds pixels x-3..x+3 (x+k at bit 3-k), row y-2 pixels
        // x-2..x+2 (x+k at bit 2-k), row y the last four decoded pixels (x-k at bit k-1).
        uint32_t w1 = 0, w2 = 0, w0 = 0;
        for (int k = 0; k < 3; ++k)
            w1 = (w1 << 1) | Pixel(r1, k, w);
        for (int k = 0; k < 2; ++k)
            w2 = (w2 << 1) | Pixel(r2, k, w);
        for (int x = 0; x < w; ++x) {
            w1 = ((w1 << 1) | Pixel(r1, x + 3, w)) & 0x7F;
            w2 = ((w2 << 1) | Pixel(r2, x + 2, w)) & 0x1F;
            if (AParams.Skip && AParams.Skip->GetPixelSafe(x, y)) {
                w0 = (w0 << 1) & 0xF;
                continue;
            }
            uint32_t ctx;
            switch (tmpl) {
            case 0: ctx = (w0 & 0xF) | ((w1 & 0x7F) << 4) | ((w2 & 0x1F) << 11); break;
            case 1: ctx = (w0 & 0x7) | ((w1 & 0x3F) << 3) | ((w2 & 0xF) << 9); break;
            case 2: ctx = (w0 & 0x3) | (((w1 >> 1) & 0x1F) << 2) | (((w2 >> 1) & 0x7) << 7); break;
            default: ctx = (w0 & 0xF) | (((w1 >> 1) & 0x3F) << 4); break;
            }
            if (ext) {
                // Only (x-1,y), (x+1,y-1), (x,y-1) and (x-1,y-1) are fixed.
                ctx = (w0 & 1) | (((w1 >> 2) & 1) << 6) | (((w1 >> 3) & 1) << 7) | (((w1 >> 4) & 1) << 8);
            } else {
                ctx &= ~overrideMask;
            }
            for (int j = 0; j < nOverrides; ++j)
                ctx |= static_cast<uint32_t>(ATPixel(*bitmap, int64_t{x} + overrides[j].X,
                                                     int64_t{y} + overrides[j].Y, x, y))
                       << overrides[j].Bit;
            int bit = ADecoder.DecodeBit(cx[ctx]);
            w0 = ((w0 << 1) | static_cast<uint32_t>(bit)) & 0xF;
            if (bit)
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    return bitmap;
}

void TqvGenericRegion::Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    FregionInfo.ParseHeader(s);
    int flags = s.Read();
    if (flags < 0)
        throw TqvJBIG2Exception("generic region cut short");
    FisMMREncoded = flags & 1;
    FParams.Template = (flags >> 1) & 3;
    FParams.TPGDON = (flags >> 3) & 1;
    FParams.ExtTemplate = (flags >> 4) & 1;
    if (!FisMMREncoded) {
        int count = FParams.Template == 0 ? (FParams.ExtTemplate ? 12 : 4) : 1;
        for (int j = 0; j < count; ++j) {
            FParams.ATX[j] = static_cast<int8_t>(s.Read());
            FParams.ATY[j] = static_cast<int8_t>(s.Read());
        }
    }
    FdataOffset = s.GetStreamPos();
    // Data of unknown length ends with a marker and the number of rows actually coded.
    if (AHeader && AHeader->HasFoundDataLength() && s.GetLength() >= FdataOffset + 4) {
        TqvIOStream tail(s, s.GetOffset() + s.GetLength() - 4, 4);
        int64_t rows = tail.ReadInt32();
        if (rows >= 0 && rows < FregionInfo.FbitmapHeight)
            FregionInfo.FbitmapHeight = rows;
    }
}

TqvImageBitmap* TqvGenericRegion::GetRegionBitmap()
{
    if (FregionBitmap)
        return FregionBitmap.get();
    TqvIOStream& s = *FsubInputStream;
    s.SetStreamPos(FdataOffset);
    if (FisMMREncoded) {
        if (FregionInfo.FbitmapWidth > INT32_MAX || FregionInfo.FbitmapHeight > INT32_MAX)
            throw TqvJBIG2Exception("bitmap too large");
        TqvMMRDecompressor mmr(static_cast<int>(FregionInfo.FbitmapWidth), static_cast<int>(FregionInfo.FbitmapHeight),
                               s);
        FregionBitmap = mmr.Uncompress();
    } else {
        TqvArithmeticDecoder decoder(s);
        TqvCX cx(65536);
        FregionBitmap = DecodeArithmetic(decoder, cx, FregionInfo.FbitmapWidth, FregionInfo.FbitmapHeight, FParams);
    }
    return FregionBitmap.get();
}

} // namespace qv
