#include "graphics/PDICCBasedColorSpace.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDStream.h"
#include "graphics/PDDeviceCMYKColorSpace.h"
#include "graphics/PDDeviceGrayColorSpace.h"
#include "graphics/PDDeviceRGBColorSpace.h"

namespace qv {

TqvPDICCBasedColorSpace::TqvPDICCBasedColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    FRangeMax.fill(1);
    TqvPDBaseObject* stream = Element(1);
    if (!stream || !stream->IsStream())
        return;
    FICCProfileStream = stream;
    TqvPDDictionary* dict = static_cast<TqvPDStream*>(stream)->Dict();
    if (!dict)
        return;
    if (TqvPDBaseObject* n = dict->LookUp("N")) {
        if (!n->IsNumber())
            return;
        const double value = n->GetNumberValue();
        FNoOfComps = value >= kMaxColorComps ? kMaxColorComps : (value > 0 ? static_cast<int>(value) : 0);
    }
    TqvPDBaseObject* alternate = dict->LookUp("Alternate");
    if (alternate && alternate->IsName()) {
        if (alternate->IsName("DeviceRGB"))
            FAlt = std::make_unique<TqvPDDeviceRGBColorSpace>();
        else if (alternate->IsName("DeviceGray"))
            FAlt = std::make_unique<TqvPDDeviceGrayColorSpace>();
        else if (alternate->IsName("DeviceCMYK"))
            FAlt = std::make_unique<TqvPDDeviceCMYKColorSpace>();
    } else {
        switch (FNoOfComps) {
        case 1: FAlt = std::make_unique<TqvPDDeviceGrayColorSpace>(); break;
        case 3: FAlt = std::make_unique<TqvPDDeviceRGBColorSpace>(); break;
        case 4: FAlt = std::make_unique<TqvPDDeviceCMYKColorSpace>(); break;
        default: return;
        }
    }
    TqvPDBaseObject* range = dict->LookUp("Range");
    if (!range || !range->IsArray() || static_cast<TqvPDArray*>(range)->GetLength() != 2 * FNoOfComps)
        return;
    auto* array = static_cast<TqvPDArray*>(range);
    std::array<double, 2 * kMaxColorComps> read{};
    for (int i = 0; i < 2 * FNoOfComps; ++i) {
        TqvPDBaseObject* e = array->Get(i);
        if (!e || !e->IsNumber())
            return;
        read[i] = e->GetNumberValue();
    }
    for (int i = 0; i < FNoOfComps; ++i) {
        FRangeMin[i] = read[2 * i];
        FRangeMax[i] = read[2 * i + 1];
    }
}

void TqvPDICCBasedColorSpace::GetDefaultColor(TqvColor& Color)
{
    for (int i = 0; i < FNoOfComps; ++i)
        Color.Comps[i] = DoubleToColorComp(ZeroIntoRange(FRangeMin[i], FRangeMax[i]));
}

void TqvPDICCBasedColorSpace::GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                                               double MaxImgPixel)
{
    if (FAlt)
        FAlt->GetDefaultRanges(DecodeLow, DecodeRange, MaxImgPixel);
    else
        TqvPDColorSpace::GetDefaultRanges(DecodeLow, DecodeRange, MaxImgPixel);
}

void TqvPDICCBasedColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    if (FAlt)
        FAlt->GetGray(Color, GrayColor);
    else
        GrayColor = 0;
}

void TqvPDICCBasedColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    if (FAlt)
        FAlt->GetRGB(Color, RGBColor);
    else
        RGBColor = TqvRGB{};
}

void TqvPDICCBasedColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    if (FAlt)
        FAlt->GetCMYK(Color, CMYKColor);
    else
        CMYKColor = TqvCMYK{0, 0, 0, 0x10000};
}

std::unique_ptr<TqvPDColorSpace> TqvPDICCBasedColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDICCBasedColorSpace>(FBaseObject);
    copy->FRangeMin = FRangeMin;
    copy->FRangeMax = FRangeMax;
    return copy;
}

} // namespace qv
