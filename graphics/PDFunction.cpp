#include "graphics/PDFunction.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "graphics/PDExponentialFunction.h"
#include "graphics/PDIdentityFunction.h"
#include "graphics/PDPostScriptFunction.h"
#include "graphics/PDSampledFunction.h"
#include "graphics/PDStitchingFunction.h"

namespace qv {

namespace {

// Stitching functions nest, and a file can make one its own sub-function or share one
// sub-function many times over: both the depth and the number of functions one call builds
// are bounded.
constexpr int kMaxFunctionNesting = 8;
constexpr int kMaxFunctionsPerCall = 512;
thread_local int gFunctionDepth = 0;
thread_local int gFunctionsBuilt = 0;

struct TBuildScope {
    TBuildScope()
    {
        if (gFunctionDepth++ == 0)
            gFunctionsBuilt = 0;
    }
    ~TBuildScope() { --gFunctionDepth; }
    bool Allowed() const { return gFunctionDepth <= kMaxFunctionNesting && ++gFunctionsBuilt <= kMaxFunctionsPerCall; }
};

} // namespace

double ClipValue(double Value, double Min, double Max)
{
    if (Value > Max)
        Value = Max;
    if (Value < Min)
        Value = Min;
    return Value;
}

bool ReadNumberArray(TqvPDBaseObject* Obj, int Count, TqvArrayOfDouble& Out)
{
    if (!Obj || !Obj->IsArray())
        return false;
    auto* array = static_cast<TqvPDArray*>(Obj);
    if (Count >= 0 && array->GetLength() != Count)
        return false;
    TqvArrayOfDouble values;
    values.reserve(array->GetLength());
    for (int i = 0; i < array->GetLength(); ++i) {
        TqvPDBaseObject* e = array->Get(i);
        if (!e || !e->IsNumber())
            return false;
        values.push_back(e->GetNumberValue());
    }
    Out = std::move(values);
    return true;
}

std::unique_ptr<TqvPDFunction> TqvPDFunction::MakeFunction(TqvPDBaseObject* AFuncObj)
{
    if (!AFuncObj)
        return nullptr;
    if (AFuncObj->IsName("Identity"))
        return std::make_unique<TqvPDIdentityFunction>();
    TqvPDBaseObject* dict = nullptr;
    if (AFuncObj->IsStream())
        dict = static_cast<TqvPDStream*>(AFuncObj)->Dict();
    else if (AFuncObj->IsDict())
        dict = AFuncObj;
    if (!dict)
        return nullptr;
    TBuildScope scope;
    if (!scope.Allowed())
        return nullptr;
    TqvPDBaseObject* type = static_cast<TqvPDDictionary*>(dict)->LookUp("FunctionType");
    if (!type || !type->IsInteger())
        return nullptr;
    std::unique_ptr<TqvPDFunction> function;
    try {
        switch (static_cast<TqvPDInteger*>(type)->GetValue()) {
        case 0: function = std::make_unique<TqvPDSampledFunction>(AFuncObj, dict); break;
        case 2: function = std::make_unique<TqvPDExponentialFunction>(AFuncObj, dict); break;
        case 3: function = std::make_unique<TqvPDStitchingFunction>(AFuncObj, dict); break;
        case 4: function = std::make_unique<TqvPDPostScriptFunction>(AFuncObj, dict); break;
        default: return nullptr;
        }
    } catch (...) {
        // Unreadable stream data or no memory: no function.
        return nullptr;
    }
    if (!function->IsOk())
        return nullptr;
    return function;
}

bool TqvPDFunction::Init(TqvPDBaseObject* ADict)
{
    if (!ADict || !ADict->IsDict())
        return false;
    auto* dict = static_cast<TqvPDDictionary*>(ADict);
    TqvArrayOfDouble domain;
    TqvPDBaseObject* domainObj = dict->LookUp("Domain");
    if (!domainObj || !domainObj->IsArray())
        return false;
    FM = static_cast<TqvPDArray*>(domainObj)->GetLength() / 2;
    if (FM > kMaxFunctionArgs || !ReadNumberArray(domainObj, -1, domain))
        return false;
    for (int i = 0; i < FM; ++i) {
        FDomain[i][0] = domain[2 * i];
        FDomain[i][1] = domain[2 * i + 1];
    }
    FHasRange = false;
    FN = 0;
    TqvPDBaseObject* rangeObj = dict->LookUp("Range");
    if (rangeObj && rangeObj->IsArray()) {
        FHasRange = true;
        FN = static_cast<TqvPDArray*>(rangeObj)->GetLength() / 2;
        TqvArrayOfDouble range;
        if (FN > kMaxFunctionArgs || !ReadNumberArray(rangeObj, -1, range))
            return false;
        for (int i = 0; i < FN; ++i) {
            FRange[i][0] = range[2 * i];
            FRange[i][1] = range[2 * i + 1];
        }
    }
    return true;
}

double TqvPDFunction::Interpolate(double Ax, double AXmin, double AXmax, double AYmin, double AYmax)
{
    const double span = AXmax - AXmin;
    if (!(span > 0))
        return 0;
    return AYmin + (Ax - AXmin) * (AYmax - AYmin) / span;
}

double TqvPDFunction::ClipToRange(double Value, int Output) const
{
    return FHasRange ? ClipValue(Value, FRange[Output][0], FRange[Output][1]) : Value;
}

void TqvPDFunction::CopyBaseTo(TqvPDFunction& Target) const
{
    Target.FM = FM;
    Target.FN = FN;
    std::copy(&FDomain[0][0], &FDomain[0][0] + 2 * kMaxFunctionArgs, &Target.FDomain[0][0]);
    std::copy(&FRange[0][0], &FRange[0][0] + 2 * kMaxFunctionArgs, &Target.FRange[0][0]);
    Target.FHasRange = FHasRange;
}

} // namespace qv
