// The calibrated gray space: keeps its calibration and converts like the device gray space.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDCalGrayColorSpace : public TqvPDColorSpace {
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

    double GetWhiteX() const { return FWhiteX; }
    double GetWhiteY() const { return FWhiteY; }
    double GetWhiteZ() const { return FWhiteZ; }
    double GetBlackX() const { return FBlackX; }
    double GetBlackY() const { return FBlackY; }
    double GetBlackZ() const { return FBlackZ; }
    double GetGamma() const { return FGamma; }

private:
    double FWhiteX = 0, FWhiteY = 0, FWhiteZ = 0;
    double FBlackX = 0, FBlackY = 0, FBlackZ = 0;
    double FGamma = 0;
};

} // namespace qv
