// Decoder of MMR-coded (two-dimensional fax, T.6 style) JBIG2 bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/HuffmanTable.h"
#include "filters/ImageBitmap.h"

namespace qv {

class TqvMMRDecompressor {
public:
    // Reads from AStream's current byte on; AStream itself is not moved.
    TqvMMRDecompressor(int Awidth, int Aheight, const TqvIOStream& AStream);

    // One bitmap of the stored size (the caller owns it). Rows after damaged data stay white.
    // A second call continues where the first one stopped.
    std::unique_ptr<TqvImageBitmap> Uncompress();
    // Bytes used from the start, the last one counted whole.
    int64_t GetConsumedBytes() const { return (FBitPos + 7) / 8; }

private:
    uint32_t Peek(int ABits) const;
    void Skip(int ABits) { FBitPos += ABits; }
    int DecodeRun(bool ABlack);
    bool DecodeCodingLine();
    void FillBitmapRow(TqvImageBitmap& ABitmap, int Ay) const;
    void SkipEndOfLineCodes();

    int Fwidth;
    int Fheight;
    std::shared_ptr<const Bytes> FKeep;
    const uint8_t* FData;
    int64_t FLength;
    int64_t FBitPos = 0;
    std::vector<int> FreferenceOffsets;
    std::vector<int> FrunOffsets;
};

} // namespace qv
