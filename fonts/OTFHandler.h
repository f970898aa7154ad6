// Handler of OpenType fonts with CFF outlines ("OTTO"): the sfnt tables are read by the TrueType
// handler, the "CFF " table by an inner CFF handler that answers every outline request.
#pragma once

#include <memory>

#include "fonts/CFFHandler.h"
#include "fonts/TTFHandler.h"

namespace qv {

class TqvOTFHandler : public TqvTTFHandler {
public:
    TqvOTFHandler() = default;
    ~TqvOTFHandler() override;

    bool Check(TStream* AStream) override;
    bool Check(TStream* AStream, uint32_t AOffset);
    TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize, int Adpi,
                                                TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                               TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                              TqvFontEncoding AEncoding) override;
    std::map<int, std::string> GetGlyphIdNameDict() override;
    std::map<std::string, std::string> GetAllProperties() override;

    // The inner CFF handler; nullptr until a "CFF " table has been read.
    TqvType1CFFHandler* GetCFFHandler() const { return FCFFHandler.get(); }

protected:
    void ReadTables() override;
    void ReadCFFTable(uint32_t ACFFDataLength, int64_t AOffset);

private:
    std::unique_ptr<TqvType1CFFHandler> FCFFHandler;
};

} // namespace qv
