// JPEG decoder behind DCTDecode streams: baseline, extended sequential and progressive Huffman
// coding, 8-bit samples, one to four components. Samples come out pixel by pixel, components
// interleaved, rows from the top.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/DecodeIntf.h"
#include "core/MemoryStream.h"
#include "core/Stream.h"
#include "platform/base/RtlStreams.h"

namespace qv {

struct DCTScanInfo {
    std::array<bool, 4> Comp{};    // frame component takes part in this scan
    int NumComps = 0;
    std::array<int, 4> CompIndex{}; // frame component of each scan component, in scan order
    std::array<int, 4> dcHuffTable{};
    std::array<int, 4> acHuffTable{};
    int FirstCoeff = 0;
    int LastCoeff = 63;
    int Ah = 0;
    int AL = 0;
};

// Canonical Huffman table. Codes up to FastBits long are found in one lookup.
struct DCTHuffTable {
    static constexpr int FastBits = 9;
    bool Defined = false;
    std::array<int, 17> FirstSym{};  // index of the first symbol of each code length
    std::array<int, 17> FirstCode{}; // first code of each code length
    std::array<int, 17> NumCodes{};  // codes of each length
    std::array<uint8_t, 256> Sym{};
    // (length << 8 | symbol) by the next FastBits bits; 0 when the code is longer
    std::array<uint16_t, 1 << FastBits> Fast{};
    // For AC tables: a code and its amplitude bits that fit in FastBits together, as
    // (value << 8 | run << 4 | total length); 0 when they do not fit
    std::array<int32_t, 1 << FastBits> FastAC{};
};

struct DCTCompInfo {
    int Id = 0;
    int HSample = 1;
    int VSample = 1;
    int QuantTable = 0;
    int PrevDC = 0;
    // blocks of this component in one MCU row of the padded frame
    int BlocksPerLine = 0;
    int BlockRows = 0;
};

class TqvDCTDecode : public TqvDecode {
public:
    // AColorXForm is /ColorTransform: -1 when absent, 0 for no transform, other values transform.
    TqvDCTDecode(TqvStream* AStream, int AColorXForm);
    ~TqvDCTDecode() override;

    int LookChar() override { return LookCharInline(); }
    int GetChar() override { return GetCharInline(); }
    int64_t GetPosition() override;
    void Reset() override;

    // Empties the row buffers; the data ends until the next Reset.
    void Close() override;
    void GetDecodedStream(TStream* /*AOutStream*/) {}

    // The byte operations without a virtual call, for the filter stream.
    int LookCharInline()
    {
        if (FOutPos < FOutEnd || Refill())
            return *FOutPos;
        return -1;
    }
    int GetCharInline()
    {
        if (FOutPos < FOutEnd || Refill())
            return *FOutPos++;
        return -1;
    }

    // Copies up to Count decoded bytes into Dest; answers how many.
    uint64_t ReadBlock(uint8_t* Dest, uint64_t Count);

    // Samples at 1/2^Shift of the frame's size each way (Shift 0 to 3, rounded up), each the mean
    // of the samples it stands for, as far as the transform's rounding goes: the inverse
    // transform is evaluated over fewer points. Takes effect at the next Reset.
    // Frames whose components are subsampled by other than powers of two keep the full size.
    void SetScale(int Shift) { FScaleParam = Shift < 0 ? 0 : (Shift > 3 ? 3 : Shift); }

    // Image geometry once Reset has read the header (0 after a bad header): the frame's, and
    // the rows and columns delivered at the scale in force.
    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    int GetOutputWidth() const { return FOutWidth; }
    int GetOutputHeight() const { return FOutHeight; }
    int GetNumComps() const { return FNumComps; }
    bool IsProgressive() const { return FProgressive; }
    int GetColorTransform() const { return FColorXForm; }

    // Inverse DCT of one dequantised 8x8 block (natural order) into samples.
    static void InverseDCT(int32_t* Block, uint8_t* Out, int Stride);

    // Frames whose coefficient buffers would exceed this many coefficients are refused.
    static constexpr uint64_t MaxFrameCoefficients = uint64_t(1) << 27;

private:
    enum class HeaderResult { Scan, Failure };

    // header
    HeaderResult ReadHeader();
    int ReadMarker();
    int ReadByte();
    int Read16();
    bool ReadBytes(uint8_t* Dest, int Count);
    bool SkipBytes(int Count);
    bool ReadFrameHeader(int Length, bool Progressive);
    bool ReadHuffmanTables(int Length);
    bool ReadQuantTables(int Length);
    bool ReadScanHeader(int Length);
    bool ReadAdobeMarker(int Length);
    bool ReadJFIFMarker(int Length);
    bool ScanTablesDefined() const;

    // entropy-coded data
    void FillBits();
    int DecodeHuffman(const DCTHuffTable& Table);
    int ReadBits(int Count);
    int ReadBit();
    void Restart();
    bool CheckRestart();

