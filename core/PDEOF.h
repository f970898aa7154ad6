// End of data, as the tokenizer reports it.
#pragma once

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDEOF : public TqvPDBaseObject {
public:
    TqvPDEOF() : TqvPDBaseObject(TqvObjNum(0), TqvGenNum(0)) {}
    bool IsEOF() const override { return true; }
    std::unique_ptr<TqvPDBaseObject> Clone() override;
};

} // namespace qv
