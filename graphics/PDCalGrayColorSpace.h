// The calibrated gray space: keeps its calibration and converts like the device gray space.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDCalGrayColorSpace : public TqvPDCIEColorSpace {
public:
    // Reads the parameters from the dictionary in element 1 of the array.
    explicit TqvPDCalGrayColorSpace(TqvPDBaseObject* ABaseObject);

    void GetDefaultColor(TqvColor& Color) override { Color.Comps[0] = 0; }
    int GetNoOfComps() override { return 1; }
    TqvColorSpaceMode GetMode() override { return csCalGray; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    double GetGamma() const { return FGamma; }

private:
    double FGamma = 0;
};

} // namespace qv
