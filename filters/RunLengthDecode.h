// Decoder of RunLengthDecode data: a length byte, then a literal stretch or one repeated byte.
#pragma once

#include <array>

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvRunLengthDecode : public TqvDecode {
public:
    explicit TqvRunLengthDecode(TqvStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    void Reset() override;

private:
    bool FillBuffer();

    TqvStream* FStream;
    std::array<uint8_t, 128> FBuffer{};
    int FNextChar = 0;
    int FBufEnd = 0;
    bool FEof = false;
};

} // namespace qv
