// The document components' unit: the shared types every component operation uses (measurement
// units, page ranges), the records the document component carries (document information, e-mail
// settings, viewer preferences), and the components themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QDialog>

#include "components/qvPDFClasses.h"
#include "components/qvPDFUtils.h"
#include "core/PDTypes.h"
#include "core/qvCrypt.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"

namespace pugi {
class xml_document;
}

namespace qv {

class TqvPDDocInfo;
class TqvPDDocument;
class TqvPDExportDevice;
class TqvPDFormField;
class TqvPDPage;
class TqvPDViewerPref;

// ---- Measurement units ----

// In the order of the unit factor table of qvPDFUtils.
enum TqvMeasurementUnit { muPixels, muPoints, muInches, muMM, muTwips };

// Pixels are screen pixels at ScreenDPI both ways, so the two are inverse at any resolution.
double ConvertToPoints(TqvMeasurementUnit Unit, double Value);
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

// "1,3,5-12": entries split by commas and blanks (double quotes group; blanks beside a hyphen stay
// in the range), "a-b" a range with the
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

// ---- The document component ----

// Messages to linked controls; no 0xBF34 exists.
constexpr uint32_t WM_PDFDOC_LOADED = 0xBF32;
constexpr uint32_t WM_PDFDOC_CLOSED = 0xBF33;
constexpr uint32_t WM_PDFDOC_CHANGED = 0xBF35;

class TqvCustomPDFDocument;

// A control that follows a document component's life cycle. Called synchronously; a control may
// unregister itself (or another) while it handles a message.
class TqvLinkedControl {
public:
    virtual ~TqvLinkedControl() = default;
    virtual void OnDocumentMessage(uint32_t Msg, TqvCustomPDFDocument* Doc) = 0;
};

enum TqvPDFVersion { pvPDF10, pvPDF11, pvPDF12, pvPDF13, pvPDF14, pvPDF15, pvPDF16, pvPDF17 };

// Their values share names with the facade's and the model's enumerations.
namespace qvCstPDFDoc {
enum TqvPageLayout {
    plNone, plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight, plTwoPageLeft, plTwoPageRight
};
enum TqvPageMode { pmNone, pmUseOutlines, pmUseThumbs, pmFullScreen, pmUseAttachments, pmUseOC };
enum TqvPDFFormFieldType { ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftChoice, ftListBox, ftComboBox };
} // namespace qvCstPDFDoc

enum TqvMergeOption : uint8_t { moIncludeOutlines, moIncludeFormFields, moRenameLikeNameFields };
enum TqvNeedAppearanceState { naEnable, naDisable, naNoChange };
enum TqvCompressionFilter { cfFlate, cfRunLength };
enum class TqvCompressionLevel { clNone, clFastest, clDefault, clMax };
enum TqvRotationAngle { ra0, raCW90, raCW180, raCW270, raACW90, raACW180, raACW270 };

class EFileNotFound : public EPDFException {
public:
    EFileNotFound() : EPDFException("File Not Found") {}
};

// A save target that cannot be made, or that is the file the document reads.
class EFileOpenError : public EPDFException {
public:
    EFileOpenError() : EPDFException("Could not create file") {}
};

// A settings dialog the component shows before a save; PDFDoc is set while it is shown.
class TqvBaseDlg : public QDialog {
public:
    explicit TqvBaseDlg(QWidget* Parent = nullptr) : QDialog(Parent) {}
    TqvCustomPDFDocument* GetPDFDoc() const { return FPDFDoc; }
    void SetPDFDoc(TqvCustomPDFDocument* Value) { FPDFDoc = Value; }

private:
    TqvCustomPDFDocument* FPDFDoc = nullptr;
};

using TqvNotifyEvent = std::function<void(TqvObject* Sender)>;
// Password comes in as the one that failed and goes out as the next to try; Continue false stops;
// Tries counts the prompts already made in this load.
using TqvPasswordEvent = std::function<void(TqvObject* Sender, AnsiString& Password, bool& Continue, int Tries)>;
using TqvStatusMessageEvent = std::function<void(TqvObject* Sender, const AnsiString& StatMsg)>;
using TqvProgressEvent = std::function<void(TqvObject* Sender, int Percentage)>;
using TqvWarningEvent = std::function<void(TqvObject* Sender, const AnsiString& Warning)>;
using TqvOnSavingEvent = std::function<void(TqvObject* Sender, AnsiString& FileName, bool& Continue, bool& Skip)>;

// The non-visual component through which the application and the controls use one document: it
// loads with password prompts, saves safely, answers document properties and page geometry, and
// tells its linked controls about loads, closes and changes.
class TqvCustomPDFDocument : public TqvPDFBaseComponent {
public:
    static constexpr uint32_t kHashSeed = 0x9747B28C;
    static constexpr const char* kSavingFile = "Saving File %s";
    static constexpr const char* kSaveComplete = "Save Complete";

