/*
 * The constructor fixes the bit depth, component count and decode mapping, then hands over to one
 * of three builders that fill the lookup tables; the pixel calls afterwards only read them.
 * Setting the second colour space switches the map to one sample per pixel, which then picks a
 * whole colour of that space. Otherwise each component reads its own sample and its own table. The
 * RGB, gray and CMYK calls all go through PixelColor, which gathers the components and names the
 * space that must convert them.
 */
#include "graphics/PDImageColorMap.h"

#include <algorithm>
#include <limits>

#include "core/PDArray.h"
#include "graphics/PDFunction.h"
#include "graphics/PDICCBasedColorSpace.h"
#include "graphics/PDIndexedColorSpace.h"
#include "graphics/PDSeparationColorSpace.h"

namespace qv {

namespace {

// A table entry: the value × 65536 truncated, held within 32 bits.
int32_t TableEntry(double Value)
{
    const int64_t v = DoubleToColorComp(Value);
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

TqvPDImageColorMap::TqvPDImageColorMap(int aBits, TqvPDBaseObject* aDecodeArray, TqvPDColorSpace* aColorSpace)
    : FBits(aBits == -1 ? 1 : aBits), FColorSpace(aColorSpace)
{
    const int spaceComps = FColorSpace ? std::clamp(FColorSpace->GetNoOfComps(), 0, kMaxColorComps) : 1;
    FNComps = spaceComps;
    // Checked before any shift by FBits. The early return leaves the tables empty, so GetLookup
    // answers 0 for this map.
    if (FBits < 1 || FBits > kMaxBits) {
        FOk = false;
        return;
    }
    const double max = static_cast<double>((1 << FBits) - 1);
    if (!aDecodeArray) {
        if (FColorSpace) {
            FColorSpace->GetDefaultRanges(FDecodeLow, FDecodeRange, max);
        } else {
            FDecodeLow[0] = 0;
            FDecodeRange[0] = 1;
        }
    } else if (aDecodeArray->IsArray()) {
        auto* decode = static_cast<TqvPDArray*>(aDecodeArray);
        // Integer division ignores an odd trailing entry: 7 numbers still fit 3 components.
        if (decode->GetLength() / 2 != spaceComps) {
            FNComps = decode->GetLength() / 2;
            FOk = false;
            return;
        }
        for (int i = 0; i < FNComps; ++i) {
            TqvPDBaseObject* lo = decode->Get(2 * i);
            TqvPDBaseObject* hi = decode->Get(2 * i + 1);
            const double low = lo ? lo->GetNumberValue() : 0;
            FDecodeLow[i] = low;
            // Kept as a signed span, so an inverted decode needs no special case: [1 0] gives low
            // 1 and range -1, and the top raw value maps to 0.
            FDecodeRange[i] = (hi ? hi->GetNumberValue() : 0) - low;
        }
    } else {
        FOk = false;
    }

    if (FColorSpace && FColorSpace->GetMode() == csIndexed) {
        auto* indexed = static_cast<TqvPDIndexedColorSpace*>(FColorSpace);
        if (indexed->GetBase()) {
            BuildIndexed(indexed->GetBase(), indexed->GetIndexHigh(), indexed->GetLookup());
            return;
        }
    }
    if (FColorSpace && FColorSpace->GetMode() == csSeparation) {
        auto* separation = static_cast<TqvPDSeparationColorSpace*>(FColorSpace);
        if (separation->GetAlt()) {
            BuildSeparation(separation->GetAlt(), separation->GetFunction());
            return;
        }
    }
    BuildDirect();
}

void TqvPDImageColorMap::BuildIndexed(TqvPDColorSpace* Base, int HighIndex, const AnsiString& Palette)
{
    // A non-null FColorSpace2 is what PixelColor and IsRGBPerChannel test to recognise a
    // one-sample pixel.
    FColorSpace2 = Base;
    FNComps2 = std::clamp(Base->GetNoOfComps(), 0, kMaxColorComps);
    const int entries = 1 << FBits;
    const double max = entries - 1;
    TqvImageDecodeArray low, range;
    Base->GetDefaultRanges(low, range, HighIndex);
    for (int b = 0; b < FNComps2; ++b) {
        FLookUp[b].resize(entries);
        for (int v = 0; v < entries; ++v) {
            // Decode yields a palette index here, not a colour; 0.5 rounds it. With 4 bits and
            // decode [15 0], raw 3 gives 12.5, so index 12.
            int64_t idx = SaturateToInt64(v * FDecodeRange[0] / max + FDecodeLow[0] + 0.5);
            // A negative HighIndex must be caught first, as min would otherwise return it and the
            // palette offset would go negative.
            idx = idx < 0 || HighIndex < 0 ? 0 : std::min<int64_t>(idx, HighIndex);
            // A palette that the space could not build reads as 0.
            const int64_t at = FNComps2 * idx + b;
            const double byte = at < static_cast<int64_t>(Palette.size()) ? static_cast<uint8_t>(Palette[at]) : 0;
            // The palette byte is scaled by the base space's own ranges: byte 51 with low 0 and
            // range 1 becomes 0.2, stored as 13107.
            FLookUp[b][v] = TableEntry(byte / 255.0 * range[b] + low[b]);
        }
    }
}

void TqvPDImageColorMap::BuildSeparation(TqvPDColorSpace* Alt, TqvPDFunction* Func)
{
    FColorSpace2 = Alt;
    FNComps2 = std::clamp(Alt->GetNoOfComps(), 0, kMaxColorComps);
    const int entries = 1 << FBits;
    const double max = entries - 1;
    for (int b = 0; b < FNComps2; ++b)
        FLookUp[b].resize(entries);
    TqvDoubleArray in{}, out{};
    for (int v = 0; v < entries; ++v) {
        const double t = v * FDecodeRange[0] / max + FDecodeLow[0];
        if (Func) {
            in[0] = t;
            // Cleared for each entry, so outputs the function does not write read as 0 rather than
            // as the previous tint's colour.
            out.fill(0);
            Func->Transform(in, out);
        }
        // Without a function the tint itself goes into every alternate component.
        for (int b = 0; b < FNComps2; ++b)
            FLookUp[b][v] = TableEntry(Func ? out[b] : t);
    }
}

void TqvPDImageColorMap::BuildDirect()
{
    const int entries = 1 << FBits;
    // At least 1, since FBits is at least 1 here, so the division below is defined. With 2 bits
    // and decode 0 to 1, raw 2 gives 2/3, stored as 43690.
    const double max = entries - 1;
    for (int b = 0; b < FNComps; ++b) {
        FLookUp[b].resize(entries);
        for (int v = 0; v < entries; ++v)
            FLookUp[b][v] = TableEntry(v * FDecodeRange[b] / max + FDecodeLow[b]);
    }
}

bool TqvPDImageColorMap::IsRGBPerChannel() const
{
    if (!FOk || FColorSpace2 || FNComps != 3 || !FColorSpace)
        return false;
    TqvPDColorSpace* space = FColorSpace;
    // An ICC space converts through its alternate (which may be one more ICC space).
    for (int depth = 0; space && space->GetMode() == csICCBased && depth < 4; ++depth)
        space = static_cast<TqvPDICCBasedColorSpace*>(space)->GetAlt();
    // A chain still at an ICC space after four steps, or one ending in no alternate, answers
    // false.
    return space && space->GetNoOfComps() == 3 &&
           (space->GetMode() == csDeviceRGB || space->GetMode() == csCalRGB);
}

int TqvPDImageColorMap::Sample(const Bytes& X, int64_t Index) const
{
    if (Index < 0 || Index >= static_cast<int64_t>(X.size()))
        return 0;
    // The depth is tested again because a rejected map keeps its unusable FBits, and shifting by
    // it would be undefined.
    const int max = FBits >= 1 && FBits <= kMaxBits ? (1 << FBits) - 1 : 0;
    return std::min<int>(X[Index], max);
}

TqvPDColorSpace* TqvPDImageColorMap::PixelColor(const Bytes& X, int CurrentIndex, TqvColor& Color)
{
    if (FColorSpace2) {
        const int s = Sample(X, CurrentIndex);
        for (int b = 0; b < FNComps2; ++b)
            Color.Comps[b] = GetLookup(b, s);
        return FColorSpace2;
    }
    // The index is widened before adding, so a CurrentIndex near the int limit cannot overflow.
    for (int b = 0; b < FNComps; ++b)
        Color.Comps[b] = GetLookup(b, Sample(X, int64_t(CurrentIndex) + b));
    return FColorSpace;
}

void TqvPDImageColorMap::GetColor(const Bytes& X, int CurrentIndex, TqvColor& Color)
{
    PixelColor(X, CurrentIndex, Color);
}

void TqvPDImageColorMap::GetRGB(const Bytes& X, int CurrentIndex, TqvRGB& RGB)
{
    TqvColor color;
    // Without a space RGB keeps what the caller put in it; GetCMYK does likewise.
    if (TqvPDColorSpace* space = PixelColor(X, CurrentIndex, color))
        space->GetRGB(color, RGB);
}

void TqvPDImageColorMap::GetGray(const Bytes& X, int CurrentIndex, int64_t& Gray)
{
    TqvColor color;
    // Without a space the first decoded component is already a 16.16 gray: 8-bit raw 255 under the
    // default decode gives 65536.
    if (TqvPDColorSpace* space = PixelColor(X, CurrentIndex, color))
        space->GetGray(color, Gray);
    else
        Gray = color.Comps[0];
}

void TqvPDImageColorMap::GetCMYK(const Bytes& X, int CurrentIndex, TqvCMYK& CMYK)
{
    TqvColor color;
    if (TqvPDColorSpace* space = PixelColor(X, CurrentIndex, color))
        space->GetCMYK(color, CMYK);
}

} // namespace qv
