#include "filters/LZWDecode.h"

#include "core/StreamExceptions.h"

namespace qv {

TqvLZWDecode::TqvLZWDecode(TqvFilterStream* LZWStream, TqvStream* AStream, int APredictor, int AColumns, int AColor,
                           int ABits, int AEarlyChange)
    : FStream(AStream), FEarlyChange(AEarlyChange)
{
    // The predictor pulls the bytes before prediction through the stream's ReadRawChar.
    if (APredictor != 1) {
        FStreamPredictor = std::make_unique<TqvStreamPredictor>(LZWStream, APredictor, AColor, AColumns, ABits);
        if (!FStreamPredictor->IsOk())
            FStreamPredictor.reset();
    }
    ClearTable();
}

void TqvLZWDecode::ClearTable()
{
    FNextCode = 258;
    FNextBits = 9;
    FSeqLength = 0;
    FSeqIndex = 0;
    FFirst = true;
}

int TqvLZWDecode::ReadCode()
{
    while (FInputBits < FNextBits) {
        int c = FStream->GetChar();
        if (c < 0)
            return -1;
        FInputBuf = (FInputBuf << 8) | static_cast<uint32_t>(c);
        FInputBits += 8;
    }
    FInputBits -= FNextBits;
    return static_cast<int>((FInputBuf >> FInputBits) & ((1u << FNextBits) - 1));
}

bool TqvLZWDecode::ProcessNextCode()
{
    if (FEof)
        return false;
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    if (!FTables)
        FTables = std::make_unique<TTables>();
    auto& table = FTables->Decode;
    auto& seq = FTables->Seq;
    int code;
    for (;;) {
        code = ReadCode();
        if (code < 0 || code == 257) {
            FEof = true;
            return false;
        }
        if (code != 256)
            break;
        ClearTable();
    }

    const int prevLength = FSeqLength;
    if (code < 256) {
        seq[0] = static_cast<uint8_t>(code);
        FSeqLength = 1;
    } else if (code < FNextCode) {
        // Written backwards from the last byte, following the links down to a literal.
        int length = table[static_cast<size_t>(code)].length;
        int j = code;
        for (int i = length - 1; i > 0 && j >= 258; --i) {
            seq[static_cast<size_t>(i)] = table[static_cast<size_t>(j)].tail;
            j = table[static_cast<size_t>(j)].head;
        }
        seq[0] = static_cast<uint8_t>(j);
        FSeqLength = length;
    } else if (code == FNextCode && !FFirst && prevLength < TableSize) {
        // The code being defined: the previous string and its own first byte.
        seq[static_cast<size_t>(prevLength)] = static_cast<uint8_t>(FNewChar);
        FSeqLength = prevLength + 1;
    } else {
        FEof = true;
        return false;
    }
    FNewChar = seq[0];

    if (FFirst) {
        FFirst = false;
    } else if (FNextCode < TableSize) {
        // A full table takes no more entries until the next clear code.
        table[static_cast<size_t>(FNextCode)] = {prevLength + 1, FPrevCode, static_cast<uint8_t>(FNewChar)};
        ++FNextCode;
    }
    switch (FNextCode + FEarlyChange) {
    case 512: FNextBits = 10; break;
    case 1024: FNextBits = 11; break;
    case 2048: FNextBits = 12; break;
    default: break;
    }
    FPrevCode = code;
    FSeqIndex = 0;
    return true;
}

int TqvLZWDecode::LookRawChar()
{
    if (FSeqIndex >= FSeqLength && !ProcessNextCode())
        return -1;
    return FTables->Seq[static_cast<size_t>(FSeqIndex)];
}

int TqvLZWDecode::ReadRawChar()
{
    int c = LookRawChar();
    if (c >= 0)
        ++FSeqIndex;
    return c;
}

int TqvLZWDecode::LookChar()
{
    return FStreamPredictor ? FStreamPredictor->LookChar() : LookRawChar();
}

int TqvLZWDecode::GetChar()
{
    return FStreamPredictor ? FStreamPredictor->ReadChar() : ReadRawChar();
}

int64_t TqvLZWDecode::GetPosition()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    return FStream->GetPosition();
}

void TqvLZWDecode::Close()
{
    FTables.reset();
    ClearTable();
    FEof = true;
    if (FStreamPredictor)
        FStreamPredictor->Reset();
}

void TqvLZWDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
    FEof = false;
    FInputBuf = 0;
    FInputBits = 0;
    ClearTable();
    // A row in progress must not carry over into the new decoding.
    if (FStreamPredictor)
        FStreamPredictor->Reset();
}

} // namespace qv
