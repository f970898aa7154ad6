#include "graphics/PDCalGrayColorSpace.h"

#include "core/PDDictionary.h"
#include "graphics/PDDeviceGrayColorSpace.h"

namespace qv {

TqvPDCalGrayColorSpace::TqvPDCalGrayColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDCIEColorSpace(ABaseObject)
{
    TqvPDBaseObject* dict = Params();
    if (!dict)
        return;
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
    CopyPointsTo(*copy);
    copy->FGamma = FGamma;
    return copy;
}

} // namespace qv
