// PDF functions: vectors of Doubles to vectors of Doubles, as tint transforms, image colour maps
// and shading colours use them. The base holds domain and range; MakeFunction builds the type
// the dictionary's /FunctionType names.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/qvObject.h"

namespace qv {

class TqvPDBaseObject;

constexpr int kMaxFunctionArgs = 32;
using TqvDoubleArray = std::array<double, kMaxFunctionArgs>;
using TqvArrayOfDouble = std::vector<double>;

enum TqvFunctionType { ftIdentity, ftSampled, ftExponential, ftStitching, ftPostScript };

class TqvPDFunction : public TqvObject {
public:
    // A copy owned by the caller; the base has none.
    virtual std::unique_ptr<TqvPDFunction> Copy() const { return nullptr; }
    virtual TqvFunctionType GetType() const { return ftIdentity; }
    // Outputs past the function's own count are left as they are.
    virtual void Transform(const TqvDoubleArray& /*AInput*/, TqvDoubleArray& /*AOutput*/) {}
    virtual bool IsOk() const { return false; }

    // The function a stream, dictionary or the name /Identity describes; nullptr when nothing
    // usable results. Never raises.
    static std::unique_ptr<TqvPDFunction> MakeFunction(TqvPDBaseObject* AFuncObj);

    // Reads /Domain (required, at most 32 inputs, numbers only) and /Range (optional, at most
    // 32 outputs); answers whether both could be read.
    bool Init(TqvPDBaseObject* ADict);

    int GetInputSize() const { return FM; }
    int GetOutputSize() const { return FN; }
    double GetDomainMin(int Index) const { return InRange(Index) ? FDomain[Index][0] : 0; }
    double GetDomainMax(int Index) const { return InRange(Index) ? FDomain[Index][1] : 0; }
    double GetRangeMin(int Index) const { return InRange(Index) ? FRange[Index][0] : 0; }
    double GetRangeMax(int Index) const { return InRange(Index) ? FRange[Index][1] : 0; }
    bool HasRange() const { return FHasRange; }

    // Ax mapped linearly from [AXmin, AXmax] to [AYmin, AYmax]; 0 for an empty source interval.
    static double Interpolate(double Ax, double AXmin, double AXmax, double AYmin, double AYmax);

protected:
    static bool InRange(int Index) { return Index >= 0 && Index < kMaxFunctionArgs; }
    // The value clipped to the output's range when the function has one.
    double ClipToRange(double Value, int Output) const;
    void CopyBaseTo(TqvPDFunction& Target) const;

    int FM = 0;
    int FN = 0;
    double FDomain[kMaxFunctionArgs][2] = {};
    double FRange[kMaxFunctionArgs][2] = {};
    bool FHasRange = false;
};

// Value clipped to [Min, Max] (Min wins when they cross; NaN stays NaN).
double ClipValue(double Value, double Min, double Max);

// Reads an array of numbers: false when Obj is not an array, its length differs from Count
// (when Count >= 0) or an element is not a number.
bool ReadNumberArray(TqvPDBaseObject* Obj, int Count, TqvArrayOfDouble& Out);

} // namespace qv
