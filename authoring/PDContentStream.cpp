// The writing half of the content-stream element: operators appended to a page's drawing
// stream, text in the standard fonts or in fonts made for writing, and inserted pictures.
#include "graphics/PDContentStream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "filters/CCITTEncode.h"
#include "filters/PDFilterManager.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDEncoding.h"
#include "fonts/PDStdFontMap.h"
#include "fonts/qvFont.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// Append adds no separator, so a fragment has to end with this or with a blank, or the next
// operator would run into it.
const AnsiString kEOL = "\r\n";

AnsiString F(double Value)
{
    return FloatToPDFStr(Value);
}

// Fixed notation with Decimals digits after the point.
AnsiString Fixed(double Value, int Decimals)
{
    // NaN and infinity have no notation in PDF.
    if (!std::isfinite(Value))
        Value = 0;
    // Negative zero would print as "-0.000".
    if (Value == 0)
        Value = 0;
    // std::to_chars ignores the locale, so the separator is always a point. A finite value too
    // long for the buffer, such as 1e70, ends in the error branch and becomes "0".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
    if (r.ec != std::errc())
        return "0";
    AnsiString s(buf, r.ptr);
    // A small negative value turns to zero only in print: -0.0001 with three decimals gives
    // "-0.000". Text made of nothing but sign, zeros and point loses its sign here.
    if (s.find_first_not_of("-0.") == AnsiString::npos && s[0] == '-')
        s.erase(0, 1);
    return s;
}

double DegToRad(double Degrees)
{
    return Degrees * std::numbers::pi / 180.0;
}

// cos and sin of a whole number of degrees, exact at the quarter turns.
void CosSin(int Degrees, double& C, double& S)
{
    // The remainder keeps the sign of its operand, so -90 stays -90 and is lifted to 270. The
    // quarter turns are listed because std::cos of a rounded pi/2 is not quite 0, which would tilt
    // text and images very slightly.
    int d = Degrees % 360;
    if (d < 0)
        d += 360;
    switch (d) {
    case 0: C = 1; S = 0; return;
    case 90: C = 0; S = 1; return;
    case 180: C = -1; S = 0; return;
    case 270: C = 0; S = -1; return;
    default: C = std::cos(DegToRad(d)); S = std::sin(DegToRad(d));
    }
}

// Underline position and thickness of the standard fonts, in 1/1000 em.
constexpr double kUnderlinePosition = -100;
constexpr double kUnderlineThickness = 50;

// The standard font for a face name and style: one of the fourteen, an alias of one, or a name
// without blanks ("Times New Roman"); bold and italic pick the family's variant.
AnsiString StandardFontFor(const AnsiString& AName, TFontStyles AStyle)
{
    // The name is tried as it stands, then as an alias, then both again without its blanks. An
    // empty result tells SimpleFaceFor that no standard font fits and that one has to be made from
    // a face.
    AnsiString base;
    auto known = [](const AnsiString& N) {
        for (size_t i = 0; i < 14; ++i)
            if (BuiltInFontNames[i] == N)
                return true;
        return false;
    };
    if (known(AName))
        base = AName;
    else if (const TqvStdFontMapEntry* e = FindStdFontMapEntry(AName))
        base = AnsiString(e->ProperName);
    else {
        AnsiString compact;
        for (char c : AName)
            if (c != ' ')
                compact.push_back(c);
        if (known(compact))
            base = compact;
        else if (const TqvStdFontMapEntry* e2 = FindStdFontMapEntry(compact))
            base = AnsiString(e2->ProperName);
    }
    if (base.empty())
        return base;
    const bool bold = AStyle.Contains(fsBold), italic = AStyle.Contains(fsItalic);
    if (!bold && !italic)
        return base;
    // The requested style replaces the variant in the name: "Times-Roman" with bold becomes
    // "Times-Bold". A name without a dash is its own family, since substr up to npos takes all of
    // it.
    const size_t dash = base.find('-');
    const AnsiString family = base.substr(0, dash);
    if (family == "Helvetica" || family == "Courier") {
        if (bold && italic)
            return family + "-BoldOblique";
        return family + (bold ? "-Bold" : "-Oblique");
    }
    if (family == "Times") {
        if (bold && italic)
            return "Times-BoldItalic";
        return bold ? "Times-Bold" : "Times-Italic";
    }
    // What is left has no bold or italic variants, so the style is dropped.
    return base;
}

// These two fonts have encodings of their own. StandardWidths and StandardFontDict both ask here,
// which keeps the widths in step with the encoding that the dictionary announces.
bool IsSymbolic(const AnsiString& Base)
{
    return Base == "Symbol" || Base == "ZapfDingbats";
}

// Widths of codes 32..255 of a standard font under the encoding the writer gives it.
std::vector<int64_t> StandardWidths(const TqvBuiltInFont& Font, const AnsiString& Base)
{
    // Gives 224 entries with code 32 at index 0. A code without a glyph, or with one the metrics
    // do not know, still gets an entry of 0, because leaving it out would shift the widths of the
    // codes after it.
    std::vector<int64_t> widths;
    for (int c = 32; c <= 255; ++c) {
        const std::string_view glyph = IsSymbolic(Base) ? std::string_view(Font.FDefaultBaseEnc[size_t(c)])
                                                        : std::string_view(WinAnsiEncoding[size_t(c)]);
        const double w = glyph.empty() ? -1 : Font.GetWidth(glyph);
        widths.push_back(w < 0 ? 0 : static_cast<int64_t>(std::llround(w)));
    }
    return widths;
}

// /FirstChar and /LastChar must match the list from StandardWidths, which has one entry for each
// code from 32 to 255.
std::unique_ptr<TqvPDDictionary> StandardFontDict(TqvPDObjectDoc* ADoc, const AnsiString& Base,
                                                  const std::vector<int64_t>& Widths)
{
    auto dict = std::make_unique<TqvPDDictionary>(ADoc);
    dict->Add("Type", std::make_unique<TqvPDName>("Font"));
    dict->Add("Subtype", std::make_unique<TqvPDName>("Type1"));
    dict->Add("BaseFont", std::make_unique<TqvPDName>(Base));
    if (!IsSymbolic(Base))
        dict->Add("Encoding", std::make_unique<TqvPDName>("WinAnsiEncoding"));
    dict->Add("FirstChar", std::make_unique<TqvPDInteger>(32));
    dict->Add("LastChar", std::make_unique<TqvPDInteger>(255));
    auto array = std::make_unique<TqvPDArray>(ADoc);
    for (int64_t w : Widths)
        array->Add(std::make_unique<TqvPDInteger>(w));
    dict->Add("Widths", std::move(array));
    return dict;
}

// Gives a page without resources an empty /Resources dictionary.
void EnsureResources(TqvPDPage* Page)
{
    // Inherited resources count as present. An empty dictionary on the page itself would hide
    // them, and the page's existing content would lose its fonts and images.
    TqvPDDictionary* dict = Page->PageDict();
    if (dict && !Page->FindInheritable("Resources")) {
        dict->Add("Resources", std::make_unique<TqvPDDictionary>(dict->GetParentDoc()));
        dict->SetIsChanged(true);
    }
}

// A new indirect stream of the document holding Data behind the dictionary's filters.
TqvPDBaseObject* AddDataStream(TqvPDElementDoc* ADoc, std::unique_ptr<TqvPDDictionary> ADict, Bytes Data)
{
    // The size is taken before Data is moved into the store, since a moved-from container no
    // longer tells it.
    const uint64_t size = Data.size();
    auto* store = new TMemoryStream(std::move(Data));
    auto* raw = new TqvMemoryStream(store, 0, size, false, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(ADict), raw);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    return ADoc->AddNewObject(std::move(stream));
}

} // namespace

// Where text is written: page rotation turns a frame whose axes are those of the page as seen,
// so the text and its decoration lines stay upright for the reader.
struct TqvPDContentStream::TTextFrame {
    // Set when BeginTextFrame has written a "q"; the writer of the text must then end its output
    // with "Q".
    bool Rotated = false;
    // Added to box-relative coordinates to get frame coordinates.
    double OffX = 0;
    double OffY = 0;
};

// Gives nullptr when the element's parent is not a page. Methods that need resources then write
// nothing, while MapPoint goes on with a default size.
TqvPDPage* TqvPDContentStream::WriterPage() const
{
    return dynamic_cast<TqvPDPage*>(FParentElement);
}

// 0 means an empty stream as well as an element without one.
uint64_t TqvPDContentStream::DataSize() const
{
    auto* s = FBaseObject && FBaseObject->IsStream() ? static_cast<TqvPDStream*>(FBaseObject) : nullptr;
    return s && s->GetStream() ? s->GetStream()->GetSize() : 0;
}

// The operators written by this class all pass through here. Without a stream the text is dropped
// silently, and empty text does not mark the stream as changed.
void TqvPDContentStream::Append(const AnsiString& Text)
{
    auto* s = FBaseObject && FBaseObject->IsStream() ? static_cast<TqvPDStream*>(FBaseObject) : nullptr;
    if (!s || !s->GetStream() || Text.empty())
        return;
    // Reading may have left the position anywhere, so it is moved to the end before each write.
    s->GetStream()->SetPosition(0, TSeekOrigin::soEnd);
    s->Write(Text);
    s->SetIsChanged(true);
}

