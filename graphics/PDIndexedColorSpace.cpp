#include "graphics/PDIndexedColorSpace.h"

#include <cmath>

#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"

namespace qv {

TqvPDIndexedColorSpace::TqvPDIndexedColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    if (ElementCount() != 4)
        return;
    FBase = MakeColorSpace(Element(1), "");
    if (!FBase)
        return;
    TqvPDBaseObject* high = Element(2);
    if (!high || !high->IsInteger())
        return;
    const int64_t hival = static_cast<TqvPDInteger*>(high)->GetValue();
    FIndexHigh = static_cast<int>(std::clamp<int64_t>(hival, INT32_MIN, INT32_MAX));
    if (hival < 0 || hival > 255)
        return;
    const size_t n = static_cast<size_t>(std::max(0, FBase->GetNoOfComps()));
    const size_t size = n * static_cast<size_t>(hival + 1);
    FLookup.assign(size, '\0');

    TqvPDBaseObject* lookup = Element(3);
    if (!lookup)
        return;
    if (lookup->IsStream()) {
        auto* stream = static_cast<TqvPDStream*>(lookup);
        try {
            const Bytes data = stream->ReadAll(size);
            std::copy(data.begin(), data.end(), FLookup.begin());
        } catch (...) {
            // Unreadable palette data: the entries stay 0.
        }
        stream->Close();
    } else if (lookup->IsString()) {
        auto* text = static_cast<TqvPDString*>(lookup);
        FIndexArray = text->GetString();
        if (text->IsHexString()) {
            if (FIndexArray.size() >= 2 * size)
                for (size_t i = 0; i < size; ++i) {
                    // A pair that is no hex number gives 0.
                    uint8_t byte;
                    HexPairToByte(FIndexArray.substr(2 * i, 2), byte);
                    FLookup[i] = static_cast<char>(byte);
                }
        } else if (FIndexArray.size() >= size) {
            FLookup.assign(FIndexArray, 0, size);
        }
    }
}

void TqvPDIndexedColorSpace::GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                                              double MaxImgPixel)
{
    DecodeLow[0] = 0;
    DecodeRange[0] = MaxImgPixel;
}

TqvColor TqvPDIndexedColorSpace::MapColorToBase(const TqvColor& Color, const TqvColor& BaseColor)
{
    TqvColor result = BaseColor;
    if (!FBase)
        return result;
    TqvImageDecodeArray low, range;
    FBase->GetDefaultRanges(low, range, FIndexHigh);
    int64_t i = SaturateToInt64(ColorCompToDouble(Color.Comps[0]) + 0.5);
    i = i < 0 || FIndexHigh < 0 ? 0 : std::min<int64_t>(i, FIndexHigh);
    const int n = std::min(FBase->GetNoOfComps(), kMaxColorComps);
    for (int j = 0; j < n; ++j)
        result.Comps[j] = DoubleToColorComp(LookupByte(i * n + j) / 255.0 * range[j] + low[j]);
    return result;
}

void TqvPDIndexedColorSpace::GetGray(const TqvColor& Color, int64_t& GrayColor)
{
    if (!FBase) {
        GrayColor = 0;
        return;
    }
    FBase->GetGray(MapColorToBase(Color, Color), GrayColor);
}

void TqvPDIndexedColorSpace::GetRGB(const TqvColor& Color, TqvRGB& RGBColor)
{
    if (!FBase) {
        RGBColor = TqvRGB{};
        return;
    }
    FBase->GetRGB(MapColorToBase(Color, Color), RGBColor);
}

void TqvPDIndexedColorSpace::GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor)
{
    if (!FBase) {
        CMYKColor = TqvCMYK{0, 0, 0, 0x10000};
        return;
    }
    FBase->GetCMYK(MapColorToBase(Color, Color), CMYKColor);
}

std::unique_ptr<TqvPDColorSpace> TqvPDIndexedColorSpace::Copy()
{
    auto copy = std::make_unique<TqvPDIndexedColorSpace>(FBaseObject);
    copy->FLookup = FLookup;
    return copy;
}

} // namespace qv
