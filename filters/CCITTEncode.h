// The CCITT filter's encoder: writing fax data is not supported, it writes nothing.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvCCITTEncode : public TqvEncode {
public:
    explicit TqvCCITTEncode(TqvStream* AStream) : FStream(AStream) {}

private:
    [[maybe_unused]] TqvStream* FStream;
};

} // namespace qv
