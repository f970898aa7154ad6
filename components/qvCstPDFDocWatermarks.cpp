// Watermarks: the templates, their placement on the page as displayed, and the document
// component's inserters that draw text, pictures and shapes through the page canvas.
#include "components/qvCstPDFDocWatermarks.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/MemoryStream.h"
#include "core/PDCatalog.h"
#include "core/PDDocument.h"
#include "core/PDPageTree.h"
#include "fonts/PD8bitFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/BmpWriter.h"

namespace qv {

// ---- Enumerations ----

namespace qvCstPDFDoc {

namespace {

// One row pairs a template-side encoding with the font description's enumerator for the same
// encoding. The two enumerations are separate types, so a value is matched through a row rather
// than cast across.
struct TEncodingName {
    TqvFontEncoding Template;
    const char* Name;
    qvFont::TqvFontEncoding Font;
};

// Holds a row for each enumerator of the template's TqvFontEncoding. An enumerator added there
// without a row here would silently be written as WinAnsi, because ToFontEncoding falls back
// instead of failing.
constexpr TEncodingName kEncodings[] = {
    {feWinAnsiEncoding, "WinAnsiEncoding", qvFont::feWinAnsiEncoding},
    {feMacRomanEncoding, "MacRomanEncoding", qvFont::feMacRomanEncoding},
    {feMacExpertEncoding, "MacExpertEncoding", qvFont::feMacExpertEncoding},
    {feStandardEncoding, "StandardEncoding", qvFont::feStandardEncoding},
    {fePDFDocEncoding, "PDFDocEncoding", qvFont::fePDFDocEncoding},
};

} // namespace

qvFont::TqvFontEncoding ToFontEncoding(TqvFontEncoding Value)
{
    for (const TEncodingName& e : kEncodings)
        if (e.Template == Value)
            return e.Font;
    // Reached only for a value that has no row in the table, such as an integer cast to the
    // enumeration.
    return qvFont::feWinAnsiEncoding;
}

} // namespace qvCstPDFDoc

using namespace qvCstPDFDoc;

// ---- Templates ----

const char* PictureKindName(TqvPicture::TKind Kind)
{
    switch (Kind) {
    case TqvPicture::pkBitmap: return "bitmap";
    case TqvPicture::pkJPEG: return "JPEG image";
    case TqvPicture::pkOther: break;
    }
    // Shared by pkOther and by a value outside the enumeration, so the function never returns a
    // null pointer.
    return "picture";
}

void TqvImageWatermarkTemplate::SetImage(const TqvPicture& Value)
{
    // The inner exception is thrown only to be caught below: it builds the message from the kind's
    // name, and the same text is then raised as the component's own EUnsupportedImageError.
    try {
        if (Value.Kind != TqvPicture::pkBitmap && Value.Kind != TqvPicture::pkJPEG)
            throw EUnsupportedImage(PictureKindName(Value.Kind));
    } catch (const EUnsupportedImage& e) {
        throw EUnsupportedImageError(e.what());
    }
    // Assigned after the check, so a rejected picture never reaches FImage.
    FImage = Value;
}

// Derives the corner from the position rules, the page and object sizes and the angle. The
// incoming X and Y are not read: the custom positions take FX and FY. Angle bounds are tested in
// ascending order after the exact test for 0, so a negative angle lands in the "<= 90" branches
// and one above 270 in the last branch.
void TqvCustomWatermarkTemplate::GetWatermarkPosition(double& X, double& Y, double PW, double PH, double W, double H,
                                                      TqvMeasurementUnit Unit, int Angle) const
{
    switch (FHorizPos) {
    case hpLeft:
        // With W = 200 and H = 40, angle 0 gives X = 0, 90 gives 80, 180 gives 280 and 270 gives
        // 40.
        X = Angle == 0 ? 0 : Angle <= 90 ? 2 * H : Angle <= 180 ? 1.4 * W : Angle <= 270 ? H : 0;
        break;
    case hpCenter:
        // The exact test for 45 has to precede "<= 90", which would otherwise take it. On a page
        // 612 wide with W = 200 and H = 40, angle 0 gives X = 206, 45 gives about 261.6, 90 gives
        // 296, 180 gives 406 and 270 gives 326.
        if (Angle == 0)
            X = PW / 2 - W / 2;
        else if (Angle == 45)
            X = PW / 2 - W / 4.5;
        else if (Angle <= 90)
            X = PW / 2 - H / 4;
        else if (Angle <= 180)
            X = PW / 2 + W / 2;
        else if (Angle == 270)
            X = PW / 2 + H / 2;
        else
            X = PW / 2 - W / 2;
        break;
    case hpRight:
        // With PW = 612, W = 200 and H = 40, angle 0 gives X = 412, 90 gives 572, 180 and 270 give
        // 612, and 315 gives 412 again.
        X = Angle == 0 ? PW - W : Angle <= 90 ? PW - H : Angle <= 270 ? PW : PW - W;
        break;
    case hpCustom: X = ConvertToPoints(Unit, FX); break;
    }
    switch (FVertPos) {
    case vpTop:
        Y = Angle == 0 ? 0 : Angle <= 90 ? 1.4 * H * 2 : Angle <= 270 ? -H : 0;
        break;
    case vpMiddle:
        // With PH = 792, W = 200 and H = 40, angle 0 gives Y = 376, 90 gives 416, 180 gives 356
        // and 270 gives 196.
        if (Angle == 0)
            Y = PH / 2 - H / 2;
        else if (Angle <= 90)
            Y = PH / 2 + H / 2;
        else if (Angle <= 180)
            Y = PH / 2 - H;
        else if (Angle == 270)
            Y = PH / 2 - W;
        else
            Y = PH / 2 - H / 2;
        break;
    case vpBottom: Y = Angle == 270 ? -H : PH - H; break;
    case vpCustom: Y = ConvertToPoints(Unit, FY); break;
    }
}

// ---- Fonts shared by the pages of one document ----

class TqvWatermarkFontList {
public:
    // The page tree the fonts were written for: a reload makes a new one.
    uint64_t Serial = 0;
    // Key describes everything that tells one written font from another, and the entry owns its
    // font. Since the font sits behind a unique_ptr, the raw pointers SharedFont hands out stay
    // valid when Entries grows and moves its elements.
    struct TEntry {
        AnsiString Key;
        std::unique_ptr<TqvPD8bitFont> Font;
    };
    std::vector<TEntry> Entries;
};

namespace {

// Returns 0 when there is no catalog or no page tree. SharedFont treats 0 as "cannot be
// identified" and then reuses nothing.
uint64_t PageTreeSerial(TqvPDDocument& Doc)
{
    TqvPDCatalog* catalog = Doc.GetCatalog();
    TqvPDPageTree* tree = catalog ? catalog->GetPageTree() : nullptr;
    return tree ? tree->GetSerial() : 0;
}

// The font written for Font in Doc, made (with its dictionary and any program) at its first
// use; nullptr when no face stands for it, so that the canvas's standard fonts write the text.
TqvPD8bitFont* SharedFont(std::shared_ptr<TqvWatermarkFontList>& List, TqvPDDocument& Doc, const TqvFont& Font)
{
    const uint64_t serial = PageTreeSerial(Doc);
    // A list made for another page tree holds fonts whose dictionaries belong to that tree, so it
    // is replaced instead of extended. With serial 0 the list is replaced at each call, even if
    // the previous one was also made at 0.
    if (!List || List->Serial != serial || serial == 0) {
        List = std::make_shared<TqvWatermarkFontList>();
        List->Serial = serial;
    }
    const TFontStyles style = Font.GetStyle();
    // Arial bold by name gives "Arial|B|", then the encoding's number, then "|named"; a font with
    // a file ends in the file name and face index instead. Size and colour are left out, so texts
    // that differ only in those share one dictionary. An attribute that changes the dictionary
    // must be added here, or two different fonts would share an entry.
    const AnsiString key = Font.GetName() + "|" + (style.Contains(fsBold) ? "B" : "") +
                           (style.Contains(fsItalic) ? "I" : "") + "|" + std::to_string(int(Font.GetEncoding())) +
                           "|" + (Font.GetFileName().empty() ? AnsiString("named") : Font.GetFileName() + ":" +
                                                                           std::to_string(Font.GetFaceIndex()));
    for (const auto& e : List->Entries)
        if (e.Key == key)
            return e.Font.get();
    auto font = std::make_unique<TqvPD8bitFont>(&Doc, nullptr, Font);
    // A face that cannot be opened has no metrics to write a dictionary from.
    if (font->GetStatus() != 0 || !font->GetFontBox())
        return nullptr;
    // Numbered from the entries already stored: the first font gets KXWFnt1, the second KXWFnt2.
    // Entries are only ever appended, so a tag does not repeat within one list. It is set before
    // CreateFontDict runs.
    font->SetTag("KXWFnt" + std::to_string(List->Entries.size() + 1));
    font->CreateFontDict();
    if (!font->GetBaseObject())
        return nullptr;
    // Stored only once the dictionary exists. A font that failed above is not remembered, so the
    // next page that needs it tries again. The list keeps ownership of the returned pointer.
    List->Entries.push_back({key, std::move(font)});
    return List->Entries.back().Font.get();
}

// Width and height as displayed (turned a quarter, the sides change places).
void DisplayedSize(TqvPDPage& Page, double& PW, double& PH)
{
    // A page of 612 x 792 turned by 90 or 270 comes out as 792 x 612; at other rotations the sides
    // stay as they are. The position rules then work on the page as the reader sees it.
    const TqvPageSize size = Page.GetPageSize();
    PW = size.Width;
    PH = size.Height;
    const int rotate = Page.GetRotate();
    if (rotate == 90 || rotate == 270)
        std::swap(PW, PH);
}

void SetPen(TqvPDPage& Page, TColor C) { Page.SetPenColor(GetRValue(C), GetGValue(C), GetBValue(C)); }
void SetBrush(TqvPDPage& Page, TColor C) { Page.SetBrushColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// Both colours: fill and stroke; a clNone fill: stroke only; a clNone stroke: fill only; neither:
// stroke (in white).
void PaintClosed(TqvPDPage& Page, const TqvClosedShapeWatermark& T)
{
    // Ends the path, so it has to follow the calls that build it. With the template's default fill
    // of clNone the outline alone is drawn.
    const bool stroke = T.GetStrokeColor() != clNone, fill = T.GetFillcolor() != clNone;
    if (stroke && fill)
        Page.FillAndStrokePath();
    else if (fill)
        Page.FillPath();
    else
        Page.StrokePath();
}

// Pen, opacity and colours of a closed shape. Set before its path, which then stands alone between
// its first point and its painting operator.
void SetClosedState(TqvPDPage& Page, const TqvClosedShapeWatermark& T)
{
    Page.SetPenWidth(T.GetPenWidth());
    Page.SetOpacity(T.GetOpacityStroke(), T.GetOpacityFill());
    SetPen(Page, T.GetStrokeColor());
    SetBrush(Page, T.GetFillcolor());
    Page.SetEvenOddFillMode(true);
}

// Four Bezier quarters from the top, clockwise as seen.
void EllipsePath(TqvPDPage& Page, double CX, double CY, double RX, double RY)
{
    // 4/3 * (sqrt(2) - 1), the usual handle length for drawing a quarter circle as one cubic
    // Bezier. With a radius of 100 the control points lie about 55.23 along the tangent from each
    // end. The fourth curve ends exactly on the starting point, which closes the outline.
    constexpr double k = 0.5522847498;
    Page.MoveTo(CX, CY + RY);
    Page.CurveTo(CX + k * RX, CY + RY, CX + RX, CY + k * RY, CX + RX, CY);
    Page.CurveTo(CX + RX, CY - k * RY, CX + k * RX, CY - RY, CX, CY - RY);
    Page.CurveTo(CX - k * RX, CY - RY, CX - RX, CY - k * RY, CX - RX, CY);
    Page.CurveTo(CX - RX, CY + k * RY, CX - k * RX, CY + RY, CX, CY + RY);
}

// The picture as a bitmap file; transparent parts lie on white.
Bytes BitmapOf(const QImage& Image)
{
    // The empty result is what InsertImageWatermark recognises as nothing to draw.
    if (Image.isNull())
        return {};
    if (!Image.hasAlphaChannel())
        return EncodeBmp(Image.convertToFormat(QImage::Format_RGB32));
    // Format_ARGB32 stores colours not multiplied by alpha, which the blend below relies on, and
    // its 32-bit pixels allow the cast to QRgb.
    QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            // Adding 127 rounds the integer division to the nearest value. Alpha 0 gives 255
            // (white), alpha 255 gives c unchanged, and alpha 128 over c = 200 gives 58112 / 255 =
            // 227.
            auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            row[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
        }
    }
    return EncodeBmp(argb.convertToFormat(QImage::Format_RGB32));
}

} // namespace

// ---- The component's operations ----

bool TqvCustomPDFDocument::SplitTextLines(const AnsiString& Text, std::vector<AnsiString>& Lines)
{
    // Appends to Lines without clearing it and returns whether a break was found. LF, CR and CRLF
    // each count as one break: "A", CRLF, "B", CR, "C" gives three lines. A break at the very end
    // adds an empty last line; empty text adds no line at all.
    bool broke = false;
    AnsiString line;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // A CR directly before an LF is skipped here and the LF makes the break, so a CRLF pair
        // does not count twice.
        if (c == '\n' || (c == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) {
            Lines.push_back(line);
            line.clear();
            broke = true;
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!Text.empty())
        Lines.push_back(line);
    return broke;
}

void TqvCustomPDFDocument::InsertWatermark(const TqvWatermarkTemplate& Template)
{
    // The overload called below takes the lock again, and so does each inserter it calls, so
    // LockDocument has to allow nested locking by the same thread.
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    // A document of 12 pages gives the range "1-12".
    InsertWatermark(Template, "1-" + std::to_string(GetPageCount()));
}

void TqvCustomPDFDocument::InsertWatermark(const TqvWatermarkTemplate& Template, const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPageNumbers pages;
    ParsePageRange(PageRange, GetPageCount(), pages);
    for (int page : pages) {
        // The template's dynamic type picks the inserter, and a type not listed draws nothing.
        // None of the listed classes derives from another, so their order is free; a class later
        // derived from one of them would need its test before its base's.
        if (auto* text = dynamic_cast<const TqvTextWatermarkTemplate*>(&Template))
            InsertTextWatermark(*text, page);
        else if (auto* line = dynamic_cast<const TqvLineWatermarkTemplate*>(&Template))
            InsertLineWatermark(*line, page);
        else if (auto* rect = dynamic_cast<const TqvRectangleWatermarkTemplate*>(&Template))
            InsertRectangleWatermark(*rect, page);
        else if (auto* circle = dynamic_cast<const TqvCircleWaterMarkTemplate*>(&Template))
            InsertCircleWatermark(*circle, page);
        else if (auto* ellipse = dynamic_cast<const TqvEllipseWaterMarkTemplate*>(&Template))
            InsertEllipseWatermark(*ellipse, page);
        else if (auto* polygon = dynamic_cast<const TqvPolygonWatermark*>(&Template))
            InsertPolygonWatermark(*polygon, page);
        else if (auto* curve = dynamic_cast<const TqvCurveWaterMarkTemplate*>(&Template))
            InsertCurveWatermark(*curve, page);
        else if (auto* image = dynamic_cast<const TqvImageWatermarkTemplate*>(&Template))
            InsertImageWatermark(*image, page);
    }
}

void TqvCustomPDFDocument::InsertTextWatermark(const TqvTextWatermarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const PlatformFont& source = Template.GetFont();
    // The size becomes a whole number here. In the default rounding mode halves go to the even
    // neighbour, so 10.5 becomes 10 and 11.5 becomes 12.
    TqvFont font(source.Name, static_cast<int>(std::nearbyint(source.Size)), source.Style, source.Color);
    font.SetEncoding(ToFontEncoding(Template.GetFontEncoding()));
    if (Template.GetEmbedTrueTypeFonts() == tfeFull) {
        // The installed file itself rather than its bytes: the writer embeds the file's face and
        // also measures through it (a program given only as bytes cannot be measured).
        if (const auto match = FindInstalledFont(source.Name, source.Style.Contains(fsBold),
                                                 source.Style.Contains(fsItalic))) {
            font.SetFileName(match->File);
            font.SetFaceIndex(match->Index);
        }
    }

    page.SetRenderMode(Template.GetOverlay() ? rmOverLay : rmUnderLay);
    SetPen(page, Template.GetStrokeColor());
    SetBrush(page, font.GetColor());
    page.SetOpacity(Template.GetOpacityStroke(), Template.GetOpacityStroke());
    // These enumerators are qualified because the canvas's rmOverLay and rmUnderLay placement is a
    // different setting from how the glyphs are painted.
    switch (Template.GetRenderMode()) {
    case qvCstPDFDoc::rmFill: page.SetTextRenderMode(trmFill); break;
    case qvCstPDFDoc::rmStroke: page.SetTextRenderMode(trmStroke); break;
    case qvCstPDFDoc::rmFillStroke: page.SetTextRenderMode(trmFillStroke); break;
    }
    double PW, PH;
    DisplayedSize(page, PW, PH);

    // Measured and written in the same font, so that the placement fits what is drawn.
    TqvPD8bitFont* written = SharedFont(FFontResourceList, *FPDDoc, font);
    // Stands in for measuring when no shared font could be made. It lives only for this call, and
    // exactly one of written and meter is set when the reference below is bound.
    std::unique_ptr<TqvPD8bitFont> meter;
    if (!written)
        meter = std::make_unique<TqvPD8bitFont>(FPDDoc.get(), &page, font);
    TqvPD8bitFont& measure = written ? *written : *meter;
    PlatformFont measured = source;
    // Takes over the rounded size, so a template size of 10.5 is measured at 10, just as it is
    // drawn.
    measured.Size = font.GetSize();

    // Expanded before measuring and separately for each page: a page number growing from "9" to
    // "10" changes the width and with it a centred or right-aligned position.
    const WideString text = ExpandTextVariables(Template.GetText(), PageNo);
    const AnsiString bytes = WideToAnsi(text);
    std::vector<AnsiString> lines;
    const bool broke = SplitTextLines(bytes, lines);
    double W = 0;
    // The widest line sets the width of the whole block, since the position rules place the block
    // as one object.
    if (broke) {
        for (const AnsiString& line : lines)
            W = std::max(W, measure.GetWidth(line, measured));
    } else {
        W = measure.GetWidth(bytes, measured);
    }
    // Three lines of height 12 give 36. Empty text has no lines, so its height is 0.
    const double H = static_cast<double>(lines.size()) * measure.GetHeight(bytes, measured);
    double X = Template.GetX(), Y = Template.GetY();
    Template.GetWatermarkPosition(X, Y, PW, PH, W, H, FMeasurementUnit, Template.GetAngle());
    if (FFlag) {
        X = Template.GetX() + 20;
        Y = Template.GetY() + 18;
    }
    const TqvWritingMode mode = Template.GetWritingMode() == qvCstPDFDoc::wmVertical ? qv::wmVertical : qv::wmHorizontal;
    if (written)
        page.TextOut(text, font, *written, X, Y, mode, Template.GetAngle());
    else
        page.TextOut(text, font, X, Y, mode, Template.GetAngle());
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertImageWatermark(const TqvImageWatermarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    const TqvPicture* picture = Template.GetImage();
    if (!picture)
        return;
    // Whatever ImageFormat says, the canvas reads a bitmap: a JPEG picture is converted too.
    TMemoryStream data(BitmapOf(picture->Image));
    // Tested before the page is fetched, so a picture that yields no bitmap leaves the page
    // untouched and unmarked.
    if (data.GetSize() == 0)
        return;
    TqvPDPage& page = PageOf(PageNo);
    page.SetRenderMode(Template.GetOverlay() ? rmOverLay : rmUnderLay);
    page.SetOpacity(100, Template.GetOpacityFill());
    double PW, PH;
    DisplayedSize(page, PW, PH);
    // Width and height fall back to the picture's size independently. Setting only one of them
    // keeps the other at its pixel size and does not preserve the proportions.
    const double W = Template.GetWidth() != 0 ? ConvertToPoints(FMeasurementUnit, Template.GetWidth())
                                              : ConvertToPoints(muPixels, picture->Image.width());
    const double H = Template.GetHeight() != 0 ? ConvertToPoints(FMeasurementUnit, Template.GetHeight())
                                               : ConvertToPoints(muPixels, picture->Image.height());
    double X = Template.GetX(), Y = Template.GetY();
    Template.GetWatermarkPosition(X, Y, PW, PH, W, H, FMeasurementUnit, Template.GetAngle());
    // Rewinds the stream so that the canvas reads the bitmap from its first byte.
    data.SetPosition(0);
    TqvImageOutFormat out = iofBMP;
    switch (Template.GetOutputImageFormat()) {
    case iwoBMP: out = iofBMP; break;
    case iwoCCITT3: out = iofCCITT3; break;
    case iwoCCITT4: out = iofCCITT4; break;
    }
    page.InsertImage(X, Y, data, Template.GetImageFormat(), Template.GetInLine(), W, H, Template.GetAngle(), out);
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertLineWatermark(const TqvLineWatermarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    page.SetRenderMode(rmOverLay);
    SetPen(page, Template.GetStrokeColor());
    page.SetOpacity(Template.GetOpacityStroke(), 100);
    page.SetPenWidth(Template.GetPenWidth());
    // Pen, colour and opacity are all set by now: PDF does not allow such state operators between
    // the start of a path and the operator that paints it.
    page.MoveTo(ConvertToPoints(u, Template.GetInitialPoint().X), ConvertToPoints(u, Template.GetInitialPoint().Y));
    page.LineTo(ConvertToPoints(u, Template.GetEndPoint().X), ConvertToPoints(u, Template.GetEndPoint().Y));
    page.StrokePath();
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertCurveWatermark(const TqvCurveWaterMarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    // Compares the raw template values exactly, before any unit conversion. A control point really
    // meant to lie at (0, 0) cannot be told from an absent one.
    auto isOrigin = [](const TqvPoint& P) { return P.X == 0 && P.Y == 0; };
    const TqvPoint& first = Template.GetFirstControlPoint();
    const TqvPoint& second = Template.GetSecondControlPoint();
    const TqvPoint& from = Template.GetInitialPoint();
    const TqvPoint& to = Template.GetEndPoint();
    const TqvPoint* c1 = &first;
    const TqvPoint* c2 = &second;
    // An absent first control point is replaced by the start of the curve: from (10, 10) with
    // second control (30, 40), the first control becomes (10, 10). If only the second is absent,
    // the end point takes its place. The pointers refer to the template's own points, so nothing
    // is copied.
    if (isOrigin(first)) {
        c1 = &from;
    } else if (isOrigin(second)) {
        c2 = &to;
    }
    page.SetRenderMode(rmOverLay);
    page.SetPenWidth(Template.GetPenWidth());
    page.SetOpacity(Template.GetOpacityStroke(), 100);
    SetPen(page, Template.GetStrokeColor());
    page.MoveTo(ConvertToPoints(u, from.X), ConvertToPoints(u, from.Y));
    page.CurveTo(ConvertToPoints(u, c1->X), ConvertToPoints(u, c1->Y), ConvertToPoints(u, c2->X),
                 ConvertToPoints(u, c2->Y), ConvertToPoints(u, to.X), ConvertToPoints(u, to.Y));
    page.StrokePath();
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertRectangleWatermark(const TqvRectangleWatermarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    // The rectangle sets its state here itself and does not go through SetClosedState, so a change
    // made there does not reach it.
    page.SetRenderMode(rmOverLay);
    SetPen(page, Template.GetStrokeColor());
    SetBrush(page, Template.GetFillcolor());
    page.SetOpacity(Template.GetOpacityStroke(), Template.GetOpacityFill());
    page.SetPenWidth(Template.GetPenWidth());
    page.Rectangle(ConvertToPoints(u, Template.GetInitialPoint().X), ConvertToPoints(u, Template.GetInitialPoint().Y),
                   ConvertToPoints(u, Template.GetEndPoint().X), ConvertToPoints(u, Template.GetEndPoint().Y));
    // A clNone fill would paint white over the page: the rectangle is then only stroked.
    PaintClosed(page, Template);
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertCircleWatermark(const TqvCircleWaterMarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    const double r = ConvertToPoints(u, Template.GetRadius());
    page.SetRenderMode(rmOverLay);
    // Comes before EllipsePath, and PaintClosed comes after it; the three calls depend on that
    // order. A circle is an ellipse with both radii equal.
    SetClosedState(page, Template);
    EllipsePath(page, ConvertToPoints(u, Template.GetCenter().X), ConvertToPoints(u, Template.GetCenter().Y), r, r);
    PaintClosed(page, Template);
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertEllipseWatermark(const TqvEllipseWaterMarkTemplate& Template, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    page.SetRenderMode(rmOverLay);
    SetClosedState(page, Template);
    EllipsePath(page, ConvertToPoints(u, Template.GetCenter().X), ConvertToPoints(u, Template.GetCenter().Y),
                ConvertToPoints(u, Template.GetMajorRadius()), ConvertToPoints(u, Template.GetMinorRadius()));
    PaintClosed(page, Template);
    MarkPageChanged(PageNo);
}

void TqvCustomPDFDocument::InsertPolygonWatermark(const TqvPolygonWatermark& Template, int PageNo)
{
    const auto lock = LockDocument();
    const int n = Template.GetNoOfSides();
    // Fewer than three sides make no polygon (and no circumradius).
    if (!FPDDoc || !FIsLoaded || n < 3)
        return;
    TqvPDPage& page = PageOf(PageNo);
    const TqvMeasurementUnit u = FMeasurementUnit;
    // Radius of the circle through the vertices, side / (2 * sin(pi / n)). A hexagon with sides of
    // 72 points gives 72; a square with sides of 100 gives about 70.7.
    const double r = ConvertToPoints(u, Template.GetSideLength()) / 2 / std::sin(std::numbers::pi / n);
    const double cx = ConvertToPoints(u, Template.GetCenter().X), cy = ConvertToPoints(u, Template.GetCenter().Y);
    page.SetRenderMode(rmOverLay);
    SetClosedState(page, Template);
    auto vertex = [&](int I, double& X, double& Y) {
        // Starts at a quarter turn, so vertex 0 is (cx, cy - r). For the square with r = 70.7 the
        // next ones are (cx - 70.7, cy), (cx, cy + 70.7) and (cx + 70.7, cy), so it stands on a
        // corner.
        const double theta = 2 * std::numbers::pi / n * I + std::numbers::pi / 2;
        X = cx + r * std::cos(theta);
        Y = cy - r * std::sin(theta);
    };
    double x0, y0;
    vertex(0, x0, y0);
    page.MoveTo(x0, y0);
    for (int i = 1; i < n; ++i) {
        double x, y;
        vertex(i, x, y);
        page.LineTo(x, y);
    }
    // The loop draws n - 1 sides and this line draws the last. Reusing x0 and y0 ends the outline
    // exactly on its start, which recomputing the angle for vertex n might miss by a rounding
    // error.
    page.LineTo(x0, y0);
    PaintClosed(page, Template);
    MarkPageChanged(PageNo);
}

} // namespace qv
