#include "filters/DCTStream.h"

#include "filters/DCTEncode.h"

namespace qv {

TqvDCTStream::TqvDCTStream(TqvStream* AStream, bool AStreamOwned, int AColorXForm)
    : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    FEncoder = std::make_unique<TqvDCTEncode>(AStream);
    FDecoder = std::make_unique<TqvDCTDecode>(AStream, AColorXForm);
}

uint64_t TqvDCTStream::Read(Bytes& Buffer, uint64_t Count)
{
    if (Count == 0)
        return 0;
    SizeReadBuffer(Buffer, Count);
    return Decoder()->ReadBlock(Buffer.data(), Count);
}

} // namespace qv
