// The page's annotations: the annotation list, attachments, removal, the page actions of /AA,
// and the annotation passes of a page display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDCaretAnnot.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFormField.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDInkAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDMarkUpAnnot.h"
#include "authoring/PDPolyLineAnnot.h"
#include "authoring/PDPolygonAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"
#include "core/PDModelException.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/PDEncoding.h"
#include "fonts/qvFont.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

// /Kids nesting followed by the removal and drawing walks; hostile files nest or loop them.
constexpr int kMaxKidsDepth = 32;

// Bits of the annotation's /F entry as the PDF standard numbers them. They are combined into the
// masks of the annotation passes at the end.
constexpr int64_t kFlagInvisible = 1;
constexpr int64_t kFlagHidden = 2;
constexpr int64_t kFlagPrint = 4;
constexpr int64_t kFlagNoView = 32;

// Null and objects of another type both give null, so a lookup can be passed straight in and the
// result tested once. AsArray works the same way.
TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

// A missing or non-integer /F counts as 0: nothing hides the annotation on screen, but it also
// lacks the print bit and so is left out when printing.
int64_t FlagsOf(TqvPDDictionary* Annot)
{
    TqvPDBaseObject* f = Annot->LookUp("F");
    return f && f->IsInteger() ? static_cast<TqvPDInteger*>(f)->GetValue() : 0;
}

// The same annotation object: the same resolved object, or the same indirect number.
bool SameObject(const TqvPDBaseObject* A, const TqvPDBaseObject* B)
{
    if (!A || !B)
        return false;
    if (A == B)
        return true;
    // Object numbers are compared only when both sides are indirect; direct objects match by
    // address alone.
    return !A->IsDirect() && !B->IsDirect() && A->GetObjNumber() == B->GetObjNumber();
}

// Index of the first element of Array that is Target; -1 when none.
int FirstIndexOf(TqvPDArray* Array, const TqvPDBaseObject* Target)
{
    for (int i = 0; i < Array->GetLength(); ++i)
        if (SameObject(Array->Get(i), Target))
            return i;
    return -1;
}

// Searches Array from the last entry to the first for Target, descending into /Kids arrays of
// other entries; answers the array holding it (with its index), nullptr when not found.
TqvPDArray* FindInTree(TqvPDArray* Array, const TqvPDBaseObject* Target, int Depth,
                       std::unordered_set<const TqvPDBaseObject*>& Seen, int& Index)
{
    // The depth limit bounds the recursion, and the set stops an array that is reached twice, such
    // as a /Kids array leading back to itself.
    if (Depth > kMaxKidsDepth || !Seen.insert(Array).second)
        return nullptr;
    // With the target at positions 1 and 4 the answer is 4. An entry's /Kids are searched before
    // the entries in front of it.
    for (int i = Array->GetLength() - 1; i >= 0; --i) {
        TqvPDBaseObject* entry = Array->Get(i);
        if (SameObject(entry, Target)) {
            Index = i;
            return Array;
        }
        if (TqvPDDictionary* dict = AsDict(entry))
            if (TqvPDArray* kids = AsArray(dict->LookUp("Kids")))
                if (TqvPDArray* found = FindInTree(kids, Target, Depth + 1, Seen, Index))
                    return found;
    }
    return nullptr;
}

} // namespace

// ---- the annotation list ----

const std::vector<TqvPDAnnot*>* TqvPDPage::GetAnnots()
{
    // The result tells two cases apart: null when the page has no /Annots, and an empty list when
    // the entry exists but yields no annotation. The pointer refers to the member, so a list
    // fetched earlier shows later insertions and removals.
    if (FAnnotsRead)
        return FHasAnnots ? &FAnnotList : nullptr;
    // Set before the reading, so that a call made while annotations are being built gets the list
    // so far instead of starting over.
    FAnnotsRead = true;
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    if (!annots)
        return nullptr;
    // Noted before the type is checked: an entry that is not an array still counts as present.
    FHasAnnots = true;
    TqvPDArray* list = AsArray(annots);
    if (!list)
        return &FAnnotList;
    // Only indirect annotations can be listed twice; every direct one is an annotation of its own.
    std::unordered_set<uint32_t> seen;
    // With /Annots [5 0 R 7 0 R 5 0 R], the third element fails to enter the set and is skipped,
    // leaving two annotations.
    for (int i = 0; i < list->GetLength(); ++i) {
        TqvPDBaseObject* element = list->Get(i);
        if (!element || (!element->IsDirect() && !seen.insert(element->GetObjNumber()).second))
            continue;
        // MakeAnnot either hands over a new object through owned or answers one that is held
        // elsewhere. Only the first sort is stored in FOwnedAnnots; the list itself holds plain
        // pointers to both.
        std::unique_ptr<TqvPDAnnot> owned;
        TqvPDAnnot* annot = TqvPDAnnot::MakeAnnot(FParentDoc, this, element, owned);
        if (!annot)
            continue;
        FAnnotList.push_back(annot);
        if (owned)
            FOwnedAnnots.push_back(std::move(owned));
    }
    return &FAnnotList;
}

// ---- annotation creation ----

