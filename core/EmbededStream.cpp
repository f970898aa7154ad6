#include "core/EmbededStream.h"

namespace qv {

TqvEmbededStream::TqvEmbededStream(TqvStream* AStream, int64_t ALength, bool ALimited)
    : FStream(AStream), FLength(ALength), FLimited(ALimited)
{
    FRef = 1;
}

int TqvEmbededStream::LookChar()
{
    if (!FStream || (FLimited && FLength <= 0))
        return -1;
    return FStream->LookChar();
}

int TqvEmbededStream::GetChar()
{
    if (!FStream || (FLimited && FLength <= 0))
        return -1;
    --FLength;
    return FStream->GetChar();
}

int64_t TqvEmbededStream::GetPosition()
{
    return FStream ? FStream->GetPosition() : 0;
}

} // namespace qv
