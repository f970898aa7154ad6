// Handler of bare CFF font programs (and of PostScript FontSet resources wrapping CFF data):
// parses the first font's charstrings, charset, encoding and private data, and answers outlines
// through the Type 2 charstring interpreter. With IsCID set it also parses CID-keyed data
// (FDArray, FDSelect and one private dictionary per font dictionary).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "fonts/CFFStandardData.h"
#include "fonts/CFFStructure.h"
#include "fonts/qvFontEngine.h"

namespace qv {

namespace CFFHandler {
QV_DECLARE_EXCEPTION(ExBadEncoding, EDolvrin, "Unable to read font encoding");
}

// The private data of one font dictionary (the Top DICT's, or one of the FDArray of a CID font).
struct TqvCFFPrivate {
    TqvCFFData FDict;
    std::unique_ptr<TqvCFFIndex> FLocalsubrindex;
    double FDefaultWidthX = 0, FNominalWidthX = 0;
    // Glyph units to ems for the glyphs of this font dictionary: its FontMatrix after the Top
    // DICT's (CID fonts), else the Top DICT's; the usual thousandth when none is usable.
    std::array<double, 6> FFontMatrix = {0.001, 0, 0, 0.001, 0, 0};
};

// One parsed font of a FontSet. Charstrings stay in the font's bytes until a glyph is asked
// for, and the maps by name and by key are made on the first question: a font of many thousand
// glyphs costs what its drawn glyphs cost.
class TqvCFFDataLayout : public TqvCharStringsByName {
public:
    std::string FFontName;
    bool FIsCID = false;
    TqvCFFData FTopDict;
    std::shared_ptr<TqvCFFIndex> FStringIndex;
    std::shared_ptr<TqvCFFIndex> FGlobalsubrindex;
    std::shared_ptr<TqvCFFIndex> FCharStrings;     // by glyph index
    std::vector<int> FGlyphKeys;                   // charset key (SID or CID) by glyph index, -1: none
    TqvCFFCharset FCFFCharset;
    TqvCFFEncoding FCFFEncoding;
    std::vector<float> FFontMatrix;
    std::vector<float> FFontBBox;
    std::vector<TqvCFFPrivate> FPrivates;          // one, or one per FDArray entry
    std::vector<uint8_t> FFDSelect;                // font dictionary by glyph index (CID fonts)

    int NumGlyphs() const { return FCharStrings ? FCharStrings->Count() : 0; }
    // The charstring of a glyph; empty outside the font.
    Bytes CharString(int AGlyph) const { return FCharStrings ? FCharStrings->GetBytes1(AGlyph) : Bytes(); }
    // The charset name of a glyph (".notdef" for glyph 0); "" when the charset does not reach it.
    std::string GlyphName(int AGlyph) const;
    // The first glyph of a name or of a key; -1 when none.
    int GlyphOfName(const std::string& AName) const;
    int GlyphOfKey(int AKey) const;
    // Charstrings by glyph name (the first glyph of a name wins), made on first use.
    const std::map<std::string, Bytes>& CharStringDict() const;
    bool FindCharString(const std::string& AName, Bytes& ACharString) const override;
    const TqvCFFPrivate* PrivateOf(int AGlyph) const;

private:
    mutable std::unique_ptr<std::unordered_map<std::string, int>> FNameToGlyph;
    mutable std::unique_ptr<std::vector<std::pair<int, int>>> FKeyToGlyph;
    mutable std::unique_ptr<std::map<std::string, Bytes>> FCharStringDict;
};

class TqvType1CFFHandler : public TqvBaseFontHandler {
public:
    // Bounds on what hostile data may make the handler do.
    static constexpr int kMaxFonts = 64;        // fonts of one FontSet parsed
    static constexpr int kMaxFontDicts = 256;   // FDArray entries (FDSelect holds bytes)
    static constexpr int kMaxHeaderLines = 64;  // lines of a FontSet resource header

    TqvType1CFFHandler() = default;
    ~TqvType1CFFHandler() override;

