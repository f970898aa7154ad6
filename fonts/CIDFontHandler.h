// Handler of CID-keyed CFF font programs: an inner CFF handler with CID-keyed data accepted does
// the parsing; glyphs are asked for by CID.
#pragma once

#include <memory>

#include "fonts/CFFHandler.h"

namespace qv {

class TqvCIDFontHandler : public TqvBaseFontHandler {
public:
    TqvCIDFontHandler() = default;
    ~TqvCIDFontHandler() override;

    TqvFontType GetFontType() override { return TqvFontType::ftType1; }
    bool Check(TStream* AStream) override;
    // IsCID is set when the data was handed to the inner parser.
    bool Check(TqvByteArrayReader& ApByteArr, bool& IsCID);
    TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize, int Adpi,
                                                qvFontEngine::TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                               qvFontEngine::TqvFontEncoding AEncoding) override;
    // AGlyphId is the CID; nullptr when the charset has no glyph for it.
    TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                              qvFontEngine::TqvFontEncoding AEncoding) override;
    bool IsCharCodeAvailable(int, qvFontEngine::TqvFontEncoding) override { return false; }
    std::map<int, std::string> GetGlyphIdNameDict() override;
    // Releases the parsed font: no outline is answered afterwards.
    void Close() override;
    std::map<std::string, std::string> GetAllProperties() override;

    // Advance width of a CID in glyph units; 0 when the font has no such glyph.
    double GetAdvanceWidth(int ACID);
    int NumGlyphs() const { return FCIDLikeCFF ? FCIDLikeCFF->NumGlyphs() : 0; }
    int Units_per_em() const { return FCIDLikeCFF ? FCIDLikeCFF->Units_per_em() : 1000; }
    std::string FontName() const { return FCIDLikeCFF ? FCIDLikeCFF->FontName() : std::string(); }
    const TqvType1CFFHandler* Inner() const { return FCIDLikeCFF.get(); }

private:
    std::unique_ptr<TqvType1CFFHandler> FCIDLikeCFF;
};

} // namespace qv
