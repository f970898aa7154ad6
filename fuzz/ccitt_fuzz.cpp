// CCITT fax data behind four parameter bytes: K and the flags, Columns (two bytes), Rows.
#include <cstddef>
#include <cstdint>

#include "core/MemoryStream.h"
#include "filters/CCITTStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace qv;
    if (Size < 4)
        return 0;
    uint8_t flags = Data[0];
    int k = static_cast<int>(flags & 3) - 1; // -1, 0, 1, 2
    int columns = Data[1] << 8 | Data[2];    // 0..65535, above 32767 refused
    int rows = Data[3];
    auto* store = new TMemoryStream(std::vector<uint8_t>(Data + 4, Data + Size));
    TqvCCITTStream s(new TqvMemoryStream(store, 0, 0, false, true), k, flags & 4, flags & 8, columns, rows, flags & 16,
                     flags & 32, true);
    s.Reset();
    // One bit can code a whole row: bound the bytes taken, not the rows.
    for (size_t n = 0; n < (4u << 20); ++n) {
        int c = s.LookChar();
        if (c != s.GetChar())
            __builtin_trap();
        if (c < 0)
            break;
    }
    return 0;
}
