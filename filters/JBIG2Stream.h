// The JBIG2Decode filter stream: the decoded page, packed, 1 bits white.
#pragma once

#include "core/FilterStream.h"
#include "filters/JBIG2DecodeXIE.h"

namespace qv {

class TqvPDArray;

class TqvJBIG2Stream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    // Copies Astream and globalCtx (not kept; may be nullptr) at once. Frees Astream when
    // StreamOwned is set.
    TqvJBIG2Stream(TqvStream* Astream, TqvStream* globalCtx, bool isWhiteHigh, bool StreamOwned);
    // Without a decoder: delivers nothing.
    TqvJBIG2Stream(TqvStream* Astream, bool StreamOwned);

    TqvStreamType GetType() override { return stJBIG2; }
    // Resets the raw stream, then delivers the page from its start again.
    void Reset() override;
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;

    // A /Decode array whose first element is 1 clears the white-high flag; it changes no output.
    void SetDecodeArray(TqvPDArray* ADecodeArray);
    bool isWhiteHigh() const { return FIsWhiteHigh; }
    TqvStream* Stream();
    TqvJBIG2Decoder* GetJBIG2Decoder() const { return FJBIG2; }

private:
    TqvJBIG2Decoder* FJBIG2 = nullptr;  // owned through FDecoder
    bool FIsWhiteHigh = true;
};

} // namespace qv
