#include "filters/ASCIIHexDecode.h"

#include "core/StreamExceptions.h"
#include "filters/FilterText.h"

namespace qv {

namespace {

// Anything that is not a hex digit counts as 0.
int HexValue(int C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return 0;
}

} // namespace

int TqvASCIIHexDecode::LookChar()
{
    if (FBuffer >= 0 || FEof)
        return FBuffer;
    int first = GetNonWhiteChar(FStream);
    if (first < 0 || first == '>') {
        FEof = true;
        return -1;
    }
    // A lone last digit, before '>' or the source end, is followed by 0.
    int second = GetNonWhiteChar(FStream);
    if (second < 0 || second == '>')
        FEof = true;
    FBuffer = HexValue(first) << 4 | (FEof ? 0 : HexValue(second));
    return FBuffer;
}

int TqvASCIIHexDecode::GetChar()
{
    int c = LookChar();
    FBuffer = -1;
    return c;
}

void TqvASCIIHexDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
    FBuffer = -1;
    FEof = false;
}

} // namespace qv
