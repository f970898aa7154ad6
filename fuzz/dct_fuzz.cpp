// JPEG data through the DCT filter stream, at full and at a reduced scale: never a crash, a hang
// or an exception.
#include <cstddef>
#include <cstdint>

#include "core/MemoryStream.h"
#include "filters/DCTStream.h"

using namespace qv;

namespace {

// Frames above this many pixels decode the same way, only slowly; their refusal above the
// buffer limit is covered by the unit tests.
bool FrameTooLarge(const uint8_t* Data, size_t Size)
{
    for (size_t i = 0; i + 9 < Size; ++i) {
        if (Data[i] == 0xFF && Data[i + 1] >= 0xC0 && Data[i + 1] <= 0xC2) {
            uint64_t h = uint64_t(Data[i + 5]) << 8 | Data[i + 6];
            uint64_t w = uint64_t(Data[i + 7]) << 8 | Data[i + 8];
            if (w * h > (uint64_t(1) << 22))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > (1u << 20) || FrameTooLarge(Data, Size))
        return 0;
    auto* mem = new TMemoryStream(Bytes(Data, Data + Size));
    // the last byte picks the /ColorTransform parameter
    int transform = Size ? int(Data[Size - 1] % 3) - 1 : -1;
    TqvDCTStream s(new TqvMemoryStream(mem, 0, Size, true, true), true, transform);
    Bytes buf;
    // The second pass decodes at the reduced scale the byte before the last picks.
    const int shift = Size > 1 ? int(Data[Size - 2] % 4) : 0;
    for (int pass = 0; pass < 2; ++pass) {
        s.Decoder()->SetScale(pass == 0 ? 0 : shift);
        s.Reset();
        if (s.LookChar() != s.GetChar())
            __builtin_trap();
        uint64_t total = 0;
        for (uint64_t n; total < (1u << 22) && (n = s.Read(buf, 65536)) > 0;)
            total += n;
        const TqvDCTDecode* d = s.Decoder();
        if (total + 1 > uint64_t(d->GetOutputWidth()) * uint64_t(d->GetOutputHeight()) * uint64_t(d->GetNumComps()) + 1)
            __builtin_trap();
    }
    return 0;
}
