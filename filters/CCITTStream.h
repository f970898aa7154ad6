// Filter stream of CCITTFaxDecode data.
#pragma once

#include "core/FilterStream.h"

namespace qv {

class TqvCCITTDecode;

class TqvCCITTStream : public TqvFilterStream {
public:
    // AEncoding is K; AByteAlign is EncodedByteAlign and ABlack BlackIs1.
    TqvCCITTStream(TqvStream* AStream, int AEncoding, bool AEndOfLine, bool AByteAlign, int AColumns, int ARows,
                   bool AEndOfBlock, bool ABlack, bool AStreamOwned);

    TqvStreamType GetType() override { return stCCITTFax; }
    TqvCCITTDecode* GetCCITTDecoder() const;
};

} // namespace qv