namespace {

std::unique_ptr<TqvPDReal> Real(double V)
{
    return std::make_unique<TqvPDReal>(V);
}

std::unique_ptr<TqvPDName> Name(const AnsiString& V)
{
    return std::make_unique<TqvPDName>(V);
}

std::unique_ptr<TqvPDString> Literal(const AnsiString& V)
{
    return std::make_unique<TqvPDString>(V, false);
}

// Obj must already be in the document, since the reference is made from its object and generation
// numbers. Callers therefore pass what AddNewObject answered.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

std::unique_ptr<TqvPDArray> RealArray(TqvPDObjectDoc* Doc, const std::vector<double>& Values)
{
    auto array = std::make_unique<TqvPDArray>(Doc);
    for (double v : Values)
        array->Add(Real(v));
    return array;
}

// The current local time as a PDF date.
AnsiString NowPDFDate()
{
    return FormatPDFDate(NowPDFDateFields());
}

// Shortest decimal form with at most 15 significant digits and a '.' separator; values the
// general form would give with an exponent take the fixed six-decimal form.
AnsiString GeneralNumber(double V)
{
    const AnsiString text = FloatToStrFDot(TFloatFormat::ffGeneral, 15, 0, V);
    // PDF number syntax knows no exponent, so a text containing one cannot be written to a stream.
    if (text.find_first_of("eE") != AnsiString::npos)
        return FloatToPDFStr(V);
    return text;
}

// A point list (x and y alternately, comma text) as numbers, top-left based as given. An unpaired
// last value is dropped; an item that is not a number raises EConvertError.
struct TPointList {
    std::vector<AnsiString> Items;
    std::vector<double> Values;
};

TPointList ParsePoints(const AnsiString& Text)
{
    TPointList out;
    out.Items = CommaTextItems(Text);
    // Dropped before the conversion, so "1,2,x" gives the point 1,2 and raises nothing. Items and
    // Values keep the same length and the same positions.
    if (out.Items.size() % 2)
        out.Items.pop_back();
    for (const AnsiString& item : out.Items)
        out.Values.push_back(StrToFloatDot(item));
    return out;
}

// Every byte of a file; the platform's open error when it cannot be opened or read.
Bytes ReadWholeFile(const AnsiString& Path)
{
    TFileStream file(Path, TFileMode::fmOpenRead);
    Bytes bytes(static_cast<size_t>(file.GetSize()));
    // An empty file gives an empty result without a read; fewer bytes than the size announced
    // counts as a failure.
    if (!bytes.empty() &&
        file.Read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
        throw EFOpenError("cannot read " + Path);
    return bytes;
}

// The three components of a colour value.
std::vector<double> RGBOf(const TqvPDColorValue& C)
{
    return {C.Values[0], C.Values[1], C.Values[2]};
}

// The page's system colours (index = low 24 bits of a system TColor), as the platform's
// default scheme has them.
TColor SystemColor(uint32_t Index)
{
    static constexpr TColor kColors[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
        0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
        0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
        0xF0F0F0};
    // An index past the table gives 0, which is black.
    return Index < std::size(kColors) ? kColors[Index] : 0;
}

// The free-text font colour with system colours resolved, so that the RGB macros can be applied to
// the result.
TColor FontColorOf(TqvPDFreeTextAnnot* A)
{
    TColor color = A->GetFont()->GetColor();
    // A high byte of FF marks a system colour: 0xFF000005 takes entry 5 of the table, while
    // 0x000000FF is used as it is.
    if ((color & 0xFF000000u) == 0xFF000000u)
        color = SystemColor(color & 0x00FFFFFFu);
    return color;
}

// The /DS style text of a free-text annotation.
AnsiString FreeTextStyle(TqvPDFreeTextAnnot* A)
{
    const TqvFont* font = A->GetFont();
    const TColor color = FontColorOf(A);
    static constexpr const char* kAlign[] = {"left", "center", "right"};
    char hex[8];
    // Six hex digits and the terminator fit in the eight bytes. A TColor holds red in its low
    // byte, so 0x0000FF is written as FF0000.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    // Bold centred 12 point Arial in red gives "font:normal bold 12pt
    // Arial;text-align:center;color:#FF0000".
    return AnsiString("font:") + (font->GetStyle().Contains(fsItalic) ? "italic " : "normal ") +
           (font->GetStyle().Contains(fsBold) ? "bold " : "normal ") + IntToAnsiStr(font->GetSize()) + "pt " +
           font->GetName() + ";text-align:" + kAlign[static_cast<int>(A->GetTextAllign()) % 3] + ";color:#" + hex;
}

// Free text is set in Helvetica under this resource name.
constexpr const char* kFreeTextFont = "Helv";

// A size of zero or less cannot be drawn and is replaced by 12. Both the appearance and /DA take
// their size from here.
double FreeTextSize(TqvPDFreeTextAnnot* A)
{
    const int size = A->GetFont()->GetSize();
    return size > 0 ? size : 12;
}

// Text is painted by filling, hence the fill operator rg; 255 becomes 1.
AnsiString FreeTextColor(TqvPDFreeTextAnnot* A)
{
    const TColor color = FontColorOf(A);
    return FloatToPDFStr(GetRValue(color) / 255.0) + " " + FloatToPDFStr(GetGValue(color) / 255.0) + " " +
           FloatToPDFStr(GetBValue(color) / 255.0) + " rg";
}

// The /DA of a free-text annotation: the font and colour its appearance uses.
AnsiString FreeTextDA(TqvPDFreeTextAnnot* A)
{
    // The resource name must be the one BuildAnnotationAppearance enters under /Font, since the
    // drawn text selects its font by the same constant. At size 12 the string starts with "/Helv
    // 12 Tf".
    return AnsiString("/") + kFreeTextFont + " " + GeneralNumber(FreeTextSize(A)) + " Tf " + FreeTextColor(A);
}

AnsiString ColorPieces(const TqvPDColorValue& C)
{
    return GeneralNumber(C.Values[0]) + " " + GeneralNumber(C.Values[1]) + " " + GeneralNumber(C.Values[2]);
}

// A gray level for three equal components, else the three as an RGB fill colour.
AnsiString FillPieces(const TqvPDColorValue& C)
{
    // Compared exactly: three times 0.5 is written with the gray operator g, while 0.5, 0.5 and
    // 0.51 take rg.
    if (C.Values[0] == C.Values[1] && C.Values[1] == C.Values[2])
        return " " + FloatToPDFStr(C.Values[0]) + " g ";
    return FloatToPDFStr(C.Values[0]) + " " + FloatToPDFStr(C.Values[1]) + " " + FloatToPDFStr(C.Values[2]) +
           " rg ";
}

// Pen, dash and stroke colour: the start of every drawn appearance.
AnsiString PenPieces(TqvPDAnnot* A)
{
    // A dashed red pen of width 2 gives "2 w  [3 2] 0 d 1 0 0 RG ". The dash must stay equal to
    // the one FillAnnotationDictionary writes into /BS, so that the drawing and the entry agree.
    AnsiString s = GeneralNumber(A->GetBorderWidth()) + " w ";
    if (A->GetBorderStyle() == absDashed)
        s += " [3 2] 0 d ";
    return s + ColorPieces(A->GetColor()) + " RG ";
}

AnsiString Pt(double X, double Y)
{
    return GeneralNumber(X) + " " + GeneralNumber(Y);
}

// The vertex path of a polygon or polyline in seen space: x items as written, y as H - y.
AnsiString VertexPath(const TPointList& P, double H)
{
    AnsiString s;
    // With H 800, the items 10,20,30,40 give "10 780 m 30 760 l ". The caller adds the operator
    // that closes or paints the path.
    for (size_t i = 0; i + 1 < P.Items.size(); i += 2)
        s += P.Items[i] + " " + GeneralNumber(H - P.Values[i + 1]) + (i == 0 ? " m " : " l ");
    return s;
}

// The classes are asked one by one for their own flag. Kinds not listed here answer false.
bool Transparent(TqvPDAnnot* A)
{
    if (auto* p = dynamic_cast<TqvPDPolygonAnnot*>(A))
        return p->GetTransparantInterior();
    if (auto* s = dynamic_cast<TqvPDSquareAnnot*>(A))
        return s->GetTransparantInterior();
    if (auto* c = dynamic_cast<TqvPDCircleAnnot*>(A))
        return c->GetTransparantInterior();
    if (auto* l = dynamic_cast<TqvPDPolyLineAnnot*>(A))
        return l->GetTransparantInterior();
    if (auto* l = dynamic_cast<TqvPDLineAnnot*>(A))
        return l->GetTransparantInterior();
    return false;
}

// Links and file attachments are drawn by the reader; every other kind carries its own drawing.
bool HasDrawnAppearance(TqvPDAnnot* A)
{
    return !dynamic_cast<TqvPDLinkAnnot*>(A) && !dynamic_cast<TqvPDFileAttachmentAnnot*>(A);
}

// The point list a kind carries, checked before any object is made.
AnsiString PointTextOf(TqvPDAnnot* A)
{
    // The point lists live in different members for each class. A kind without one gives empty
    // text, which PointsOf turns into an empty list.
    if (auto* p = dynamic_cast<TqvPDPolygonAnnot*>(A))
        return p->GetVertices();
    if (auto* p = dynamic_cast<TqvPDPolyLineAnnot*>(A))
        return p->GetVertices();
    if (auto* i = dynamic_cast<TqvPDInkAnnot*>(A))
        return i->GetInkList();
    if (auto* m = dynamic_cast<TqvPDMarkUpAnnot*>(A))
        return WideToAnsi(m->GetQuadPoints());
    return {};
}

bool IsTextMarkup(TqvPDAnnot* A)
{
    const TqvPDAnnotType t = A->GetAnnotType();
    // The class alone is not enough, because a markup object may carry another annotation type; it
    // is then not drawn as text markup.
    return dynamic_cast<TqvPDMarkUpAnnot*>(A) &&
           (t == annotHighlight || t == annotUnderline || t == annotSquiggly || t == annotStrikeOut);
}

// The points of a kind, top-left based: its own list, or for a text markup without one the
// rectangle's corners as one quadrilateral (upper left, upper right, lower left, lower right).
std::vector<double> PointsOf(TqvPDAnnot* A)
{
    // Raises EConvertError for an item that is no number. InsertAnnotation relies on this to
    // reject bad input early.
    std::vector<double> values = ParsePoints(PointTextOf(A)).Values;
    if (values.empty() && dynamic_cast<TqvPDMarkUpAnnot*>(A)) {
        // A rectangle with left 10, top 20, right 110 and bottom 40 gives 10,20, 110,20, 10,40,
        // 110,40.
        const TqvPDRect& r = *A->GetRect();
        values = {r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop(), r.GetLeft(), r.GetBottom(), r.GetRight(),
                  r.GetBottom()};
    }
    return values;
}

// The opacity as 0..1.
double Alpha(TqvPDAnnot* A)
{
    // 50 gives 0.5; values outside 0 to 100 are clamped, so 150 gives 1.
    return std::clamp(A->GetOpacity() / 100.0, 0.0, 1.0);
}

// Highlights multiply their colour into the page, so the text under them stays readable; other
// kinds need a graphics state only when they are translucent.
bool NeedsGState(TqvPDAnnot* A)
{
    return A->GetAnnotType() == annotHighlight || Alpha(A) < 1;
}

// The width of 8-bit text set in Helvetica.
double TextWidth(const AnsiString& S, double Size)
{
    // Built at the first call and kept until the program ends.
    static const std::unique_ptr<TqvBuiltInFont> font = TqvBuiltInFont::MakeBuiltInFont("Helvetica");
    double w = 0;
    for (unsigned char c : S) {
        // Each byte is mapped to its WinAnsi glyph, matching the encoding of the font resource. A
        // glyph without a positive width counts as 500 thousandths: 6 units at size 12.
        const double g = font ? font->GetWidth(WinAnsiEncoding[c]) : -1;
        w += (g > 0 ? g : 500) * Size / 1000;
    }
    return w;
}

// Free text lines: the contents split at line ends, then wrapped at blanks to Width.
std::vector<AnsiString> WrapText(const AnsiString& Text, double Size, double Width)
{
    std::vector<AnsiString> lines;
    AnsiString paragraph;
    // Fills lines greedily from one paragraph. An empty paragraph passes the loop once and yields
    // an empty line, which keeps blank lines of the contents visible.
    auto flush = [&] {
        AnsiString line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t end = paragraph.find(' ', at);
            if (end == AnsiString::npos)
                end = paragraph.size();
            const AnsiString word = paragraph.substr(at, end - at);
            const AnsiString joined = line.empty() ? word : line + " " + word;
            // The first word of a line is taken without a width test, so a word wider than the box
            // stands on a line of its own and is not broken.
            if (!line.empty() && TextWidth(joined, Size) > Width) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            at = end + 1;
        }
        lines.push_back(line);
        paragraph.clear();
    };
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r' || Text[i] == '\n') {
            // A carriage return followed by a line feed is one line end, not two.
            if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
            flush();
        } else {
            paragraph.push_back(Text[i]);
        }
    }
    // Writes out the text after the last line end; contents that end with a line end thus get one
    // more, empty line.
    flush();
    return lines;
}

