// Reads image samples row by row from a decoded stream, one byte per sample.
#pragma once

#include "core/Stream.h"

namespace qv {

class TqvPDImageStream : public TqvObject {
public:
    // AStream is not owned. Depths above 8 bits keep the high 8 bits of each sample.
    TqvPDImageStream(TqvStream* AStream, int AWidth, int ANoComp, int ANoBits);

    // The next row, one byte per sample (the same buffer each time). Bytes past the end of the
    // data count as 255.
    const Bytes& GetLine();
    // The source has answered its end: rows read from now on are padding only.
    bool GetSourceEnded() const { return FEnded; }
    // Bytes of the source that the last row read held (0 for a row of padding only).
    int64_t GetLineDataBytes() const { return FLineData; }
    // The next pixel's samples into APix (which must hold that many), reading a row when the
    // current one is used up.
    bool GetPixel(Bytes& APix);
    void SkipLine();
    void Reset();
    TqvStream* GetImageStream() const { return FStream; }
    TqvStream* GetStream() const { return FStream; }

private:
    // Count bytes of the source into Dest, those past its end as 255; FLineData gets the count read.
    void ReadRow(Bytes& Dest, size_t Count);

    TqvStream* FStream;
    int FWidth;
    int FNoComps;
    int FNoBits;
    int FNoVals;
    Bytes FImageLine;
    // The packed bytes of a row below 8 bits a sample.
    Bytes FRow;
    int FImgIdx;
    bool FEnded = false;
    int64_t FLineData = 0;
};

} // namespace qv
