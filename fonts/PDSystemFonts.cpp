#include "fonts/PDSystemFonts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "fonts/FontProcessor.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDCMapParser.h"
#include "fonts/PDFont.h"
#include "fonts/PDStdFontMap.h"

namespace qv {

namespace {

bool Has(const std::string& S, const char* Part) { return S.find(Part) != std::string::npos; }

// "ABCDEF+Name" names a subset; the prefix says nothing about the face.
std::string WithoutSubsetTag(const std::string& Name)
{
    if (Name.size() > 7 && Name[6] == '+' &&
        std::all_of(Name.begin(), Name.begin() + 6, [](char C) { return C >= 'A' && C <= 'Z'; }))
        return Name.substr(7);
    return Name;
}

void EraseFirst(std::string& S, const std::string& Part, bool IgnoreCase)
{
    auto it = IgnoreCase ? std::search(S.begin(), S.end(), Part.begin(), Part.end(),
                                       [](char A, char B) { return std::tolower(uint8_t(A)) == std::tolower(uint8_t(B)); })
                         : std::search(S.begin(), S.end(), Part.begin(), Part.end());
    if (it != S.end())
        S.erase(it, it + std::ptrdiff_t(Part.size()));
}

// The standard fonts by the family fontconfig's aliases know, with their style.
struct TStdFamily {
    std::string Family;
    bool Bold = false;
    bool Italic = false;
};

std::optional<TStdFamily> StandardFamily(const std::string& Name)
{
    static const struct {
        const char* Name;
        const char* Proper;
    } kFormNames[] = {{"Helv", "Helvetica"},          {"HeBo", "Helvetica-Bold"}, {"TiRo", "Times-Roman"},
                      {"TiBo", "Times-Bold"},         {"Cour", "Courier"},        {"CoBo", "Courier-Bold"},
                      {"Symb", "Symbol"},             {"ZaDb", "ZapfDingbats"}};
    std::string proper = Name;
    for (const auto& f : kFormNames)
        if (Name == f.Name)
            proper = f.Proper;
    // Windows names of the standard fonts ("Arial,Bold") are drawn with the standard faces, as
    // both peers draw them.
    if (const TqvStdFontMapEntry* e = FindStdFontMapEntry(proper))
        proper = std::string(e->ProperName);
    static const char* const kFamilies[] = {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats"};
    for (const char* fam : kFamilies) {
        const std::string f = fam;
        if (proper == f || proper.rfind(f + "-", 0) == 0) {
            const std::string style = proper.substr(f.size());
            if (!style.empty() && style != "-Bold" && style != "-Italic" && style != "-Oblique" &&
                style != "-BoldItalic" && style != "-BoldOblique" && style != "-Roman")
                return std::nullopt;
            return TStdFamily{f, Has(style, "Bold"), Has(style, "Italic") || Has(style, "Oblique")};
        }
    }
    return std::nullopt;
}

int HexValue(const std::string& S, size_t From, size_t Count)
{
    if (From + Count > S.size())
        return -1;
    int v = 0;
    for (size_t i = From; i < From + Count; ++i) {
        const char c = S[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Everything SystemFontFor reads of a font: fonts alike in all of it get the same face.
std::string ChoiceKey(TqvPDFont& Font)
{
    std::string key = Font.GetOrginalName() + '\n' + Font.GetName() + '\n' + Font.GetEmbeddedFontName() + '\n' +
                      std::to_string(Font.GetFlags()) + (Font.IsBold() ? "b" : "") + (Font.IsItalic() ? "i" : "");
    if (Font.IsCIDFont()) {
        const auto* cid = dynamic_cast<TqvPDCIDFont*>(&Font);
        key += "\ncid " + (cid ? cid->GetCIDCollection() : std::string());
    }
    return key;
}

} // namespace

std::vector<std::string> MakeFontList()
{
    std::unordered_map<std::string, size_t> at;
    std::vector<std::string> lines;
    for (const std::string& family : InstalledFontFamilies()) {
        std::string key;
        for (char c : family)
            if (c != ' ')
                key += c;
        // One line per key, so that every lookup of a key finds the same family.
        if (const auto found = at.find(key); found != at.end()) {
            lines[found->second] = key + "=" + family;
        } else {
            at.emplace(key, lines.size());
            lines.push_back(key + "=" + family);
        }
    }
    return lines;
}

std::string FontListValue(const std::vector<std::string>& FontList, const std::string& Key)
{
    if (Key.empty())
        return {};
    for (const std::string& line : FontList)
        if (line.size() > Key.size() && line[Key.size()] == '=' && line.compare(0, Key.size(), Key) == 0)
            return line.substr(Key.size() + 1);
    return {};
}

std::string CleanFontName(const std::string& Name, bool& Bold, bool& Italic)
{
    std::string s;
    for (char c : WithoutSubsetTag(Name))
        if (c != ' ' && c != ',' && c != '+' && c != '-')
            s += c;
    EraseFirst(s, "PS", false);
    EraseFirst(s, "MT", false);
    if (Has(s, "Bold")) {
        Bold = true;
        EraseFirst(s, "Bold", true);
    }
    if (Has(s, "Italic")) {
        Italic = true;
        EraseFirst(s, "Italic", true);
    } else if (Has(s, "Oblique")) {
        Italic = true;
        EraseFirst(s, "Oblique", true);
    }
    return s;
}

std::string CollectionLanguage(const std::string& Collection)
{
    if (Has(Collection, "Japan1"))
        return "ja";
    if (Has(Collection, "GB1"))
        return "zh-cn";
    if (Has(Collection, "CNS1"))
        return "zh-tw";
    if (Has(Collection, "Korea1"))
        return "ko";
    return {};
}

std::optional<InstalledFontMatch> SystemFontFor(TqvPDFont& Font, std::vector<std::string>& FontList)
{
    // The name as the document gives it: the standard fonts' own names are replaced by aliases.
    const std::string& given = !Font.GetOrginalName().empty() ? Font.GetOrginalName() : Font.GetName();
    const std::string name = WithoutSubsetTag(!given.empty() ? given : Font.GetEmbeddedFontName());
    const int flags = Font.GetFlags();
    if (Font.IsCIDFont()) {
        // The collection's language picks the script; the flags the serif or sans design.
        const auto* cid = dynamic_cast<TqvPDCIDFont*>(&Font);
        const std::string lang = cid ? CollectionLanguage(cid->GetCIDCollection()) : std::string();
        bool bold = Font.IsBold(), italic = false;
        const std::string clean = CleanFontName(name, bold, italic);
        if (auto m = FindInstalledFont(clean, bold, false); m && (m->ExactFamily || m->AliasFamily))
            return m;
        const char* generic = (flags & TqvPDFont::kSerif) ? "serif" : "sans-serif";
        if (auto m = FindInstalledFontForText({}, generic, bold, false, lang))
            return m;
        return FindInstalledFont("DejaVu Sans", bold, false);
    }
    bool bold = false, italic = false;
    if (auto std = StandardFamily(name))
        return FindInstalledFont(std->Family, std->Bold || Font.IsBold(), std->Italic || Font.IsItalic());
    // The standard fonts need no list of families; listing every installed family costs more
    // than drawing a form page.
    if (FontList.empty())
        FontList = MakeFontList();
    std::string value = FontListValue(FontList, name);
    if (value.empty()) {
        const std::string clean = CleanFontName(name, bold, italic);
        bold = bold || Font.IsBold();
        italic = italic || Font.IsItalic();
        value = FontListValue(FontList, clean);
        if (value.empty()) {
            // Names no family is installed under: fontconfig's aliases know the usual ones.
            if (auto m = FindInstalledFont(clean, bold, italic); m && (m->ExactFamily || m->AliasFamily))
                return m;
        }
    }
    if (!value.empty())
        return FindInstalledFont(value, bold, italic);
    // Nothing by name: a generic design by the descriptor flags, a face that has the text's
    // characters, DejaVu Sans last.
    const char* generic = (flags & TqvPDFont::kFixedPitch) ? "monospace"
                          : (flags & TqvPDFont::kSerif)    ? "serif"
                                                           : "sans-serif";
    if (auto m = FindInstalledFont(generic, bold, italic))
        return m;
    if (auto m = FindInstalledFontForText(U"A", {}, bold, italic))
        return m;
    return FindInstalledFont("DejaVu Sans", bold, italic);
}

uint32_t UnicodeOfGlyphName(const std::string& Name)
{
    if (Name.empty())
        return 0;
    if (const uint32_t u = GlyphNameToUnicode(Name, false); u != 0)
        return u;
    // A suffix (".sc", ".alt") names a variant of the glyph before it.
    const std::string base = Name.substr(0, Name.find('.'));
    if (base.empty())
        return 0;
    if (base != Name)
        if (const uint32_t u = GlyphNameToUnicode(base, false); u != 0)
            return u;
    if (base.size() >= 7 && base.compare(0, 3, "uni") == 0) {
        const int v = HexValue(base, 3, 4);
        return v > 0 && (v < 0xD800 || v > 0xDFFF) ? uint32_t(v) : 0;
    }
    if (base.size() >= 5 && base.size() <= 7 && base[0] == 'u') {
        const int v = HexValue(base, 1, base.size() - 1);
        return v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF) ? uint32_t(v) : 0;
    }
    return 0;
}

uint32_t UnicodeOfCode(TqvPDFont& Font, int Code, const AnsiString& CharName)
{
    if (Font.IsCIDFont())
        return Code > 0 ? uint32_t(Code) : 0;
    if (TqvPDCMapParser* tu = Font.GetToUnicode())
        if (const int32_t u = tu->GetCID(Code); u > 0)
            return uint32_t(u);
    return UnicodeOfGlyphName(CharName);
}

int StandInCode(TqvPDFont& Font, int Code, const AnsiString& Shown, size_t& Pos)
{
    auto* composite = Font.IsCIDFont() ? dynamic_cast<TqvPDCIDFont*>(&Font) : nullptr;
    if (!composite || !Font.GetEmbeddedFontStream())
        return Code;
    return int(composite->NextStandInChar(Shown, Pos));
}

struct TqvSystemFontGlyphs::TFace {
    std::unique_ptr<TqvFontProcessor> Processor;
    struct TGlyph {
        TqvGlyphDrawingData Outline;
        double Width = -1;
    };
    std::unordered_map<uint32_t, std::unique_ptr<TGlyph>> Glyphs;
};

TqvSystemFontGlyphs::TqvSystemFontGlyphs() = default;
TqvSystemFontGlyphs::~TqvSystemFontGlyphs() = default;

void TqvSystemFontGlyphs::Clear()
{
    FCurrent = nullptr;
    FFaces.clear();
    FChosen.clear();
}

TqvFontProcessor* TqvSystemFontGlyphs::GetProcessor() const
{
    return FCurrent ? FCurrent->Processor.get() : nullptr;
}

bool TqvSystemFontGlyphs::Select(TqvPDFont& Font, std::vector<std::string>& FontList)
{
    FCurrent = nullptr;
    // Choosing asks fontconfig: do it once per kind of font, direct dictionaries included.
    const std::string fontKey = ChoiceKey(Font);
    std::string key;
    if (auto it = FChosen.find(fontKey); it != FChosen.end()) {
        key = it->second;
    } else {
        // An empty key remembers that nothing is installed for the font.
        if (const auto match = SystemFontFor(Font, FontList))
            key = match->File + "#" + std::to_string(match->Index);
        if (FChosen.size() >= 4 * kMaxFaces)
            FChosen.clear();
        FChosen.emplace(fontKey, key);
    }
    if (key.empty())
        return false;
    auto found = FFaces.find(key);
    if (found == FFaces.end()) {
        const size_t hash = key.rfind('#');
        auto face = std::make_unique<TFace>();
        uint8_t error = 0;
        face->Processor = std::make_unique<TqvFontProcessor>(key.substr(0, hash), kOutlineSize, 72, 72, error,
                                                             std::stoi(key.substr(hash + 1)));
        if (error != FontProcessor::kOk)
            face->Processor.reset();
        if (FFaces.size() >= kMaxFaces)
            FFaces.clear();
        found = FFaces.emplace(key, std::move(face)).first;
    }
    FCurrent = found->second->Processor ? found->second.get() : nullptr;
    return FCurrent != nullptr;
}

const TqvGlyphDrawingData* TqvSystemFontGlyphs::Outline(TqvPDFont& Font, int Code, const AnsiString& CharName,
                                                         double& Stretch)
{
    Stretch = 1;
    if (!FCurrent)
        return nullptr;
    TqvFontProcessor& p = *FCurrent->Processor;
    uint32_t glyph = 0;
    // Symbol's faces name their glyphs as its own encoding does, whose codes its font gives: a
    // code that has the glyph's name there goes by that name, as the glyph list's value of the
    // name can be another glyph's code in such a face (U+00B5 of 'mu').
    auto* simple = dynamic_cast<TqvPD8bitFont*>(&Font);
    if (simple && simple->GivesSymbolCodes() && Code > 0 && Code < 256 && !CharName.empty() &&
        CharName == SymbolEncoding[size_t(Code)])
        glyph = p.GlyphForName(CharName);
    if (glyph == 0)
        if (const uint32_t u = UnicodeOfCode(Font, Code, CharName); u != 0)
            glyph = p.GlyphForUnicode(u);
    if (glyph == 0 && !CharName.empty())
        glyph = p.GlyphForName(CharName);
    if (glyph == 0 && !Font.IsCIDFont() && Code > 0) {
        // Symbolic faces put their glyphs at codes of their own map (or at U+F000 + code).
        glyph = p.GlyphForUnicode(0xF000u + uint32_t(Code & 0xFF));
        if (glyph == 0)
            glyph = p.GlyphForUnicode(uint32_t(Code));
    }
    if (glyph == 0)
        return nullptr;
    auto& slot = FCurrent->Glyphs[glyph];
    if (!slot) {
        if (FCurrent->Glyphs.size() > kMaxGlyphsPerFace) {
            FCurrent->Glyphs.clear();
            return Outline(Font, Code, CharName, Stretch);
        }
        slot = std::make_unique<TFace::TGlyph>();
        TqvPointsList points;
        double ax = 0, ay = 0;
        bool eo = false, rev = false;
        if (p.DecomposeOutlineGlyph(0, glyph, {}, kOutlineSize, points, ax, ay, eo, rev,
                                    FontProcessor::kByGlyphIndex) == FontProcessor::kOk)
            PointsToDrawingData(points, slot->Outline);
        slot->Width = p.GlyphWidth(glyph);
    }
    // A substitute wider than the PDF says is condensed to its width, as the peers draw it; a
    // narrower one keeps its shape and the text its spacing.
    const double pdfWidth = Font.GetCharWidth(Code) * 1000.0;
    if (!Font.IsCIDFont() && pdfWidth > 0 && slot->Width > 0) {
        const double r = pdfWidth / slot->Width;
        if (std::isfinite(r) && r < 1)
            Stretch = std::max(r, 0.25);
    }
    return slot->Outline.Count() > 0 ? &slot->Outline : nullptr;
}

} // namespace qv
