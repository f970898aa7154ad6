#include "filters/SymbolDictionary.h"

#include "filters/MMRDecompressor.h"

namespace qv {

namespace {

int CodeLength(int64_t ACount)
{
    int len = 0;
    while ((int64_t{1} << len) < ACount)
        ++len;
    return len;
}

int64_t NotOOB(int64_t V)
{
    if (V == JBIG2OutOfBand)
        throw TqvJBIG2Exception("unexpected out-of-band value");
    return V;
}

} // namespace

void TqvSymbolDictionary::Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream)
{
    FSegmentHdr = AHeader;
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    int flags = s.ReadInt16();
    if (flags < 0)
        throw TqvJBIG2Exception("symbol dictionary cut short");
    FIsHuffmanEncoded = flags & 1;
    FuserefinementAggregation = (flags >> 1) & 1;
    FsdHuffDecodeHieghtSelection = (flags >> 2) & 3;
    FsdHuffDecodeWidthSelection = (flags >> 4) & 3;
    FsdHuffBMSizeSelection = (flags >> 6) & 1;
    FsdHuffAggInstanceSelection = (flags >> 7) & 1;
    FIsCodingContextUsed = (flags >> 8) & 1;
    FIsCodingContextretained = (flags >> 9) & 1;
    FsdTemplate = (flags >> 10) & 3;
    Fsdrtemplate = (flags >> 12) & 1;
    if (!FIsHuffmanEncoded) {
        int count = FsdTemplate == 0 ? 4 : 1;
        for (int j = 0; j < count; ++j) {
            FGenericParams.ATX[j] = static_cast<int8_t>(s.Read());
            FGenericParams.ATY[j] = static_cast<int8_t>(s.Read());
        }
    }
    FGenericParams.Template = FsdTemplate;
    FRefinementParams.Template = Fsdrtemplate;
    if (FuserefinementAggregation && Fsdrtemplate == 0)
        for (int j = 0; j < 2; ++j) {
            FRefinementParams.ATX[j] = static_cast<int8_t>(s.Read());
            FRefinementParams.ATY[j] = static_cast<int8_t>(s.Read());
        }
    FAmountOfExportSymbolss = s.ReadInt32();
    FAmountOfNewSymbolss = s.ReadInt32();
    if (FAmountOfNewSymbolss < 0 || FAmountOfExportSymbolss < 0)
        throw TqvJBIG2Exception("symbol dictionary cut short");
    if (FAmountOfNewSymbolss > JBIG2Limits::MaxSymbols || FAmountOfExportSymbolss > JBIG2Limits::MaxSymbols)
        throw TqvJBIG2Exception("too many symbols");
    FdataOffset = s.GetStreamPos();
}

const std::vector<const TqvImageBitmap*>& TqvSymbolDictionary::GetDictionary()
{
    if (!FDecoded) {
        FDecoded = true;
        Decode();
    }
    return FExportSymbols;
}

int64_t TqvSymbolDictionary::DecodeInteger(const TqvHuffmanTable* ATable, TqvCX* ACx)
{
    if (FIsHuffmanEncoded) {
        if (!ATable)
            throw TqvJBIG2Exception("missing code table");
        return ATable->Decode(*FsubInputStream);
    }
    return FiDecoder->Decode(*ACx);
}

void TqvSymbolDictionary::AddSymbol(std::unique_ptr<TqvImageBitmap> ASymbol)
{
    FsbSymbols.push_back(ASymbol.get());
    FNewSymbols.push_back(std::move(ASymbol));
}

