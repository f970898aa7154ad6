#include "filters/GenericRefinementRegion.h"

namespace qv {

std::unique_ptr<TqvImageBitmap> TqvGenericRefinementRegion::DecodeRefinement(
    TqvArithmeticDecoder& ADecoder, TqvCX& ACX, int64_t AWidth, int64_t AHeight, const TqvImageBitmap& AReference,
    int64_t ADX, int64_t ADY, const TqvRefinementParams& AParams)
{
    auto bitmap = std::make_unique<TqvImageBitmap>(AWidth, AHeight);
    if (ACX.Size() < 8192)
        ACX.CX(8192, 0);
    uint8_t* cx = ACX.Data();
    const TqvImageBitmap& ref = AReference;
    TqvImageBitmap& out = *bitmap;
    const int w = out.GetWidth(), h = out.GetHeight();
    const bool t0 = (AParams.Template & 1) == 0;
    const int64_t at1x = AParams.ATX[0], at1y = AParams.ATY[0], at2x = AParams.ATX[1], at2y = AParams.ATY[1];
    auto cur = [&](int64_t X, int64_t Y, int64_t CurX, int64_t CurY) {
        if (Y > CurY || (Y == CurY && X >= CurX))
            return 0;
        return out.GetPixelSafe(X, Y);
    };
    auto context = [&](int64_t x, int64_t y) {
        int64_t rx = x - ADX, ry = y - ADY;
        uint32_t c;
        if (t0) {
            c = static_cast<uint32_t>(out.GetPixelSafe(x - 1, y)) | (out.GetPixelSafe(x + 1, y - 1) << 1) |
                (out.GetPixelSafe(x, y - 1) << 2) | (cur(x + at1x, y + at1y, x, y) << 3) |
                (ref.GetPixelSafe(rx + 1, ry + 1) << 4) | (ref.GetPixelSafe(rx, ry + 1) << 5) |
                (ref.GetPixelSafe(rx - 1, ry + 1) << 6) | (ref.GetPixelSafe(rx + 1, ry) << 7) |
                (ref.GetPixelSafe(rx, ry) << 8) | (ref.GetPixelSafe(rx - 1, ry) << 9) |
                (ref.GetPixelSafe(rx + 1, ry - 1) << 10) | (ref.GetPixelSafe(rx, ry - 1) << 11) |
                (ref.GetPixelSafe(rx + at2x, ry + at2y) << 12);
        } else {
            c = static_cast<uint32_t>(out.GetPixelSafe(x - 1, y)) | (out.GetPixelSafe(x + 1, y - 1) << 1) |
                (out.GetPixelSafe(x, y - 1) << 2) | (out.GetPixelSafe(x - 1, y - 1) << 3) |
                (ref.GetPixelSafe(rx + 1, ry + 1) << 4) | (ref.GetPixelSafe(rx, ry + 1) << 5) |
                (ref.GetPixelSafe(rx + 1, ry) << 6) | (ref.GetPixelSafe(rx, ry) << 7) |
                (ref.GetPixelSafe(rx - 1, ry) << 8) | (ref.GetPixelSafe(rx, ry - 1) << 9);
        }
        return c;
    };
    const int sltp = t0 ? 0x100 : 0x080;
    int ltp = 0;
    for (int y = 0; y < h; ++y) {
        if (AParams.TPGRON)
            ltp ^= ADecoder.DecodeBit(cx[sltp]);
        for (int x = 0; x < w; ++x) {
            if (ltp) {
                // Typical prediction: a pixel whose reference neighbourhood is uniform copies it.
                int64_t rx = int64_t{x} - ADX, ry = int64_t{y} - ADY;
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += ref.GetPixelSafe(rx + dx, ry + dy);
                if (sum == 0)
                    continue;
                if (sum == 9) {
                    out.SetPixel(x, y, 1);
                    continue;
                }
            }
            if (ADecoder.DecodeBit(cx[context(x, y)]))
                out.SetPixel(x, y, 1);
        }
    }
    return bitmap;
}

void TqvGenericRefinementRegion::Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsegmentHeader = AHeader;
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    FregionInfo.ParseHeader(s);
    int flags = s.Read();
    if (flags < 0)
        throw TqvJBIG2Exception("refinement region cut short");
    FParams.Template = flags & 1;
    FParams.TPGRON = (flags >> 1) & 1;
    if (FParams.Template == 0)
        for (int j = 0; j < 2; ++j) {
            FParams.ATX[j] = static_cast<int8_t>(s.Read());
            FParams.ATY[j] = static_cast<int8_t>(s.Read());
        }
    FdataOffset = s.GetStreamPos();
}

bool TqvGenericRefinementRegion::RefinesPage() const
{
    if (FsegmentHeader)
        for (TqvSegmentHeader* rt : FsegmentHeader->GetRTSegments())
            if (rt && rt->IsRegion())
                return false;
    return true;
}

TqvImageBitmap* TqvGenericRefinementRegion::GetRegionBitmap()
{
    if (FregionBitmap)
        return FregionBitmap.get();
    std::unique_ptr<TqvImageBitmap> pagePart;
    const TqvImageBitmap* reference = nullptr;
    if (FsegmentHeader)
        for (TqvSegmentHeader* rt : FsegmentHeader->GetRTSegments()) {
            if (!rt || !rt->IsRegion())
                continue;
            TqvJBIG2NestingGuard guard;
            if (auto* region = dynamic_cast<TqvIRegion*>(rt->GetSegmentData()))
                reference = region->GetRegionBitmap();
            break;
        }
    if (!reference && FPage) {
        pagePart = FPage->GetRegionOfInterest(FregionInfo.FxLocation, FregionInfo.FyLocation,
                                              FregionInfo.FxLocation + FregionInfo.FbitmapWidth,
                                              FregionInfo.FyLocation + FregionInfo.FbitmapHeight);
        reference = pagePart.get();
    }
    if (!reference)
        throw TqvJBIG2Exception("refinement without a reference");
    TqvIOStream& s = *FsubInputStream;
    s.SetStreamPos(FdataOffset);
    TqvArithmeticDecoder decoder(s);
    TqvCX cx(8192);
    FregionBitmap = DecodeRefinement(decoder, cx, FregionInfo.FbitmapWidth, FregionInfo.FbitmapHeight, *reference, 0,
                                     0, FParams);
    return FregionBitmap.get();
}

} // namespace qv
