#include "graphics/PDDeviceCMYKColorSpace.h"

namespace qv {

namespace {

// RGB of each CMYK corner, indexed by C·8 + M·4 + Y·2 + K.
constexpr double kCorners[16][3] = {
    {1, 1, 1},                // 0 0 0 0
    {0.1373, 0.1216, 0.1255}, // 0 0 0 1
    {1, 0.949, 0},            // 0 0 1 0
    {0.1098, 0.102, 0},       // 0 0 1 1
    {0.9255, 0, 0.549},       // 0 1 0 0
    {0.1412, 0, 0},           // 0 1 0 1
    {0.9294, 0.1098, 0.1412}, // 0 1 1 0
    {0.1333, 0, 0},           // 0 1 1 1
    {0, 0.6784, 0.9373},      // 1 0 0 0
    {0, 0.0588, 0.1412},      // 1 0 0 1
    {0, 0.651, 0.3137},       // 1 0 1 0
    {0, 0.0745, 0},           // 1 0 1 1
    {0.1804, 0.1922, 0.5725}, // 1 1 0 0
    {0, 0, 0.0078},           // 1 1 0 1
    {0.2118, 0.2119, 0.2235}, // 1 1 1 0
    {0, 0, 0},                // 1 1 1 1
};

} // namespace

void TqvPDDeviceCMYKColorSpace::GetDefaultColor(TqvColor& Color)
{
    Color.Comps[0] = Color.Comps[1] = Color.Comps[2] = 0;
    Color.Comps[3] = 0x10000;
}

void TqvPDDeviceCMYKColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    // Not clipped.
    const int64_t* c = Color.Comps;
    GrayColor = RoundColorSum((65536.0 - double(c[3])) - 0.3 * double(c[0]) - 0.59 * double(c[1]) -
                              0.11 * double(c[2]));
}

void TqvPDDeviceCMYKColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    const double c = ColorCompToDouble(Color.Comps[0]);
    const double m = ColorCompToDouble(Color.Comps[1]);
    const double y = ColorCompToDouble(Color.Comps[2]);
    const double k = ColorCompToDouble(Color.Comps[3]);
    const double fc[2] = {1 - c, c}, fm[2] = {1 - m, m}, fy[2] = {1 - y, y}, fk[2] = {1 - k, k};
    double r = 0, g = 0, b = 0;
    for (int corner = 0; corner < 16; ++corner) {
        const double* rgb = kCorners[corner];
        if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)
            continue;
        const double w = fc[corner >> 3] * fm[(corner >> 2) & 1] * fy[(corner >> 1) & 1] * fk[corner & 1];
        r += w * rgb[0];
        g += w * rgb[1];
        b += w * rgb[2];
    }
    RGBColor.R = ClipColorComp(DoubleToColorComp(r));
    RGBColor.G = ClipColorComp(DoubleToColorComp(g));
    RGBColor.B = ClipColorComp(DoubleToColorComp(b));
}

void TqvPDDeviceCMYKColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    CMYKColor.C = ClipColorComp(Color.Comps[0]);
    CMYKColor.M = ClipColorComp(Color.Comps[1]);
    CMYKColor.Y = ClipColorComp(Color.Comps[2]);
    CMYKColor.K = ClipColorComp(Color.Comps[3]);
}

} // namespace qv
