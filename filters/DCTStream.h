// Filter stream of DCTDecode data. Besides the decoded samples it hands out its undecoded source,
// so that JPEG bytes can be copied out unchanged.
#pragma once

#include "core/FilterStream.h"
#include "filters/DCTDecode.h"

namespace qv {

class TqvDCTStream : public TqvFilterStream {
public:
    using TqvFilterStream::Read;
    using TqvFilterStream::Write;

    // AColorXForm is /ColorTransform of the decode parameters, -1 when absent.
    TqvDCTStream(TqvStream* AStream, bool AStreamOwned, int AColorXForm = -1);

    uint64_t Write(const Bytes& /*Buffer*/, uint64_t /*Count*/) override { return 0; }
    int LookChar() override { return Decoder()->LookCharInline(); }
    int GetChar() override { return Decoder()->GetCharInline(); }
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stDCT; }
    // Block reads copy whole runs of decoded samples.
    uint64_t Read(Bytes& Buffer, uint64_t Count) override;

    // The undecoded JPEG source.
    TqvStream* Stream() const { return FStream; }
    TqvDCTDecode* Decoder() const { return static_cast<TqvDCTDecode*>(FDecoder.get()); }
};

} // namespace qv
