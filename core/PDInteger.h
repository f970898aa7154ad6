// The PDF integer (64-bit).
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDInteger : public TqvPDBaseObject {
public:
    explicit TqvPDInteger(int64_t AValue) : FValue(AValue) {}
    TqvPDInteger(int64_t AValue, TqvObjNum AObjNumber, TqvGenNum AGenNumber)
        : TqvPDBaseObject(AObjNumber, AGenNumber), FValue(AValue) {}

    bool IsInteger() const override { return true; }
    int64_t GetValue() const { return FValue; }
    void SetValue(int64_t Value) { FValue = Value; }

    std::unique_ptr<TqvPDBaseObject> Clone() override;
    void Assign(TqvPDBaseObject* ASourceObj) override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;

private:
    int64_t FValue;
};

} // namespace qv
