// Handler for Type 1 font programs, with PFB segment headers or in the form PDF files embed
// (clear-text part, eexec-encrypted part, trailer).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/Type1Glyphs.h"
#include "fonts/qvFontEngine.h"

namespace qv {

// Holds one Type 1 font program in parsed form and answers glyph outlines, advance widths and font
// properties from it. TqvFontEngine reaches it through the base class, probing with Check;
// outlines are then asked for by glyph name, character code or glyph ID. They live in a cache
// here, so a caller must neither free a returned pointer nor use it past the next outline request.
// Property getters such as FontWeightVa go through one lookup, Info, giving it a key and the text
// for a missing one. GetFontName is not overridden, so it answers an empty string.
class TqvType1PFBHandler : public TqvBaseFontHandler {
public:
    using TqvFontEncoding = qvFontEngine::TqvFontEncoding;

    TqvType1PFBHandler();
    ~TqvType1PFBHandler() override;

    TqvFontType GetFontType() override { return TqvFontType::ftType1; }
    bool Check(TStream* AStream) override;
    TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize, int Adpi,
                                                TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                               TqvFontEncoding AEncoding) override;
    // A glyph ID is taken as a character code.
    TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                              TqvFontEncoding AEncoding) override;
    // Both arguments are ignored, so false here says nothing about whether the code has a glyph.
    // The override also replaces the base version, which throws EAbstractError.
    bool IsCharCodeAvailable(int, TqvFontEncoding) override { return false; }
    std::map<int, std::string> GetGlyphIdNameDict() override;
    void Close() override;
    // Returns a copy of the map, so changing the result leaves the handler as it was.
    std::map<std::string, std::string> GetAllProperties() override { return FFontinfo; }

    // Reads the font program held in AData.
    void ReadPFBData(const Bytes& AData);
    // Separate from GetUnits_per_em of the base class, which returns an int field that starts at
    // 0.
    double Units_per_em();
    int GetNumGlyph();
    std::string GetGlyphName(int GlyphId);
    std::string GetGlyphID(const std::string& GlyphName);
    int GetTwoArrLists(std::vector<float>& ACoords, std::vector<TqvPathCommand>& ACommands,
                       const std::string& AGlyphName);
    const std::map<std::string, Bytes>& GetCharStringsDict() const { return FCharStringsDict; }
    // Same map as GetCharStringsDict under a second name; the reference is good only while the
    // handler lives.
    const std::map<std::string, Bytes>& GetCharStringDict() const { return FCharStringsDict; }
    const std::vector<Bytes>& GetSubrs() const { return Fsubr; }
    const std::map<std::string, std::string>& GetPrivateDict() const { return FPrivatedict; }
    // Advance width of the glyph from its hsbw or sbw, in font units; 0 when it has none.
    double GetAdvanceWidth(const std::string& AGlyphName);
    static bool IsDigit(const std::string& S);

    // The texts for a missing key differ in case and punctuation between these getters, so a
    // caller testing for one must match that getter's exact spelling.
    std::string FontFullNameVa() const { return Info("FullName", "Key not found!"); }
    std::string FontTypeVa() const { return Info("FontType", "Key not Found"); }
    std::string FontVersionVa() const { return Info("version", "Key not Found"); }
    std::string FontWeightVa() const { return Info("Weight", "Key not Found"); }
    std::string FontisFixedVa() const { return Info("FixedPitch", "Key not Found"); }
    std::string FontItalicAngleVa() const { return Info("ItalicAngle", "key not found"); }
    std::string FontUnderlinePositionVa() const { return Info("UnderlinePosition", "Key not Found"); }
    std::string GetUnderlineThickness() const { return Info("UnderlineThickness", "Key not Found"); }
    std::string FontPaintTypeVa() const { return Info("PaintType", "Key not Found"); }
    std::string FontEncodingTypeVa() const;
    std::string FontUniqueIDVa() const { return Info("UniqueID", "Key not Found"); }
    std::string FontBBoxVa() const;
    std::string FontnameVa() const;
    std::string Fontascender() const;
    std::string Fontdescender() const;

private:
    std::string Info(const std::string& Key, const std::string& Missing) const;
    void ReadClearText(const std::string& Text);
    void ReadPrivatePart(const Bytes& Plain);
    void ApplyFontMatrix(std::vector<float>& Coords);

    // Outlines kept at most; a request beyond empties the cache first.
    static constexpr size_t kMaxCachedOutlines = 16;
    // Holds outlines by pointer, so a rehash does not move one already handed out; emptying the
    // cache frees them all.
    std::unordered_map<std::string, std::unique_ptr<TqvGlyphDrawingData>> FCache;
    std::string FLenIVVal;
    double FUnitPerEm = 1000;
    std::map<std::string, std::string> FFontinfo;
    std::vector<std::string> FFontBBox;
    bool FHaveFontMatrix = false;
    double FFontMatrix[6] = {0, 0, 0, 0, 0, 0};
    bool FHaveOwnEncoding = false;
    std::map<int, std::string> FEncodings;
    std::map<std::string, std::string> FFontdict;
    std::map<std::string, std::string> FPrivatedict;
    std::vector<Bytes> Fsubr;
    std::map<std::string, Bytes> FCharStringsDict;
    std::map<std::string, double> FWidths;
};

} // namespace qv
