// Page editing of the document component: copying pages between documents, deleting, moving,
// rotating, page boxes and transitions, masks, thumbnails, and the text variables and font bytes
// of the watermarks.
#include <QDate>
#include <QFont>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "components/qvCstPDFDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDocument.h"
#include "core/PDPageTree.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/InstalledFonts.h"
#include "platform/qt/QtColors.h"

namespace qv {

namespace {

// Only the first "%d" is replaced. A pattern without one comes back unchanged, so a message text
// never has to contain the number.
AnsiString Format(const char* Pattern, int Value)
{
    AnsiString text = Pattern;
    const size_t at = text.find("%d");
    if (at != AnsiString::npos)
        text.replace(at, 2, std::to_string(Value));
    return text;
}

// The page tree of a source document keeps the object numbers given out while its pages were
// copied. The copy methods empty that list once their loop has ended, so pages copied in one call
// can still share it. A null document, or one without a catalog or page tree, is passed over.
void ClearCopyRecord(TqvPDDocument* Doc)
{
    if (Doc && Doc->GetCatalog())
        if (TqvPDPageTree* tree = Doc->GetCatalog()->GetPageTree())
            tree->OldObjNumberMappingList().Clear();
}

// Angles are reduced to clockwise degrees, so an anticlockwise turn maps to 360 minus its angle:
// raACW270 gives 90 and raACW90 gives 270. ra0 and values outside the cases give 0.
int RotationOf(TqvRotationAngle Angle)
{
    switch (Angle) {
    case raCW90:
    case raACW270: return 90;
    case raCW180:
    case raACW180: return 180;
    case raCW270:
    case raACW90: return 270;
    case ra0: break;
    }
    return 0;
}

// QString already holds UTF-16, so the units are copied as they are, surrogate pairs included. The
// length is passed explicitly, so the copy does not stop at a null character.
WideString FromQt(const QString& Text)
{
    return WideString(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
}

// std::to_string yields only ASCII digits and perhaps a minus sign, so widening character by
// character is enough.
WideString Decimal(int Value)
{
    const std::string text = std::to_string(Value);
    return WideString(text.begin(), text.end());
}

} // namespace

// The text is built on the first call and shared afterwards. Its cross-reference offsets are fixed
// numbers that count two bytes for each line end: "%PDF-1.4" takes 8 bytes plus 2, so object 1
// starts at 10. Changing a line, the run of spaces in the Pages object or the line ending means
// recomputing the offsets and the 185 after startxref.
const AnsiString& ComponentBlankDocument()
{
    static const AnsiString kText = [] {
        static const char* const kLines[] = {
            "%PDF-1.4", "1 0 obj", "<</Type /Catalog/Pages 2 0 R>>", "endobj", "2 0 obj",
            "<</Type /Pages/Kids [3 0 R]                       /Count 1>>", "endobj", "3 0 obj",
            "<</Type /Page/Parent 2 0 R>>", "endobj", "xref", "0 4", "0000000000 65535 f",
            "0000000010 00000 n", "0000000059 00000 n", "0000000138 00000 n", "trailer",
            "<</Size 4/Root 1 0 R>>", "startxref", "185", "%%EOF"};
        AnsiString text;
        for (const char* line : kLines) {
            // The separator goes between lines only, so nothing follows %%EOF.
            if (!text.empty())
                text += "\r\n";
            text += line;
        }
        return text;
    }();
    return kText;
}

// Dropping these entries gives up the component's share in the source documents. Call it only when
// no pending save still needs pages taken from them.
void TqvCustomPDFDocument::FreeSources()
{
    FAppendPagesObjList.clear();
    FInsertDocObjList.clear();
    FMergeObjectList.clear();
}

void TqvCustomPDFDocument::FireProgress(TqvOperation Operation, int Current, int Total)
{
    if (OnOperationProgress)
        OnOperationProgress(this, Operation, Current, Total);
}

// The built-in text has one page, which is deleted again after loading, so copied pages go into a
// document with no page of its own.
void TqvCustomPDFDocument::LoadEmptyDocument()
{
    const AnsiString& text = ComponentBlankDocument();
    TMemoryStream blank(Bytes(text.begin(), text.end()));
    LoadFromStream(blank, AnsiString());
    if (FPDDoc)
        FPDDoc->DeletePage(1);
}

// The list owns the new document and the caller gets a reference to it. The reference stays good
// when the list grows, because the vector moves only the shared pointers, and it ends when
// FreeSources clears the list.
TqvPDDocument& TqvCustomPDFDocument::OpenSource(const AnsiString& FileName,
                                                std::vector<std::shared_ptr<TqvPDDocument>>& List)
{
    List.push_back(std::make_shared<TqvPDDocument>());
    TqvPDDocument& source = *List.back();
    source.LoadDocument(FileName, false);
    return source;
}

namespace {

// A source file opened for a copy gives its descriptor back however the copy ends: sources wait
// for the save, and a copy from many files must hold one descriptor at a time.
struct TSourceHandleRelease {
    // Held by reference, so the document must outlive this object. The source lists see to that,
    // since they keep it after the copying method returns.
    TqvPDDocument& Source;
    ~TSourceHandleRelease() { Source.ReleaseFileHandle(); }
};

} // namespace

// Pages are copied one at a time in list order, so a range may be unsorted or repeat a page, and
// progress is reported after each. FModified and the copy record are left to the caller.
void TqvCustomPDFDocument::CopyPages(TqvPDDocument& Target, TqvPDDocument& Source, const TqvPageNumbers& List,
                                     int After, bool Consecutive, TqvOperation Operation)
{
    TqvPDDocument& target = Target;
    const int total = static_cast<int>(List.size());
    for (int i = 0; i < total; ++i) {
        // Each page goes in after position "at". With After = 3 and source pages 2 and 5, they
        // follow pages 3 and 4 and become pages 4 and 5. When not consecutive, After is ignored
        // and the page count is read again each time, so every page lands at the end.
        const int at = Consecutive ? After + i : target.GetPageCount();
        target.InsertPages(at, &Source, List[static_cast<size_t>(i)], 1, InsertAll);
        FireProgress(Operation, i + 1, total);
    }
}

void TqvCustomPDFDocument::AppendPagesFrom(TqvCustomPDFDocument& Document, const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    // The range is checked before an empty document is started.
    TqvPageNumbers list;
    if (Document.FPDDoc) {
        FireStatus(kAppendingPages);
        ParsePageRange(PageRange, Document.GetPageCount(), list);
    }
    if (!FIsLoaded)
        LoadEmptyDocument();
    if (FPDDoc && Document.FPDDoc) {
        CopyPages(*FPDDoc, *Document.FPDDoc, list, 0, false, opAppend);
        FModified = true;
    }
    // Reached with a null pointer when the other component holds no document, which
    // ClearCopyRecord accepts.
    ClearCopyRecord(Document.FPDDoc.get());
}

void TqvCustomPDFDocument::AppendPagesFrom(const AnsiString& FileName, const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    FireStatus(kAppendingPages);
    TqvPDDocument& source = OpenSource(FileName, FAppendPagesObjList);
    // Declared after the source is open, so the handle is released on every way out from here,
    // including an exception from the page range or the copy.
    const TSourceHandleRelease release{source};
    TqvPageNumbers list;
    ParsePageRange(PageRange, source.GetPageCount(), list);
    // Only now: a source that cannot be read leaves the component as it was.
    if (!FIsLoaded)
        LoadEmptyDocument();
    CopyPages(*FPDDoc, source, list, 0, false, opAppend);
    FModified = true;
    ClearCopyRecord(&source);
}

void TqvCustomPDFDocument::InsertPagesFrom(TqvCustomPDFDocument& Document, const AnsiString& Pages,
                                           int InsertAfterPage)
{
    const auto lock = LockDocument();
    if (!Document.FPDDoc)
        return;
    FireStatus(kInsertingPages);
    TqvPageNumbers list;
    ParsePageRange(Pages, Document.GetPageCount(), list);
    if (!FIsLoaded)
        LoadEmptyDocument();
    CopyPages(*FPDDoc, *Document.FPDDoc, list, InsertAfterPage, true, opInsert);
    FModified = true;
    // A later copy from the same source into another document must not reuse this one's numbers.
    ClearCopyRecord(Document.FPDDoc.get());
}

void TqvCustomPDFDocument::InsertPagesFrom(const AnsiString& FileName, const AnsiString& Pages, int InsertAfterPage)
{
    const auto lock = LockDocument();
    FireStatus(kInsertingPages);
    TqvPDDocument& source = OpenSource(FileName, FInsertDocObjList);
    const TSourceHandleRelease release{source};
    TqvPageNumbers list;
    ParsePageRange(Pages, source.GetPageCount(), list);
    if (!FIsLoaded)
        LoadEmptyDocument();
    CopyPages(*FPDDoc, source, list, InsertAfterPage, true, opInsert);
    FModified = true;
    ClearCopyRecord(&source);
}

// The roles are reversed here: this component is the source and the argument the target, whose
// former content is replaced by the extracted pages. The copy record to clear is therefore this
// document's own.
void TqvCustomPDFDocument::ExtractPagesTo(TqvCustomPDFDocument& Document, const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return;
    // Checked before the target is emptied.
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    FireStatus(kExtractingPages);
    Document.LoadEmptyDocument();
    if (Document.FPDDoc)
        CopyPages(*Document.FPDDoc, *FPDDoc, list, 0, false, opExtract);
    Document.FModified = true;
    ClearCopyRecord(FPDDoc.get());
}

void TqvCustomPDFDocument::ExtractPagesTo(const AnsiString& FileName, const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    // Asked for a file: without a document to take pages from, none could be written.
    RefuseNothingToSave();
    TqvCustomPDFDocument temporary;
    // This call locks the document again while the lock above is still held, so LockDocument must
    // allow the same thread in twice.
    ExtractPagesTo(temporary, PageRange);
    temporary.SaveToFile(FileName, false, false);
}

void TqvCustomPDFDocument::DeletePages(const AnsiString& PageRange)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    // From the highest page down, each once, so that no deletion renumbers a page still to go.
    std::sort(list.begin(), list.end(), std::greater<int>());
    // std::unique removes only neighbouring duplicates and so depends on the sort above. A range
    // giving 2, 5, 2 becomes 5, 2, and the status then reports two pages.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (int page : list)
        FPDDoc->DeletePage(page);
    if (!list.empty())
        FModified = true;
    FireStatus(Format(kPagesDeleted, static_cast<int>(list.size())));
}

void TqvCustomPDFDocument::MovePage(int PageToMove, int MoveToPageNumber)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    // The arguments are swapped against this method's own, and the target is passed as one less
    // than the wanted position: moving to position 1 passes 0.
    FPDDoc->MovePage(MoveToPageNumber - 1, PageToMove);
    FModified = true;
}

