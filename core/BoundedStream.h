// The first decoded bytes of a stream read lazily to its end (page contents, forms, glyph
// procedures): a chain of filters can turn a few bytes of the file into terabytes, so reading
// ends at a bound and the stream tells whether its source had more.
#pragma once

#include <cstdint>

#include "core/Stream.h"

namespace qv {

// Decoded content streams are read to more than any one filter makes of the file's bytes
// (kContentBytesPerFileByte per byte of the file), at least kMinContentBytes and at most
// kMaxContentBytes; the rest is left out as damaged.
constexpr uint64_t kContentBytesPerFileByte = 4096;
constexpr uint64_t kMinContentBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxContentBytes = uint64_t(256) << 20;

// The bound for the content streams of a file of AFileSize bytes (0: not read from a file).
uint64_t ContentBytesBound(uint64_t AFileSize);

class TqvPDObjectDoc;
// The bound for the content streams of ADoc's file (nullptr, or a document made in memory,
// gets kMaxContentBytes).
uint64_t ContentBytesBound(TqvPDObjectDoc* ADoc);

// Reads ASource (not owned) up to ALimit bytes, then answers the end of the data. Positions,
// reset and close are the source's.
class TqvBoundedStream : public TqvStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    TqvBoundedStream(TqvStream* ASource, uint64_t ALimit) : FSource(ASource), FLimit(ALimit) {}

    int LookChar() override { return FTaken < FLimit ? FSource->LookChar() : AtBound(); }
    int GetChar() override
    {
        if (FTaken >= FLimit)
            return AtBound();
        const int c = FSource->GetChar();
        if (c >= 0)
            ++FTaken;
        return c;
    }
    int ReadRawChar() override { return GetChar(); }
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;
    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
    int64_t GetPosition() override { return FSource->GetPosition(); }
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override { FSource->SetPosition(APosition, ADirection); }
    TqvStream* GetBaseStream() override { return FSource->GetBaseStream(); }
    TqvStream* GetUndecodedStream() override { return FSource->GetUndecodedStream(); }
    uint64_t GetSize() override { return FSource->GetSize(); }
    // From the source's start again; a cut already seen stays known.
    void Reset() override;
    void Close() override { FSource->Close(); }
    TqvStreamType GetType() override { return FSource->GetType(); }

    // The source had bytes past the bound, which were left unread.
    bool WasCut() const { return FCut; }
    uint64_t GetLimit() const { return FLimit; }

private:
    int AtBound();

    TqvStream* FSource;
    uint64_t FLimit;
    uint64_t FTaken = 0;
    bool FCut = false;
};

} // namespace qv
