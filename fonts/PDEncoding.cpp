#include "fonts/PDEncoding.h"

namespace qv {

#include "fonts/PDEncodingTables.inc"

TqvEncodingArray MakeEncodingArray(const TqvEncodingTable& Table)
{
    TqvEncodingArray result;
    for (size_t i = 0; i < Table.size(); ++i)
        result[i] = Table[i];
    return result;
}

} // namespace qv
