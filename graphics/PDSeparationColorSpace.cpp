#include "graphics/PDSeparationColorSpace.h"

#include "core/PDName.h"

namespace qv {

TqvPDSeparationColorSpace::TqvPDSeparationColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    if (ElementCount() != 4)
        return;
    TqvPDBaseObject* name = Element(1);
    if (!name || !name->IsName())
        return;
    FName = static_cast<TqvPDName*>(name)->GetValue();
    FAlt = MakeColorSpace(Element(2), "");
    if (!FAlt)
        return;
    FIsNonMarking = FName == "None";
    FFunc = TqvPDFunction::MakeFunction(Element(3));
}

void TqvPDSeparationColorSpace::GetDefaultColor(TqvColor& Color)
{
    if (!FFunc && FAlt && FAlt->GetMode() == csDeviceCMYK &&
        (FName == "Black" || FName == "Cyan" || FName == "Magenta" || FName == "Yellow")) {
        FAlt->GetDefaultColor(Color);
        return;
    }
    Color.Comps[0] = 0x10000;
}

TqvColor TqvPDSeparationColorSpace::ToAlternate(const TqvColor& Color)
{
    TqvColor alt;
    if (!FFunc)
        return alt;
    TqvDoubleArray in{}, out{};
    in[0] = ColorCompToDouble(Color.Comps[0]);
    FFunc->Transform(in, out);
    const int n = std::min(FAlt->GetNoOfComps(), kMaxColorComps);
    for (int j = 0; j < n; ++j)
        alt.Comps[j] = DoubleToColorComp(out[j]);
    return alt;
}

void TqvPDSeparationColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    if (!FAlt) {
        RGBColor = TqvRGB{};
        return;
    }
    TqvColor alt;
    if (FFunc) {
        alt = ToAlternate(Color);
    } else {
        FAlt->GetDefaultColor(alt);
        if (FName == "Black")
            alt.Comps[3] = Color.Comps[0];
    }
    FAlt->GetRGB(alt, RGBColor);
}

void TqvPDSeparationColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    if (FAlt)
        FAlt->GetGray(ToAlternate(Color), GrayColor);
}

void TqvPDSeparationColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    if (FAlt)
        FAlt->GetCMYK(ToAlternate(Color), CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDSeparationColorSpace::Copy()
{
    return std::make_unique<TqvPDSeparationColorSpace>(FBaseObject);
}

} // namespace qv
