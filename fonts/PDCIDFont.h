// Composite (Type 0) PDF fonts with one CIDFont descendant, read from a font dictionary: the
// encoding CMap, the CID metrics of /DW, /W, /DW2 and /W2, the CID-to-glyph map and the
// ToUnicode map; and the stepping through shown strings one code at a time.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "fonts/PDCMap.h"
#include "fonts/PDFont.h"
#include "platform/base/Shaper.h"

namespace qv {

// One CID range with one horizontal advance, in text space per unit of font size.
struct TCIDWidthExcep {
    uint16_t First = 0;
    uint16_t Last = 0;
    double Width = 0;
};

// One CID range with one vertical advance and position vector, in text space per unit of font size.
struct TCIDWidthExcepV {
    uint16_t First = 0;
    uint16_t Last = 0;
    double Height = 0;
    double Vx = 0;
    double Vy = 0;
};

struct TCIDWidths {
    double DefWidth = 1.0;
    double DefHeight = -1.0;
    double DefVY = 0.88;
    std::vector<TCIDWidthExcep> Exceps;
    int nExceps = 0;
    std::vector<TCIDWidthExcepV> ExcepsV;
    int nExcepsV = 0;
};

class TqvFontProcessor;
struct PlatformFont;

// A glyph a written composite font has shown: its CID, its advance in 1/1000 em and the text it
// stands for.
struct TqvShownGlyph {
    uint32_t CID = 0;
    int Width = 0;
    std::u16string Text;
};

// The ToUnicode CMap of two-byte codes, each with its text (codes ascending, empty texts left
// out), in bfchar blocks of at most 100 entries.
AnsiString WriteToUnicodeCMap(const std::map<uint32_t, std::u16string>& AEntries);

// The text each glyph of a shaped run stands for, parallel to AGlyphs: a cluster of one glyph
// gives it all the cluster's units (ligatures, surrogate pairs); in a larger cluster each glyph
// takes the cluster's character the face maps to it, and when none maps, the first glyph takes
// the whole cluster. Bidi controls are left out.
std::vector<std::u16string> GlyphTexts(const std::u16string& ARunText, const TqvGlyphList& AGlyphs);

class TqvPDCIDFont : public TqvPDFont {
public:
    // Reads the Type 0 font dictionary ABaseObject (which stays the document's); predefined
    // CMaps come from the parent document's CMap folder. A dictionary missing a piece stops being
    // read there and gives a font without a CMap. Never raises on the dictionary's content.
    TqvPDCIDFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                 const AnsiString& ATag, const AnsiString& AName);
    ~TqvPDCIDFont() override;

