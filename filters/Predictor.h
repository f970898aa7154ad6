// PNG (Predictor >= 10) and TIFF (Predictor 2) predictors behind the Flate and LZW decoders.
#pragma once

#include <cstdint>
#include <vector>

#include "core/qvObject.h"
#include "core/Stream.h"

namespace qv {

// Pulls the bytes before prediction from AStream->ReadRawChar() one row at a time and delivers
// the predicted bytes. A decoder owns it, routes its own GetChar/LookChar here and calls Reset
// when it restarts, so that no row state carries over into the next decoding.
class TqvStreamPredictor : public TqvObject {
public:
    TqvStreamPredictor(TqvStream* AStream, int APredictor, int AComponents, int AWidth, int ABits);

    // False when the parameters are unusable; the owner then decodes without prediction.
    bool IsOk() const { return FOk; }
    int LookChar()
    {
        if (FLineIndex >= FRowBytes && !NextRow())
            return -1;
        return FLineIndex < FLine.size() ? FLine[FLineIndex] : 0;
    }
    int ReadChar()
    {
        if (FLineIndex >= FRowBytes && !NextRow())
            return -1;
        int c = FLineIndex < FLine.size() ? FLine[FLineIndex] : 0;
        ++FLineIndex;
        return c;
    }
    // Block form of ReadChar; answers the number of bytes delivered.
    uint64_t Read(uint8_t* Dst, uint64_t Count);
    // Forgets the current and previous rows: the next read starts with a fresh first row.
    void Reset();

    // Longest row (in bytes of samples) accepted; longer rows leave the data unpredicted.
    static constexpr uint64_t kMaxRowBytes = uint64_t(1) << 24;

private:
    bool NextRow();
    void Grow(uint64_t Needed);
    void UndoTiff();

    TqvStream* FStream;
    int FPredictor;
    int FWidth;
    int FComps;
    int FBits;
    int64_t FValues = 0;    // samples per row
    uint32_t FPixBytes = 0;  // bytes per pixel, at least 1
    uint64_t FLineIndex = 0; // next byte of FLine to deliver
    uint64_t FRowBytes = 0;  // FPixBytes leading zeros + the row's bytes
    // The current and the previous row, each preceded by FPixBytes zeros. They grow as rows arrive
    // (bytes past their size count as 0), so a huge /Columns costs memory only for data that exists.
    std::vector<uint8_t> FLine, FPrev;
    bool FOk = false;
};

} // namespace qv
