#include "filters/DCTStream.h"

#include <new>

#include "core/StreamExceptions.h"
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
    if (Buffer.size() < Count) {
        try {
            Buffer.resize(Count);
        } catch (const std::bad_alloc&) {
            throw StreamExceptions::ExOutofMemory();
        } catch (const std::length_error&) {
            throw StreamExceptions::ExOutofMemory();
        }
    }
    return Decoder()->ReadBlock(Buffer.data(), Count);
}

} // namespace qv
