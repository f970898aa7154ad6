// Random bilevel pictures: two bytes of width, one of height, then the rows. Both coders must
// give data our fax decoder turns back into the same rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/MemoryStream.h"
#include "filters/CCITTEncode.h"
#include "filters/CCITTStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace qv;
    if (Size < 3)
        return 0;
    const int width = ((Data[0] << 8 | Data[1]) % 4096) + 1;
    const int height = Data[2] % 64;
    const size_t stride = (size_t(width) + 7) / 8;
    std::vector<uint8_t> rows(stride * size_t(height), 0);
    for (size_t i = 0; i < rows.size() && i + 3 < Size; ++i)
        rows[i] = Data[i + 3];
    if (width % 8)
        for (int y = 0; y < height; ++y)
            rows[size_t(y) * stride + stride - 1] &= uint8_t(0xFF << (8 - width % 8));
    for (int k : {0, -1}) {
        Bytes coded = k == 0 ? FaxEncodeMH(rows.data(), stride, width, height)
                             : FaxEncodeG4(rows.data(), stride, width, height);
        const size_t n = coded.size();
        TqvCCITTStream s(new TqvMemoryStream(new TMemoryStream(std::move(coded)), 0, n, true, true), k, false, false,
                         width, height, true, false, true);
        s.Reset();
        for (size_t i = 0; i < rows.size(); ++i) {
            const int c = s.GetChar();
            if (c < 0)
                __builtin_trap();
            uint8_t got = uint8_t(~c);
            if (width % 8 && i % stride == stride - 1)
                got &= uint8_t(0xFF << (8 - width % 8));
            if (got != rows[i])
                __builtin_trap();
        }
    }
    return 0;
}
