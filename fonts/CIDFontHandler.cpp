#include "fonts/CIDFontHandler.h"

#include <algorithm>

namespace qv {

using TqvFontEncoding = qvFontEngine::TqvFontEncoding;

TqvCIDFontHandler::~TqvCIDFontHandler() = default;

bool TqvCIDFontHandler::Check(TStream* AStream)
{
    FStream = AStream;
    TqvByteWindow Data = ReadWholeStream(AStream);
    if (Data.empty())
        return false;
    TqvByteArrayReader Reader(std::move(Data));
    bool IsCID = false;
    return Check(Reader, IsCID);
}

bool TqvCIDFontHandler::Check(TqvByteArrayReader& ApByteArr, bool& IsCID)
{
    const uint64_t Start = SkipFontSetHeader(ApByteArr, TqvType1CFFHandler::kMaxHeaderLines);
    if (!AcceptCFFHeader(ApByteArr.Window().data(), ApByteArr.Size(), Start))
        return false;
    auto Inner = std::make_unique<TqvType1CFFHandler>();
    Inner->SetIsCID(true);
    IsCID = true;
    if (!Inner->Check(ApByteArr))
        return false;
    FCIDLikeCFF = std::move(Inner);
    FNumGlyphs = FCIDLikeCFF->GetNumGlyphs();
    FUnits_per_em = FCIDLikeCFF->GetUnits_per_em();
    FAscender = FCIDLikeCFF->GetAscender();
    FDescender = FCIDLikeCFF->GetDescender();
    FFontBbox = FCIDLikeCFF->GetFontBbox();
    FSupportedEncodings = {TqvFontEncoding::None};
    return true;
}

TqvGlyphDrawingData* TqvCIDFontHandler::GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize,
                                                               int Adpi, TqvFontEncoding AEncoding)
{
    return FCIDLikeCFF ? FCIDLikeCFF->GetOutlineForGlyphName(AGlyphName, AFontsize, Adpi, AEncoding) : nullptr;
}

TqvGlyphDrawingData* TqvCIDFontHandler::GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                              TqvFontEncoding AEncoding)
{
    return FCIDLikeCFF ? FCIDLikeCFF->GetOutlineForCharCode(ACharCode, AFontsize, Adpi, AEncoding) : nullptr;
}

TqvGlyphDrawingData* TqvCIDFontHandler::GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                             TqvFontEncoding)
{
    if (!FCIDLikeCFF)
        return nullptr;
    const int G = FCIDLikeCFF->GlyphIndexOfKey(AGlyphId);
    return G < 0 ? nullptr : FCIDLikeCFF->GetOutlineForGlyphIndex(G, AFontsize, Adpi);
}

double TqvCIDFontHandler::GetAdvanceWidth(int ACID)
{
    if (!FCIDLikeCFF)
        return 0;
    const int G = FCIDLikeCFF->GlyphIndexOfKey(ACID);
    return G < 0 ? 0 : FCIDLikeCFF->GetAdvanceWidth(G);
}

std::map<int, std::string> TqvCIDFontHandler::GetGlyphIdNameDict()
{
    return FCIDLikeCFF ? FCIDLikeCFF->GetGlyphIdNameDict() : std::map<int, std::string>();
}

void TqvCIDFontHandler::Close()
{
    FCIDLikeCFF.reset();
}

std::map<std::string, std::string> TqvCIDFontHandler::GetAllProperties()
{
    return {{"Glyph Count", std::to_string(NumGlyphs())},
            {"FontName", FontName()},
            {"Units_per_em", std::to_string(Units_per_em())}};
}

} // namespace qv
