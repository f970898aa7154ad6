// Decoder of ASCIIHexDecode data: pairs of hex digits, white space skipped, '>' ends the data.
#pragma once

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvASCIIHexDecode : public TqvDecode {
public:
    // The source belongs to the filter stream (a decoder that freed it could free a caller's stream).
    explicit TqvASCIIHexDecode(TqvStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    void Reset() override;

private:

    TqvStream* FStream;
    int FBuffer = -1;
    bool FEof = false;
};

} // namespace qv
