#include "filters/ASCIIHexStream.h"

#include "filters/ASCIIHexDecode.h"
#include "filters/ASCIIHexEncode.h"

namespace qv {

TqvASCIIHexStream::TqvASCIIHexStream(TqvStream* AStream, bool AStreamOwned)
    : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvASCIIHexDecode>(AStream);
    FEncoder = std::make_unique<TqvASCIIHexEncode>(AStream);
}

} // namespace qv
