// Filter stream of ASCII85Decode data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvASCII85Stream : public TqvFilterStream {
public:
    TqvASCII85Stream(TqvStream* Astream, bool StreamOwned);

    TqvStreamType GetType() override { return stASCII85; }
};

} // namespace qv
