// Inflates arbitrary data with and without a predictor. Without one, the result must agree with
// zlib: equal when zlib decodes the whole stream, and zlib's partial output a prefix of ours
// when it stops on damage. With one, on data zlib decodes whole, the result equals zlib's output
// put through the predictor. Always, GetChar, block reads and a second pass after Reset agree.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/EmbededStream.h"
#include "core/MemoryStream.h"
#include "filters/FlateStream.h"
#include "filters/IdentityStream.h"
#include "filters/Predictor.h"

using namespace qv;

namespace {

struct ZlibOut {
    std::vector<uint8_t> out;
    int status;
};

ZlibOut ZlibReference(const uint8_t* Data, size_t Size)
{
    ZlibOut r{{}, Z_MEM_ERROR};
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return r;
    z.next_in = const_cast<uint8_t*>(Data);
    z.avail_in = static_cast<uInt>(Size);
    std::vector<uint8_t> chunk(1 << 20);
    int rc;
    do {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        r.out.insert(r.out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (rc == Z_OK);
    r.status = rc;
    inflateEnd(&z);
    return r;
}

std::vector<uint8_t> ZlibThroughPredictor(const std::vector<uint8_t>& Plain, int Predictor, int Columns, int Colors,
                                          int Bits)
{
    TqvIdentityStream raw(new TqvMemoryStream(new TMemoryStream(Plain), 0, 0, false, true));
    TqvStreamPredictor predictor(&raw, Predictor, Colors, Columns, Bits);
    if (!predictor.IsOk())
        return Plain;
    std::vector<uint8_t> out;
    for (int c = predictor.ReadChar(); c >= 0; c = predictor.ReadChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

std::vector<uint8_t> ReadAll(TqvFlateStream& S, bool Blocks)
{
    std::vector<uint8_t> out;
    if (Blocks) {
        Bytes buf;
        for (;;) {
            uint64_t n = S.Read(buf, 3001);
            out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            if (n < 3001)
                return out;
        }
    }
    for (;;) {
        int look = S.LookChar();
        int c = S.GetChar();
        if (look != c)
            std::abort();
        if (c < 0)
            return out;
        out.push_back(static_cast<uint8_t>(c));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 4)
        return 0;
    // Four leading bytes choose the predictor and its row layout; the rest is the zlib data.
    static const int predictors[] = {1, 1, 1, 1, 2, 10, 11, 12, 13, 14, 15, 3};
    int predictor = predictors[Data[0] % (sizeof predictors / sizeof *predictors)];
    int columns = (Data[1] | (Data[2] & 0x0F) << 8) + ((Data[2] & 0x10) ? -1 : 0);
    int colors = 1 + (Data[3] & 3);
    static const int depths[] = {8, 1, 2, 4, 16, 8, 8, 12};
    int bits = depths[(Data[3] >> 2) & 7];
    const uint8_t* z = Data + 4;
    size_t zSize = Size - 4;

    // A memory window is read in place, other sources through GetChar: try both.
    TqvMemoryStream memory(new TMemoryStream(std::vector<uint8_t>(z, z + zSize)), 0, 0, false, true);
    TqvEmbededStream view(&memory, 0, false);
    const bool viaView = (Data[2] & 0x20) != 0;
    TqvFlateStream flate(viaView ? static_cast<TqvStream*>(&view) : &memory, predictor, columns, colors, bits, false);
    flate.Reset();
    std::vector<uint8_t> first = ReadAll(flate, (Data[3] & 0x80) != 0);

    if (predictor == 1) {
        ZlibOut ref = ZlibReference(z, zSize);
        if (ref.out.size() > first.size() ||
            (!ref.out.empty() && std::memcmp(ref.out.data(), first.data(), ref.out.size()) != 0))
            std::abort();
        if (ref.status == Z_STREAM_END && ref.out.size() != first.size())
            std::abort();
    } else {
        // On data zlib decodes whole, the predicted bytes equal zlib's output through the same predictor.
        ZlibOut ref = ZlibReference(z, zSize);
        if (ref.status == Z_STREAM_END && ZlibThroughPredictor(ref.out, predictor, columns, colors, bits) != first)
            std::abort();
    }
    memory.Reset();  // the view itself does not rewind
    flate.Reset();
    if (ReadAll(flate, (Data[3] & 0x80) == 0) != first)
        std::abort();
    return 0;
}
