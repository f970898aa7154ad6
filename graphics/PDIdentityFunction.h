// The /Identity function: 32 inputs on [0, 1] copied to 32 outputs.
#pragma once

#include "graphics/PDFunction.h"

namespace qv {

class TqvPDIdentityFunction : public TqvPDFunction {
public:
    TqvPDIdentityFunction();

    std::unique_ptr<TqvPDFunction> Copy() const override { return std::make_unique<TqvPDIdentityFunction>(); }
    TqvFunctionType GetType() const override { return ftIdentity; }
    void Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput) override { AOutput = AInput; }
    bool IsOk() const override { return true; }
};

} // namespace qv
