// Filter stream of ASCIIHexDecode data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvASCIIHexStream : public TqvFilterStream {
public:
    // Owns its source unless told otherwise, like every other filter stream.
    explicit TqvASCIIHexStream(TqvStream* AStream, bool AStreamOwned = true);

    TqvStreamType GetType() override { return stASCIIHex; }
};

} // namespace qv
