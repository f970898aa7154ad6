#include "filters/ASCII85Decode.h"

#include "core/StreamExceptions.h"
#include "filters/FilterText.h"

namespace qv {

void TqvASCII85Decode::DecodeGroup()
{
    Findex = 0;
    Fn = 0;
    int c = GetNonWhiteChar(FStream);
    if (c < 0 || c == '~') {
        FEof = true;
        return;
    }
    if (c == 'z') {
        FBinaryIn.fill(0);
        Fn = 4;
        return;
    }
    FCharOut[0] = c;
    int k = 1;
    for (; k < 5; ++k) {
        c = GetNonWhiteChar(FStream);
        if (c < 0 || c == '~')
            break;
        FCharOut[static_cast<size_t>(k)] = c;
    }
    if (k < 5) {
        // A short final group: completed with the highest digit, only its first k - 1 bytes count.
        for (int i = k; i < 5; ++i)
            FCharOut[static_cast<size_t>(i)] = 'u';
        FEof = true;
    }
    // Characters outside '!'..'u' are not rejected; the sum is taken modulo 2^32.
    int64_t t = 0;
    for (int i = 0; i < 5; ++i)
        t = t * 85 + (FCharOut[static_cast<size_t>(i)] - 33);
    uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(t));
    for (int i = 0; i < 4; ++i)
        FBinaryIn[static_cast<size_t>(i)] = static_cast<int>((v >> (24 - 8 * i)) & 0xFF);
    Fn = k - 1;
}

int TqvASCII85Decode::LookChar()
{
    while (Findex >= Fn) {
        if (FEof)
            return -1;
        DecodeGroup();
    }
    return FBinaryIn[static_cast<size_t>(Findex)];
}

int TqvASCII85Decode::GetChar()
{
    int c = LookChar();
    if (c >= 0)
        ++Findex;
    return c;
}

int64_t TqvASCII85Decode::GetPosition()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    return FStream->GetPosition();
}

void TqvASCII85Decode::Reset()
{
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FStream->Reset();
    Findex = 0;
    Fn = 0;
    FEof = false;
}

} // namespace qv