void TqvCustomPDFDocument::RotatePages(const AnsiString& PageRange, TqvRotationAngle Angle)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    const int rotate = RotationOf(Angle);
    // The angle is handed over as it is, without adding the page's present rotation, so a page
    // listed twice gets the same value again.
    for (int page : list)
        PageOf(page).SetRotate(rotate);
    // An earlier change stays recorded; an empty range neither sets nor clears the flag.
    FModified = FModified || !list.empty();
}

void TqvCustomPDFDocument::SetPageCropBox(const AnsiString& PageRange, const TqvRect& CropRect)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    // The box arrives in the component's measurement unit and the page takes points. All four
    // edges are converted once, before the loop, as they are the same for each page.
    const double left = ConvertToPoints(FMeasurementUnit, CropRect.Left);
    const double top = ConvertToPoints(FMeasurementUnit, CropRect.Top);
    const double right = ConvertToPoints(FMeasurementUnit, CropRect.Right);
    const double bottom = ConvertToPoints(FMeasurementUnit, CropRect.Bottom);
    for (int page : list)
        PageOf(page).SetCropBox(left, top, right, bottom);
    FModified = FModified || !list.empty();
}

void TqvCustomPDFDocument::SetPageMediaBox(const AnsiString& PageRange, const TqvRect& PageRect)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    const double left = ConvertToPoints(FMeasurementUnit, PageRect.Left);
    const double top = ConvertToPoints(FMeasurementUnit, PageRect.Top);
    const double right = ConvertToPoints(FMeasurementUnit, PageRect.Right);
    const double bottom = ConvertToPoints(FMeasurementUnit, PageRect.Bottom);
    for (int page : list) {
        TqvPDPage& p = PageOf(page);
        // A page for which no media box is found is skipped silently, and it does not count as a
        // modification.
        if (p.GetMediabox()) {
            p.SetMediaBox(left, top, right, bottom);
            FModified = true;
        }
    }
}

