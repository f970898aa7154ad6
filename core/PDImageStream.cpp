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

void TqvPDImageStream::ReadRow(Bytes& Dest, size_t Count)
{
    // A row's bytes in one read: the sources hand out what they hold in pieces rather than a
    // call per byte. Once ended, the source is not asked again.
    size_t n = 0;
    if (!FEnded && Count > 0) {
        n = FStream ? size_t(std::min<uint64_t>(FStream->Read(Dest, Count), Count)) : 0;
        if (n < Count)
            FEnded = true;
    }
    if (n < Count)
        std::memset(Dest.data() + n, 255, Count - n);
    FLineData = int64_t(n);
}

const Bytes& TqvPDImageStream::GetLine()
{
    uint8_t* line = FImageLine.data();
    FLineData = 0;
    if (FNoBits == 8) {
        ReadRow(FImageLine, size_t(FNoVals));
        return FImageLine;
    }
    const size_t rowBytes = FNoBits == 1 ? FImageLine.size() / 8 : size_t((int64_t(FNoVals) * FNoBits + 7) / 8);
    if (FRow.size() < rowBytes)
        FRow.resize(rowBytes);
    ReadRow(FRow, rowBytes);
    const uint8_t* src = FRow.data();
    if (FNoBits == 1) {
        for (size_t i = 0; i < FImageLine.size(); i += 8) {
            const int byte = *src++;
            for (int bit = 0; bit < 8; ++bit)
                line[i + bit] = static_cast<uint8_t>((byte >> (7 - bit)) & 1);
        }
    } else {
        uint64_t acc = 0;
        int avail = 0;
        const uint64_t mask = (uint64_t(1) << FNoBits) - 1;
        for (int i = 0; i < FNoVals; ++i) {
            while (avail < FNoBits) {
                acc = (acc << 8) | static_cast<uint64_t>(*src++);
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
