#include "fonts/PD8bitFont.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "fonts/CFFHandler.h"
#include "fonts/FontProgramCache.h"
#include "fonts/FontProcessor.h"
#include "fonts/OTFHandler.h"
#include "fonts/TTFHandler.h"
#include "fonts/Type1PFBHandler.h"
#include "fonts/qvFontEngine.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDCMapParser.h"
#include "fonts/PDStdFontMap.h"
#include "graphics/PDMatrix.h"

namespace qv {

namespace {

constexpr double kGlyphUnit = 0.001;

bool Contains(const AnsiString& Text, const char* Part)
{
    return Text.find(Part) != AnsiString::npos;
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

const AnsiString* NameOf(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsName() ? &static_cast<TqvPDName*>(Obj)->GetValue() : nullptr;
}

AnsiString TrimBlanks(const AnsiString& Text)
{
    const size_t first = Text.find_first_not_of(" \t\r\n\f");
    if (first == AnsiString::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(" \t\r\n\f") - first + 1);
}

void EraseFirst(AnsiString& Text, const char* Part)
{
    if (size_t at = Text.find(Part); at != AnsiString::npos)
        Text.erase(at, std::char_traits<char>::length(Part));
}

// The standard font whose widths stand in for a font without widths, by its style.
std::string_view StandInFontName(bool Fixed, bool Serif, bool Bold, bool Italic)
{
    static constexpr std::string_view kNames[12] = {
        "Courier",   "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
        "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Italic",    "Times-Bold",     "Times-BoldItalic"};
    const int index = (Fixed ? 0 : Serif ? 8 : 4) + (Bold ? 2 : 0) + (Italic ? 1 : 0);
    return kNames[index];
}

// The code of a glyph name in the Symbol font's own encoding; 0 when it has none there.
int SymbolCodeOfName(const AnsiString& Name)
{
    if (Name.empty() || Name == ".notdef")
        return 0;
    for (size_t code = 1; code < SymbolEncoding.size(); ++code)
        if (Name == SymbolEncoding[code])
            return static_cast<int>(code);
    return 0;
}

} // namespace

TqvPD8bitFont::TqvPD8bitFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                             TqvPDBaseObject* ABaseObject, const AnsiString& ATag, const AnsiString& AName,
                             TqvPDFontType AFontType)
    : FReadType(AFontType)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
    FIsChanged = false;
    FBaseFont = "Arial Unicode MS";
    FTag = ATag;
    FName = AName;
    FOrginalName = AName;
    FFontType = AFontType;
    FIsBold = FIsItalic = false;

    // Names producers give the standard fonts resolve to the standard name; the font keeps the
    // alias, which is also the installed family standing in for it.
    AnsiString working = TrimBlanks(FName);
    if (const TqvStdFontMapEntry* entry = FindStdFontMapEntry(working)) {
        working = AnsiString(entry->ProperName);
        FName = AnsiString(entry->AlternateName);
        FBaseFont = FName;
    }
    const std::unique_ptr<TqvBuiltInFont> stdFont = TqvBuiltInFont::MakeBuiltInFont(working);
    auto takeStdMetrics = [this, &stdFont] {
        FAscent = stdFont->GetAscent() * kGlyphUnit;
        FDescent = stdFont->GetDescent() * kGlyphUnit;
        const TqvPDRect* box = stdFont->GetBBox();
        FFontBox = std::make_unique<TqvPDRect>(box->GetLeft() * kGlyphUnit, box->GetTop() * kGlyphUnit,
                                               box->GetRight() * kGlyphUnit, box->GetBottom() * kGlyphUnit);
    };
    if (stdFont)
        takeStdMetrics();
    else {
        FAscent = 0.95;
        FDescent = -0.35;
        FFontBox = std::make_unique<TqvPDRect>(0, 0, 0, 0);
    }

    ReadFontDescriptor(ABaseObject);

    // The style of a font without its own program shows in its name.
    if (!FEmbeddedFontName.empty() && !FEmbededFontIndRef && (FFontType == TrueType || FEmbeddingType == etNone)) {
        AnsiString clean;
        for (char ch : FEmbeddedFontName)
            if (ch != ',' && ch != '+' && ch != '-')
                clean += ch;
        EraseFirst(clean, "PS");
        EraseFirst(clean, "MT");
        FIsBold = Contains(clean, "Bold");
        FIsItalic = Contains(clean, "Italic");
    }

    if (stdFont && FEmbededFontIndRef)
        takeStdMetrics();

    TqvPDDictionary* dict = AsDict(ABaseObject);
    if (!stdFont || FFontType == Type3)
        FFontMatrix = std::make_unique<TqvPDMatrix>(dict ? dict->LookUp("FontMatrix") : nullptr);

