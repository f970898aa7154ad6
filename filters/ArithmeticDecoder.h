// The adaptive binary arithmetic (MQ) decoder of JBIG2, its context statistics, and the integer
// and symbol-ID decoding procedures built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/HuffmanTable.h"

namespace qv {

// Statistics of a set of contexts: per context the probability state (low 7 bits) and the more
// probable symbol (bit 7). All zero at creation.
class TqvCX {
public:
    explicit TqvCX(int ASize, int AIndex = 0) : FIndex(AIndex), FState(static_cast<size_t>(ASize), 0) {}

    void CX(int ASize, int AIndex)
    {
        FState.assign(static_cast<size_t>(ASize), 0);
        FIndex = AIndex;
    }
    int Getindex() const { return FIndex; }
    void Setindex(int AIndex) { FIndex = AIndex; }
    int Getcx() const { return FState[static_cast<size_t>(FIndex)] & 0x7F; }
    int Mps() const { return FState[static_cast<size_t>(FIndex)] >> 7; }
    int Size() const { return static_cast<int>(FState.size()); }
    uint8_t* Data() { return FState.data(); }

private:
    int FIndex;
    std::vector<uint8_t> FState;
};

class TqvArithmeticDecoder {
public:
    // Starts at the reader's current byte; the reader itself is not moved. Bytes past the end of
    // its window read as 0xFF.
    explicit TqvArithmeticDecoder(const TqvIOStream& AIis);

    // One bit in the current context of ACX.
    int Decode(TqvCX& ACX) { return DecodeBit(ACX.Data()[ACX.Getindex()]); }
    int DecodeBit(uint8_t& AState);

private:
    int ByteAt(int64_t APos) const { return APos < FEnd ? FData[APos] : 0xFF; }
    void ByteIn();

    std::shared_ptr<const Bytes> FKeep;
    const uint8_t* FData;
    int64_t FEnd;
    int64_t FPos;
    uint32_t Fa = 0;
    uint32_t Fc = 0;
    int Fct = 0;
};

class TqvArithmeticIntegerDecoder {
public:
    explicit TqvArithmeticIntegerDecoder(TqvArithmeticDecoder* Adecoder) : Fdecoder(Adecoder) {}

    // One integer (IAx procedure) or JBIG2OutOfBand; AcxIAX has 512 contexts.
    int64_t Decode(TqvCX& AcxIAX);
    // One symbol ID of AsymCodeLen bits (IAID procedure); AcxIAID has 2^AsymCodeLen contexts.
    // Lengths above 24 bits raise TqvJBIG2Exception.
    int DecodeIAID(TqvCX& AcxIAID, int AsymCodeLen);

    int Fprev = 1;

private:
    int DecodeWithPrev(TqvCX& ACX);
    TqvArithmeticDecoder* Fdecoder;  // not owned
};

} // namespace qv