void TqvCustomPDFDocument::SetPageTransitionEffect(const AnsiString& PageRange, float Duration,
                                                   qvCstPDFDoc::TqvTransitionEffect TransitionEffect)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    TqvPageNumbers list;
    ParsePageRange(PageRange, GetPageCount(), list);
    const int ordinal = static_cast<int>(TransitionEffect);
    // The cast carries the number over, so both enumerations must agree on the values 1 to 16.
    // Anything else, such as 0 or 17, becomes teNone.
    const auto effect = ordinal >= 1 && ordinal <= 16 ? static_cast<TqvPDTransitionEffect>(ordinal) : teNone;
    for (int page : list)
        PageOf(page).SetPageTransitionEffect(Duration, effect);
    FModified = FModified || !list.empty();
}

void TqvCustomPDFDocument::MaskRect(int PageNo, const TRect& Rect, TColor Color)
{
    const auto lock = LockDocument();
    // Only pages of the document: a page number never sizes the redraw flags by itself.
    if (!FPDDoc || !FIsLoaded || PageNo < 1 || PageNo > GetPageCount())
        return;
    TqvPDPage& page = PageOf(PageNo);
    page.SetRenderMode(rmOverLay);
    const QColor color = ColorToQColor(Color);
    // QColor gives channels from 0 to 255, so narrowing them to a byte loses nothing.
    page.SetBrushColor(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                       static_cast<uint8_t>(color.blue()));
    page.Rectangle(ConvertToPoints(FMeasurementUnit, Rect.Left), ConvertToPoints(FMeasurementUnit, Rect.Top),
                   ConvertToPoints(FMeasurementUnit, Rect.Right), ConvertToPoints(FMeasurementUnit, Rect.Bottom));
    page.FillPath();
    // The page is flagged before the notification goes out, so whoever handles the message finds
    // the flag already set.
    MarkPageChanged(PageNo);
    Notify(WM_PDFDOC_CHANGED);
}

