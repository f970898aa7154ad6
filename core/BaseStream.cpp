#include "core/BaseStream.h"

#include <algorithm>
#include <new>

#include "core/StreamExceptions.h"

namespace qv {

uint64_t TqvBaseStream::CopyFrom(TqvStream* Stream, uint64_t Count)
{
    if (!Stream)
        return 0;
    if (Count == 0 && Stream->GetTStream())
        Count = static_cast<uint64_t>(Stream->GetTStream()->GetSize());
    Bytes buffer;
    try {
        buffer.reserve(static_cast<size_t>(std::min<uint64_t>(Count, 64u << 20)));
        for (int c = Stream->GetChar(); c >= 0; c = Stream->GetChar())
            buffer.push_back(static_cast<uint8_t>(c)); // vector growth is geometric
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    }
    return Write(buffer, buffer.size());
}

} // namespace qv