    ReadEncoding(stdFont.get());
    ReadWidths(stdFont.get());
    ReadToUnicode();
}

TqvPD8bitFont::~TqvPD8bitFont() = default;

std::unique_ptr<TqvPD8bitFont> TqvPD8bitFont::Clone() const
{
    return std::make_unique<TqvPD8bitFont>(FParentDoc, FParentElement, FBaseObject, FTag, FOrginalName, FReadType);
}

void TqvPD8bitFont::ReadEncoding(const TqvBuiltInFont* AStdFont)
{
    TqvPDDictionary* dict = AsDict(FBaseObject);
    FHasEncoding = FHasDifferences = FUsesMacRomanEnc = false;
    const bool zapf = Contains(FName, "ZapfDingbats");
    TqvEncodingArray working{};
    bool chosen = false;
    if (zapf) {
        working = MakeEncodingArray(ZapfDingbatsEncoding);
        FEncodingName = "WinAnsiEncoding";
        FHasEncoding = true;
        chosen = true;
    }

    TqvPDBaseObject* encoding = dict ? dict->LookUp("Encoding") : nullptr;
    TqvPDDictionary* encodingDict = AsDict(encoding);
    if (const AnsiString* base = NameOf(encodingDict ? encodingDict->LookUp("BaseEncoding") : encoding)) {
        const TqvEncodingTable* named = nullptr;
        if (*base == "MacRomanEncoding") {
            named = &MacRomanEncoding;
            FUsesMacRomanEnc = true;
        } else if (*base == "MacExpertEncoding")
            named = &MacExpertEncoding;
        else if (*base == "WinAnsiEncoding")
            named = &WinAnsiEncoding;
        if (named) {
            working = MakeEncodingArray(*named);
            FHasEncoding = true;
            FEncodingName = *base;
            chosen = true;
        }
    }

    if (!chosen) {
        if (AStdFont && !FEmbededFontIndRef) {
            working = AStdFont->FDefaultBaseEnc;
            FEncodingName = AStdFont->GetEncodingName();
            FHasEncoding = true;
        } else if (FFontType == TrueType) {
            working = MakeEncodingArray(WinAnsiEncoding);
            FEncodingName = "WinAnsiEncoding";
        } else if (!IsSymbolic()) {
            working = MakeEncodingArray(StandardEncoding);
            FEncodingName = "StandardEncoding";
        }
    }
    FEncoding = std::move(working);

    TqvPDBaseObject* differences = encodingDict ? encodingDict->LookUp("Differences") : nullptr;
    if (!differences || !differences->IsArray())
        return;
    FHasEncoding = FHasDifferences = true;
    if (zapf)
        FEncoding = MakeEncodingArray(ZapfDingbatsEncoding);
    FBaseEncoding = FEncodingName;
    FEncodingName = "CustomEncoding";
    ApplyDifferences(differences, FEncoding);
}

void TqvPD8bitFont::ReadWidths(const TqvBuiltInFont* AStdFont)
{
    TqvPDDictionary* dict = AsDict(FBaseObject);
    const double missing = FMissingWidth * kGlyphUnit;
    FWidths.fill(missing);

    auto integerOf = [dict](const char* Key, int64_t Absent) {
        TqvPDBaseObject* v = dict ? dict->LookUp(Key) : nullptr;
        return v && v->IsInteger() ? static_cast<TqvPDInteger*>(v)->GetValue() : Absent;
    };
    int64_t first = integerOf("FirstChar", 0);
    if (first < 0 || first > 255)
        first = 0;
    // Without /LastChar the widths array says how far it goes.
    int64_t last = integerOf("LastChar", -1);
    if (last < 0 || last > 255)
        last = 255;
    const double scale = FFontType == Type3 ? 1.0 : kGlyphUnit;

    TqvPDBaseObject* widths = dict ? dict->LookUp("Widths") : nullptr;
    if (widths && widths->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(widths);
        FFlags |= kFixedPitch;
        const int64_t count = array->GetLength();
        if (count < last - first + 1)
            last = first + count - 1;
        for (int64_t code = first; code <= last; ++code) {
            TqvPDBaseObject* v = array->Get(static_cast<int>(code - first));
            if (!v || !v->IsNumber())
                continue;
            FWidths[code] = v->GetNumberValue() * scale;
            if (FWidths[code] != FWidths[first])
                FFlags &= ~kFixedPitch;
        }
        return;
    }

    std::unique_ptr<TqvBuiltInFont> standIn;
    // A standard font without /Encoding (its program embedded or not) shows its codes through
    // its built-in encoding, so its metrics are looked up under those names (Symbol's own).
    TqvPDBaseObject* encoding = dict ? dict->LookUp("Encoding") : nullptr;
    const bool builtIn = AStdFont && !encoding;
    // /Differences over no /BaseEncoding change some codes of the built-in encoding: the codes
    // they leave out keep its names (an embedded Symbol has no others to go by).
    TqvPDDictionary* encodingDict = AsDict(encoding);
    const bool overBuiltIn = AStdFont && encodingDict && !encodingDict->LookUp("BaseEncoding");
    if (!AStdFont) {
        standIn = TqvBuiltInFont::MakeBuiltInFont(StandInFontName(IsFixedWidth(), IsSerif(), IsBold(), IsItalic()));
        AStdFont = standIn.get();
    }
    if (!AStdFont)
        return;
    TqvEncodingArray names = builtIn ? AStdFont->FDefaultBaseEnc : FEncoding;
    if (overBuiltIn)
        for (size_t code = 0; code < 256; ++code)
            if (names[code].empty())
                names[code] = AStdFont->FDefaultBaseEnc[code];
    for (size_t code = 0; code < 256; ++code) {
        // A glyph the metrics lack keeps the missing width rather than a negative advance.
        const double w = AStdFont->GetWidth(names[code]);
        if (w >= 0)
            FWidths[code] = w * kGlyphUnit;
    }
    // Code 32 names no glyph of the metrics (/.notdef): it still advances as a space, as the
    // other readers have it.
    if (AStdFont->GetWidth(names[32]) < 0)
        if (const double space = AStdFont->GetWidth("space"); space >= 0)
            FWidths[32] = space * kGlyphUnit;
}