// Turns a point on the page as seen, measured from its lower-left corner, into the page's user
// space. With a width of 600 and a rotation of 90, the point 100, 50 becomes 550, 100; the corner
// of the crop box, or else of the media box, is added last.
void TqvPDContentStream::MapPoint(double X, double Y, double& UX, double& UY) const
{
    TqvPDPage* page = WriterPage();
    double w = 612, h = 792, ox = 0, oy = 0;
    int rotate = 0;
    if (page) {
        const TqvPageSize size = page->GetPageSize();
        w = size.Width;
        h = size.Height;
        rotate = page->GetRotate();
        TqvPDRect* box = page->GetCropbox();
        if (!box)
            box = page->GetMediabox();
        if (box) {
            // A box may list its corners in either order, so the smaller value is the origin.
            ox = std::min(box->GetLeft(), box->GetRight());
            oy = std::min(box->GetTop(), box->GetBottom());
        }
    }
    switch (rotate) {
    case 90: UX = w - Y; UY = X; break;
    case 180: UX = w - X; UY = h - Y; break;
    case 270: UX = Y; UY = h - X; break;
    // Rotations that are no quarter turn are shown unrotated.
    default: UX = X; UY = Y;
    }
    UX += ox;
    UY += oy;
}

// Nothing here checks that Save and Restore are paired; that is up to the caller.
void TqvPDContentStream::Save() { Append("q" + kEOL); }
void TqvPDContentStream::Restore() { Append("Q" + kEOL); }

void TqvPDContentStream::MoveTo(double AX, double AY)
{
    double x, y;
    MapPoint(AX, AY, x, y);
    Append(F(x) + " " + F(y) + " m" + kEOL);
}

void TqvPDContentStream::LineTo(double AX, double AY)
{
    double x, y;
    MapPoint(AX, AY, x, y);
    Append(F(x) + " " + F(y) + " l" + kEOL);
}

// The control points are mapped like the end point, so the curve keeps its shape on a turned page.
void TqvPDContentStream::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    double p[6];
    MapPoint(X1, Y1, p[0], p[1]);
    MapPoint(X2, Y2, p[2], p[3]);
    MapPoint(X3, Y3, p[4], p[5]);
    AnsiString line;
    for (double v : p)
        line += F(v) + " ";
    Append(line + "c" + kEOL);
}

// Takes two opposite corners in any order. The mapping can swap their order too: on a page 600
// wide turned by 90, the corners 10, 20 and 110, 70 become 580, 10 and 530, 110, which is written
// as 530 10 50 100.
void TqvPDContentStream::Rectangle(double X1, double Y1, double X2, double Y2)
{
    double ax, ay, bx, by;
    MapPoint(X1, Y1, ax, ay);
    MapPoint(X2, Y2, bx, by);
    Append(F(std::min(ax, bx)) + " " + F(std::min(ay, by)) + " " + F(std::fabs(bx - ax)) + " " +
           F(std::fabs(by - ay)) + " re" + kEOL);
}

void TqvPDContentStream::ClosePath() { Append("h" + kEOL); }
// FEvenOddFillMode picks the starred operator here and in the other filling operators; it is read
// when the path is painted, not when it is built.
void TqvPDContentStream::FillPath() { Append((FEvenOddFillMode ? "f*" : "f") + kEOL); }
void TqvPDContentStream::StrokePath() { Append("S" + kEOL); }
void TqvPDContentStream::FillAndStrokePath() { Append((FEvenOddFillMode ? "B*" : "B") + kEOL); }
void TqvPDContentStream::CloseAndStrokePath() { Append("s" + kEOL); }
void TqvPDContentStream::CloseFillAndStrokePath() { Append((FEvenOddFillMode ? "b*" : "b") + kEOL); }
void TqvPDContentStream::EndPath() { Append("n" + kEOL); }

// A rotation changes no lengths, so the width needs no mapping.
void TqvPDContentStream::SetPenWidth(double AValue) { Append(F(AValue) + " w" + kEOL); }

void TqvPDContentStream::SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB)
{
    Append(RGBToColorString(AR, AG, AB) + " RG" + kEOL);
}

void TqvPDContentStream::SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB)
{
    Append(RGBToColorString(AR, AG, AB) + " rg" + kEOL);
}

// The enumerator's number is written as it is, so the order of TTextRenderMode has to follow the
// modes of the Tr operator.
void TqvPDContentStream::SetTextRenderMode(TTextRenderMode AValue)
{
    Append(std::to_string(static_cast<int>(AValue)) + " Tr" + kEOL);
}

// Writes dash, join and cap together. A style without a case of its own adds no operator, so the
// setting already in force in the stream stays. The fragments end with a blank in place of a line
// end.
void TqvPDContentStream::SetDashPattern()
{
    AnsiString text;
    switch (FPenStyle) {
    case psSolid: text = "[]0 d "; break;
    case psDash: text = "[16 8]0 d "; break;
    case psDot: text = "[3 4]0 d "; break;
    case psDashDot: text = "[8 4 2 4]0 d "; break;
    case psDashDotDot: text = "[8 4 2 4 2 8]0 d "; break;
    default: break;
    }
    switch (FPenJoinStyle) {
    case pjsBevel: text += "2 j "; break;
    case pjsMiter: text += "0 j "; break;
    case pjsRound: text += "1 j "; break;
    case pjsNone: break;
    }
    switch (FPenCapStyle) {
    case pcsRound: text += "1 J "; break;
    case pcsSquare: text += "2 J "; break;
    case pcsFlat: text += "0 J "; break;
    case pcsNone: break;
    }
    Append(text);
}

// Takes percentages, so 50 becomes 0.5. Calling it again with the same two values reuses the state
// made last, which keeps runs of equal calls from filling the resources with copies.
void TqvPDContentStream::SetOpacity(int AStrokeValue, int AFillValue)
{
    TqvPDPage* page = WriterPage();
    TqvPDDictionary* pageDict = page ? page->PageDict() : nullptr;
    if (!pageDict || !FParentDoc)
        return;
    EnsureResources(page);
    const double fill = AFillValue / 100.0, stroke = AStrokeValue / 100.0;
    if (!FPrevGStateTag.empty()) {
        TqvPDResource* res = page->GetResource();
        TqvPDDictionary* sub = res ? res->SubDict(resExtGState) : nullptr;
        TqvPDBaseObject* gs = sub ? sub->LookUp(FPrevGStateTag) : nullptr;
        if (gs && gs->IsDict()) {
            auto* d = static_cast<TqvPDDictionary*>(gs);
            TqvPDBaseObject* ca = d->LookUp("ca");
            TqvPDBaseObject* CA = d->LookUp("CA");
            if (ca && ca->IsNumber() && ca->GetNumberValue() == fill && CA && CA->IsNumber() &&
                CA->GetNumberValue() == stroke) {
                Append("/" + FPrevGStateTag + " gs" + kEOL);
                return;
            }
        }
        // Changed values, or a state no longer listed: a new one is made.
    }
    // The name is chosen first because AddResource lists the new state under it. The "gs" operator
    // that uses the name is appended last, after the entry exists.
    TqvPDResource* res = page->GetResource();
    const AnsiString tag = res ? res->GetResourceName(resExtGState)
                               : AnsiString(TqvPDResource::PrefixOf(resExtGState)) + "1";
    auto dict = std::make_unique<TqvPDDictionary>(pageDict->GetParentDoc());
    dict->Add("Type", std::make_unique<TqvPDName>("ExtGState"));
    dict->Add("ca", std::make_unique<TqvPDReal>(fill));
    dict->Add("CA", std::make_unique<TqvPDReal>(stroke));
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(dict));
    page->AddResource(resExtGState, tag, added);
    FPrevGStateTag = tag;
    Append("/" + tag + " gs" + kEOL);
}

// Only gives a name and writes nothing; styles without a hatch give an empty one.
AnsiString TqvPDContentStream::GetPattern(TBrushStyle aBrushStyle)
{
    switch (aBrushStyle) {
    case bsHorizontal: return "PH";
    case bsVertical: return "PV";
    case bsFDiagonal: return "PFD";
    case bsBDiagonal: return "PBD";
    case bsCross: return "PC";
    case bsDiagCross: return "PDC";
    default: return "";
    }
}

// ---- Text ----

std::vector<WideString> TqvPDContentStream::EscapeText(const WideString& Text)
{
    // Splits text into lines and escapes it for a PDF string. "a", CR, LF, "b" gives two lines,
    // and a break at the very end gives an empty last line. Later steps rely on a backslash here
    // always being the first half of a pair.
    std::vector<WideString> lines;
    WideString line;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i];
        switch (c) {
        case 10:
            lines.push_back(line);
            line.clear();
            break;
        case 13:
            // A CR followed by LF is passed over, so that the LF alone ends the line.
            if (i + 1 >= Text.size() || Text[i + 1] != 10) {
                lines.push_back(line);
                line.clear();
            }
            break;
        case 8:
        case 12:
            break;
        case 9:
            // A tab becomes eight blanks wherever it stands; there are no tab stops.
            line.append(8, u' ');
            break;
        case u'(':
        case u')':
        case u'\\':
            line.push_back(u'\\');
            line.push_back(c);
            break;
        default:
            line.push_back(c);
        }
    }
    // The last line has no break after it and is added here. Empty text gives no lines at all.
    if (!Text.empty())
        lines.push_back(line);
    return lines;
}

