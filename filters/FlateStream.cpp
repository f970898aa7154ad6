#include "filters/FlateStream.h"

#include <algorithm>
#include <new>

#include "core/StreamExceptions.h"

namespace qv {

TqvFlateStream::TqvFlateStream(TqvStream* AStream, int APredictor, int AColumns, int AColors, int ABits,
                               bool AStreamOwned)
    : TqvFilterStream(AStream, AStreamOwned)
{
    FRef = 1;
    auto decoder = std::make_unique<TqvFlateDecode>(this, AStream, APredictor, AColumns, AColors, ABits);
    FFlate = decoder.get();
    FPlain = !FFlate->HasPredictor();
    FDecoder = std::move(decoder);
    FEncoder = std::make_unique<TqvFlateEncode>(AStream);
}

uint64_t TqvFlateStream::Read(Bytes& Buffer, uint64_t Count)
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
    uint64_t n = FFlate->Read(Buffer.data(), Count);
    std::fill(Buffer.begin() + static_cast<std::ptrdiff_t>(n), Buffer.begin() + static_cast<std::ptrdiff_t>(Count),
              uint8_t(0));
    return n;
}

uint64_t TqvFlateStream::Write(const Bytes& Buffer, uint64_t Count)
{
    Count = std::min<uint64_t>(Count, Buffer.size());
    return FEncoder->Write(AnsiString(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Count)), Count);
}

} // namespace qv
