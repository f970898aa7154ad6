// The device CMYK space: four subtractive components, converted to RGB by a blend of the colours of the sixteen CMYK corners.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDDeviceCMYKColorSpace : public TqvPDColorSpace {
public:
    TqvPDDeviceCMYKColorSpace() : TqvPDColorSpace(nullptr) {}

    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return 4; }
    TqvColorSpaceMode GetMode() override { return csDeviceCMYK; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override { return std::make_unique<TqvPDDeviceCMYKColorSpace>(); }
};

} // namespace qv
