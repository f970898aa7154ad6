// The drawing canvas of a page: drawing streams wrapped around the page's contents, operations
// in top-left coordinates handed to the content-stream writer, and action dictionaries built
// from action objects.
#include "graphics/PDPage.h"

#include "authoring/PDAction.h"
#include "core/MemoryStream.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"
#include "fonts/qvFont.h"
#include "graphics/PDContents.h"

namespace qv {

// Puts Data into a new stream object of the document and answers a content-stream wrapper for it.
// The result is null when the page has no dictionary or document, or when no stream could be made;
// nothing has been added to the document then.
std::unique_ptr<TqvPDContentStream> TqvPDPage::NewContentStream(const AnsiString& Data)
{
    TqvPDDictionary* page = PageDict();
    if (!page || !FParentDoc)
        return nullptr;
    // The line ends keep the operators apart from those of neighbouring streams, which a reader
    // joins into one. "q" becomes five bytes, and /Length is taken from this padded text.
    const AnsiString text = "\r\n" + Data + "\r\n";
    auto dict = std::make_unique<TqvPDDictionary>(page->GetParentDoc());
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(text.size())));
    auto* store = new TMemoryStream(Bytes(text.begin(), text.end()));
    // Not limited: the writer appends to it.
    auto* data = new TqvMemoryStream(store, 0, text.size(), false, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    // The stream is moved into the document before it is wrapped, so the wrapper is built on the
    // registered object.
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(stream));
    return std::make_unique<TqvPDContentStream>(FParentDoc, this, added);
}

// Opens a fresh drawing stream above or below what the page shows. Each side is enclosed in its
// own q and Q, so that colours, pens and matrices set on one side do not leak into the other. A
// second call wraps the result of the first once more and later drawing goes to the newest stream.
void TqvPDPage::SetRenderMode(TRenderMode RenderMode)
{
    // Cleared first, so that an early return below leaves no stale stream to draw into.
    FCurrentCS = nullptr;
    TqvPDContents* contents = GetOrMakeContents();
    if (!contents)
        return;
    // Made before the wrapping streams: if it fails, no lone q or Q has been added to the
    // contents.
    std::unique_ptr<TqvPDContentStream> drawing = NewContentStream("");
    if (!drawing)
        return;
    // The raw pointer is taken now because the contents take over the ownership below.
    TqvPDContentStream* current = drawing.get();
    if (RenderMode == rmOverLay) {
        // The resulting order is q, old contents, Q, q, drawing, Q. The first Q undoes what the
        // old contents changed before the drawing starts.
        contents->AddStream(NewContentStream("q"), true, -1);
        contents->AddStream(NewContentStream("Q"), false, -1);
        contents->AddStream(NewContentStream("q"), false, -1);
        contents->AddStream(std::move(drawing), false, -1);
        contents->AddStream(NewContentStream("Q"), false, -1);
    } else {
        // The resulting order is q, drawing, Q, q, old contents, Q. Each index counts the streams
        // inserted just before it: with q at 0, the drawing goes to 1.
        contents->AddStream(NewContentStream("q"), false, 0);
        contents->AddStream(std::move(drawing), false, 1);
        contents->AddStream(NewContentStream("Q"), false, 2);
        contents->AddStream(NewContentStream("q"), false, 3);
        contents->AddStream(NewContentStream("Q"), false, -1);
    }
    FCurrentCS = current;
}

