// Encoder of ASCII85Decode data: five characters per four bytes ('z' for four zeros), a short
// final group, line breaks after 72 characters and the end marker "~>".
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvASCII85Encode : public TqvEncode {
public:
    using TqvEncode::Write;

    explicit TqvASCII85Encode(TqvStream* AStream);

    // Encodes Count bytes from the start of the source (fewer when it ends first) to OutStream;
    // answers the bytes written.
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;
    // Adds one byte to the current group, writing the group to AStream when it is complete.
    uint64_t WriteByte(TqvStream* AStream, int ABuffer);

private:
    uint64_t WriteGroup(TqvStream* AStream, int Bytes);
    uint64_t Put(TqvStream* AStream, const Bytes& Text);

    TqvStream* Fstream;
    int FLineBreak;
    int FMaxLine = 72;
    int FCount = 0;
    Bytes FInData;
    Bytes FOutData;
};

} // namespace qv