    TqvCustomPDFDocument();
    ~TqvCustomPDFDocument() override;
    TqvCustomPDFDocument(const TqvCustomPDFDocument&) = delete;
    TqvCustomPDFDocument& operator=(const TqvCustomPDFDocument&) = delete;

    // ---- Life cycle and linked controls ----

    // Drops the loaded document (no message).
    virtual void Reset();
    // The same control twice hears every message twice.
    void RegisterLinkedControl(TqvLinkedControl* AControl);
    // Removes its first entry; std::out_of_range when it is not registered.
    void UnRegisterLinkedControl(TqvLinkedControl* AControl);
    // MurmurHash2 of the loaded bytes, cached until Reset; 0 without a document.
    uint32_t GetDocumentHash();

    // ---- Loading ----

    // Opens the file read-only and keeps it open while the document is loaded. EFileNotFound
    // when there is none. False when the password handler stopped the load.
    bool LoadFromFile(const AnsiString& FileName, const AnsiString& Password = AnsiString());
    // Copies the whole stream (from its first byte) and never reads it again.
    bool LoadFromStream(TStream& Stream, const AnsiString& Password = AnsiString());

    // ---- Saving ----

    // The output goes to a temporary file beside FileName, renamed over it when complete.
    // EFileOpenError when it cannot be made or names the loaded file (nothing changes then).
    void SaveToFile(const AnsiString& FileName, bool aIncremental, bool AutoReload);
    void SaveToFile(const AnsiString& FileName, TqvNeedAppearanceState NeedAppearance);
    // Writes at the stream's position; the stream is not rewound or closed.
    void SaveToStream(TStream& Stream, bool aIncremental);
    void SaveToStream(TStream& Stream, TqvNeedAppearanceState NeedAppearance);
    // A full save back over the loaded file (or the component's own copy of a loaded stream).
    // The file is replaced only by the complete output; on failure file and document stay.
    void SaveChanges(bool AutoReload);
    void CompressDocument(TqvCompressionFilter, TqvCompressionLevel) {}
    void DecompressDocument() {}
    // A custom dialog shown in place of the standard one (not owned); nullptr for the standard.
    void SetSetupDialog(TqvBaseDlg* Dialog) { FSetupDialog = Dialog; }
    // QDialog::Accepted or QDialog::Rejected.
    int ShowSaveSettingsDialog();

    // ---- Document properties ----

    int GetPageCount();
    bool GetIsOwner();
    TqvPDFVersion GetPDFVersion();
    void SetPDFVersion(TqvPDFVersion Value);
    qvCstPDFDoc::TqvPageMode GetPageMode();
    void SetPageMode(qvCstPDFDoc::TqvPageMode Value);
    qvCstPDFDoc::TqvPageLayout GetPageLayout();
    void SetPageLayout(qvCstPDFDoc::TqvPageLayout Value);
    AnsiString GetCMapPath();
    void SetCMapPath(const AnsiString& Value);
    // nullptr without a facade; owned by the component until Reset.
    TqvPDFInfo* GetDocInfo();
    TqvPDFViewerPreferences* GetViewerPreferences();
    WideString GetXMLMetaData();
    // The caller's; EPDFException "Unable to Load XML Document." without a readable packet.
    std::unique_ptr<pugi::xml_document> GetMetaDataXMLDocument();

    // ---- Form fields by number (from 1 over all pages) and by name ----