    // Writing: a Type 0 font over one face of the font the description names (its file or
    // stream, else the installed face). The face's metrics fill the font; GetStatus is the
    // processor's result, non-zero when the face could not be read.
    TqvPDCIDFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, const TqvFont& AObject);

    // Writing: rebuilds /W, the ToUnicode map and the embedded subset from the glyphs shown.
    void Update() override;
    // Writing: the Type 0 font, CIDFont, descriptor, ToUnicode and font-file objects, once.
    void CreateFontDict() override;
    // Writing: records the glyphs of one shaped run that belong to this font's face (glyph 0
    // never). A glyph keeps the first text it was shown with: one CID has one text.
    void ProcessUniscribe(const std::u16string& AText, const TqvGlyphList& AGlyphs);
    // Writing: the code a shown glyph is written with (its CID).
    uint32_t CodeOfGlyph(uint32_t AGlyph) const;
    // Writing: the face shaped glyphs must come from to be shown in this font.
    const ShaperFace& GetWriteFace() const;
    uint8_t GetStatus() const;
    // Writing: the advance and the height of a Windows-1252 text in points at AFont's size,
    // through this font's face while it opened, else through the installed face AFont names.
    double GetWidth(const AnsiString& AText, const PlatformFont& AFont);
    double GetHeight(const AnsiString& AText, const PlatformFont& AFont);
    // Writing: glyphs shown so far by glyph id.
    const std::map<uint32_t, TqvShownGlyph>& GetShownGlyphs() const;
    // Writing: the ToUnicode map of what was shown.
    AnsiString ToUnicodeText() const;
    // Writing: the embedded program as Update writes it (subset of the shown glyphs).
    Bytes SubsetProgram() const;
    bool IsCIDFont() override { return true; }
    // The CMap's writing mode ("Identity-V" when there is no CMap).
    TqvWritingMode WritingMode() override;
    // One code as the CMap cuts it: Code the CID, its glyph index when the font maps CIDs through
    // a CID-to-glyph map (MapsCIDsToGlyphs), or its Unicode value through ToUnicode for fonts
    // drawn without their program; Dx (horizontal) or Dy (vertical) the advance, and in vertical
    // writing Ox/Oy the position vector (from /W2, else half the width and /DW2's vy). Without a
    // CMap each byte is code 0 with no advance. Answers 0 (nothing processed) when Index is outside aStr.
    int GetNextChar(const AnsiString& aStr, int Index, int& Processed, int& Code, AnsiString& CharName, double& Dx,
                    double& Dy, double& Ox, double& Oy) override;
    // For an installed face drawing in place of a program none of our readers takes: the
    // character of the code that starts at byte Pos (from 0) of aStr, through ToUnicode of the code
    // as shown, else the collection's UCS2 map of its CID; 0 when neither says (a CID is no
    // character). Pos moves past the code.
    uint32_t NextStandInChar(const AnsiString& aStr, size_t& Pos) const;
    // The horizontal advance of a CID; 0 without a CMap or with a vertical one.
    double GetCharWidth(int ACharCode) override;
    // The vertical advance of a CID (negative is downwards).
    double GetCharHeight(int ACharCode) const;
    // The position vector of a CID in vertical writing: from its horizontal origin to the point
    // placed on the current position, per unit of font size.
    void GetVerticalOrigin(int ACharCode, double& Vx, double& Vy) const;

    TqvPDCMap* GetCMap() const { return FCMap.get(); }
    const TCIDWidths& GetWidths() const { return FWidths; }
    // The glyph index of each CID, in CID order; nullptr when the font has no map stream.
    const std::vector<uint16_t>* GetCIDToGID() const { return FCIDToGID.get(); }
    // Whether GetNextChar gives glyph indexes: a CIDFontType2 (whatever key holds its program) or
    // an OpenType-wrapped CIDFontType0 with a map stream.
    bool MapsCIDsToGlyphs() const { return FCIDToGID && (FType2Descendant || FFontType == CIDType0COT); }
    AnsiString GetCollection() const { return {}; }
    // Registry-Ordering-UCS2 of /CIDSystemInfo; empty when it was not read.
    const AnsiString& GetCIDCollection() const { return FCollection; }

    // Widths arrays with more entries than this stop being read there.
    static constexpr size_t kMaxWidthEntries = size_t(1) << 20;

private:
    // ToUnicode of the code of Processed bytes at Index (from 1), else the collection's UCS2 map
    // of Cid; -1 when neither maps it.
    int32_t UnicodeOfShownCode(const AnsiString& aStr, int Index, int Processed, uint16_t Cid) const;
    void ReadWidths(TqvPDBaseObject* AWidths);
    void ReadVerticalMetrics(TqvPDBaseObject* ADefault, TqvPDBaseObject* AMetrics);
    void ReadCIDToGIDMap(TqvPDBaseObject* AMap);
    void BuildWidthIndex();
    const TCIDWidthExcepV* VerticalEntry(int ACharCode) const;

    std::unique_ptr<TqvPDCMap> FCMap;
    TCIDWidths FWidths;
    std::unique_ptr<std::vector<uint16_t>> FCIDToGID;
    AnsiString FCollection;
    // The descendant is a CIDFontType2 (the kind may have changed with the program's key).
    bool FType2Descendant = false;

    // Disjoint CID segments with the advance that wins there (the first entry holding a CID),
    // sorted, so that a lookup is a halving search.
    struct TSegment {
        uint32_t First, Last;
        double Value;
    };
    std::vector<TSegment> FWidthIndex;
    std::vector<TSegment> FHeightIndex;
    struct TWriting;
    struct TWritingDel {
        void operator()(TWriting* P) const;
    };
    std::unique_ptr<TWriting, TWritingDel> FWriting;

    // The embedded program was looked for (IsEmbeded is answered from then on).
    bool FEmbeddedKnown = false;
    bool FEmbedded = false;
};

} // namespace qv
