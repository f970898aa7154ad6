/*
 * Turns pages into lines of text, returned as string lists or written to a file. Each route ends
 * in ReadPageText, which displays one page on a text export device that fills the caller's list.
 * The callers take the document lock and settle the page range first, then go page by page; saving
 * also gathers the encoded bytes in one buffer before committing them.
 */
#include "components/qvExPDFDoc.h"

#include "graphics/PDTextExportDev.h"

namespace qv {

void TqvExPDFDocument::ReadPageText(int PageNo, bool WysiwygSpacing, bool TrimSpaces, TqvWideStringList& Lines)
{
    // The device holds a pointer to Lines, so the list must outlive the display call.
    TqvTextExport device(&Lines, WysiwygSpacing);
    device.SetTrimSpaces(TrimSpaces);
    DisplayPageOn(device, PageNo);
}

std::unique_ptr<TqvWideStringList> TqvExPDFDocument::ExtractTextFromPage(int PageNo, bool WysiwygSpacing)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return nullptr;
    auto lines = std::make_unique<TqvWideStringList>(true);
    ReadPageText(PageNo, WysiwygSpacing, false, *lines);
    return lines;
}

std::unique_ptr<TqvWideStringList> TqvExPDFDocument::ExtractText(const AnsiString& FromPages, bool WysiwygSpacing,
                                                                 bool PageBreak)
{
    const auto lock = LockDocument();
    TqvPageNumbers pages;
    ParsePageRange(FromPages, GetPageCount(), pages);
    auto result = std::make_unique<TqvWideStringList>(true);
    for (int page : pages) {
        TqvWideStringList lines(true);
        ReadPageText(page, WysiwygSpacing, false, lines);
        for (int64_t i = 0; i < lines.GetCount(); ++i)
            result->Add(lines.GetString(i));
        // The form feed is an entry of its own and also follows the last page: three pages give
        // three of them.
        if (PageBreak)
            result->Add(WideString(1, u'\f'));
    }
    return result;
}

std::unique_ptr<TqvWideStringList> TqvExPDFDocument::ExtractText(int FromPage, int ToPage, bool WysiwygSpacing,
                                                                 bool PageBreak)
{
    if (!GetPDDocument() || !GetIsLoaded())
        return nullptr;
    // Pages 2 and 5 become "2-5", so numbers obey the same range rules as text.
    return ExtractText(std::to_string(FromPage) + "-" + std::to_string(ToPage), WysiwygSpacing, PageBreak);
}

std::unique_ptr<TqvWideStringList> TqvExPDFDocument::ExtractText(const AnsiString& APageRange, bool PageBreak)
{
    return ExtractText(APageRange, true, PageBreak);
}

namespace {

// Lines as the string list writes them: UTF-16LE, CR LF after each.
void AppendLines(const TqvWideStringList& Lines, Bytes& Out)
{
    for (int64_t i = 0; i < Lines.GetCount(); ++i) {
        for (char16_t c : Lines.GetString(i) + u"\r\n") {
            // Low byte first: U+20AC is written as AC 20. A surrogate pair goes out as its two
            // units in order.
            Out.push_back(static_cast<uint8_t>(c & 0xFF));
            Out.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
}

} // namespace

void TqvExPDFDocument::SaveAsText(const AnsiString& FileName, const AnsiString& APageRange, bool PageBreak,
                                  bool ATrimSpaces)
{
    const auto lock = LockDocument();
    TqvPageNumbers pages;
    ParsePageRange(APageRange, GetPageCount(), pages);
    // Leaving before the file is opened keeps an existing file untouched when no document is
    // loaded.
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    RefuseHeldFile(FileName);
    TqvSafeFile out;
    if (!out.Open(FileName))
        throw EFileOpenError();
    Bytes data;
    // Each page is appended once; a page that fails leaves the ones before it in the file.
    try {
        for (int page : pages) {
            TqvWideStringList lines(true);
            if (PageBreak) {
                const std::string number = std::to_string(page);
                // The heading goes in before the page is read, so the page's lines follow it.
                lines.Add(u"Page " + WideString(number.begin(), number.end()));
            }
            ReadPageText(page, true, ATrimSpaces, lines);
            AppendLines(lines, data);
        }
    } catch (...) {
        // A failed commit is swallowed here so that the caller gets the page's own error.
        try {
            out.Commit(data.data(), data.size());
        } catch (const std::exception&) {
        }
        throw;
    }
    out.Commit(data.data(), data.size());
}

} // namespace qv
