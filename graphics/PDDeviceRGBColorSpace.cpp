#include "graphics/PDDeviceRGBColorSpace.h"

#include <algorithm>

namespace qv {

void RGBToCMYK(int64_t R, int64_t G, int64_t B, TqvCMYK& CMYKColor)
{
    // clip(0x10000 - x) taken as 0x10000 - clip(x), which cannot overflow.
    const int64_t c = 0x10000 - ClipColorComp(R);
    const int64_t m = 0x10000 - ClipColorComp(G);
    const int64_t y = 0x10000 - ClipColorComp(B);
    const int64_t k = std::min({c, m, y});
    CMYKColor.C = c - k;
    CMYKColor.M = m - k;
    CMYKColor.Y = y - k;
    CMYKColor.K = k;
}

void TqvPDDeviceRGBColorSpace::GetDefaultColor(TqvColor& Color)
{
    Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0;
}

void TqvPDDeviceRGBColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    const int64_t* c = Color.Comps;
    GrayColor = ClipColorComp(RoundColorSum(0.3 * double(c[0]) + 0.59 * double(c[1]) + 0.11 * double(c[2])));
}

void TqvPDDeviceRGBColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    RGBColor.R = ClipColorComp(Color.Comps[0]);
    RGBColor.G = ClipColorComp(Color.Comps[1]);
    RGBColor.B = ClipColorComp(Color.Comps[2]);
}

void TqvPDDeviceRGBColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    RGBToCMYK(Color.Comps[0], Color.Comps[1], Color.Comps[2], CMYKColor);
}

} // namespace qv
