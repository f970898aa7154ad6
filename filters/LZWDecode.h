// Decoder of LZWDecode data: codes of 9 to 12 bits, most significant bit first, with the clear
// code 256, the end code 257 and EarlyChange.
#pragma once

#include <array>
#include <memory>

#include "core/DecodeIntf.h"
#include "core/FilterStream.h"
#include "filters/Predictor.h"

namespace qv {

class TqvLZWDecode : public TqvDecode {
public:
    TqvLZWDecode(TqvFilterStream* LZWStream, TqvStream* AStream, int APredictor, int AColumns, int AColor, int ABits,
                 int AEarlyChange);

    // Bytes after prediction.
    int LookChar() override;
    int GetChar() override;
    // Bytes before prediction.
    int ReadRawChar() override;
    int64_t GetPosition() override;
    void Reset() override;

private:
    struct TableEntry {
        int length;
        int head;
        uint8_t tail;
    };
    static constexpr int TableSize = 4096;

    void ClearTable();
    int ReadCode();
    bool ProcessNextCode();
    int LookRawChar();

    TqvStream* FStream;
    std::unique_ptr<TqvStreamPredictor> FStreamPredictor;
    int FEarlyChange;
    bool FEof = false;
    uint32_t FInputBuf = 0;
    int FInputBits = 0;
    std::array<TableEntry, TableSize> FDecodeTable{};
    int FNextCode = 258;
    int FNextBits = 9;
    int FPrevCode = 0;
    int FNewChar = 0;
    std::array<uint8_t, TableSize> FSeqBuf{};
    int FSeqLength = 0;
    int FSeqIndex = 0;
    bool FFirst = true;
};

} // namespace qv
