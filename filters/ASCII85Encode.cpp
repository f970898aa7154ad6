#include "filters/ASCII85Encode.h"

#include <algorithm>

#include "core/StreamExceptions.h"

namespace qv {

TqvASCII85Encode::TqvASCII85Encode(TqvStream* AStream) : Fstream(AStream), FLineBreak(72)
{
    FInData.assign(4, 0);
    FOutData.assign(5, 0);
}

// Writes text, breaking the line whenever FMaxLine characters have been written on it.
uint64_t TqvASCII85Encode::Put(TqvStream* AStream, const Bytes& Text)
{
    Bytes out;
    for (uint8_t c : Text) {
        if (FLineBreak == 0) {
            out.push_back('\n');
            FLineBreak = FMaxLine;
        }
        out.push_back(c);
        --FLineBreak;
    }
    return AStream && !out.empty() ? AStream->Write(out, out.size()) : 0;
}

// The current group of N (1..4) bytes: 'z' for a full zero group, otherwise N + 1 digits.
uint64_t TqvASCII85Encode::WriteGroup(TqvStream* AStream, int N)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | (i < N ? FInData[static_cast<size_t>(i)] : 0);
    FCount = 0;
    if (N == 4 && v == 0)
        return Put(AStream, Bytes{'z'});
    for (int i = 4; i >= 0; --i) {
        FOutData[static_cast<size_t>(i)] = static_cast<uint8_t>('!' + v % 85);
        v /= 85;
    }
    return Put(AStream, Bytes(FOutData.begin(), FOutData.begin() + N + 1));
}

uint64_t TqvASCII85Encode::WriteByte(TqvStream* AStream, int ABuffer)
{
    FInData[static_cast<size_t>(FCount++)] = static_cast<uint8_t>(ABuffer);
    return FCount == 4 ? WriteGroup(AStream, 4) : 0;
}

uint64_t TqvASCII85Encode::Write(TqvStream* OutStream, uint64_t Count)
{
    if (!Fstream)
        throw StreamExceptions::ExInvalidStream();
    Fstream->Reset();
    FCount = 0;
    FLineBreak = FMaxLine;
    uint64_t written = 0;
    Bytes chunk;
    while (Count > 0) {
        uint64_t n = Fstream->Read(chunk, std::min<uint64_t>(Count, 1024));
        for (uint64_t i = 0; i < n; ++i)
            written += WriteByte(OutStream, chunk[static_cast<size_t>(i)]);
        Count -= n;
        if (n < 1024 && Count > 0)
            break;
    }
    if (FCount > 0)
        written += WriteGroup(OutStream, FCount);
    // The end marker stays in one piece: readers may not take "~" and ">" apart.
    if (FLineBreak == 1)
        FLineBreak = 0;
    written += Put(OutStream, Bytes{'~', '>'});
    return written;
}

} // namespace qv