// Parentheses and backslashes would end or alter a PDF literal string, so each gets a backslash in
// front: a(b becomes (a\(b).
AnsiString LiteralText(const AnsiString& S)
{
    AnsiString out = "(";
    for (char c : S) {
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + ")";
}

} // namespace

// Builds the operators of an annotation's normal appearance. The kind is found by testing the
// classes in turn and each branch returns its own drawing; a kind without a branch gets an empty
// line. Coordinates are those of the page as the viewer sees it, and BuildAnnotationAppearance
// adds the box, matrix and resources these operators depend on.
AnsiString TqvPDPage::AnnotationAppearanceContent(TqvPDAnnot* Annot)
{
    // Drawn in the page as seen, y up: a top-left y becomes h - y.
    const double h = SeenHeight(GetRotate());
    const TqvPDRect& r = *Annot->GetRect();
    const double bw = std::max(0.0, Annot->GetBorderWidth());
    // The corners may come in either order. On a page 800 high, a rectangle with top 20 and bottom
    // 40 gives bottom 760 and top 780.
    const double left = std::min(r.GetLeft(), r.GetRight()), right = std::max(r.GetLeft(), r.GetRight());
    const double bottom = h - std::max(r.GetTop(), r.GetBottom()), top = h - std::min(r.GetTop(), r.GetBottom());
    // The frame inset so that the whole pen stays inside the rectangle.
    const double inset = std::max(1.0, bw / 2);
    // A pen of width 4 insets by 2 on each side; a thin pen of width 1 still insets by 1, the
    // minimum.
    const double x1 = left + inset, x2 = right - inset;
    const double yb = bottom + inset, yt = top - inset;
    // Operands of the re operator: the lower left corner, then width and height.
    const AnsiString box = GeneralNumber(x1) + " " + GeneralNumber(yb) + " " + GeneralNumber(x2 - x1) + " " +
                           GeneralNumber(yt - yb);
    const bool transparent = Transparent(Annot);
    // GS0 must exist in the resources whenever it is named here. BuildAnnotationAppearance asks
    // the same NeedsGState, which keeps the two together.
    const AnsiString gs = NeedsGState(Annot) ? "/GS0 gs " : "";
    if (auto* line = dynamic_cast<TqvPDLineAnnot*>(Annot)) {
        return gs + PenPieces(Annot) + FillPieces(line->GetInteriorColor()) + GeneralNumber(line->GetX1()) + " " +
               GeneralNumber(h - line->GetY1()) + " m " + GeneralNumber(line->GetX2()) + " " +
               GeneralNumber(h - line->GetY2()) + " l S \r\n";
    }
    if (dynamic_cast<TqvPDRubberStampAnnot*>(Annot)) {
        // A stamp is drawn as its frame with both diagonals.
        return gs + PenPieces(Annot) + box + " re S " + GeneralNumber(x1) + " " + GeneralNumber(yb) + " m " +
               GeneralNumber(x2) + " " + GeneralNumber(yt) + " l S " + GeneralNumber(x2) + " " + GeneralNumber(yb) +
               " " + " m " + GeneralNumber(x1) + " " + GeneralNumber(yt) + " l S\r\n";
    }
    if (auto* polygon = dynamic_cast<TqvPDPolygonAnnot*>(Annot)) {
        const TPointList points = ParsePoints(polygon->GetVertices());
        // Both endings close the path with h first, so the last vertex is joined to the first; B
        // also fills it.
        return gs + PenPieces(Annot) + FillPieces(polygon->GetInteriorColor()) + VertexPath(points, h) +
               (transparent ? " h S " : " h B ");
    }
    if (auto* polyline = dynamic_cast<TqvPDPolyLineAnnot*>(Annot)) {
        const TPointList points = ParsePoints(polyline->GetVertices());
        // An open path: it is stroked without being closed, and the interior colour set before has
        // no area to fill.
        return gs + PenPieces(Annot) + FillPieces(polyline->GetInteriorColor()) + VertexPath(points, h) + " S ";
    }
    if (auto* square = dynamic_cast<TqvPDSquareAnnot*>(Annot))
        return gs + PenPieces(Annot) + FillPieces(square->GetInteriorColor()) + box +
               (transparent ? " re S " : " re B ") + "\r\n";
    if (auto* circle = dynamic_cast<TqvPDCircleAnnot*>(Annot)) {
        // Four Bezier quarters of the ellipse inscribed in the inset frame.
        const double k = 0.5522847498;
        // The ellipse's centre and half axes. The constant k is the usual distance of the control
        // points, as a share of the radius, at which one Bezier curve follows a quarter circle
        // closely.
        const double cx = (x1 + x2) / 2, cy = (yb + yt) / 2, rx = (x2 - x1) / 2, ry = (yt - yb) / 2;
        AnsiString s = gs + PenPieces(Annot) + (transparent ? "" : FillPieces(circle->GetInteriorColor()));
        // Starts at the top and runs clockwise by the right, bottom and left, so each curve begins
        // where the one before it ended.
        s += Pt(cx, cy + ry) + " m ";
        s += Pt(cx + k * rx, cy + ry) + " " + Pt(cx + rx, cy + k * ry) + " " + Pt(cx + rx, cy) + " c ";
        s += Pt(cx + rx, cy - k * ry) + " " + Pt(cx + k * rx, cy - ry) + " " + Pt(cx, cy - ry) + " c ";
        s += Pt(cx - k * rx, cy - ry) + " " + Pt(cx - rx, cy - k * ry) + " " + Pt(cx - rx, cy) + " c ";
        s += Pt(cx - rx, cy + k * ry) + " " + Pt(cx - k * rx, cy + ry) + " " + Pt(cx, cy + ry) + " c ";
        return s + (transparent ? "h S\r\n" : "h B\r\n");
    }
    if (dynamic_cast<TqvPDInkAnnot*>(Annot)) {
        const std::vector<double> p = PointsOf(Annot);
        // Round caps and round joins, so that a freehand stroke has no sharp corners; they also
        // give a path of zero length a visible mark.
        AnsiString s = gs + PenPieces(Annot) + "1 J 1 j ";
        for (size_t i = 0; i + 1 < p.size(); i += 2)
            s += Pt(p[i], h - p[i + 1]) + (i == 0 ? " m " : " l ");
        // A single point still leaves a round dot.
        if (p.size() == 2)
            s += Pt(p[0], h - p[1]) + " l ";
        return s + "S\r\n";
    }
    if (dynamic_cast<TqvPDTextAnnot*>(Annot)) {
        // A note: a sheet with a tail at its lower left and three lines of writing.
        const TqvPDColorValue& c = Annot->GetColor();
        // Brightness weighted by how strongly the eye takes each component. Yellow gives 0.89 and
        // gets black writing; a blue of 0.5 gives 0.055 and gets white.
        const bool dark = 0.3 * c.Values[0] + 0.59 * c.Values[1] + 0.11 * c.Values[2] < 0.5;
        // The sheet takes the upper three quarters of the height, the tail the rest.
        const double w = x2 - x1, ht = yt - yb, tail = yb + ht * 0.25;
        AnsiString s = gs + "1 w 0 0 0 RG " + FillPieces(c);
        s += Pt(x1, yt) + " m " + Pt(x2, yt) + " l " + Pt(x2, tail) + " l " + Pt(x1 + w * 0.45, tail) + " l " +
             Pt(x1 + w * 0.2, yb) + " l " + Pt(x1 + w * 0.25, tail) + " l " + Pt(x1, tail) + " l h B ";
        s += AnsiString(dark ? "1 1 1 RG " : "0 0 0 RG ") + GeneralNumber(std::max(0.5, ht / 20)) + " w ";
        for (int i = 1; i <= 3; ++i) {
            // The three lines divide the sheet into four equal bands: with its top at 100 and its
            // lower edge at 20 they lie at 80, 60 and 40.
            const double y = yt - (yt - tail) * i / 4;
            s += Pt(x1 + w * 0.15, y) + " m " + Pt(x2 - w * 0.15, y) + " l ";
        }
        return s + "S\r\n";
    }
    if (auto* freeText = dynamic_cast<TqvPDFreeTextAnnot*>(Annot)) {
        const double size = FreeTextSize(freeText);
        // Text keeps two units of distance from the inner edge of the border.
        const double pad = bw + 2;
        AnsiString s = gs;
        // The frame runs through the middle of its pen, half a width inside the rectangle. With no
        // width it is left out, since a PDF line of width 0 is still drawn as a hairline.
        if (bw > 0)
            s += PenPieces(Annot) + GeneralNumber(left + bw / 2) + " " + GeneralNumber(bottom + bw / 2) + " " +
                 GeneralNumber(right - left - bw) + " " + GeneralNumber(top - bottom - bw) + " re S ";
        const double width = right - left - 2 * pad;
        const double leading = size * 1.15;
        const int align = static_cast<int>(freeText->GetTextAllign());
        s += "BT /" + AnsiString(kFreeTextFont) + " " + GeneralNumber(size) + " Tf " + FreeTextColor(freeText) + " ";
        // Helvetica's ascenders reach 0.718 of the size above the baseline, so the first line
        // touches the inner edge with its tops. With top 100, border 1 and size 10 the baseline is
        // 89.82. The 0.207 below is the matching depth of the descenders.
        double baseline = top - pad - size * 0.718;
        for (const AnsiString& line : WrapText(Annot->GetContents(), size, width)) {
            // Lines that would run out of the bottom are left out rather than drawn outside.
            if (baseline - size * 0.207 < bottom + bw)
                break;
            const double lw = TextWidth(line, size);
            const double x = align == 1 ? left + pad + (width - lw) / 2 : align == 2 ? right - pad - lw : left + pad;
            // Tm sets the position anew instead of moving on from the previous line, so each
            // line's x can differ freely.
            s += "1 0 0 1 " + Pt(x, baseline) + " Tm " + LiteralText(line) + " Tj ";
            baseline -= leading;
        }
        return s + "ET\r\n";
    }
    if (dynamic_cast<TqvPDCaretAnnot*>(Annot)) {
        const double cx = (x1 + x2) / 2, w = x2 - x1, ht = yt - yb;
        AnsiString s = gs + FillPieces(Annot->GetColor());
        // Two curves rise from the lower corners and meet in a point at the top centre. The shape
        // is only filled, with the annotation's own colour.
        s += Pt(x1, yb) + " m " + Pt(x1 + w * 0.35, yb + ht * 0.1) + " " + Pt(cx, yt - ht * 0.2) + " " + Pt(cx, yt) +
             " c " + Pt(cx, yt - ht * 0.2) + " " + Pt(x2 - w * 0.35, yb + ht * 0.1) + " " + Pt(x2, yb) + " c h f\r\n";
        return s;
    }
    if (IsTextMarkup(Annot)) {
        const std::vector<double> p = PointsOf(Annot);
        const TqvPDAnnotType type = Annot->GetAnnotType();
        AnsiString s = gs;
        // A highlight fills its areas, while the other three kinds stroke lines with round caps.
        // The pen width follows below for each quadrilateral, because it depends on its height.
        s += type == annotHighlight ? FillPieces(Annot->GetColor()) : ColorPieces(Annot->GetColor()) + " RG 1 J ";
        // Each quadrilateral: upper left, upper right, lower left, lower right.
        for (size_t q = 0; q + 7 < p.size(); q += 8) {
            const double ulx = p[q], uly = h - p[q + 1], urx = p[q + 2], ury = h - p[q + 3];
            const double llx = p[q + 4], lly = h - p[q + 5], lrx = p[q + 6], lry = h - p[q + 7];
            if (type == annotHighlight) {
                s += Pt(ulx, uly) + " m " + Pt(urx, ury) + " l " + Pt(lrx, lry) + " l " + Pt(llx, lly) + " l h ";
                continue;
            }
            // The length of the left edge stands for the text height. Measured as a distance, it
            // also holds for slanted text.
            const double qh = std::hypot(ulx - llx, uly - lly);
            // Point at fraction F of the way from the lower edge to the upper one, at T along it.
            auto at = [&](double F, double T, double& X, double& Y) {
                const double bx = llx + (lrx - llx) * T, by = lly + (lry - lly) * T;
                const double tx = ulx + (urx - ulx) * T, ty = uly + (ury - uly) * T;
                X = bx + (tx - bx) * F;
                Y = by + (ty - by) * F;
            };
            double ax, ay, bx, by;
            if (type == annotSquiggly) {
                const double len = std::hypot(lrx - llx, lry - lly);
                const int steps = std::clamp(static_cast<int>(len / std::max(1.0, qh * 0.12)), 2, 2000);
                s += GeneralNumber(std::max(0.5, qh * 0.03)) + " w ";
                for (int i = 0; i <= steps; ++i) {
                    // Odd and even steps alternate between 12% and 3% of the height above the
                    // lower edge, which makes the zigzag.
                    at(i % 2 ? 0.12 : 0.03, static_cast<double>(i) / steps, ax, ay);
                    s += Pt(ax, ay) + (i == 0 ? " m " : " l ");
                }
                s += "S ";
                continue;
            }
            // A strike-out runs just below mid-height, an underline close to the lower edge: at
            // height 10 that is 4.5 and 0.6 above it.
            const double f = type == annotStrikeOut ? 0.45 : 0.06;
            s += GeneralNumber(std::max(0.5, qh * 0.06)) + " w ";
            at(f, 0, ax, ay);
            at(f, 1, bx, by);
            s += Pt(ax, ay) + " m " + Pt(bx, by) + " l S ";
        }
        // The highlight's quadrilaterals form one path that is filled here once; the other kinds
        // have stroked each line already.
        return s + (type == annotHighlight ? "f\r\n" : "\r\n");
    }
    return "\r\n";
}