// A page number out of range throws, while a missing document, another kind of picture or a null
// image is ignored without a word. The page is checked first, so a bad number throws even with an
// unusable picture.
void TqvCustomPDFDocument::AddThumbnail(int Page, const TqvPicture& Image)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    if (Page < 1 || Page > FPDDoc->GetPageCount())
        throw EInvalidPageError::Number(Page);
    if ((Image.Kind != TqvPicture::pkBitmap && Image.Kind != TqvPicture::pkJPEG) || Image.Image.isNull())
        return;
    // The page takes packed rows of RGB from the top, three bytes a pixel.
    const QImage rgb = Image.Image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const size_t row = static_cast<size_t>(width) * 3;
    Bytes samples(row * static_cast<size_t>(height));
    // QImage pads each scan line to a multiple of four bytes, so the rows are copied one by one
    // without the padding. At a width of 5, a scan line takes 16 bytes and the packed row 15.
    for (int y = 0; y < height; ++y)
        std::copy_n(rgb.constScanLine(y), row, samples.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)));
    TMemoryStream data(std::move(samples));
    // The stream is local and ends with this method, so the page must have taken what it needs by
    // the time the call returns.
    if (PageOf(Page).AddThumbnail(&data, width, height))
        FModified = true;
}

// Image 0 goes to page 1, and an unusable picture still uses up its page, so later ones do not
// shift. With four images for three pages, the first three are handled before the fourth throws.
// The lock is taken anew for each image, not held across the loop.
void TqvCustomPDFDocument::AddThumbnail(const std::vector<TqvPicture>& Images)
{
    for (size_t i = 0; i < Images.size(); ++i)
        AddThumbnail(static_cast<int>(i) + 1, Images[i]);
}

