// Type 2 functions: out_i = C0_i + x^N × (C1_i − C0_i) of one input.
#pragma once

#include "graphics/PDFunction.h"

namespace qv {

using TqvExpArray = std::array<double, kMaxFunctionArgs>;

class TqvPDExponentialFunction : public TqvPDFunction {
public:
    TqvPDExponentialFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict);

    std::unique_ptr<TqvPDFunction> Copy() const override;
    TqvFunctionType GetType() const override { return ftExponential; }
    void Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    const TqvExpArray& GetC0() const { return FC0; }
    const TqvExpArray& GetC1() const { return FC1; }
    double GetE() const { return FE; }

private:
    TqvPDExponentialFunction() = default;
    bool Build(TqvPDBaseObject* ADict);

    TqvExpArray FC0{};
    TqvExpArray FC1{};
    double FE = 0;
    bool FOk = false;
};

} // namespace qv
