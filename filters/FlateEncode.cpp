#include "filters/FlateEncode.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/StreamExceptions.h"

namespace qv {

namespace {

constexpr size_t kChunk = 65536;

[[noreturn]] void RaiseZlib(const z_stream& Z, int Code)
{
    const char* msg = Z.msg ? Z.msg : zError(Code);
    throw StreamExceptions::ExCompressionError(std::string("Compression error ") + (msg ? msg : ""));
}

// One zlib stream at level 1. Read fills the input (answers 0 at the end); Flush takes each
// full 64 KB output buffer and the last partial one.
template <typename ReadFn, typename FlushFn>
void Deflate(ReadFn Read, FlushFn Flush)
{
    z_stream z{};
    int rc = deflateInit(&z, 1);
    if (rc != Z_OK)
        RaiseZlib(z, rc);
    std::vector<uint8_t> in(kChunk), out(kChunk);
    try {
        int flush = Z_NO_FLUSH;
        do {
            size_t got = Read(in.data(), in.size());
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
            flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR)
                    RaiseZlib(z, rc);
                size_t have = out.size() - z.avail_out;
                if (have)
                    Flush(out.data(), have);
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        if (rc != Z_STREAM_END)
            RaiseZlib(z, rc);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
}

} // namespace

uint64_t TqvFlateEncode::Write(TqvStream* OutStream, uint64_t)
{
    TStream* src = FStream ? FStream->GetTStream() : nullptr;
    TStream* dst = OutStream ? OutStream->GetTStream() : nullptr;
    if (!src || !dst)
        throw StreamExceptions::ExInvalidStream();
    src->SetPosition(0);
    Deflate(
        [&](uint8_t* Buf, size_t Size) {
            int64_t n = src->Read(Buf, static_cast<int64_t>(Size));
            return n > 0 ? static_cast<size_t>(n) : size_t(0);
        },
        [&](const uint8_t* Buf, size_t Size) {
            // a short write would leave a truncated stream behind a reported success
            if (dst->Write(Buf, static_cast<int64_t>(Size)) != static_cast<int64_t>(Size))
                throw StreamExceptions::ExInvalidStream();
        });
    // the output was written past the toolkit stream's back: bring its cursor along
    OutStream->SetPosition(dst->GetPosition(), TSeekOrigin::soBeginning);
    return static_cast<uint64_t>(dst->GetSize());
}

uint64_t TqvFlateEncode::Write(const AnsiString& Buffer, uint64_t Count)
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    size_t total = static_cast<size_t>(std::min<uint64_t>(Count, Buffer.size()));
    size_t pos = 0;
    AnsiString packed;
    Deflate(
        [&](uint8_t* Buf, size_t Size) {
            size_t n = std::min(Size, total - pos);
            std::copy_n(Buffer.data() + pos, n, reinterpret_cast<char*>(Buf));
            pos += n;
            return n;
        },
        [&](const uint8_t* Buf, size_t Size) { packed.append(reinterpret_cast<const char*>(Buf), Size); });
    return FStream->Write(packed);
}

} // namespace qv
