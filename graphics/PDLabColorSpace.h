// The CIE L*a*b* space: converted through CIE XYZ to RGB with a fixed matrix, each channel
// normalised so that the white point gives full white.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDLabColorSpace : public TqvPDCIEColorSpace {
public:
    explicit TqvPDLabColorSpace(TqvPDBaseObject* ABaseObject);

    // L 0; a and b: 0 moved into their ranges.
    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return 3; }
    TqvColorSpaceMode GetMode() override { return csLab; }
    // Low 0, AMin, BMin; range 100, AMax - AMin, BMax - BMin.
    void GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                          double MaxImgPixel) override;
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    double GetAMin() const { return FAMin; }
    double GetAMax() const { return FAMax; }
    double GetBMin() const { return FBMin; }
    double GetBMax() const { return FBMax; }
    double GetKR() const { return FKR; }
    double GetKG() const { return FKG; }
    double GetKB() const { return FKB; }

private:
    void ComputeNormalisers();

    double FAMin = 0, FAMax = 0, FBMin = 0, FBMax = 0;
    double FKR = 0, FKG = 0, FKB = 0;
};

} // namespace qv
