#include "graphics/PDColorSpace.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "graphics/PDCalGrayColorSpace.h"
#include "graphics/PDCalRGBColorSpace.h"
#include "graphics/PDDeviceCMYKColorSpace.h"
#include "graphics/PDDeviceGrayColorSpace.h"
#include "graphics/PDDeviceNColorSpace.h"
#include "graphics/PDDeviceRGBColorSpace.h"
#include "graphics/PDICCBasedColorSpace.h"
#include "graphics/PDIndexedColorSpace.h"
#include "graphics/PDLabColorSpace.h"
#include "graphics/PDPatternColorSpace.h"
#include "graphics/PDSeparationColorSpace.h"

namespace qv {

int64_t ClipColorComp(int64_t Comp)
{
    return Comp < 0 ? 0 : (Comp > 0x10000 ? 0x10000 : Comp);
}

double Clip01(double Value)
{
    if (!(Value > 0))
        return 0;
    return Value > 1 ? 1 : Value;
}

int64_t SaturateToInt64(double Value)
{
    if (std::isnan(Value))
        return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (Value >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (Value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(Value);
}

int64_t DoubleToColorComp(double Value)
{
    return SaturateToInt64(Value * 65536.0);
}

double ColorCompToDouble(int64_t Comp)
{
    return static_cast<double>(Comp) / 65536.0;
}

int64_t RoundColorSum(double Sum)
{
    return SaturateToInt64(std::nearbyint(Sum + 0.5));
}

void ReadParamNumbers(TqvPDBaseObject* Dict, const char* Key, int Count, double* Out, const double* Absent)
{
    TqvPDBaseObject* value = Dict && Dict->IsDict() ? static_cast<TqvPDDictionary*>(Dict)->LookUp(Key) : nullptr;
    if (!value) {
        for (int i = 0; i < Count; ++i)
            Out[i] = Absent[i];
        return;
    }
    for (int i = 0; i < Count; ++i)
        Out[i] = 0;
    if (!value->IsArray())
        return;
    auto* array = static_cast<TqvPDArray*>(value);
    if (array->GetLength() != Count)
        return;
    double read[32];
    for (int i = 0; i < Count; ++i) {
        TqvPDBaseObject* e = array->Get(i);
        if (!e || !e->IsNumber())
            return;
        read[i] = e->GetNumberValue();
    }
    for (int i = 0; i < Count; ++i)
        Out[i] = read[i];
}

double ZeroIntoRange(double Min, double Max)
{
    if (Min > 0)
        return Min;
    if (Max < 0)
        return Max;
    return 0;
}

void TqvPDColorSpace::GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                                       double MaxImgPixel)
{
    const int n = GetNoOfComps();
    for (int i = 0; i < n && i < kMaxColorComps; ++i) {
        DecodeLow[i] = 0.0;
        DecodeRange[i] = 1.0;
    }
}

TqvPDBaseObject* TqvPDColorSpace::Element(int Index) const
{
    if (!FBaseObject || !FBaseObject->IsArray())
        return nullptr;
    return static_cast<TqvPDArray*>(FBaseObject)->Get(Index);
}

int TqvPDColorSpace::ElementCount() const
{
    if (!FBaseObject || !FBaseObject->IsArray())
        return 0;
    return static_cast<TqvPDArray*>(FBaseObject)->GetLength();
}

TqvPDCIEColorSpace::TqvPDCIEColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject)
{
    TqvPDBaseObject* dict = Params();
    if (!dict)
        return;
    static const double kWhite[3] = {1, 1, 1}, kBlack[3] = {0, 0, 0};
    double white[3], black[3];
    ReadParamNumbers(dict, "WhitePoint", 3, white, kWhite);
    ReadParamNumbers(dict, "BlackPoint", 3, black, kBlack);
    FWhiteX = white[0], FWhiteY = white[1], FWhiteZ = white[2];
    FBlackX = black[0], FBlackY = black[1], FBlackZ = black[2];
}

TqvPDBaseObject* TqvPDCIEColorSpace::Params() const
{
    TqvPDBaseObject* dict = Element(1);
    return dict && dict->IsDict() ? dict : nullptr;
}

void TqvPDCIEColorSpace::CopyPointsTo(TqvPDCIEColorSpace& Target) const
{
    Target.FWhiteX = FWhiteX, Target.FWhiteY = FWhiteY, Target.FWhiteZ = FWhiteZ;
    Target.FBlackX = FBlackX, Target.FBlackY = FBlackY, Target.FBlackZ = FBlackZ;
}

namespace {

// Spaces nest (Indexed over Separation over ICCBased...); a file that makes a space its own
// base must not take the stack with it.
constexpr int kMaxColorSpaceNesting = 16;
thread_local int gColorSpaceDepth = 0;

struct TDepth {
    TDepth() { ++gColorSpaceDepth; }
    ~TDepth() { --gColorSpaceDepth; }
    bool TooDeep() const { return gColorSpaceDepth > kMaxColorSpaceNesting; }
};

// The arrays whose spaces are being made, outermost first, and whether one of them turned up
// again inside itself (an /Indexed whose base is itself, an alternate that leads back): every
// space around such a loop is unusable, as the peers take it.
thread_local std::vector<const TqvPDBaseObject*> gSpacesInMaking;
thread_local bool gColorSpaceLoop = false;

bool InMaking(const TqvPDBaseObject* Object)
{
    for (const TqvPDBaseObject* o : gSpacesInMaking)
        if (o == Object || (!Object->IsDirect() && o->GetObjNumber() == Object->GetObjNumber()))
            return true;
    return false;
}

std::unique_ptr<TqvPDColorSpace> DeviceSpace(const TqvPDBaseObject* Name)
{
    if (Name->IsName("DeviceGray") || Name->IsName("G"))
        return std::make_unique<TqvPDDeviceGrayColorSpace>();
    if (Name->IsName("DeviceRGB") || Name->IsName("RGB"))
        return std::make_unique<TqvPDDeviceRGBColorSpace>();
    if (Name->IsName("DeviceCMYK") || Name->IsName("CMYK"))
        return std::make_unique<TqvPDDeviceCMYKColorSpace>();
    return nullptr;
}

std::unique_ptr<TqvPDColorSpace> FromArray(TqvPDArray* Array)
{
    TqvPDBaseObject* first = Array->Get(0);
    if (!first)
        return nullptr;
    if (auto device = DeviceSpace(first))
        return device;
    if (first->IsName("CalRGB"))
        return std::make_unique<TqvPDCalRGBColorSpace>(Array);
    if (first->IsName("CalGray"))
        return std::make_unique<TqvPDCalGrayColorSpace>(Array);
    if (first->IsName("Lab"))
        return std::make_unique<TqvPDLabColorSpace>(Array);
    if (first->IsName("ICCBased"))
        return std::make_unique<TqvPDICCBasedColorSpace>(Array);
    if (first->IsName("Indexed") || first->IsName("I"))
        return std::make_unique<TqvPDIndexedColorSpace>(Array);
    if (first->IsName("Separation"))
        return std::make_unique<TqvPDSeparationColorSpace>(Array);
    if (first->IsName("DeviceN"))
        return std::make_unique<TqvPDDeviceNColorSpace>(Array);
    if (first->IsName("Pattern"))
        return std::make_unique<TqvPDPatternColorSpace>(Array);
    return nullptr;
}

} // namespace

std::unique_ptr<TqvPDColorSpace> TqvPDColorSpace::MakeColorSpace(TqvPDBaseObject* ABaseObject, const AnsiString& ATagName)
{
    if (!ABaseObject)
        return nullptr;
    TDepth depth;
    if (depth.TooDeep())
        return nullptr;
    std::unique_ptr<TqvPDColorSpace> space;
    if (ABaseObject->IsName())
        space = DeviceSpace(ABaseObject);
    else if (ABaseObject->IsArray()) {
        if (InMaking(ABaseObject)) {
            gColorSpaceLoop = true;
            return nullptr;
        }
        const bool outermost = gSpacesInMaking.empty();
        if (outermost)
            gColorSpaceLoop = false;
        gSpacesInMaking.push_back(ABaseObject);
        try {
            space = FromArray(static_cast<TqvPDArray*>(ABaseObject));
        } catch (...) {
            gSpacesInMaking.pop_back();
            throw;
        }
        gSpacesInMaking.pop_back();
        if (gColorSpaceLoop)
            space.reset();
        if (outermost)
            gColorSpaceLoop = false;
    }
    if (space)
        space->FTagName = ATagName;
    return space;
}

std::unique_ptr<TqvPDColorSpace> TqvPDColorSpace::MakeColorSpace(const AnsiString& ColorSpaceName)
{
    return nullptr;
}

} // namespace qv
