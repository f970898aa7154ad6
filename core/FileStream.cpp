#include "core/FileStream.h"

#include <algorithm>
#include <cstring>

namespace qv {

TqvFileStream::TqvFileStream(TFileStream* FileStream, uint64_t AStart, uint64_t ALength, bool ALimited)
    : FFile(FileStream), FStart(AStart), FLength(ALength), FLimited(ALimited), FBufferPos(AStart),
      FPosition(AStart), FAbsPos(AStart)
{
    FRef = 1;
    if (FFile)
        FFile->SetPosition(static_cast<int64_t>(AStart));
}

TqvFileStream::~TqvFileStream()
{
    Close();
}

void TqvFileStream::EmptyBufferAt(uint64_t Pos)
{
    FBufferIndex = 0;
    FBufferCount = 0;
    FBufferPos = Pos;
    FPosition = Pos;
    FAbsPos = Pos;
}

bool TqvFileStream::FillBuffer()
{
    if (!FFile)
        return false;
    FBufferPos = FBufferPos + FBufferCount - FBufferIndex;
    uint64_t readSize = kBufferSize;
    if (FLimited) {
        uint64_t end = FStart + FLength;
        if (FAbsPos >= end || FPosition + FBufferIndex >= end)
            return false;
        if (FAbsPos + kBufferSize > end)
            readSize = end - FAbsPos;
    }
    if (!FBuffer)
        FBuffer = std::make_unique<uint8_t[]>(kBufferSize);
    FFile->SetPosition(static_cast<int64_t>(FAbsPos));
    int64_t k = FFile->Read(FBuffer.get(), static_cast<int64_t>(readSize));
    if (k < 0)
        k = 0;
    FPosition += FBufferIndex;
    FAbsPos += static_cast<uint64_t>(k);
    FBufferIndex = 0;
    FBufferCount = static_cast<uint64_t>(k);
    return k > 0;
}

int TqvFileStream::LookChar()
{
    if (FBufferIndex >= FBufferCount && !FillBuffer())
        return -1;
    return FBuffer[FBufferIndex];
}

int TqvFileStream::GetChar()
{
    if (FBufferIndex >= FBufferCount && !FillBuffer())
        return -1;
    return FBuffer[FBufferIndex++];
}

uint64_t TqvFileStream::ReadBlock(uint8_t* ADst, uint64_t ACount)
{
    uint64_t done = 0;
    // What the buffer still holds comes first.
    if (FBufferIndex < FBufferCount) {
        done = std::min<uint64_t>(ACount, FBufferCount - FBufferIndex);
        std::memcpy(ADst, FBuffer.get() + FBufferIndex, static_cast<size_t>(done));
        FBufferIndex += done;
    }
    if (done == ACount || !FFile)
        return done;
    const uint64_t pos = static_cast<uint64_t>(GetPosition());
    uint64_t want = ACount - done;
    if (FLimited) {
        const uint64_t end = FStart + FLength;
        if (pos >= end)
            return done;
        want = std::min(want, end - pos);
    }
    FFile->SetPosition(static_cast<int64_t>(pos));
    const int64_t k = std::max<int64_t>(FFile->Read(ADst + done, static_cast<int64_t>(want)), 0);
    EmptyBufferAt(pos + static_cast<uint64_t>(k));
    return done + static_cast<uint64_t>(k);
}

int64_t TqvFileStream::GetPosition()
{
    return static_cast<int64_t>(FPosition + FBufferIndex);
}

uint64_t TqvFileStream::GetSize()
{
    return FFile ? static_cast<uint64_t>(FFile->GetSize()) : 0;
}

void TqvFileStream::Reset()
{
    if (FFile) {
        FSavedPos = static_cast<uint64_t>(FFile->GetPosition());
        FFile->SetPosition(static_cast<int64_t>(FStart));
    }
    EmptyBufferAt(FStart);
    FIsSaved = true;
}

void TqvFileStream::SetPosition(int64_t APosition, TSeekOrigin ADirection)
{
    if (!FFile)
        return;
    if (ADirection == TSeekOrigin::soCurrent) {
        // relative to what the caller has consumed, not to where the buffer left the file
        FFile->SetPosition(GetPosition());
    }
    uint64_t pos = static_cast<uint64_t>(FFile->Seek(APosition, ADirection));
    EmptyBufferAt(pos);
}

void TqvFileStream::Close()
{
    if (FFile)
        FFile->SetPosition(static_cast<int64_t>(FStart));
    // The next read fills again from where this one stood.
    EmptyBufferAt(static_cast<uint64_t>(GetPosition()));
    FBuffer.reset();
}

uint64_t TqvFileStream::Write(const Bytes& Buffer, uint64_t Count)
{
    if (!FFile)
        return 0;
    Count = std::min<uint64_t>(Count, Buffer.size());
    if (Count == 0)
        return 0;
    uint64_t pos = static_cast<uint64_t>(GetPosition());
    FFile->SetPosition(static_cast<int64_t>(pos));
    int64_t n = FFile->Write(Buffer.data(), static_cast<int64_t>(Count));
    EmptyBufferAt(pos + static_cast<uint64_t>(std::max<int64_t>(n, 0)));
    return static_cast<uint64_t>(std::max<int64_t>(n, 0));
}

uint64_t TqvFileStream::Write(uint8_t AByte)
{
    return Write(Bytes{AByte}, 1);
}

TqvStream* TqvFileStream::MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited)
{
    return new TqvFileStream(FFile, static_cast<uint64_t>(std::max<int64_t>(AStart, 0)),
                             static_cast<uint64_t>(std::max<int64_t>(ALength, 0)), ALimited);
}

void TqvFileStream::MoveStart(int64_t Delta)
{
    int64_t start = static_cast<int64_t>(FStart) + Delta;
    FStart = static_cast<uint64_t>(std::max<int64_t>(start, 0));
    EmptyBufferAt(FStart);
}

} // namespace qv
