// The document components' unit: the shared types every component operation uses (measurement
// units, page ranges), the records the document component carries (document information, e-mail
// settings, viewer preferences), and the components themselves.
#pragma once

#include <memory>
#include <vector>

#include "components/qvPDFUtils.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDDocInfo;
class TqvPDDocument;
class TqvPDViewerPref;

// ---- Measurement units ----

// In the order of the unit factor table of qvPDFUtils.
enum TqvMeasurementUnit { muPixels, muPoints, muInches, muMM, muTwips };

// Pixels given to the components are read at a fixed 96 per inch.
double ConvertToPoints(TqvMeasurementUnit Unit, double Value);
// Pixels handed back are at the screen resolution.
double ConvertFromPoints(TqvMeasurementUnit Unit, double Value);

// ---- Page ranges ----

// 1-based page numbers in the order a range text names them, duplicates kept.
using TqvPageNumbers = std::vector<int>;

class EInvalidPageError : public EPDFException {
public:
    static constexpr const char* kInvalidPageRange = "Invalid page range (%s)";
    static constexpr const char* kInvalidPageNumber = "Invalid page number (%d)";

    explicit EInvalidPageError(const std::string& Message) : EPDFException(Message) {}
    static EInvalidPageError Range(const AnsiString& Text);
    static EInvalidPageError Number(int Page);
};

// Most page numbers one range text may yield; more raises "Invalid page range" for the entry that
// would pass it, before anything of that entry is added.
constexpr size_t kMaxPageRangeNumbers = size_t(1) << 24;

// "1,3,5-12": entries split by commas and blanks (double quotes group), "a-b" a range with the
// ends defaulting to 1 and PageCount, anything else a single page. An empty text means every
// page. Pages becomes the list; a text that names nothing, or raises, leaves it untouched.
void ParsePageRange(const AnsiString& PageRange, int PageCount, TqvPageNumbers& Pages);

// ---- Document records ----

// The document information as text. Bound to a facade and reaching its information object at
// every access, so a reload of the facade never leaves it pointing at a freed object; without a
// document reads are empty and writes do nothing.
class TqvPDFInfo : public TqvObject {
public:
    explicit TqvPDFInfo(TqvPDDocument* ADocument = nullptr) : FDocument(ADocument) {}

    WideString GetTitle();
    WideString GetAuthor();
    WideString GetSubject();
    WideString GetKeywords();
    WideString GetCreator();
    WideString GetProducer();
    WideString GetCreationDate();
    WideString GetModDate();
    // Stored as UTF-16 hex strings.
    void SetTitle(const WideString& Value);
    void SetAuthor(const WideString& Value);
    void SetSubject(const WideString& Value);
    void SetKeywords(const WideString& Value);
    void SetCreator(const WideString& Value);
    // Stored as a literal string.
    void SetProducer(const WideString& Value);
    // The text unchanged, as a literal string; no date syntax is imposed.
    void SetCreationDate(const WideString& Value);
    void SetModDate(const WideString& Value);

    // The document's XMP packet as text; empty without one.
    WideString GetXMLMetaData();

private:
    TqvPDDocInfo* Info() const;

    TqvPDDocument* FDocument;
};

using TqvStrings = std::vector<WideString>;

// E-mail settings the component carries and its settings dialog edits; nothing sends mail.
class TqvEMailInfo : public TqvObject {
public:
    TqvEMailInfo() = default;

    // Copies every field, the lists by content. Anything but a TqvEMailInfo raises
    // EConvertError and leaves the record as it was.
    void Assign(const TqvObject* Source);
    std::unique_ptr<TqvEMailInfo> Clone() const;

    // The lists are read as the record's own; writing copies the given contents.
    TqvStrings& GetAttachments() { return FAttachments; }
    void SetAttachments(const TqvStrings& Value) { FAttachments = Value; }
    TqvStrings& GetBody() { return FBody; }
    void SetBody(const TqvStrings& Value) { FBody = Value; }
    TqvStrings& GetRecipientList() { return FRecipientList; }
    void SetRecipientList(const TqvStrings& Value) { FRecipientList = Value; }
    TqvStrings& GetCCList() { return FCCList; }
    void SetCCList(const TqvStrings& Value) { FCCList = Value; }
    TqvStrings& GetBCCList() { return FBCCList; }
    void SetBCCList(const TqvStrings& Value) { FBCCList = Value; }

    WideString GetReceiptRecipient() const { return FReceiptRecipient; }
    void SetReceiptRecipient(const WideString& Value) { FReceiptRecipient = Value; }
    WideString GetReplyTo() const { return FReplyTo; }
    void SetReplyTo(const WideString& Value) { FReplyTo = Value; }
    WideString GetHost() const { return FHost; }
    void SetHost(const WideString& Value) { FHost = Value; }
    WideString GetUserID() const { return FUserID; }
    void SetUserID(const WideString& Value) { FUserID = Value; }
    WideString GetPassword() const { return FPassword; }
    void SetPassword(const WideString& Value) { FPassword = Value; }
    bool GetAuthenticationRequired() const { return FAuthenticationRequired; }
    void SetAuthenticationRequired(bool Value) { FAuthenticationRequired = Value; }
    double GetDate() const { return FDate; }
    void SetDate(double Value) { FDate = Value; }
    WideString GetFromAddress() const { return FFromAddress; }
    void SetFromAddress(const WideString& Value) { FFromAddress = Value; }
    WideString GetFromName() const { return FFromName; }
    void SetFromName(const WideString& Value) { FFromName = Value; }
    WideString GetSubject() const { return FSubject; }
    void SetSubject(const WideString& Value) { FSubject = Value; }
    int GetPort() const { return FPort; }
    void SetPort(int Value) { FPort = Value; }

private:
    WideString FHost;
    WideString FUserID;
    WideString FPassword;
    TqvStrings FAttachments;
    TqvStrings FBody;
    double FDate = 0.0;
    WideString FFromAddress;
    WideString FFromName;
    WideString FReplyTo;
    WideString FSubject;
    TqvStrings FRecipientList;
    WideString FReceiptRecipient;
    TqvStrings FCCList;
    TqvStrings FBCCList;
    bool FAuthenticationRequired = false;
    int FPort = 25;
};

// The catalog's viewer preferences. Bound to a facade and reaching them at every access (see
// TqvPDFInfo); an unbound record reads false and ignores writes.
class TqvPDFViewerPreferences : public TqvObject {
public:
    TqvPDFViewerPreferences() = default;
    explicit TqvPDFViewerPreferences(TqvPDDocument* Doc) : FDocument(Doc) {}

    // Bound to the same document: writing through either changes it.
    std::unique_ptr<TqvPDFViewerPreferences> Clone() const;

    bool GetHideToolbar();
    void SetHideToolbar(bool Value);
    bool GetHideMenubar();
    void SetHideMenubar(bool Value);
    bool GetHideWindowUI();
    void SetHideWindowUI(bool Value);
    bool GetFitWindow();
    void SetFitWindow(bool Value);
    bool GetCenterWindow();
    void SetCenterWindow(bool Value);
    bool GetDisplayDocTitle();
    void SetDisplayDocTitle(bool Value);

private:
    TqvPDViewerPref* Prefs() const;

    TqvPDDocument* FDocument = nullptr;
};

} // namespace qv
