// A stream that reads its source through a decoder and writes through an encoder.
#pragma once

#include <memory>

#include "core/DecodeIntf.h"
#include "core/EncodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvFilterStream : public TqvStream {
public:
    using TqvStream::Read;
    using TqvStream::Write;

    ~TqvFilterStream() override;

    int LookChar() override;
    int GetChar() override;
    int ReadRawChar() override;
    void Reset() override;
    // A raw position in the source, not a count of decoded bytes.
    int64_t GetPosition() override;
    void SetPosition(int64_t, TSeekOrigin) override {}
    TqvStream* GetBaseStream() override;
    TqvStream* GetUndecodedStream() override;
    TStream* GetTStream() override;
    void Close() override;
    // Every filter stream answers 0: the decoded size is not known before decoding.
    uint64_t GetSize() override { return 0; }
    uint64_t Write(const Bytes& Buffer, uint64_t Count) override;
    uint64_t Write(const AnsiString& Buffer) override;
    uint64_t Write(TqvStream* OutStream, uint64_t Count) override;
    virtual bool CheckPassword(TqvEncryptionSettings& Settings, const AnsiString& Password);

    TqvStream* GetNextStream() const { return FStream; }
    TqvDecode* GetDecoder() const { return FDecoder.get(); }

protected:
    TqvFilterStream(TqvStream* AStream, bool AStreamOwned) : FStream(AStream), FStreamOwned(AStreamOwned) {}

    std::unique_ptr<TqvEncode> FEncoder;
    std::unique_ptr<TqvDecode> FDecoder;
    TqvStream* FStream;
    bool FStreamOwned;
};

} // namespace qv