// Prepares the coordinates in which text is written. On an unrotated page nothing is written and
// the offsets only add the origin of the page box. On a turned page a "q" and a matrix go into
// Out, and the caller owes the matching "Q".
TqvPDContentStream::TTextFrame TqvPDContentStream::BeginTextFrame(double AX, double ABaseline, AnsiString& Out) const
{
    TTextFrame frame;
    TqvPDPage* page = WriterPage();
    const int rotate = page ? page->GetRotate() : 0;
    double ux, uy;
    MapPoint(AX, ABaseline, ux, uy);
    if (rotate != 90 && rotate != 180 && rotate != 270) {
        frame.OffX = ux - AX;
        frame.OffY = uy - ABaseline;
        return frame;
    }
    double c, s;
    CosSin(rotate, c, s);
    // Saved and restored so that the turn does not apply to what follows in the stream.
    Out += "q" + kEOL + Fixed(c, 3) + " " + Fixed(s, 3) + " " + Fixed(-s, 3) + " " + Fixed(c, 3) + " " +
           Fixed(ux, 3) + " " + Fixed(uy, 3) + " cm" + kEOL;
    frame.Rotated = true;
    // The matrix has put the origin at the mapped start point, so the offsets cancel the caller's
    // position and the text begins at 0, 0.
    frame.OffX = -AX;
    frame.OffY = -ABaseline;
    return frame;
}

namespace {

// The fonts this writer made in a document: simple fonts by description, composite fonts by face.
class TWriterFonts : public TqvWrittenFontIndex {
public:
    // An empty Key marks a font that is not to be shared. No lookup can match it, because the keys
    // built in SimpleFaceFor start with "std:" or "face:".
    struct TSimple {
        AnsiString Key;
        TqvPDBaseObject* Dict = nullptr;
        // Face-based fonts keep their font for measuring; standard ones measure by their widths.
        std::unique_ptr<TqvPD8bitFont> Font;
    };
    // The font is held by pointer, so addresses handed out by CompositeFontFor stay valid when the
    // list grows.
    struct TComposite {
        ShaperFace Face;
        std::unique_ptr<TqvPDCIDFont> Font;
    };
    std::vector<TSimple> Simples;
    std::vector<TComposite> Composites;

    // Composite fonts gain glyphs with each text written, so they have to be brought up to date
    // afterwards. Simple fonts are not touched here.
    void UpdateFonts() override
    {
        for (TComposite& c : Composites)
            c.Font->Update();
    }
};

// The index belongs to the document and is made on first use, which lets the content streams of
// its pages share fonts. nullptr means that there is no document or that it holds another kind of
// index.
TWriterFonts* WriterFontsOf(TqvPDElementDoc* ADoc)
{
    if (!ADoc)
        return nullptr;
    std::unique_ptr<TqvWrittenFontIndex>& index = ADoc->WrittenFonts();
    if (!index)
        index = std::make_unique<TWriterFonts>();
    return dynamic_cast<TWriterFonts*>(index.get());
}

// The size is a parameter of its own because shaping is done at 1000 whatever the font's size is.
PlatformFont GuiFontOf(const TqvFont& AFont, double ASize)
{
    PlatformFont f;
    f.Name = AFont.GetName();
    f.Size = ASize;
    f.Style = AFont.GetStyle();
    f.Color = AFont.GetColor();
    f.File = AFont.GetFileName();
    f.Index = AFont.GetFaceIndex();
    return f;
}

// The line's bytes without the escapes of EscapeText (for measuring).
AnsiString Unescaped(const AnsiString& S)
{
    // An escape takes a byte in the string but no width on the page. A single backslash at the
    // very end is kept.
    AnsiString out;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\\' && i + 1 < S.size())
            ++i;
        out.push_back(S[i]);
    }
    return out;
}

// Fills the digits from the right, so 0x41 gives "0041". Only the low 16 bits are written.
AnsiString Hex4(uint32_t V)
{
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[size_t(i)] = kDigits[V & 15];
        V >>= 4;
    }
    return s;
}

bool IsLineBreak(const WideString& S, size_t I)
{
    // Follows the rule of EscapeText: in a CR LF pair only the LF counts.
    return S[I] == 10 || (S[I] == 13 && (I + 1 >= S.size() || S[I + 1] != 10));
}

// The units of AText a glyph's cluster stands for.
std::pair<size_t, size_t> ClusterSpan(const TqvGlyphInfo& G, const WideString& AText)
{
    // Both ends are clamped to the text, so callers can index with them unchecked. In a text of 5
    // units, a glyph at run start 3, cluster start 1 and length 4 covers only unit 4.
    const int from = std::clamp(G.FRunStart + G.FClusterStart, 0, int(AText.size()));
    const int to = std::clamp(from + std::max(G.FClusterLength, 0), from, int(AText.size()));
    return {size_t(from), size_t(to)};
}

// A zero-width space glyph in a cluster of other characters: how the shaper hides invisible
// characters (zero-width space, joiners, soft hyphen). Written, it would take the space's
// text in ToUnicode and the space's width in /W.
bool IsHiddenStandIn(const TqvGlyphInfo& G, const WideString& AText)
{
    if (G.GetAdvWidth() != 0)
        return false;
    const uint32_t space = FaceGlyphOf(G.GetFace(), U' ');
    if (space == 0 || G.GetID() != space)
        return false;
    const auto [from, to] = ClusterSpan(G, AText);
    for (size_t k = from; k < to; ++k)
        if (FaceGlyphOf(G.GetFace(), AText[k]) != space)
            return true;
    return false;
}

// Which glyphs of a shaped text may be written. A cluster holding a glyph 0 (the face's box for
// a character no installed face has) is left out whole and its units are marked in AUnshown;
// a glyph 0 would read back as whatever text its CID first took. A cluster of control
// characters only keeps its glyphs: TextOutEx places lines by them and writes none of them.
std::vector<bool> WritableGlyphs(const TqvGlyphList& AGlyphs, const WideString& AText, std::vector<bool>* AUnshown)
{
    // Works in two passes because a cluster can hold several glyphs and the missing one need not
    // come first. The first pass marks the start of each cluster with a gap, the second drops the
    // glyphs that share such a start.
    std::vector<bool> keep(AGlyphs.size(), true);
    std::vector<bool> missing;
    for (const auto& g : AGlyphs)
        if (g && g->GetID() == 0) {
            const auto [from, to] = ClusterSpan(*g, AText);
            if (std::all_of(AText.begin() + std::ptrdiff_t(from), AText.begin() + std::ptrdiff_t(to),
                            [](char16_t C) { return C < 0x20; }))
                continue;
            // One entry more than the text, because a clamped start can equal the text's length.
            // The list stays empty as long as nothing is missing.
            missing.resize(AText.size() + 1, false);
            missing[from] = true;
        }
    for (size_t i = 0; i < AGlyphs.size(); ++i) {
        const TqvGlyphInfo* g = AGlyphs[i].get();
        if (!g) {
            // Null glyphs are turned down here, so callers may use a glyph without a test once its
            // flag is set.
            keep[i] = false;
            continue;
        }
        const auto [from, to] = ClusterSpan(*g, AText);
        if (!missing.empty() && missing[from]) {
            keep[i] = false;
            if (AUnshown)
                for (size_t k = from; k < to && k < AUnshown->size(); ++k)
                    (*AUnshown)[k] = true;
        } else if (IsHiddenStandIn(*g, AText)) {
            // A hidden character shows nothing anyway, so it is not reported in AUnshown.
            keep[i] = false;
        }
    }
    return keep;
}

} // namespace

// What WriteText needs to know of a font, filled by SimpleFaceFor or WrittenFace, so that the
// writing code treats standard, face-based and caller-supplied fonts alike. The lengths are in
// points at the text's size; Underline and Strike are measured from the baseline, with negative
// values below it.
struct TqvPDContentStream::TSimpleFace {
    AnsiString Tag;
    // Width in points and character spacing of an unescaped line.
    std::function<double(const AnsiString&)> Width;
    std::function<double(const AnsiString&)> Spacing;
    double LineHeight = 0;
    double Thickness = 0;
    double Underline = 0;
    double Strike = 0;
};

// Fonts are shared across the document but named per page, so the name has to be asked for on each
// page. A font already listed keeps its name there. An empty result means that the font cannot be
// used.
AnsiString TqvPDContentStream::PageFontTag(TqvPDBaseObject* AFontObject, const AnsiString& APreferred)
{
    TqvPDPage* page = WriterPage();
    if (!page || !AFontObject)
        return {};
    EnsureResources(page);
    TqvPDResource* res = page->GetResource();
    TqvPDDictionary* sub = res ? res->SubDict(resFont) : nullptr;
    if (sub)
        for (int i = 0; i < sub->GetLength(); ++i)
            if (sub->LookUp(sub->GetKey(i)) == AFontObject)
                return sub->GetKey(i);
    // The preferred name may already stand for another font on this page; a new one is then taken,
    // since reusing it would change the look of existing text.
    AnsiString tag = APreferred;
    if (tag.empty() || (sub && sub->LookUp(tag)))
        tag = res ? res->GetResourceName(resFont) : AnsiString(TqvPDResource::PrefixOf(resFont)) + "1";
    page->AddResource(resFont, tag, AFontObject);
    return tag;
}