int TqvPD8bitFont::UnicodeOfName(const AnsiString& Name) const
{
    return static_cast<int>(GlyphNameToUnicode(Name, Contains(FName, "ZapfDingbats")));
}

void TqvPD8bitFont::ReadProgram()
{
    if (FProgramRead)
        return;
    FProgramRead = true;
    const bool type1 = FFontType == Type1 || FFontType == Type1C || FFontType == Type1COT;
    // A Type 1 or CFF program's own encoding counts only where the dictionary names no base
    // encoding; a TrueType program's map only for symbolic fonts, whose codes go to it as they are.
    TqvPDDictionary* dict = AsDict(FBaseObject);
    TqvPDBaseObject* encoding = dict ? dict->LookUp("Encoding") : nullptr;
    TqvPDDictionary* encodingDict = AsDict(encoding);
    const bool namedBase = NameOf(encoding) || (encodingDict && encodingDict->LookUp("BaseEncoding"));
    if (!FEmbededFontIndRef || !((type1 && !namedBase) || (FFontType == TrueType && IsSymbolic())))
        return;
    // The program the document parsed once for all the fonts over it, and what a font of this kind
    // reads of it, worked out once for them all.
    std::shared_ptr<TqvFontProgram> program = GetEmbeddedProgram();
    if (!program)
        return;
    if (const TqvProgramCodes* known = program->GetSimpleFontCodes(type1)) {
        FProgramCodes = *known;
        return;
    }
    std::map<int, std::string> own;
    TqvProgramCodes codes;
    try {
        TqvBaseFontHandler* handler = program->GetHandler();
        auto* otf = dynamic_cast<TqvOTFHandler*>(handler);
        TqvType1CFFHandler* cff = otf ? otf->GetCFFHandler() : dynamic_cast<TqvType1CFFHandler*>(handler);
        if (type1 && cff) {
            const TqvCFFDataLayout* layout = cff->FirstLayout();
            // Only an encoding of the program's own, not a predefined one: code to SID to name.
            if (layout && !layout->FIsCID && layout->FCFFEncoding.FFormat >= 0)
                for (int c = 0; c < 256; ++c)
                    if (const int sid = layout->FCFFEncoding.GetSID(c); sid > 0)
                        if (std::string name = cff->GetGlyphName(sid); !name.empty())
                            own.emplace(c, std::move(name));
            if (auto zero = own.find(0); zero != own.end())
                codes.CodeZeroName = zero->second;
        } else if (auto* pfb = type1 ? dynamic_cast<TqvType1PFBHandler*>(handler) : nullptr) {
            own = pfb->GetGlyphIdNameDict();
            // Code 0 is drawn only where its name is a glyph of the program.
            if (auto zero = own.find(0); zero != own.end() && pfb->GetCharStringsDict().count(zero->second))
                codes.CodeZeroName = zero->second;
        } else if (auto* tt = dynamic_cast<TqvTTFHandler*>(handler); tt && !otf && !type1) {
            // As symbolic codes are looked up: (3,0) at the code or U+F000 above it, then (1,0).
            codes.MapsCodeZero = tt->GetGlyphID(0, qvFontEngine::TqvFontEncoding::Microsoft_Symbol) > 0 ||
                                 tt->GetGlyphID(0, qvFontEngine::TqvFontEncoding::Macintosh_Roman) > 0;
        }
    } catch (...) {
        own.clear();
        codes = TqvProgramCodes();
    }
    if (codes.CodeZeroName == ".notdef")
        codes.CodeZeroName.clear();
    if (!own.empty()) {
        auto names = std::make_shared<TqvEncodingArray>();
        for (auto& [code, name] : own)
            if (code >= 0 && code < 256)
                (*names)[static_cast<size_t>(code)] = std::move(name);
        codes.Names = std::move(names);
    }
    program->SetSimpleFontCodes(type1, codes);
    FProgramCodes = std::move(codes);
}