// The built-in names are replaced first, whatever their case, and what remains between <% and %>
// is then offered to OnCalcVariables. Without a handler, unknown placeholders stay in the text as
// written.
WideString TqvCustomPDFDocument::ExpandTextVariables(const WideString& Text, int PageNo)
{
    if (Text.empty())
        return Text;
    const QLocale locale = QLocale::system();
    // Date and time are read once, so the short and long forms in one text agree.
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    WideString result = Text;
    result = ReplaceAllIgnoreCase(result, u"<%PageNo%>", Decimal(PageNo));
    result = ReplaceAllIgnoreCase(result, u"<%TotPage%>", Decimal(GetPageCount()));
    result = ReplaceAllIgnoreCase(result, u"<%ShortDate%>", FromQt(locale.toString(date, QLocale::ShortFormat)));
    result = ReplaceAllIgnoreCase(result, u"<%ShortTime%>", FromQt(locale.toString(time, QLocale::ShortFormat)));
    result = ReplaceAllIgnoreCase(result, u"<%LongDate%>", FromQt(locale.toString(date, QLocale::LongFormat)));
    result = ReplaceAllIgnoreCase(result, u"<%LongTime%>", FromQt(locale.toString(time, QLocale::LongFormat)));
    if (!OnCalcVariables)
        return result;
    // One pass from left to right: a value is never scanned again, so a value holding its own
    // placeholder stays as it is however often that placeholder occurs; each name is asked once.
    std::map<WideString, WideString> asked;
    WideString out;
    size_t from = 0;
    while (from < result.size()) {
        const size_t open = result.find(u"<%", from);
        // The search starts behind the opening mark, so in "<%>" the percent sign cannot serve
        // both marks.
        const size_t close = open == WideString::npos ? WideString::npos : result.find(u"%>", open + 2);
        // Without a closing mark from here on, no later placeholder can be complete either, so the
        // rest is copied as plain text after the loop.
        if (close == WideString::npos)
            break;
        const size_t inner = result.find(u"<%", open + 2);
        const WideString name = result.substr(open + 2, close - open - 2);
        // Another opening mark before the closing one makes the first plain text. In "<%a<%b%>"
        // the first "<%" is copied and the scan goes on behind it, so "a" is kept and only b is
        // asked for.
        if (inner != WideString::npos && inner < close) {
            out.append(result, from, open + 2 - from);
            from = open + 2;
            continue;
        }
        // An empty name, as in "<%%>", and these two exact spellings are copied through without
        // raising the event.
        if (name.empty() || name == u"PageNo" || name == u"TotPage") {
            out.append(result, from, close + 2 - from);
            from = close + 2;
            continue;
        }
        // Upper case makes "Total" and "TOTAL" one entry. The handler sees the spelling that comes
        // first, and its answer serves for both.
        const WideString key = QString::fromStdU16String(name).toUpper().toStdU16String();
        auto known = asked.find(key);
        if (known == asked.end()) {
            // The value starts out empty, so a handler that does not know the name makes the
            // placeholder vanish from the text.
            WideString value;
            OnCalcVariables(this, name, value, PageNo);
            known = asked.emplace(key, std::move(value)).first;
        }
        out.append(result, from, open - from);
        out += known->second;
        from = close + 2;
    }
    // Adds whatever follows the last placeholder, or the whole text if there was none. The start
    // is capped at the length because append throws for a position beyond the end.
    out.append(result, std::min(from, result.size()), WideString::npos);
    return out;
}

// When no font data is found, or it is empty, the stream keeps its former content and position, so
// a caller has to tell that case apart by itself. Otherwise the content is replaced and the
// position set to the start for reading.
void TqvCustomPDFDocument::GetFontFileData(const QFont& Font, TMemoryStream& Stream)
{
    const auto data = GetFontData(Font.family().toStdString(), Font.bold(), Font.italic());
    if (!data || data->Data.empty())
        return;
    Stream.Data() = data->Data;
    Stream.SetPosition(0);
}

} // namespace qv
