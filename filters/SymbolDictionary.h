// Symbol dictionary segments: symbols decoded in height classes, by generic coding, refinement
// or aggregation of earlier symbols, or as Huffman-coded collective bitmaps; then the exports.
#pragma once

#include <memory>
#include <vector>

#include "filters/GenericRefinementRegion.h"
#include "filters/GenericRegion.h"
#include "filters/TextRegion.h"

namespace qv {

class TqvSymbolDictionary : public TqvIDictionary {
public:
    void Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream) override;
    const std::vector<const TqvImageBitmap*>& GetDictionary() override;

    bool IsCodingContextRetained() const { return FIsCodingContextretained; }
    int64_t GetAmountOfExportSymbols() const { return FAmountOfExportSymbolss; }
    // The statistics kept for a later dictionary that reuses them (nullptr before decoding).
    TqvCX* GetGenericStats() { return FGB.get(); }
    TqvCX* GetRefinementStats() { return FGR.get(); }

private:
    void Decode();
    int64_t DecodeInteger(const TqvHuffmanTable* ATable, TqvCX* ACx);
    void DecodeCollectiveBitmap(int64_t ABmSize, int64_t ATotWidth, int64_t AHeight, int64_t AFirst,
                                const std::vector<int64_t>& AWidths);
    void DecodeRefinedSymbol(int64_t AWidth, int64_t AHeight);
    void DecodeAggregateSymbol(int64_t AWidth, int64_t AHeight, int64_t AInstances);
    void AddSymbol(std::unique_ptr<TqvImageBitmap> ASymbol);

    std::unique_ptr<TqvIOStream> FsubInputStream;
    TqvSegmentHeader* FSegmentHdr = nullptr;
    bool FIsHuffmanEncoded = false;
    bool FuserefinementAggregation = false;
    int FsdTemplate = 0;
    int Fsdrtemplate = 0;
    bool FIsCodingContextretained = false;
    bool FIsCodingContextUsed = false;
    int FsdHuffDecodeHieghtSelection = 0;
    int FsdHuffDecodeWidthSelection = 0;
    int FsdHuffBMSizeSelection = 0;
    int FsdHuffAggInstanceSelection = 0;
    TqvGenericParams FGenericParams;
    TqvRefinementParams FRefinementParams;
    int64_t FAmountOfExportSymbolss = 0;
    int64_t FAmountOfNewSymbolss = 0;
    int64_t FdataOffset = 0;

    std::vector<const TqvImageBitmap*> FImportSymbols;
    std::vector<std::unique_ptr<TqvImageBitmap>> FNewSymbols;
    std::vector<const TqvImageBitmap*> FsbSymbols;
    std::vector<const TqvImageBitmap*> FExportSymbols;
    bool FDecoded = false;
    int FsbSymCodeLen = 0;

    std::vector<std::unique_ptr<TqvHuffmanTable>> FUserTables;
    const TqvHuffmanTable* FdhTable = nullptr;
    const TqvHuffmanTable* FdwTable = nullptr;
    const TqvHuffmanTable* FbmSizeTable = nullptr;
    const TqvHuffmanTable* FaggInstTable = nullptr;

    std::unique_ptr<TqvArithmeticDecoder> FArithmeticDecoder;
    std::unique_ptr<TqvArithmeticIntegerDecoder> FiDecoder;
    std::unique_ptr<TqvCX> FGB;
    std::unique_ptr<TqvCX> FGR;
    TqvCX FcxIADH{512}, FcxIADW{512}, FcxIAAI{512}, FcxIAEX{512};
    std::unique_ptr<TqvTextContextStore> FTextContexts;  // aggregates and refinements
};

} // namespace qv
