#include "fonts/OTFHandler.h"

#include <algorithm>

#include "platform/base/RtlStreams.h"

namespace qv {

TqvOTFHandler::~TqvOTFHandler() = default;

bool TqvOTFHandler::Check(TStream* AStream)
{
    const bool R = Check(AStream, 0);
    if (AStream)
        AStream->SetPosition(0);
    return R;
}

bool TqvOTFHandler::Check(TStream* AStream, uint32_t AOffset)
{
    if (!AStream || AStream->GetSize() < 4)
        return false;
    uint8_t Tag[4] = {};
    AStream->SetPosition(0);
    if (AStream->Read(Tag, 4) != 4 || Tag[0] != 'O' || Tag[1] != 'T' || Tag[2] != 'T' || Tag[3] != 'O')
        return false;
    FCFFHandler.reset();
    if (!TqvTTFHandler::Check(AStream, AOffset))
        return false;
    // Outlines are all an OpenType program is read for: without readable CFF data it is refused
    // like a bare CFF program, and the font is drawn with an installed face instead.
    return FCFFHandler && FCFFHandler->FirstLayout();
}

void TqvOTFHandler::ReadTables()
{
    TqvTTFHandler::ReadTables();
    const int64_t Size = FStream->GetSize();
    for (const auto& E : FTableDirectory->FTableEntries) {
        if (E.FTag != "CFF ")
            continue;
        const int64_t Offset = static_cast<int64_t>(E.FOffset) - FTTCOffset;
        if (Offset < 0 || Offset >= Size)
            continue;
        ReadCFFTable(static_cast<uint32_t>(std::min<int64_t>(E.FLength, Size - Offset)), Offset);
    }
}

void TqvOTFHandler::ReadCFFTable(uint32_t ACFFDataLength, int64_t AOffset)
{
    TqvByteWindow Data;
    if (auto* Mem = dynamic_cast<TMemoryStream*>(FStream); Mem && AOffset >= 0 && AOffset <= Mem->GetSize()) {
        // Read in place: a large CJK table is not copied (the stream outlives this handler, as
        // the sfnt tables read from it later already need).
        Data = TqvByteWindow::Borrowed(Mem->Memory() + AOffset,
                                       static_cast<uint64_t>(std::min<int64_t>(ACFFDataLength, Mem->GetSize() - AOffset)));
    } else {
        auto Copy = std::make_shared<Bytes>(ACFFDataLength);
        FStream->SetPosition(AOffset);
        Copy->resize(static_cast<size_t>(std::max<int64_t>(FStream->Read(Copy->data(), ACFFDataLength), 0)));
        Data = TqvByteWindow(std::move(Copy));
    }
    TqvByteArrayReader Reader(std::move(Data));
    FCFFHandler = std::make_unique<TqvType1CFFHandler>();
    // CID-keyed data is as good as name-keyed here: glyphs are then asked for by CID.
    FCFFHandler->SetIsCID(true);
    // CFF data that cannot be read leaves no CFF handler: Check then refuses the program.
    bool Read = false;
    try {
        Read = FCFFHandler->Check(Reader);
    } catch (const std::exception&) {
        Read = false;
    }
    if (!Read)
        FCFFHandler.reset();
}

TqvGlyphDrawingData* TqvOTFHandler::GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize, int Adpi,
                                                           TqvFontEncoding AEncoding)
{
    if (!FCFFHandler || !FCFFHandler->FirstLayout())
        return nullptr;
    return FCFFHandler->GetOutlineForGlyphName(AGlyphName, AFontsize, Adpi, AEncoding);
}

TqvGlyphDrawingData* TqvOTFHandler::GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                          TqvFontEncoding AEncoding)
{
    if (!FCFFHandler || !FCFFHandler->FirstLayout())
        return nullptr;
    return FCFFHandler->GetOutlineForCharCode(ACharCode, AFontsize, Adpi, AEncoding);
}

TqvGlyphDrawingData* TqvOTFHandler::GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                         TqvFontEncoding AEncoding)
{
    if (!FCFFHandler || !FCFFHandler->FirstLayout())
        return nullptr;
    return FCFFHandler->GetOutlineForGlyphID(AGlyphId, AFontsize, Adpi, AEncoding);
}

std::map<int, std::string> TqvOTFHandler::GetGlyphIdNameDict()
{
    return FCFFHandler ? FCFFHandler->GetGlyphIdNameDict() : std::map<int, std::string>();
}

std::map<std::string, std::string> TqvOTFHandler::GetAllProperties()
{
    return FCFFHandler ? FCFFHandler->GetAllProperties() : std::map<std::string, std::string>();
}

} // namespace qv
