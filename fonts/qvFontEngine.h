// Shared types of the font-program reader: font kinds, character-map encodings, glyph outlines
// and the abstract font handler that every font-program handler derives from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/PDModelException.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvBinaryReader;

enum class TqvFontType { ftTrueType, ftTrueTypeCollection, ftType1, ftCFF, ftOpenType, ftUnknown };

namespace qvFontEngine {
// Ordinals matter: platform/encoding IDs of sfnt character maps map onto them by arithmetic.
enum class TqvFontEncoding : uint8_t {
    Unicode_1_0, Unicode_1_1, Unicode_ISO_10646_1993, Unicode_2_0_BMPonly, Unicode_2_0_Full,
    Macintosh_Roman, Macintosh_Japanese, Macintosh_Chinese_Traditional, Macintosh_Korean,
    Macintosh_Arabic, Macintosh_Hebrew, Macintosh_Greek, Macintosh_Russian, Macintosh_RSymbol,
    Macintosh_Devanagari, Macintosh_Gurmukhi, Macintosh_Gujarati, Macintosh_Oriya,
    Macintosh_Bengali, Macintosh_Tamil, Macintosh_Telugu, Macintosh_Kannada, Macintosh_Malayalam,
    Macintosh_Sinhalese, Macintosh_Burmese, Macintosh_Khmer, Macintosh_Thai, Macintosh_Laotian,
    Macintosh_Georgian, Macintosh_Armenian, Macintosh_Chinese_Simplified, Macintosh_Tibetan,
    Macintosh_Mongolian, Macintosh_Geez, Macintosh_Slavic, Macintosh_Vietnamese, Macintosh_Sindhi,
    Microsoft_Symbol, Microsoft_Unicode_BMPonly, Microsoft_ShiftJIS, Microsoft_PRC, Microsoft_Big5,
    Microsoft_Wansung, Microsoft_Johab, Microsoft_Unicode_Full,
    Standard, Expert, None
};
// The value's name as written above ("Microsoft_Symbol").
std::string FontEncodingName(TqvFontEncoding Value);
} // namespace qvFontEngine

struct TqvFontBBox {
    float XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

using TqvSingleArray = std::vector<float>;

enum class TqvGlyphDrawingCommand : uint8_t {
    otMoveTo, otLineTo, otCurveTo, otClosePath, otTransform, otAddShape
};

struct TqvGlyphDrawingInstruction {
    TqvGlyphDrawingCommand Command = TqvGlyphDrawingCommand::otMoveTo;
    double Arguments[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The run time's list index error.
QV_DECLARE_EXCEPTION(EListError, EDolvrin, "List index out of bounds");
// The run time's error for an abstract slot called on the base class.
QV_DECLARE_EXCEPTION(EAbstractError, EDolvrin, "Abstract Error");
// The run time's dictionary error for a missing key.
QV_DECLARE_EXCEPTION(EItemNotFound, EDolvrin, "Item not found");

// One glyph outline: drawing instructions in device units, y growing downwards. Instructions are
// kept by value; the list owns them.
class TqvGlyphDrawingData {
public:
    int Add(const TqvGlyphDrawingInstruction& Value);
    // Appends copies of every instruction of Value (Value keeps its own).
    void Add(const TqvGlyphDrawingData& Value);
    const TqvGlyphDrawingInstruction& GetItem(int Index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<TqvGlyphDrawingInstruction>& Items() const { return FItems; }
    void Clear() { FItems.clear(); }

private:
    std::vector<TqvGlyphDrawingInstruction> FItems;
};

// A parsed font program answering glyph outlines. Outlines answered belong to the handler and
// stay valid until its next outline request.
class TqvBaseFontHandler {
public:
    TqvBaseFontHandler() = default;
    virtual ~TqvBaseFontHandler();
    TqvBaseFontHandler(const TqvBaseFontHandler&) = delete;
    TqvBaseFontHandler& operator=(const TqvBaseFontHandler&) = delete;

    virtual TqvFontType GetFontType() { return TqvFontType::ftUnknown; }
    virtual std::string GetFontName() { return {}; }
    virtual bool Check(TStream* AStream);
    virtual TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize,
                                                        int Adpi, qvFontEngine::TqvFontEncoding AEncoding);
    virtual TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                       qvFontEngine::TqvFontEncoding AEncoding);
    virtual TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                      qvFontEngine::TqvFontEncoding AEncoding);
    virtual bool IsCharCodeAvailable(int ACharCode, qvFontEngine::TqvFontEncoding AEncoding);
    virtual std::map<int, std::string> GetGlyphIdNameDict();
    virtual void Close();
    virtual std::map<std::string, std::string> GetAllProperties();

    TStream* GetStream() const { return FStream; }
    void SetStream(TStream* Value) { FStream = Value; }
    bool GetFreeStream() const { return FFreeStream; }
    void SetFreeStream(bool Value) { FFreeStream = Value; }
    int GetAscender() const { return FAscender; }
    const TqvFontBBox& GetFontBbox() const { return FFontBbox; }
    int GetUnits_per_em() const { return FUnits_per_em; }
    int GetNumGlyphs() const { return FNumGlyphs; }
    int GetDescender() const { return FDescender; }
    const std::vector<qvFontEngine::TqvFontEncoding>& GetSupportedEncodingsField() const {
        return FSupportedEncodings;
    }

protected:
    TStream* FStream = nullptr;
    bool FFreeStream = false;
    int FAscender = 0;
    TqvFontBBox FFontBbox;
    int FUnits_per_em = 0;
    int FNumGlyphs = 0;
    int FDescender = 0;
    std::vector<qvFontEngine::TqvFontEncoding> FSupportedEncodings;
};

// Entry of the font-program reader: probes the handlers against a stream and keeps the first
// that accepts it.
class TqvFontEngine {
public:
    TqvFontEngine();
    ~TqvFontEngine();
    TqvFontEngine(const TqvFontEngine&) = delete;
    TqvFontEngine& operator=(const TqvFontEngine&) = delete;

    // The handler that accepts the stream, tried as OpenType, TrueType, Type 1, CFF and CID-keyed
    // CFF; nullptr when none does. The stream stays the caller's and must outlive the handler.
    // Every handler is kept by the engine and lives as long as it.
    TqvBaseFontHandler* CreateFontFromStream(TStream* Stream);
    // The file's bytes through CreateFontFromStream; the handler frees the bytes.
    TqvBaseFontHandler* CreateFontFromFile(const std::string& FileName);
    // The same probe, the handler owned by the caller; it does not take the stream.
    static std::unique_ptr<TqvBaseFontHandler> MakeHandler(TStream* Stream);

private:
    std::vector<std::unique_ptr<TqvBaseFontHandler>> FHandlers;
};

// Shared routines of the font-program readers.
// Bytes up to CR, LF or the end; the terminator is dropped, and CR LF counts as one terminator.
void ReadStreamLine(TStream& Stream, std::string& Line);
// Bytes up to and including the first CR or LF, or to the end of the stream.
void ReadReaderLine(TqvBinaryReader& Reader, std::string& Line);
bool ReaderAtEnd(TqvBinaryReader& Reader);
char DigitToChar(uint8_t ADigit);
std::string IntToRadix(int AValue, uint8_t ARadix);
// Raises EConvertError for a character that is not a decimal digit.
int OctalToInt(const std::string& S);

} // namespace qv
