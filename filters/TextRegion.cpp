#include "filters/TextRegion.h"

#include "filters/CodeTable.h"
#include "filters/SymbolDictionary.h"

namespace qv {

std::vector<std::unique_ptr<TqvHuffmanTable>> ReferredCodeTables(TqvSegmentHeader* AHeader)
{
    std::vector<std::unique_ptr<TqvHuffmanTable>> tables;
    if (!AHeader)
        return tables;
    for (TqvSegmentHeader* rt : AHeader->GetRTSegments())
        if (rt && rt->GetSegmentType() == 53)
            if (auto* table = dynamic_cast<TqvTable*>(rt->GetSegmentData()))
                tables.push_back(std::make_unique<TqvEncodedTable>(*table));
    return tables;
}

std::unique_ptr<TqvHuffmanTable> TqvTextRegion::ReadSymbolIDTable(TqvIOStream& AStream, int64_t ANumSymbols)
{
    std::vector<TqvCode> runCodes;
    for (int i = 0; i < 35; ++i) {
        if (AStream.AtEnd())
            throw TqvJBIG2Exception("symbol ID table cut short");
        runCodes.emplace_back(static_cast<int>(AStream.ReadBits(4)), 0, i, false);
    }
    TqvFixedSizeTable runTable(std::move(runCodes));
    std::vector<TqvCode> symbols;
    symbols.reserve(static_cast<size_t>(ANumSymbols));
    int prevLen = -1;
    auto add = [&](int64_t ACount, int ALen) {
        for (int64_t k = 0; k < ACount && static_cast<int64_t>(symbols.size()) < ANumSymbols; ++k)
            symbols.emplace_back(ALen, 0, static_cast<int64_t>(symbols.size()), false);
    };
    while (static_cast<int64_t>(symbols.size()) < ANumSymbols) {
        int64_t code = runTable.Decode(AStream);
        if (AStream.AtEnd() && code >= 32)
            throw TqvJBIG2Exception("symbol ID table cut short");
        if (code < 32) {
            add(1, static_cast<int>(code));
            prevLen = static_cast<int>(code);
        } else if (code == 32) {
            if (prevLen < 0)
                throw TqvJBIG2Exception("symbol ID table repeats nothing");
            add(3 + AStream.ReadBits(2), prevLen);
        } else if (code == 33) {
            add(3 + AStream.ReadBits(3), 0);
            prevLen = 0;
        } else {
            add(11 + AStream.ReadBits(7), 0);
            prevLen = 0;
        }
    }
    AStream.SkipBits();
    return std::make_unique<TqvFixedSizeTable>(std::move(symbols));
}

std::unique_ptr<TqvImageBitmap> TqvTextRegion::DecodeText(const TqvTextParams& P, TqvIOStream& AStream,
                                                          TqvArithmeticDecoder* ADecoder,
                                                          TqvArithmeticIntegerDecoder* AIntDecoder,
                                                          const TqvTextContexts& ACX)
{
    if (!P.SBHUFF && (!ADecoder || !AIntDecoder))
        throw TqvJBIG2Exception("no arithmetic decoder");
    auto bitmap = std::make_unique<TqvImageBitmap>(P.Width, P.Height);
    if (P.SBDEFPIXEL)
        bitmap->SetByteArray(0xFF);
    const std::vector<const TqvImageBitmap*> noSymbols;
    const std::vector<const TqvImageBitmap*>& syms = P.SBSYMS ? *P.SBSYMS : noSymbols;
    const int64_t strips = int64_t{1} << P.LOGSBSTRIPS;

    auto huff = [&AStream](const TqvHuffmanTable* ATable) {
        if (!ATable)
            throw TqvJBIG2Exception("missing code table");
        return ATable->Decode(AStream);
    };
    auto integer = [&](const TqvHuffmanTable* ATable, TqvCX* ACx) {
        if (P.SBHUFF)
            return huff(ATable);
        return AIntDecoder->Decode(*ACx);
    };
    auto value = [](int64_t V) {
        if (V == JBIG2OutOfBand)
            throw TqvJBIG2Exception("unexpected out-of-band value");
        return V;
    };

    int64_t stripT = -value(integer(P.DT, ACX.IADT)) * strips;
    int64_t firstS = 0;
    int64_t instances = 0;
    TqvCX ownGR(8192);
    TqvCX* gr = ACX.GR ? ACX.GR : &ownGR;
    while (instances < P.SBNUMINSTANCES) {
        stripT += value(integer(P.DT, ACX.IADT)) * strips;
        bool first = true;
        int64_t curS = 0;
        for (;;) {
            if (first) {
                firstS += value(integer(P.FS, ACX.IAFS));
                curS = firstS;
                first = false;
            } else {
                int64_t ids = integer(P.DS, ACX.IADS);
                if (ids == JBIG2OutOfBand)
                    break;
                curS += ids + P.SBDSOFFSET;
            }
            // Conforming data never has more instances than it declares.
            if (instances >= P.SBNUMINSTANCES)
                return bitmap;
            JBIG2Limits::Charge(16);
            int64_t curT = 0;
            if (strips > 1)
                curT = P.SBHUFF ? AStream.ReadBits(P.LOGSBSTRIPS) : value(AIntDecoder->Decode(*ACX.IAIT));
            int64_t t = stripT + curT;
            int64_t id;
            if (P.SBHUFF)
                id = P.SymbolIDs ? huff(P.SymbolIDs) : AStream.ReadBits(P.SBSYMCODELEN);
            else
                id = AIntDecoder->DecodeIAID(*ACX.IAID, P.SBSYMCODELEN);
            int ri = 0;
            if (P.SBREFINE)
                ri = P.SBHUFF ? AStream.ReadBit() : static_cast<int>(AIntDecoder->Decode(*ACX.IARI));
            const TqvImageBitmap* symbol =
                id >= 0 && id < static_cast<int64_t>(syms.size()) ? syms[static_cast<size_t>(id)] : nullptr;
            std::unique_ptr<TqvImageBitmap> refined;
            if (ri == 1) {
                int64_t rdw = value(integer(P.RDW, ACX.IARDW));
                int64_t rdh = value(integer(P.RDH, ACX.IARDH));
                int64_t rdx = value(integer(P.RDX, ACX.IARDX));
                int64_t rdy = value(integer(P.RDY, ACX.IARDY));
                if (!symbol)
                    throw TqvJBIG2Exception("no such symbol");
                int64_t w = symbol->GetWidth() + rdw, h = symbol->GetHeight() + rdh;
                int64_t dx = (rdw >> 1) + rdx, dy = (rdh >> 1) + rdy;
                if (P.SBHUFF) {
                    int64_t size = value(huff(P.RSIZE));
                    AStream.SkipBits();
                    int64_t start = AStream.GetStreamPos();
                    TqvIOStream data(AStream, AStream.GetOffset() + start, size);
                    TqvArithmeticDecoder decoder(data);
                    refined = TqvGenericRefinementRegion::DecodeRefinement(decoder, *gr, w, h, *symbol, dx, dy,
                                                                           P.Refinement);
                    AStream.SetStreamPos(start + size);
                } else {
                    refined = TqvGenericRefinementRegion::DecodeRefinement(*ADecoder, *gr, w, h, *symbol, dx, dy,
                                                                           P.Refinement);
                }
                symbol = refined.get();
            }
            if (symbol) {
                int64_t w = symbol->GetWidth(), h = symbol->GetHeight();
                bool right = P.REFCORNER == 2 || P.REFCORNER == 3;
                bool bottom = P.REFCORNER == 0 || P.REFCORNER == 2;
                if (!P.TRANSPOSED && right)
                    curS += w - 1;
                else if (P.TRANSPOSED && bottom)
                    curS += h - 1;
                int64_t s = curS;
                int64_t x = P.TRANSPOSED ? t : s;
                int64_t y = P.TRANSPOSED ? s : t;
                if (bottom)
                    y -= h - 1;
                if (right)
                    x -= w - 1;
                bitmap->Blit(*symbol, x, y, P.SBCOMBOP);
                if (!P.TRANSPOSED && !right)
                    curS += w - 1;
                else if (P.TRANSPOSED && !bottom)
                    curS += h - 1;
            }
            ++instances;
        }
    }
    return bitmap;
}

void TqvTextRegion::Init(TqvSegmentHeader* AHeader, std::unique_ptr<TqvIOStream> AIOStream)
{
    FSegmentHdr = AHeader;
    FsubInputStream = std::move(AIOStream);
    TqvIOStream& s = *FsubInputStream;
    FregionInfo.ParseHeader(s);
    int flags = s.ReadInt16();
    if (flags < 0)
        throw TqvJBIG2Exception("text region cut short");
    TqvTextParams& P = FParams;
    P.SBHUFF = flags & 1;
    P.SBREFINE = (flags >> 1) & 1;
    P.LOGSBSTRIPS = (flags >> 2) & 3;
    P.REFCORNER = (flags >> 4) & 3;
    P.TRANSPOSED = (flags >> 6) & 1;
    P.SBCOMBOP = TranslateCombinationOperator((flags >> 7) & 3);
    P.SBDEFPIXEL = (flags >> 9) & 1;
    P.SBDSOFFSET = (flags >> 10) & 0x1F;
    if (P.SBDSOFFSET > 15)
        P.SBDSOFFSET -= 32;
    P.Refinement.Template = (flags >> 15) & 1;
    int huffFlags = 0;
    if (P.SBHUFF)
        huffFlags = s.ReadInt16();
    if (P.SBREFINE && P.Refinement.Template == 0)
        for (int j = 0; j < 2; ++j) {
            P.Refinement.ATX[j] = static_cast<int8_t>(s.Read());
            P.Refinement.ATY[j] = static_cast<int8_t>(s.Read());
        }
    P.SBNUMINSTANCES = s.ReadInt32();
    if (P.SBNUMINSTANCES < 0)
        throw TqvJBIG2Exception("text region cut short");
    P.Width = FregionInfo.FbitmapWidth;
    P.Height = FregionInfo.FbitmapHeight;

    for (TqvSegmentHeader* rt : AHeader ? AHeader->GetRTSegments() : std::vector<TqvSegmentHeader*>{}) {
        if (!rt || rt->GetSegmentType() != 0)
            continue;
        TqvJBIG2NestingGuard guard;
        if (auto* dict = dynamic_cast<TqvIDictionary*>(rt->GetSegmentData())) {
            const auto& exported = dict->GetDictionary();
            if (static_cast<int64_t>(FSymbols.size() + exported.size()) > JBIG2Limits::MaxSymbols)
                throw TqvJBIG2Exception("too many symbols");
            FSymbols.insert(FSymbols.end(), exported.begin(), exported.end());
        }
    }
    P.SBSYMS = &FSymbols;

    if (P.SBHUFF) {
        auto user = ReferredCodeTables(AHeader);
        size_t nextUser = 0;
        auto pick = [&](int ASelection, std::initializer_list<int> AStandard) -> const TqvHuffmanTable* {
            if (ASelection < static_cast<int>(AStandard.size()))
                return &TqvStandardTables::GetTable(AStandard.begin()[ASelection]);
            if (nextUser >= user.size())
                throw TqvJBIG2Exception("missing code table");
            FOwnTables.push_back(std::move(user[nextUser++]));
            return FOwnTables.back().get();
        };
        P.FS = pick(huffFlags & 3, {6, 7});
        P.DS = pick((huffFlags >> 2) & 3, {8, 9, 10});
        P.DT = pick((huffFlags >> 4) & 3, {11, 12, 13});
        if (P.SBREFINE) {
            P.RDW = pick((huffFlags >> 6) & 3, {14, 15});
            P.RDH = pick((huffFlags >> 8) & 3, {14, 15});
            P.RDX = pick((huffFlags >> 10) & 3, {14, 15});
            P.RDY = pick((huffFlags >> 12) & 3, {14, 15});
            P.RSIZE = pick((huffFlags >> 14) & 1, {1});
        }
        FOwnTables.push_back(ReadSymbolIDTable(s, static_cast<int64_t>(FSymbols.size())));
        P.SymbolIDs = FOwnTables.back().get();
    } else {
        int len = 0;
        while ((int64_t{1} << len) < static_cast<int64_t>(FSymbols.size()))
            ++len;
        P.SBSYMCODELEN = len;
    }
    FdataOffset = s.GetStreamPos();
}

TqvImageBitmap* TqvTextRegion::GetRegionBitmap()
{
    if (FregionBitmap)
        return FregionBitmap.get();
    TqvIOStream& s = *FsubInputStream;
    s.SetStreamPos(FdataOffset);
    if (FParams.SBHUFF) {
        TqvTextContexts none;
        FregionBitmap = DecodeText(FParams, s, nullptr, nullptr, none);
    } else {
        TqvArithmeticDecoder decoder(s);
        TqvArithmeticIntegerDecoder intDecoder(&decoder);
        auto store = std::make_unique<TqvTextContextStore>();
        store->IAID.CX(1 << FParams.SBSYMCODELEN, 0);
        FregionBitmap = DecodeText(FParams, s, &decoder, &intDecoder, store->All());
    }
    return FregionBitmap.get();
}

} // namespace qv
