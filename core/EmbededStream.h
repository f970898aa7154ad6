// A counted view over another toolkit stream (inline image data). The source is not owned.
#pragma once

#include "core/BaseStream.h"

namespace qv {

class TqvEmbededStream : public TqvBaseStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    TqvEmbededStream(TqvStream* AStream, int64_t ALength, bool ALimited);

    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    uint64_t GetSize() override { return FLength > 0 ? static_cast<uint64_t>(FLength) : 0; }
    void Reset() override {}
    void SetPosition(int64_t, TSeekOrigin) override {}
    uint64_t Read(Bytes&, uint64_t) override { return 0; }
    TqvStreamType GetType() override { return stWeird; }

    TqvStream* MakeSubStream(int64_t, int64_t, bool) override { return nullptr; }
    int64_t GetStart() override { return 0; }
    void MoveStart(int64_t) override {}

private:
    TqvStream* FStream;
    int64_t FLength;
    bool FLimited;
};

} // namespace qv
