// Generic refinement region decoding: a bitmap coded as a refinement of a reference bitmap.
#pragma once

#include "filters/ArithmeticDecoder.h"
#include "filters/SegmentHeader.h"

namespace qv {

struct TqvRefinementParams {
    int Template = 0;  // GRTEMPLATE 0 or 1
    bool TPGRON = false;
    int8_t ATX[2] = {-1, -1};
    int8_t ATY[2] = {-1, -1};
};

class TqvGenericRefinementRegion : public TqvIRegion {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    TqvImageBitmap* GetRegionBitmap() override;
    TqvRegionSegmentInformation* GetRegionInfo() override { return &FregionInfo; }

    // True when the segment refers to no region: it refines the page under it.
    bool RefinesPage() const;
    // The page bitmap to refine for such a segment (not owned); the reference is the part of it
    // under the region.
    void SetPageReference(const TqvImageBitmap* APage) { FPage = APage; }

    // A refinement of AReference (whose pixel (x - ADX, y - ADY) sits under pixel (x, y)) with the
    // caller's decoder and statistics (8192 contexts).
    static std::unique_ptr<TqvImageBitmap> DecodeRefinement(TqvArithmeticDecoder& ADecoder, TqvCX& ACX,
                                                            int64_t AWidth, int64_t AHeight,
                                                            const TqvImageBitmap& AReference, int64_t ADX,
                                                            int64_t ADY, const TqvRefinementParams& AParams);

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    TqvSegmentHeader* FsegmentHeader = nullptr;
    TqvRegionSegmentInformation FregionInfo;
    TqvRefinementParams FParams;
    int64_t FdataOffset = 0;
    const TqvImageBitmap* FPage = nullptr;
    std::unique_ptr<TqvImageBitmap> FregionBitmap;
};

} // namespace qv
