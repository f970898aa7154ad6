/*
 * Copies a compiled-in table of glyph names into an array a font can change, then overlays the
 * font's /Differences on that copy, so the shared tables stay constant.
 */
#include "fonts/PDEncoding.h"

#include <algorithm>

#include "core/PDArray.h"
#include "core/PDInteger.h"
#include "core/PDName.h"

namespace qv {

#include "fonts/PDEncodingTables.inc"

TqvEncodingArray MakeEncodingArray(const TqvEncodingTable& Table)
{
    TqvEncodingArray result;
    for (size_t i = 0; i < Table.size(); ++i)
        result[i] = Table[i];
    return result;
}

void ApplyDifferences(TqvPDBaseObject* Differences, TqvEncodingArray& Names)
{
    if (!Differences || !Differences->IsArray())
        return;
    auto* array = static_cast<TqvPDArray*>(Differences);
    // Codes far outside 0..255 are held back from overflow; they store nothing either way.
    constexpr int64_t kFar = int64_t(1) << 40;
    // Names ahead of the first integer count from code 0. For [65 /A /B 200 /bullet] the code runs
    // 65, 66, 200, so Names[65], Names[66] and Names[200] are replaced.
    int64_t code = 0;
    for (int i = 0; i < array->GetLength(); ++i) {
        TqvPDBaseObject* item = array->Get(i);
        if (!item)
            continue;
        if (item->IsInteger()) {
            code = std::clamp<int64_t>(static_cast<TqvPDInteger*>(item)->GetValue(), -kFar, kFar);
        } else if (item->IsName()) {
            if (code >= 0 && code < 256)
                Names[static_cast<size_t>(code)] = static_cast<TqvPDName*>(item)->GetValue();
            if (code < kFar)
                ++code;
        }
    }
}

} // namespace qv