    // -1 on failure, else whether any AC coefficient was set (0 or 1)
    int DecodeBlockSeq(int ScanComp, int32_t* Coefs, const uint16_t* Quant);
    bool DecodeBlockProg(int ScanComp, int16_t* Coefs);
    bool DecodeDCFirst(int ScanComp, int16_t* Coefs);
    bool DecodeDCRefine(int16_t* Coefs);
    bool DecodeACFirst(int ScanComp, int16_t* Coefs);
    bool DecodeACRefine(int ScanComp, int16_t* Coefs);

    // frame-buffer decoding (progressive or non-interleaved)
    bool AllocFrameBuffers();
    void ReadScans();
    bool ReadScan();
    // The block's coefficients; its row of blocks is taken on (zero) when not reached before.
    int16_t* BlockAt(int Comp, int BlockX, int BlockY);
    // Some scan reached a block of this MCU row.
    bool FrameRowReached(int Row) const;

    // output
    // One block's samples of component Comp (FCompNx x FCompNy) from dequantised coefficients,
    // at Out with Stride; AnyAC false when only the DC coefficient is set.
    void BlockSamples(int Comp, const int32_t* Coefs, bool AnyAC, uint8_t* Out, int Stride) const;
    bool AllocRowBuffers();
    bool DecodeMCURow();
    void TransformMCURow();
    void EmitRows();
    bool Refill();
    bool Produce();
    void Start();
    void EndOfData();

    // source bytes
    void BeginInput();
    void EndInput();
    int NextByte()
    {
        if (FMemSource)
            return FIn < FInEnd ? *FIn++ : -1;
        return FStream->GetChar();
    }
    int PeekByte()
    {
        if (FMemSource)
            return FIn < FInEnd ? *FIn : -1;
        return FStream->LookChar();
    }

    TqvStream* FStream;
    TqvMemoryStream* FMemSource; // when the source is a memory window, read in place
    const uint8_t* FInBase = nullptr;
    const uint8_t* FIn = nullptr;
    const uint8_t* FInEnd = nullptr;
    int FColorXFormParam;

    int FScaleParam = 0;
    // In force since the last Reset: the scale, the side of a block's samples (8 >> shift), and
    // the size delivered.
    int FScale = 0;
    int FBlock = 8;
    int FOutWidth = 0;
    int FOutHeight = 0;
    int FOutMCUHeight = 0;
    // Samples of one block of each component each way: FBlock, or more for a subsampled one.
    std::array<int, 4> FCompNx{8, 8, 8, 8};
    std::array<int, 4> FCompNy{8, 8, 8, 8};

    bool FProgressive = false;
    bool FInterleaved = false;
    bool FGotFrame = false;
    int FWidth = 0;
    int FHeight = 0;
    int FMCUWidth = 0;
    int FMCUHeight = 0;
    int FBufWidth = 0;
    int FBufHeight = 0;
    int FMCUsPerLine = 0;
    int FMCURows = 0;
    int FMaxH = 1;
    int FMaxV = 1;
    std::array<DCTCompInfo, 4> FCompInfo{};
    DCTScanInfo FScanInfo;
    int FNumComps = 0;
    int FColorXForm = -1;
    bool FGotJFIFMarker = false;
    bool FGotAdobeMarker = false;
    int FRestartInterval = 0;
    std::array<std::array<uint16_t, 64>, 4> FQuantTables{};
    std::array<bool, 4> FQuantDefined{};
    int FNumQuantTables = 0;
    std::array<DCTHuffTable, 4> FdcHuffTables{};
    std::array<DCTHuffTable, 4> FacHuffTables{};
    int FNumDCHuffTables = 0;
    int FNumACHuffTables = 0;

    // One MCU row of samples per component, at the component's own resolution.
    std::array<std::vector<uint8_t>, 4> FRowBuf;
    std::array<int, 4> FRowStride{};
    // Coefficients of the whole frame per component, blocks in raster order, natural order inside.
    std::array<std::vector<int16_t>, 4> FFrameBuf;

    // Decoded bytes of the current MCU row, interleaved, served by GetChar.
    std::vector<uint8_t> FOutBuf;
    const uint8_t* FOutPos = nullptr;
    const uint8_t* FOutEnd = nullptr;
    std::vector<uint8_t> FLineBuf; // one upsampled line per component

    int FY = 0;      // rows delivered or queued
    int FMCURow = 0; // next MCU row to produce
    int FRestartCtr = 0;
    int FRestartMarker = 0xD0;
    int FEobRun = 0;
    bool FNeedReset = true;
    bool FDone = true;

    // bit buffer: valid bits are the top FInputBits bits of FInputBuf
    uint64_t FInputBuf = 0;
    int FInputBits = 0;
    bool FMarkerHit = false; // an FF and a marker code follow the data; the FF is taken
};

} // namespace qv