void TqvSymbolDictionary::Decode()
{
    TqvIOStream& s = *FsubInputStream;
    // Imports: the exports of the referred-to dictionaries, in order.
    TqvSymbolDictionary* lastDictionary = nullptr;
    if (FSegmentHdr)
        for (TqvSegmentHeader* rt : FSegmentHdr->GetRTSegments()) {
            if (!rt || rt->GetSegmentType() != 0)
                continue;
            TqvJBIG2NestingGuard guard;
            auto* dict = dynamic_cast<TqvSymbolDictionary*>(rt->GetSegmentData());
            if (!dict)
                continue;
            const auto& exported = dict->GetDictionary();
            if (static_cast<int64_t>(FImportSymbols.size() + exported.size()) > JBIG2Limits::MaxSymbols)
                throw TqvJBIG2Exception("too many symbols");
            FImportSymbols.insert(FImportSymbols.end(), exported.begin(), exported.end());
            lastDictionary = dict;
        }
    const int64_t numIn = static_cast<int64_t>(FImportSymbols.size());
    const int64_t numNew = FAmountOfNewSymbolss;

    FGB = std::make_unique<TqvCX>(65536);
    FGR = std::make_unique<TqvCX>(8192);
    if (FIsCodingContextUsed && lastDictionary && lastDictionary->IsCodingContextRetained()) {
        if (TqvCX* gb = lastDictionary->GetGenericStats())
            *FGB = *gb;
        if (TqvCX* gr = lastDictionary->GetRefinementStats())
            *FGR = *gr;
    }

    if (FIsHuffmanEncoded) {
        FUserTables = ReferredCodeTables(FSegmentHdr);
        size_t nextUser = 0;
        auto pick = [&](int ASelection, std::initializer_list<int> AStandard) -> const TqvHuffmanTable* {
            if (ASelection < static_cast<int>(AStandard.size()))
                return &TqvStandardTables::GetTable(AStandard.begin()[ASelection]);
            if (ASelection != 3 && AStandard.size() != 1)
                throw TqvJBIG2Exception("bad table selection");
            if (nextUser >= FUserTables.size())
                throw TqvJBIG2Exception("missing code table");
            return FUserTables[nextUser++].get();
        };
        FdhTable = pick(FsdHuffDecodeHieghtSelection, {4, 5});
        FdwTable = pick(FsdHuffDecodeWidthSelection, {2, 3});
        FbmSizeTable = pick(FsdHuffBMSizeSelection, {1});
        FaggInstTable = pick(FsdHuffAggInstanceSelection, {1});
    }

    s.SetStreamPos(FdataOffset);
    if (!FIsHuffmanEncoded) {
        FArithmeticDecoder = std::make_unique<TqvArithmeticDecoder>(s);
        FiDecoder = std::make_unique<TqvArithmeticIntegerDecoder>(FArithmeticDecoder.get());
    }
    if (FuserefinementAggregation) {
        FsbSymCodeLen = CodeLength(numIn + numNew);
        if (FIsHuffmanEncoded && FsbSymCodeLen < 1)
            FsbSymCodeLen = 1;
        FTextContexts = std::make_unique<TqvTextContextStore>();
        FTextContexts->IAID.CX(1 << FsbSymCodeLen, 0);
    }

    FsbSymbols = FImportSymbols;
    int64_t hcHeight = 0;
    while (static_cast<int64_t>(FNewSymbols.size()) < numNew) {
        JBIG2Limits::Charge(16);  // empty height classes cost work too
        hcHeight += NotOOB(DecodeInteger(FdhTable, &FcxIADH));
        if (hcHeight < 0 || hcHeight > INT32_MAX)
            throw TqvJBIG2Exception("bad symbol height");
        int64_t symWidth = 0, totWidth = 0;
        int64_t first = static_cast<int64_t>(FNewSymbols.size());
        std::vector<int64_t> widths;
        for (;;) {
            int64_t dw = DecodeInteger(FdwTable, &FcxIADW);
            if (dw == JBIG2OutOfBand)
                break;
            if (static_cast<int64_t>(FNewSymbols.size() + widths.size()) >= numNew)
                throw TqvJBIG2Exception("more symbols than declared");
            symWidth += dw;
            totWidth += symWidth;
            if (symWidth < 0 || symWidth > INT32_MAX || totWidth > INT32_MAX)
                throw TqvJBIG2Exception("bad symbol width");
            JBIG2Limits::Charge(16);
            if (!FIsHuffmanEncoded && !FuserefinementAggregation) {
                AddSymbol(TqvGenericRegion::DecodeArithmetic(*FArithmeticDecoder, *FGB, symWidth, hcHeight,
                                                             FGenericParams));
            } else if (FuserefinementAggregation) {
                int64_t instances = NotOOB(DecodeInteger(FaggInstTable, &FcxIAAI));
                if (instances > 1)
                    DecodeAggregateSymbol(symWidth, hcHeight, instances);
                else if (instances == 1)
                    DecodeRefinedSymbol(symWidth, hcHeight);
                else
                    AddSymbol(std::make_unique<TqvImageBitmap>(0, 0));
            } else {
                widths.push_back(symWidth);
            }
        }
        if (FIsHuffmanEncoded && !FuserefinementAggregation) {
            int64_t bmSize = NotOOB(DecodeInteger(FbmSizeTable, nullptr));
            s.SkipBits();
            DecodeCollectiveBitmap(bmSize, totWidth, hcHeight, first, widths);
        }
    }

    // Export flags: alternate runs of symbols not exported and exported.
    const int64_t total = numIn + numNew;
    std::vector<bool> exported(static_cast<size_t>(total), false);
    int64_t index = 0, runCount = 0;
    bool flag = false;
    while (index < total) {
        // Runs of 0 only make sense one at a time; endless ones come from damaged data.
        if (++runCount > 2 * total + 2)
            throw TqvJBIG2Exception("bad export runs");
        int64_t run = FIsHuffmanEncoded ? TqvStandardTables::GetTable(1).Decode(s) : FiDecoder->Decode(FcxIAEX);
        if (run == JBIG2OutOfBand || run < 0 || run > total - index)
            throw TqvJBIG2Exception("bad export run");
        for (int64_t k = 0; k < run; ++k)
            exported[static_cast<size_t>(index + k)] = flag;
        index += run;
        flag = !flag;
        JBIG2Limits::Charge(1);
    }
    for (int64_t i = 0; i < total; ++i)
        if (exported[static_cast<size_t>(i)])
            FExportSymbols.push_back(i < numIn ? FImportSymbols[static_cast<size_t>(i)]
                                               : FNewSymbols[static_cast<size_t>(i - numIn)].get());
    if (!FIsCodingContextretained) {
        FGB.reset();
        FGR.reset();
    }
}

