// Inflater for zlib-format data (RFC 1950 framing around RFC 1951 blocks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DecodeIntf.h"
#include "core/FilterStream.h"
#include "core/Stream.h"
#include "filters/Predictor.h"

namespace qv {

class TqvMemoryStream;
class TqvFileStream;

// One entry of a decoding table, looked up by the next input bits (least significant first).
struct TqvFlateCode {
    uint16_t value = 0;  // literal or symbol, base length or distance, or offset of a second-level table
    uint8_t length = 0;  // bits the code takes (0 = no code); for a link, the first-level bits
    uint8_t op = 0;      // kind in the high nibble; extra bits or second-level bits in the low nibble
};

// A Huffman decoding table: a first level indexed by rootBits input bits, with second-level
// tables behind link entries for the codes longer than rootBits.
struct TqvFlateHuffManTab {
    std::vector<TqvFlateCode> codes;
    int maxLen = 0;
    int rootBits = 0;
};

class TqvFlateDecode : public TqvDecode {
public:
    // APredictor 1 means no prediction; any other value asks for a predictor over FlateStream,
    // dropped again when its parameters are unusable.
    TqvFlateDecode(TqvFilterStream* FlateStream, TqvStream* AStream, int APredictor, int AColumns, int AColors,
                   int ABits);
    ~TqvFlateDecode() override;

    int LookChar() override { return FStreamPred ? FStreamPred->LookChar() : LookRaw(); }
    int GetChar() override { return FStreamPred ? FStreamPred->ReadChar() : ReadRawChar(); }
    int ReadRawChar() override
    {
        if (FNext == FEnd && !Refill())
            return -1;
        return *FNext++;
    }
    // Restarts decoding from the start of the source (and the predictor from its first row).
    void Reset() override;
    // The window and tables go back at once, also when the data was not read to its end.
    void Close() override;

    // Block form of GetChar: up to Count bytes after prediction; answers the number delivered.
    uint64_t Read(uint8_t* Dst, uint64_t Count);
    // Block form of ReadRawChar.
    uint64_t ReadRaw(uint8_t* Dst, uint64_t Count);

    bool HasPredictor() const { return FStreamPred != nullptr; }
    // Decoding holds its window and tables; for tests (both go once the data is delivered).
    bool HoldsBuffers() const { return FBuffer != nullptr || FDynamic != nullptr; }

    // Window geometry: 32 KB of history, then room to decode ahead in large pieces.
    static constexpr uint32_t kWindowSize = 32768;
    static constexpr uint32_t kFillLimit = kWindowSize + 65536;
    static constexpr uint32_t kBufferSize = kFillLimit + 258 + 16;
    // Input read at once from a file window.
    static constexpr uint32_t kInBlockSize = 65536;

private:
    int LookRaw()
    {
        if (FNext == FEnd && !Refill())
            return -1;
        return *FNext;
    }
    bool Refill();
    // Gives the buffer back to the thread's kept ones (or frees it) and drops the code tables.
    void ReleaseBuffer();
    void ReadSome();
    void BeginInput();
    void EndInput();
    void Stop();
    bool FetchByte();
    int GetBits(int n);
    int GetCode(const TqvFlateHuffManTab& Table);
    bool StartBlock();
    bool ReadDynamicCodes();
    void CopyStored(uint32_t& Out);
    void DecodeCodes(uint32_t& Out);

    TqvStream* FStream;
    // A memory window is read in place (FIn..FInEnd) and its position set to what was taken. A
    // bounded window of the file is read in blocks into FInBlock (FIn..FInEnd), ahead of what
    // decoding takes: nothing reads such a window after its filter. Any other source is read
    // with GetChar, one byte at a time as bits are needed.
    TqvMemoryStream* FMemSource;
    TqvFileStream* FFileSource = nullptr;
    std::unique_ptr<uint8_t[]> FInBlock;
    uint32_t FInBlockSize = 0;
    const uint8_t* FInBase = nullptr;
    const uint8_t* FIn = nullptr;
    const uint8_t* FInEnd = nullptr;
    std::unique_ptr<uint8_t[]> FBuffer;  // history, then the bytes not yet delivered
    const uint8_t* FNext = nullptr;      // next byte to deliver
    const uint8_t* FEnd = nullptr;       // end of the bytes ready to deliver
    uint64_t FCodeBuffer = 0;            // bit buffer, least significant bit first; bits above FCodeSize are 0
    int FCodeSize = 0;
    // A dynamic block's codes, taken while such a block is decoded: a document keeps every
    // stream it has parsed, most of them never or no longer being read.
    struct TDynamicCodes {
        TqvFlateHuffManTab Lit, Dist;
    };
    std::unique_ptr<TDynamicCodes> FDynamic;
    const TqvFlateHuffManTab* FLit = nullptr;  // tables of the current block: own or fixed
    const TqvFlateHuffManTab* FDist = nullptr;
    bool FCompressedBlock = false;
    uint32_t FBlockLength = 0;
    bool FEndOfBlock = true;
    bool FEof = true;           // the final block has begun, or decoding has stopped
    bool FSourceEnded = false;  // the source answered -1: further bits are zero padding
    std::unique_ptr<TqvStreamPredictor> FStreamPred;
};

} // namespace qv
