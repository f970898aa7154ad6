#include "graphics/PDLabColorSpace.h"

#include <cmath>

#include "graphics/PDDeviceRGBColorSpace.h"

namespace qv {

namespace {

// CIE XYZ to linear RGB, rows R, G, B.
constexpr double kXYZToRGB[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

double LabInverse(double S)
{
    return S >= 6.0 / 29.0 ? S * S * S : (108.0 / 841.0) * (S - 4.0 / 29.0);
}

} // namespace

TqvPDLabColorSpace::TqvPDLabColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDCIEColorSpace(ABaseObject)
{
    if (TqvPDBaseObject* dict = Params()) {
        static const double kRange[4] = {-100, 100, -100, 100};
        double range[4];
        ReadParamNumbers(dict, "Range", 4, range, kRange);
        FAMin = range[0], FAMax = range[1], FBMin = range[2], FBMax = range[3];
    }
    ComputeNormalisers();
}

void TqvPDLabColorSpace::ComputeNormalisers()
{
    double* k[3] = {&FKR, &FKG, &FKB};
    for (int row = 0; row < 3; ++row) {
        const double white = kXYZToRGB[row][0] * FWhiteX + kXYZToRGB[row][1] * FWhiteY + kXYZToRGB[row][2] * FWhiteZ;
        // A white point that gives no light on a channel (all 0 when unreadable) leaves it dark.
        *k[row] = white != 0 && std::isfinite(1 / white) ? 1 / white : 0;
    }
}

void TqvPDLabColorSpace::GetDefaultColor(TqvColor& Color)
{
    Color.Comps[0] = 0;
    Color.Comps[1] = DoubleToColorComp(ZeroIntoRange(FAMin, FAMax));
    Color.Comps[2] = DoubleToColorComp(ZeroIntoRange(FBMin, FBMax));
}

void TqvPDLabColorSpace::GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                                          double MaxImgPixel)
{
    DecodeLow[0] = 0;
    DecodeLow[1] = FAMin;
    DecodeLow[2] = FBMin;
    DecodeRange[0] = 100;
    DecodeRange[1] = FAMax - FAMin;
    DecodeRange[2] = FBMax - FBMin;
}

void TqvPDLabColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    const double L = ColorCompToDouble(Color.Comps[0]);
    const double a = ColorCompToDouble(Color.Comps[1]);
    const double b = ColorCompToDouble(Color.Comps[2]);
    const double t = (L + 16) / 116;
    const double xyz[3] = {FWhiteX * LabInverse(t + a / 500), FWhiteY * LabInverse(t), FWhiteZ * LabInverse(t - b / 200)};
    const double k[3] = {FKR, FKG, FKB};
    int64_t out[3];
    for (int row = 0; row < 3; ++row) {
        const double v = kXYZToRGB[row][0] * xyz[0] + kXYZToRGB[row][1] * xyz[1] + kXYZToRGB[row][2] * xyz[2];
        out[row] = DoubleToColorComp(std::sqrt(Clip01(k[row] * v)));
    }
    RGBColor.R = out[0];
    RGBColor.G = out[1];
    RGBColor.B = out[2];
}

void TqvPDLabColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    TqvRGB rgb;
    GetRGB(Color, rgb);
    GrayColor = ClipColorComp(RoundColorSum(0.299 * double(rgb.R) + 0.587 * double(rgb.G) + 0.114 * double(rgb.B)));
}

void TqvPDLabColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    TqvRGB rgb;
    GetRGB(Color, rgb);
    RGBToCMYK(rgb.R, rgb.G, rgb.B, CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDLabColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDLabColorSpace>(FBaseObject);
    CopyPointsTo(*copy);
    copy->FAMin = FAMin, copy->FAMax = FAMax, copy->FBMin = FBMin, copy->FBMax = FBMax;
    copy->FKR = FKR, copy->FKG = FKG, copy->FKB = FKB;
    return copy;
}

} // namespace qv
