// Decoder interface behind every filter stream: decoded bytes one at a time.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"

#include <cstdint>

namespace qv {

class TqvEncryptionSettings;

class TqvDecodeBase : public TqvObject {
public:
    virtual int LookChar() = 0;
    virtual int GetChar() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int ReadRawChar() = 0;
    virtual void Reset() = 0;
};

// Defaults answer the end of data, so a consumer of a decoder that overrides nothing stops at once.
class TqvDecode : public TqvDecodeBase {
public:
    int LookChar() override { return -1; }
    int GetChar() override { return -1; }
    int64_t GetPosition() override { return -1; }
    int ReadRawChar() override { return -1; }
    void Reset() override {}
    virtual bool CheckPassword(TqvEncryptionSettings& /*Settings*/, const AnsiString& /*Password*/) { return false; }
    // Gives back what decoding holds (windows, tables, rows): stream objects stay in the document
    // for good, and a reader that stops before the end would otherwise keep them. The data ends
    // until the next Reset.
    virtual void Close() {}
};

} // namespace qv