// Finds or makes the font for text in single-byte codes. With AReuse false the font is new and
// stays out of later lookups. False means that nothing usable could be made.
bool TqvPDContentStream::SimpleFaceFor(const TqvFont& AFont, bool AReuse, TSimpleFace& Out)
{
    TqvPDPage* page = WriterPage();
    TqvPDDictionary* pageDict = page ? page->PageDict() : nullptr;
    TWriterFonts* index = WriterFontsOf(FParentDoc);
    if (!pageDict || !index)
        return false;
    EnsureResources(page);
    const double S = AFont.GetSize();
    const AnsiString base = StandardFontFor(AFont.GetName(), AFont.GetStyle());
    const bool standard = !base.empty() && AFont.GetFileName().empty() && !AFont.GetStream();
    // The size is left out because one font dictionary serves all sizes. Bold counts 1 and italic
    // 2, so a bold italic Arial without a file has a key that starts with "face:Arial|3||".
    const AnsiString key = standard ? "std:" + base
                                    : "face:" + AFont.GetName() + "|" + std::to_string((AFont.GetStyle().Contains(fsBold) ? 1 : 0) + (AFont.GetStyle().Contains(fsItalic) ? 2 : 0)) + "|" +
                                          AFont.GetFileName() + "|" + std::to_string(AFont.GetFaceIndex()) + "|" +
                                          std::to_string(int(AFont.GetEncoding()));
    TWriterFonts::TSimple* found = nullptr;
    // A font given as a stream is never shared, as the key says nothing about the stream's
    // content.
    if (AReuse && !AFont.GetStream())
        for (TWriterFonts::TSimple& e : index->Simples)
            if (e.Key == key)
                found = &e;

    if (standard) {
        const std::unique_ptr<TqvBuiltInFont> metrics = TqvBuiltInFont::MakeBuiltInFont(base);
        if (!metrics)
            return false;
        // Computed even when the font is reused, since the measuring function below needs them.
        const std::vector<int64_t> widths = StandardWidths(*metrics, base);
        if (!found) {
            TqvPDBaseObject* added =
                FParentDoc->AddNewObject(StandardFontDict(pageDict->GetParentDoc(), base, widths));
            index->Simples.push_back({AReuse ? key : AnsiString(), added, nullptr});
            // Taken from the list again after the insertion, because growing the list can move its
            // elements.
            found = &index->Simples.back();
        }
        Out.Tag = PageFontTag(found->Dict, {});
        // The widths are copied into the function, which is used after this method has returned.
        // Bytes below 32 have no entry in the table and count as 0.
        Out.Width = [widths, S](const AnsiString& Line) {
            double w = 0;
            for (char ch : Line)
                if (uint8_t(ch) >= 32)
                    w += double(widths[size_t(uint8_t(ch) - 32)]);
            return w * S / 1000.0;
        };
        Out.Spacing = [](const AnsiString&) { return 0.0; };
        // The descent is negative, so subtracting it adds the depth: 750 and -250 at size 12 give
        // a line height of 12.
        Out.LineHeight = (metrics->GetAscent() - metrics->GetDescent()) * S / 1000.0;
        Out.Thickness = kUnderlineThickness * S / 1000.0;
        Out.Underline = kUnderlinePosition * S / 1000.0;
        Out.Strike = (metrics->GetAscent() + metrics->GetDescent()) / 2 * S / 1000.0;
        return !Out.Tag.empty();
    }

    if (!found) {
        auto font = std::make_unique<TqvPD8bitFont>(FParentDoc, nullptr, AFont);
        if (font->GetStatus() != 0 || font->GetName().empty())
            return false;
        TqvPDResource* res = page->GetResource();
        font->SetTag(res ? res->GetResourceName(resFont) : AnsiString(TqvPDResource::PrefixOf(resFont)) + "1");
        font->CreateFontDict();
        TqvPDBaseObject* dict = font->GetBaseObject();
        if (!dict)
            return false;
        index->Simples.push_back({AReuse && !AFont.GetStream() ? key : AnsiString(), dict, std::move(font)});
        found = &index->Simples.back();
    }
    // The functions below keep this plain pointer. It stays valid because the index owns the font
    // for as long as it exists, even when its list is moved.
    TqvPD8bitFont* font = found->Font.get();
    Out.Tag = PageFontTag(found->Dict, font->GetTag());
    const PlatformFont gui = GuiFontOf(AFont, S);
    Out.Width = [font, gui](const AnsiString& Line) { return font->GetWidth(Line, gui); };
    Out.Spacing = [font, gui](const AnsiString& Line) { return font->GetPDFCharSpacing(Line, gui) / 2; };
    Out.LineHeight = font->GetHeight("Ag", gui);
    // A font that states no underline size or position gets the values used for standard fonts.
    const double size = font->GetUnderscoreSize() > 0 ? font->GetUnderscoreSize() : kUnderlineThickness;
    const double position = font->GetUnderscorePosition() != 0 ? font->GetUnderscorePosition() : kUnderlinePosition;
    Out.Thickness = size * S / 1000.0;
    Out.Underline = position * S / 1000.0;
    Out.Strike = (font->GetAscent() + font->GetDescent()) / 2 * S / 1000.0;
    return !Out.Tag.empty();
}

// Goes through the same lookup as written text, so a field and text in the same font share one
// font object. The outputs are cleared first, so a failure leaves neither a stale name nor a stale
// pointer.
bool TqvPDContentStream::FieldFontFor(const TqvFont& AFont, AnsiString& Tag, TqvPDBaseObject*& FontObj)
{
    Tag.clear();
    FontObj = nullptr;
    TSimpleFace face;
    TqvPDPage* page = WriterPage();
    if (!SimpleFaceFor(AFont, true, face) || !page)
        return false;
    TqvPDResource* res = page->GetResource();
    TqvPDDictionary* sub = res ? res->SubDict(resFont) : nullptr;
    FontObj = sub ? sub->LookUp(face.Tag) : nullptr;
    if (!FontObj)
        return false;
    Tag = face.Tag;
    return true;
}

// The counterpart of SimpleFaceFor for a font the caller brings along: nothing is made, the font's
// dictionary is only listed on the page. It fails when that dictionary does not exist yet.
bool TqvPDContentStream::WrittenFace(TqvPD8bitFont& AFont, double ASize, TSimpleFace& Out)
{
    TqvPDBaseObject* dict = AFont.GetBaseObject();
    if (!dict)
        return false;
    Out.Tag = PageFontTag(dict, {});
    // Advances of codes 32..255 in 1/1000 em.
    std::array<double, 224> widths{};
    const auto& advances = AFont.GetCharWidths();
    // Shifted so that code 32 is at index 0, as the measuring function below expects.
    for (size_t c = 32; c < 256; ++c)
        widths[c - 32] = advances[c];
    Out.Width = [widths, ASize](const AnsiString& Line) {
        double w = 0;
        for (char ch : Line)
            if (uint8_t(ch) >= 32)
                w += widths[size_t(uint8_t(ch) - 32)];
        return w * ASize / 1000.0;
    };
    Out.Spacing = [](const AnsiString&) { return 0.0; };
    Out.LineHeight = (AFont.GetAscent() - AFont.GetDescent()) * ASize / 1000.0;
    Out.Thickness = kUnderlineThickness * ASize / 1000.0;
    Out.Underline = kUnderlinePosition * ASize / 1000.0;
    Out.Strike = (AFont.GetAscent() + AFont.GetDescent()) / 2 * ASize / 1000.0;
    return !Out.Tag.empty();
}

