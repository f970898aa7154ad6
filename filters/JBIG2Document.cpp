#include "filters/JBIG2Document.h"

#include <algorithm>

#include "filters/CodeTable.h"
#include "filters/GenericRefinementRegion.h"

namespace qv {

TqvSegmentHeader* TqvJBIG2Globals::GetSegment(uint32_t ASgmentNr) const
{
    auto it = FglobalSegments.find(ASgmentNr);
    return it == FglobalSegments.end() ? nullptr : it->second;
}

void TqvJBIG2Globals::AddSegment(uint32_t ASegmentNr, std::unique_ptr<TqvSegmentHeader> Asegment)
{
    FglobalSegments[ASegmentNr] = Asegment.get();
    FOwned.push_back(std::move(Asegment));
}

// ---------------------------------------------------------------------------------------------

void TqvJBIG2Page::Add(std::unique_ptr<TqvSegmentHeader> AsegmentHeader)
{
    FSegments[AsegmentHeader->GetSegmentNumber()] = AsegmentHeader.get();
    FOrder.push_back(std::move(AsegmentHeader));
}

TqvSegmentHeader* TqvJBIG2Page::GetSegment(uint32_t ASegmentNumber) const
{
    auto it = FSegments.find(ASegmentNumber);
    if (it != FSegments.end())
        return it->second;
    return FDocument ? FDocument->GetGlobalSegment(ASegmentNumber) : nullptr;
}

TqvSegmentHeader* TqvJBIG2Page::GetPageInformationSegment() const
{
    for (const auto& h : FOrder)
        if (h->GetSegmentType() == 48)
            return h.get();
    return nullptr;
}

TqvImageBitmap* TqvJBIG2Page::GetBitmap()
{
    if (!FComposed) {
        FComposed = true;
        CreatePageBitmap();
    }
    return FPageBitmap.get();
}

int64_t TqvJBIG2Page::GetWidth()
{
    TqvImageBitmap* bitmap = GetBitmap();
    return bitmap ? bitmap->GetWidth() : 0;
}

int64_t TqvJBIG2Page::GetHeight()
{
    TqvImageBitmap* bitmap = GetBitmap();
    return bitmap ? bitmap->GetHeight() : 0;
}

FCombinationOPerator TqvJBIG2Page::GetCombinationOperator(const TqvPageInformation& AInfo,
                                                          const TqvRegionSegmentInformation* ARegion) const
{
    if (ARegion && AInfo.IsCombinationOperatorOverrideAllowed())
        return ARegion->FCombOPerator;
    return AInfo.GetCombinationOperator();
}

namespace {

bool IsImmediateRegion(int AType)
{
    switch (AType) {
    case 6: case 7: case 22: case 23: case 38: case 39: case 42: case 43:
        return true;
    default:
        return false;
    }
}

} // namespace

void TqvJBIG2Page::CreatePageBitmap()
{
    TqvSegmentHeader* infoHeader = GetPageInformationSegment();
    if (!infoHeader)
        throw TqvJBIG2Exception("page without page information");
    auto* info = dynamic_cast<TqvPageInformation*>(infoHeader->GetSegmentData());
    if (!info)
        throw TqvJBIG2Exception("page without page information");

    // Segments in ascending number; those of equal number keep their order.
    std::vector<TqvSegmentHeader*> segments;
    for (const auto& h : FOrder)
        segments.push_back(h.get());
    std::stable_sort(segments.begin(), segments.end(), [](TqvSegmentHeader* A, TqvSegmentHeader* B) {
        return A->GetSegmentNumber() < B->GetSegmentNumber();
    });

    int64_t height = info->GetHeight();
    if (height < 0) {
        // Height unknown in advance: the last end of stripe decides, else the lowest region.
        int64_t byStripes = -1, byRegions = 0;
        for (TqvSegmentHeader* h : segments) {
            try {
                if (h->GetSegmentType() == 50) {
                    if (auto* eos = dynamic_cast<TqvEndOfStripe*>(h->GetSegmentData()))
                        byStripes = std::max(byStripes, eos->GetLineNumber() + 1);
                } else if (IsImmediateRegion(h->GetSegmentType())) {
                    if (auto* region = dynamic_cast<TqvIRegion*>(h->GetSegmentData()))
                        if (TqvRegionSegmentInformation* ri = region->GetRegionInfo())
                            byRegions = std::max(byRegions, ri->FyLocation + ri->FbitmapHeight);
                }
            } catch (const TqvJBIG2Exception&) {
            }
        }
        height = byStripes >= 0 ? byStripes : byRegions;
    }
    FPageBitmap = std::make_unique<TqvImageBitmap>(info->GetWidth(), height);
    if (info->GetDefaultPixelValue())
        FPageBitmap->SetByteArray(0xFF);

    for (TqvSegmentHeader* h : segments) {
        if (!IsImmediateRegion(h->GetSegmentType()))
            continue;
        try {
            auto* region = dynamic_cast<TqvIRegion*>(h->GetSegmentData());
            if (!region)
                continue;
            auto* refinement = dynamic_cast<TqvGenericRefinementRegion*>(region);
            if (refinement && refinement->RefinesPage())
                refinement->SetPageReference(FPageBitmap.get());
            TqvImageBitmap* bitmap = region->GetRegionBitmap();
            TqvRegionSegmentInformation* ri = region->GetRegionInfo();
            if (!bitmap || !ri)
                continue;
            FCombinationOPerator op = GetCombinationOperator(*info, ri);
            if (refinement && refinement->RefinesPage())
                op = REPLACEOP;
            FPageBitmap->Blit(*bitmap, ri->FxLocation, ri->FyLocation, op);
        } catch (const TqvJBIG2Exception&) {
            // A damaged region is left out; once the work limit is spent the page stays as it is.
            if (JBIG2Limits::Exceeded())
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

TqvJBIG2Document::TqvJBIG2Document(std::shared_ptr<const Bytes> AData, bool AIsEmbedded,
                                   std::shared_ptr<TqvJBIG2Globals> AGlobals)
    : FData(std::move(AData)), FglobalSegments(std::move(AGlobals)), FIsEmbedded(AIsEmbedded)
{
    if (!FData)
        FData = std::make_shared<const Bytes>();
    FIOStream = std::make_unique<TqvIOStream>(FData, 0, static_cast<int64_t>(FData->size()));
    if (!FglobalSegments)
        FglobalSegments = std::make_shared<TqvJBIG2Globals>();
    StreamParse();
}

TqvJBIG2Page* TqvJBIG2Document::GetPage(uint32_t APageNumber)
{
    auto it = FPages.find(APageNumber);
    return it == FPages.end() ? nullptr : it->second.get();
}

TqvSegmentHeader* TqvJBIG2Document::GetGlobalSegment(uint32_t ASegmentNr) const
{
    return FglobalSegments ? FglobalSegments->GetSegment(ASegmentNr) : nullptr;
}

TqvSegmentHeader* TqvJBIG2Document::FindSegment(uint32_t APageAssociation, uint32_t ASegmentNr) const
{
    auto it = FPages.find(APageAssociation);
    if (APageAssociation != 0 && it != FPages.end())
        return it->second->GetSegment(ASegmentNr);
    return GetGlobalSegment(ASegmentNr);
}

void TqvJBIG2Document::ParseFileHeader(int64_t& AOffset)
{
    static const uint8_t kId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    TqvIOStream& s = *FIOStream;
    s.SetStreamPos(0);
    for (uint8_t b : kId)
        if (s.Read() != b)
            throw TqvJBIG2Exception("not a JBIG2 file");
    int flags = s.Read();
    if (flags < 0)
        throw TqvJBIG2Exception("file header cut short");
    ForganisationType = TestBit(flags, 0);
    FamountOfPagesUnknown = TestBit(flags, 1);
    if (!FamountOfPagesUnknown)
        FAmountOfPages = s.ReadInt32();
    AOffset = s.GetStreamPos();
}

int64_t TqvJBIG2Document::FindGenericRegionEnd(int64_t ADataStart) const
{
    const Bytes& d = *FData;
    const int64_t size = static_cast<int64_t>(d.size());
    if (ADataStart + 18 > size)
        return -1;
    bool mmr = d[static_cast<size_t>(ADataStart + 17)] & 1;
    for (int64_t i = ADataStart + 18; i + 6 <= size; ++i) {
        if (mmr ? (d[i] == 0x00 && d[i + 1] == 0x00) : (d[i] == 0xFF && d[i + 1] == 0xAC))
            return i + 6 - ADataStart;
    }
    return -1;
}

void TqvJBIG2Document::StreamParse()
{
    int64_t offset = 0;
    if (!FIsEmbedded)
        ParseFileHeader(offset);
    TqvIOStream& s = *FIOStream;
    std::vector<TqvSegmentHeader*> parsed;
    const int64_t size = static_cast<int64_t>(FData->size());
    int64_t afterHeaders = offset;
    while (offset < size) {
        s.SetStreamPos(offset);
        if (s.ReadInt32() < 0)
            break;
        std::unique_ptr<TqvSegmentHeader> header;
        try {
            header = std::make_unique<TqvSegmentHeader>(this, ForganisationType, offset, s);
        } catch (const TqvJBIG2Exception&) {
            break;  // a damaged header ends the segments; those before it stay
        }
        int64_t next = offset + header->GetSegmentHeaderLength();
        afterHeaders = next;
        int64_t length = header->GetSegmentDataLength();
        if (length == 0xFFFFFFFF && ForganisationType == 1 &&
            (header->GetSegmentType() == 38 || header->GetSegmentType() == 39)) {
            int64_t found = FindGenericRegionEnd(header->GetSegmentDataStartOffset());
            if (found >= 0)
                header->SetFoundDataLength(found);
            length = header->GetSegmentDataLength();
        }
        if (ForganisationType == 1)
            next += length < 0 ? 0 : length;
        int type = header->GetSegmentType();
        uint32_t page = header->GetPageAssocoation();
        TqvSegmentHeader* raw = header.get();
        parsed.push_back(raw);
        if (page != 0) {
            auto& slot = FPages[page];
            if (!slot)
                slot = std::make_unique<TqvJBIG2Page>(this, page);
            slot->Add(std::move(header));
        } else {
            FglobalSegments->AddSegment(raw->GetSegmentNumber(), std::move(header));
        }
        if (type == 51 || length < 0 || next <= offset)
            break;
        offset = next;
    }
    if (ForganisationType == 0) {
        offset = afterHeaders;
        for (TqvSegmentHeader* h : parsed) {
            h->SetSegmentDataStartOffset(offset);
            int64_t length = h->GetSegmentDataLength();
            offset += length < 0 ? 0 : length;
        }
    }
}

} // namespace qv
