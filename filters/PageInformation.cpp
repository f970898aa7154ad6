#include "filters/PageInformation.h"

namespace qv {

void TqvPageInformation::Init(TqvSegmentHeader*, std::unique_ptr<TqvIOStream> AIOStream)
{
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    FbitmapWidth = s.ReadInt32();
    FbitmapHieght = s.ReadInt32();
    if (FbitmapHieght == 0xFFFFFFFF)
        FbitmapHieght = -1;
    FresolutionX = s.ReadInt32();
    FresolutionY = s.ReadInt32();
    int flags = s.Read();
    if (FbitmapWidth < 0 || flags < 0)
        throw TqvJBIG2Exception("page information cut short");
    FcombinationOperatorOverrideAllowed = TestBit(flags, 6);
    FrequiresAuxiliaryBuffer = TestBit(flags, 5);
    FPageCombinationOperator = TranslateCombinationOperator((flags >> 3) & 3);
    FdefaultPixelValue = TestBit(flags, 2);
    FmightContainRefinements = TestBit(flags, 1);
    FisLossless = TestBit(flags, 0);
    int striping = s.ReadInt16();
    if (striping >= 0) {
        FisStriped = (striping & 0x8000) != 0;
        FmaxStripeSize = striping & 0x7FFF;
    }
}

} // namespace qv
