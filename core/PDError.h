// What the tokenizer and parser return for input they cannot read.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDError : public TqvPDBaseObject {
public:
    // A bad token is a run of bytes that reads as no value (a number with a second decimal
    // point, or glued to letters): what is being read goes on past it as if it were absent,
    // where other errors end a dictionary.
    explicit TqvPDError(bool ABadToken = false) : TqvPDBaseObject(TqvObjNum(0), TqvGenNum(0)), FBadToken(ABadToken) {}
    bool IsError() const override { return true; }
    bool IsBadToken() const { return FBadToken; }
    std::unique_ptr<TqvPDBaseObject> Clone() override;

private:
    bool FBadToken;
};

} // namespace qv