// Makes a new form object in the document from the annotation's drawing and answers a reference to
// it. Each call adds another form; nothing is looked up or reused. Null comes back without an
// annotation, page dictionary or document, or when no stream could be made.
std::unique_ptr<TqvPDIndirectRef> TqvPDPage::BuildAnnotationAppearance(TqvPDAnnot* Annot)
{
    TqvPDDictionary* page = PageDict();
    if (!Annot || !page || !FParentDoc)
        return nullptr;
    TqvPDObjectDoc* doc = page->GetParentDoc();
    const int rotate = GetRotate();
    const double h = SeenHeight(rotate);
    const TqvPDRect& r = *Annot->GetRect();
    // Built first, because a bad point list raises here, before anything has been added to the
    // document.
    const AnsiString content = AnnotationAppearanceContent(Annot);
    // The form is drawn in the page as seen; its matrix takes that into user space, so the box
    // lands exactly on /Rect whatever the page's turn and crop.
    TqvPDMatrix seen;
    SeenMatrix(rotate, seen);
    auto dict = std::make_unique<TqvPDDictionary>(doc);
    dict->Add("Type", Name("XObject"));
    dict->Add("Subtype", Name("Form"));
    dict->Add("FormType", std::make_unique<TqvPDInteger>(1));
    // The box is given in the same flipped coordinates as the drawing, lower left corner first,
    // and uses the whole rectangle without the inset.
    dict->Add("BBox", RealArray(doc, {std::min(r.GetLeft(), r.GetRight()), h - std::max(r.GetTop(), r.GetBottom()),
                                      std::max(r.GetLeft(), r.GetRight()), h - std::min(r.GetTop(), r.GetBottom())}));
    dict->Add("Matrix", RealArray(doc, {seen.GetM11(), seen.GetM12(), seen.GetM21(), seen.GetM22(), seen.GetDx(),
                                        seen.GetDy()}));
    auto resources = std::make_unique<TqvPDDictionary>(doc);
    auto procSet = std::make_unique<TqvPDArray>(doc);
    procSet->Add(Name("PDF"));
    if (dynamic_cast<TqvPDFreeTextAnnot*>(Annot))
        procSet->Add(Name("Text"));
    resources->Add("ProcSet", std::move(procSet));
    // CA governs strokes and ca governs fills; a drawing may hold both, so both get the same
    // opacity. GS0 is the name the content starts with.
    if (NeedsGState(Annot)) {
        auto state = std::make_unique<TqvPDDictionary>(doc);
        state->Add("Type", Name("ExtGState"));
        state->Add("CA", Real(Alpha(Annot)));
        state->Add("ca", Real(Alpha(Annot)));
        if (Annot->GetAnnotType() == annotHighlight)
            state->Add("BM", Name("Multiply"));
        auto states = std::make_unique<TqvPDDictionary>(doc);
        states->Add("GS0", std::move(state));
        resources->Add("ExtGState", std::move(states));
    }
    if (dynamic_cast<TqvPDFreeTextAnnot*>(Annot)) {
        auto font = std::make_unique<TqvPDDictionary>(doc);
        font->Add("Type", Name("Font"));
        font->Add("Subtype", Name("Type1"));
        // One of the standard fonts, so no font file is embedded. Font and encoding must stay
        // those TextWidth measures with, or wrapping and alignment would no longer fit the drawn
        // text.
        font->Add("BaseFont", Name("Helvetica"));
        font->Add("Encoding", Name("WinAnsiEncoding"));
        auto fonts = std::make_unique<TqvPDDictionary>(doc);
        fonts->Add(kFreeTextFont, std::move(font));
        resources->Add("Font", std::move(fonts));
    }
    dict->Add("Resources", std::move(resources));
    // The byte count of the content as it stands; the dictionary names no /Filter, so the data is
    // plain operators.
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(content.size())));
    auto* store = new TMemoryStream(Bytes(content.begin(), content.end()));
    auto* data = new TqvMemoryStream(store, 0, content.size(), true, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    return RefTo(FParentDoc->AddNewObject(std::move(stream)));
}

