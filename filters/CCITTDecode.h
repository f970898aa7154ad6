// Decoder of CCITT fax data (T.4 one- and two-dimensional, T.6): packed bilevel rows, eight pixels
// a byte, first pixel in the most significant bit; 1 is white unless BlackIs1.
#pragma once

#include <vector>

#include "core/DecodeIntf.h"
#include "core/Stream.h"

namespace qv {

class TqvCCITTDecode : public TqvDecode {
public:
    // Rows wider than this are refused: the stream is then empty.
    static constexpr int MaxColumns = 32767;

    // AEncoding is K: < 0 two-dimensional only, 0 one-dimensional, > 0 mixed by each row's tag bit.
    TqvCCITTDecode(TqvStream* AStream, int AEncoding, bool AEndOfLine, bool AByteAlign, int AColumns, int ARows,
                   bool AEndOfBlock, bool ABlack);

    int LookChar() override;
    int GetChar() override;
    void Reset() override;
    // Gives back the row buffers: the stream object stays in the document after its picture is
    // drawn. The data ends until the next Reset.
    void Close() override;
    // The row buffers are held.
    bool HoldsRows() const { return !FCodingLine.empty(); }

private:
    int LookBits(int N);
    void EatBits(int N) { FInputBits = N < FInputBits ? FInputBits - N : 0; }
    bool OnlyZeroBitsLeft();
    void SkipFill();
    void AlignToByte();
    int ReadRun(bool Black, bool& AtEOL);

    // Sizes the row buffers for the width.
    void TakeLines();
    void StartCodingLine();
    void Append(int Pos);
    void SkipRefAhead();
    bool DecodeRow();
    bool DecodeRow2D();
    bool DecodeRow1D();
    void FinishRow();
    void OutputRow();
    int NextByte();

    TqvStream* FStream;
    int FEncoding;
    bool FEndOfLine;
    bool FByteAlign;
    int FColumns;
    int FRows;
    bool FEndOfBlock;
    bool FBlack;
    bool FEof = false;
    bool FNextLine2D = false;
    int FRow = 0;
    uint32_t FInputBuf = 0;
    int FInputBits = 0;
    bool FSourceDone = false;
    bool FOk = false;

    // Changing elements: pixels from FCodingLine[i] up to FCodingLine[i + 1] are white for even i,
    // black for odd i; entry 0 is 0 and a finished row ends with FColumns.
    std::vector<int> FRefLine;
    int FIndextoRef = 0;
    std::vector<int> FCodingLine;
    int FIndextoCoding = 0;
    int FCodingPos = 0;  // a0': where coding continues (beyond the last element after a pass)
    bool FDamaged = false;

    std::vector<uint8_t> FRowBuf;
    size_t FRowPos = 0;
    int FBuffer = -1;
};

} // namespace qv
