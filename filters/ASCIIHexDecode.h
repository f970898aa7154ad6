// Decoder of ASCIIHexDecode data: pairs of hex digits, white space skipped, '>' ends the data.
#pragma once

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvASCIIHexDecode : public TqvDecode {
public:
    // The decoder owns its source: the ASCIIHex filter stream is created without an owned flag.
    explicit TqvASCIIHexDecode(TqvStream* AStream) : FStream(AStream) {}
    ~TqvASCIIHexDecode() override;

    int LookChar() override;
    int GetChar() override;
    void Reset() override;

private:

    TqvStream* FStream;
    int FBuffer = -1;
    bool FEof = false;
};

} // namespace qv
