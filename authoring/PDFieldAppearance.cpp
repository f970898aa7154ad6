/*
 * Builds the PDF content that draws form fields. The template functions return strings of drawing
 * operators for a box whose corner is the origin, and AddFormXObject wraps such a string in a
 * stream object with its box, rotation and font resource. Text layout is written once as templates
 * over the string type and reaches fonts through a pair of callbacks: Show turns a line into
 * operators, Extent measures it. Those callbacks come from plain 8-bit text, from shaped runs or
 * from the field's own font. Shaped runs register their fonts while being shown, so the content
 * has to be built before those fonts are collected. Measuring by face goes through one cache of
 * opened faces behind a lock.
 */
#include "authoring/PDFieldAppearance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMap.h"
#include "fonts/PDFont.h"
#include "fonts/FontProcessor.h"
#include "fonts/qvFont.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/Shaper.h"

namespace qv {
namespace FieldAppearance {

AnsiString Num(double V)
{
    return FloatToPDFStr(V);
}

// Stops after the font name, so the caller must append a size and Tf before anything is shown.
AnsiString TqvTemplateStyle::BeginText() const
{
    return "BT " + TqvPDName::Operand(Tag) + " ";
}

// Gives three numbers without an operator; the caller adds rg to fill or RG to stroke. The colour
// space is not looked at, so a caller that must leave out a transparent colour tests for it first,
// as RegenTextBy does.
AnsiString ColorText(const TqvPDColorValue& C)
{
    return Num(C.Values[0]) + " " + Num(C.Values[1]) + " " + Num(C.Values[2]);
}

// The lowest byte of a TColor is red: 0x0000FF gives red 255, green 0, blue 0.
AnsiString FontColorText(TColor C)
{
    return RGBToColorString(uint8_t(C & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t((C >> 16) & 0xFF));
}

// Three quarters of the size as a whole number, a half going to the even neighbour in the default
// rounding mode: 12 gives 9, 10 gives 8 (from 7.5) and 14 gives 10 (from 10.5).
int ScaledSize(double Size)
{
    return static_cast<int>(std::nearbyint(Size * 0.75));
}

// Backslash and both parentheses get a backslash before them, since a bare parenthesis could end
// the PDF string early: a(b becomes a\(b. Other bytes pass unchanged, and the enclosing
// parentheses are the caller's to write.
AnsiString Literal(const AnsiString& S)
{
    AnsiString out;
    out.reserve(S.size());
    for (char c : S) {
        if (c == '\\' || c == '(' || c == ')')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Goes through the ANSI code page, so it suits only text that passes Encodable; other text needs
// the overloads that take a TqvFieldText.
AnsiString LiteralText(const WideString& S)
{
    return Literal(WideToAnsi(S));
}

// A rectangle given with its corners swapped yields negative sides; the box keeps their lengths
// only.
TqvFieldBox BoxOf(double W, double H, TqvPDFormFieldOrientation AOrientation)
{
    TqvFieldBox box;
    box.W = std::abs(W);
    box.H = std::abs(H);
    box.Orientation = AOrientation;
    return box;
}

namespace {

std::unique_ptr<TqvPDArray> Reals(std::initializer_list<double> Values)
{
    auto array = std::make_unique<TqvPDArray>(nullptr);
    for (double v : Values)
        array->Add(std::make_unique<TqvPDReal>(v));
    return array;
}

} // namespace

std::unique_ptr<TqvPDArray> BBoxArray(const TqvFieldBox& Box)
{
    return Reals({0, 0, Box.BW(), Box.BH()});
}

// Turns the box and moves it back so that its lower left corner is at the origin again. For ffo90
// a point (x, y) goes to (bh - y, x): with bw 100 and bh 20 the corner (100, 20) lands on (0,
// 100), so the result is 20 wide and 100 high. An unlisted orientation gets the identity.
std::unique_ptr<TqvPDArray> MatrixArray(const TqvFieldBox& Box)
{
    const double bw = Box.BW(), bh = Box.BH();
    switch (Box.Orientation) {
    case ffo90: return Reals({0, 1, -1, 0, bh, 0});
    case ffo180: return Reals({-1, 0, 0, -1, bw, bh});
    case ffo270: return Reals({0, -1, 1, 0, 0, bw});
    default: return Reals({1, 0, 0, 1, 0, 0});
    }
}

// Obj must not be null and must already have its object number, because only the numbers are
// copied into the reference.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

// The new stream is handed to ADoc, which gives back the pointer to use; nothing is left for the
// caller to delete. Null comes back without a document or when no stream could be made. Tag must
// be the font name that Content uses with Tf, or the text would find no font in the resources.
TqvPDBaseObject* AddFormXObject(TqvPDElementDoc* ADoc, TqvPDObjectDoc* AObjDoc, const TqvFieldBox& Box,
                                const AnsiString& Tag, TqvPDBaseObject* FontObj, const AnsiString& Content)
{
    if (!ADoc)
        return nullptr;
    auto dict = std::make_unique<TqvPDDictionary>(AObjDoc);
    dict->Add("Subtype", std::make_unique<TqvPDName>("Form"));
    dict->Add("BBox", BBoxArray(Box));
    dict->Add("Matrix", MatrixArray(Box));
    auto resources = std::make_unique<TqvPDDictionary>(AObjDoc);
    auto procSet = std::make_unique<TqvPDArray>(AObjDoc);
    procSet->Add(std::make_unique<TqvPDName>("PDF"));
    procSet->Add(std::make_unique<TqvPDName>("Text"));
    resources->Add("ProcSet", std::move(procSet));
    if (!Tag.empty() && FontObj) {
        auto fonts = std::make_unique<TqvPDDictionary>(AObjDoc);
        // A direct font object has no number to refer to, so a copy goes into the resources; an
        // indirect one is shared by reference.
        if (FontObj->IsDirect())
            fonts->Add(Tag, FontObj->Clone());
        else
            fonts->Add(Tag, RefTo(FontObj));
        resources->Add("Font", std::move(fonts));
    }
    dict->Add("Resources", std::move(resources));
    // The dictionary gets no Filter entry, so the length is that of the plain content.
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(Content.size())));
    auto* store = new TMemoryStream(Bytes(Content.begin(), Content.end()));
    auto* data = new TqvMemoryStream(store, 0, Content.size(), true, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    return ADoc->AddNewObject(std::move(stream));
}

// Finds the resource name and the font object for AFont through a content writer that is made only
// for this lookup. Both outputs are cleared first, so the early return without a page or document
// leaves them empty.
bool FieldFont(TqvPDPage* APage, const TqvFont& AFont, AnsiString& Tag, TqvPDBaseObject*& FontObj)
{
    Tag.clear();
    FontObj = nullptr;
    if (!APage || !APage->PageDict() || !APage->GetParentDoc())
        return false;
    TqvPDContentStream writer(APage->GetParentDoc(), APage, nullptr);
    if (writer.FieldFontFor(AFont, Tag, FontObj))
        return true;
    // A face nobody has installed: the standard sans serif stands in.
    TqvFont fallback("Helvetica", AFont.GetSize(), AFont.GetStyle(), AFont.GetColor());
    return writer.FieldFontFor(fallback, Tag, FontObj);
}

namespace {

// Units of the character that starts at I (a surrogate pair is one character).
template <class TString> size_t CharUnits(const TString& S, size_t I)
{
    // For 8-bit strings this test is compiled out and each byte is a character. A high surrogate
    // without its low half counts as one unit, so loops that step by the result move on even in
    // broken text: D83D DE00 gives 2, D83D at the end gives 1.
    if constexpr (sizeof(typename TString::value_type) == 2)
        if (S[I] >= 0xD800 && S[I] < 0xDC00 && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] < 0xE000)
            return 2;
    return 1;
}

} // namespace

// Sets up shaped text, which can mix several fonts in one line. Both callbacks hold this object's
// address, so FText must not be used after the object is gone, nor from a copy of it. Show also
// records fonts in FFonts and characters without a glyph in FUnshown, so both are complete only
// after the last line has been shown; Extent records nothing.
TqvShapedFieldText::TqvShapedFieldText(TqvPDPage* APage, const TqvFont& AFont, const AnsiString& AFieldTag,
                                       TqvPDBaseObject* AFieldFont, const WideString& AValue)
    : FFieldTag(AFieldTag),
      FFont(std::make_unique<TqvFont>(AFont.GetName(), AFont.GetSize(), AFont.GetStyle(), AFont.GetColor()))
{
    // The constructor above does not take these three values, so they are carried over one by one.
    FFont->SetPointSize(AFont.GetPointSize());
    FFont->SetFileName(AFont.GetFileName());
    FFont->SetFaceIndex(AFont.GetFaceIndex());
    // The field font's own program, when it has the glyphs, keeps the value in the form's face;
    // what it lacks still goes to installed faces (the shaper's fallback keeps the name).
    if (const std::string program = EmbeddedProgramFor(AFieldFont, AValue); !program.empty()) {
        FFont->SetFileName(program);
        // The index copied from AFont counts faces in its own file; the held program is used at
        // face 0, the one EmbeddedProgramFor tested.
        FFont->SetFaceIndex(0);
    }
    // Without a page or its document there is no writer: Show then gives an empty string and
    // Extent a width of 0, though still a line height.
    if (APage && APage->GetParentDoc())
        FWriter = std::make_unique<TqvPDContentStream>(APage->GetParentDoc(), APage, nullptr);
    FText.Show = [this](const WideString& ALine, double ASize) {
        AnsiString out;
        if (!FWriter)
            return out;
        // A blank ending a wrapped line would show at its left in right-to-left text.
        WideString line = ALine;
        while (!line.empty() && line.back() == u' ')
            line.pop_back();
        WideString unshown;
        for (const TqvShapedRun& run : FWriter->ShapeLine(line, *FFont, true, &unshown)) {
            // Each run may have a font of its own, so each gets its own Tf, which replaces the
            // font the template selected before. A run without a font object has no tag and is
            // left out.
            const AnsiString tag = TagOf(run.Font->GetBaseObject(), run.Font->GetTag());
            if (!tag.empty())
                out += TqvPDName::Operand(tag) + " " + Num(ASize) + " Tf " + run.Hex + " Tj ";
        }
        // Each character is noted once however many lines lack it. Pairs are taken whole, so half
        // of a pair is never looked up or added by itself.
        for (size_t i = 0; i < unshown.size();) {
            const WideString c = unshown.substr(i, CharUnits(unshown, i));
            i += c.size();
            if (FUnshown.find(c) == WideString::npos)
                FUnshown += c;
        }
        return out;
    };
    FText.Extent = [this](const WideString& AText, double ASize, double& AWidth, double& AHeight) {
        AWidth = AHeight = 0;
        TqvFont measure(FFont->GetName(), 0, FFont->GetStyle(), FFont->GetColor());
        measure.SetPointSize(ASize);
        double w = 0;
        // Empty text is measured because only the line height is wanted here; w is thrown away.
        // The width is the sum of the runs' advances, given per unit of size: an advance of 0.5 at
        // size 12 adds 6. Trailing blanks count, unlike in Show, so callers that align a line trim
        // it first.
        MeasureTextPoints(AnsiString(), measure, w, AHeight);
        if (FWriter)
            for (const TqvShapedRun& run : FWriter->ShapeLine(AText, *FFont, false, nullptr))
                AWidth += run.Advance * ASize;
    };
}

TqvShapedFieldText::~TqvShapedFieldText() = default;

// True when the text survives the trip to the ANSI code page and back. A character the page lacks
// comes back changed or missing, which makes the strings differ.
bool TqvShapedFieldText::Encodable(const WideString& AText)
{
    return AnsiToWide(WideToAnsi(AText)) == AText;
}

// Gives the name under which the field font's embedded program is held in memory, or an empty
// string when it is of no use for AText. It is useful when it has a glyph for at least one
// character outside the ANSI code page; text wholly inside that page gives an empty result.
std::string TqvShapedFieldText::EmbeddedProgramFor(TqvPDBaseObject* AFont, const WideString& AText)
{
    TqvPDDictionary* font = FieldDictOf(AFont);
    if (!font)
        return {};
    // Composite field fonts encode by their own CMap; only simple fonts come here.
    if (TqvPDBaseObject* sub = font->LookUp("Subtype"); sub && sub->IsName("Type0"))
        return {};
    TqvPDDictionary* desc = FieldDictOf(font->LookUp("FontDescriptor"));
    if (!desc)
        return {};
    TqvPDBaseObject* file = desc->LookUp("FontFile2");
    // FontFile2 comes first; FontFile3 is taken only when its subtype is OpenType, so a bare CFF
    // program is turned down.
    if (!file || !file->IsStream()) {
        file = desc->LookUp("FontFile3");
        TqvPDDictionary* fileDict = file && file->IsStream() ? static_cast<TqvPDStream*>(file)->Dict() : nullptr;
        TqvPDBaseObject* sub = fileDict ? fileDict->LookUp("Subtype") : nullptr;
        if (!sub || !sub->IsName("OpenType"))
            return {};
    }
    // One more byte than the bound is read, so that a larger program is refused, not cut.
    Bytes data = static_cast<TqvPDStream*>(file)->ReadAll(uint64_t(kMaxHeldFontBytes) + 1);
    if (data.empty() || data.size() > kMaxHeldFontBytes)
        return {};
    // The data has to be held before the glyph test, since the face is opened by the name it is
    // held under.
    std::string name = HoldFontData(std::vector<uint8_t>(data.begin(), data.end()));
    if (name.empty() || FaceUnitsPerEm({name, 0}) <= 0)
        return {};
    // FreeType selects only a Unicode map: a face without one has no glyph for any character.
    for (size_t i = 0; i < AText.size();) {
        const size_t n = CharUnits(AText, i);
        const WideString c = AText.substr(i, n);
        i += n;
        // Characters of the ANSI code page prove nothing here; the first other character with a
        // glyph decides.
        if (Encodable(c))
            continue;
        // Joins a surrogate pair into its code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        const char32_t cp = n == 2 ? 0x10000 + ((char32_t(c[0]) - 0xD800) << 10) + (char32_t(c[1]) - 0xDC00)
                                   : char32_t(c[0]);
        if (FaceGlyphOf({name, 0}, cp) != 0)
            return name;
    }
    return {};
}

namespace {

// A predefined CMap keyed by UTF-16 (or UCS-2) code units, such as UniGB-UTF16-H.
bool IsUnicodeCMap(const AnsiString& AName)
{
    // The codes written by Codes are two bytes for each UTF-16 unit, so Unicode maps with other
    // code lengths, such as UniGB-UTF8-H, must not pass.
    return AName.rfind("Uni", 0) == 0 &&
           (AName.find("-UTF16-") != AnsiString::npos || AName.find("-UCS2-") != AnsiString::npos);
}

} // namespace

// Prepares text in the codes of the field's own font. When the font is neither simple nor
// composite with a CMap, FFont stays null and the callbacks are not set here, so a caller asks
// Shows, which is then false, before using FText.
TqvFieldFontText::TqvFieldFontText(TqvPDElementDoc* ADoc, TqvPDBaseObject* AFontDict)
{
    if (!ADoc || !FieldDictOf(AFontDict))
        return;
    std::unique_ptr<TqvPDFont> font = TqvPDFont::MakeFont(ADoc, nullptr, AnsiString(), AFontDict);
    if (auto* simple = dynamic_cast<TqvPD8bitFont*>(font.get()))
        FSimple = simple;
    else if (auto* composite = dynamic_cast<TqvPDCIDFont*>(font.get()); composite && composite->GetCMap())
        FComposite = composite;
    else
        return;
    // FSimple and FComposite point into the font that FFont now owns; moving the owner does not
    // move the font, so they stay good as long as FFont does.
    FFont = std::move(font);
    // The size goes unused and no Tf is written: the template must already have selected this very
    // font, or the codes would be read by another encoding.
    FText.Show = [this](const WideString& ALine, double) {
        const AnsiString codes = Codes(ALine);
        if (!FComposite)
            return "(" + Literal(codes) + ") Tj ";
        static const char kHex[] = "0123456789ABCDEF";
        // Two-byte codes are written in hexadecimal, so no byte needs escaping: U+4E2D becomes
        // <4E2D>.
        AnsiString out = "<";
        for (const char c : codes) {
            out.push_back(kHex[uint8_t(c) >> 4]);
            out.push_back(kHex[uint8_t(c) & 15]);
        }
        return out + "> Tj ";
    };
    FText.Extent = [this](const WideString& AText, double ASize, double& AWidth, double& AHeight) {
        AWidth = Width(AText) * ASize;
        AHeight = (FFont->GetAscent() - FFont->GetDescent()) * ASize;
    };
}

TqvFieldFontText::~TqvFieldFontText() = default;

// A simple font takes bytes of the ANSI code page; a composite one takes each UTF-16 unit as two
// bytes, high byte first, so U+0041 gives 00 41. The second form is right only for the Unicode
// CMaps that Shows lets through.
AnsiString TqvFieldFontText::Codes(const WideString& AText) const
{
    if (!FComposite)
        return WideToAnsi(AText);
    AnsiString codes;
    for (const char16_t c : AText) {
        codes.push_back(char(c >> 8));
        codes.push_back(char(c & 0xFF));
    }
    return codes;
}

// Adds up the horizontal advances that the font reports for the codes, per unit of size; Extent
// multiplies the sum by the size. Without a font it is 0.
double TqvFieldFontText::Width(const WideString& AText)
{
    if (!FFont)
        return 0;
    const AnsiString codes = Codes(AText);
    double width = 0;
    // Positions in GetNextChar count from 1, hence the bounds of this loop.
    for (int i = 1; i <= int(codes.size());) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        FFont->GetNextChar(codes, i, processed, code, name, dx, dy, ox, oy);
        width += dx;
        // A font that reports no bytes consumed would keep the loop at the same place for ever, so
        // it moves on by one at least.
        i += std::max(processed, 1);
    }
    return width;
}

// Looks for the glyph by its name first and by its Unicode value second; either is enough. The
// embedded program is opened at the first question and kept for the next ones.
bool TqvFieldFontText::ProgramHas(const AnsiString& AName, char16_t AChar)
{
    if (!FProgramRead) {
        // Set before the attempt, so that a program that fails to open is not tried again for each
        // character.
        FProgramRead = true;
        if (TStream* program = FFont->GetEmbeddedFontStream()) {
            program->SetPosition(0);
            uint8_t error = 0;
            auto processor = std::make_unique<TqvFontProcessor>(program, 1000, 72, 72, error);
            if (error == 0)
                FProgram = std::move(processor);
        }
    }
    // A program nothing here reads is trusted, as before.
    if (!FProgram)
        return true;
    return FProgram->GlyphForName(AName) != 0 || FProgram->GlyphForUnicode(AChar) != 0;
}

// Tells whether the field's own font can draw the whole text, which is the condition for using
// this class's callbacks. One character that fails makes the answer false, since a line is shown
// in this one font. Empty text passes when the font itself qualifies.
bool TqvFieldFontText::Shows(const WideString& AText)
{
    if (!FFont)
        return false;
    if (FComposite) {
        TqvPDCMap* cmap = FComposite->GetCMap();
        // With another CMap the UTF-16 units would not be valid codes. A composite font with an
        // embedded program is refused too, as only the CMap is asked below and it cannot tell
        // which glyphs the program holds.
        if (!IsUnicodeCMap(cmap->GetcMapName()) || FComposite->GetEmbeddedFontStream())
            return false;
        for (const char16_t c : AText) {
            // Control characters such as CR and LF break lines and need no glyph.
            if (c < 0x20)
                continue;
            // Half a surrogate pair cannot be looked up by itself, so text with characters above
            // U+FFFF is refused.
            if (c >= 0xD800 && c < 0xE000)
                return false;
            const AnsiString code{char(c >> 8), char(c & 0xFF)};
            int processed = 0;
            const uint16_t cid = cmap->GetCID(code, 1, processed, true);
            // The map must use both bytes, and CID 0 is the glyph for missing characters.
            if (processed != 2 || cid == 0 || cid == 0xFFFF)
                return false;
        }
        return true;
    }
    TqvPDDictionary* dict = FieldDictOf(FSimple->GetBaseObject());
    // The glyphs of a Type 3 font are the entries of CharProcs; without that dictionary no
    // printable character passes.
    TqvPDDictionary* procs = FSimple->GetFontType() == Type3 && dict ? FieldDictOf(dict->LookUp("CharProcs")) : nullptr;
    const bool embedded = FSimple->GetEmbeddedFontStream() != nullptr;
    for (const char16_t c : AText) {
        if (c < 0x20)
            continue;
        const uint8_t byte = WideCharToAnsi(c);
        // The byte must lead back to the same character, or the code page has replaced it by a
        // near one.
        if (AnsiCharToWide(byte) != c)
            return false;
        // The font's encoding may put another glyph at this byte, so the glyph name has to mean
        // the same character. A width of 0 or less is refused as well, since following text would
        // be drawn on top of it.
        const AnsiString& name = FSimple->GetEncoding()[byte];
        if (name.empty() || GlyphNameToUnicode(name, false) != c || FSimple->GetWidth(byte) <= 0)
            return false;
        if (FSimple->GetFontType() == Type3) {
            if (!procs || !procs->LookUp(name))
                return false;
        } else if (embedded && !ProgramHas(name, c))
            return false;
    }
    return true;
}

// One font object keeps one tag through all lines, found by its address. A new font gets its
// preferred name, or with a number when that is in use: F1, then F1_1, then F1_2.
AnsiString TqvShapedFieldText::TagOf(TqvPDBaseObject* AFont, const AnsiString& APreferred)
{
    if (!AFont)
        return {};
    for (const auto& [tag, font] : FFonts)
        if (font == AFont)
            return tag;
    AnsiString tag = APreferred.empty() ? AnsiString("KXFnt") : APreferred;
    auto taken = [&](const AnsiString& T) {
        // The field's own tag is reserved although it is not in FFonts, because the template's Tf
        // uses it and both names end up in the same resources.
        if (T == FFieldTag)
            return true;
        for (const auto& entry : FFonts)
            if (entry.first == T)
                return true;
        return false;
    };
    for (int k = 1; taken(tag); ++k)
        tag = (APreferred.empty() ? AnsiString("KXFnt") : APreferred) + "_" + std::to_string(k);
    FFonts.emplace_back(tag, AFont);
    return tag;
}

// The fill colour stays set after this, so whatever is filled next has to set its own.
AnsiString BoxFill(const TqvPDColorValue& Bg, double W, double H)
{
    return ColorText(Bg) + " rg 0 0 " + Num(W) + " " + Num(H) + " re f ";
}

// Two L-shaped fills in the band from 2 to 4 points inside the box: white along the left and top,
// grey along the bottom and right, as if lit from the upper left. The fill colour is left grey.
AnsiString RaisedBevel(double W, double H)
{
    return "1 g 2 2 m 2 " + Num(H - 2) + " l " + Num(W - 2) + " " + Num(H - 2) + " l " + Num(W - 4) + " " +
           Num(H - 4) + " l 4 " + Num(H - 4) + " l 4 4 l f 0.502 g " + Num(W - 2) + " " + Num(H - 2) + " m " +
           Num(W - 2) + " 2 l 2 2 l 4 4 l " + Num(W - 4) + " 4 l " + Num(W - 4) + " " + Num(H - 4) + " l f ";
}

// The reverse of RaisedBevel, in the band from 1 to 2 points: dark along the left and top, light
// along the bottom and right. The fill colour is left light grey.
AnsiString SunkenBevel(double W, double H)
{
    return "0.502 g 1 1 m 1 " + Num(H - 1) + " l " + Num(W - 1) + " " + Num(H - 1) + " l " + Num(W - 2) + " " +
           Num(H - 2) + " l 2 " + Num(H - 2) + " l 2 2 l f 0.7529 g " + Num(W - 1) + " " + Num(H - 1) + " m " +
           Num(W - 1) + " 1 l 1 1 l 2 2 l " + Num(W - 2) + " 2 l " + Num(W - 2) + " " + Num(H - 2) + " l f ";
}

namespace {

// Ends by setting the stroke colour that Border relies on, so it has to come before Border.
AnsiString Frame(const TqvTemplateStyle& S, double W, double H)
{
    return ColorText(S.Bg) + " rg 0 w 0.6 0.6 " + Num(W - 2) + " " + Num(H - 2) + " re f " + ColorText(S.Bc) +
           " RG ";
}

// The path runs half a point inside the box, so that the line of width 1 covers exactly the
// outermost point and is not cut off by the box.
AnsiString Border(double W, double H)
{
    return "1 w 0.5 0.5 " + Num(W - 1) + " " + Num(H - 1) + " re s";
}

// Clips to one point inside the box and saves the graphics state around itself, so the clip and
// colour do not reach what follows. The symbol is set at S.Size as it stands, not through
// ScaledSize as captions are.
AnsiString Mark(const TqvTemplateStyle& S, const AnsiString& Sym, double W, double H)
{
    return " q 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re W n " + S.BeginText() + Num(S.Size) +
           " Tf " + FontColorText(S.Color) + " rg " + " 1 0 0 1 0.77 1.405 Tm (" + Literal(Sym) + ") Tj ET Q";
}

} // namespace

// State 0 is the box with its mark and state 1 the empty box; another state has no content at all.
AnsiString CheckBoxTemplate(const TqvTemplateStyle& S, int AState, double W, double H)
{
    switch (AState) {
    case 0: return Frame(S, W, H) + Border(W, H) + Mark(S, "4", W, H);
    case 1: return Frame(S, W, H) + Border(W, H);
    default: return {};
    }
}

// Unlike the check box, a state other than 0 still draws the box and only leaves out the mark.
AnsiString RadioItemTemplate(const TqvTemplateStyle& S, const AnsiString& ASymbol, int AState, int ADown, double W,
                             double H)
{
    AnsiString out = Frame(S, W, H);
    // The pressed look fills the whole box again in the background colour that Frame left set, and
    // turns the stroke black, so Border then draws a black edge.
    if (ADown == 1)
        out += "0 0 " + Num(W) + " " + Num(H) + " re f 0 G ";
    out += Border(W, H);
    if (AState == 0)
        out += Mark(S, ASymbol, W, H);
    return out;
}

// The head opens marked content and saves the graphics state, so both returns must close them in
// the order Q, EMC. AFont serves only the automatic size; with a given size the whole value goes
// into one Tj without wrapping.
AnsiString TextFieldTemplate(const TqvTemplateStyle& S, int AState, double Y, double W, double H,
                             const WideString& AValue, const TqvFont& AFont)
{
    const AnsiString head = BoxFill(S.Bg, W, H) + ColorText(S.Bc) + " RG 0.5 0.5 " + Num(W - 1) + " " +
                            Num(H - 1) + " re S /Tx BMC q 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re W n ";
    // No size means one chosen to fit; state 0 then counts as several lines.
    if (S.Size <= 0)
        return head +
               AutoTextObject(S.Tag, FontColorText(S.Color) + " rg ",
                              LayoutAutoText(WideToAnsi(AValue), AFont, AState == 0, 0, W, H)) +
               " Q EMC";
    // State 0 starts under the top edge: with H 100 and size 12 the baseline is at 86. Other
    // states take the caller's Y.
    const AnsiString position = AState == 0 ? " 2 " + Num(H - S.Size - 2) : "2 " + Num(Y);
    return head + S.BeginText() + std::to_string(ScaledSize(S.Size)) + " Tf " + FontColorText(S.Color) +
           " rg " + position + " Td (" + LiteralText(AValue) + ") Tj ET Q EMC";
}

// The text is clipped two points inside, clear of the sunken edge, and its start at (4, 4.59) does
// not depend on the box or the size.
AnsiString ChoiceTemplate(const TqvTemplateStyle& S, double W, double H, const WideString& AValue)
{
    return BoxFill(S.Bg, W, H) + ColorText(S.Bc) + " RG 1 w 0.5 0.5 " + Num(W - 1) + " " + Num(H - 1) + " re s " +
           SunkenBevel(W, H) + "/Tx BMC q 2 2 " + Num(W - 4) + " " + Num(H - 4) + " re W n " + S.BeginText() +
           std::to_string(ScaledSize(S.Size)) + " Tf " + FontColorText(S.Color) + " rg " +
           " 1 0 0 1 4 4.59 Tm (" + LiteralText(AValue) + ") Tj ET Q EMC";
}

// X and Y are where the caption's baseline starts, as PushButtonCaptionPosition works them out;
// the clip of 4 points keeps the caption off the raised edge.
AnsiString PushButtonTemplate(const TqvTemplateStyle& S, const AnsiString& ACaption, double X, double Y, double W,
                              double H)
{
    return BoxFill(S.Bg, W, H) + ColorText(S.Bc) + " RG 0 w 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re s " +
           RaisedBevel(W, H) + "q 4 4 " + Num(W - 8) + " " + Num(H - 8) + " re W n " + S.BeginText() +
           std::to_string(ScaledSize(S.Size)) + " Tf " + FontColorText(S.Color) + " rg " + " 1 0 0 1 " + Num(X) +
           " " + Num(Y) + " Tm (" + Literal(ACaption) + ") Tj ET Q";
}

// Centres the caption by its measured width: W 100 and a caption of 40 give X 30. Y is counted
// down from the top: with H 30 and size 12 it is 30 - (9 + 9) = 12. Without a face to measure
// with, both stay 0. A caption wider than the box gets a negative X and loses the same at each
// end.
void PushButtonCaptionPosition(const AnsiString& ACaption, const TqvFont& AFont, double W, double H, double& X,
                               double& Y)
{
    X = Y = 0;
    // Measured at the size the caption is drawn at, in points like the box.
    const double size = AFont.GetSize();
    const TqvFont drawn(AFont.GetName(), ScaledSize(size), AFont.GetStyle(), AFont.GetColor());
    double tw = 0, th = 0;
    if (!MeasureTextPoints(ACaption, drawn, tw, th))
        return;
    X = (W - tw) / 2;
    Y = H - (std::floor(std::abs(H - size) / 2) + size * 0.75);
}

namespace {

AnsiString IntText(double V)
{
    return std::to_string(static_cast<long long>(std::nearbyint(V)));
}

} // namespace

namespace {

// Puts CR LF into the text wherever a line reaches the limit. The chunk is the text since the last
// place a line may end (after a blank or one of the listed marks), and it moves to the next line
// as a whole. With characters 1 wide and a limit of 5, "ab cdef" reaches 5 at d and becomes "ab ",
// a break and "cdef".
template <class TString, class TWidth> TString WrapBy(const TString& AText, TWidth Width, double ALimit)
{
    TString result, chunk;
    double sum = 0;
    // Where the current line begins in result (the chunk follows what is there).
    size_t lineStart = 0;
    for (size_t i = 0; i < AText.size();) {
        const size_t n = CharUnits(AText, i);
        const TString ch = AText.substr(i, n);
        const auto c = AText[i];
        i += n;
        sum += Width(ch);
        chunk += ch;
        // A break already in the text starts the count anew. The LF of a CR LF pair then opens the
        // next chunk, still right after its CR, so SplitLines sees one break.
        if (c == '\r') {
            result += chunk;
            chunk.clear();
            sum = 0;
            lineStart = result.size();
        } else if (c == ' ' || c == ',' || c == '-' || c == '.' || c == ':' || c == ';') {
            result += chunk;
            chunk.clear();
        }
        // Reaching the limit exactly also breaks. A character wider than the limit by itself
        // matches neither case below when it opens a line, so it stays there alone and nothing is
        // lost.
        if (sum < ALimit)
            continue;
        if (result.size() > lineStart) {
            // The chunk begun goes on the next line and counts there.
            result.push_back('\r');
            result.push_back('\n');
            lineStart = result.size();
            result += chunk;
            sum = Width(chunk);
            chunk.clear();
        } else if (chunk.size() > n) {
            // A chunk as wide as the line by itself: broken before the character that passed.
            result += chunk.substr(0, chunk.size() - n);
            result.push_back('\r');
            result.push_back('\n');
            lineStart = result.size();
            chunk.erase(0, chunk.size() - n);
            sum = Width(chunk);
        }
    }
    return result + chunk;
}

} // namespace

// ALimit is in points, like the widths. When no face can be opened the widths are 0, so no break
// is added for a positive limit.
AnsiString WrapText(const AnsiString& AText, const TqvFont& AFont, double ALimit)
{
    return WrapBy(
        AText,
        [&](const AnsiString& S) {
            double w = 0, h = 0;
            MeasureTextPoints(S, AFont, w, h);
            return w;
        },
        ALimit);
}

namespace {

// Text split at CR, LF and CR LF.
template <class TString> std::vector<TString> SplitLines(const TString& AText)
{
    // There is at least one line, even for empty text, and a break at the end gives an empty last
    // line: "a" with CR LF after it yields "a" and an empty string. LayoutAutoBy counts on this
    // when it takes one from the number of lines.
    std::vector<TString> lines;
    TString line;
    for (size_t i = 0; i < AText.size(); ++i) {
        const auto c = AText[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else
            line.push_back(c);
    }
    lines.push_back(line);
    return lines;
}

// A wrapped line keeps the blank it was broken after, which would spoil its width and alignment.
template <class TString> TString TrimRightBlanks(TString S)
{
    while (!S.empty() && S.back() == ' ')
        S.pop_back();
    return S;
}

// The field font's own text: literal strings of 8-bit text, widths of AFont's face.
TqvTextOps<AnsiString> AnsiOps(const TqvFont& AFont)
{
    TqvTextOps<AnsiString> ops;
    ops.Show = [](const AnsiString& ALine, double) { return "(" + Literal(ALine) + ") Tj "; };
    // The font is held by reference, so these callbacks must not outlive it. Its own size is
    // ignored in favour of the one asked for.
    ops.Extent = [&AFont](const AnsiString& AText, double ASize, double& AWidth, double& AHeight) {
        TqvFont measure(AFont.GetName(), 0, AFont.GetStyle(), AFont.GetColor());
        measure.SetPointSize(ASize);
        MeasureTextPoints(AText, measure, AWidth, AHeight);
    };
    return ops;
}

// Finds the largest whole size at which the text fits the box less its inset, then the start of
// each line. One line is solved directly from height and width, several lines by trying sizes
// downwards, because wrapping changes with the size.
template <class TString>
TqvAutoTextOf<TString> LayoutAutoBy(const TString& AText, const TqvFont& AFont, bool AMultiLine, int AQ, double W,
                                    double H, const TqvTextOps<TString>& AOps)
{
    // Measured at 1000 points and scaled: the sizes tried need no measuring of their own.
    const TqvFont unit(AFont.GetName(), 1000, AFont.GetStyle(), AFont.GetColor());
    double ascent = 0, descent = 0;
    if (!MeasureFontLine(unit, ascent, descent) || ascent - descent <= 0) {
        // No face: the standard sans serif's proportions.
        ascent = 718;
        descent = -207;
    }
    ascent /= 1000;
    descent /= 1000;
    auto width = [&](const TString& S) {
        double w = 0, h = 0;
        AOps.Extent(S, 1000, w, h);
        return w / 1000;
    };
    const double roomW = std::max(0.0, W - 2 * kAutoTextInset), roomH = std::max(0.0, H - 2 * kAutoTextInset);
    TqvAutoTextOf<TString> out;
    if (!AMultiLine) {
        const TString line = TrimRightBlanks(AText);
        double size = roomH / (ascent - descent);
        if (const double w = width(line); w > 0)
            size = std::min(size, roomW / w);
        // The small addition keeps a quotient that should be whole, but came out a hair under it,
        // from losing a full point. The size is at least 1, whether the text fits or not.
        out.Size = std::max(1, static_cast<int>(std::floor(size + 1e-9)));
        out.Lines = {line};
        // Centred upright: as much room above the ascent as below the descent.
        out.Baseline = (H - (ascent - descent) * out.Size) / 2 - descent * out.Size;
    } else {
        const std::vector<TString> paragraphs = SplitLines(AText);
        // Ends at the first size that fits. When none does, the result of size 1 stands and the
        // text runs past the box.
        for (int size = kMaxAutoMultiLineSize; size >= 1; --size) {
            auto sized = [&](const TString& S) {
                double w = 0, h = 0;
                AOps.Extent(S, size, w, h);
                return w;
            };
            std::vector<TString> lines;
            for (const TString& paragraph : paragraphs)
                for (const TString& line : SplitLines(WrapBy(paragraph, sized, roomW)))
                    lines.push_back(TrimRightBlanks(line));
            // Baselines are one size apart, so n lines take one ascent to descent plus n - 1
            // sizes: three lines at size 10 with 0.925 need 29.25.
            bool fits = (ascent - descent + double(lines.size() - 1)) * size <= roomH;
            // Lines are checked again as wholes, since wrapping added up single characters and a
            // shaped line can have another width. A character wider than the room is caught here
            // too.
            for (size_t i = 0; fits && i < lines.size(); ++i)
                fits = width(lines[i]) * size <= roomW;
            out.Size = size;
            out.Lines = std::move(lines);
            if (fits)
                break;
        }
        out.Baseline = H - kAutoTextInset - ascent * out.Size;
    }
    for (const TString& line : out.Lines) {
        const double w = width(line) * out.Size;
        // These are positions in the box, not steps; AutoTextBy turns them into differences.
        out.X.push_back(AQ == 1   ? (W - w) / 2
                        : AQ == 2 ? W - kAutoTextInset - w
                                  : kAutoTextInset);
    }
    return out;
}

// Td moves from the start of the line before, whatever was shown since, so only the first line
// gets its full position and the others the difference in X and one size down. AColor must bring
// its operator and a blank at its end.
template <class TString>
AnsiString AutoTextBy(const AnsiString& ATag, const AnsiString& AColor, const TqvAutoTextOf<TString>& AText,
                      const TqvTextOps<TString>& AOps)
{
    const AnsiString size = std::to_string(AText.Size);
    AnsiString out = "BT " + TqvPDName::Operand(ATag) + " " + size + " Tf " + AColor;
    for (size_t i = 0; i < AText.Lines.size(); ++i) {
        if (i == 0)
            out += Num(AText.X[0]) + " " + Num(AText.Baseline) + " Td ";
        else
            out += Num(AText.X[i] - AText.X[i - 1]) + " -" + size + " Td ";
        out += AOps.Show(AText.Lines[i], AText.Size);
    }
    return out + "ET";
}

} // namespace

// The size for one line of a box of that height, kept between 4 and 12: H 15 gives 9 (from 9.56),
// H 20 gives 12 and H 6 gives 4.
int LineAutoSize(double H)
{
    return static_cast<int>(std::fmax(4, std::fmin(12, std::floor((H - 4) / 1.15))));
}

TqvAutoText LayoutAutoText(const AnsiString& AText, const TqvFont& AFont, bool AMultiLine, int AQ, double W,
                           double H)
{
    return LayoutAutoBy(AText, AFont, AMultiLine, AQ, W, H, AnsiOps(AFont));
}

TqvAutoTextOf<WideString> LayoutAutoText(const WideString& AText, const TqvFont& AFont, bool AMultiLine, int AQ,
                                         double W, double H, const TqvFieldText& AOps)
{
    return LayoutAutoBy(AText, AFont, AMultiLine, AQ, W, H, AOps);
}

AnsiString AutoTextObject(const AnsiString& ATag, const AnsiString& AColor, const TqvAutoText& AText)
{
    // The font does not matter for showing.
    static const TqvFont none;
    return AutoTextBy(ATag, AColor, AText, AnsiOps(none));
}

AnsiString AutoTextObject(const AnsiString& ATag, const AnsiString& AColor, const TqvAutoTextOf<WideString>& AText,
                          const TqvFieldText& AOps)
{
    return AutoTextBy(ATag, AColor, AText, AOps);
}

namespace {

// The characters of AText in the order they are seen (right-to-left runs turned), one string
// each.
template <class TString> std::vector<TString> VisualCharacters(const TString& AText)
{
    std::vector<TString> chars;
    for (size_t i = 0; i < AText.size();) {
        const size_t n = CharUnits(AText, i);
        chars.push_back(AText.substr(i, n));
        i += n;
    }
    // 8-bit text keeps its stored order; levels are worked out for 16-bit text only. Should their
    // number not match the characters, the order is left alone too.
    if constexpr (sizeof(typename TString::value_type) == 2) {
        std::u32string points;
        for (const TString& c : chars)
            points.push_back(c.size() == 2 ? 0x10000 + ((char32_t(c[0]) - 0xD800) << 10) + (char32_t(c[1]) - 0xDC00)
                                           : char32_t(c[0]));
        std::vector<uint8_t> levels = ParagraphBidiLevels(points);
        if (levels.size() == chars.size() && !levels.empty()) {
            // From the highest level down to the lowest odd one, each run at or above it is turned.
            const uint8_t top = *std::max_element(levels.begin(), levels.end());
            uint8_t lowOdd = top;
            for (const uint8_t l : levels)
                if (l % 2 == 1)
                    lowOdd = std::min(lowOdd, l);
            // Example: a B C 1 2 with levels 0 1 1 2 2. Level 2 turns the digits to 2 1, then
            // level 1 turns B C 2 1 into 1 2 C B, so the digits read forwards again. Text with
            // only level 0 never enters the loop.
            for (int level = top; level >= lowOdd && level > 0; --level)
                for (size_t i = 0; i < chars.size();) {
                    if (levels[i] < level) {
                        ++i;
                        continue;
                    }
                    size_t j = i;
                    while (j < chars.size() && levels[j] >= level)
                        ++j;
                    std::reverse(chars.begin() + long(i), chars.begin() + long(j));
                    // The levels turn with their characters, so the next lower level finds its
                    // runs where they now are.
                    std::reverse(levels.begin() + long(i), levels.begin() + long(j));
                    i = j;
                }
        }
    }
    return chars;
}

// The first ACount characters of AText in reading order (a surrogate pair is one character).
template <class TString> TString FirstCharacters(const TString& AText, size_t ACount)
{
    size_t end = 0;
    for (size_t n = 0; end < AText.size() && n < ACount; ++n)
        end += CharUnits(AText, end);
    return AText.substr(0, end);
}

// Draws a text field's value after a change: background and border, then one of four layouts,
// which are automatic size, comb, single line (AKind 1) or wrapped lines. AQ 1 centres, 2 sets to
// the right and other values to the left. S.Size is used as it stands, without ScaledSize. Each
// way out closes the text, the saved state and the marked content.
template <class TString>
AnsiString RegenTextBy(const TqvTemplateStyle& S, int AKind, double W, double H, const TString& AValue, int AQ,
                       const TqvFont& AFont, const TqvTextOps<TString>& AOps, int AComb)
{
    double size = S.Size;
    if (size <= 0 && AKind == 1 && AComb > 0 && !AValue.empty()) {
        // An automatic size in a comb is the box's height, as readers that draw fields size it,
        // less where a character would not fit its cell.
        double fit = H;
        const std::vector<TString> chars = VisualCharacters(FirstCharacters(AValue, size_t(AComb)));
        for (size_t i = 0; i < chars.size(); ++i) {
            // Widths at size 1000 give the largest size for a cell: with W 100 and 5 cells, a
            // character 800 wide fits 20 at size 25, so a box 30 high gets 25.
            double w = 0, h = 0;
            AOps.Extent(chars[i], 1000, w, h);
            if (w > 0)
                fit = std::min(fit, W / AComb * 1000 / w);
        }
        size = std::max(1.0, std::floor(fit + 1e-9));
    }
    AnsiString out;
    // Only a colour the field does not give is left out; black is black.
    if (S.Bg.ColorSpace != TqvPDColorSpaceType::Transparent)
        out = BoxFill(S.Bg, W, H);
    if (S.Bc.ColorSpace != TqvPDColorSpaceType::Transparent)
        out += ColorText(S.Bc) + " RG 0.5 0.5 " + Num(W - 1) + " " + Num(H - 1) + " re S ";
    // Only the low three bytes are colour, so the top byte must not keep black from being
    // recognised.
    const AnsiString color = (S.Color & 0xFFFFFF) == 0 ? AnsiString(" 0 g ") : FontColorText(S.Color) + " rg ";
    // A size still open here means no comb, or a comb without a value.
    if (size <= 0)
        return out + "/Tx BMC q 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re W n " +
               AutoTextBy(S.Tag, color, LayoutAutoBy(AValue, AFont, AKind == 0, AQ, W, H, AOps), AOps) + " Q EMC";
    out += "/Tx BMC q 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re W n " + S.BeginText() + Num(size) + " Tf ";
    out += color;
    auto width = [&](const TString& T) {
        double w = 0, h = 0;
        AOps.Extent(T, size, w, h);
        return w;
    };
    // A line centred upright in the box: its capitals' band (0.7 em high from the baseline) in
    // the middle, whatever the face.
    auto centredBaseline = [&] { return (H - 0.7 * size) / 2; };
    if (AKind == 1 && AComb > 0) {
        // One character in the middle of each of AComb equal cells; fewer characters than cells
        // start at the first cell, in the middle cells (centred) or end at the last (right). A
        // longer value keeps its first characters as it is read, then is laid out as seen.
        const std::vector<TString> chars = VisualCharacters(FirstCharacters(AValue, size_t(AComb)));
        // With 5 cells and 3 characters the room is 2: centred text starts at cell 1, right-set
        // text at cell 2. For W 100 the first centred character has its middle at (1 + 0.5) * 20 =
        // 30.
        const double cell = W / AComb, room = double(AComb) - double(chars.size());
        const double first = AQ == 1 ? room / 2 : AQ == 2 ? room : 0;
        double previous = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const double x = (first + double(i) + 0.5) * cell - width(chars[i]) / 2;
            out += i == 0 ? Num(x) + " " + Num(centredBaseline()) + " Td " : Num(x - previous) + " 0 Td ";
            out += AOps.Show(chars[i], size);
            previous = x;
        }
        return out + "ET Q EMC";
    }
    if (AKind == 1) {
        // Centred, or ending 2 points inside the right edge as it starts 2 inside the left, on a
        // baseline centred upright.
        if (AQ == 1 || AQ == 2) {
            const double w = width(AValue);
            return out + Num(AQ == 1 ? (W - w) / 2 : W - 2 - w) + " " + Num(centredBaseline()) + " Td " +
                   AOps.Show(AValue, size) + "ET Q EMC";
        }
        // Text set to the left hangs from the top instead of being centred upright: H 20 and size
        // 12 give the baseline 6.
        return out + "2 " + IntText(std::nearbyint(H - size - 2)) + " Td " + AOps.Show(AValue, size) + "ET Q EMC";
    }
    const std::vector<TString> lines = SplitLines(WrapBy(AValue, width, W));
    // Each line is set by the field's justification, measured without the blank that ended it.
    auto lineX = [&](const TString& ALine) {
        return AQ == 1 ? (W - width(TrimRightBlanks(ALine))) / 2 : W - 2 - width(TrimRightBlanks(ALine));
    };
    const bool aligned = AQ == 1 || AQ == 2;
    // Remembers where the current line starts, because TD steps are relative and each aligned line
    // starts elsewhere.
    double previous = aligned && !lines.empty() ? lineX(lines[0]) : 2;
    // Aligned lines start with the top of their em 2 points inside the box, as one line does.
    out += " " + (aligned ? Num(previous) : AnsiString("2")) + " " + Num(aligned ? H - size - 2 : H - size) + " TD ";
    double y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // y is the height used so far: with H 30 and size 12 two lines are shown, as the third
        // would reach 36.
        y += size;
        // The first line is shown even in a box lower than it (clipped, as other readers show it).
        if (y > H && i > 0)
            break;
        out += AOps.Show(aligned ? TrimRightBlanks(lines[i]) : lines[i], size);
        if (i + 1 < lines.size()) {
            if (aligned) {
                const double x = lineX(lines[i + 1]);
                out += Num(x - previous) + " " + Num(-size) + " TD ";
                previous = x;
            } else
                out += "0 " + Num(-size) + " TD ";
        }
    }
    return out + "ET Q EMC";
}

} // namespace

AnsiString RegenTextTemplate(const TqvTemplateStyle& S, int AKind, double W, double H, const AnsiString& AValue,
                             int AQ, const TqvFont& AFont, int AComb, const TqvFieldText* AMeasure)
{
    TqvTextOps<AnsiString> ops = AnsiOps(AFont);
    if (AMeasure) {
        // Widths are the field font's own; the line height stays the face's.
        const auto faceExtent = ops.Extent;
        // The face's callback is copied first, since this assignment replaces it and the new one
        // still needs it for the height. AMeasure works on wide text, hence the conversion.
        ops.Extent = [AMeasure, faceExtent](const AnsiString& AText, double ASize, double& AWidth, double& AHeight) {
            double w = 0;
            faceExtent(AText, ASize, w, AHeight);
            double h = 0;
            AMeasure->Extent(AnsiToWide(AText), ASize, AWidth, h);
        };
    }
    return RegenTextBy(S, AKind, W, H, AValue, AQ, AFont, ops, AComb);
}

AnsiString RegenTextTemplate(const TqvTemplateStyle& S, int AKind, double W, double H, const WideString& AValue,
                             int AQ, const TqvFont& AFont, const TqvFieldText& AText, int AComb)
{
    return RegenTextBy(S, AKind, W, H, AValue, AQ, AFont, AText, AComb);
}

namespace {

// Draws the visible rows of a list box, with a bar behind each chosen one. AChosen must hold valid
// indexes into AOptions in rising order: its first entry is taken as the first chosen option and
// can become the top row.
template <class TString>
AnsiString RegenListBy(const TqvTemplateStyle& S, double W, double H, const std::vector<TString>& AOptions,
                       const std::vector<int>& AChosen, int ATop, const TqvTextOps<TString>& AOps)
{
    const double size = S.Size > 0 ? S.Size : LineAutoSize(H);
    AnsiString out;
    if (S.Bg.ColorSpace != TqvPDColorSpaceType::Transparent)
        out = BoxFill(S.Bg, W, H);
    if (S.Bc.ColorSpace != TqvPDColorSpaceType::Transparent)
        out += ColorText(S.Bc) + " RG 0.5 0.5 " + Num(W - 1) + " " + Num(H - 1) + " re S ";
    out += "/Tx BMC q 1 1 " + Num(W - 2) + " " + Num(H - 2) + " re W n ";
    // The lines the box holds (the first one always), from the top option down; the view starts
    // at ATop unless that leaves the first chosen option out of it.
    const int count = static_cast<int>(AOptions.size());
    // In double first: a tiny font size on a tall box gives more rows than an int holds.
    const int rows = static_cast<int>(std::clamp(std::floor(H / size), 1.0, static_cast<double>(std::max(count, 1))));
    // A top outside the list counts as 0. With H 50 and size 12 there are 4 rows, so a first
    // choice of 6 with the view at 0 moves the view to start at 6.
    int top = ATop >= 0 && ATop < count ? ATop : 0;
    if (!AChosen.empty() && (AChosen.front() < top || AChosen.front() >= top + rows))
        top = AChosen.front();
    // The first baseline is a single choice's: 2 points under the top by the size.
    const double first = std::nearbyint(H - size - 2);
    auto chosen = [&](int I) { return std::find(AChosen.begin(), AChosen.end(), I) != AChosen.end(); };
    // The bars are drawn before BT: paths do not belong inside a text object, and what is painted
    // later covers them. For H 50 and size 12 the first baseline is 36 and its bar runs from 33 to
    // 45, leaving a quarter of the size for descenders.
    for (int i = top; i < count && i < top + rows; ++i)
        if (chosen(i))
            out += kListHighlight + AnsiString(" rg 1 ") + Num(first - (i - top) * size - 0.25 * size) + " " +
                   Num(W - 2) + " " + Num(size) + " re f ";
    out += S.BeginText() + Num(size) + " Tf " +
           ((S.Color & 0xFFFFFF) == 0 ? AnsiString(" 0 g ") : FontColorText(S.Color) + " rg ");
    for (int i = top; i < count && i < top + rows; ++i) {
        // The first step is from the origin, the later ones from the start of the previous row.
        out += i == top ? "2 " + IntText(first) + " Td " : "0 " + Num(-size) + " Td ";
        out += AOps.Show(AOptions[static_cast<size_t>(i)], size);
    }
    return out + "ET Q EMC";
}

} // namespace

AnsiString RegenListTemplate(const TqvTemplateStyle& S, double W, double H, const std::vector<AnsiString>& AOptions,
                             const std::vector<int>& AChosen, int ATop, const TqvFont& AFont)
{
    return RegenListBy(S, W, H, AOptions, AChosen, ATop, AnsiOps(AFont));
}

AnsiString RegenListTemplate(const TqvTemplateStyle& S, double W, double H, const std::vector<WideString>& AOptions,
                             const std::vector<int>& AChosen, int ATop, const TqvFieldText& AText)
{
    return RegenListBy(S, W, H, AOptions, AChosen, ATop, AText);
}

// The same operators as PushButtonTemplate, except that AKind 0 changes the width of the border
// rectangle. Both texts should be changed together.
AnsiString RegenPushButtonTemplate(const TqvTemplateStyle& S, int AKind, const AnsiString& ACaption, double X,
                                   double Y, double W, double H)
{
    const AnsiString a = AKind == 0 ? Num(W) : Num(W - 2);
    return BoxFill(S.Bg, W, H) + ColorText(S.Bc) + " RG 0 w 1 1 " + a + " " + Num(H - 2) + " re s " +
           RaisedBevel(W, H) + "q 4 4 " + Num(W - 8) + " " + Num(H - 8) + " re W n " + S.BeginText() +
           std::to_string(ScaledSize(S.Size)) + " Tf " + FontColorText(S.Color) + " rg " + " 1 0 0 1 " + Num(X) +
           " " + Num(Y) + " Tm (" + Literal(ACaption) + ") Tj ET Q";
}

// Like ChoiceTemplate, but without the border and the sunken edge.
AnsiString RegenComboTemplate(const TqvTemplateStyle& S, double W, double H, const AnsiString& AValue)
{
    return BoxFill(S.Bg, W, H) + "/Tx BMC q 2 2 " + Num(W - 4) + " " + Num(H - 4) + " re W n " + S.BeginText() +
           std::to_string(ScaledSize(S.Size)) + " Tf " + FontColorText(S.Color) + " rg " + " 1 0 0 1 4 4.59 Tm (" +
           Literal(AValue) + ") Tj ET Q EMC";
}

// Show gets the same whole size that stands before Tf, so shaped runs that select fonts of their
// own keep it.
AnsiString RegenComboTemplate(const TqvTemplateStyle& S, double W, double H, const WideString& AValue,
                              const TqvFieldText& AText)
{
    const int size = ScaledSize(S.Size);
    return BoxFill(S.Bg, W, H) + "/Tx BMC q 2 2 " + Num(W - 4) + " " + Num(H - 4) + " re W n " + S.BeginText() +
           std::to_string(size) + " Tf " + FontColorText(S.Color) + " rg " + " 1 0 0 1 4 4.59 Tm " +
           AText.Show(AValue, size) + "ET Q EMC";
}

} // namespace FieldAppearance

