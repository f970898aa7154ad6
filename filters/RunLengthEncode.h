// Encoder of RunLengthDecode data: runs of 2 to 128 equal bytes and literal stretches of up to
// 128 bytes, read from the source. No end-of-data byte is written.
#pragma once

#include <array>

#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvRunLengthEncode : public TqvEncode {
public:
    using TqvEncode::Write;

    explicit TqvRunLengthEncode(TqvStream* AStream) : FStream(AStream) {}

    // Writes at most Count encoded bytes to OutStream; answers what that write answers.
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;

private:
    bool NextRecord();
    int TakeByte();

    TqvStream* FStream;
    // The record being delivered: a length byte and up to 128 data bytes; two bytes that start the
    // next record wait behind it.
    std::array<uint8_t, 132> FBuffer{};
    int FBuffPtr = 0;
    int FBuffEnd = 0;
    bool FEof = false;
    std::array<int, 2> FCarry{};
    int FCarryCount = 0;
};

} // namespace qv