const TqvEncodingArray* TqvPD8bitFont::GetProgramEncoding()
{
    ReadProgram();
    return FProgramCodes.Names.get();
}

const AnsiString& TqvPD8bitFont::ProgramCodeZeroName()
{
    ReadProgram();
    return FProgramCodes.CodeZeroName;
}

bool TqvPD8bitFont::ShowsCodeZero()
{
    if (!FEncoding[0].empty() && FEncoding[0] != ".notdef")
        return true;
    if (FToUnicode) {
        const WideString text = FToUnicode->GetUnicodeString(0);
        if (std::any_of(text.begin(), text.end(), [](char16_t u) { return u != 0; }))
            return true;
    }
    ReadProgram();
    return !FProgramCodes.CodeZeroName.empty() || FProgramCodes.MapsCodeZero;
}

double TqvPD8bitFont::GetCharWidth(int ACharCode)
{
    return ACharCode >= 0 && ACharCode < 256 ? FWidths[static_cast<size_t>(ACharCode)] : 0;
}

bool TqvPD8bitFont::GivesSymbolCodes() const
{
    const bool type1 = FFontType == Type1 || FFontType == Type1C || FFontType == Type1COT || FFontType == Type3;
    return type1 && !FEmbededFontIndRef && Contains(FName, "Symbol");
}

int TqvPD8bitFont::GetNextChar(const AnsiString& aStr, int Index, int& Processed, int& Code, AnsiString& CharName,
                               double& Dx, double& Dy, double& Ox, double& Oy)
{
    Code = 0;
    CharName.clear();
    Processed = 0;
    Dx = Dy = Ox = Oy = 0;
    if (Index < 1 || static_cast<size_t>(Index) > aStr.size())
        return 0;
    const int c = static_cast<uint8_t>(aStr[static_cast<size_t>(Index) - 1]);
    Dx = FWidths[c];
    Processed = 1;
    // Byte 0 may take its name from the font program, so it is worked out each time.
    if (c != 0 && FCodeOfByte[c] != kCodeUnknown) {
        Code = FCodeOfByte[c];
        if (FFontType == Type1 || FFontType == Type1C || FFontType == Type1COT || FFontType == Type3)
            if (!(IsSymbolic() && FEncoding[c].empty()))
                CharName = FEncoding[c];
        return 1;
    }
    const bool symbolName = Contains(FName, "Symbol");

    switch (FFontType) {
    case Type1:
    case Type1C:
    case Type1COT:
    case Type3: {
        // Code 0 that the encoding leaves out is the program's own glyph there, if any: taken
        // for no glyph, it would be dropped.
        const AnsiString& name = c == 0 && FEncoding[0].empty() && FFontType != Type3 ? ProgramCodeZeroName()
                                                                                       : FEncoding[c];
        if (IsSymbolic() && name.empty())
            Code = c;
        else
            CharName = name;
        if (Code != 0)
            break;
        if (symbolName && !FEmbededFontIndRef)
            if (const int own = SymbolCodeOfName(CharName); own > 0) {
                // A name of Symbol's own encoding is its code there: the glyph list's value can
                // be another Symbol glyph's ('mu' gives U+00B5, the proportional sign's code).
                Code = own;
                break;
            }
        Code = symbolName && !FHasDifferences ? c : UnicodeOfName(name);
        if (symbolName && !FEmbededFontIndRef) {
            const int symbol = Code >= 0 && Code <= 0xFFFF ? UnicodeToSymbolCode(static_cast<uint16_t>(Code)) : 0;
            Code = symbol != 0 ? symbol : c;
        }
        break;
    }
    default:
        if (FFontType == TrueType && FHasEncoding && FHasDifferences && !IsSymbolic())
            Code = UnicodeOfName(FEncoding[c]);
        else if (!FHasEncoding || IsSymbolic() || symbolName || FEmbeddingType != etNone)
            Code = c;
        else
            Code = UnicodeOfName(FEncoding[c]);
        break;
    }
    if (c != 0)
        FCodeOfByte[c] = Code;
    return 1;
}

} // namespace qv
