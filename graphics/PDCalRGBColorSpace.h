// The calibrated RGB space: keeps its calibration and converts like the device RGB space, with
// the luma weights 0.299, 0.587 and 0.114 for gray.
#pragma once

#include <array>

#include "graphics/PDColorSpace.h"

namespace qv {

using TqvMatrix = std::array<double, 9>;

class TqvPDCalRGBColorSpace : public TqvPDCIEColorSpace {
public:
    explicit TqvPDCalRGBColorSpace(TqvPDBaseObject* ABaseObject);

    void GetDefaultColor(TqvColor& Color) override { Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0; }
    int GetNoOfComps() override { return 3; }
    TqvColorSpaceMode GetMode() override { return csCalRGB; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    double GetGammaR() const { return FGammaR; }
    double GetGammaG() const { return FGammaG; }
    double GetGammaB() const { return FGammaB; }
    const TqvMatrix& GetMatrix() const { return FMatrix; }

private:
    double FGammaR = 0, FGammaG = 0, FGammaB = 0;
    TqvMatrix FMatrix = {};
};

} // namespace qv