// Brings /Length in line with the bytes the writer has appended. A new drawing stream starts with
// four bytes, its two line ends, so the entry written at its creation is outdated after the first
// operator.
void TqvPDPage::UpdateContentLength()
{
    if (!FCurrentCS)
        return;
    TqvPDBaseObject* obj = FCurrentCS->GetBaseObject();
    TqvPDDictionary* dict = obj && obj->IsStream() ? static_cast<TqvPDStream*>(obj)->Dict() : nullptr;
    if (dict)
        dict->SetKeyValue("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(FCurrentCS->DataSize())));
}

TqvPDContentStream* TqvPDPage::Canvas()
{
    // Drawing without a stream would be lost: an overlay is opened as the shapes do.
    if (!FCurrentCS)
        SetRenderMode(rmOverLay);
    return FCurrentCS;
}

// Forwards one call to the drawing stream and then refreshes /Length. Without a canvas the call
// and its arguments are not evaluated. The do-while form makes it a single statement, so it can
// stand in an unbraced if.
#define QV_CANVAS(call)                                                                                              \
    do {                                                                                                             \
        if (TqvPDContentStream* cs = Canvas()) {                                                                      \
            cs->call;                                                                                                \
            UpdateContentLength();                                                                                   \
        }                                                                                                            \
    } while (0)

// A native y is already measured upwards from the bottom and is passed on as it is; otherwise y
// counts down from the top and is flipped.
void TqvPDPage::MoveTo(double AX, double AY, bool isNative)
{
    QV_CANVAS(MoveTo(AX, isNative ? AY : TopDownY(AY)));
}

void TqvPDPage::LineTo(double AX, double AY, bool isNative)
{
    QV_CANVAS(LineTo(AX, isNative ? AY : TopDownY(AY)));
}

void TqvPDPage::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3, bool isNative)
{
    // The parameters are copies, so flipping them in place does not reach the caller.
    if (!isNative) {
        Y1 = TopDownY(Y1);
        Y2 = TopDownY(Y2);
        Y3 = TopDownY(Y3);
    }
    QV_CANVAS(CurveTo(X1, Y1, X2, Y2, X3, Y3));
}

void TqvPDPage::Rectangle(double X1, double Y1, double X2, double Y2)
{
    // Flipping reverses the vertical order: the corner given with the smaller y arrives with the
    // larger one.
    QV_CANVAS(Rectangle(X1, TopDownY(Y1), X2, TopDownY(Y2)));
}

void TqvPDPage::ClosePath() { QV_CANVAS(ClosePath()); }
void TqvPDPage::FillPath() { QV_CANVAS(FillPath()); }
void TqvPDPage::StrokePath() { QV_CANVAS(StrokePath()); }
void TqvPDPage::FillAndStrokePath() { QV_CANVAS(FillAndStrokePath()); }
void TqvPDPage::CloseAndStrokePath() { QV_CANVAS(CloseAndStrokePath()); }
void TqvPDPage::CloseFillAndStrokePath() { QV_CANVAS(CloseFillAndStrokePath()); }
void TqvPDPage::EndPath() { QV_CANVAS(EndPath()); }
void TqvPDPage::SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB) { QV_CANVAS(SetPenColor(AR, AG, AB)); }
void TqvPDPage::SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB) { QV_CANVAS(SetBrushColor(AR, AG, AB)); }
void TqvPDPage::SetPenWidth(double AValue) { QV_CANVAS(SetPenWidth(AValue)); }
void TqvPDPage::SetOpacity(int AStrokeValue, int AFillValue) { QV_CANVAS(SetOpacity(AStrokeValue, AFillValue)); }
void TqvPDPage::SetTextRenderMode(TTextRenderMode AValue) { QV_CANVAS(SetTextRenderMode(AValue)); }

void TqvPDPage::SetDashPattern(TPenStyle aPenStyle, TqvPenJoinStyle aPenJoinStyle, TqvPenCapStyle aPenCapStyle)
{
    TqvPDContentStream* cs = Canvas();
    if (!cs)
        return;
    // The three styles are set first because SetDashPattern takes no argument and can only work
    // from what the stream already holds.
    cs->SetPenStyle(aPenStyle);
    cs->SetPenJoinStyle(aPenJoinStyle);
    cs->SetPenCapStyle(aPenCapStyle);
    cs->SetDashPattern();
}

void TqvPDPage::SetEvenOddFillMode(bool AValue)
{
    if (TqvPDContentStream* cs = Canvas())
        cs->SetEvenOddFillMode(AValue);
}

