// Charstring interpreter for PostScript-flavoured fonts: Type 1 charstrings (with their /Subrs)
// and Type 2 charstrings (with local and global subroutine INDEXes) become path commands and
// coordinates in glyph units, then a glyph outline in device units.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/qvFontEngine.h"

namespace qv {

// A subroutine INDEX of a Type 2 font: its entry count and the bytes of one entry.
class TqvCharStringIndex {
public:
    virtual ~TqvCharStringIndex() = default;
    virtual int Count() const = 0;
    virtual Bytes GetBytes(int Index) const = 0;
};

// An INDEX held as a list of byte arrays.
class TqvCharStringList : public TqvCharStringIndex {
public:
    explicit TqvCharStringList(std::vector<Bytes> Items) : FItems(std::move(Items)) {}
    int Count() const override { return static_cast<int>(FItems.size()); }
    Bytes GetBytes(int Index) const override { return FItems.at(static_cast<size_t>(Index)); }

private:
    std::vector<Bytes> FItems;
};

// Charstrings found by glyph name (the parts of an accented character), for fonts that keep
// them by glyph index.
class TqvCharStringsByName {
public:
    virtual ~TqvCharStringsByName() = default;
    // False when the font has no charstring of that name.
    virtual bool FindCharString(const std::string& AName, Bytes& ACharString) const = 0;
};

enum class TqvPathCommand : uint8_t { pcMoveTo, pcLineTo, pcCurveTo, pcClosePath };

// The glyph names of the Standard encoding keyed by code, and the Latin-1 names it lacks keyed
// -1 to -80.
const std::map<int, std::string>& StdCharcodeAdobeProperties();

class TqvType1Glyphs {
public:
    static constexpr int SizeCoordsArr = 100;

    TqvType1Glyphs();

    // Runs the named charstring into ACoords/ACommands; answers the command count (0 when the
    // name is empty or has no charstring). APrivateDict supplies "lenIV" for Type 1.
    int GetTwoArrLists(std::vector<float>& ACoords, std::vector<TqvPathCommand>& ACommands,
                       const std::string& AGlyphName, const std::map<std::string, Bytes>* ACharStrings,
                       const std::vector<Bytes>* ASubrs, bool AisCFFnCFFCID,
                       const std::map<std::string, std::string>* APrivateDict,
                       const TqvCharStringIndex* ACFFLocalSubr, const TqvCharStringIndex* ACFFGlobalSubr);
    // Runs one charstring (without its leading lenIV bytes) in the dialect set up before (by
    // GetTwoArrLists, or by SetType2 for CFF fonts whose charstrings are found by index).
    void InterpretCharString(Bytes ABuffer, std::vector<float>& ACoords,
                             std::vector<TqvPathCommand>& ACommands);
    void SetType2(const TqvCharStringIndex* ALocal, const TqvCharStringIndex* AGlobal,
                  const std::map<std::string, Bytes>* ACharStrings = nullptr);
    void SetType2(const TqvCharStringIndex* ALocal, const TqvCharStringIndex* AGlobal,
                  const TqvCharStringsByName* AByName);
    // A new outline owned by the caller (empty for empty lists).
    std::unique_ptr<TqvGlyphDrawingData> GetGraphicsPath(const std::string& AGlyphName,
                                                         const std::vector<float>& ACoords, double AScale,
                                                         const std::vector<TqvPathCommand>& ACommands,
                                                         double AUnitsPerEm);
    // The advance width of the last charstring run (hsbw or sbw), when it gave one.
    bool HasWidth() const { return FHasWidth; }
    double GetWidth() const { return FWidth; }

    // Decodes the number at APos into slot ASlot of the stack; answers the position after it,
    // or -1 when the charstring ends inside the number.
    int64_t GetNumber(const Bytes& AArr, int64_t APos, int ASlot);

private:
    void Run(Bytes& Buf, std::vector<float>& Coords, std::vector<TqvPathCommand>& Cmds, int Depth);
    const Bytes* FindCharString(int Code, bool& Found);
    Bytes WithoutPrefix(const Bytes& B) const;
    // The charstring of a seac part by standard code; empty when the font has none.
    Bytes AccentPart(int Code);

    int SkipbytesForPFB = 0;
    const std::vector<Bytes>* SubrDictHere = nullptr;
    const std::map<std::string, Bytes>* CharStringsDictHere = nullptr;
    const TqvCharStringsByName* CharStringsByNameHere = nullptr;
    Bytes FFoundCharString;
    const TqvCharStringIndex* CFFLocalSubr = nullptr;
    const TqvCharStringIndex* CFFGlobalSubr = nullptr;
    bool isCFFnCFFCID = false;
    double FStack[SizeCoordsArr] = {};
    int CoordPtr = 0;
    int CoordNxt = 0;
    double X = 0, Y = 0;
    double xs = -1.0, ys = 0;
    bool HsbwNsbwFirst = false;
    int HintCount = 0;
    bool FHasWidth = false;
    double FWidth = 0;
    int FExpansions = 0;
};

} // namespace qv
