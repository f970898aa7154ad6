#include "core/BoundedStream.h"

#include <algorithm>

#include "core/BaseStream.h"
#include "core/PDBaseDoc.h"
#include "core/PDXRef.h"

namespace qv {

uint64_t ContentBytesBound(uint64_t AFileSize)
{
    if (AFileSize == 0 || AFileSize >= kMaxContentBytes / kContentBytesPerFileByte)
        return kMaxContentBytes;
    return std::max(kMinContentBytes, AFileSize * kContentBytesPerFileByte);
}

uint64_t ContentBytesBound(TqvPDObjectDoc* ADoc)
{
    auto* doc = dynamic_cast<TqvPDBaseDoc*>(ADoc);
    TqvPDXRef* xref = doc ? doc->GetXRef() : nullptr;
    TqvBaseStream* file = xref ? xref->GetStream() : nullptr;
    return ContentBytesBound(file ? file->GetSize() : 0);
}

uint64_t TqvBoundedStream::Read(Bytes& Buffer, uint64_t Count)
{
    if (Count == 0)
        return 0;
    SizeReadBuffer(Buffer, Count);
    const uint64_t room = FLimit - FTaken;
    const uint64_t got = FSource->Read(Buffer, std::min(Count, room));
    FTaken += got;
    if (got == room && room < Count)
        AtBound();
    return got;
}

void TqvBoundedStream::Reset()
{
    FSource->Reset();
    FTaken = 0;
}

int TqvBoundedStream::AtBound()
{
    if (!FCut && FSource->LookChar() >= 0)
        FCut = true;
    return -1;
}

} // namespace qv
