#include "filters/RunLengthStream.h"

#include "filters/RunLengthDecode.h"
#include "filters/RunLengthEncode.h"

namespace qv {

TqvRunLengthStream::TqvRunLengthStream(TqvStream* AStream, bool AStreamOwned) : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvRunLengthDecode>(AStream);
    FEncoder = std::make_unique<TqvRunLengthEncode>(AStream);
}

} // namespace qv