    int GetFormFieldCount();
    int GetFieldIndexOf(const WideString& FieldName);
    // Lines "name=value" in field order; nullptr without a facade.
    std::unique_ptr<TqvStrings> GetFormFieldValues();
    WideString GetFormFieldName(int) { return {}; }
    WideString GetFormFieldValue(int) { return {}; }
    WideString GetFormFieldValue(const WideString&) { return {}; }
    WideString GetFormFieldDescription(int) { return {}; }
    WideString GetFormFieldDescription(const WideString&) { return {}; }
    TqvStrings* GetFormFieldAllowedValues(int) { return nullptr; }
    TqvStrings* GetFormFieldAllowedValues(const WideString&) { return nullptr; }
    void SetFormFieldValue(int, const WideString&) {}
    void SetFormFieldValue(const WideString&, const WideString&) {}
    void SetFormFieldReadOnly(int, bool) {}
    void SetFormFieldReadOnly(const WideString&, bool) {}
    void RenameFormField(int, const AnsiString&) {}
    void RenameFormField(const WideString&, const AnsiString&) {}
    // From the model field; ftText and false for a number or name that names no field.
    qvCstPDFDoc::TqvPDFFormFieldType GetFormFieldType(int FieldNo);
    qvCstPDFDoc::TqvPDFFormFieldType GetFormFieldType(const WideString& FieldName);
    bool IsFormFieldReadOnly(int FieldNo);
    bool IsFormFieldReadOnly(const WideString& FieldName);

    // ---- Page geometry (pages from 1; EInvalidPageError outside the document) ----

    TqvRect GetPageCropBox(int PageNo, TqvMeasurementUnit MMUnit);
    TqvRect GetPageMediaBox(int PageNo);
    TqvRect GetPageMediaBox(TqvMeasurementUnit AMeasurementUnit, int PageNo);
    // -1 without a document.
    int GetPageRotate(int PageNo);
    // Width and height swapped for pages turned by 90 or 270 degrees.
    TqvPageSize GetPageSize(int PageNo, TqvMeasurementUnit MMUnit);

    // ---- Published properties ----

    bool GetIsLoaded() const { return FIsLoaded; }
    bool GetIsEncrypted() const { return FIsEncrypted; }
    AnsiString GetFileName() const { return FFilename; }
    // A non-empty name loads that file; an empty one only clears the name.
    void SetFileName(const AnsiString& Value);
    int64_t GetFileSize() const { return FFileSize; }
    AnsiString GetWorkFileName() const { return FWorkFilename; }
    void SetWorkFileName(const AnsiString& Value) { FWorkFilename = Value; }
    // The encryption of the next save. A document keeps its own encryption unless these are
    // changed after the load (or by the settings dialog) with Enabled set.
    TqvPDFEncryptionSettings& GetEncryption() { return FEncryption; }
    bool GetOpenAfterSave() const { return FOpenAfterSave; }
    void SetOpenAfterSave(bool Value) { FOpenAfterSave = Value; }
    uint8_t GetMergeOptions() const { return FMergeOptions; }
    void SetMergeOptions(uint8_t Value) { FMergeOptions = Value; }
    TqvMeasurementUnit GetMeasurementUnit() const { return FMeasurementUnit; }
    void SetMeasurementUnit(TqvMeasurementUnit Value) { FMeasurementUnit = Value; }
    bool GetEMailAfterSave() const { return FEmailAfterSave; }
    void SetEMailAfterSave(bool Value) { FEmailAfterSave = Value; }
    // Assigning copies into the component's own record.
    TqvEMailInfo& GetEMailInfo() { return FEmailInfo; }
    void SetEMailInfo(const TqvEMailInfo& Value) { FEmailInfo.Assign(&Value); }
    bool GetShowSetupDialog() const { return FShowSetupDialog; }
    void SetShowSetupDialog(bool Value) { FShowSetupDialog = Value; }
    // The settings dialog applies new encryption through this (see GetEncryption).
    void RequestNewEncryption() { FEncryptionRequested = true; }

    TqvNotifyEvent OnBeginRead;
    TqvNotifyEvent OnEndRead;
    TqvPasswordEvent OnPassword;
    TqvStatusMessageEvent OnStatusMessage;
    TqvProgressEvent OnIOProgress;
    TqvWarningEvent OnWarning;
    TqvOnSavingEvent OnSaving;

    // The facade; nullptr before the first load.
    TqvPDDocument* GetPDDocument() const { return FPDDoc.get(); }

