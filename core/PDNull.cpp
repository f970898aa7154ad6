#include "core/PDNull.h"

namespace qv {

std::unique_ptr<TqvPDBaseObject> TqvPDNull::Clone()
{
    return std::make_unique<TqvPDNull>();
}

uint64_t TqvPDNull::SaveToStream(TqvStream* Stream, bool OnlyChanged, TqvPDXRef* XRef)
{
    return SaveScalar(Stream, OnlyChanged, XRef, "null");
}

} // namespace qv
