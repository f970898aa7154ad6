// The document information dictionary (the trailer's /Info) read and written as text, and the
// document's XMP metadata packet as text. Making it stamps the producer entry.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDBaseObject;
class TqvPDDictionary;
class TqvPDElement;
class TqvPDElementDoc;

enum TqvPDCustomInfoSchema { scAdobePDF, scBasic, scDublinCore, scJobTicket, scRightsManagement, scPagedText };

class TqvPDDocInfo : public TqvObject {
public:
    static constexpr const char* kProducer = "Brelvane Quorvel 5.0.0.779";

    // Takes the information dictionary from the document of the catalog's dictionary (the
    // core makes one when the file has none), reads the producer, then stamps ours.
    TqvPDDocInfo(TqvPDElementDoc* AParentDoc, TqvPDElement* ACatalog);

    // Entries as text: strings starting FE FF are UTF-16BE, others PDFDocEncoding.
    WideString GetAuthor();
    WideString GetCreator();
    WideString GetKeyword();
    WideString GetSubject();
    WideString GetTitle();
    WideString GetProducer();
    // "day/month/year hour:minute:second", numbers without padding; the time zone is not read.
    WideString GetCreateDate();
    WideString GetModeDate();

    // Value is hex text (such as WideToUTF16Hex makes); the entry becomes a hex string of
    // those digits. Text that is not hex digits is written as UTF-16 hex of the text itself.
    void SetAuthor(const WideString& Value);
    void SetCreator(const WideString& Value);
    void SetKeyword(const WideString& Value);
    void SetSubject(const WideString& Value);
    void SetTitle(const WideString& Value);
    // Value is the date text, written as a literal string.
    void SetCreateDate(const WideString& Value);
    void SetModeDate(const WideString& Value);
    // A literal string; text PDFDocEncoding cannot hold goes as UTF-16 with byte-order mark.
    void SetProducer(const WideString& Value);

    // "Author", "Subject", "Producer", "Title", "Creator", "Keywords", "ModDate",
    // "CreationDate"; any other key leaves Value as it was.
    void GetInfo(const AnsiString& InfoKey, WideString& Value);
    // The same keys; any other key does nothing.
    void SetDocInfo(const AnsiString& InfoKey, const WideString& Value);

    // The document's XMP packet (UTF-8) as text.
    WideString GetXMLMetaData();
    void AddCustomPDMetadata(const WideString&, const WideString&, TqvPDCustomInfoSchema) {}
    void SetXMPMetadataArrayItem(const WideString&, const WideString&, const WideString&, int, const WideString&) {}
    int CountXMPMetadataArrayItems(const WideString&, const WideString&) { return 0; }
    WideString GetXMPMetadataArrayItem(const WideString&, const WideString&, int) { return {}; }

    TqvPDBaseObject* GetInfoObject() const { return FPDFInfoObj; }

private:
    TqvPDDictionary* InfoDict() const;
    WideString ReadText(const char* AKey, WideString& ACache);
    WideString ReadDate(const char* AKey, WideString& ACache);
    void WriteHex(const char* AKey, const WideString& Value, WideString& ACache);
    void WriteLiteral(const char* AKey, const WideString& Value, WideString& ACache);

    TqvPDElementDoc* FParentDoc;
    TqvPDElement* FCatalog;
    // Borrowed from the document core.
    TqvPDBaseObject* FPDFInfoObj = nullptr;
    WideString FAuthor;
    WideString FCreateDate;
    WideString FCreator;
    WideString FModDate;
    WideString FProducer;
    WideString FSubject;
    WideString FTitle;
    WideString FKeyword;
};

} // namespace qv