    // The document is not safe for concurrent use: whoever uses it from another thread (the viewer's
    // rendering thread) holds this lock, and the component's own operations take it too. Recursive,
    // since operations call one another and event handlers call back in.
    std::recursive_timed_mutex& GetLock() const { return FLock; }
    // One flag per page number that the viewer clears after painting the page again.
    std::vector<bool> FNeedsRedraw;
    // Marks a page to be painted again from the document; the document then has unsaved changes.
    void MarkPageChanged(int PageNo);
    // Unsaved changes since the last load or save: pages recorded earlier may show it as it was.
    bool GetModified() const { return FModified; }

protected:
    [[nodiscard]] std::unique_lock<std::recursive_timed_mutex> LockDocument() const
    {
        return std::unique_lock<std::recursive_timed_mutex>(FLock);
    }
    void Notify(uint32_t Msg);
    TqvPDDocument& Facade();
    // The loaded page; EInvalidPageError outside 1..PageCount.
    TqvPDPage& PageOf(int PageNo);
    // Runs the page's content through a device at 72 dpi over the media box, unrotated, without
    // crop clipping, printing or annotations.
    void DisplayPageOn(TqvPDExportDevice& Device, int PageNo);

private:
    bool LoadOwnStream(const AnsiString& Password);
    void FirePasswordEvent(bool Prompt);
    // Whether the next save writes new encryption rather than the document's own.
    bool NewEncryptionRequested() const;
    void CopyEncryptionToPermissions();
    void ReadPermissionsAfterLoad();
    void FireStatus(const AnsiString& Text);
    // Runs the dialog, hands the permissions to the facade and writes into Stream. False when the
    // dialog was cancelled (nothing written).
    bool InternalSave(TStream& Stream, bool Incremental);
    // After a failed write: the document again from Data (the saved bytes or, when those are
    // not whole, the loaded ones), without events or messages.
    void Restore(std::unique_ptr<TMemoryStream> Saved);
    // Writes the saved bytes over the target; on failure restores the document from them.
    void CommitOrRestore(TqvSafeFile& Out, std::unique_ptr<TMemoryStream> Data);
    // The password the written document opens with.
    AnsiString PasswordForReload() const;
    void ResetFormFieldState() { FFormFieldCount = 0; }
    TqvPDFormField* FieldByNumber(int FieldNo);
    TqvPDFormField* FieldByName(const WideString& FieldName);

    mutable std::recursive_timed_mutex FLock;
    std::unique_ptr<TqvPDDocument> FPDDoc;
    bool FAutoReload = false;
    std::vector<TqvLinkedControl*> FLinkedControls;
    int FNotifyDepth = 0;
    uint32_t FHash = 0;
    std::unique_ptr<TqvPDFInfo> FPDFInfo;
    std::unique_ptr<TqvPDFViewerPreferences> FViewerPref;
    bool FOpenAfterSave = false;
    uint8_t FMergeOptions = 0;
    TqvMeasurementUnit FMeasurementUnit = muPixels;
    AnsiString FFilename;
    AnsiString FWorkFilename;
    bool FIsEncrypted = false;
    bool FIsLoaded = false;
    bool FModified = false;
    int64_t FFileSize = 0;
    TqvPDFEncryptionSettings FEncryption;
    // The encryption settings as the last load left them.
    TqvPDFEncryptionSettings FLoadedEncryption;
    bool FEncryptionRequested = false;
    TqvEMailInfo FEmailInfo;
    bool FEmailAfterSave = false;
    int FFormFieldCount = 0;
    TqvBaseDlg* FSetupDialog = nullptr;
    bool FShowSetupDialog = false;
    TqvPDPermissions FPermissions;
    AnsiString FPassword;
    int FTries = 0;
    bool FContinue = true;
    // The bytes the document was read from (a file is read into memory) and, for a file, the
    // open file with its identity.
    std::unique_ptr<TMemoryStream> FStream;
    std::unique_ptr<TFileStream> FFile;
    TqvFileId FFileId;
    bool FLoadedFromFile = false;
    AnsiString FOutputFilename;
    // This component's share of the drawing caches.
    uint32_t FgdiplusInitToken = 0;
};

} // namespace qv
