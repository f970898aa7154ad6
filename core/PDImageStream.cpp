#include "core/PDImageStream.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Rows are sized from image dictionaries: keep one row within reason.
constexpr int64_t kMaxRowSamples = int64_t(1) << 26;

} // namespace

TqvPDImageStream::TqvPDImageStream(TqvStream* AStream, int AWidth, int ANoComp, int ANoBits)
    : FStream(AStream), FWidth(std::max(AWidth, 0)), FNoComps(std::max(ANoComp, 1)),
      FNoBits(std::clamp(ANoBits, 1, 32))
{
    const int64_t vals = std::min<int64_t>(int64_t(FWidth) * FNoComps, kMaxRowSamples);
    FNoVals = static_cast<int>(vals);
    FImageLine.assign(static_cast<size_t>(FNoBits == 1 ? (FNoVals + 7) / 8 * 8 : FNoVals), 0);
    FImgIdx = FNoVals;
}

int TqvPDImageStream::NextByte()
{
    // Once ended, the source is not asked again: padding a row costs no calls down the chain.
    if (FEnded)
        return 255;
    const int c = FStream ? FStream->GetChar() : -1;
    if (c < 0) {
        FEnded = true;
        return 255;
    }
    ++FLineData;
    return c;
}

const Bytes& TqvPDImageStream::GetLine()
{
    uint8_t* line = FImageLine.data();
    FLineData = 0;
    if (FNoBits == 1) {
        for (size_t i = 0; i < FImageLine.size(); i += 8) {
            const int byte = NextByte();
            for (int bit = 0; bit < 8; ++bit)
                line[i + bit] = static_cast<uint8_t>((byte >> (7 - bit)) & 1);
        }
    } else if (FNoBits == 8) {
        for (int i = 0; i < FNoVals; ++i)
            line[i] = static_cast<uint8_t>(NextByte());
    } else {
        uint64_t acc = 0;
        int avail = 0;
        const uint64_t mask = (uint64_t(1) << FNoBits) - 1;
        for (int i = 0; i < FNoVals; ++i) {
            while (avail < FNoBits) {
                acc = (acc << 8) | static_cast<uint64_t>(NextByte());
                avail += 8;
            }
            uint64_t sample = (acc >> (avail - FNoBits)) & mask;
            avail -= FNoBits;
            // Wider samples keep their most significant byte.
            if (FNoBits > 8)
                sample >>= FNoBits - 8;
            line[i] = static_cast<uint8_t>(sample);
        }
    }
    return FImageLine;
}

bool TqvPDImageStream::GetPixel(Bytes& APix)
{
    if (FImgIdx >= FNoVals) {
        GetLine();
        FImgIdx = 0;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(FNoComps), APix.size());
    const size_t avail = FImageLine.size() - std::min<size_t>(FImageLine.size(), static_cast<size_t>(FImgIdx));
    if (n > 0 && avail > 0)
        std::memcpy(APix.data(), FImageLine.data() + FImgIdx, std::min(n, avail));
    FImgIdx += FNoComps;
    return true;
}

void TqvPDImageStream::SkipLine()
{
    const int64_t count = (int64_t(FNoVals) * FNoBits + 7) / 8;
    for (int64_t i = 0; i < count && !FEnded; ++i)
        if (!FStream || FStream->GetChar() < 0)
            FEnded = true;
}

void TqvPDImageStream::Reset()
{
    if (FStream)
        FStream->Reset();
    FImgIdx = FNoVals;
    FEnded = false;
    FLineData = 0;
}

} // namespace qv