// Wraps the form reference as the normal appearance /N; rollover and down appearances are not
// made.
std::unique_ptr<TqvPDDictionary> TqvPDPage::BuildAppearanceDictionary(TqvPDAnnot* Annot)
{
    TqvPDDictionary* page = PageDict();
    std::unique_ptr<TqvPDIndirectRef> ref = BuildAnnotationAppearance(Annot);
    if (!page || !ref)
        return nullptr;
    auto ap = std::make_unique<TqvPDDictionary>(page->GetParentDoc());
    ap->Add("N", std::move(ref));
    return ap;
}

// Writes the entries the kinds share. InsertAnnotation sets /Subtype itself and adds the entries
// of the kind after this call, some of which replace values written here.
void TqvPDPage::FillAnnotationDictionary(TqvPDAnnot* Annot, TqvPDDictionary* Dict)
{
    TqvPDObjectDoc* doc = Dict->GetParentDoc();
    const TqvPDRect& r = *Annot->GetRect();
    // The rectangle as seen, in user space: the box around its mapped corners.
    double u1, v1, u2, v2;
    // Two opposite corners are enough because a page turns in quarter steps. A turn may swap which
    // corner is lower or further left, so the minimum and maximum restore the order /Rect needs.
    SeenToUser(r.GetLeft(), r.GetTop(), u1, v1);
    SeenToUser(r.GetRight(), r.GetBottom(), u2, v2);
    Dict->SetKeyValue("Rect", RealArray(doc, {std::min(u1, u2), std::min(v1, v2), std::max(u1, u2), std::max(v1, v2)}));
    Dict->SetKeyValue("C", RealArray(doc, RGBOf(Annot->GetColor())));
    Dict->SetKeyValue("F", std::make_unique<TqvPDInteger>(Annot->GetFlags().Bits()));
    // Opacity is a percentage; /CA wants 0..1.
    Dict->SetKeyValue("CA", Real(Alpha(Annot)));
    Dict->SetKeyValue("Type", Name("Annot"));
    Dict->SetKeyValue("T", Literal(Annot->GetTitle()));
    Dict->SetKeyValue("NM", Literal(Annot->GetName()));
    Dict->SetKeyValue("Contents", Literal(Annot->GetContents()));
    // Indexed by the border style; the remainder taken below keeps the index within the five
    // names.
    static constexpr const char* kStyles[] = {"S", "D", "B", "I", "U"};
    auto bs = std::make_unique<TqvPDDictionary>(doc);
    // The same 3 on, 2 off pattern that PenPieces draws.
    if (Annot->GetBorderStyle() == absDashed) {
        auto dash = std::make_unique<TqvPDArray>(doc);
        dash->Add(std::make_unique<TqvPDInteger>(3));
        dash->Add(std::make_unique<TqvPDInteger>(2));
        bs->Add("D", std::move(dash));
    }
    bs->Add("Type", Name("Border"));
    bs->Add("S", Name(kStyles[static_cast<int>(Annot->GetBorderStyle()) % 5]));
    bs->Add("W", Real(Annot->GetBorderWidth()));
    Dict->SetKeyValue("BS", std::move(bs));
    // Links and attachments get no /AP. For the others a failed build just leaves the entry out.
    if (HasDrawnAppearance(Annot))
        if (std::unique_ptr<TqvPDDictionary> ap = BuildAppearanceDictionary(Annot))
            Dict->SetKeyValue("AP", std::move(ap));
    Dict->SetKeyValue("M", Literal(NowPDFDate()));
}

std::unique_ptr<TqvPDIndirectRef> TqvPDPage::BuildAttachmentFileSpec(TqvPDFileAttachmentAnnot* Annot)
{
    if (!Annot || !PageDict() || !FParentDoc)
        return nullptr;
    // The file is read while the arguments are evaluated, so an unreadable one raises before any
    // object is made.
    return RefTo(MakeAttachmentFileSpec(Annot->GetFileName(), ReadWholeFile(Annot->GetFileName())));
}

// Adds a file specification and its embedded data as two new objects. The page dictionary and the
// document must exist; both callers check that first. The result belongs to the document.
TqvPDDictionary* TqvPDPage::MakeAttachmentFileSpec(const AnsiString& Path, Bytes Data)
{
    TqvPDObjectDoc* doc = PageDict()->GetParentDoc();
    const size_t slash = Path.find_last_of('/');
    // "/tmp/a.txt" is stored as "a.txt", so the folder does not get into the document; a path
    // without a slash is taken whole.
    const AnsiString base = slash == AnsiString::npos ? Path : Path.substr(slash + 1);
    const AnsiString now = NowPDFDate();
    auto fileRefDict = std::make_unique<TqvPDDictionary>(doc);
    fileRefDict->SetIsChanged(true);
    // Added empty and filled afterwards through the pointer the document answers.
    auto* fileRef = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::move(fileRefDict)));
    fileRef->Add("Type", Name("Filespec"));
    fileRef->Add("F", Literal(base));
    fileRef->Add("UF", Literal(base));
    // Taken before Data is moved into the stream below, after which its size can no longer be
    // relied on.
    const auto size = static_cast<int64_t>(Data.size());
    auto fileDict = std::make_unique<TqvPDDictionary>(doc);
    fileDict->Add("Length", std::make_unique<TqvPDInteger>(size));
    auto params = std::make_unique<TqvPDDictionary>(doc);
    params->Add("CreationDate", Literal(now));
    params->Add("ModDate", Literal(now));
    params->Add("Size", std::make_unique<TqvPDInteger>(size));
    fileDict->Add("Params", std::move(params));
    auto* store = new TMemoryStream(std::move(Data));
    auto* data = new TqvMemoryStream(store, 0, static_cast<uint64_t>(size), true, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(fileDict), data);
    // /EF refers to the embedded stream by number, so it can only be written once the stream is in
    // the document. Without a stream the specification holds just the file name.
    if (stream) {
        stream->SetIsChanged(true);
        TqvPDBaseObject* file = FParentDoc->AddNewObject(std::move(stream));
        auto ef = std::make_unique<TqvPDDictionary>(doc);
        ef->Add("F", RefTo(file));
        fileRef->Add("EF", std::move(ef));
    }
    return fileRef;
}

void TqvPDPage::AddAnnot(int, TqvPDAnnot*) {}

TqvPDAnnot* TqvPDPage::AddNewAnnot(int, TqvPDAnnotType, const TqvPDRect&)
{
    return nullptr;
}

