#include "core/FilterStream.h"

#include <algorithm>

namespace qv {

TqvFilterStream::~TqvFilterStream()
{
    // decoders and encoders may still refer to the source
    FDecoder.reset();
    FEncoder.reset();
    if (FStreamOwned)
        delete FStream;
}

int TqvFilterStream::LookChar()
{
    return FDecoder ? FDecoder->LookChar() : -1;
}

int TqvFilterStream::GetChar()
{
    return FDecoder ? FDecoder->GetChar() : -1;
}

int TqvFilterStream::ReadRawChar()
{
    return FDecoder ? FDecoder->ReadRawChar() : -1;
}

void TqvFilterStream::Reset()
{
    if (FDecoder)
        FDecoder->Reset();
}

int64_t TqvFilterStream::GetPosition()
{
    return FStream ? FStream->GetPosition() : -1;
}

TqvStream* TqvFilterStream::GetBaseStream()
{
    return FStream ? FStream->GetBaseStream() : nullptr;
}

TqvStream* TqvFilterStream::GetUndecodedStream()
{
    return FStream ? FStream->GetUndecodedStream() : nullptr;
}

TStream* TqvFilterStream::GetTStream()
{
    return FStream ? FStream->GetTStream() : nullptr;
}

void TqvFilterStream::Close()
{
    if (FDecoder)
        FDecoder->Close();
    if (FStream)
        FStream->Close();
}

uint64_t TqvFilterStream::Write(const Bytes& Buffer, uint64_t Count)
{
    if (!FEncoder)
        return 0;
    Count = std::min<uint64_t>(Count, Buffer.size());
    return FEncoder->Write(AnsiString(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(Count)), Count);
}

uint64_t TqvFilterStream::Write(const AnsiString& Buffer)
{
    return FEncoder ? FEncoder->Write(Buffer, Buffer.size()) : 0;
}

uint64_t TqvFilterStream::Write(TqvStream* OutStream, uint64_t Count)
{
    return FEncoder ? FEncoder->Write(OutStream, Count) : 0;
}

bool TqvFilterStream::CheckPassword(TqvEncryptionSettings& Settings, const AnsiString& Password)
{
    return FDecoder ? FDecoder->CheckPassword(Settings, Password) : false;
}

} // namespace qv
