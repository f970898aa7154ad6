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
    // Gives back the tables (over 50 KB): the stream object stays in the document after its
    // picture is drawn. The data ends until the next Reset.
    void Close() override;
    // The tables are held (from the first code read to Close).
    bool HoldsTables() const { return FTables != nullptr; }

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
    struct TTables {
        std::array<TableEntry, TableSize> Decode{};
        // The string of the last code, first byte first.
        std::array<uint8_t, TableSize> Seq{};
    };
    std::unique_ptr<TTables> FTables;
    int FNextCode = 258;
    int FNextBits = 9;
    int FPrevCode = 0;
    int FNewChar = 0;
    int FSeqLength = 0;
    int FSeqIndex = 0;
    bool FFirst = true;
};

} // namespace qv
