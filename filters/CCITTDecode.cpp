#include "filters/CCITTDecode.h"

#include <algorithm>
#include <new>

#include "core/StreamExceptions.h"
#include "filters/FaxCodes.h"

namespace qv {

namespace {

// A run sum beyond any row: make-up codes may repeat without bound in damaged data.
constexpr int RunCap = 1 << 20;

} // namespace

TqvCCITTDecode::TqvCCITTDecode(TqvStream* AStream, int AEncoding, bool AEndOfLine, bool AByteAlign, int AColumns,
                               int ARows, bool AEndOfBlock, bool ABlack)
    : FStream(AStream), FEncoding(AEncoding), FEndOfLine(AEndOfLine), FByteAlign(AByteAlign),
      FColumns(AColumns < 1 ? 1 : AColumns), FRows(ARows), FEndOfBlock(AEndOfBlock), FBlack(ABlack)
{
    // Wider rows do not fit the element type of the original design; refusing them also keeps a
    // hostile width from allocating without bound.
    FOk = FColumns <= MaxColumns;
    if (!FOk)
        return;
    TakeLines();
    FCodingLine[0] = 0;
    FCodingLine[1] = FColumns;
    FIndextoCoding = 1;
    FRowPos = FRowBuf.size();
    FNextLine2D = FEncoding < 0;
}

void TqvCCITTDecode::TakeLines()
{
    try {
        // Worst case: elements 0, 0, 1, 2, ... FColumns, plus the closing entries of the reference row.
        FRefLine.assign(static_cast<size_t>(FColumns) + 4, FColumns);
        FCodingLine.assign(static_cast<size_t>(FColumns) + 4, FColumns);
        FRowBuf.assign((static_cast<size_t>(FColumns) + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        throw StreamExceptions::ExOutofMemory();
    }
}

// Bit access --------------------------------------------------------------------------------

int TqvCCITTDecode::LookBits(int N)
{
    while (FInputBits < N) {
        int c = -1;
        if (!FSourceDone) {
            if (!FStream)
                throw StreamExceptions::ExInvalidStream();
            c = FStream->GetChar();
        }
        if (c < 0) {
            FSourceDone = true;
            if (FInputBits == 0)
                return -1;
            // Fewer bits than asked: pad with zeros on the right.
            return static_cast<int>((FInputBuf << (N - FInputBits)) & ((1u << N) - 1));
        }
        FInputBuf = (FInputBuf << 8) | static_cast<uint32_t>(c);
        FInputBits += 8;
    }
    return static_cast<int>((FInputBuf >> (FInputBits - N)) & ((1u << N) - 1));
}

bool TqvCCITTDecode::OnlyZeroBitsLeft()
{
    LookBits(24);
    if (!FSourceDone)
        return false;
    return FInputBits == 0 || (FInputBuf & ((1u << FInputBits) - 1)) == 0;
}

// The rest of the current byte is skipped. When EOLs are expected, encoders that align the data
// after each EOL put the fill bits before the EOL, which may then begin mid-byte: an EOL that
// starts in these bits is kept.
void TqvCCITTDecode::AlignToByte()
{
    int rest = FInputBits % 8;
    if (rest == 0)
        return;
    if (FEncoding < 0 || !FEndOfLine) {
        EatBits(rest);
        return;
    }
    int v = LookBits(rest + FaxEOLBits);
    int zeros = 0;
    for (int bit = rest + FaxEOLBits - 1; bit >= 0 && !((v >> bit) & 1); --bit)
        ++zeros;
    if (v > 0 && zeros >= FaxEOLBits - 1)
        return;
    EatBits(rest);
}

// Fill bits: no code starts with twelve zeros, so they can only be padding before an EOL.
void TqvCCITTDecode::SkipFill()
{
    while (LookBits(12) == 0)
        EatBits(1);
}

// A run length: make-up codes add up until a terminating code. A bad code counts as one pixel
// and costs one bit; an EOL is left unread and reported, it ends the row early.
int TqvCCITTDecode::ReadRun(bool Black, bool& AtEOL)
{
    int total = 0;
    for (;;) {
        int bits = Black ? FaxBlackLookupBits : FaxWhiteLookupBits;
        int v = LookBits(bits);
        const TqvFaxLookup* table = Black ? FaxBlackLookup.data() : FaxWhiteLookup.data();
        const TqvFaxLookup e = v < 0 ? TqvFaxLookup{0, 0} : table[v];
        if (e.Bits == 0) {
            if (v >= 0 && (v >> (bits - FaxEOLBits)) == FaxEOLCode) {
                AtEOL = true;
                return total;
            }
            EatBits(1);
            return std::min(total + 1, RunCap);
        }
        EatBits(e.Bits);
        total = std::min(total + e.Value, RunCap);
        if (e.Value < 64)
            return total;
    }
}

// Rows -----------------------------------------------------------------------------------------

void TqvCCITTDecode::StartCodingLine()
{
    FCodingLine[0] = 0;
    FIndextoCoding = 0;
    FCodingPos = 0;
    FDamaged = false;
}

// Adds a changing element at Pos, kept within the row and never left of the last one. Two changes
// at one place cancel, so a row never holds more elements than it has pixels.
void TqvCCITTDecode::Append(int Pos)
{
    int& a0 = FIndextoCoding;
    if (Pos > FColumns) {
        Pos = FColumns;
        FDamaged = true;
    }
    if (Pos < FCodingLine[a0]) {
        Pos = FCodingLine[a0];
        FDamaged = true;
    }
    if (Pos == FCodingLine[a0] && a0 > 0) {
        // At the row end the extra element is harmless; elsewhere it undoes the last change.
        if (Pos < FColumns)
            --a0;
    } else if (a0 + 1 < static_cast<int>(FCodingLine.size())) {
        FCodingLine[++a0] = Pos;
    } else {
        FDamaged = true;
        Pos = FColumns;
        FCodingLine[a0] = FColumns;
    }
    FCodingPos = std::max(FCodingPos, Pos);
}

// b1 moves on, by twos so that its colour stays, past elements at or before a0'.
void TqvCCITTDecode::SkipRefAhead()
{
    int& b1 = FIndextoRef;
    int last = static_cast<int>(FRefLine.size()) - 2;
    while (b1 < last && FRefLine[b1] <= FCodingPos && FRefLine[b1] < FColumns)
        b1 += 2;
}

bool TqvCCITTDecode::DecodeRow2D()
{
    // The previous row becomes the reference row, closed by two entries at the row end.
    std::swap(FRefLine, FCodingLine);
    int n = std::min(FIndextoCoding, static_cast<int>(FRefLine.size()) - 3);
    FRefLine[n] = FColumns;
    FRefLine[n + 1] = FColumns;
    FRefLine[n + 2] = FColumns;
    FIndextoRef = 1;
    StartCodingLine();
    int& b1 = FIndextoRef;
    const int refLast = static_cast<int>(FRefLine.size()) - 2;

    while (FCodingPos < FColumns) {
        int v = LookBits(FaxModeLookupBits);
        if (v < 0) {
            FEof = true;
            return false;
        }
        const TqvFaxLookup e = FaxModeLookup[static_cast<size_t>(v)];
        if (e.Bits == 0 || e.Value == fmExtension) {
            // An EOL inside a row ends it early; with EOLs to resynchronise on, so does any bad
            // code. Otherwise, and for an EOL where a row should begin (an end-of-block code that
            // was not expected), the data cannot be followed further.
            bool rowStart = FIndextoCoding == 0 && FCodingPos == 0;
            bool eol = LookBits(FaxEOLBits) == FaxEOLCode;
            if ((eol && !rowStart) || (!eol && FEndOfLine)) {
                FDamaged = true;
                break;
            }
            FEof = true;
            return false;
        }
        EatBits(e.Bits);
        int a0 = FIndextoCoding;
        switch (e.Value) {
        case fmPass:
            if (FRefLine[b1] < FColumns && b1 + 1 <= refLast) {
                FCodingPos = std::max(FCodingPos, FRefLine[b1 + 1]);
                b1 = std::min(b1 + 2, refLast);
            }
            break;
        case fmHorizontal: {
            bool eol = false;
            bool black = (a0 & 1) != 0;
            int run1 = ReadRun(black, eol);
            int run2 = eol ? 0 : ReadRun(!black, eol);
            if (run1 != 0 || run2 != 0) {
                Append(FCodingPos + run1);
                Append(FCodingPos + run2);
                SkipRefAhead();
            }
            if (eol) {
                FDamaged = true;
                goto rowDone;
            }
            break;
        }
        case fmV0:
        case fmVR1:
        case fmVR2:
        case fmVR3: {
            int pos = FRefLine[b1] + (e.Value - fmV0);
            Append(pos);
            if (pos < FColumns) {
                b1 = std::min(b1 + 1, refLast);
                SkipRefAhead();
            }
            break;
        }
        case fmVL1:
        case fmVL2:
        case fmVL3: {
            int pos = FRefLine[b1] - (e.Value - fmVL1 + 1);
            bool atStart = a0 == 0 && FCodingPos == 0 && pos == 0;
            if (pos > FCodingPos || atStart) {
                Append(pos);
                b1 = b1 > 0 ? b1 - 1 : b1 + 1;
                SkipRefAhead();
            }
            break;
        }
        }
    }
rowDone:
    return true;
}

bool TqvCCITTDecode::DecodeRow1D()
{
    StartCodingLine();
    while (FCodingPos < FColumns) {
        bool eol = false;
        int run = ReadRun((FIndextoCoding & 1) != 0, eol);
        if (eol) {
            // Two EOLs in a row: an end-of-block code that was not expected.
            if (FIndextoCoding == 0 && FCodingPos == 0)
                return false;
            FDamaged = true;
            break;
        }
        Append(FCodingPos + run);
    }
    return true;
}

// After a row: alignment, the EOL that may follow it, the next row's tag, the end-of-block pattern
// and, after a damaged row, the search for the next EOL.
void TqvCCITTDecode::FinishRow()
{
    if (FByteAlign)
        AlignToByte();

    bool eolConsumed = false;
    if (!FEndOfBlock && FRows > 0 && FRow >= FRows - 1) {
        FEof = true;
        return;
    }
    SkipFill();
    if (LookBits(FaxEOLBits) == FaxEOLCode) {
        EatBits(FaxEOLBits);
        eolConsumed = true;
    }
    if (OnlyZeroBitsLeft()) {
        FEof = true;
        return;
    }
    if (FEncoding > 0) {
        FNextLine2D = LookBits(1) == 0;
        EatBits(1);
    }

    if (FEndOfBlock && eolConsumed) {
        SkipFill();
        if (LookBits(FaxEOLBits) == FaxEOLCode) {
            // RTC (six EOLs) or EOFB (two): the rest of the pattern is not checked.
            int groups = FEncoding >= 0 ? 5 : 1;
            for (int i = 0; i < groups; ++i)
                EatBits(FaxEOLBits + (FEncoding > 0 ? 1 : 0));
            FEof = true;
            return;
        }
    }

    if (FDamaged && FEndOfLine && !eolConsumed) {
        for (;;) {
            int v = LookBits(FaxEOLBits);
            if (v < 0) {
                FEof = true;
                return;
            }
            if (v == FaxEOLCode)
                break;
            EatBits(1);
        }
        EatBits(FaxEOLBits);
        if (FEncoding > 0) {
            FNextLine2D = LookBits(1) == 0;
            EatBits(1);
        }
    }
}

void TqvCCITTDecode::OutputRow()
{
    uint8_t* row = FRowBuf.data();
    std::fill(FRowBuf.begin(), FRowBuf.end(), 0);
    for (int i = 0; i + 1 <= FIndextoCoding; i += 2)
        FaxFillRun(row, FCodingLine[i], FCodingLine[i + 1]);
    if (FBlack)
        for (uint8_t& b : FRowBuf)
            b = static_cast<uint8_t>(~b);
    FRowPos = 0;
}

bool TqvCCITTDecode::DecodeRow()
{
    if (FEof)
        return false;
    // A row needs at least one 1 bit: what is left is padding.
    if (OnlyZeroBitsLeft()) {
        FEof = true;
        return false;
    }
    if (!(FNextLine2D ? DecodeRow2D() : DecodeRow1D())) {
        FEof = true;
        return false;
    }
    // A row that stops short of the row end is completed with the next colour.
    int& a0 = FIndextoCoding;
    if (FCodingLine[a0] != FColumns) {
        FDamaged = true;
        if (a0 + 1 < static_cast<int>(FCodingLine.size()))
            ++a0;
        FCodingLine[a0] = FColumns;
    }
    FinishRow();
    OutputRow();
    ++FRow;
    return true;
}

int TqvCCITTDecode::NextByte()
{
    // Closed: no rows until the next Reset.
    if (!FOk || FCodingLine.empty())
        return -1;
    if (FRowPos >= FRowBuf.size() && !DecodeRow())
        return -1;
    return FRowBuf[FRowPos++];
}

// Interface ------------------------------------------------------------------------------------

int TqvCCITTDecode::LookChar()
{
    if (FBuffer < 0)
        FBuffer = NextByte();
    return FBuffer;
}

int TqvCCITTDecode::GetChar()
{
    if (FBuffer < 0 && FRowPos < FRowBuf.size())
        return FRowBuf[FRowPos++];
    int c = LookChar();
    FBuffer = -1;
    return c;
}

void TqvCCITTDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
    FEof = false;
    FRow = 0;
    FNextLine2D = FEncoding < 0;
    FInputBuf = 0;
    FInputBits = 0;
    FSourceDone = false;
    FBuffer = -1;
    if (!FOk)
        return;
    if (FCodingLine.empty())
        TakeLines();
    FCodingLine[0] = 0;
    FCodingLine[1] = FColumns;
    FIndextoCoding = 1;
    FRowPos = FRowBuf.size();

    SkipFill();
    if (LookBits(FaxEOLBits) == FaxEOLCode)
        EatBits(FaxEOLBits);
    if (FEncoding > 0) {
        FNextLine2D = LookBits(1) == 0;
        EatBits(1);
    }
}

void TqvCCITTDecode::Close()
{
    std::vector<int>().swap(FRefLine);
    std::vector<int>().swap(FCodingLine);
    std::vector<uint8_t>().swap(FRowBuf);
    FRowPos = 0;
    FBuffer = -1;
    FEof = true;
}

} // namespace qv
