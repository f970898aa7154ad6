// The indexed space: a palette of up to 256 entries in a base space; a colour is an index.
#pragma once

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDIndexedColorSpace : public TqvPDColorSpace {
public:
    // Reads [/Indexed base hival lookup]; any other array reads nothing.
    explicit TqvPDIndexedColorSpace(TqvPDBaseObject* ABaseObject);

    void GetDefaultColor(TqvColor& Color) override { Color.Comps[0] = 0; }
    int GetNoOfComps() override { return 1; }
    TqvColorSpaceMode GetMode() override { return csIndexed; }
    // Low 0 and range MaxImgPixel for the one component.
    void GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                          double MaxImgPixel) override;
    // Through the base space; without a base a colour converts to black.
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    // The palette entry of the index in Color's first component (rounded, clamped to
    // 0..hival) as a colour of the base space; components past the base's count come from
    // BaseColor. Entries the palette lacks read as 0.
    TqvColor MapColorToBase(const TqvColor& Color, const TqvColor& BaseColor);

    TqvPDColorSpace* GetBase() const { return FBase.get(); }
    int GetIndexHigh() const { return FIndexHigh; }
    // (hival + 1) × n bytes, n the base's component count; empty when hival is outside 0..255.
    const AnsiString& GetLookup() const { return FLookup; }
    // The palette string as it stood in the array (empty for a stream).
    const AnsiString& GetIndexArray() const { return FIndexArray; }
    // Palette byte Index; 0 past the end.
    uint8_t LookupByte(int64_t Index) const
    {
        return Index >= 0 && Index < static_cast<int64_t>(FLookup.size()) ? static_cast<uint8_t>(FLookup[Index]) : 0;
    }

private:
    std::unique_ptr<TqvPDColorSpace> FBase;
    int FIndexHigh = 0;
    AnsiString FLookup;
    AnsiString FIndexArray;
};

} // namespace qv
