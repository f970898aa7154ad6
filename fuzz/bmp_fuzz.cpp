// Windows bitmap files as they come; a bitmap that reads must have the size it claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qv::TMemoryStream in(std::vector<uint8_t>(Data, Data + Size));
    qv::TqvBitmap bitmap;
    if (bitmap.ReadBmp(in) &&
        bitmap.Pixels().size() != size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4)
        __builtin_trap();
    return 0;
}
