#include "filters/Predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/StreamExceptions.h"

namespace qv {

TqvStreamPredictor::TqvStreamPredictor(TqvStream* AStream, int APredictor, int AComponents, int AWidth, int ABits)
    : FStream(AStream), FPredictor(APredictor), FWidth(AWidth), FComps(AComponents), FBits(ABits)
{
    FValues = int64_t(AWidth) * AComponents;
    if (AWidth <= 0 || AComponents <= 0 || ABits <= 0 || ABits > 32)
        return;
    // All in 64 bits: the product of three ints cannot overflow there.
    uint64_t rowBits = uint64_t(AWidth) * uint64_t(AComponents) * uint64_t(ABits);
    uint64_t dataBytes = (rowBits + 7) / 8;
    uint64_t pixBytes = (uint64_t(AComponents) * uint64_t(ABits) + 7) / 8;
    if (dataBytes > kMaxRowBytes || pixBytes > dataBytes)
        return;
    FPixBytes = static_cast<uint32_t>(pixBytes);
    FRowBytes = dataBytes + pixBytes;
    FLineIndex = FRowBytes;  // the first read fetches a row
    try {
        Grow(std::min<uint64_t>(FRowBytes, 65536));
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    }
    FOk = true;
}

void TqvStreamPredictor::Grow(uint64_t Needed)
{
    if (Needed <= FLine.size())
        return;
    uint64_t size = std::max<uint64_t>({Needed, FLine.size() * 2, FPixBytes});
    size = std::min(size, FRowBytes);
    FLine.resize(size, 0);
    FPrev.resize(size, 0);
}

void TqvStreamPredictor::Reset()
{
    std::fill(FLine.begin(), FLine.end(), 0);
    std::fill(FPrev.begin(), FPrev.end(), 0);
    FLineIndex = FRowBytes;
}

uint64_t TqvStreamPredictor::Read(uint8_t* Dst, uint64_t Count)
{
    uint64_t done = 0;
    while (done < Count) {
        if (FLineIndex >= FRowBytes && !NextRow())
            break;
        uint64_t n = std::min(Count - done, FRowBytes - FLineIndex);
        uint64_t stored = FLineIndex < FLine.size() ? std::min<uint64_t>(n, FLine.size() - FLineIndex) : 0;
        if (stored)
            std::memcpy(Dst + done, FLine.data() + FLineIndex, stored);
        if (n > stored)
            std::memset(Dst + done + stored, 0, n - stored);
        FLineIndex += n;
        done += n;
    }
    return done;
}

namespace {

inline uint8_t Paeth(int left, int up, int upLeft)
{
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(left);
    if (pb <= pc)
        return static_cast<uint8_t>(up);
    return static_cast<uint8_t>(upLeft);
}

} // namespace

bool TqvStreamPredictor::NextRow()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    int method = FPredictor;
    if (FPredictor >= 10) {
        int tag = FStream->ReadRawChar();
        if (tag < 0)
            return false;
        method = tag + 10;
    }
    int first = FStream->ReadRawChar();
    if (first < 0)
        return false;

    // The row about to be replaced becomes the previous one.
    FLine.swap(FPrev);
    const uint64_t pb = FPixBytes;
    uint64_t i = pb;
    int c = first;
    for (;;) {
        if (i >= FLine.size())
            Grow(i + 1);
        uint8_t* cur = FLine.data();
        const uint8_t* prev = FPrev.data();
        // Within the allocated part, decode straight through until the row or the allocation ends.
        uint64_t end = FLine.size();
        for (; i < end; ++i) {
            if (c < 0)
                break;
            uint8_t b = static_cast<uint8_t>(c);
            switch (method) {
            case 11:
                b = static_cast<uint8_t>(b + cur[i - pb]);
                break;
            case 12:
                b = static_cast<uint8_t>(b + prev[i]);
                break;
            case 13:
                b = static_cast<uint8_t>(b + ((cur[i - pb] + prev[i]) >> 1));
                break;
            case 14:
                b = static_cast<uint8_t>(b + Paeth(cur[i - pb], prev[i], prev[i - pb]));
                break;
            default:
                break;
            }
            cur[i] = b;
            if (i + 1 < FRowBytes)
                c = FStream->ReadRawChar();
        }
        if (c < 0 || i >= FRowBytes)
            break;
    }
    if (c < 0 && i < FLine.size()) {
        // A short row keeps the previous row's bytes after the data that arrived.
        std::memcpy(FLine.data() + i, FPrev.data() + i, FLine.size() - i);
    }
    if (FPredictor == 2)
        UndoTiff();
    FLineIndex = pb;
    return true;
}

void TqvStreamPredictor::UndoTiff()
{
    uint8_t* row = FLine.data();
    const uint64_t pb = FPixBytes;
    const uint64_t size = FLine.size();
    if (FBits == 8) {
        for (uint64_t i = pb; i < size; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - FComps]);
        return;
    }
    // Samples of FBits bits, most significant first, each added to the same component of the
    // pixel to its left. Only the stored part of the row is touched.
    const uint64_t mask = FBits == 32 ? 0xFFFFFFFFull : ((uint64_t(1) << FBits) - 1);
    std::vector<uint64_t> left(static_cast<size_t>(FComps), 0);
    const uint64_t totalBits = (size - pb) * 8;
    uint64_t bitPos = 0;
    int comp = 0;
    for (int64_t s = 0; s < FValues && bitPos + uint64_t(FBits) <= totalBits; ++s) {
        uint64_t v = 0;
        for (int k = 0; k < FBits; ++k) {
            uint64_t p = bitPos + uint64_t(k);
            v = (v << 1) | ((row[pb + p / 8] >> (7 - p % 8)) & 1u);
        }
        v = (v + left[static_cast<size_t>(comp)]) & mask;
        left[static_cast<size_t>(comp)] = v;
        for (int k = 0; k < FBits; ++k) {
            uint64_t p = bitPos + uint64_t(k);
            uint8_t bit = static_cast<uint8_t>(0x80u >> (p % 8));
            if ((v >> (FBits - 1 - k)) & 1u)
                row[pb + p / 8] |= bit;
            else
                row[pb + p / 8] &= static_cast<uint8_t>(~bit);
        }
        bitPos += uint64_t(FBits);
        if (++comp == FComps)
            comp = 0;
    }
}

} // namespace qv