    TqvFontType GetFontType() override { return TqvFontType::ftCFF; }
    bool Check(TStream* AStream) override;
    bool Check(TqvByteArrayReader& ApByteArr);
    TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize, int Adpi,
                                                qvFontEngine::TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                               qvFontEngine::TqvFontEncoding AEncoding) override;
    // AGlyphId is a charset key: a SID, or the CID of a CID-keyed font.
    TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                              qvFontEngine::TqvFontEncoding AEncoding) override;
    bool IsCharCodeAvailable(int, qvFontEngine::TqvFontEncoding) override { return false; }
    std::map<int, std::string> GetGlyphIdNameDict() override;
    void Close() override {}
    std::map<std::string, std::string> GetAllProperties() override;

    // By glyph index (the order of the CharStrings INDEX); nullptr outside the font.
    TqvGlyphDrawingData* GetOutlineForGlyphIndex(int AGlyph, float AFontsize, int Adpi);
    // Advance width in glyph units (the charstring's width, or the default width).
    double GetAdvanceWidth(int AGlyph);
    int GlyphIndexOfName(const std::string& AName) const;
    int GlyphIndexOfKey(int AKey) const;
    int GlyphIndexOfCode(int ACode) const;
    // The charset name of a key when the font has a charstring of that name, else "".
    std::string GetGlyphName(int AGlyphId) const;

    bool GetIsCID() const { return FisCID1; }
    void SetIsCID(bool Value) { FisCID1 = Value; }
    TqvFontType FTypeOfFont() const { return FTypeOfFont1; }
    const TqvCFFDataLayout* FirstLayout() const {
        return FListCFFDataLayout.empty() ? nullptr : FListCFFDataLayout.front().get();
    }
    const std::map<std::string, Bytes>& GetCharStringsDict() const;
    int NumGlyphs() const;
    int Units_per_em() const;
    std::string FontName() const;

    // Charset and encoding readers over the data at the reader's position.
    std::unique_ptr<TqvCFFCharset> ReadCharset(TqvByteArrayReader& ADataInput, int AnGlyphs);
    TqvCFFEncoding ReadEncoding(TqvByteArrayReader& ADataInput, const std::vector<int>& AKeys);
    std::string ReadString(int AIndex) const;

protected:
    std::vector<std::unique_ptr<TqvCFFDataLayout>> ReadCFFData(TqvByteArrayReader& ApByteArr);
    std::unique_ptr<TqvCFFDataLayout> ParseFont(int AIndex);

    // Outlines kept at most; a request beyond empties the cache first.
    static constexpr size_t kMaxCachedOutlines = 16;
    std::map<std::tuple<int, float, int>, std::unique_ptr<TqvGlyphDrawingData>> FCache;
    TqvFontType FTypeOfFont1 = TqvFontType::ftUnknown;
    uint64_t FPointerAfterDSC = 0;
    std::vector<std::unique_ptr<TqvCFFDataLayout>> FListCFFDataLayout;
    bool FisCID1 = false;
    bool LisCID = false;
    TqvCFFHeader FHeader;
    std::unique_ptr<TqvCFFIndex> FNameIndex, FTopDictIndex;
    std::shared_ptr<TqvCFFIndex> FStringIndex, FGlobalsubrindex;
    std::unique_ptr<TqvByteArrayReader> FInput;

private:
    void ReadPrivate(TqvCFFPrivate& APrivate, const TqvCFFData& AFontDict);
    uint64_t Abs(int64_t AOffset) const;
};

// Skips a FontSet resource header: the position after the line holding "/" and "StartData", or 0.
uint64_t SkipFontSetHeader(TqvByteArrayReader& R, int AMaxLines);
// Whether a CFF header we read sits at APos (major 1, hdrSize >= 4, offSize <= 4).
bool AcceptCFFHeader(const uint8_t* AData, uint64_t ASize, uint64_t APos);
inline bool AcceptCFFHeader(const Bytes& AData, uint64_t APos) { return AcceptCFFHeader(AData.data(), AData.size(), APos); }

} // namespace qv
