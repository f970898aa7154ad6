#include "filters/JPXStream.h"

#include "filters/JPXDecode.h"

namespace qv {

TqvJPXStream::TqvJPXStream(TqvStream* AStream, bool AStreamOwned) : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvJPXDecode>(AStream);
}

} // namespace qv
