// Encoder interface behind every filter stream: writes encoded data to an output stream.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"

#include <cstdint>

namespace qv {

class TqvStream;

class TqvEncodeBase : public TqvObject {
public:
    virtual uint64_t Write(TqvStream* OutStream, uint64_t Count) = 0;
    virtual uint64_t Write(const AnsiString& /*Buffer*/, uint64_t /*Count*/) { return 0; }
};

class TqvEncode : public TqvEncodeBase {
public:
    using TqvEncodeBase::Write;
    uint64_t Write(TqvStream* /*OutStream*/, uint64_t /*Count*/) override { return 0; }
};

} // namespace qv
