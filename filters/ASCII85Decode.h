// Decoder of ASCII85Decode data: groups of five characters give four bytes, 'z' four zeros,
// '~' or the source end ends the data after a final short group.
#pragma once

#include <array>

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvASCII85Decode : public TqvDecode {
public:
    explicit TqvASCII85Decode(TqvStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    void Reset() override;

private:
    void DecodeGroup();

    TqvStream* FStream;
    std::array<int, 5> FCharOut{};
    std::array<int, 4> FBinaryIn{};
    int Findex = 0;
    int Fn = 0;
    bool FEof = false;
};

} // namespace qv
