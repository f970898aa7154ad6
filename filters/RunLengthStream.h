// Filter stream of RunLengthDecode data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvRunLengthStream : public TqvFilterStream {
public:
    TqvRunLengthStream(TqvStream* AStream, bool AStreamOwned);

    TqvStreamType GetType() override { return stRunLength; }
};

} // namespace qv
