#include "filters/LZWStream.h"

#include "filters/LZWDecode.h"
#include "filters/LZWEncode.h"

namespace qv {

TqvLZWStream::TqvLZWStream(TqvStream* AStream, bool StreamOwned, int APredictor, int AColumns, int AColor, int ABits,
                           int AEarlyChange)
    : TqvFilterStream(AStream, StreamOwned)
{
    FRef = 1;
    FEncoder = std::make_unique<TqvLZWEncode>(AStream);
    FDecoder = std::make_unique<TqvLZWDecode>(this, AStream, APredictor, AColumns, AColor, ABits, AEarlyChange);
}

TqvLZWDecode* TqvLZWStream::GetLZWDecoder() const
{
    return static_cast<TqvLZWDecode*>(FDecoder.get());
}

} // namespace qv
