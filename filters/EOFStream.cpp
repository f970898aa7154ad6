#include "filters/EOFStream.h"

namespace qv {

TqvEOFStream::TqvEOFStream(TqvStream* AStream) : TqvFilterStream(AStream, true)
{
    FRef = 1;
}

void TqvEOFStream::Reset()
{
    if (FStream)
        FStream->Reset();
}

} // namespace qv
