// Unicode text shaping over FriBidi (levels and reordering) and HarfBuzz on FreeType faces: a text
// becomes script runs in visual order, each shaped in the requested face or in installed faces
// that cover what it lacks, as glyphs with advances, offsets and clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/GraphicsTypes.h"

namespace qv {

// A face of a font file: the file and the face index inside it (collections).
struct ShaperFace {
    std::string File;
    int Index = 0;
    bool operator==(const ShaperFace& O) const { return File == O.File && Index == O.Index; }
};

// The GUI font of the writers, without a screen: name, size in points (96 pixels per inch),
// style, colour and charset. A file, when set, names the face itself instead of the name.
struct PlatformFont {
    std::string Name = "Arial";
    double Size = 8;
    TFontStyles Style;
    TColor Color = 0;
    int Charset = 1;
    std::string File;
    int Index = 0;
};

// The installed face a font stands for: its file when it names one, else fontconfig's match.
// Empty File when nothing is installed.
ShaperFace FaceOfFont(const PlatformFont& AFont);
// Closes a face opened for shaping (one over a program that is let go).
void ForgetFace(const ShaperFace& AFace);
// Units per em of a face; 0 when it cannot be opened.
int FaceUnitsPerEm(const ShaperFace& AFace);
// The glyph of a character in a face (0 when it has none or the face cannot be opened).
uint32_t FaceGlyphOf(const ShaperFace& AFace, char32_t AChar);

// The A, B and C widths of a glyph: left bearing, ink width, and what remains of the advance.
struct TqvABC {
    double A = 0;
    double B = 0;
    double C = 0;
};

class TqvGlyphInfo;
using TqvGlyphList = std::vector<std::unique_ptr<TqvGlyphInfo>>;
// One call per shaped run, in visual order: the run's text, its visual position, the number of
// runs, whether its script needs shaping beyond one glyph per character, and its glyphs in visual
// order (the callee may take them; what is left is freed after the call).
using TqvScriptRunCallback = std::function<void(const std::u16string& AText, int ARunIndex, int ARunCount,
                                                bool AIsComplex, TqvGlyphList& AGlyphInfoList)>;

// The face of shaped glyphs and its family name, shared by every glyph the face shaped so that a
// glyph holds no strings of its own.
struct TqvGlyphFace {
    ShaperFace Face;
    std::string FontName;
};

// The one record of a face and family name. Records live as long as the program (a program meets
// few faces), so glyphs point at them without counting references.
const TqvGlyphFace* GlyphFaceRecord(const ShaperFace& AFace, const std::string& AFontName);

// One shaped glyph. Pixel values are at the font's size and 96 pixels per inch.
class TqvGlyphInfo {
public:
    TqvGlyphInfo(uint32_t AID, double AAdvWidth, TqvABC AABCWidth, int APos, const std::string& AFontName)
        : FID(AID), FAdvWidth(AAdvWidth), FABCWidth(AABCWidth), FPosition(APos),
          FNames(GlyphFaceRecord({}, AFontName)) {}
    TqvGlyphInfo(uint32_t AID, double AAdvWidth, TqvABC AABCWidth, int APos, const TqvGlyphFace* ANames)
        : FID(AID), FAdvWidth(AAdvWidth), FABCWidth(AABCWidth), FPosition(APos), FNames(ANames) {}

    uint32_t GetID() const { return FID; }
    double GetAdvWidth() const { return FAdvWidth; }
    const TqvABC& GetABCWidth() const { return FABCWidth; }
    int GetPosition() const { return FPosition; }
    const std::string& GetFontName() const { return FNames->FontName; }
    // The face that shaped the glyph.
    const ShaperFace& GetFace() const { return FNames->Face; }
    void SetFace(const ShaperFace& AFace)
    {
        FNames = GlyphFaceRecord(AFace, FNames->FontName);
    }

    // Shapes AText in AFont and calls ACallback once per run. A run whose characters the face
    // lacks is shaped in installed faces that have them; characters no face has stay in the
    // requested face (as its missing glyph), so no character is ever dropped. A font file that
    // cannot be opened gives way to the installed face of the font's family.
    static void StringAnalyze(const std::u16string& AText, const PlatformFont& AFont,
                              const TqvScriptRunCallback& AScriptRunCallback);

    // The cluster the glyph belongs to: its first UTF-16 unit in the run text and the units it
    // spans (every glyph of a cluster carries the same values).
    int FClusterStart = 0;
    int FClusterLength = 0;
    // The run's first UTF-16 unit in the whole text.
    int FRunStart = 0;
    // Placement offsets in pixels, y upwards.
    double FXOffset = 0;
    double FYOffset = 0;

    // A text makes and frees a glyph per character: their blocks are kept for reuse per thread.
    static void* operator new(size_t ASize);
    static void operator delete(void* APtr, size_t ASize) noexcept;

private:
    uint32_t FID;
    double FAdvWidth;
    TqvABC FABCWidth;
    int FPosition;
    const TqvGlyphFace* FNames;
};

// The embedding levels the shaper gives the code points of one paragraph: FriBidi's, with the
// paragraph's direction from its first strong character.
std::vector<uint8_t> ParagraphBidiLevels(const std::u32string& AText);

// The embedding levels of one line of text given in the order its characters are seen, left to
// right (text read off a page): FriBidi's, with the line's direction that of most of its strong
// characters rather than of the first one met, which for a right-to-left line seen left to right
// is its last. Empty when nothing in it runs right to left (no reordering needed).
std::vector<uint8_t> SeenLineBidiLevels(const std::u32string& AText);

// The order in which to show items of these embedding levels: from the highest level down to the
// lowest odd one, every stretch at that level or above is reversed.
std::vector<size_t> BidiVisualOrder(const std::vector<uint8_t>& ALevels);

// Whether C is a non-spacing mark (a vowel point, an accent) that belongs to the letter before it.
bool IsBidiNonSpacingMark(char32_t C);

// True when one of the glyphs is glyph 0 (the face lacks a character).
bool HasMissingGlyph(const TqvGlyphList& AGlyphs);

} // namespace qv
