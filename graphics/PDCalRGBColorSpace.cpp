#include "graphics/PDCalRGBColorSpace.h"

#include "graphics/PDDeviceRGBColorSpace.h"

namespace qv {

TqvPDCalRGBColorSpace::TqvPDCalRGBColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDCIEColorSpace(ABaseObject)
{
    TqvPDBaseObject* dict = Params();
    if (!dict)
        return;
    static const double kGamma[3] = {1, 1, 1}, kMatrix[9] = {};
    double gamma[3];
    ReadParamNumbers(dict, "Gamma", 3, gamma, kGamma);
    ReadParamNumbers(dict, "Matrix", 9, FMatrix.data(), kMatrix);
    FGammaR = gamma[0], FGammaG = gamma[1], FGammaB = gamma[2];
}

void TqvPDCalRGBColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    const int64_t* c = Color.Comps;
    GrayColor = ClipColorComp(RoundColorSum(0.299 * double(c[0]) + 0.587 * double(c[1]) + 0.114 * double(c[2])));
}

void TqvPDCalRGBColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    TqvPDDeviceRGBColorSpace().GetRGB(Color, RGBColor);
}

void TqvPDCalRGBColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    RGBToCMYK(Color.Comps[0], Color.Comps[1], Color.Comps[2], CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDCalRGBColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDCalRGBColorSpace>(FBaseObject);
    CopyPointsTo(*copy);
    copy->FGammaR = FGammaR, copy->FGammaG = FGammaG, copy->FGammaB = FGammaB;
    copy->FMatrix = FMatrix;
    return copy;
}

} // namespace qv
