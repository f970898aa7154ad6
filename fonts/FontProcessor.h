// Installed fonts and font files measured and outlined through FreeType: the descriptor values
// a font resource needs, code widths, text widths, and glyph outlines as point lists. The one
// place of the program that talks to FreeType; embedded font programs keep their own readers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TStream;
class TMemoryStream;
class TqvFont;
class TqvGlyphDrawingData;

// Records one after the other, each an operation code and its points: 1 move (x, y), 2 line
// (x, y), 3 conic (control, end), 4 cubic (control 1, control 2, end). Pixels at the size asked,
// y growing downwards.
using TqvPointsList = std::vector<double>;

namespace FontProcessor {

// Left = xMin, Top = yMin, Right = xMax, Bottom = yMax.
struct TqvRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// Result codes of the processor's operations; other values are FreeType's own error codes.
constexpr uint8_t kOk = 0;
constexpr uint8_t kNoFontData = 24;
constexpr uint8_t kNoGlyph = 25;
constexpr uint8_t kNotOutline = 26;
constexpr uint8_t kCannotOpen = 27;
constexpr uint8_t kNoFreeType = 33;

// Operation codes of a point list.
constexpr double kMoveTo = 1;
constexpr double kLineTo = 2;
constexpr double kConicTo = 3;
constexpr double kCubicTo = 4;

// How DecomposeOutlineGlyph picks the glyph.
constexpr uint8_t kByCharCode = 0;
constexpr uint8_t kByGlyphIndex = 1;
constexpr uint8_t kByGlyphName = 2;

} // namespace FontProcessor

// Called once per outlined glyph with its points, fill flags and advance in pixels.
using TqvOutlineCallback = std::function<void(const TqvPointsList& APoints, bool AEvenOddFill, double AAdvanceX,
                                              double AAdvanceY, bool AReverseFill)>;

class TqvFontProcessor : public TqvObject {
public:
    // A font file; AFaceIndex picks the face of a collection. AError gets the result code; the
    // object exists in any case, and its values are read only when AError is 0.
    TqvFontProcessor(const AnsiString& AFileName, int ASize, uint32_t AHorzRes, uint32_t AVertRes,
                     uint8_t& AError, int AFaceIndex = 0);
    // The whole of AStream from its start (the stream stays the caller's); no metrics are read.
    TqvFontProcessor(TStream* AStream, int ASize, uint32_t AHorzRes, uint32_t AVertRes, uint8_t& AError);
    // The installed face that fontconfig picks for the font's name and style, at its size;
    // AError 0 and nothing more for nullptr, 24 when no font is installed.
    TqvFontProcessor(const TqvFont* AFont, uint8_t& AError);
    ~TqvFontProcessor() override;

    // Descriptor values: per 1000 units of text space unless noted.
    double GetAscent() const { return FAscent; }
    double GetDescent() const { return FDescent; }
    int GetCharacterMapCount() const { return FCharMapCount; }
    int GetFaceCount() const { return FFaceCount; }
    const AnsiString& GetFamilyName() const { return FFamilyName; }
    const AnsiString& GetPostscriptName() const { return FpsName; }
    const AnsiString& GetStyleName() const { return FstyleName; }
    const FontProcessor::TqvRect& GetGlobalBBox() const { return FBBox; }
    // Line height in font units.
    double GetLeading() const { return FLeading; }
    // Underline position and thickness in font units.
    double GetUnderscorePosition() const { return FunderscorePosition; }
    double GetUnderscoreSize() const { return FunderscoreSize; }
    // Units per em ÷ 1000.
    double GetUnitsPerEm() const { return FunitsPerEm; }
    // Widths of codes 0 to 255 (entries below FirstCharCode are 0).
    const std::vector<double>& GetGlyphWidths() const { return FGlyphWidths; }
    int GetFirstCharCode() const { return FFirstCharCode; }
    int GetLastCharCode() const { return FLastCharCode; }
    uint32_t GetHorzRes() const { return FHorzRes; }
    void SetHorzRes(uint32_t Value) { FHorzRes = Value; }
    uint32_t GetVertRes() const { return FVertRes; }
    void SetVertRes(uint32_t Value) { FVertRes = Value; }
    double GetCapHeight() const { return FCapHeight; }
    double GetStemV() const { return FStemV; }
    int GetMaxWidth() const { return FMaxWidth; }
    double GetAvgWidth() const { return FAvgWidth; }
    int GetItalicAngle() const { return FItalicAngle; }
    int GetFlag() const { return FFlag; }
    int GetGlyphCount() const { return FGlyphCount; }
    // The font bytes as a memory stream (made on first use, left at its end); nullptr for a
    // processor over a file.
    TMemoryStream* GetFontStream();

