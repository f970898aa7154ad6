// Fonts a PDF names but does not embed, drawn with an installed face: the face is chosen by the
// font's name (through the installed-family list, then fontconfig's aliases, then a generic
// family by the descriptor flags), each code goes through Unicode to the face's glyph, and the
// glyph is stretched to the width the PDF gives the code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/qvFontEngine.h"
#include "platform/base/InstalledFonts.h"

namespace qv {

class TqvPDFont;
class TqvFontProcessor;

// One "key=value" line per installed family: the family name without spaces, then the name; of
// two families with the same key the later one's name wins.
std::vector<std::string> MakeFontList();

// The value of Key in name=value lines; empty when absent.
std::string FontListValue(const std::vector<std::string>& FontList, const std::string& Key);

// The fixed clean-up of a font name: subset tag, blanks, ",", "+", "-", the first "PS" and
// "MT" go; "Bold" and "Italic" (or "Oblique") are noted and removed.
std::string CleanFontName(const std::string& Name, bool& Bold, bool& Italic);

// The installed face that draws a font without a program; nullopt when nothing is installed.
// FontList is filled from the installed families when empty.
std::optional<InstalledFontMatch> SystemFontFor(TqvPDFont& Font, std::vector<std::string>& FontList);

// The fontconfig language of a character collection ("Adobe-Japan1-UCS2" gives "ja"); empty
// for collections of no language.
std::string CollectionLanguage(const std::string& Collection);

// The Unicode value of a glyph name: the glyph list, then "uniXXXX" and "uXXXX[XX]"; 0 when none.
uint32_t UnicodeOfGlyphName(const std::string& Name);

// The Unicode value a code of a font stands for: ToUnicode, else the glyph name through the
// glyph list; 0 when neither says.
uint32_t UnicodeOfCode(TqvPDFont& Font, int Code, const AnsiString& CharName);

// The code an installed face is asked for in place of Code. A composite font whose embedded
// program none of our readers takes shows CIDs, which are no characters: the character of the
// code at Pos of the shown string Shown instead (Pos moves past it), 0 when nothing says which.
// Other fonts keep Code.
int StandInCode(TqvPDFont& Font, int Code, const AnsiString& Shown, size_t& Pos);

// Installed faces opened for fonts without programs, with their outlines at the devices' size.
class TqvSystemFontGlyphs {
public:
    // Outlines are made at this many pixels per em (72 dpi), as the embedded handlers' are.
    static constexpr int kOutlineSize = 50;
    static constexpr size_t kMaxFaces = 64;
    static constexpr size_t kMaxGlyphsPerFace = 4096;

    TqvSystemFontGlyphs();
    ~TqvSystemFontGlyphs();

    // Chooses the face for Font; false when there is none. FontList as for SystemFontFor.
    bool Select(TqvPDFont& Font, std::vector<std::string>& FontList);
    // The outline of Code in the selected face (nullptr when the face has no glyph for it) and
    // the horizontal stretch that gives it the width the PDF asks (1 when it asks none).
    const TqvGlyphDrawingData* Outline(TqvPDFont& Font, int Code, const AnsiString& CharName, double& Stretch);
    // The processor of the selected face, or nullptr.
    TqvFontProcessor* GetProcessor() const;
    void Clear();

private:
    struct TFace;
    std::map<std::string, std::unique_ptr<TFace>> FFaces;
    // Fonts already resolved: what the choice reads of them to face key.
    std::unordered_map<std::string, std::string> FChosen;
    TFace* FCurrent = nullptr;
};

} // namespace qv
