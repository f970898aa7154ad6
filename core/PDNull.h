// The PDF null object.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDNull : public TqvPDBaseObject {
public:
    TqvPDNull() = default;
    TqvPDNull(TqvObjNum AObjNumber, TqvGenNum AGenNumber) : TqvPDBaseObject(AObjNumber, AGenNumber) {}

    bool IsNull() const override { return true; }
    std::unique_ptr<TqvPDBaseObject> Clone() override;
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
};

} // namespace qv
