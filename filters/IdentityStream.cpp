#include "filters/IdentityStream.h"

namespace qv {

TqvIdentityStream::TqvIdentityStream(TqvStream* AStream) : TqvFilterStream(AStream, true)
{
    FRef = 1;
}

uint64_t TqvIdentityStream::Read(Bytes& Buffer, uint64_t Count)
{
    return FStream ? FStream->Read(Buffer, Count) : TqvStream::Read(Buffer, Count);
}

void TqvIdentityStream::Reset()
{
    if (FStream)
        FStream->Reset();
}

uint64_t TqvIdentityStream::Write(const Bytes& Buffer, uint64_t Count)
{
    return FStream ? FStream->Write(Buffer, Count) : 0;
}

} // namespace qv
