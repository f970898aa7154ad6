#include "filters/PatternDictionary.h"

#include "filters/MMRDecompressor.h"

namespace qv {

void TqvPatternDictionary::Init(TqvSegmentHeader*, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    int flags = s.Read();
    FhdpWidth = s.Read();
    FhdpHeight = s.Read();
    FgrayMax = s.ReadInt32();
    if (flags < 0 || FgrayMax < 0)
        throw TqvJBIG2Exception("pattern dictionary cut short");
    FisMMREncoded = flags & 1;
    FhdTemplate = (flags >> 1) & 3;
    if (FhdpWidth < 1 || FhdpHeight < 1)
        throw TqvJBIG2Exception("empty patterns");
    if (FgrayMax + 1 > JBIG2Limits::MaxSymbols)
        throw TqvJBIG2Exception("too many patterns");
    FdataOffset = s.GetStreamPos();
}

const std::vector<const TqvImageBitmap*>& TqvPatternDictionary::GetDictionary()
{
    if (FDecoded)
        return FPatternList;
    FDecoded = true;
    TqvIOStream& s = *FsubInputStream;
    s.SetStreamPos(FdataOffset);
    const int64_t count = FgrayMax + 1;
    const int64_t width = count * FhdpWidth;
    std::unique_ptr<TqvImageBitmap> collective;
    if (FisMMREncoded) {
        if (width > INT32_MAX)
            throw TqvJBIG2Exception("bitmap too large");
        TqvMMRDecompressor mmr(static_cast<int>(width), FhdpHeight, s);
        collective = mmr.Uncompress();
    } else {
        TqvGenericParams p;  // the other three AT pixels keep their nominal places
        p.Template = FhdTemplate;
        p.ATX[0] = static_cast<int16_t>(-FhdpWidth);
        p.ATY[0] = 0;
        TqvArithmeticDecoder decoder(s);
        TqvCX cx(65536);
        collective = TqvGenericRegion::DecodeArithmetic(decoder, cx, width, FhdpHeight, p);
    }
    for (int64_t i = 0; i < count; ++i) {
        Fpatterns.push_back(
            collective->GetRegionOfInterest(i * FhdpWidth, 0, (i + 1) * FhdpWidth, FhdpHeight));
        FPatternList.push_back(Fpatterns.back().get());
    }
    return FPatternList;
}

} // namespace qv
