#include "filters/RunLengthEncode.h"

#include <algorithm>

#include "core/StreamExceptions.h"

namespace qv {

int TqvRunLengthEncode::TakeByte()
{
    if (FCarryCount > 0) {
        int c = FCarry[0];
        FCarry[0] = FCarry[1];
        --FCarryCount;
        return c;
    }
    return FStream->GetChar();
}

bool TqvRunLengthEncode::NextRecord()
{
    if (FEof)
        return false;
    if (!FStream)
        throw StreamExceptions::ExInvalidStream();
    FBuffPtr = 0;
    FBuffEnd = 0;
    int a = TakeByte();
    if (a < 0) {
        FEof = true;
        return false;
    }
    int b = TakeByte();
    if (b < 0) {
        FBuffer[0] = 0;
        FBuffer[1] = static_cast<uint8_t>(a);
        FBuffEnd = 2;
        FEof = true;
        return true;
    }
    if (a == b) {
        int n = 2;
        while (n < 128) {
            int c = FStream->GetChar();
            if (c < 0) {
                FEof = true;
                break;
            }
            if (c != a) {
                FCarry[static_cast<size_t>(FCarryCount++)] = c;
                break;
            }
            ++n;
        }
        FBuffer[0] = static_cast<uint8_t>(257 - n);
        FBuffer[1] = static_cast<uint8_t>(a);
        FBuffEnd = 2;
        return true;
    }
    // A literal stretch, ended by two equal bytes (left for a run), the source end or 128 bytes.
    FBuffer[1] = static_cast<uint8_t>(a);
    FBuffer[2] = static_cast<uint8_t>(b);
    int n = 2;
    while (n < 128) {
        int c = FStream->GetChar();
        if (c < 0) {
            FEof = true;
            break;
        }
        FBuffer[static_cast<size_t>(++n)] = static_cast<uint8_t>(c);
        if (c == FBuffer[static_cast<size_t>(n - 1)])
            break;
    }
    if (FBuffer[static_cast<size_t>(n)] == FBuffer[static_cast<size_t>(n - 1)]) {
        FCarry[0] = FBuffer[static_cast<size_t>(n - 1)];
        FCarry[1] = FBuffer[static_cast<size_t>(n)];
        FCarryCount = 2;
        n -= 2;
    }
    FBuffer[0] = static_cast<uint8_t>(n - 1);
    FBuffEnd = n + 1;
    return true;
}

uint64_t TqvRunLengthEncode::Write(TqvStream* OutStream, uint64_t Count)
{
    Bytes out;
    while (out.size() < Count) {
        if (FBuffPtr >= FBuffEnd && !NextRecord())
            break;
        size_t take = static_cast<size_t>(std::min<uint64_t>(Count - out.size(), static_cast<uint64_t>(FBuffEnd - FBuffPtr)));
        out.insert(out.end(), FBuffer.begin() + FBuffPtr, FBuffer.begin() + FBuffPtr + static_cast<std::ptrdiff_t>(take));
        FBuffPtr += static_cast<int>(take);
    }
    if (!OutStream || out.empty())
        return 0;
    return OutStream->Write(out, out.size());
}

} // namespace qv
