// Encoder of ASCIIHexDecode data: two uppercase digits a byte, a CR after every 64 bytes, '>' last.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvASCIIHexEncode : public TqvEncode {
public:
    using TqvEncode::Write;

    explicit TqvASCIIHexEncode(TqvStream* AStream) : FStream(AStream) {}

    // Encodes Count source bytes (0: up to the source end) to OutStream; answers the bytes written.
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;

private:
    TqvStream* FStream;
};

} // namespace qv
