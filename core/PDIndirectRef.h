// An indirect reference: the object and generation numbers of the referenced object.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDIndirectRef : public TqvPDBaseObject {
public:
    TqvPDIndirectRef(TqvObjNum AObjNumber, TqvGenNum AGenNumber) : TqvPDBaseObject(AObjNumber, AGenNumber) {}

    bool IsIndirectRef() const override { return true; }
    std::unique_ptr<TqvPDBaseObject> Clone() override;
    // Writes "N 0 R" with the current number; never framed, never renumbered here.
    uint64_t SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef) override;
};

} // namespace qv
