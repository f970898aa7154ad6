// A window over a TMemoryStream. Positions are absolute offsets in the memory stream.
#pragma once

#include <algorithm>

#include "core/BaseStream.h"

namespace qv {

class TqvMemoryStream : public TqvBaseStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    TqvMemoryStream(TMemoryStream* AMemStream, uint64_t AStart, uint64_t ALength, bool ALimited, bool AIsOwned);
    ~TqvMemoryStream() override;

    // Copies what the window holds at once rather than a byte per call.
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;
    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    // Writes the text's bytes without a copy of them first (the writer's many short pieces).
    uint64_t Write(const AnsiString& Buffer) override;
    uint64_t Write(uint8_t AByte) override;
    // Inline and final: parsers reading a window in memory call them without a virtual call.
    int LookChar() final { return AtEnd() ? -1 : FMemStream->Data()[FPos]; }
    int GetChar() final { return AtEnd() ? -1 : FMemStream->Data()[FPos++]; }
    int64_t GetPosition() override;
    uint64_t GetSize() override;
    void Reset() override;
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override;
    // The store's position is brought up to this window's cursor when the store is handed out.
    TStream* GetTStream() override { Sync(); return FMemStream; }
    void Close() override;
    TqvStreamType GetType() override { return stFile; }

    TqvStream* MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) override;
    int64_t GetStart() override { return static_cast<int64_t>(FStart); }
    void MoveStart(int64_t Delta) override;

    // Moves the cursor on by ACount bytes the caller read in place (InPlace), as that many
    // GetChar calls would; never past the window's end.
    void Skip(uint64_t ACount)
    {
        const uint8_t* pos = nullptr;
        const uint8_t* end = nullptr;
        InPlace(pos, end);
        FPos += std::min<uint64_t>(ACount, static_cast<uint64_t>(end - pos));
    }
    // For decoders that read in place: the bytes from the current position to the window end.
    // Answers the start of the store, to which SetPosition offsets are relative.
    const uint8_t* InPlace(const uint8_t*& Pos, const uint8_t*& End) const;

    // Points the window at another range of the same store, the cursor at its start.
    void SetWindow(uint64_t AStart, uint64_t ALength)
    {
        FStart = AStart;
        FLength = ALength;
        FPos = AStart;
        FisSaved = false;
    }
    bool IsLimited() const { return FLimited; }
    uint64_t GetLength() const { return FLength; }

private:
    // The store's bytes themselves are asked, not its virtual size: parsers ask once per byte.
    bool AtEnd() const { return (FLimited && FPos >= FStart + FLength) || FPos >= FMemStream->Data().size(); }
    void Sync() { FMemStream->SetPosition(static_cast<int64_t>(FPos)); }

    TMemoryStream* FMemStream;
    uint64_t FStart;
    uint64_t FLength;
    int64_t FSavedPos = 0;
    bool FLimited;
    bool FisSaved = false;
    bool FIsOwned;
    // Each window keeps its own cursor so that windows over one store can be read interleaved;
    // the store's position follows it on every move but single-byte reads (see GetTStream).
    uint64_t FPos;
};

} // namespace qv
