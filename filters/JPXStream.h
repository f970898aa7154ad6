// Filter stream of JPXDecode data: the raw JPEG 2000 bytes, with no encoder.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvJPXStream : public TqvFilterStream {
public:
    TqvJPXStream(TqvStream* AStream, bool AStreamOwned);

    TqvStreamType GetType() override { return stJPX; }
};

} // namespace qv
