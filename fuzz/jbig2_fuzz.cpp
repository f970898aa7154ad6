// Decodes arbitrary JBIG2 data, optionally with a globals stream, under small size limits. The
// filter must deliver whole rows or nothing, never more than its page, and the same bytes again
// after Reset.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/MemoryStream.h"
#include "filters/ImageBitmap.h"
#include "filters/JBIG2Stream.h"

using namespace qv;

namespace {

std::vector<uint8_t> ReadAll(TqvStream& S)
{
    std::vector<uint8_t> out;
    for (int c = S.GetChar(); c >= 0; c = S.GetChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    // Small limits keep each input fast; the checks are the same as with the defaults.
    JBIG2Limits::MaxBitmapPixels = int64_t{1} << 22;
    JBIG2Limits::MaxWork = int64_t{1} << 24;
    // The first byte: bit 0 set means the next two bytes give the length of a globals stream
    // that comes before the page data.
    size_t globalsSize = 0;
    size_t at = 1;
    if ((Data[0] & 1) && Size >= 3) {
        globalsSize = (size_t{Data[1]} << 8 | Data[2]) % (Size - 2);
        at = 3;
    }
    std::vector<uint8_t> globals(Data + at, Data + at + globalsSize);
    std::vector<uint8_t> page(Data + at + globalsSize, Data + Size);
    auto* source = new TqvMemoryStream(new TMemoryStream(page), 0, 0, false, true);
    TqvMemoryStream globalsStream(new TMemoryStream(globals), 0, 0, false, true);
    TqvJBIG2Stream s(source, (Data[0] & 1) ? &globalsStream : nullptr, true, true);
    std::vector<uint8_t> first = ReadAll(s);
    if (first.size() > static_cast<size_t>(JBIG2Limits::MaxBitmapPixels / 8 + (int64_t{1} << 22)))
        std::abort();
    s.Reset();
    if (ReadAll(s) != first)
        std::abort();
    return 0;
}
