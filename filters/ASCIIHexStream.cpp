#include "filters/ASCIIHexStream.h"

#include "filters/ASCIIHexDecode.h"
#include "filters/ASCIIHexEncode.h"

namespace qv {

TqvASCIIHexStream::TqvASCIIHexStream(TqvStream* AStream) : TqvFilterStream(AStream, false)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvASCIIHexDecode>(AStream);
    FEncoder = std::make_unique<TqvASCIIHexEncode>(AStream);
}

} // namespace qv
