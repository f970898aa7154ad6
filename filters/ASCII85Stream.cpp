#include "filters/ASCII85Stream.h"

#include "filters/ASCII85Decode.h"
#include "filters/ASCII85Encode.h"

namespace qv {

TqvASCII85Stream::TqvASCII85Stream(TqvStream* Astream, bool StreamOwned) : TqvFilterStream(Astream, StreamOwned)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvASCII85Decode>(Astream);
    FEncoder = std::make_unique<TqvASCII85Encode>(Astream);
}

} // namespace qv