// The common path of the TextOut overloads. AX, AY is the top-left corner of the text, and the
// baseline lies below it by the drop. The output is gathered in one string and appended at the
// end, so a font that fails leaves the stream untouched. No fill colour is written for the glyphs:
// they take the one in force.
void TqvPDContentStream::WriteText(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont* AWritten, double AX,
                                   double AY, const TqvPDRect* AClip, TqvWritingMode AWritingMode, int AAngle)
{
    const int size = AFont.GetSize();
    const double S = size;
    TSimpleFace face;
    if (AWritten ? !WrittenFace(*AWritten, S, face) : !SimpleFaceFor(AFont, AClip == nullptr, face))
        return;
    const AnsiString& tag = face.Tag;
    // The bytes of an escaped line (pairs from EscapeText stay as they are); a written font
    // answers each character's code in its own encoding, "?" for none.
    auto encode = [&](const WideString& Line) {
        if (!AWritten)
            return WideToAnsi(Line);
        AnsiString bytes;
        for (size_t i = 0; i < Line.size(); ++i) {
            char32_t ch = Line[i];
            // A pair from EscapeText is copied as it is, or its backslash would be encoded and
            // escaped a second time.
            if (ch == u'\\' && i + 1 < Line.size()) {
                bytes += '\\';
                bytes += static_cast<char>(Line[++i]);
                continue;
            }
            // Joins a surrogate pair into one character before the font is asked: D83D DE00 gives
            // 1F600.
            if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < Line.size() && Line[i + 1] >= 0xDC00 && Line[i + 1] < 0xE000)
                ch = 0x10000 + ((ch - 0xD800) << 10) + (char32_t(Line[++i]) - 0xDC00);
            const int code = AWritten->CodeOfChar(ch);
            const char b = code >= 0 ? static_cast<char>(code) : '?';
            // Tested on the code, not on the character: in the font's own encoding another
            // character may have the code of a parenthesis or backslash.
            if (b == '(' || b == ')' || b == '\\')
                bytes += '\\';
            bytes += b;
        }
        return bytes;
    };
    auto measure = [&](const AnsiString& Line) { return face.Width(Unescaped(Line)); };
    const double lineHeight = face.LineHeight;
    const double thickness = face.Thickness;
    const double underline = face.Underline;
    const double strike = face.Strike;
    // Standard and face fonts keep their fixed three-quarter drop; a written font sits on its own
    // ascent, so that its top is where the caller measured it.
    const double drop = AWritten ? AWritten->GetAscent() * S / 1000.0 : S * 0.75;
    // The distance between horizontal lines: at size 12 a standard or face font moves down 12
    // points per line, whatever its LineHeight says.
    const double lineStep = AWritten ? lineHeight : S;

    AnsiString out;
    // With AY at 700 and a standard font of size 12, the drop is 9 and the first baseline lies at
    // 691.
    const double baseline = AY - drop;
    const TTextFrame frame = BeginTextFrame(AX, baseline, out);
    double x = AX + frame.OffX, y = baseline + frame.OffY;

    AnsiString clip;
    if (AClip) {
        // The clip moves by the same offsets as the text, so the two keep their relation on a
        // turned page. Its "q" is closed by the "ET Q" of each block, and the next block sets it
        // again.
        const double left = std::min(AClip->GetLeft(), AClip->GetRight());
        const double bottom = std::min(AClip->GetTop(), AClip->GetBottom());
        clip = "q " + F(left + frame.OffX) + " " + F(bottom + frame.OffY) + " " +
               F(std::fabs(AClip->GetRight() - AClip->GetLeft())) + " " +
               F(std::fabs(AClip->GetBottom() - AClip->GetTop())) + " re W n" + kEOL;
    }
    const AnsiString sizeText = std::to_string(size);
    // Writes one complete text object. BT resets the text position, so the Td operands are
    // positions in the frame and not steps from the block before. The character spacing is written
    // each time because it would otherwise carry over from earlier text.
    auto block = [&](const AnsiString& Str, double BX, double BY, double Tc) {
        out += clip + "BT" + kEOL + Fixed(Tc, 8) + " Tc" + kEOL + "0 Tw 100 Tz " + sizeText + " TL" + kEOL + "/" + tag +
               " " + sizeText + " Tf" + kEOL + F(BX) + " " + F(BY) + " Td" + kEOL + "(" + Str + ") Tj" + kEOL +
               (AClip ? "ET Q" : "ET") + kEOL;
    };
    // Draws the underline on the first pass and the strikeout on the second. At size 12 with the
    // standard values, the underline lies at -1.2 + 0.6, so 0.6 below the baseline, with a pen of
    // 0.3.
    auto decorate = [&](double BX, double BY, double W) {
        for (int k = 0; k < 2; ++k) {
            if (!AFont.GetStyle().Contains(k == 0 ? fsUnderline : fsStrikeOut))
                continue;
            const double q = k == 0 ? underline : strike;
            const double ly = BY + q + thickness;
            const TColor c = AFont.GetColor();
            out += RGBToColorString(GetRValue(c), GetGValue(c), GetBValue(c)) + " RG" + kEOL + F(thickness / 2) +
                   " w" + kEOL + F(BX) + " " + F(ly) + " m" + kEOL + F(BX + W) + " " + F(ly) + " l" + kEOL + "S" +
                   kEOL;
        }
    };

    const std::vector<WideString> lines = EscapeText(Text);
    int angle = AAngle % 360;
    if (angle < 0)
        angle += 360;
    double ca, sa;
    CosSin(angle, ca, sa);
    // Each character gets its own block, with escape and surrogate pairs kept whole. At angle 0
    // the steps go straight down. The position runs on from one line to the next, so the lines
    // form a single column.
    if (AWritingMode == wmVertical) {
        for (const WideString& line : lines) {
            for (size_t i = 0; i < line.size(); ++i) {
                WideString ch(1, line[i]);
                if (line[i] == u'\\' && i + 1 < line.size())
                    ch.push_back(line[++i]);
                else if (line[i] >= 0xD800 && line[i] < 0xDC00 && i + 1 < line.size())
                    ch.push_back(line[++i]);
                const AnsiString str = encode(ch);
                block(str, x, y, 0);
                if (ch != u" ")
                    decorate(x, y, measure(str));
                x += lineHeight * sa;
                y -= lineHeight * ca;
            }
        }
    } else if (angle != 0) {
        for (const WideString& line : lines) {
            // Standard fonts keep their fixed offsets; a written font turns about the top-left
            // corner of its first line.
            const double e = AWritten ? x + drop * sa : AClip ? x + S * 0.75 : x - S * 0.75;
            // For a written font the start is the corner x, y + drop, moved by the drop along the
            // turned downward direction: at 90 degrees that gives x + drop, y + drop.
            const double f = AWritten ? y + drop - drop * ca : AClip ? y : y - S;
            out += clip + "BT" + kEOL + "/" + tag + " " + sizeText + " Tf" + kEOL + Fixed(ca, 3) + " " + Fixed(sa, 3) +
                   " " + Fixed(-sa, 3) + " " + Fixed(ca, 3) + " " + Fixed(e, 3) + " " + Fixed(f, 3) + " Tm " + kEOL +
                   "(" + encode(line) + ") Tj" + kEOL + (AClip ? "ET Q" : "ET") + kEOL;
            // Moves at a right angle to the writing direction: at 90 degrees the text runs upwards
            // and the next line stands one line height to the right.
            y -= lineHeight * ca;
            x += lineHeight * sa;
        }
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                y -= lineStep;
            const AnsiString str = encode(lines[i]);
            block(str, x, y, face.Spacing(Unescaped(str)));
            // An empty line still moves the position down but gets no decoration.
            if (!str.empty())
                decorate(x, y, measure(str));
        }
    }
    // Closes the "q" that BeginTextFrame wrote for a turned page.
    if (frame.Rotated)
        out += "Q" + kEOL;
    Append(out);
}

void TqvPDContentStream::TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY,
                                 TqvWritingMode AWritingMode, int AAngle)
{
    WriteText(Text, AFont, nullptr, AX, AY, nullptr, AWritingMode, AAngle);
}

// The text is encoded and measured by AWrittenFont; AFont supplies only size, style for the
// decoration lines, and their colour.
void TqvPDContentStream::TextOut(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont& AWrittenFont, double AX,
                                 double AY, TqvWritingMode AWritingMode, int AAngle)
{
    WriteText(Text, AFont, &AWrittenFont, AX, AY, nullptr, AWritingMode, AAngle);
}

void TqvPDContentStream::TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY,
                                 const TqvPDRect& aClipRect, TqvWritingMode AWritingMode, int AAngle)
{
    const TqvPDRect clip(aClipRect.GetLeft(), aClipRect.GetTop(), aClipRect.GetRight(), aClipRect.GetBottom());
    WriteText(Text, AFont, nullptr, AX, AY, &clip, AWritingMode, AAngle);
}

// ---- Shaped text ----

TqvPDCIDFont* TqvPDContentStream::CompositeFontFor(const TqvFont& AFont, const ShaperFace& AFace)
{
    // Returns a font owned by the document's index, so callers must not delete it. A face without
    // a file is not looked up, and a font is made for it on each call.
    TWriterFonts* index = WriterFontsOf(FParentDoc);
    if (!index)
        return nullptr;
    // Made once per document (it belongs to no one page); a page font of the same name that this
    // writer did not make is left alone.
    for (TWriterFonts::TComposite& c : index->Composites)
        if (!AFace.File.empty() && c.Face == AFace)
            return c.Font.get();
    TqvFont described(AFont.GetName(), AFont.GetSize(), AFont.GetStyle(), AFont.GetColor());
    // The shaper may have picked another face than the font asked for, so file and index come from
    // the face whenever it names a file.
    described.SetFileName(AFace.File.empty() ? AFont.GetFileName() : AnsiString(AFace.File));
    described.SetFaceIndex(AFace.File.empty() ? AFont.GetFaceIndex() : AFace.Index);
    auto made = std::make_unique<TqvPDCIDFont>(FParentDoc, nullptr, described);
    if (made->GetStatus() != 0 || made->GetName().empty())
        return nullptr;
    TqvPDPage* page = WriterPage();
    TqvPDResource* res = page ? page->GetResource() : nullptr;
    // Only a preference: PageFontTag takes another name when this one is in use on the page it
    // writes to.
    made->SetTag(res ? res->GetResourceName(resFont) : AnsiString(TqvPDResource::PrefixOf(resFont)) + "1");
    made->CreateFontDict();
    if (!made->GetBaseObject())
        return nullptr;
    // Taken before ownership passes to the index, as made is empty afterwards.
    TqvPDCIDFont* font = made.get();
    index->Composites.push_back({AFace.File.empty() ? made->GetWriteFace() : AFace, std::move(made)});
    return font;
}

// Shapes one line and returns its codes and widths without writing to the stream. Advances are for
// size 1: a glyph 800 wide at shaping size gives 800 * 0.75 / 1000 = 0.6, which is 7.2 points at
// size 12. With ARecord false the text behind the glyphs is not passed on to the font.
std::vector<TqvShapedRun> TqvPDContentStream::ShapeLine(const WideString& ALine, const TqvFont& AFont, bool ARecord,
                                                        WideString* AUnshown)
{
    std::vector<TqvShapedRun> runs;
    if (ALine.empty())
        return runs;
    // Indexed by position in the whole line, so the marks from separate callbacks fall into place
    // in one list.
    std::vector<bool> unshown(ALine.size(), false);
    TqvGlyphInfo::StringAnalyze(ALine, GuiFontOf(AFont, 1000), [&](const std::u16string&, int, int, bool,
                                                                   TqvGlyphList& AGlyphs) {
        const std::vector<bool> keep = WritableGlyphs(AGlyphs, ALine, &unshown);
        TqvGlyphList shown;
        // Nor is the missing glyph of a control character (a tab) written.
        for (size_t i = 0; i < AGlyphs.size(); ++i)
            if (keep[i] && AGlyphs[i]->GetID() != 0)
                shown.push_back(std::move(AGlyphs[i]));
        // One run per stretch of glyphs of one face.
        for (size_t i = 0; i < shown.size();) {
            size_t j = i + 1;
            while (j < shown.size() && shown[j]->GetFace() == shown[i]->GetFace())
                ++j;
            TqvFont described(shown[i]->GetFontName(), AFont.GetSize(), AFont.GetStyle(), AFont.GetColor());
            TqvPDCIDFont* font = CompositeFontFor(described, shown[i]->GetFace());
            if (font) {
                TqvShapedRun run;
                run.Font = font;
                run.Hex = "<";
                TqvGlyphList copies;
                for (size_t k = i; k < j; ++k) {
                    run.Hex += Hex4(font->CodeOfGlyph(shown[k]->GetID()));
                    run.Advance += shown[k]->GetAdvWidth() * 0.75 / 1000.0;
                    if (ARecord) {
                        auto c = std::make_unique<TqvGlyphInfo>(*shown[k]);
                        // The font is given the whole line as text, so positions are made to count
                        // from its start: run start 5 and cluster start 2 become 7 and 0.
                        c->FClusterStart += c->FRunStart;
                        c->FRunStart = 0;
                        copies.push_back(std::move(c));
                    }
                }
                run.Hex += ">";
                if (ARecord)
                    font->ProcessUniscribe(ALine, copies);
                // Neighbouring runs in one font are joined by cutting the closing and the opening
                // bracket: "<0041>" and "<0042>" become "<00410042>".
                if (!runs.empty() && runs.back().Font == font) {
                    runs.back().Hex.pop_back();
                    runs.back().Hex += run.Hex.substr(1);
                    runs.back().Advance += run.Advance;
                } else
                    runs.push_back(std::move(run));
            } else
                for (size_t k = i; k < j; ++k)
                    for (int u = 0; u < std::max(shown[k]->FClusterLength, 0); ++u)
                        if (size_t p = size_t(shown[k]->FRunStart + shown[k]->FClusterStart + u); p < unshown.size())
                            unshown[p] = true;
            i = j;
        }
    });
    // Reported in the order of the text and once per unit, whatever the order of the glyphs.
    // Control characters are left out, as they have nothing to show.
    if (AUnshown)
        for (size_t k = 0; k < ALine.size(); ++k)
            if (unshown[k] && ALine[k] >= 0x20)
                *AUnshown += ALine[k];
    return runs;
}

