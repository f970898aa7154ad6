// Filter stream that inflates its source (reading) and deflates data (writing).
#pragma once

#include "core/FilterStream.h"
#include "filters/FlateDecode.h"
#include "filters/FlateEncode.h"

namespace qv {

class TqvFlateStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    // APredictor 1: none; 2: TIFF; 10 and above: PNG, with AColumns pixels of AColors samples
    // of ABits bits per row. The stream frees AStream when AStreamOwned is set.
    TqvFlateStream(TqvStream* AStream, int APredictor, int AColumns, int AColors, int ABits, bool AStreamOwned);

    // The decoder's type is known here, so reads skip its virtual dispatch.
    int LookChar() override { return FFlate->LookChar(); }
    int GetChar() override { return FPlain ? FFlate->TqvFlateDecode::ReadRawChar() : FFlate->GetChar(); }
    int ReadRawChar() override { return FFlate->TqvFlateDecode::ReadRawChar(); }
    // Copies decoded bytes in pieces instead of one GetChar per byte.
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;
    // Deflates the first Count bytes of Buffer and writes them to the source.
    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stFlate; }

    TqvFlateDecode* GetFlateDecoder() const { return FFlate; }

private:
    TqvFlateDecode* FFlate;
    bool FPlain;  // no predictor
};

} // namespace qv
