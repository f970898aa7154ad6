// The ICC-based space. The profile is never read: colours convert through an alternate device
// space named by /Alternate, else chosen by the component count (1 gray, 3 RGB, 4 CMYK).
#pragma once

#include <array>

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDICCBasedColorSpace : public TqvPDColorSpace {
public:
    explicit TqvPDICCBasedColorSpace(TqvPDBaseObject* ABaseObject);

    // Each component: 0 moved into its range.
    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return FNoOfComps; }
    TqvColorSpaceMode GetMode() override { return csICCBased; }
    // The alternate's; 0 and 1 per component without one.
    void GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                          double MaxImgPixel) override;
    // Through the alternate; without one a colour converts to black.
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    TqvPDColorSpace* GetAlt() const { return FAlt.get(); }
    double GetRangeMin(int Index) const { return Index >= 0 && Index < kMaxColorComps ? FRangeMin[Index] : 0; }
    double GetRangeMax(int Index) const { return Index >= 0 && Index < kMaxColorComps ? FRangeMax[Index] : 1; }
    TqvPDBaseObject* GetICCProfileStream() const { return FICCProfileStream; }

private:
    int FNoOfComps = 0;
    std::unique_ptr<TqvPDColorSpace> FAlt;
    // One pair per component (every component keeps its own range).
    std::array<double, kMaxColorComps> FRangeMin{};
    std::array<double, kMaxColorComps> FRangeMax{};
    TqvPDBaseObject* FICCProfileStream = nullptr;
};

} // namespace qv