// Writes glyphs that are already shaped. Their positions refer to FSourceText when it is set,
// because UniCodeTextOut passes only a stretch of its text as Text; otherwise they refer to Text
// itself.
void TqvPDContentStream::TextOutEx(const WideString& Text, const TqvFont& AFont, double AX, double AY, bool,
                                   const TqvGlyphList& AGlyphInfoList, TqvWritingMode AWritingMode, int AAngle)
{
    TqvPDPage* page = WriterPage();
    if (!page || !page->PageDict() || AGlyphInfoList.empty())
        return;
    EnsureResources(page);
    TqvPDCIDFont* font = CompositeFontFor(AFont, FaceOfFont(GuiFontOf(AFont, AFont.GetSize())));
    if (!font)
        return;
    const AnsiString tag = PageFontTag(font->GetBaseObject(), font->GetTag());
    if (tag.empty())
        return;

    // Which line each UTF-16 unit of the text stands on.
    const WideString& src = FSourceText ? *FSourceText : Text;
    // One entry more than the text, so that the position after its last unit has a line too: "a",
    // LF, "b" gives 0, 0, 1, 1.
    std::vector<int> lineOf(src.size() + 1, 0);
    for (size_t i = 0; i < src.size(); ++i)
        lineOf[i + 1] = lineOf[i] + (IsLineBreak(src, i) ? 1 : 0);
    auto clampPos = [&](int P) { return size_t(std::clamp(P, 0, int(src.size()))); };

    // The glyphs the font records; control characters (line breaks, tabs) show nothing.
    struct TPlaced {
        // Points into the caller's glyph list, which must stay unchanged until the output is
        // built. Line and Cluster let the loops below group glyphs without going back to the text.
        const TqvGlyphInfo* Glyph;
        int Line;
        int Cluster;
    };
    std::vector<TPlaced> placed;
    std::u16string recordText;
    int firstLine = INT32_MAX, lastLine = 0;
    const std::vector<bool> keep = WritableGlyphs(AGlyphInfoList, src, nullptr);
    for (size_t i = 0; i < AGlyphInfoList.size(); ++i) {
        if (!keep[i])
            continue;
        const TqvGlyphInfo* g = AGlyphInfoList[i].get();
        const size_t from = clampPos(g->FRunStart + g->FClusterStart);
        const size_t to = clampPos(g->FRunStart + g->FClusterStart + std::max(g->FClusterLength, 0));
        // Glyphs of control characters count here although they are not placed, so blank lines
        // keep their height. The last line is taken from the position after the glyph, which for a
        // line break is already the next line.
        firstLine = std::min(firstLine, lineOf[from]);
        lastLine = std::max(lastLine, lineOf[to]);
        // A glyph that covers no text at all is not a control and is placed.
        bool control = to > from;
        for (size_t k = from; k < to; ++k)
            control = control && src[k] < 0x20;
        if (!control)
            placed.push_back({g, lineOf[from], int(from)});
    }
    // The start value is still there when no glyph was kept, and there is nothing to write.
    if (firstLine == INT32_MAX)
        return;
    // The font learns the glyphs with the text each stands for (positions are the whole text's).
    {
        TqvGlyphList copies;
        for (const TPlaced& p : placed) {
            auto c = std::make_unique<TqvGlyphInfo>(*p.Glyph);
            c->FClusterStart += c->FRunStart;
            c->FRunStart = 0;
            copies.push_back(std::move(c));
        }
        font->ProcessUniscribe(src, copies);
    }

    const int size = AFont.GetSize();
    const double S = size;
    const AnsiString sizeText = std::to_string(size);
    const PlatformFont gui = GuiFontOf(AFont, S);
    double lineHeight = font->GetHeight("Ag", gui);
    if (lineHeight <= 0)
        lineHeight = (font->GetAscent() - font->GetDescent()) * S / 1000.0;
    const double thickness = kUnderlineThickness * S / 1000.0;
    const double underline = kUnderlinePosition * S / 1000.0;
    const double strike = (font->GetAscent() + font->GetDescent()) / 2 * S / 1000.0;
    // Advances are at size 1000 and 96 pixels per inch.
    auto advance = [&](const TqvGlyphInfo* G) { return G->GetAdvWidth() * 0.75 * S / 1000.0; };

    int angle = AAngle % 360;
    if (angle < 0)
        angle += 360;
    double ca, sa;
    CosSin(angle, ca, sa);
    AnsiString out;
    // Horizontal text starts one font size below AY: at size 12, an AY of 700 gives 688. Turned
    // text starts from AY itself and is shifted by the size within its own matrix, along the
    // turned downward direction.
    const double baseline = angle == 0 ? AY - S : AY;
    const TTextFrame frame = BeginTextFrame(AX, baseline, out);
    double x = AX + frame.OffX, y = baseline + frame.OffY;

    auto hexOf = [&](size_t From, size_t To) {
        AnsiString hex = "<";
        for (size_t i = From; i < To; ++i)
            hex += Hex4(font->CodeOfGlyph(placed[i].Glyph->GetID()));
        return hex + ">";
    };
    auto widthOf = [&](size_t From, size_t To) {
        double w = 0;
        for (size_t i = From; i < To; ++i)
            w += advance(placed[i].Glyph);
        return w;
    };
    auto block = [&](const AnsiString& Hex, double BX, double BY) {
        out += "BT" + kEOL + Fixed(0, 8) + " Tc" + kEOL + "0 Tw 100 Tz " + sizeText + " TL" + kEOL + "/" + tag + " " +
               sizeText + " Tf" + kEOL + F(BX) + " " + F(BY) + " Td" + kEOL + Hex + " Tj" + kEOL + "ET" + kEOL;
    };
    auto decorate = [&](double BX, double BY, double W) {
        for (int k = 0; k < 2; ++k) {
            if (!AFont.GetStyle().Contains(k == 0 ? fsUnderline : fsStrikeOut))
                continue;
            const double ly = BY + (k == 0 ? underline : strike) + thickness;
            const TColor c = AFont.GetColor();
            out += RGBToColorString(GetRValue(c), GetGValue(c), GetBValue(c)) + " RG" + kEOL + F(thickness / 2) +
                   " w" + kEOL + F(BX) + " " + F(ly) + " m" + kEOL + F(BX + W) + " " + F(ly) + " l" + kEOL + "S" +
                   kEOL;
        }
    };

    // placed is in line order within the text: [begin, end) of each line.
    size_t cursor = 0;
    // The cursor goes through the glyphs once, and each line takes up where the one before ended.
    // A line without glyphs passes through too, so that it moves the position.
    for (int line = firstLine; line <= lastLine; ++line) {
        size_t from = cursor;
        while (from < placed.size() && placed[from].Line < line)
            ++from;
        size_t to = from;
        while (to < placed.size() && placed[to].Line == line)
            ++to;
        cursor = to;
        if (AWritingMode == wmVertical) {
            // One block per character: the glyphs of one cluster.
            for (size_t i = from; i < to;) {
                // Glyphs of one cluster, such as a letter with its accent, must stay in one block,
                // or the accent would land a line below its letter.
                size_t j = i + 1;
                while (j < to && placed[j].Cluster == placed[i].Cluster)
                    ++j;
                block(hexOf(i, j), x, y);
                const size_t c = size_t(placed[i].Cluster);
                // The index is tested because a clamped cluster position can lie just past the end
                // of the text.
                if (!(c < src.size() && src[c] == u' '))
                    decorate(x, y, widthOf(i, j));
                x += lineHeight * sa;
                y -= lineHeight * ca;
                i = j;
            }
        } else if (angle != 0) {
            out += "BT" + kEOL + "/" + tag + " " + sizeText + " Tf" + kEOL + Fixed(ca, 3) + " " + Fixed(sa, 3) + " " +
                   Fixed(-sa, 3) + " " + Fixed(ca, 3) + " " + Fixed(x + sa * S, 3) + " " + Fixed(y - ca * S, 3) +
                   " Tm " + kEOL + hexOf(from, to) + " Tj" + kEOL + "ET" + kEOL;
            y -= lineHeight * ca;
            x += lineHeight * sa;
        } else {
            if (line > firstLine)
                y -= S;
            block(hexOf(from, to), x, y);
            if (to > from)
                decorate(x, y, widthOf(from, to));
        }
    }
    // Matches the "q" from BeginTextFrame.
    if (frame.Rotated)
        out += "Q" + kEOL;
    Append(out);
}

