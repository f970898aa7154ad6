// Type 3 functions: one input split at /Bounds into intervals, each mapped through /Encode onto
// its own sub-function.
#pragma once

#include "graphics/PDFunction.h"

namespace qv {

class TqvPDStitchingFunction : public TqvPDFunction {
public:
    TqvPDStitchingFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict);

    std::unique_ptr<TqvPDFunction> Copy() const override;
    TqvFunctionType GetType() const override { return ftStitching; }
    void Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    int GetNoOfFunctions() const { return FK; }
    TqvPDFunction* GetFunc(int Index) const
    {
        return Index >= 0 && Index < FK ? FFuncs[Index].get() : nullptr;
    }
    const TqvArrayOfDouble& GetBounds() const { return FBounds; }
    const TqvArrayOfDouble& GetEncode() const { return FEncode; }

private:
    TqvPDStitchingFunction() = default;
    bool Build(TqvPDBaseObject* ADict);

    std::vector<std::unique_ptr<TqvPDFunction>> FFuncs;
    int FK = 0;
    TqvArrayOfDouble FBounds;
    TqvArrayOfDouble FEncode;
    bool FOk = false;
};

} // namespace qv
