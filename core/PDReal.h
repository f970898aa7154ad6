// The PDF real number.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDReal : public TqvPDBaseObject {
public:
    explicit TqvPDReal(double AValue) : FValue(AValue) {}
    TqvPDReal(double AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
        : TqvPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}

    bool IsReal() const override { return true; }
    double GetValue() const { return FValue; }
    void SetValue(double Value) { FValue = Value; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    void Assign(TqvPDBaseObject* ASourceObj) override;
    // At most six decimals, no exponent, "." whatever the locale.
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    double FValue;
};

} // namespace qv
