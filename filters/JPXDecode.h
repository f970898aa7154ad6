// JPEG 2000 data is passed through undecoded: there is no JPEG 2000 decoder in the toolkit.
#pragma once

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvJPXDecode : public TqvDecode {
public:
    explicit TqvJPXDecode(TqvStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    void Reset() override;

private:
    TqvStream* FStream;
};

} // namespace qv
