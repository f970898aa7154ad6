// A JBIG2 data stream as segments filed by page, the global segments, and page composition.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "filters/PageInformation.h"
#include "filters/SegmentHeader.h"

namespace qv {

// The segments of page association 0 (the /JBIG2Globals stream), shared by the page document.
class TqvJBIG2Globals {
public:
    TqvSegmentHeader* GetSegment(uint32_t ASgmentNr) const;
    // Adds, or replaces a segment of the same number (the replaced header stays alive).
    void AddSegment(uint32_t ASegmentNr, std::unique_ptr<TqvSegmentHeader> Asegment);
    size_t Count() const { return FglobalSegments.size(); }

private:
    std::map<uint32_t, TqvSegmentHeader*> FglobalSegments;
    std::vector<std::unique_ptr<TqvSegmentHeader>> FOwned;
};

class TqvJBIG2Document;

class TqvJBIG2Page {
public:
    TqvJBIG2Page(TqvJBIG2Document* ADocument, uint32_t APageNumber)
        : FDocument(ADocument), FPageNumber(APageNumber) {}

    // Files the header under its number (a later header of the same number wins the lookup).
    void Add(std::unique_ptr<TqvSegmentHeader> AsegmentHeader);
    // This page's segment of that number, else the global one, else nullptr.
    TqvSegmentHeader* GetSegment(uint32_t ASegmentNumber) const;
    TqvSegmentHeader* GetPageInformationSegment() const;
    uint32_t GetPageNumber() const { return FPageNumber; }
    // The composed page, composed on the first call. Regions that fail to decode are left out;
    // a page without usable page information raises TqvJBIG2Exception.
    TqvImageBitmap* GetBitmap();
    int64_t GetWidth();
    int64_t GetHeight();

private:
    void CreatePageBitmap();
    FCombinationOPerator GetCombinationOperator(const TqvPageInformation& AInfo,
                                                const TqvRegionSegmentInformation* ARegion) const;

    TqvJBIG2Document* FDocument;
    uint32_t FPageNumber;
    std::map<uint32_t, TqvSegmentHeader*> FSegments;
    std::vector<std::unique_ptr<TqvSegmentHeader>> FOrder;  // parse order, owning
    std::unique_ptr<TqvImageBitmap> FPageBitmap;
    bool FComposed = false;
};

class TqvJBIG2Document {
public:
    // Parses the segment headers of AData. AGlobals (may be nullptr) are shared with the caller.
    TqvJBIG2Document(std::shared_ptr<const Bytes> AData, bool AIsEmbedded,
                     std::shared_ptr<TqvJBIG2Globals> AGlobals = nullptr);

    // nullptr when there is no such page.
    TqvJBIG2Page* GetPage(uint32_t APageNumber);
    // The lowest page number held, 0 when none.
    uint32_t FirstPageNumber() const { return FPages.empty() ? 0 : FPages.begin()->first; }
    int GetAmountOfPages() const { return static_cast<int>(FPages.size()); }
    const std::shared_ptr<TqvJBIG2Globals>& GetGlobalSegments() const { return FglobalSegments; }
    TqvSegmentHeader* GetGlobalSegment(uint32_t ASegmentNr) const;
    // Referred-to segment lookup while headers are read.
    TqvSegmentHeader* FindSegment(uint32_t APageAssociation, uint32_t ASegmentNr) const;

private:
    void StreamParse();
    void ParseFileHeader(int64_t& AOffset);
    // For an immediate generic region of unknown data length: the data up to its end marker
    // and row count, or -1 when no marker is found.
    int64_t FindGenericRegionEnd(int64_t ADataStart) const;

    std::shared_ptr<const Bytes> FData;
    std::map<uint32_t, std::unique_ptr<TqvJBIG2Page>> FPages;
    std::shared_ptr<TqvJBIG2Globals> FglobalSegments;
    std::unique_ptr<TqvIOStream> FIOStream;
    bool FIsEmbedded;
    int ForganisationType = 1;
    bool FamountOfPagesUnknown = true;
    int64_t FAmountOfPages = 0;
};

} // namespace qv