    // Sum of the glyphs' advances in whole pixels at the processor's size; characters without
    // a glyph add 0.
    double GetTextWidth(const WideString& AText);
    // The vertical advance in whole pixels of the first character's glyph; 0 when none.
    double GetTextHeight(const AnsiString& AText);

    // One glyph picked by AKind (FontProcessor::kByCharCode, kByGlyphIndex, kByGlyphName) at
    // |ASize| pixels per em into APoints, with its advance and the outline's fill flags.
    uint8_t DecomposeOutlineGlyph(int ACharCode, uint32_t AGlyphIndex, const AnsiString& AGlyphName, int ASize,
                                  TqvPointsList& APoints, double& AAdvanceX, double& AAdvanceY, bool& AEvenOddFill,
                                  bool& AReverseFill, uint8_t AKind);
    // The first character of AText (the whole text as a name for kByGlyphName) placed at
    // (AX, AY); AX then moves by the advance.
    uint8_t DecomposeOutlineGlyph(const WideString& AText, int ASize, double& AX, double& AY, bool AUseKerning,
                                  const TqvOutlineCallback& ACallback, uint8_t AKind);
    // Every character of AText in turn from the pen position kept by the processor.
    uint8_t DecomposeOutlineGlyph(const WideString& AText, int ASize, bool AUseKerning,
                                  const TqvOutlineCallback& ACallback, uint8_t AKind);
    // Every character of AText as a character code, placed from (AX, AY), which follow the pen.
    uint8_t DecomposeOutlineGlyph(const WideString& AText, int ASize, double& AX, double& AY,
                                  const TqvOutlineCallback& ACallback);

    // The glyph of a Unicode character (0 when the face has none).
    uint32_t GlyphForUnicode(uint32_t AChar);
    // The glyph of a PostScript glyph name (0 when the face has none).
    uint32_t GlyphForName(const AnsiString& AName);
    // The glyph's advance in font units ÷ units per em × 1000, or -1 when it has none.
    double GlyphWidth(uint32_t AGlyphIndex);

private:
    struct TFace;

    bool InitLibrary(uint8_t& AError);
    uint8_t LoadFace(int AFaceIndex);
    uint8_t OpenFace(int AFaceIndex);
    bool SizeFace(int ASize);
    void ReadFaceMetrics();
    void ReadGlyphWidths();
    uint8_t GetGlyphIndex(int ACharCode, uint32_t& AGlyph);
    uint8_t LoadGlyphOutline(uint32_t AGlyph, TqvPointsList& APoints, double& AAdvanceX, double& AAdvanceY,
                             bool& AEvenOddFill, bool& AReverseFill);

    double FAscent = 0;
    int FCharMapCount = 0;
    double FDescent = 0;
    int FFaceCount = 0;
    AnsiString FFontFileName;
    AnsiString FFamilyName;
    Bytes FFontStreamArray;
    std::unique_ptr<TMemoryStream> FFontStream;
    FontProcessor::TqvRect FBBox;
    int FGlyphCount = 0;
    double FLeading = 0;
    bool FUseKerning = false;
    AnsiString FpsName;
    AnsiString FstyleName;
    double FunderscorePosition = 0;
    double FunderscoreSize = 0;
    double FunitsPerEm = 0;
    int FEncodingType = 0;
    uint32_t FPreviousGlyphIndex = 0;
    std::vector<double> FGlyphWidths;
    int FFirstCharCode = 0;
    int FLastCharCode = 0;
    uint32_t FHorzRes = 0;
    uint32_t FVertRes = 0;
    double FCapHeight = 0;
    double FStemV = 0;
    int FMaxWidth = 0;
    double FAvgWidth = 0;
    int FItalicAngle = 0;
    int FFlag = 0;
    uint32_t FFontSize = 0;
    double FNextXPos = 0;
    double FKerningValue = 0;
    int FFaceIndex = 0;
    // The library and the open face; the face stays open, sized to the last size asked.
    std::unique_ptr<TFace> FFace;
};

// A point list as drawing instructions (conics raised to the equal cubics), so that the devices
// draw installed glyphs as they draw embedded ones.
void PointsToDrawingData(const TqvPointsList& APoints, TqvGlyphDrawingData& AOut);

} // namespace qv
