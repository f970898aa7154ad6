#include "core/Stream.h"

#include <algorithm>
#include <new>

#include "core/StreamExceptions.h"

namespace qv {

void SizeReadBuffer(Bytes& Buffer, uint64_t Count)
{
    if (Buffer.size() >= Count)
        return;
    try {
        Buffer.resize(Count);
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    } catch (const std::length_error&) {
        throw StreamExceptions::ExOutofMemory();
    }
}

uint64_t TqvStream::Read(Bytes& Buffer, uint64_t Count)
{
    if (Count == 0)
        return 0;
    SizeReadBuffer(Buffer, Count);
    uint64_t n = 0;
    while (n < Count) {
        int c = GetChar();
        if (c < 0)
            break;
        Buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

uint64_t TqvStream::Read(AnsiString& Buffer, uint64_t Count)
{
    Bytes tmp;
    uint64_t n = Read(tmp, Count);
    try {
        if (Buffer.size() < Count)
            Buffer.resize(Count);
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    }
    std::copy(tmp.begin(), tmp.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(Count, tmp.size())),
              Buffer.begin());
    return n;
}

uint64_t TqvStream::Read(TqvStream* OutStream, uint64_t Count)
{
    Bytes tmp;
    uint64_t n = Read(tmp, Count);
    if (OutStream && n > 0)
        OutStream->Write(tmp, n);
    return n;
}

uint64_t TqvStream::Write(const AnsiString& Buffer)
{
    Bytes tmp(Buffer.begin(), Buffer.end());
    return Write(tmp, tmp.size());
}

uint64_t TqvStream::Write(uint8_t)
{
    return 0;
}

uint64_t TqvStream::Write(TqvStream*, uint64_t)
{
    return 0;
}

TStream* TqvStream::GetTStream()
{
    return nullptr;
}

void TqvStream::Close() {}

void TqvStream::ReadLine(Bytes& Buffer, int Count)
{
    Buffer.clear();
    if (LookChar() < 0)
        return;
    while (static_cast<int>(Buffer.size()) < Count) {
        int c = GetChar();
        if (c < 0 || c == 10)
            break;
        if (c == 13 && LookChar() == 10)
            break;
        Buffer.push_back(static_cast<uint8_t>(c));
    }
}

int TqvStream::ReadRawChar()
{
    return -1;
}

} // namespace qv
