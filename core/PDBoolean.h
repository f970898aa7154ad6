// The PDF boolean.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDBoolean : public TqvPDBaseObject {
public:
    explicit TqvPDBoolean(bool AValue) : FValue(AValue) {}
    TqvPDBoolean(bool AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
        : TqvPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}

    bool IsBoolean() const override { return true; }
    bool GetValue() const { return FValue; }
    void SetBool(bool Value) { FValue = Value; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    // Takes the value only; the numbers stay.
    void Assign(TqvPDBaseObject* ASourceObj) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    bool FValue;
};

} // namespace qv
