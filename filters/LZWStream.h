// Filter stream of LZWDecode data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvLZWDecode;

class TqvLZWStream : public TqvFilterStream {
public:
    // APredictor, AColumns, AColor and ABits are the predictor parameters (1 = no prediction);
    // AEarlyChange is 1 by default.
    TqvLZWStream(TqvStream* AStream, bool StreamOwned, int APredictor, int AColumns, int AColor, int ABits,
                 int AEarlyChange);

    TqvStreamType GetType() override { return stLZW; }
    TqvLZWDecode* GetLZWDecoder() const;
};

} // namespace qv
