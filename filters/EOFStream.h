// Stands in for a filter this system cannot decode: every read answers the end of data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvEOFStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    // Owns AStream, so that the chain beneath is freed with it.
    explicit TqvEOFStream(TqvStream* AStream);

    int LookChar() override { return -1; }
    // Undecoded bytes must not pass for decoded data.
    int GetChar() override { return -1; }
    int ReadRawChar() override { return -1; }
    void Reset() override;
    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
    uint64_t Write(const AnsiString&) override { return 0; }
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stWeird; }
};

} // namespace qv
