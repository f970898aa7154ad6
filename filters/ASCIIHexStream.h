// Filter stream of ASCIIHexDecode data. It takes no owned flag: its decoder frees the source.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvASCIIHexStream : public TqvFilterStream {
public:
    explicit TqvASCIIHexStream(TqvStream* AStream);

    TqvStreamType GetType() override { return stASCIIHex; }
};

} // namespace qv
