// Encoder side of DCT streams: JPEG data is never written through a filter, so it writes nothing.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvDCTEncode : public TqvEncode {
public:
    using TqvEncode::Write;

    explicit TqvDCTEncode(TqvStream* /*AStream*/) {}
    uint64_t Write(TqvStream* /*OutStream*/, uint64_t /*Count*/) override { return 0; }
};

} // namespace qv
