// Flate encoder: zlib format at compression level 1 through the zlib library.
#pragma once

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvFlateEncode : public TqvEncode {
public:
    explicit TqvFlateEncode(TqvStream* AStream) : FStream(AStream) {}

    // Compresses the whole underlying TStream of the source (from its beginning; Count is not
    // used) into OutStream's underlying TStream; answers that TStream's size afterwards.
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;
    // Compresses the first Count bytes of Buffer and writes the result to the source.
    uint64_t Write(const AnsiString& Buffer, uint64_t Count) override;

private:
    TqvStream* FStream;
};

} // namespace qv
