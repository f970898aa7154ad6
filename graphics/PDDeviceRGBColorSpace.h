// The device RGB space: three additive components.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

// The complement of each component less the common black, as the RGB spaces convert to CMYK.
void RGBToCMYK(int64_t R, int64_t G, int64_t B, TqvCMYK& CMYKColor);

class TqvPDDeviceRGBColorSpace : public TqvPDColorSpace {
public:
    TqvPDDeviceRGBColorSpace() : TqvPDColorSpace(nullptr) {}

    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return 3; }
    TqvColorSpaceMode GetMode() override { return csDeviceRGB; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override { return std::make_unique<TqvPDDeviceRGBColorSpace>(); }
};

} // namespace qv
