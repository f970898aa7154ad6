#include "filters/ASCIIHexEncode.h"

#include "core/StreamExceptions.h"

namespace qv {

uint64_t TqvASCIIHexEncode::Write(TqvStream* OutStream, uint64_t Count)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    Bytes out;
    uint64_t n = 0;
    while (Count == 0 || n < Count) {
        int c = FStream->GetChar();
        if (c < 0)
            break;
        out.push_back(static_cast<uint8_t>(Digits[c >> 4]));
        out.push_back(static_cast<uint8_t>(Digits[c & 15]));
        if (++n % 64 == 0)
            out.push_back(13);
    }
    out.push_back('>');
    return OutStream ? OutStream->Write(out, out.size()) : 0;
}

} // namespace qv
