#include "graphics/PDDeviceGrayColorSpace.h"

namespace qv {

void TqvPDDeviceGrayColorSpace::GetDefaultColor(TqvColor& Color)
{
    Color.Comps[0] = 0;
}

void TqvPDDeviceGrayColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    GrayColor = ClipColorComp(Color.Comps[0]);
}

void TqvPDDeviceGrayColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    RGBColor.R = RGBColor.G = RGBColor.B = ClipColorComp(Color.Comps[0]);
}

void TqvPDDeviceGrayColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    CMYKColor.C = CMYKColor.M = CMYKColor.Y = 0;
    CMYKColor.K = 0x10000 - ClipColorComp(Color.Comps[0]);
}

} // namespace qv