namespace {

// Installed faces are opened once per name and style; measuring runs in the GUI thread, the lock
// only keeps a stray caller safe.
struct TMeasureFaces {
    std::mutex Lock;
    // The key is the face name with its style number. Size is not part of it, because glyph widths
    // are read in 1/1000 em and scaled afterwards.
    std::map<std::pair<AnsiString, int>, std::unique_ptr<TqvFontProcessor>> Faces;
};

// Made at the first call and kept until the program ends; faces that opened stay in the map.
TMeasureFaces& MeasureFaces()
{
    static TMeasureFaces faces;
    return faces;
}

constexpr double kScreenDPI = 96.0;

} // namespace

namespace {

// The kept processor of AFont's face (the caller holds the lock); nullptr when none loads.
TqvFontProcessor* MeasureFace(TMeasureFaces& Faces, const TqvFont& AFont)
{
    // Bold counts 1 and italic 2, so bold italic is 3. The face is found by name and style alone;
    // a file name or face index set in AFont plays no part.
    const int style = (AFont.GetStyle().Contains(fsBold) ? 1 : 0) + (AFont.GetStyle().Contains(fsItalic) ? 2 : 0);
    std::unique_ptr<TqvFontProcessor>& processor = Faces.Faces[{AFont.GetName(), style}];
    if (!processor) {
        uint8_t error = 0;
        TqvFont face(AFont.GetName(), 12, AFont.GetStyle(), AFont.GetColor());
        auto made = std::make_unique<TqvFontProcessor>(&face, error);
        if (error != 0) {
            // The lookup above has already put an empty entry in the map. It is taken out so that
            // a later call tries again, and since processor refers to that entry, nothing may use
            // it after this.
            Faces.Faces.erase({AFont.GetName(), style});
            return nullptr;
        }
        processor = std::move(made);
    }
    return processor.get();
}

// The advances of Text's glyphs in 1/1000 em, each rounded by Round at Scale (units per 1/1000
// em), and the font's ascent to descent at Scale; false without a face.
template <class TRound>
bool MeasureScaled(const AnsiString& Text, const TqvFont& AFont, double Scale, TRound Round, double& AWidth,
                   double& AHeight)
{
    // Cleared first, so that a caller who ignores a false result works with zeros.
    AWidth = AHeight = 0;
    TMeasureFaces& faces = MeasureFaces();
    // Held for the whole measurement, as the processor belongs to the shared map. The mutex is not
    // recursive, so nothing called from here may measure text by way of the same lock.
    std::lock_guard<std::mutex> guard(faces.Lock);
    TqvFontProcessor* processor = MeasureFace(faces, AFont);
    if (!processor)
        return false;
    for (char16_t ch : AnsiToWide(Text)) {
        const uint32_t glyph = processor->GlyphForUnicode(ch);
        const double advance = glyph ? processor->GlyphWidth(glyph) : -1;
        // A character without a glyph adds no width.
        if (advance > 0)
            AWidth += Round(advance * Scale);
    }
    // Does not depend on the text, which is why empty text can be measured for the line height.
    AHeight = Round((processor->GetAscent() - processor->GetDescent()) * Scale);
    return true;
}

} // namespace

