// Turns image samples into colours: built once per image from its bits per component, /Decode
// and colour space, it holds for every component a table from raw sample value to 16.16
// component, with Indexed palettes and Separation tint transforms already applied, so that a
// pixel costs table lookups and one conversion of the base or alternate space.
#pragma once

#include <memory>
#include <vector>

#include "core/PDTypes.h"
#include "core/qvObject.h"
#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDImageColorMap : public TqvObject {
public:
    // Most bits per component a map takes (tables have 2^bits entries).
    static constexpr int kMaxBits = 16;

    // aBits -1 counts as 1. aDecodeArray and aColorSpace may be nullptr; the space is not
    // owned and must outlive the map.
    TqvPDImageColorMap(int aBits, TqvPDBaseObject* aDecodeArray, TqvPDColorSpace* aColorSpace);

    // False when the decode array does not fit the colour space or the bit depth is
    // unusable; such a map converts nothing sensible.
    bool IsOk() const { return FOk; }

    // The pixel whose first sample is X[CurrentIndex]; each sample is one byte holding its
    // raw value. Samples past the end of X read as 0, values above 2^bits - 1 as that maximum.
    void GetRGB(const Bytes& X, int CurrentIndex, TqvRGB& RGB);
    void GetGray(const Bytes& X, int CurrentIndex, int64_t& Gray);
    void GetCMYK(const Bytes& X, int CurrentIndex, TqvCMYK& CMYK);
    // The pixel's colour in the space that converts it (the base or alternate space for
    // Indexed and Separation images).
    void GetColor(const Bytes& X, int CurrentIndex, TqvColor& Color);

    // Each of red, green and blue comes from one sample alone, the same in each (three samples of
    // DeviceRGB or CalRGB, or of an ICC space drawn through them): a channel's value depends
    // on its own sample only, so that tables by sample value can stand for the conversion.
    bool IsRGBPerChannel() const;

    TqvPDColorSpace* GetColorSpace() const { return FColorSpace; }
    int GetNumberOfBits() const { return FBits; }
    int GetNumberOfPixelComps() const { return FNComps; }
    double GetDecodeLow(int I) const { return I >= 0 && I < kMaxColorComps ? FDecodeLow[I] : 0; }
    double GetDecodeHigh(int I) const
    {
        return I >= 0 && I < kMaxColorComps ? FDecodeLow[I] + FDecodeRange[I] : 0;
    }
    // Entry V of component table I; 0 outside the table.
    int32_t GetLookup(int I, int V) const
    {
        return I >= 0 && I < kMaxColorComps && V >= 0 && V < static_cast<int>(FLookUp[I].size()) ? FLookUp[I][V] : 0;
    }
    std::unique_ptr<TqvPDImageColorMap> Copy() const { return nullptr; }

private:
    int Sample(const Bytes& X, int64_t Index) const;
    // The colour and the space that converts it; nullptr when there is none.
    TqvPDColorSpace* PixelColor(const Bytes& X, int CurrentIndex, TqvColor& Color);
    void BuildIndexed(TqvPDColorSpace* Base, int HighIndex, const AnsiString& Palette);
    void BuildSeparation(TqvPDColorSpace* Alt, class TqvPDFunction* Func);
    void BuildDirect();

    int FBits = 1;
    TqvPDColorSpace* FColorSpace = nullptr;
    TqvPDColorSpace* FColorSpace2 = nullptr;
    std::vector<int32_t> FLookUp[kMaxColorComps];
    int FNComps = 0;
    int FNComps2 = 0;
    TqvImageDecodeArray FDecodeLow;
    TqvImageDecodeArray FDecodeRange;
    bool FOk = true;
};

} // namespace qv