// Shapes a text and writes it piece by piece, with a new piece wherever the face changes, since
// one text object here uses a single font. TextOutEx writes each piece, and this method moves the
// start on by its width. AFont is altered along the way to name the face in use; its file and face
// index are put back at the end.
void TqvPDContentStream::UniCodeTextOut(const WideString& Text, TqvFont& AFont, double AX, double AY,
                                        TqvWritingMode AWritingMode, int AAngle, WideString* AUnshown)
{
    if (Text.empty())
        return;
    const PlatformFont gui = GuiFontOf(AFont, 1000);
    double fx = AX, fy = AY, ca, sa;
    CosSin(AAngle, ca, sa);
    const AnsiString givenFile = AFont.GetFileName();
    const int givenIndex = AFont.GetFaceIndex();
    // Points at the caller's text for the duration of the call only. It has to be reset on both
    // ways out, or a later TextOutEx would read a text that may be gone.
    FSourceText = &Text;
    WideString pending;
    TqvGlyphList glyphs;
    ShaperFace face;
    bool complex = false;
    std::vector<bool> unshown(Text.size(), false);
    // One text object per stretch of glyphs of one face, in visual order.
    auto flush = [&] {
        // Nothing is gathered at the first glyph, or when no glyph could be kept.
        if (glyphs.empty())
            return;
        // TextOutEx works out its face from the font's description, so the face of this stretch is
        // written into the font first.
        AFont.SetFileName(face.File);
        AFont.SetFaceIndex(face.Index);
        TextOutEx(pending, AFont, fx, fy, complex, glyphs, AWritingMode, AAngle);
        // The advance follows the writing direction: at size 12 a glyph 1000 wide counts 9 points,
        // which at 90 degrees go into fy alone.
        double w = 0;
        for (const auto& g : glyphs)
            w += g->GetAdvWidth() * 0.75 * AFont.GetSize() / 1000.0;
        fx += ca * w;
        fy += sa * w;
        glyphs.clear();
        pending.clear();
    };
    try {
        TqvGlyphInfo::StringAnalyze(Text, gui, [&](const std::u16string& ARunText, int, int, bool AIsComplex,
                                                   TqvGlyphList& AGlyphs) {
            // A run's text is added once per stretch. When the face changes within a run, the new
            // stretch gets the run's text again, which is why the flag is reset after flush.
            bool textAdded = false;
            const std::vector<bool> keep = WritableGlyphs(AGlyphs, Text, &unshown);
            for (size_t i = 0; i < AGlyphs.size(); ++i) {
                if (!keep[i])
                    continue;
                std::unique_ptr<TqvGlyphInfo>& g = AGlyphs[i];
                // The old stretch is written before face takes its new value, because flush still
                // reads the old one.
                if (!glyphs.empty() && !(g->GetFace() == face)) {
                    flush();
                    textAdded = false;
                }
                if (glyphs.empty()) {
                    face = g->GetFace();
                    AFont.SetName(g->GetFontName());
                }
                if (!textAdded) {
                    pending += ARunText;
                    textAdded = true;
                }
                complex = AIsComplex;
                glyphs.push_back(std::move(g));
            }
        });
        // The last stretch has no change of face after it and is written here.
        flush();
    } catch (...) {
        // The same restoring as on the normal way out, so an exception leaves neither the pointer
        // nor a changed file and index behind.
        FSourceText = nullptr;
        AFont.SetFileName(givenFile);
        AFont.SetFaceIndex(givenIndex);
        throw;
    }
    FSourceText = nullptr;
    AFont.SetFileName(givenFile);
    AFont.SetFaceIndex(givenIndex);
    if (AUnshown)
        for (size_t k = 0; k < Text.size(); ++k)
            if (unshown[k] && Text[k] >= 0x20)
                *AUnshown += Text[k];
}

// ---- Images ----

