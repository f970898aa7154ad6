// The LZW filter's encoder: writing LZW data is not supported, it writes nothing.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvLZWEncode : public TqvEncode {
public:
    explicit TqvLZWEncode(TqvStream* AStream) : FStream(AStream) {}

private:
    [[maybe_unused]] TqvStream* FStream;
};

} // namespace qv
