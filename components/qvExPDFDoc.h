// The extended document component: text extraction of pages as lines, in memory or into a file.
#pragma once

#include <memory>

#include "components/qvCstPDFDoc.h"
#include "core/qvWidestrings.h"

namespace qv {

// Around an existing action it does not own (a form field's first action).
class THackqvPDFAction : public TqvPDFAction {
public:
    explicit THackqvPDFAction(TqvPDAction* AAction) { SetAction(AAction, false); }
};

class TqvExPDFDocument : public TqvCustomPDFDocument {
public:
    // A page's lines, with the page's columns and spacing kept when WysiwygSpacing is set;
    // nullptr without a loaded document.
    std::unique_ptr<TqvWideStringList> ExtractTextFromPage(int PageNo, bool WysiwygSpacing);
    // The lines of every page of the range in range order; with PageBreak a form-feed entry
    // after each page. EInvalidPageError for a bad range.
    std::unique_ptr<TqvWideStringList> ExtractText(const AnsiString& FromPages, bool WysiwygSpacing, bool PageBreak);
    // nullptr without a loaded document.
    std::unique_ptr<TqvWideStringList> ExtractText(int FromPage, int ToPage, bool WysiwygSpacing, bool PageBreak);
    std::unique_ptr<TqvWideStringList> ExtractText(const AnsiString& APageRange, bool PageBreak);
    // UTF-16LE lines ending in CR LF, without a byte-order mark; with PageBreak each page is
    // headed by "Page N". Pages are appended as they are read; the file is replaced when all
    // are done, or holds the pages done before one that failed.
    void SaveAsText(const AnsiString& FileName, const AnsiString& APageRange, bool PageBreak, bool ATrimSpaces);

protected:
    // Appends the page's lines to Lines through a text export device.
    void ReadPageText(int PageNo, bool WysiwygSpacing, bool TrimSpaces, TqvWideStringList& Lines);
};

} // namespace qv
