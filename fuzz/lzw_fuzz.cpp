// LZW data behind a parameter byte: bit 0 EarlyChange, bits 1-3 the predictor and its layout.
#include <cstddef>
#include <cstdint>

#include "core/MemoryStream.h"
#include "filters/LZWStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace qv;
    if (Size < 1)
        return 0;
    uint8_t parms = Data[0];
    static const int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    int predictor = predictors[(parms >> 1) & 7];
    int columns = 1 + (parms >> 4);
    auto* store = new TMemoryStream(std::vector<uint8_t>(Data + 1, Data + Size));
    TqvLZWStream s(new TqvMemoryStream(store, 0, 0, false, true), true, predictor, columns, 1 + (parms >> 7),
                   8, parms & 1);
    for (int pass = 0; pass < 2; ++pass) {
        s.Reset();
        // LZW expands at most 4096 times; stop well before that to stay fast.
        for (size_t n = 0; n < (1u << 20); ++n) {
            if (s.LookChar() != s.GetChar())
                __builtin_trap();
            if (s.LookChar() < 0)
                break;
        }
    }
    return 0;
}
