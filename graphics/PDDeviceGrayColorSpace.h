// The device gray space: one component, 0 black and 1 white.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDDeviceGrayColorSpace : public TqvPDColorSpace {
public:
    TqvPDDeviceGrayColorSpace() : TqvPDColorSpace(nullptr) {}

    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return 1; }
    TqvColorSpaceMode GetMode() override { return csDeviceGray; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override { return std::make_unique<TqvPDDeviceGrayColorSpace>(); }
};

} // namespace qv
