#include "graphics/PDCalGrayColorSpace.h"

#include "core/PDDictionary.h"
#include "graphics/PDDeviceGrayColorSpace.h"

namespace qv {

TqvPDCalGrayColorSpace::TqvPDCalGrayColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    TqvPDBaseObject* dict = Element(1);
    if (!dict || !dict->IsDict())
        return;
    static const double kWhite[3] = {1, 1, 1}, kBlack[3] = {0, 0, 0};
    double white[3], black[3];
    ReadParamNumbers(dict, "WhitePoint", 3, white, kWhite);
    ReadParamNumbers(dict, "BlackPoint", 3, black, kBlack);
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
    TqvPDBaseObject* gamma = static_cast<TqvPDDictionary*>(dict)->LookUp("Gamma");
    FGamma = gamma && gamma->IsNumber() ? gamma->GetNumberValue() : 0;
}

void TqvPDCalGrayColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    TqvPDDeviceGrayColorSpace().GetGray(Color, GrayColor);
}

void TqvPDCalGrayColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    TqvPDDeviceGrayColorSpace().GetRGB(Color, RGBColor);
}

void TqvPDCalGrayColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    TqvPDDeviceGrayColorSpace().GetCMYK(Color, CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDCalGrayColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDCalGrayColorSpace>(FBaseObject);
    copy->FWhiteX = FWhiteX, copy->FWhiteY = FWhiteY, copy->FWhiteZ = FWhiteZ;
    copy->FBlackX = FBlackX, copy->FBlackY = FBlackY, copy->FBlackZ = FBlackZ;
    copy->FGamma = FGamma;
    return copy;
}

} // namespace qv
