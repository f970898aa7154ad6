// Single-byte PDF fonts (Type 1, multiple master, CFF, TrueType, Type 3 and unknown kinds), read
// from a font dictionary: standard-name resolution, descriptor, encoding with /Differences,
// widths and ToUnicode map; and the stepping through shown strings one byte at a time.
#pragma once

#include <array>
#include <memory>

#include "fonts/FontProgramCache.h"
#include "fonts/PDEncoding.h"
#include "fonts/PDFont.h"

namespace qv {

class TqvBuiltInFont;
class TqvFont;
class TqvFontProcessor;
struct PlatformFont;
class TqvPDDictionary;

namespace PD8bitFont {
// The advance of each code 0..255.
using TqvCharWidthArray = std::array<double, 256>;
} // namespace PD8bitFont

class TqvPD8bitFont : public TqvPDFont {
public:
    using TqvCharWidthArray = PD8bitFont::TqvCharWidthArray;

    // Reads the font dictionary ABaseObject (which stays the document's). Never raises on the
    // dictionary's content.
    TqvPD8bitFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                  const AnsiString& ATag, const AnsiString& AName, TqvPDFontType AFontType);
    ~TqvPD8bitFont() override;

    // A new font read again from the same dictionary with the same document, parent, tag, name
    // and type.
    std::unique_ptr<TqvPD8bitFont> Clone() const;

    // Writing: a simple font for a description: one of the standard names with its metrics, or
    // a face (the description's file or stream, embedded whole as one standalone face; else the
    // installed face, named only) measured through its character map. GetStatus is the face
    // processor's result for this font (0 for standard fonts).
    TqvPD8bitFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, const TqvFont& AObject);

    void Update() override {}
    // Writing: the descriptor, the embedded program and the font dictionary, once.
    void CreateFontDict() override;
    // Stores a TrueType or OpenType program (the whole of AStream) as a new stream object
    // referenced from the descriptor (/FontFile2, or /FontFile3 /OpenType for CFF outlines).
    void EmbedFontFile(TqvPDDictionary* AFDDict, TStream* AStream);
    uint8_t GetStatus() const { return FWriteStatus; }
    // Writing: the code of a character in the written encoding; -1 when it has none.
    int CodeOfChar(char32_t AChar) const;
    // Writing: the advance of each code as written to /Widths.
    const TqvCharWidthArray& GetCharWidths() const { return FCharWidths; }
    // Writing: the program that CreateFontDict embeds (empty when the font is only named).
    const Bytes& GetWriteProgram() const { return FWriteProgram; }
    // Writing: the advance and the height of a Windows-1252 text in points at AFont's size,
    // through this font's face while it opened, else through the installed face AFont names.
    double GetWidth(const AnsiString& AText, const PlatformFont& AFont);
    double GetHeight(const AnsiString& AText, const PlatformFont& AFont);
    // Writing: the character spacing that spreads the difference between the measured width of
    // AText and the sum of its /Widths over its bytes; 0 when they agree.
    double GetPDFCharSpacing(const AnsiString& AText, const PlatformFont& AFont);
    // Descriptor flags of the installed face AFont names; by its name when none is installed.
    static int ReadWindowsFontMetrics(const PlatformFont& AFont);
    // One byte per code: Code is the byte, or the Unicode value of its glyph name, depending on
    // the kind of font and its encoding; CharName is the glyph name for Type 1 and Type 3 fonts;
    // Dx the width of the code. Answers 0 (nothing processed) when Index is outside aStr.
    int GetNextChar(const AnsiString& aStr, int Index, int& Processed, int& Code, AnsiString& CharName, double& Dx,
                    double& Dy, double& Ox, double& Oy) override;
    // The width of a code 0..255; 0 for other codes.
    double GetCharWidth(int ACharCode) override;
    // Code 0 is a glyph when the encoding names one there, the ToUnicode map gives it text, or
    // the embedded program puts one there: through its own encoding (Type 1 and CFF programs,
    // which then also give GetNextChar the name) or through its character map (symbolic
    // TrueType fonts).
    bool ShowsCodeZero() override;
    double GetWidth(uint32_t Code) const { return Code < 256 ? FWidths[Code] : 0; }

    bool IsMacRomanEnc() const { return FUsesMacRomanEnc; }
    AnsiString GetCharName(int /*Code*/) const { return {}; }
    int GetCodeToGIDMap(TqvPDFont* /*Font*/) const { return 0; }

    bool GetHasEncoding() const { return FHasEncoding; }
    bool GetHasDifferences() const { return FHasDifferences; }
    // The names of the embedded Type 1 or CFF program's own encoding ("" where it has none), for a
    // font whose dictionary names no base encoding; nullptr otherwise. Read once.
    const TqvEncodingArray* GetProgramEncoding();
    // GetNextChar gives codes of the Symbol font's own encoding: a Symbol font of the Type 1
    // kinds without a program.
    bool GivesSymbolCodes() const;
    double GetUnderscorePosition() const { return FUnderscorePosition; }
    double GetUnderscoreSize() const { return FUnderscoreSize; }
    // The glyph name of each code ("" for none).
    const TqvEncodingArray& GetEncoding() const { return FEncoding; }
    const TqvCharWidthArray& GetWidths() const { return FWidths; }

protected:
    TqvEncodingArray FEncoding;
    // The character code of each byte once worked out: the glyph list is searched once per byte,
    // not at every showing. kCodeUnknown where not yet worked out.
    static constexpr int kCodeUnknown = -1;
    std::array<int, 256> FCodeOfByte = MakeUnknownCodes();
    static constexpr std::array<int, 256> MakeUnknownCodes()
    {
        std::array<int, 256> codes{};
        codes.fill(kCodeUnknown);
        return codes;
    }
    bool FHasEncoding = false;
    bool FHasDifferences = false;
    bool FUsesMacRomanEnc = false;
    double FStemV = 0;
    double FUnderscorePosition = 0;
    double FUnderscoreSize = 0;
    AnsiString FFontEncoding;
    TqvCharWidthArray FWidths{};
    TqvCharWidthArray FCharWidths{};
    int FFirstCharCode = 0;
    int FLastCharCode = 0;

private:
    void ReadEncoding(const TqvBuiltInFont* AStdFont);
    void ReadWidths(const TqvBuiltInFont* AStdFont);
    // The Unicode value of a glyph name through the glyph list.
    int UnicodeOfName(const AnsiString& Name) const;
    // Parses the embedded program once, on first need, for what the dictionary leaves to it: a
    // Type 1 or CFF program's own encoding, a symbolic TrueType program's map of code 0.
    void ReadProgram();
    // The program's own glyph for code 0 (TeX's fonts put minus and Gamma there, which no
    // encoding of the dictionary names); "" for none.
    const AnsiString& ProgramCodeZeroName();

    bool FProgramRead = false;
    // What the program gives, shared with every font over it; empty when the dictionary leaves
    // nothing to the program or it cannot be read.
    TqvProgramCodes FProgramCodes;

    // The kind the font was read as, for Clone.
    TqvPDFontType FReadType = UnknowType;

    // Writing side.
    bool FWriting = false;
    uint8_t FWriteStatus = 0;
    // The face measured for the widths, kept for GetWidth and GetHeight.
    std::unique_ptr<TqvFontProcessor> FFontProcObj;
    Bytes FWriteProgram;
    bool FWriteCFF = false;
    // The glyph names written for codes 0..255, and the /Differences against FFontEncoding.
    TqvEncodingArray FWriteNames;
    std::vector<std::pair<int, AnsiString>> FWriteDifferences;
};

} // namespace qv
