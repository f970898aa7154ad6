#include "filters/CCITTEncode.h"

#include <bit>
#include <vector>

#include "filters/FaxCodes.h"

namespace qv {

namespace {

// Collects codes most significant bit first and hands out whole bytes.
class TFaxBitWriter {
public:
    explicit TFaxBitWriter(Bytes& AOut) : FOut(AOut) {}

    void Put(uint32_t Code, int Bits)
    {
        FAcc = (FAcc << Bits) | (Code & ((1u << Bits) - 1));
        FCount += Bits;
        while (FCount >= 8) {
            FCount -= 8;
            FOut.push_back(static_cast<uint8_t>(FAcc >> FCount));
        }
        FAcc &= (uint64_t(1) << FCount) - 1;
    }
    void Put(const TqvFaxCode& C) { Put(C.Code, C.Bits); }
    void Flush()
    {
        if (FCount > 0)
            FOut.push_back(static_cast<uint8_t>(FAcc << (8 - FCount)));
        FAcc = 0;
        FCount = 0;
    }

private:
    Bytes& FOut;
    uint64_t FAcc = 0;
    int FCount = 0;
};

void PutRun(TFaxBitWriter& W, bool Black, int Run)
{
    // Long runs repeat the largest make-up code; what is left needs two codes at most.
    while (Run > 2560 + 63) {
        W.Put(FaxExtendedMakeUp.back());
        Run -= 2560;
    }
    TqvFaxCode codes[4];
    const int n = FaxRunCodes(Black, Run, codes, 4);
    for (int i = 0; i < n; ++i)
        W.Put(codes[i]);
}

inline bool PixelAt(const uint8_t* Row, int X)
{
    return X >= 0 && ((Row[X >> 3] >> (7 - (X & 7))) & 1) != 0;
}

// The first pixel at or after From whose colour is not Black; Width when none. Whole bytes of
// one colour are skipped at once.
int RunEnd(const uint8_t* Row, int From, int Width, bool Black)
{
    int x = From;
    const uint8_t same = Black ? 0xFF : 0x00;
    while (x < Width) {
        if ((x & 7) == 0) {
            if (Row[x >> 3] == same) {
                x += 8;
                continue;
            }
            // Bits of the other colour become ones: the first one bit is the change.
            const uint8_t diff = static_cast<uint8_t>(Row[x >> 3] ^ same);
            x += std::countl_zero(diff);
            break;
        }
        if (PixelAt(Row, x) != Black)
            break;
        ++x;
    }
    return x < Width ? x : Width;
}

// The changing element after position X (X = -1: before the row, whose imaginary pixel is
// white): the first pixel beyond X whose colour differs from the pixel before it.
inline int NextChange(const uint8_t* Row, int X, int Width)
{
    if (X >= Width)
        return Width;
    const int from = X < 0 ? 0 : X;
    return RunEnd(Row, from + (X < 0 ? 0 : 1), Width, PixelAt(Row, X < 0 ? -1 : X));
}

} // namespace

Bytes FaxEncodeMH(const uint8_t* Rows, size_t Stride, int Width, int Height)
{
    Bytes out;
    if (Width <= 0 || Height <= 0)
        return out;
    TFaxBitWriter w(out);
    for (int y = 0; y < Height; ++y) {
        const uint8_t* row = Rows + size_t(y) * Stride;
        int x = 0;
        bool black = false;
        // Every row starts with a white run, empty when its first pixel is black.
        do {
            const int end = RunEnd(row, x, Width, black);
            PutRun(w, black, end - x);
            x = end;
            black = !black;
        } while (x < Width);
    }
    w.Flush();
    return out;
}

Bytes FaxEncodeG4(const uint8_t* Rows, size_t Stride, int Width, int Height)
{
    Bytes out;
    if (Width <= 0)
        return out;
    TFaxBitWriter w(out);
    const std::vector<uint8_t> white((size_t(Width) + 7) / 8, 0);
    const uint8_t* ref = white.data();
    for (int y = 0; y < Height; ++y) {
        const uint8_t* cur = Rows + size_t(y) * Stride;
        int a0 = -1;
        bool colour = false; // colour of a0
        while (a0 < Width) {
            const int a1 = NextChange(cur, a0, Width);
            // b1: the first changing element on the reference row beyond a0 of the other colour.
            int b1 = NextChange(ref, a0, Width);
            if (b1 < Width && PixelAt(ref, b1) == colour)
                b1 = NextChange(ref, b1, Width);
            const int b2 = NextChange(ref, b1, Width);
            if (b2 < a1) {
                w.Put(FaxModeCodes[fmPass]);
                a0 = b2;
                continue;
            }
            const int d = a1 - b1;
            if (d >= -3 && d <= 3) {
                static constexpr TqvFaxMode kVertical[7] = {fmVL3, fmVL2, fmVL1, fmV0, fmVR1, fmVR2, fmVR3};
                w.Put(FaxModeCodes[kVertical[d + 3]]);
                a0 = a1;
                colour = !colour;
                continue;
            }
            const int a2 = NextChange(cur, a1, Width);
            w.Put(FaxModeCodes[fmHorizontal]);
            PutRun(w, colour, a1 - (a0 < 0 ? 0 : a0));
            PutRun(w, !colour, a2 - a1);
            a0 = a2;
        }
        ref = cur;
    }
    // End of facsimile block: two EOL codes.
    w.Put(FaxEOLCode, FaxEOLBits);
    w.Put(FaxEOLCode, FaxEOLBits);
    w.Flush();
    return out;
}

} // namespace qv
