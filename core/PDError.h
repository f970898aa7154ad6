// What the tokenizer and parser return for input they cannot read.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDError : public TqvPDBaseObject {
public:
    TqvPDError() : TqvPDBaseObject(TqvObjNum(0), TqvGenNum(0)) {}
    bool IsError() const override { return true; }
    std::unique_ptr<TqvPDBaseObject> Clone() override;
};

} // namespace qv
