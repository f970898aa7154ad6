// The extended document component: text extraction of pages as lines, in memory or into a file;
// operations beyond pages (XMP properties, blank pages, attachments, fonts, FDF export, stitching)
// and marked-up text written onto pages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "core/qvWidestrings.h"
#include "platform/base/Shaper.h"

namespace qv {

// Around an existing action it does not own (a form field's first action).
class THackqvPDFAction : public TqvPDFAction {
public:
    explicit THackqvPDFAction(TqvPDAction* AAction) { SetAction(AAction, false); }
};

// ---- Custom XMP properties ----

// The schema of a custom property: its prefix and namespace.
struct TqvXMPSchema {
    const char* Prefix;
    const char* NamespaceURI;
};
// In the order of the custom information schemas: Adobe PDF, XMP Basic, Dublin Core, Basic Job
// Ticket, Rights Management, Paged-Text.
inline constexpr TqvXMPSchema kCustomInfoSchemas[6] = {
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},          {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},       {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"}, {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"}};

// A packet that is no XML.
class EXMLLoadError : public EPDFException {
public:
    static constexpr const char* kMessage = "Unable to Load XML Document.";
    EXMLLoadError() : EPDFException(kMessage) {}
};
// A property name that is no XML name (no prefix, no colon).
class EXMLNameError : public EPDFException {
public:
    explicit EXMLNameError(const std::string& Name) : EPDFException("Invalid XML name: " + Name) {}
};

// The packet a document without metadata starts from (seven lines ending in CR LF).
const AnsiString& DefaultXMPPacket();
// Packet (the default one when empty) with one more property Prefix:Name holding Value (UTF-8,
// escaped when written): inside an rdf:Description that declares the schema's namespace, else in
// a new description inside rdf:RDF. The xpacket wrapper stays and its bytes= counts the result.
// EXMLLoadError for a packet that is no XML or has no root, EXMLNameError for a bad name; the
// packet is then unchanged.
AnsiString XMPWithProperty(const AnsiString& Packet, const TqvXMPSchema& Schema, const std::string& Name,
                           const std::string& Value);

// ---- Tagged text ----

// The font a tagged text starts with: Arial 12 points, black, no style, ANSI character set.
PlatformFont TaggedTextBaseFont();
// Cuts marked-up text (<B> <I> <U> <S>, their closing tags, <FONT SIZE COLOR FACE CHARSET> and
// </FONT>, tag names in any letter case) into runs, each handed over with the font in effect;
// anything else, unknown tags included, is text. A tag or quoted value left open ends at the end
// of the text. A SIZE that is no integer raises EConvertError (runs before it are handed over).
using TqvTaggedRunEvent = std::function<void(const WideString& Run, const PlatformFont& Font)>;
void ScanTaggedText(const WideString& HTMLStr, const TqvTaggedRunEvent& OnRun);

// Answers the name an attachment is saved under: AFileName is the name the file carries.
using TqvChangeAttachmentNameEvent =
    std::function<void(TqvCustomPDFDocument* Sender, const AnsiString& AFileName, AnsiString& ANewFileName)>;

class TqvExPDFDocument : public TqvCustomPDFDocument {
public:
    // ---- Operations beyond pages (nothing, or an empty answer, without a loaded document) ----

    // The document's XMP packet replaced by the text (as UTF-8).
    void SetXMLMetadata(const WideString& AXMLMetaData);
    // One custom property added to the document's XMP packet (XMPWithProperty).
    void AddXMPProperty(const TqvXMPSchema& Schema, const std::string& Name, const std::string& Value);
    // Annotation AnnotIndex (0-based, the page's order) of page PageIndex.
    void RemoveAnnotation(int PageIndex, int AnnotIndex);
    // A page of the size (MeasurementUnit) that becomes page APageNumber; an empty component
    // first gets an empty document. Nothing for a number outside 1..PageCount + 1.
    void InsertBlankPageAt(int APageNumber, double PageWidth, double PageHeight);
    // The embedded files and then the files of every page's attachment annotations, each as a
    // new file inside the folder under its base name (OnAttachmentNameChange may answer
    // another); a name in use gets "_Copy" and the next number until it is free. Existing files
    // are never replaced; names that reduce to nothing ("", ".", "..", NUL, only separators) are
    // numbered. Answers the names written.
    std::vector<AnsiString> SaveFileAttachmentTo(const AnsiString& APathName);
    // The same files' bytes one after another.
    void SaveFileAttachmentTo(TStream& AStream);
    std::vector<AnsiString> GetEmbeddedFileNames();
    // Embeds the installed program of every used TrueType font the document only names (or of
    // the one of that name and style); answers how many were embedded.
    int EmbedUsedTrueTypeFonts();
    int EmbedUsedTrueTypeFonts(const AnsiString& AFontName, TFontStyles AFontStyles);
    // The form data as an FDF file; false when it could not be written.
    bool ExportFDFDataTo(const AnsiString& AFileName);
    void Stitch(int AStitchToPageNo, int AStitchFromPageNo);
    void StitchSideBySide(int AStitchToPageNo, int AStitchFromPageNo);
    // "NameWithoutBlanks=Name" per installed font family (a later duplicate replaces the
    // earlier); works without a document too.
    std::vector<std::string> GetSystemFontNameMap();

    TqvChangeAttachmentNameEvent OnAttachmentNameChange;

    // ---- Tagged text (ScanTaggedText) ----

    // Each run is a text watermark on every page of the range, on one line at (XPos, YPos)
    // (MeasurementUnit, top-left), each to the right of the one before. EInvalidPageError for a
    // bad range at the first run; the unit is the caller's again afterwards, whatever happens.
    virtual void TextOut(const WideString& HTMLStr, const AnsiString& PageRange, double XPos, double YPos);
    // On every page.
    virtual void TextOut(const WideString& HTMLStr, double XPos, double YPos);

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