TqvPDAnnot* TqvPDPage::CreateAnnot(TqvPDAnnotType, const TqvPDRect&)
{
    return nullptr;
}

// Writes Annot into the document as a new dictionary and lists it on the page. The steps build on
// each other: the kind is determined, all input is read and checked, the object is made and
// filled, /Annots is extended, and the page's own list is brought up to date. The page builds its
// own annotation from the new dictionary; the caller's object does not enter the list.
void TqvPDPage::InsertAnnotation(TqvPDAnnot* Annot)
{
    TqvPDDictionary* page = PageDict();
    if (!Annot || !page || !FParentDoc)
        return;
    // Kinds the page creates, in the order the classes are told apart.
    auto* attachment = dynamic_cast<TqvPDFileAttachmentAnnot*>(Annot);
    auto* line = dynamic_cast<TqvPDLineAnnot*>(Annot);
    auto* circle = dynamic_cast<TqvPDCircleAnnot*>(Annot);
    auto* square = dynamic_cast<TqvPDSquareAnnot*>(Annot);
    auto* caret = dynamic_cast<TqvPDCaretAnnot*>(Annot);
    auto* polyline = dynamic_cast<TqvPDPolyLineAnnot*>(Annot);
    auto* polygon = dynamic_cast<TqvPDPolygonAnnot*>(Annot);
    auto* link = dynamic_cast<TqvPDLinkAnnot*>(Annot);
    auto* stamp = dynamic_cast<TqvPDRubberStampAnnot*>(Annot);
    auto* ink = dynamic_cast<TqvPDInkAnnot*>(Annot);
    auto* text = dynamic_cast<TqvPDTextAnnot*>(Annot);
    auto* freeText = dynamic_cast<TqvPDFreeTextAnnot*>(Annot);
    auto* markup = dynamic_cast<TqvPDMarkUpAnnot*>(Annot);
    // Other kinds are ignored without an error.
    if (!attachment && !line && !circle && !square && !caret && !polyline && !polygon && !link && !stamp && !ink &&
        !text && !freeText && !markup)
        return;
    TqvPDObjectDoc* doc = page->GetParentDoc();

    // Inputs are checked before any object is made, so a bad number, a stroke without points or
    // an unreadable file leaves the document as it was.
    const std::vector<double> seenPoints = PointsOf(Annot);
    // Ink has no fallback in PointsOf, unlike text markups, which use their rectangle when they
    // have no points.
    if (ink && seenPoints.empty())
        throw PDModelException::ExBadAnnot("An ink annotation needs points");
    // The same points in user space.
    std::vector<double> userPoints;
    // The drawing uses the points as seen, while the dictionary's point entries need user space,
    // so both lists are kept.
    for (size_t i = 0; i + 1 < seenPoints.size(); i += 2) {
        double u, v;
        SeenToUser(seenPoints[i], seenPoints[i + 1], u, v);
        userPoints.push_back(u);
        userPoints.push_back(v);
    }
    // Only a TqvPDDocument keeps a list of file specifications; with another document class each
    // attachment embeds its own copy.
    TqvWideStringList* specList = nullptr;
    if (auto* facade = dynamic_cast<TqvPDDocument*>(FParentDoc))
        specList = &facade->GetFileSpecList();
    TqvPDBaseObject* sharedSpec = nullptr;
    Bytes attachmentData;
    if (attachment) {
        const WideString key = AnsiToWide(attachment->GetFileName());
        // Keyed by the full file name: attaching the same path a second time refers to the first
        // embedded file and does not read the disk again.
        if (specList)
            if (const int64_t at = specList->IndexOf(key); at >= 0)
                sharedSpec = dynamic_cast<TqvPDBaseObject*>(specList->GetObject(at));
        if (!sharedSpec)
            attachmentData = ReadWholeFile(attachment->GetFileName());
    }

    // Must come before the page is changed: read later, the list would already hold the new
    // annotation and it would be appended twice. Null means the page had no /Annots.
    const std::vector<TqvPDAnnot*>* listBefore = GetAnnots();
    auto made = std::make_unique<TqvPDDictionary>(doc);
    made->SetIsChanged(true);
    auto* dict = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::move(made)));

    auto ic = [&](const TqvPDColorValue& C, bool ATransparent) {
        // Leaving /IC out is how a PDF says that the interior is not filled.
        if (!ATransparent)
            dict->SetKeyValue("IC", RealArray(doc, RGBOf(C)));
    };
    auto be = [&](bool ACloudy, double AIntensity) {
        auto effect = std::make_unique<TqvPDDictionary>(doc);
        effect->Add("S", Name(ACloudy ? "C" : "S"));
        effect->Add("I", Real(AIntensity));
        dict->SetKeyValue("BE", std::move(effect));
    };
    auto le = [&](TqvLineStyle ABegin, TqvLineStyle AEnd) {
        auto endings = std::make_unique<TqvPDArray>(doc);
        // The beginning comes first, then the end, as /LE expects.
        endings->Add(Name(LineStyleName(ABegin)));
        endings->Add(Name(LineStyleName(AEnd)));
        dict->SetKeyValue("LE", std::move(endings));
    };
    auto ca = [&] { dict->SetKeyValue("CA", Real(Alpha(Annot))); };

    if (attachment) {
        static constexpr const char* kIcons[] = {"Graph", "Paperclip", "PushPin", "Tag"};
        dict->SetKeyValue("Type", Name("Annot"));
        dict->SetKeyValue("Subtype", Name("FileAttachment"));
        dict->SetKeyValue("Name", Name(kIcons[static_cast<int>(attachment->GetAttachmentIcon()) & 3]));
        // Set before the common entries are filled in, because /C is written from the annotation's
        // colour. This changes the caller's object.
        Annot->SetColor(attachment->GetIconColor());
        FillAnnotationDictionary(Annot, dict);
        dict->SetKeyValue("Subj", TqvPDString::CreateForHex(AnsiToWide(attachment->GetSubject())));
        // Replaces the title that FillAnnotationDictionary has just written to /T.
        dict->SetKeyValue("T", TqvPDString::CreateForHex(AnsiToWide(attachment->GetAuthor())));
        if (sharedSpec) {
            dict->SetKeyValue("FS", RefTo(sharedSpec));
        } else {
            // The bytes read at the start are handed over here, so the file is not opened again
            // after the document has been changed.
            TqvPDDictionary* fileRef = MakeAttachmentFileSpec(attachment->GetFileName(), std::move(attachmentData));
            if (specList)
                specList->AddObject(AnsiToWide(attachment->GetFileName()), fileRef);
            dict->SetKeyValue("FS", RefTo(fileRef));
        }
        // Replaces the flags written by FillAnnotationDictionary with 0.
        dict->SetKeyValue("F", std::make_unique<TqvPDInteger>(0));
    } else if (line) {
        dict->SetKeyValue("Subtype", Name("Line"));
        FillAnnotationDictionary(Annot, dict);
        ic(line->GetInteriorColor(), line->GetTransparantInterior());
        double u1, v1, u2, v2;
        SeenToUser(line->GetX1(), line->GetY1(), u1, v1);
        SeenToUser(line->GetX2(), line->GetY2(), u2, v2);
        // The end points in user space, whereas the appearance draws the same line in seen
        // coordinates.
        dict->SetKeyValue("L", RealArray(doc, {u1, v1, u2, v2}));
        le(line->GetLineBeginningStyle(), line->GetLineEndingStyle());
    } else if (circle) {
        dict->SetKeyValue("Subtype", Name("Circle"));
        FillAnnotationDictionary(Annot, dict);
        ic(circle->GetInteriorColor(), circle->GetTransparantInterior());
        be(circle->GetIsCloudy(), circle->GetIntensity());
    } else if (square) {
        dict->SetKeyValue("Subtype", Name("Square"));
        FillAnnotationDictionary(Annot, dict);
        ic(square->GetInteriorColor(), square->GetTransparantInterior());
        be(square->GetIsCloudy(), square->GetIntensity());
        ca();
    } else if (caret) {
        dict->SetKeyValue("Subtype", Name("Caret"));
        FillAnnotationDictionary(Annot, dict);
        dict->SetKeyValue("Sy", Name(caret->GetCaretSymbol() == csParagraph ? "P" : "None"));
    } else if (polyline) {
        dict->SetKeyValue("Subtype", Name("PolyLine"));
        FillAnnotationDictionary(Annot, dict);
        ic(polyline->GetInteriorColor(), polyline->GetTransparantInterior());
        le(polyline->GetLineBeginningStyle(), polyline->GetLineEndingStyle());
        ca();
        dict->SetKeyValue("Vertices", RealArray(doc, userPoints));
    } else if (polygon) {
        dict->SetKeyValue("Subtype", Name("Polygon"));
        FillAnnotationDictionary(Annot, dict);
        ic(polygon->GetInteriorColor(), polygon->GetTransparantInterior());
        be(polygon->GetIsCloudy(), polygon->GetIntensity());
        ca();
        dict->SetKeyValue("Vertices", RealArray(doc, userPoints));
    } else if (link) {
        static constexpr const char* kHighlights[] = {"I", "O", "P", "N"};
        dict->SetKeyValue("Subtype", Name("Link"));
        FillAnnotationDictionary(Annot, dict);
        // In the order of TqvLinkHighlightType, so lhPush gives "P".
        dict->SetKeyValue("H", Name(kHighlights[static_cast<int>(link->GetHighLightType()) & 3]));
        // The action dictionary is stored directly in /A. Without an action, or when none can be
        // built from it, the link gets no /A.
        if (TqvPDAction* action = link->GetAction())
            if (std::unique_ptr<TqvPDDictionary> a = BuildActionDictionary(action))
                dict->SetKeyValue("A", std::move(a));
    } else if (stamp) {
        dict->SetKeyValue("Subtype", Name("Stamp"));
        FillAnnotationDictionary(Annot, dict);
    } else if (ink) {
        dict->SetKeyValue("Subtype", Name("Ink"));
        FillAnnotationDictionary(Annot, dict);
        auto inkList = std::make_unique<TqvPDArray>(doc);
        // /InkList is an array of strokes. All points form a single stroke, hence the one nested
        // array.
        inkList->Add(RealArray(doc, userPoints));
        dict->SetKeyValue("InkList", std::move(inkList));
    } else if (text) {
        dict->SetKeyValue("Subtype", Name("Text"));
        FillAnnotationDictionary(Annot, dict);
        dict->SetKeyValue("Open", std::make_unique<TqvPDBoolean>(text->GetOpen()));
    } else if (freeText) {
        dict->SetKeyValue("Subtype", Name("FreeText"));
        FillAnnotationDictionary(Annot, dict);
        // The PDF values are 0 left, 1 centred and 2 right, the same numbers the appearance tests
        // for.
        dict->SetKeyValue("Q", std::make_unique<TqvPDInteger>(static_cast<int>(freeText->GetTextAllign())));
        dict->SetKeyValue("DS", Literal(FreeTextStyle(freeText)));
        dict->SetKeyValue("DA", Literal(FreeTextDA(freeText)));
    } else {
        const TqvPDAnnotType type = Annot->GetAnnotType();
        if (type == annotHighlight || type == annotUnderline || type == annotSquiggly || type == annotStrikeOut)
            dict->SetKeyValue("Subtype", Name(AnnotTypeName(type)));
        FillAnnotationDictionary(Annot, dict);
        // Eight numbers to a quadrilateral, in the point order PointsOf gives: upper left, upper
        // right, lower left, lower right.
        dict->SetKeyValue("QuadPoints", RealArray(doc, userPoints));
    }

    // Listed in the page's /Annots.
    TqvPDBaseObject* annots = page->LookUp("Annots");
    if (!annots) {
        auto array = std::make_unique<TqvPDArray>(doc);
        array->Add(RefTo(dict));
        page->SetKeyValue("Annots", std::move(array));
    } else if (annots->IsArray()) {
        static_cast<TqvPDArray*>(annots)->Add(RefTo(dict));
        // The array may be an object of its own, apart from the page dictionary, so it is marked
        // as well as the page.
        annots->SetIsChanged(true);
    } else {
        auto array = std::make_unique<TqvPDArray>(doc);
        // The entry as stored, not followed: a reference to a lone annotation, for instance,
        // becomes the first element of the new array and the annotation stays on the page.
        TqvPDBaseObject* stored = page->LookupRefObj("Annots");
        if (stored && stored->IsIndirectRef())
            array->Add(std::make_unique<TqvPDIndirectRef>(TqvObjNum(stored->GetObjNumber()),
                                                         TqvGenNum(stored->GetGenNumber())));
        array->Add(RefTo(dict));
        page->SetKeyValue("Annots", std::move(array));
    }
    page->SetIsChanged(true);

    // The list was already read, so the new annotation is just appended and pointers to the others
    // stay valid.
    if (listBefore) {
        std::unique_ptr<TqvPDAnnot> owned;
        if (TqvPDAnnot* made = TqvPDAnnot::MakeAnnot(FParentDoc, this, dict, owned)) {
            FAnnotList.push_back(made);
            if (owned)
                FOwnedAnnots.push_back(std::move(owned));
        }
    } else {
        // Without /Annots before, the page has cached that there is no list. The flag must be
        // reset, or GetAnnots would go on answering null.
        FAnnotsRead = false;
        FAnnotList.clear();
        FOwnedAnnots.clear();
        GetAnnots();
    }
}