void TqvPDPage::SetBrushStyle(const TBrush& aBrush)
{
    if (TqvPDContentStream* cs = Canvas())
        cs->SetBrushStyle(aBrush);
}

void TqvPDPage::TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY,
                        TqvWritingMode AWritingMode, int AAngle)
{
    // Glyphs are painted with the fill colour, so the font's colour is set as the brush first. It
    // stays in force for later fills.
    const TColor c = AFont.GetColor();
    QV_CANVAS(SetBrushColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    QV_CANVAS(TextOut(Text, AFont, AX, TopDownY(AY), AWritingMode, AAngle));
}

void TqvPDPage::TextOut(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont& AWrittenFont, double AX,
                        double AY, TqvWritingMode AWritingMode, int AAngle)
{
    const TColor c = AFont.GetColor();
    QV_CANVAS(SetBrushColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    QV_CANVAS(TextOut(Text, AFont, AWrittenFont, AX, TopDownY(AY), AWritingMode, AAngle));
}

void TqvPDPage::TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY,
                        const TqvPDRect& aClipRect, TqvWritingMode AWritingMode, int AAngle)
{
    // A box-relative copy, y up: the caller's rectangle stays as it was.
    const TqvPDRect clip(aClipRect.GetLeft(), TopDownY(aClipRect.GetBottom()), aClipRect.GetRight(),
                         TopDownY(aClipRect.GetTop()));
    QV_CANVAS(TextOut(Text, AFont, AX, TopDownY(AY), clip, AWritingMode, AAngle));
}

void TqvPDPage::TextOut(const WideString&, const TqvPDRect&, double, double, const TqvFont&, bool, bool, double, double,
                        TqvWritingMode, TqvHAlignment, TqvVAlignment, int)
{
    if (Canvas())
        UpdateContentLength();
}

void TqvPDPage::UniCodeTextOut(const WideString& Text, TqvFont& AFont, double AX, double AY,
                               TqvWritingMode AWritingMode, int AAngle, WideString* AUnshown)
{
    const TColor c = AFont.GetColor();
    QV_CANVAS(SetBrushColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    QV_CANVAS(UniCodeTextOut(Text, AFont, AX, TopDownY(AY), AWritingMode, AAngle, AUnshown));
}

void TqvPDPage::TextOutU(const WideString&, const TqvFont& AFont, double, double, TqvWritingMode, int)
{
    const TColor c = AFont.GetColor();
    QV_CANVAS(SetBrushColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

bool TqvPDPage::DrawForm(TqvPDBaseObject* AForm, const TqvPDMatrix& AMatrix)
{
    TqvPDContentStream* cs = Canvas();
    if (!cs)
        return false;
    // /Length is refreshed whether or not the form was placed, and the caller gets the result of
    // the placing.
    const bool done = cs->PlaceForm(AForm, AMatrix);
    UpdateContentLength();
    return done;
}

bool TqvPDPage::InsertImage(double AX, double AY, TStream& AStream, TqvOutFormat AImageFormat, bool AInLine,
                            double AWidth, double AHeight, int AAngle, TqvImageOutFormat OutFormat)
{
    TqvPDContentStream* cs = Canvas();
    if (!cs)
        return false;
    const bool done = cs->InsertImage(AX, TopDownY(AY), AStream, AImageFormat, AInLine, AWidth, AHeight, AAngle,
                                      OutFormat);
    UpdateContentLength();
    return done;
}

#undef QV_CANVAS

std::unique_ptr<TqvPDDictionary> TqvPDPage::BuildActionDictionary(TqvPDAction* AAction)
{
    // The page dictionary supplies the document the new objects belong to; without one the builder
    // is handed a null document.
    TqvPDDictionary* page = PageDict();
    return BuildActionDict(AAction, page ? page->GetParentDoc() : nullptr, GetPageHeight());
}

} // namespace qv
