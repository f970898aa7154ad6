// Halftone region segments: a grid of cells, each showing the pattern its gray-scale value picks.
#pragma once

#include <memory>
#include <vector>

#include "filters/GenericRegion.h"

namespace qv {

class TqvHalftoneRegion : public TqvIRegion {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    TqvImageBitmap* GetRegionBitmap() override;
    TqvRegionSegmentInformation* GetRegionInfo() override { return &FregionInfo; }

private:
    // The gray-scale value of every cell, row by row (HGW x HGH).
    std::vector<uint32_t> DecodeGrayScaleImage(int ABitsPerPixel, const TqvImageBitmap* ASkip);

    std::unique_ptr<TqvIOStream> FsubInputStream;
    TqvSegmentHeader* FsegmentHeader = nullptr;
    TqvRegionSegmentInformation FregionInfo;
    int FhDefaultPixel = 0;
    FCombinationOPerator FhCombinationOperator = OROP;
    bool FhSkipEnabled = false;
    int FhTemplate = 0;
    bool FisMMREncoded = false;
    int64_t FhGridWidth = 0;
    int64_t FhGridHeight = 0;
    int64_t FhGridX = 0;
    int64_t FhGridY = 0;
    int64_t FhRegionX = 0;
    int64_t FhRegionY = 0;
    int64_t FdataOffset = 0;
    std::unique_ptr<TqvImageBitmap> FhalftoneRegionBitmap;
};

} // namespace qv