int TqvPDPage::GetAttachmentCount()
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list)
        return 0;
    return static_cast<int>(std::count_if(list->begin(), list->end(), [](TqvPDAnnot* a) {
        return dynamic_cast<TqvPDFileAttachmentAnnot*>(a) != nullptr;
    }));
}

// N counts attachments from 0, not list positions: in a list of link, attachment, note,
// attachment, N 1 gives the fourth entry. Out of range gives null.
TqvPDFileAttachmentAnnot* TqvPDPage::GetAttachment(int N)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list || N < 0)
        return nullptr;
    for (TqvPDAnnot* a : *list)
        if (auto* attachment = dynamic_cast<TqvPDFileAttachmentAnnot*>(a))
            if (N-- == 0)
                return attachment;
    return nullptr;
}

// The index refers to the list of GetAnnots, which can be shorter than /Annots because duplicates
// and unusable entries are not in it.
void TqvPDPage::RemoveAnnot(int AnnotIndex)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (list && AnnotIndex >= 0 && AnnotIndex < static_cast<int>(list->size()))
        RemoveAnnot((*list)[static_cast<size_t>(AnnotIndex)]);
}

// Takes an annotation off the list and out of /Annots, along with its kids' entries there. The
// object itself stays in FOwnedAnnots if it was there, so a pointer to it is not left dangling by
// the removal.
void TqvPDPage::RemoveAnnot(TqvPDAnnot* AnnotObject)
{
    const std::vector<TqvPDAnnot*>* list = GetAnnots();
    if (!list || !AnnotObject)
        return;
    // The pointer is only compared until it is found in the list, so one that does not belong to
    // this page is not followed.
    const auto listed = std::find(FAnnotList.begin(), FAnnotList.end(), AnnotObject);
    if (listed == FAnnotList.end())
        return;
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    TqvPDBaseObject* target = AnnotObject->GetBaseObject();
    if (!annots || !target)
        return;
    std::unordered_set<const TqvPDBaseObject*> seen;
    int index = -1;
    // The annotation may sit in a /Kids array below another entry instead of in /Annots itself;
    // holder is the array it was found in.
    TqvPDArray* holder = FindInTree(annots, target, 0, seen, index);
    if (!holder)
        return;
    // The annotation's kids leave /Annots with it.
    if (TqvPDArray* kids = AsArray(AsDict(target) ? AsDict(target)->LookUp("Kids") : nullptr))
        for (int k = kids->GetLength() - 1; k >= 0; --k) {
            TqvPDBaseObject* kid = kids->Get(k);
            // A kid that is the annotation itself is left for the removal below, and the /Annots
            // array is no annotation.
            if (kid == target || kid == annots)
                continue;
            if (const int at = FirstIndexOf(annots, kid); at >= 0)
                annots->Remove(at);
        }
    FAnnotList.erase(std::find(FAnnotList.begin(), FAnnotList.end(), AnnotObject));
    // The position is looked up afresh, because removing the kids may have shifted the one
    // FindInTree reported.
    if (const int at = FirstIndexOf(annots, target); at >= 0)
        annots->Remove(at);
    // An annotation found in a /Kids array leaves that array too, or its parent would still lead
    // to it.
    if (holder != annots)
        if (const int at = FirstIndexOf(holder, target); at >= 0)
            holder->Remove(at);
    page->SetIsChanged(true);
}

// ---- page actions ----