Bytes TqvPDContentStream::GetBitmapAsRGBStream(const TqvBitmap& Bitmap)
{
    // Three bytes per pixel and no padding at the end of a row. Gray is repeated three times; a
    // pixel of four bytes is stored blue first, so 10 20 30 is written as 30 20 10. A depth other
    // than 8 is read as four bytes per pixel.
    Bytes out;
    out.reserve(size_t(Bitmap.Width()) * size_t(Bitmap.Height()) * 3);
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t* row = Bitmap.Row(y);
        for (int x = 0; x < Bitmap.Width(); ++x) {
            if (Bitmap.BitsPerPixel() == 8) {
                out.insert(out.end(), {row[x], row[x], row[x]});
            } else {
                const uint8_t* p = row + size_t(x) * 4;
                out.insert(out.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return out;
}

Bytes TqvPDContentStream::GetBitmapAsCCITTStream(const TqvBitmap& Bitmap, TqvImageOutFormat AFormat)
{
    // Packs the picture to one bit per pixel before encoding it. Rows start on whole bytes, so 10
    // pixels take 2.
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const size_t stride = (size_t(w) + 7) / 8;
    Bytes packed(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = Bitmap.Row(y);
        uint8_t* dst = packed.data() + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            int luma;
            if (Bitmap.BitsPerPixel() == 8)
                luma = row[x];
            else {
                const uint8_t* p = row + size_t(x) * 4;
                // The weights add up to 1000, and 500 rounds to the nearest value: pure red gives
                // 76 and counts as dark, pure green gives 150 and counts as light.
                luma = (299 * p[2] + 587 * p[1] + 114 * p[0] + 500) / 1000;
            }
            // A dark pixel sets its bit, with the leftmost pixel in the highest bit: pixel 10 is
            // bit 0x20 of byte 1.
            if (luma < 128)
                dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    // The choice made here must agree with the /K that InsertImage writes: 0 for the first
    // encoder, -1 for the second.
    return AFormat == iofCCITT3 ? FaxEncodeMH(packed.data(), stride, w, h) : FaxEncodeG4(packed.data(), stride, w, h);
}

namespace {

// Whether Obj is an array of exactly Count numbers.
bool IsNumberArray(TqvPDBaseObject* Obj, int Count)
{
    // An array that is too long fails as well, so PreparePlacedForm also rewrites a box with
    // surplus entries.
    if (!Obj || !Obj->IsArray())
        return false;
    auto* array = static_cast<TqvPDArray*>(Obj);
    if (array->GetLength() != Count)
        return false;
    for (int i = 0; i < Count; ++i)
        if (TqvPDBaseObject* v = array->Get(i); !v || !v->IsNumber() || !std::isfinite(v->GetNumberValue()))
            return false;
    return true;
}

std::unique_ptr<TqvPDArray> NumberArray(TqvPDObjectDoc* Doc, std::initializer_list<double> Values)
{
    auto array = std::make_unique<TqvPDArray>(Doc);
    for (double v : Values)
        array->Add(std::make_unique<TqvPDReal>(v));
    return array;
}

// Makes a stream placed with Do a form XObject every reader draws as it was drawn as an
// appearance: appearances often lack /Type and /Subtype (readers skip an XObject without
// /Subtype), and a box or matrix that is not plain numbers is written as the numbers read from
// it. False when the stream is some other kind of XObject or has no box with an area.
bool PreparePlacedForm(TqvPDStream* Form)
{
    // The tests that can refuse a form come before the first change, so a refused one keeps its
    // dictionary as it was.
    TqvPDDictionary* dict = Form->Dict();
    if (!dict)
        return false;
    TqvPDBaseObject* subtype = dict->LookUp("Subtype");
    if (subtype && !subtype->IsName("Form"))
        return false;
    auto* box = dynamic_cast<TqvPDArray*>(dict->LookUp("BBox"));
    if (!box)
        return false;
    // Read as the drawing reads it: missing or non-number sides are 0.
    double side[4];
    for (int i = 0; i < 4; ++i) {
        TqvPDBaseObject* v = box->Get(i);
        side[i] = v ? v->GetNumberValue() : 0;
    }
    const double x0 = std::min(side[0], side[2]), x1 = std::max(side[0], side[2]);
    const double y0 = std::min(side[1], side[3]), y1 = std::max(side[1], side[3]);
    // The negated comparisons also refuse a box whose sides are NaN.
    if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0) || !(x1 > x0) || !(y1 > y0))
        return false;
    if (!subtype)
        dict->SetKeyValue("Subtype", std::make_unique<TqvPDName>("Form"));
    if (TqvPDBaseObject* type = dict->LookUp("Type"); !type || !type->IsName("XObject"))
        dict->SetKeyValue("Type", std::make_unique<TqvPDName>("XObject"));
    // A box in good order is left alone. One with swapped corners is rewritten: [100 0 0 50]
    // becomes [0 0 100 50].
    if (!IsNumberArray(box, 4) || side[0] != x0 || side[1] != y0)
        dict->SetKeyValue("BBox", NumberArray(dict->GetParentDoc(), {x0, y0, x1, y1}));
    if (TqvPDBaseObject* matrix = dict->LookUp("Matrix"); matrix && !IsNumberArray(matrix, 6)) {
        // Fewer than six entries is no matrix (the identity); otherwise the first six as numbers.
        auto* array = dynamic_cast<TqvPDArray*>(matrix);
        if (array && array->GetLength() >= 6) {
            const TqvPDMatrix m(matrix);
            dict->SetKeyValue("Matrix", NumberArray(dict->GetParentDoc(), {m.GetM11(), m.GetM12(), m.GetM21(),
                                                                           m.GetM22(), m.GetDx(), m.GetDy()}));
        } else {
            dict->Remove("Matrix");
        }
    }
    return true;
}

} // namespace

// Draws an existing form on the page. AMatrix is written as given, without MapPoint, so it must
// already be in the page's user space, as TqvPDAppearanceStream::GetPlacement delivers it. When it
// returns false, nothing has been added to the content.
bool TqvPDContentStream::PlaceForm(TqvPDBaseObject* AForm, const TqvPDMatrix& AMatrix)
{
    TqvPDPage* page = WriterPage();
    TqvPDDictionary* pageDict = page ? page->PageDict() : nullptr;
    // A stream can only stand in a resource dictionary as a reference, so the form needs an object
    // number of its own.
    if (!pageDict || !FParentDoc || !AForm || !AForm->IsStream() || AForm->IsDirect() || AForm->GetObjNumber() == 0)
        return false;
    if (!PreparePlacedForm(static_cast<TqvPDStream*>(AForm)))
        return false;
    EnsureResources(page);
    TqvPDResource* res = page->GetResource();
    if (!res)
        return false;
    // A form drawn twice (several widgets sharing an appearance) is listed once.
    AnsiString tag;
    // Compared by object number because the unresolved value may be a reference and not the stream
    // itself. The search ends at the first match.
    if (TqvPDDictionary* listed = res->SubDict(resXObject))
        for (int i = 0; i < listed->GetLength() && tag.empty(); ++i)
            if (TqvPDBaseObject* v = listed->GetValueRefObj(i);
                v && (v->IsIndirectRef() || !v->IsDirect()) && v->GetObjNumber() == AForm->GetObjNumber())
                tag = listed->GetKey(i);
    if (tag.empty()) {
        tag = res->GetResourceName(resXObject);
        page->AddResource(resXObject, tag, AForm);
    }
    // The "q" and "Q" keep the matrix from moving whatever is written after the form.
    Append("q" + kEOL + F(AMatrix.GetM11()) + " " + F(AMatrix.GetM12()) + " " + F(AMatrix.GetM21()) + " " +
           F(AMatrix.GetM22()) + " " + F(AMatrix.GetDx()) + " " + F(AMatrix.GetDy()) + " cm" + kEOL + "/" + tag +
           " Do" + kEOL + "Q" + kEOL);
    return true;
}

// AX, AY is the top-left corner, with the picture hanging below it. The content is appended in one
// piece at the end, so a failure on the way leaves no half-written operators.
bool TqvPDContentStream::InsertImage(double AX, double AY, TStream& AStream, TqvOutFormat AImageFormat, bool AInLine,
                                     double AWidth, double AHeight, int AAngle, TqvImageOutFormat AOutFormat)
{
    (void)AImageFormat; // the stream always holds a bitmap; the samples written say what they are
    TqvPDPage* page = WriterPage();
    TqvPDDictionary* pageDict = page ? page->PageDict() : nullptr;
    if (!pageDict || !FParentDoc)
        return false;
    TqvBitmap bitmap;
    // Read before the page is touched, so a stream that holds no usable bitmap changes nothing.
    if (!bitmap.ReadBmp(AStream))
        return false;
    EnsureResources(page);
    const bool ccitt = AOutFormat != iofBMP;
    Bytes data = ccitt ? GetBitmapAsCCITTStream(bitmap, AOutFormat) : GetBitmapAsRGBStream(bitmap);
    // Negative sizes count by their amount; they do not mirror the picture.
    const double aw = std::fabs(AWidth), ah = std::fabs(AHeight);

    AnsiString text = "q" + kEOL + "0 g 0 G" + kEOL;
    const int rotate = page->GetRotate();
    // The image's lower-left corner in the coordinates the image matrix is written in.
    double blx, bly;
    if (rotate == 90 || rotate == 180 || rotate == 270) {
        double tx, ty, c, s;
        // On a turned page the origin moves to the mapped lower-left corner and the axes turn with
        // the page, so the picture's corner is then 0, 0.
        MapPoint(AX, AY - ah, tx, ty);
        CosSin(rotate, c, s);
        text += "1 0 0 1 " + Fixed(tx, 4) + " " + Fixed(ty, 4) + " cm" + kEOL + Fixed(c, 3) + " " + Fixed(s, 3) +
                " " + Fixed(-s, 3) + " " + Fixed(c, 3) + " 0 0 cm" + kEOL;
        blx = 0;
        bly = 0;
    } else
        MapPoint(AX, AY - ah, blx, bly);
    // May stay negative, as CosSin brings it into range itself; only 0 takes the shorter path
    // without a turn.
    int angle = AAngle % 360;
    if (angle != 0) {
        double c, s;
        CosSin(angle, c, s);
        // Turned about its top-left corner.
        const double px = blx + ah * s, py = bly + ah - ah * c;
        // Each cm acts before the ones written earlier, so the picture is scaled, then turned,
        // then moved. For 100 by 50 at corner 0, 0 and 90 degrees the move is 50, 50, which brings
        // the top-left corner back to 0, 50.
        text += "1 0 0 1 " + Fixed(px, 3) + " " + Fixed(py, 3) + " cm" + kEOL + Fixed(c, 3) + " " + Fixed(s, 3) +
                " " + Fixed(-s, 3) + " " + Fixed(c, 3) + " 0 0 cm" + kEOL + Fixed(aw, 3) + " 0.000 0.000 " +
                Fixed(ah, 3) + " 0 0 cm" + kEOL;
    } else
        text += Fixed(aw, 3) + " 0.000 0.000 " + Fixed(ah, 3) + " " + Fixed(blx, 3) + " " + Fixed(bly, 3) + " cm" +
                kEOL;

    // The value goes into both the separate object and the inline form, and has to match the
    // encoder used above.
    const int k = AOutFormat == iofCCITT3 ? 0 : -1;
    const AnsiString pw = std::to_string(bitmap.Width()), ph = std::to_string(bitmap.Height());
    if (!AInLine) {
        TqvPDResource* res = page->GetResource();
        const AnsiString tag =
            res ? res->GetResourceName(resXObject) : AnsiString(TqvPDResource::PrefixOf(resXObject)) + "1";
        TqvPDObjectDoc* doc = pageDict->GetParentDoc();
        auto dict = std::make_unique<TqvPDDictionary>(doc);
        dict->Add("Type", std::make_unique<TqvPDName>("XObject"));
        dict->Add("Subtype", std::make_unique<TqvPDName>("Image"));
        dict->Add("Name", std::make_unique<TqvPDName>(tag));
        dict->Add("Width", std::make_unique<TqvPDInteger>(bitmap.Width()));
        dict->Add("Height", std::make_unique<TqvPDInteger>(bitmap.Height()));
        // Must describe the bytes made above: one gray bit per pixel for fax data, three bytes of
        // RGB otherwise.
        dict->Add("ColorSpace", std::make_unique<TqvPDName>(ccitt ? "DeviceGray" : "DeviceRGB"));
        // Taken before the data are moved into the stream below.
        dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(data.size())));
        if (ccitt) {
            dict->Add("BitsPerComponent", std::make_unique<TqvPDInteger>(1));
            dict->Add("Filter", std::make_unique<TqvPDName>("CCITTFaxDecode"));
            auto parms = std::make_unique<TqvPDDictionary>(doc);
            parms->Add("K", std::make_unique<TqvPDInteger>(k));
            parms->Add("Columns", std::make_unique<TqvPDInteger>(bitmap.Width()));
            parms->Add("Rows", std::make_unique<TqvPDInteger>(bitmap.Height()));
            // One-dimensional data carry no end-of-block code: readers stop at /Rows.
            if (k == 0)
                parms->Add("EndOfBlock", std::make_unique<TqvPDBoolean>(false));
            dict->Add("DecodeParms", std::move(parms));
        } else
            dict->Add("BitsPerComponent", std::make_unique<TqvPDInteger>(8));
        // The bytes are already encoded the way /Filter says; they are stored as they are.
        TqvPDBaseObject* added = AddDataStream(FParentDoc, std::move(dict), std::move(data));
        if (!added)
            return false;
        page->AddResource(resXObject, tag, added);
        // The picture is named only once it is listed in the resources. The "Q" closes the "q"
        // that text began with.
        Append(text + "/" + tag + " Do" + kEOL + "Q" + kEOL);
        return true;
    }
    // Inline: the dictionary describes the bytes that follow.
    text += "BI" + kEOL + "/W " + pw + kEOL + "/H " + ph + kEOL + (ccitt ? "/CS /G" : "/CS /RGB") + kEOL +
            (ccitt ? "/BPC 1" : "/BPC 8") + kEOL;
    // The same parameters as in the separate object, under the short inline names; a change to one
    // has to be made to the other.
    if (ccitt)
        text += "/F /CCF" + kEOL + "/DP << /K " + std::to_string(k) + " /Columns " + pw + " /Rows " + ph +
                (k == 0 ? " /EndOfBlock false" : "") + " >>" + kEOL;
    // One blank separates ID from the data.
    text += "ID ";
    // Appended by range, since the samples can contain zero bytes that would cut off a C string.
    // The line end after them separates EI from the data.
    text.append(data.begin(), data.end());
    Append(text + kEOL + "EI" + kEOL + "Q" + kEOL);
    return true;
}

} // namespace qv
