#include "filters/CCITTStream.h"

#include "filters/CCITTDecode.h"
#include "filters/CCITTEncode.h"

namespace qv {

TqvCCITTStream::TqvCCITTStream(TqvStream* AStream, int AEncoding, bool AEndOfLine, bool AByteAlign, int AColumns,
                               int ARows, bool AEndOfBlock, bool ABlack, bool AStreamOwned)
    : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    FDecoder = std::make_unique<TqvCCITTDecode>(AStream, AEncoding, AEndOfLine, AByteAlign, AColumns, ARows,
                                                AEndOfBlock, ABlack);
    FEncoder = std::make_unique<TqvCCITTEncode>(AStream);
}

TqvCCITTDecode* TqvCCITTStream::GetCCITTDecoder() const
{
    return static_cast<TqvCCITTDecode*>(FDecoder.get());
}

} // namespace qv
