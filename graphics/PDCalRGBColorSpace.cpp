#include "graphics/PDCalRGBColorSpace.h"

#include "graphics/PDDeviceRGBColorSpace.h"

namespace qv {

TqvPDCalRGBColorSpace::TqvPDCalRGBColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    TqvPDBaseObject* dict = Element(1);
    if (!dict || !dict->IsDict())
        return;
    static const double kWhite[3] = {1, 1, 1}, kBlack[3] = {0, 0, 0}, kGamma[3] = {1, 1, 1};
    static const double kMatrix[9] = {};
    double white[3], black[3], gamma[3];
    ReadParamNumbers(dict, "WhitePoint", 3, white, kWhite);
    ReadParamNumbers(dict, "BlackPoint", 3, black, kBlack);
    ReadParamNumbers(dict, "Gamma", 3, gamma, kGamma);
    ReadParamNumbers(dict, "Matrix", 9, FMatrix.data(), kMatrix);
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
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
    copy->FWhiteX = FWhiteX, copy->FWhiteY = FWhiteY, copy->FWhiteZ = FWhiteZ;
    copy->FBlackX = FBlackX, copy->FBlackY = FBlackY, copy->FBlackZ = FBlackZ;
    copy->FGammaR = FGammaR, copy->FGammaG = FGammaG, copy->FGammaB = FGammaB;
    copy->FMatrix = FMatrix;
    return copy;
}

} // namespace qv
