// The CCITT filter's encoder (writing fax data through the filter is not supported: it writes
// nothing), and the fax coders that image insertion uses: one-dimensional Modified Huffman
// coding (K = 0, no EOL codes, rows not byte-aligned) and Group 4 coding (K = -1, ending with
// the end-of-facsimile-block), both over packed bilevel rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/EncodeIntf.h"
#include "core/Stream.h"
#include "core/qvTypes.h"

namespace qv {

class TqvCCITTEncode : public TqvEncode {
public:
    explicit TqvCCITTEncode(TqvStream* AStream) : FStream(AStream) {}

private:
    [[maybe_unused]] TqvStream* FStream;
};

// Packed rows: Height rows of Stride bytes each, pixel x of a row in bit 7 - x % 8 of byte x / 8,
// 1 meaning black. Bits past Width in the last byte of a row are ignored. Output padded with
// zero bits to a whole byte.
Bytes FaxEncodeMH(const uint8_t* Rows, size_t Stride, int Width, int Height);
Bytes FaxEncodeG4(const uint8_t* Rows, size_t Stride, int Width, int Height);

} // namespace qv
