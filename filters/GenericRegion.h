// Generic region decoding: MMR or arithmetic coding over the four templates, with typical
// prediction and adaptive template pixels. Also used by dictionaries and halftone regions.
#pragma once

#include "filters/ArithmeticDecoder.h"
#include "filters/SegmentHeader.h"

namespace qv {

struct TqvGenericParams {
    int Template = 0;         // GBTEMPLATE 0..3
    bool TPGDON = false;
    bool ExtTemplate = false;  // template 0 with 12 AT pixels
    // The nominal places of template 0 unless set.
    int16_t ATX[12] = {3, -3, 2, -2};
    int16_t ATY[12] = {-1, -1, -2, -2};
    const TqvImageBitmap* Skip = nullptr;  // pixels set here are 0 and not decoded
};

class TqvGenericRegion : public TqvIRegion {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    TqvImageBitmap* GetRegionBitmap() override;
    TqvRegionSegmentInformation* GetRegionInfo() override { return &FregionInfo; }

    // An arithmetic-coded AWidth x AHeight bitmap with the caller's decoder and statistics
    // (65536 contexts).
    static std::unique_ptr<TqvImageBitmap> DecodeArithmetic(TqvArithmeticDecoder& ADecoder, TqvCX& ACX,
                                                            int64_t AWidth, int64_t AHeight,
                                                            const TqvGenericParams& AParams);
    // Contexts of the typical-prediction bit per template.
    static int TypicalPredictionContext(int ATemplate);

    bool IsMMREncoded() const { return FisMMREncoded; }
    const TqvGenericParams& GetParams() const { return FParams; }

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    TqvRegionSegmentInformation FregionInfo;
    TqvGenericParams FParams;
    bool FisMMREncoded = false;
    int64_t FdataOffset = 0;
    std::unique_ptr<TqvImageBitmap> FregionBitmap;
};

} // namespace qv
