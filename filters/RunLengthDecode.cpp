#include "filters/RunLengthDecode.h"

#include "core/StreamExceptions.h"

namespace qv {

// One record into the buffer. A record cut short by the end of the source delivers the bytes it
// has, and the data ends after them.
bool TqvRunLengthDecode::FillBuffer()
{
    if (FEof)
        return false;
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FNextChar = 0;
    FBufEnd = 0;
    int length = FStream->GetChar();
    if (length < 0 || length == 128) {
        FEof = true;
        return false;
    }
    if (length < 128) {
        for (int i = 0; i <= length; ++i) {
            int c = FStream->GetChar();
            if (c < 0) {
                FEof = true;
                break;
            }
            FBuffer[static_cast<size_t>(FBufEnd++)] = static_cast<uint8_t>(c);
        }
    } else {
        int c = FStream->GetChar();
        if (c < 0) {
            FEof = true;
            return false;
        }
        FBufEnd = 257 - length;
        FBuffer.fill(static_cast<uint8_t>(c));
    }
    return FBufEnd > 0;
}

int TqvRunLengthDecode::LookChar()
{
    if (FNextChar >= FBufEnd && !FillBuffer())
        return -1;
    return FBuffer[static_cast<size_t>(FNextChar)];
}

int TqvRunLengthDecode::GetChar()
{
    int c = LookChar();
    if (c >= 0)
        ++FNextChar;
    return c;
}

void TqvRunLengthDecode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
    FNextChar = 0;
    FBufEnd = 0;
    FEof = false;
}

} // namespace qv
