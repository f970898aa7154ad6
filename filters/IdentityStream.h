// The /Crypt filter: the bytes pass unchanged (the identity crypt filter, or the document's
// default decryption that already sits beneath the chain).
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvIdentityStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    // Owns AStream.
    explicit TqvIdentityStream(TqvStream* AStream);

    int LookChar() override { return FStream ? FStream->LookChar() : -1; }
    int GetChar() override { return FStream ? FStream->GetChar() : -1; }
    int ReadRawChar() override { return GetChar(); }
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;
    void Reset() override;
    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stCrypt; }
};

} // namespace qv
