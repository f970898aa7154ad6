// The page information segment: page size, default pixel and combination operator, striping.
#pragma once

#include "filters/SegmentHeader.h"

namespace qv {

class TqvPageInformation : public TqvISegmentData {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;

    int64_t GetWidth() const { return FbitmapWidth; }
    int64_t GetBitmapWidth() const { return FbitmapWidth; }
    // -1 when the height is not known in advance (striped pages).
    int64_t GetHeight() const { return FbitmapHieght; }
    int64_t GetBitmapHeight() const { return FbitmapHieght; }
    int64_t GetResolutionX() const { return FresolutionX; }
    int64_t GetResolutionY() const { return FresolutionY; }
    int GetDefaultPixelValue() const { return FdefaultPixelValue; }
    bool IsCombinationOperatorOverrideAllowed() const { return FcombinationOperatorOverrideAllowed; }
    FCombinationOPerator GetCombinationOperator() const { return FPageCombinationOperator; }
    bool IsStriped() const { return FisStriped; }
    int GetMaxStripeSize() const { return FmaxStripeSize; }
    bool IsAuxiliaryBufferRequired() const { return FrequiresAuxiliaryBuffer; }
    bool MightContainRefinements() const { return FmightContainRefinements; }
    bool IsLossless() const { return FisLossless; }

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    int64_t FbitmapWidth = 0;
    int64_t FbitmapHieght = 0;
    int64_t FresolutionX = 0;
    int64_t FresolutionY = 0;
    bool FcombinationOperatorOverrideAllowed = false;
    FCombinationOPerator FPageCombinationOperator = OROP;
    bool FrequiresAuxiliaryBuffer = false;
    int FdefaultPixelValue = 0;
    bool FmightContainRefinements = false;
    bool FisLossless = false;
    bool FisStriped = false;
    int FmaxStripeSize = 0;
};

} // namespace qv