// Whole pixels, with each glyph rounded by itself: at 9 points the scale is 0.012, so an advance
// of 556 is 6.672 and counts 7, and ten of them make 70 rather than 67. A negative point size
// measures like its positive value.
bool MeasureTextExtent(const AnsiString& Text, const TqvFont& AFont, int& AWidth, int& AHeight)
{
    // Pixels per 1/1000 em at the font's size on the screen.
    const double scale = std::abs(AFont.GetPointSize()) * kScreenDPI / 72.0 / 1000.0;
    double w = 0, h = 0;
    const bool found = MeasureScaled(Text, AFont, scale, [](double V) { return std::nearbyint(V); }, w, h);
    AWidth = static_cast<int>(w);
    AHeight = static_cast<int>(h);
    return found;
}

// The same sum without rounding, so widths scale evenly with the size: an advance of 556 at 12
// points is 6.672.
bool MeasureTextPoints(const AnsiString& Text, const TqvFont& AFont, double& AWidth, double& AHeight)
{
    const double scale = std::abs(AFont.GetPointSize()) / 1000.0;
    return MeasureScaled(Text, AFont, scale, [](double V) { return V; }, AWidth, AHeight);
}

// The descent keeps its sign, negative below the baseline, so the line height is ascent minus
// descent. On false both are 0, and LayoutAutoBy then falls back to fixed proportions.
bool MeasureFontLine(const TqvFont& AFont, double& AAscent, double& ADescent)
{
    AAscent = ADescent = 0;
    TMeasureFaces& faces = MeasureFaces();
    std::lock_guard<std::mutex> guard(faces.Lock);
    TqvFontProcessor* processor = MeasureFace(faces, AFont);
    if (!processor)
        return false;
    const double scale = std::abs(AFont.GetPointSize()) / 1000.0;
    AAscent = processor->GetAscent() * scale;
    ADescent = processor->GetDescent() * scale;
    return true;
}

} // namespace qv
