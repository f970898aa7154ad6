#include "filters/HalftoneRegion.h"

#include "filters/MMRDecompressor.h"

namespace qv {

void TqvHalftoneRegion::Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsegmentHeader = AHeader;
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    FregionInfo.ParseHeader(s);
    int flags = s.Read();
    FhGridWidth = s.ReadInt32();
    FhGridHeight = s.ReadInt32();
    FhGridX = static_cast<int32_t>(static_cast<uint32_t>(s.ReadInt32()));
    FhGridY = static_cast<int32_t>(static_cast<uint32_t>(s.ReadInt32()));
    FhRegionX = s.ReadInt16();
    FhRegionY = s.ReadInt16();
    if (flags < 0 || FhRegionY < 0 || FhGridWidth < 0 || FhGridHeight < 0)
        throw TqvJBIG2Exception("halftone region cut short");
    FisMMREncoded = flags & 1;
    FhTemplate = (flags >> 1) & 3;
    FhSkipEnabled = (flags >> 3) & 1;
    FhCombinationOperator = TranslateCombinationOperator((flags >> 4) & 7);
    FhDefaultPixel = (flags >> 7) & 1;
    FdataOffset = s.GetStreamPos();
}

std::vector<uint32_t> TqvHalftoneRegion::DecodeGrayScaleImage(int ABitsPerPixel, const TqvImageBitmap* ASkip)
{
    TqvIOStream& s = *FsubInputStream;
    s.SetStreamPos(FdataOffset);
    const int64_t cells = FhGridWidth * FhGridHeight;
    std::vector<uint32_t> gray(static_cast<size_t>(cells), 0);
    if (ABitsPerPixel == 0)
        return gray;
    TqvGenericParams p;  // the other three AT pixels keep their nominal places
    p.Template = FhTemplate;
    p.ATX[0] = FhTemplate <= 1 ? 3 : 2;
    p.Skip = ASkip;
    std::unique_ptr<TqvArithmeticDecoder> decoder;
    TqvCX cx(65536);
    if (!FisMMREncoded)
        decoder = std::make_unique<TqvArithmeticDecoder>(s);
    std::unique_ptr<TqvImageBitmap> previous;
    for (int j = ABitsPerPixel - 1; j >= 0; --j) {
        std::unique_ptr<TqvImageBitmap> plane;
        if (FisMMREncoded) {
            TqvMMRDecompressor mmr(static_cast<int>(FhGridWidth), static_cast<int>(FhGridHeight), s);
            plane = mmr.Uncompress();
            s.SetStreamPos(s.GetStreamPos() + mmr.GetConsumedBytes());
        } else {
            plane = TqvGenericRegion::DecodeArithmetic(*decoder, cx, FhGridWidth, FhGridHeight, p);
        }
        // Gray code: each plane is stored as the xor with the plane above.
        if (previous) {
            Bytes& cur = plane->GetByteArray();
            const Bytes& above = previous->GetByteArray();
            for (size_t i = 0; i < cur.size(); ++i)
                cur[i] ^= above[i];
        }
        for (int64_t m = 0; m < FhGridHeight; ++m)
            for (int64_t n = 0; n < FhGridWidth; ++n)
                if (plane->GetPixel(static_cast<int>(n), static_cast<int>(m)))
                    gray[static_cast<size_t>(m * FhGridWidth + n)] |= 1u << j;
        previous = std::move(plane);
    }
    return gray;
}

TqvImageBitmap* TqvHalftoneRegion::GetRegionBitmap()
{
    if (FhalftoneRegionBitmap)
        return FhalftoneRegionBitmap.get();
    auto region = std::make_unique<TqvImageBitmap>(FregionInfo.FbitmapWidth, FregionInfo.FbitmapHeight);
    if (FhDefaultPixel)
        region->SetByteArray(0xFF);

    std::vector<const TqvImageBitmap*> patterns;
    if (FsegmentHeader)
        for (TqvSegmentHeader* rt : FsegmentHeader->GetRTSegments()) {
            if (!rt || rt->GetSegmentType() != 16)
                continue;
            TqvJBIG2NestingGuard guard;
            if (auto* dict = dynamic_cast<TqvIDictionary*>(rt->GetSegmentData())) {
                const auto& list = dict->GetDictionary();
                patterns.insert(patterns.end(), list.begin(), list.end());
            }
        }
    if (patterns.empty())
        throw TqvJBIG2Exception("halftone region without patterns");
    if (FhGridWidth > 0 && FhGridHeight > JBIG2Limits::MaxBitmapPixels / FhGridWidth)
        throw TqvJBIG2Exception("halftone grid too large");
    const int patW = patterns[0]->GetWidth(), patH = patterns[0]->GetHeight();
    int bpp = 0;
    while ((int64_t{1} << bpp) < static_cast<int64_t>(patterns.size()))
        ++bpp;

    auto cellX = [&](int64_t m, int64_t n) { return (FhGridX + m * FhRegionY + n * FhRegionX) >> 8; };
    auto cellY = [&](int64_t m, int64_t n) { return (FhGridY + m * FhRegionX - n * FhRegionY) >> 8; };

    std::unique_ptr<TqvImageBitmap> skip;
    if (FhSkipEnabled) {
        skip = std::make_unique<TqvImageBitmap>(FhGridWidth, FhGridHeight);
        for (int64_t m = 0; m < FhGridHeight; ++m)
            for (int64_t n = 0; n < FhGridWidth; ++n) {
                int64_t x = cellX(m, n), y = cellY(m, n);
                if (x + patW <= 0 || x >= region->GetWidth() || y + patH <= 0 || y >= region->GetHeight())
                    skip->SetPixel(static_cast<int>(n), static_cast<int>(m), 1);
            }
    }
    std::vector<uint32_t> gray = DecodeGrayScaleImage(bpp, skip.get());
    JBIG2Limits::Charge(FhGridWidth * FhGridHeight);
    for (int64_t m = 0; m < FhGridHeight; ++m)
        for (int64_t n = 0; n < FhGridWidth; ++n) {
            uint32_t v = gray[static_cast<size_t>(m * FhGridWidth + n)];
            if (v >= patterns.size())
                v = static_cast<uint32_t>(patterns.size() - 1);
            region->Blit(*patterns[v], cellX(m, n), cellY(m, n), FhCombinationOperator);
        }
    FhalftoneRegionBitmap = std::move(region);
    return FhalftoneRegionBitmap.get();
}

} // namespace qv
