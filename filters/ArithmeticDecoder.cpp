#include "filters/ArithmeticDecoder.h"

namespace qv {

namespace {

struct QeRow {
    uint16_t Qe;
    uint8_t Nmps;
    uint8_t Nlps;
    uint8_t Switch;
};

// Probability estimation table of the MQ coder.
constexpr QeRow kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

} // namespace

TqvArithmeticDecoder::TqvArithmeticDecoder(const TqvIOStream& AIis)
    : FKeep(AIis.GetData()), FData(AIis.Window()), FEnd(AIis.GetLength()), FPos(AIis.GetStreamPos())
{
    Fc = static_cast<uint32_t>(ByteAt(FPos)) << 16;
    ByteIn();
    Fc <<= 7;
    Fct -= 7;
    Fa = 0x8000;
}

void TqvArithmeticDecoder::ByteIn()
{
    if (ByteAt(FPos) == 0xFF) {
        int b1 = ByteAt(FPos + 1);
        if (b1 > 0x8F) {
            // A marker (or the end of the data): feed 1 bits and stay before it.
            Fc += 0xFF00;
            Fct = 8;
        } else {
            ++FPos;
            Fc += static_cast<uint32_t>(b1) << 9;
            Fct = 7;
        }
    } else {
        ++FPos;
        Fc += static_cast<uint32_t>(ByteAt(FPos)) << 8;
        Fct = 8;
    }
}

int TqvArithmeticDecoder::DecodeBit(uint8_t& AState)
{
    int index = AState & 0x7F;
    int mps = AState >> 7;
    const QeRow& row = kQe[index < 47 ? index : 46];
    uint32_t qe = row.Qe;
    int d;
    Fa -= qe;
    if ((Fc >> 16) < qe) {
        if (Fa < qe) {
            d = mps;
            AState = static_cast<uint8_t>(row.Nmps | (mps << 7));
        } else {
            d = 1 - mps;
            if (row.Switch)
                mps = 1 - mps;
            AState = static_cast<uint8_t>(row.Nlps | (mps << 7));
        }
        Fa = qe;
    } else {
        Fc -= qe << 16;
        if (Fa & 0x8000)
            return mps;
        if (Fa < qe) {
            d = 1 - mps;
            if (row.Switch)
                mps = 1 - mps;
            AState = static_cast<uint8_t>(row.Nlps | (mps << 7));
        } else {
            d = mps;
            AState = static_cast<uint8_t>(row.Nmps | (mps << 7));
        }
    }
    do {
        if (Fct == 0)
            ByteIn();
        Fa <<= 1;
        Fc <<= 1;
        --Fct;
    } while (!(Fa & 0x8000));
    return d;
}

// ---------------------------------------------------------------------------------------------

int TqvArithmeticIntegerDecoder::DecodeWithPrev(TqvCX& ACX)
{
    int d = Fdecoder->DecodeBit(ACX.Data()[Fprev & 0x1FF]);
    if (Fprev < 256)
        Fprev = ((Fprev << 1) | d) & 0x1FF;
    else
        Fprev = ((((Fprev << 1) | d) & 0x1FF) | 0x100);
    return d;
}

int64_t TqvArithmeticIntegerDecoder::Decode(TqvCX& AcxIAX)
{
    if (AcxIAX.Size() < 512)
        AcxIAX.CX(512, 0);
    Fprev = 1;
    int s = DecodeWithPrev(AcxIAX);
    int bits;
    uint32_t offset;
    if (!DecodeWithPrev(AcxIAX)) {
        bits = 2;
        offset = 0;
    } else if (!DecodeWithPrev(AcxIAX)) {
        bits = 4;
        offset = 4;
    } else if (!DecodeWithPrev(AcxIAX)) {
        bits = 6;
        offset = 20;
    } else if (!DecodeWithPrev(AcxIAX)) {
        bits = 8;
        offset = 84;
    } else if (!DecodeWithPrev(AcxIAX)) {
        bits = 12;
        offset = 340;
    } else {
        bits = 32;
        offset = 4436;
    }
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i)
        v = (v << 1) | static_cast<uint32_t>(DecodeWithPrev(AcxIAX));
    // The sum is a 32-bit quantity that may wrap.
    int64_t value = static_cast<int32_t>(v + offset);
    if (s == 0)
        return value;
    if (value > 0)
        return -value;
    return JBIG2OutOfBand;
}

int TqvArithmeticIntegerDecoder::DecodeIAID(TqvCX& AcxIAID, int AsymCodeLen)
{
    AsymCodeLen &= 31;
    if (AsymCodeLen == 0)
        return 0;
    if (AsymCodeLen > 24)
        throw TqvJBIG2Exception("symbol code too long");
    if (AcxIAID.Size() < (1 << AsymCodeLen))
        AcxIAID.CX(1 << AsymCodeLen, 0);
    uint32_t prev = 1;
    for (int i = 0; i < AsymCodeLen; ++i)
        prev = (prev << 1) | static_cast<uint32_t>(Fdecoder->DecodeBit(AcxIAID.Data()[prev & ((1u << AsymCodeLen) - 1)]));
    return static_cast<int>(prev - (1u << AsymCodeLen));
}

} // namespace qv
