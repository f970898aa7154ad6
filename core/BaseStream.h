// Abstract source stream: a window (start, length, limited) over an underlying store.
#pragma once

#include "core/Stream.h"

namespace qv {

class TqvBaseStream : public TqvStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    TqvStream* GetBaseStream() override { return this; }
    TqvStream* GetUndecodedStream() override { return this; }

    // A new window over the same store; AStart is absolute.
    virtual TqvStream* MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) = 0;
    virtual int64_t GetStart() = 0;
    virtual void MoveStart(int64_t Delta) = 0;

    // Appends the whole rest of Stream (Count only sizes the first buffer); answers what Write took.
    uint64_t CopyFrom(TqvStream* Stream, uint64_t Count);
};

} // namespace qv
