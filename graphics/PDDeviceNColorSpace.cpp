#include "graphics/PDDeviceNColorSpace.h"

#include "core/PDArray.h"
#include "core/PDName.h"

namespace qv {

TqvPDDeviceNColorSpace::TqvPDDeviceNColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    const int count = ElementCount();
    if (count != 4 && count != 5)
        return;
    TqvPDBaseObject* names = Element(1);
    if (!names || !names->IsArray())
        return;
    auto* list = static_cast<TqvPDArray*>(names);
    FNoOfComps = std::min(list->GetLength(), kMaxColorComps);
    for (int i = 0; i < FNoOfComps; ++i) {
        TqvPDBaseObject* name = list->Get(i);
        if (!name || !name->IsName())
            return;
        FNames[i] = static_cast<TqvPDName*>(name)->GetValue();
    }
    FAlt = MakeColorSpace(Element(2), "");
    if (!FAlt)
        return;
    FIsNonMarking = true;
    for (int i = 0; i < FNoOfComps; ++i)
        if (FNames[i] != "None")
            FIsNonMarking = false;
    FFunc = TqvPDFunction::MakeFunction(Element(3));
}

void TqvPDDeviceNColorSpace::GetDefaultColor(TqvColor& Color)
{
    for (int i = 0; i < FNoOfComps; ++i)
        Color.Comps[i] = 0x10000;
}

bool TqvPDDeviceNColorSpace::ToAlternate(const TqvColor& Color, TqvColor& Alt)
{
    if (!FAlt)
        return false;
    Alt = TqvColor{};
    const int n = std::min(FAlt->GetNoOfComps(), kMaxColorComps);
    if (FFunc) {
        TqvDoubleArray in{}, out{};
        for (int i = 0; i < FNoOfComps; ++i)
            in[i] = ColorCompToDouble(Color.Comps[i]);
        FFunc->Transform(in, out);
        for (int j = 0; j < n; ++j)
            Alt.Comps[j] = DoubleToColorComp(out[j]);
    } else if (FNoOfComps == 1 && n == 4) {
        Alt.Comps[3] = Color.Comps[0];
    }
    return true;
}

void TqvPDDeviceNColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    TqvColor alt;
    if (ToAlternate(Color, alt))
        FAlt->GetGray(alt, GrayColor);
}

void TqvPDDeviceNColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    TqvColor alt;
    if (ToAlternate(Color, alt))
        FAlt->GetRGB(alt, RGBColor);
}

void TqvPDDeviceNColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    TqvColor alt;
    if (ToAlternate(Color, alt))
        FAlt->GetCMYK(alt, CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDDeviceNColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDDeviceNColorSpace>(FBaseObject);
    copy->FNames = FNames;
    copy->FIsNonMarking = FIsNonMarking;
    return copy;
}

} // namespace qv