TqvPDAction* TqvPDPage::GetActions()
{
    // The flag is separate from the pointer so that a page without /AA is looked up just once.
    if (!FActionsRead) {
        FActionsRead = true;
        TqvPDDictionary* page = PageDict();
        if (TqvPDBaseObject* aa = page ? page->LookUp("AA") : nullptr)
            FAdditionalAction = TqvPDAction::MakeAction(FParentDoc, this, aa);
    }
    return FAdditionalAction.get();
}

void TqvPDPage::AddAction(TqvPDAction* AAction, TqvPageActionTrigger ATriggerType)
{
    TqvPDDictionary* page = PageDict();
    if (!page || !AAction)
        return;
    // Built before /AA is touched, so an action that cannot be converted leaves the page
    // unchanged.
    std::unique_ptr<TqvPDDictionary> action = BuildActionDictionary(AAction);
    if (!action)
        return;
    // In /AA, O is the action at opening and C the one at closing the page; triggers other than
    // atBeforePageOpen go to C.
    const char* key = ATriggerType == atBeforePageOpen ? "O" : "C";
    TqvPDDictionary* aa = AsDict(page->LookUp("AA"));
    // Also reached when /AA exists but is no dictionary; it is then replaced.
    if (!aa) {
        page->SetKeyValue("AA", std::make_unique<TqvPDDictionary>(page->GetParentDoc()));
        // Fetched again because the new dictionary was moved into the page.
        aa = AsDict(page->LookUp("AA"));
    }
    aa->SetKeyValue(key, std::move(action));
    aa->SetIsChanged(true);
    page->SetIsChanged(true);
}

void TqvPDPage::RemoveAction(TqvPageActionTrigger ATriggerType)
{
    TqvPDDictionary* page = PageDict();
    if (TqvPDDictionary* aa = page ? AsDict(page->LookUp("AA")) : nullptr) {
        aa->Remove(ATriggerType == atBeforePageOpen ? "O" : "C");
        aa->SetIsChanged(true);
    }
}

// Finds the field value for a widget of this page by object number, looking at the entries of
// /Annots and one level of their /Kids. The result is empty without a form in the catalog, without
// a match, or when /V is neither a string nor a name.
AnsiString TqvPDPage::WidgetFieldValue(uint32_t ObjNumber)
{
    TqvPDDictionary* catalog = CatalogDict();
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    // Object number 0 stands for no object, so it is not searched for.
    if (!ObjNumber || !catalog || !AsDict(catalog->LookUp("AcroForm")) || !annots)
        return {};
    auto valueOf = [](TqvPDDictionary* Field) -> AnsiString {
        TqvPDBaseObject* v = Field->LookUp("V");
        if (v && v->IsString())
            return PDBytesOf(v);
        // Check boxes and radio buttons keep their state as a name, text fields their text as a
        // string.
        if (v && v->IsName())
            return static_cast<TqvPDName*>(v)->GetValue();
        return {};
    };
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* element = AsDict(annots->Get(i));
        if (!element)
            continue;
        if (!element->IsDirect() && element->GetObjNumber() == ObjNumber)
            return valueOf(element);
        if (TqvPDArray* kids = AsArray(element->LookUp("Kids")))
            for (int k = 0; k < kids->GetLength(); ++k)
                if (TqvPDBaseObject* kid = kids->Get(k); kid && !kid->IsDirect() && kid->GetObjNumber() == ObjNumber)
                    return valueOf(element);
    }
    return {};
}

// ---- annotation passes ----

namespace {

// One run over a page's annotations with its filter and the record of what was drawn. It holds
// references and plain pointers, so it must not outlive the call that made it.
struct TAnnotPass {
    TqvPDPage* Page;
    TqvPDElementDoc* Doc;
    TqvPDExportDevice* Device;
    const TqvPDState& PageState;
    // /F bits that keep an annotation (or a kid) from being drawn, and the bit it must have.
    int64_t SkipFlags;
    // When printing, the skip mask is 2 and the needed mask is 4: flags 4 are drawn, 6 and 0 are
    // not. On screen the skip mask is 35 and nothing is needed.
    int64_t NeedFlags;
    // What the pass has drawn (or walked) already.
    std::unordered_set<const TqvPDBaseObject*> Rendered;

    // Draws one annotation, or the kids of an entry that has /Kids. Such an entry is treated as a
    // container: it is not drawn and its own flags are not tested.
    void Draw(TqvPDDictionary* Annot, const AnsiString& Value, int Depth)
    {
        // Each dictionary is handled once in a pass. This ends loops in /Kids and keeps a kid that
        // is also listed in /Annots from being drawn twice.
        if (Depth > kMaxKidsDepth || !Rendered.insert(Annot).second)
            return;
        if (TqvPDArray* kids = AsArray(Annot->LookUp("Kids"))) {
            TqvPDBaseObject* v = Annot->LookUp("V");
            // Only a name is passed down, as the state by which a kid picks its appearance; with a
            // text value the kids get an empty one.
            const AnsiString state = v && v->IsName() ? static_cast<TqvPDName*>(v)->GetValue() : AnsiString();
            for (int i = 0; i < kids->GetLength(); ++i)
                if (TqvPDDictionary* kid = AsDict(kids->Get(i)))
                    Draw(kid, state, Depth + 1);
            return;
        }
        const int64_t flags = FlagsOf(Annot);
        if ((flags & SkipFlags) || (flags & NeedFlags) != NeedFlags)
            return;
        TqvPDAppearanceStream appearance(Doc, Annot, Value);
        TqvPDForm* form = appearance.GetFormXObject();
        TqvPDMatrix placed;
        // Tested before the device is touched, so an annotation without a usable appearance needs
        // no state restored.
        if (!form || !appearance.GetPlacement(placed))
            return;
        // A copy, so the placement and opacity of one annotation do not affect the next.
        std::unique_ptr<TqvPDState> state = PageState.Copy();
        state->SetPageNumber(Page->GetPageNum());
        Device->SaveState(state.get());
        try {
            // The device and the state take the same matrix, so both agree on where the form lies.
            Device->UpdateCTM(state.get(), placed);
            state->ConcatCTM(placed);
            // The opacity left over from the page's contents would otherwise dim the annotation.
            state->SetFillOpacity(1);
            Device->UpdateFillOpacity(state.get());
            Device->DrawFormXObject(state.get(), form);
            Device->ClearFonts();
        } catch (...) {
            // Restored on failure too, which keeps SaveState and RestoreState paired before the
            // exception goes on.
            Device->RestoreState(state.get());
            throw;
        }
        Device->RestoreState(state.get());
    }
};

} // namespace

// Draws the page's annotations from the /Annots dictionaries directly, not from the list of
// GetAnnots. Printing selects those with the print flag; the screen pass leaves out the ones
// barred from viewing.
void TqvPDPage::RenderAnnots(TqvPDExportDevice* OutDev, const TqvPDState& PageState, bool Printing)
{
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    if (!OutDev || !annots)
        return;
    // Comes first because the pass then reads values and appearances from the dictionaries.
    UpdateFormFieldChanges();
    TAnnotPass pass{this,
                    FParentDoc,
                    OutDev,
                    PageState,
                    Printing ? kFlagHidden : kFlagInvisible | kFlagHidden | kFlagNoView,
                    Printing ? kFlagPrint : 0,
                    {}};
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* annot = AsDict(annots->Get(i));
        if (!annot)
            continue;
        // A direct annotation has no object number to search by and gets an empty value.
        pass.Draw(annot, annot->IsDirect() ? AnsiString() : WidgetFieldValue(annot->GetObjNumber()), 0);
    }
}

void TqvPDPage::RenderSign(TqvPDExportDevice* OutDev, const TqvPDState& PageState)
{
    TqvPDDictionary* page = PageDict();
    TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
    if (!OutDev || !annots)
        return;
    // Neither the print nor the no-view bit matters here: a signature is drawn unless it is
    // invisible or hidden.
    TAnnotPass pass{this, FParentDoc, OutDev, PageState, kFlagInvisible | kFlagHidden, 0, {}};
    for (int i = 0; i < annots->GetLength(); ++i) {
        TqvPDDictionary* annot = AsDict(annots->Get(i));
        TqvPDBaseObject* ft = annot ? annot->LookUp("FT") : nullptr;
        // Tests the entry's own /FT, so a widget that has the type only through its parent is
        // passed over. A signature field with /Kids is accepted and its kids are drawn.
        if (!ft || !ft->IsName() || static_cast<TqvPDName*>(ft)->GetValue() != "Sig")
            continue;
        pass.Draw(annot, annot->IsDirect() ? AnsiString() : WidgetFieldValue(annot->GetObjNumber()), 0);
    }
}

} // namespace qv
