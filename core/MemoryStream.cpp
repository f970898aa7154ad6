#include "core/MemoryStream.h"

#include <algorithm>

namespace qv {

TqvMemoryStream::TqvMemoryStream(TMemoryStream* AMemStream, uint64_t AStart, uint64_t ALength, bool ALimited,
                                 bool AIsOwned)
    : FMemStream(AMemStream), FStart(AStart), FLength(ALength), FLimited(ALimited), FIsOwned(AIsOwned), FPos(AStart)
{
    FRef = 1;
    Sync();
}

TqvMemoryStream::~TqvMemoryStream()
{
    Close();
    if (FIsOwned)
        delete FMemStream;
}

const uint8_t* TqvMemoryStream::InPlace(const uint8_t*& Pos, const uint8_t*& End) const
{
    uint64_t end = static_cast<uint64_t>(FMemStream->GetSize());
    if (FLimited)
        end = std::min<uint64_t>(end, FStart + FLength);
    const uint8_t* base = FMemStream->Memory();
    Pos = base + std::min<uint64_t>(FPos, end);
    End = base + end;
    return base;
}

uint64_t TqvMemoryStream::Read(Bytes& Buffer, uint64_t Count)
{
    if (Count == 0)
        return 0;
    SizeReadBuffer(Buffer, Count);
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    InPlace(pos, end);
    const uint64_t n = std::min<uint64_t>(Count, static_cast<uint64_t>(end - pos));
    if (n > 0)
        std::copy_n(pos, n, Buffer.data());
    // Like single-byte reads, the store's position is left to follow at the next move.
    FPos += n;
    return n;
}

uint64_t TqvMemoryStream::Write(const Bytes& Buffer, uint64_t Count)
{
    if (Count > Buffer.size())
        Count = Buffer.size();
    if (Count == 0)
        return 0;
    Sync();
    int64_t n = FMemStream->Write(Buffer.data(), static_cast<int64_t>(Count));
    FPos += static_cast<uint64_t>(n);
    return static_cast<uint64_t>(n);
}

uint64_t TqvMemoryStream::Write(const AnsiString& Buffer)
{
    if (Buffer.empty())
        return 0;
    Sync();
    int64_t n = FMemStream->Write(Buffer.data(), static_cast<int64_t>(Buffer.size()));
    FPos += static_cast<uint64_t>(n);
    return static_cast<uint64_t>(n);
}

uint64_t TqvMemoryStream::Write(uint8_t AByte)
{
    Sync();
    int64_t n = FMemStream->Write(&AByte, 1);
    FPos += static_cast<uint64_t>(n);
    return static_cast<uint64_t>(n);
}

int64_t TqvMemoryStream::GetPosition()
{
    return static_cast<int64_t>(FPos);
}

uint64_t TqvMemoryStream::GetSize()
{
    return static_cast<uint64_t>(FMemStream->GetSize());
}

void TqvMemoryStream::Reset()
{
    FSavedPos = static_cast<int64_t>(FPos);
    FPos = FStart;
    Sync();
    FisSaved = true;
}

void TqvMemoryStream::SetPosition(int64_t APosition, TSeekOrigin ADirection)
{
    Sync();
    FPos = static_cast<uint64_t>(FMemStream->Seek(APosition, ADirection));
}

void TqvMemoryStream::Close()
{
    if (FisSaved) {
        FPos = FStart;
        Sync();
        FisSaved = false;
    }
}

TqvStream* TqvMemoryStream::MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited)
{
    return new TqvMemoryStream(FMemStream, static_cast<uint64_t>(std::max<int64_t>(AStart, 0)),
                               static_cast<uint64_t>(std::max<int64_t>(ALength, 0)), ALimited, false);
}

void TqvMemoryStream::MoveStart(int64_t Delta)
{
    int64_t start = static_cast<int64_t>(FStart) + Delta;
    FStart = static_cast<uint64_t>(std::max<int64_t>(start, 0));
    FPos = FStart;
    Sync();
}

} // namespace qv
