// A window over a TFileStream, read through a 256-byte buffer. Positions are absolute file offsets.
// A document keeps a window for every stream it has parsed, so the buffer is held only while read.
#pragma once

#include <memory>

#include "core/BaseStream.h"

namespace qv {

class TqvFileStream : public TqvBaseStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    static constexpr int kBufferSize = 256;

    // The file is never owned.
    TqvFileStream(TFileStream* FileStream, uint64_t AStart, uint64_t ALength, bool ALimited);
    ~TqvFileStream() override;

    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    uint64_t Write(uint8_t AByte) override;
    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    uint64_t GetSize() override;
    void Reset() override;
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override;
    TStream* GetTStream() override { return FFile; }
    void Close() override;
    TqvStreamType GetType() override { return stFile; }

    TqvStream* MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) override;
    int64_t GetStart() override { return static_cast<int64_t>(FStart); }
    void MoveStart(int64_t Delta) override;

    // Up to ACount bytes from the position into ADst, never past the window's end; answers the
    // count read. Large reads go straight to the file, not through the small buffer.
    uint64_t ReadBlock(uint8_t* ADst, uint64_t ACount);

    bool IsLimited() const { return FLimited; }
    uint64_t GetLength() const { return FLength; }
    // For tests: whether the window holds a buffer now.
    bool HoldsBuffer() const { return FBuffer != nullptr; }

private:
    bool FillBuffer();
    void EmptyBufferAt(uint64_t Pos);

    TFileStream* FFile;
    uint64_t FStart;
    uint64_t FLength;
    bool FLimited;
    std::unique_ptr<uint8_t[]> FBuffer; // taken at the first read, given back on Close
    uint64_t FBufferIndex = 0;
    uint64_t FBufferCount = 0;
    uint64_t FBufferPos;
    uint64_t FSavedPos = 0;
    bool FIsSaved = false;
    uint64_t FPosition; // file offset of FBuffer[0]
    uint64_t FAbsPos;   // file offset of the next byte to read from the file
};

} // namespace qv
