// Text region decoding: instances of dictionary symbols placed strip by strip, optionally
// refined. Also drives the aggregate symbols of symbol dictionaries.
#pragma once

#include <memory>
#include <vector>

#include "filters/ArithmeticDecoder.h"
#include "filters/GenericRefinementRegion.h"
#include "filters/SegmentHeader.h"

namespace qv {

// The integer-decoder statistics of one text region decoding; a dictionary shares IAID, IARDX,
// IARDY and the refinement statistics with its aggregate symbols.
struct TqvTextContexts {
    TqvCX* IADT = nullptr;
    TqvCX* IAFS = nullptr;
    TqvCX* IADS = nullptr;
    TqvCX* IAIT = nullptr;
    TqvCX* IARI = nullptr;
    TqvCX* IARDW = nullptr;
    TqvCX* IARDH = nullptr;
    TqvCX* IARDX = nullptr;
    TqvCX* IARDY = nullptr;
    TqvCX* IAID = nullptr;
    TqvCX* GR = nullptr;
};

// Statistics owned together, for a text region segment or a dictionary's aggregates.
struct TqvTextContextStore {
    TqvCX IADT{512}, IAFS{512}, IADS{512}, IAIT{512}, IARI{512}, IARDW{512}, IARDH{512}, IARDX{512}, IARDY{512};
    TqvCX IAID{2};
    TqvCX GR{8192};
    TqvTextContexts All()
    {
        return {&IADT, &IAFS, &IADS, &IAIT, &IARI, &IARDW, &IARDH, &IARDX, &IARDY, &IAID, &GR};
    }
};

struct TqvTextParams {
    bool SBHUFF = false;
    bool SBREFINE = false;
    int64_t Width = 0;
    int64_t Height = 0;
    int64_t SBNUMINSTANCES = 0;
    int LOGSBSTRIPS = 0;
    const std::vector<const TqvImageBitmap*>* SBSYMS = nullptr;
    int SBSYMCODELEN = 0;
    int SBDEFPIXEL = 0;
    FCombinationOPerator SBCOMBOP = OROP;
    bool TRANSPOSED = false;
    int REFCORNER = 1;  // 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right
    int SBDSOFFSET = 0;
    TqvRefinementParams Refinement;
    // Huffman tables (SBHUFF); SymbolIDs nullptr reads SBSYMCODELEN plain bits.
    const TqvHuffmanTable* FS = nullptr;
    const TqvHuffmanTable* DS = nullptr;
    const TqvHuffmanTable* DT = nullptr;
    const TqvHuffmanTable* RDW = nullptr;
    const TqvHuffmanTable* RDH = nullptr;
    const TqvHuffmanTable* RDX = nullptr;
    const TqvHuffmanTable* RDY = nullptr;
    const TqvHuffmanTable* RSIZE = nullptr;
    const TqvHuffmanTable* SymbolIDs = nullptr;
};

class TqvTextRegion : public TqvIRegion {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    TqvImageBitmap* GetRegionBitmap() override;
    TqvRegionSegmentInformation* GetRegionInfo() override { return &FregionInfo; }

    // One text region decoding. AStream serves Huffman decoding (and the refinement data within
    // it); ADecoder and AIntDecoder arithmetic decoding (nullptr with SBHUFF).
    static std::unique_ptr<TqvImageBitmap> DecodeText(const TqvTextParams& AParams, TqvIOStream& AStream,
                                                      TqvArithmeticDecoder* ADecoder,
                                                      TqvArithmeticIntegerDecoder* AIntDecoder,
                                                      const TqvTextContexts& ACX);

    // Reads the symbol ID code lengths and builds the symbol ID table.
    static std::unique_ptr<TqvHuffmanTable> ReadSymbolIDTable(TqvIOStream& AStream, int64_t ANumSymbols);

private:
    std::unique_ptr<TqvIOStream> FsubInputStream;
    TqvSegmentHeader* FSegmentHdr = nullptr;
    TqvRegionSegmentInformation FregionInfo;
    TqvTextParams FParams;
    std::vector<const TqvImageBitmap*> FSymbols;
    std::vector<std::unique_ptr<TqvHuffmanTable>> FOwnTables;
    int64_t FdataOffset = 0;
    std::unique_ptr<TqvImageBitmap> FregionBitmap;
};

// The code table segments among AHeader's referred-to segments, in order, as Huffman tables.
std::vector<std::unique_ptr<TqvHuffmanTable>> ReferredCodeTables(TqvSegmentHeader* AHeader);

} // namespace qv