void TqvSymbolDictionary::DecodeCollectiveBitmap(int64_t ABmSize, int64_t ATotWidth, int64_t AHeight, int64_t AFirst,
                                                 const std::vector<int64_t>& AWidths)
{
    TqvIOStream& s = *FsubInputStream;
    std::unique_ptr<TqvImageBitmap> collective;
    if (ABmSize == 0) {
        collective = std::make_unique<TqvImageBitmap>(ATotWidth, AHeight);
        for (int y = 0; y < collective->GetHeight(); ++y) {
            uint8_t* row = collective->Row(y);
            for (int b = 0; b < collective->GetRowStride(); ++b) {
                int v = s.Read();
                if (v < 0)
                    throw TqvJBIG2Exception("collective bitmap cut short");
                row[b] = static_cast<uint8_t>(v);
            }
        }
        collective->ClearPadding();
    } else {
        if (ABmSize < 0)
            throw TqvJBIG2Exception("bad bitmap size");
        int64_t start = s.GetStreamPos();
        TqvIOStream data(s, s.GetOffset() + start, ABmSize);
        if (ATotWidth > INT32_MAX || AHeight > INT32_MAX)
            throw TqvJBIG2Exception("bitmap too large");
        TqvMMRDecompressor mmr(static_cast<int>(ATotWidth), static_cast<int>(AHeight), data);
        collective = mmr.Uncompress();
        s.SetStreamPos(start + ABmSize);
    }
    int64_t x = 0;
    (void)AFirst;
    for (int64_t w : AWidths) {
        AddSymbol(collective->GetRegionOfInterest(x, 0, x + w, AHeight));
        x += w;
    }
}

void TqvSymbolDictionary::DecodeRefinedSymbol(int64_t AWidth, int64_t AHeight)
{
    TqvIOStream& s = *FsubInputStream;
    TqvTextContextStore& cx = *FTextContexts;
    int64_t id, rdx, rdy;
    if (FIsHuffmanEncoded) {
        id = s.ReadBits(FsbSymCodeLen);
        rdx = NotOOB(TqvStandardTables::GetTable(15).Decode(s));
        rdy = NotOOB(TqvStandardTables::GetTable(15).Decode(s));
        int64_t bmSize = NotOOB(TqvStandardTables::GetTable(1).Decode(s));
        s.SkipBits();
        if (id < 0 || id >= static_cast<int64_t>(FsbSymbols.size()))
            throw TqvJBIG2Exception("no such symbol");
        int64_t start = s.GetStreamPos();
        TqvIOStream data(s, s.GetOffset() + start, bmSize);
        TqvArithmeticDecoder decoder(data);
        AddSymbol(TqvGenericRefinementRegion::DecodeRefinement(decoder, *FGR, AWidth, AHeight,
                                                               *FsbSymbols[static_cast<size_t>(id)], rdx, rdy,
                                                               FRefinementParams));
        s.SetStreamPos(start + bmSize);
        return;
    }
    id = FiDecoder->DecodeIAID(cx.IAID, FsbSymCodeLen);
    rdx = NotOOB(FiDecoder->Decode(cx.IARDX));
    rdy = NotOOB(FiDecoder->Decode(cx.IARDY));
    if (id < 0 || id >= static_cast<int64_t>(FsbSymbols.size()))
        throw TqvJBIG2Exception("no such symbol");
    AddSymbol(TqvGenericRefinementRegion::DecodeRefinement(*FArithmeticDecoder, *FGR, AWidth, AHeight,
                                                           *FsbSymbols[static_cast<size_t>(id)], rdx, rdy,
                                                           FRefinementParams));
}

void TqvSymbolDictionary::DecodeAggregateSymbol(int64_t AWidth, int64_t AHeight, int64_t AInstances)
{
    TqvTextParams p;
    p.SBHUFF = FIsHuffmanEncoded;
    p.SBREFINE = true;
    p.Width = AWidth;
    p.Height = AHeight;
    p.SBNUMINSTANCES = AInstances;
    p.LOGSBSTRIPS = 0;
    p.SBSYMS = &FsbSymbols;
    p.SBSYMCODELEN = FsbSymCodeLen;
    p.SBDEFPIXEL = 0;
    p.SBCOMBOP = OROP;
    p.TRANSPOSED = false;
    p.REFCORNER = 1;
    p.SBDSOFFSET = 0;
    p.Refinement = FRefinementParams;
    if (FIsHuffmanEncoded) {
        p.FS = &TqvStandardTables::GetTable(6);
        p.DS = &TqvStandardTables::GetTable(8);
        p.DT = &TqvStandardTables::GetTable(11);
        p.RDW = p.RDH = p.RDX = p.RDY = &TqvStandardTables::GetTable(15);
        p.RSIZE = &TqvStandardTables::GetTable(1);
    }
    TqvTextContexts cx = FTextContexts->All();
    cx.GR = FGR.get();
    AddSymbol(TqvTextRegion::DecodeText(p, *FsubInputStream, FArithmeticDecoder.get(), FiDecoder.get(), cx));
}

} // namespace qv
