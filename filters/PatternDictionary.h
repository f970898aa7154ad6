// Pattern dictionary segments: one collective bitmap cut into equally sized patterns.
#pragma once

#include <memory>
#include <vector>

#include "filters/GenericRegion.h"

namespace qv {

class TqvPatternDictionary : public TqvIDictionary {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    const std::vector<const TqvImageBitmap*>& GetDictionary() override;

    int GetPatternWidth() const { return FhdpWidth; }
    int GetPatternHeight() const { return FhdpHeight; }

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    int64_t FdataOffset = 0;
    int FhdTemplate = 0;
    bool FisMMREncoded = false;
    int FhdpWidth = 0;
    int FhdpHeight = 0;
    int64_t FgrayMax = 0;
    bool FDecoded = false;
    std::vector<std::unique_ptr<TqvImageBitmap>> Fpatterns;
    std::vector<const TqvImageBitmap*> FPatternList;
};

} // namespace qv
