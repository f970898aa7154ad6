// Colour spaces: what every space answers (components, mode, default colour, image decode
// ranges, conversion to gray, RGB and CMYK, copy) and the factory that builds a space from a
// colour-space name or array.
#pragma once

#include <functional>
#include <memory>

#include "core/PDElement.h"
#include "core/PDTypes.h"

namespace qv {

enum TqvColorSpaceMode {
    csDeviceGray, csCalGray, csDeviceRGB, csCalRGB, csDeviceCMYK, csLab, csICCBased, csIndexed,
    csSeparation, csDeviceN, csPattern
};

class TqvPDColorSpace;

// Called for each colour-space resource while they are enumerated.
using TqvPDEnumColorSpaceEvent = std::function<void(TqvPDColorSpace* Font, AnsiString& Name, bool& Cancel)>;

// A component clipped to 0..0x10000.
int64_t ClipColorComp(int64_t Comp);
// A double clipped to 0..1 (NaN gives 0).
double Clip01(double Value);
// x × 65536 truncated toward zero; saturates at the 64-bit limits, NaN gives 0.
int64_t DoubleToColorComp(double Value);
double ColorCompToDouble(int64_t Comp);
// A weighted sum of components as a component: Sum + 0.5 rounded half to even, saturating.
int64_t RoundColorSum(double Sum);
// A double as a 64-bit integer, truncated toward zero and saturating (NaN gives 0).
int64_t SaturateToInt64(double Value);
// Count numbers under Key of a parameter dictionary: Absent when the key is missing, the values
// when it is an array of exactly Count numbers, else all 0.
void ReadParamNumbers(TqvPDBaseObject* Dict, const char* Key, int Count, double* Out, const double* Absent);
// 0 moved into [Min, Max]: Min when Min > 0, else Max when Max < 0, else 0.
double ZeroIntoRange(double Min, double Max);

class TqvPDColorSpace : public TqvPDElement {
public:
    // Leaves Color unchanged.
    virtual void GetDefaultColor(TqvColor& /*Color*/) {}
    virtual int GetNoOfComps() = 0;
    virtual TqvColorSpaceMode GetMode() = 0;
    // Low 0 and range 1 for every component.
    virtual void GetDefaultRanges(TqvImageDecodeArray& DecodeLow, TqvImageDecodeArray& DecodeRange,
                                  double MaxImgPixel);
    virtual void GetGray(const TqvColor& Color, int64_t& GrayColor) = 0;
    virtual void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) = 0;
    virtual void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) = 0;
    // A new space owned by the caller, without the tag.
    virtual std::unique_ptr<TqvPDColorSpace> Copy() = 0;

    // The space a colour-space name or array describes, tagged with ATagName; nullptr when it
    // describes no supported space. Never raises.
    static std::unique_ptr<TqvPDColorSpace> MakeColorSpace(TqvPDBaseObject* ABaseObject, const AnsiString& ATagName);
    // Exist for the interface only: nullptr and 0.
    static std::unique_ptr<TqvPDColorSpace> MakeColorSpace(const AnsiString& ColorSpaceName);
    static int NoOfColorSpaceModes() { return 0; }

    // The tag equals TagName exactly.
    bool IsName(const AnsiString& TagName) const { return FTagName == TagName; }
    const AnsiString& GetTagName() const { return FTagName; }

protected:
    explicit TqvPDColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDElement(nullptr, nullptr, ABaseObject) {}
    // Element Index of the base object when it is an array; nullptr otherwise.
    TqvPDBaseObject* Element(int Index) const;
    int ElementCount() const;

    AnsiString FTagName;
};

// The CIE-based spaces (CalGray, CalRGB, Lab): a white and a black point read from the
// parameter dictionary in element 1 of the array.
class TqvPDCIEColorSpace : public TqvPDColorSpace {
public:
    double GetWhiteX() const { return FWhiteX; }
    double GetWhiteY() const { return FWhiteY; }
    double GetWhiteZ() const { return FWhiteZ; }
    double GetBlackX() const { return FBlackX; }
    double GetBlackY() const { return FBlackY; }
    double GetBlackZ() const { return FBlackZ; }

protected:
    // Reads /WhitePoint and /BlackPoint; without a parameter dictionary both stay 0.
    explicit TqvPDCIEColorSpace(TqvPDBaseObject* ABaseObject);
    // The parameter dictionary; nullptr when element 1 is not a dictionary.
    TqvPDBaseObject* Params() const;
    void CopyPointsTo(TqvPDCIEColorSpace& Target) const;

    double FWhiteX = 0, FWhiteY = 0, FWhiteZ = 0;
    double FBlackX = 0, FBlackY = 0, FBlackZ = 0;
};

} // namespace qv
