#include "filters/JBIG2Stream.h"

#include <algorithm>

#include "core/PDArray.h"
#include "core/PDInteger.h"
#include "core/PDReal.h"

namespace qv {

TqvJBIG2Stream::TqvJBIG2Stream(TqvStream* Astream, TqvStream* globalCtx, bool isWhiteHigh, bool StreamOwned)
    : TqvFilterStream(Astream, StreamOwned), FIsWhiteHigh(isWhiteHigh)
{
    FRef = 1;
    auto decoder = std::make_unique<TqvJBIG2Decoder>(Astream, globalCtx, isWhiteHigh);
    FJBIG2 = decoder.get();
    FDecoder = std::move(decoder);
}

TqvJBIG2Stream::TqvJBIG2Stream(TqvStream* Astream, bool StreamOwned) : TqvFilterStream(Astream, StreamOwned)
{
    FRef = 1;
}

void TqvJBIG2Stream::Reset()
{
    if (FStream)
        FStream->Reset();
    if (FDecoder)
        FDecoder->Reset();
}

uint64_t TqvJBIG2Stream::Read(Bytes& Buffer, uint64_t Count)
{
    if (!FJBIG2) {
        SizeReadBuffer(Buffer, Count);
        std::fill(Buffer.begin(), Buffer.end(), 0);
        return 0;
    }
    const Bytes& page = FJBIG2->DecodedPage();
    uint64_t pos = static_cast<uint64_t>(FJBIG2->GetPosition());
    uint64_t n = pos < page.size() ? std::min<uint64_t>(Count, page.size() - pos) : 0;
    SizeReadBuffer(Buffer, Count);
    std::fill(Buffer.begin() + static_cast<std::ptrdiff_t>(n), Buffer.end(), 0);
    for (uint64_t i = 0; i < n; ++i)
        Buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - page[static_cast<size_t>(pos + i)]);
    FJBIG2->Advance(static_cast<int64_t>(n));
    return n;
}

void TqvJBIG2Stream::SetDecodeArray(TqvPDArray* ADecodeArray)
{
    if (!ADecodeArray || ADecodeArray->GetLength() < 1)
        return;
    TqvPDBaseObject* first = ADecodeArray->Get(0);
    double v = -1;
    if (first && first->IsInteger())
        v = static_cast<double>(static_cast<TqvPDInteger*>(first)->GetValue());
    else if (first && first->IsReal())
        v = static_cast<TqvPDReal*>(first)->GetValue();
    if (v == 1.0)
        FIsWhiteHigh = false;
}

TqvStream* TqvJBIG2Stream::Stream()
{
    if (FStream)
        FStream->Reset();
    return FStream;
}

} // namespace qv
