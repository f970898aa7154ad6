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
#include <QImage>

class QFont;
class QTreeWidget;

#include "components/qvPDFClasses.h"
#include "components/qvPDFUtils.h"
#include "core/PDTypes.h"
#include "core/qvCrypt.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"

namespace pugi {
class xml_document;
}

namespace qv {

class TqvPDAction;
class TqvPDBookmark;
class TqvPDDestination;
class TqvPDDocInfo;
class TqvPDDocument;
class TqvPDExportDevice;
class TqvPDFormField;
class TqvPDPage;
class TqvPDViewerPref;
class TqvWatermarkTemplate;
class TqvTextWatermarkTemplate;
class TqvImageWatermarkTemplate;
class TqvLineWatermarkTemplate;
class TqvCurveWaterMarkTemplate;
class TqvRectangleWatermarkTemplate;
class TqvCircleWaterMarkTemplate;
class TqvEllipseWaterMarkTemplate;
class TqvPolygonWatermark;
class TqvWatermarkFontList;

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

enum TqvPDFVersion { pvPDF10, pvPDF11, pvPDF12, pvPDF13, pvPDF14, pvPDF15, pvPDF16, pvPDF17, pvPDF20 };

// Their values share names with the facade's and the model's enumerations.
namespace qvCstPDFDoc {
enum TqvPageLayout {
    plNone, plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight, plTwoPageLeft, plTwoPageRight
};
enum TqvPageMode { pmNone, pmUseOutlines, pmUseThumbs, pmFullScreen, pmUseAttachments, pmUseOC };
enum TqvPDFFormFieldType { ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftChoice, ftListBox, ftComboBox };
// In the order of the page model's effects.
enum TqvTransitionEffect : int {
    teNone, teSplitHorizontalInward, teSplitHorizontalOutward, teSplitVerticalInward, teSplitVerticalOutward,
    teBlindsHorizontal, teBlindsVertical, teBoxInward, teBoxOutward, teWipeLeftToRight, teWipeBottomToTop,
    teWipeRightToLeft, teWipeTopToBottom, teDissolve, teGlitterLeftToRight, teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight
};
// In the order of the model's launch kinds.
enum TqvLaunchActionType : int { atOpen, atPrint };
} // namespace qvCstPDFDoc

enum TqvMergeOption : uint8_t { moIncludeOutlines, moIncludeFormFields, moRenameLikeNameFields };
enum TqvNeedAppearanceState { naEnable, naDisable, naNoChange };
enum TqvCompressionFilter { cfFlate, cfRunLength };
enum class TqvCompressionLevel { clNone, clFastest, clDefault, clMax };
enum TqvRotationAngle { ra0, raCW90, raCW180, raCW270, raACW90, raACW180, raACW270 };
enum TqvOperation { opMerge, opAppend, opInsert, opExtract };

// The document every page copy into a component without a document starts from: one page without
// boxes, deleted right after loading (330 bytes).
const AnsiString& ComponentBlankDocument();

// A picture handed to AddThumbnail: the decoded image and the kind of picture it came from.
struct TqvPicture {
    enum TKind { pkBitmap, pkJPEG, pkOther };
    TKind Kind = pkBitmap;
    QImage Image;
};

// ---- Destinations, actions and outlines ----

enum TqvPDFDestinationType : int { dtXYZ, dtFit, dtFitH, dtFitV, dtFitR, dtFitB, dtFitBH, dtFitBV };
enum TqvBookmarkTraversalType { bttDepthFirst };
enum TqvBookmarkTraversalDepth { btdSiblingsOnly, btdChildrenOnly, btdFullSubTree };

// A destination with a 1-based page number; the page object is bound when it is written. The
// zoom of an XYZ destination is its rectangle's Right.
class TqvPDFDestination : public TqvObject {
public:
    TqvPDFDestination();
    TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType);
    TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double Left, double Top, double Zoom);
    TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double TopOrLeft);
    TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double Left, double Bottom, double Right,
                      double Top);
    ~TqvPDFDestination() override;
    TqvPDFDestination(const TqvPDFDestination&) = delete;
    TqvPDFDestination& operator=(const TqvPDFDestination&) = delete;

    // Frees an owned destination and views the given one without owning it.
    void SetPDDestination(TqvPDDestination* Destination);
    TqvPDDestination* GetPDDestination() const { return FDestination; }

    int GetPageNo() const { return FPageNo; }
    void SetPageNo(int Value) { FPageNo = Value; }
    // None and FitAll read as dtFit.
    TqvPDFDestinationType GetDestinationType() const;
    void SetDestinationType(TqvPDFDestinationType Value);
    double GetLeft() const;
    void SetLeft(double Value);
    double GetTop() const;
    void SetTop(double Value);
    double GetRight() const;
    void SetRight(double Value);
    double GetBottom() const;
    void SetBottom(double Value);
    double GetZoom() const { return GetRight(); }
    void SetZoom(double Value) { SetRight(Value); }

private:
    TqvPDDestination* FDestination = nullptr;
    std::unique_ptr<TqvPDDestination> FOwned;
    int FPageNo = 1;
};

// An action of the model, owned when the wrapper made it.
class TqvPDFAction : public TqvObject {
public:
    ~TqvPDFAction() override;
    // The owned model action handed over; the wrapper then views it without owning it. nullptr
    // when the wrapper owns none.
    std::unique_ptr<TqvPDAction> ReleaseAction();
    bool GetOwnsAction() const { return FOwned != nullptr; }
    TqvPDFAction(const TqvPDFAction&) = delete;
    TqvPDFAction& operator=(const TqvPDFAction&) = delete;

    bool GetIsCompositeAction() const { return FisComposite; }
    TqvPDAction* GetPDAction() const { return FAction; }
    // Views AAction, owning it when AOwned (an action owned before is freed).
    void SetAction(TqvPDAction* AAction, bool AOwned);

protected:
    TqvPDFAction();

    TqvPDAction* FAction = nullptr;
    bool FisComposite = false;

private:
    std::unique_ptr<TqvPDAction> FOwned;
};

class TqvPDFURIAction : public TqvPDFAction {
public:
    TqvPDFURIAction();
    // Empty over an action that is not a URI action (which a write leaves alone).
    AnsiString GetURI() const;
    void SetURI(const AnsiString& Value);
};

class TqvPDFGoToAction : public TqvPDFAction {
public:
    TqvPDFGoToAction();
    TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType);
    // dtFitH sets Top, dtFitV Left; other types ignore the coordinate.
    TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft);
    TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ABottom,
                     double ARight, double ATop);
    TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop, double AZoom);

    virtual int GetPageNo() const { return FPageNo; }
    virtual void SetPageNo(int Value) { FPageNo = Value; }
    // None and FitZoom read as dtXYZ, FitAll as dtFit.
    TqvPDFDestinationType GetDestinationType() const;
    void SetDestinationType(TqvPDFDestinationType Value);
    // The destination's sides; 0 and no change without a rectangle.
    double GetLeft() const;
    void SetLeft(double Value);
    double GetTop() const;
    void SetTop(double Value);
    double GetRight() const;
    void SetRight(double Value);
    double GetBottom() const;
    void SetBottom(double Value);
    double GetZoom() const { return GetRight(); }
    void SetZoom(double Value) { SetRight(Value); }

protected:
    // The wrappers of GoToR make a remote action instead.
    struct TRemote {};
    explicit TqvPDFGoToAction(TRemote);
    void Init(int APageNo, TqvPDFDestinationType ADestinationType);
    void Init(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft);
    void Init(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ABottom, double ARight,
              double ATop);
    void InitZoom(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop, double AZoom);

private:
    int FPageNo = 0;
};

class TqvPDFGoToRAction : public TqvPDFGoToAction {
public:
    TqvPDFGoToRAction();
    TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType);
    TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft);
    TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ABottom,
                      double ARight, double ATop);
    TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop, double AZoom);

    // 1-based; the remote action keeps it 0-based.
    int GetPageNo() const override { return FPageNo + 1; }
    void SetPageNo(int Value) override;
    AnsiString GetFileName() const;
    void SetFileName(const AnsiString& Value);
    bool GetOpenInNewWindow() const;
    void SetOpenInNewWindow(bool Value);

private:
    int FPageNo = 0;
};

class TqvPDFLaunchAction : public TqvPDFAction {
public:
    TqvPDFLaunchAction();
    AnsiString GetApplicationToLaunch() const;
    void SetApplicationToLaunch(const AnsiString& Value);
    AnsiString GetParameterToApplication() const;
    void SetParameterToApplication(const AnsiString& Value);
    bool GetOpenInNewWindow() const;
    void SetOpenInNewWindow(bool Value);
    qvCstPDFDoc::TqvLaunchActionType GetLaunchActionType() const;
    void SetLaunchActionType(qvCstPDFDoc::TqvLaunchActionType Value);
};

class TqvPDFJavaScriptAction : public TqvPDFAction {
public:
    TqvPDFJavaScriptAction();
    AnsiString GetJavaScript() const;
    void SetJavaScript(const AnsiString& Value);
};

class TqvBookmarkAttribute : public TqvObject {
public:
    TqvBookmarkAttribute() = default;
    TqvBookmarkAttribute(TFontStyles AFontStyle, TColor AOutlinecolor)
        : FFontStyles(AFontStyle), FOutlineColor(AOutlinecolor)
    {
    }
    TFontStyles GetFontStyles() const { return FFontStyles; }
    void SetFontStyles(TFontStyles Value) { FFontStyles = Value; }
    TColor GetOutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(TColor Value) { FOutlineColor = Value; }

private:
    TFontStyles FFontStyles;
    TColor FOutlineColor = 0;
};

class TqvCustomPDFDocument;
class TqvPDFOutline;

// The wrappers of an item's loaded children, in sibling order; the list owns them.
class TqvOutlineList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // nullptr out of range.
    TqvPDFOutline* Get(int Index) const;
    void Insert(int Index, std::unique_ptr<TqvPDFOutline> Item);
    // Frees the entry; out of range: nothing.
    void Delete(int Index);

private:
    std::vector<std::unique_ptr<TqvPDFOutline>> FItems;
};

// An outline item of the loaded document in component terms. Child wrappers are made lazily and
// kept in the parent's list at their sibling index.
class TqvPDFOutline : public TqvObject {
public:
    TqvPDFOutline(TqvCustomPDFDocument* ParentDoc, TqvPDFOutline* Parent);
    ~TqvPDFOutline() override;
    TqvPDFOutline(const TqvPDFOutline&) = delete;
    TqvPDFOutline& operator=(const TqvPDFOutline&) = delete;

    TqvPDBookmark* GetPDBookmark() const { return FPDBookmark; }
    void SetPDBookmark(TqvPDBookmark* Value) { FPDBookmark = Value; }

    TqvPDFOutline* GetParent() const { return FParent; }
    TqvPDFOutline* GetChild();
    TqvPDFOutline* GetLastChild();
    TqvPDFOutline* GetNext();
    TqvPDFOutline* GetPrev();
    WideString GetTitle() const;
    // Owned by this item; nullptr without a destination (or a go-to action with one).
    TqvPDFDestination* GetDestination();
    // Owned by this item; nullptr without an action of the five wrapped kinds.
    TqvPDFAction* GetAction();
    int GetBookmarkIndex() const;
    int GetLevel() const;

    // The new item's wrapper (kept in the child list), or nullptr. The destination, action and
    // attribute stay the caller's.
    TqvPDFOutline* AddChild(const WideString& Title, TqvPDFDestination* ADestination,
                            const TqvBookmarkAttribute& OutLineAttribute);
    TqvPDFOutline* AddChild(const WideString& Title, TqvPDFAction* AAction,
                            const TqvBookmarkAttribute& OutLineAttribute);
    TqvPDFOutline* AppendChild(const WideString& Title, TqvPDFDestination* ADestination,
                               const TqvBookmarkAttribute& OutLineAttribute)
    {
        return AddChild(Title, ADestination, OutLineAttribute);
    }
    TqvPDFOutline* AppendChild(const WideString& Title, TqvPDFAction* AAction,
                               const TqvBookmarkAttribute& OutLineAttribute)
    {
        return AddChild(Title, AAction, OutLineAttribute);
    }
    TqvPDFOutline* AddNext(const WideString& Title, TqvPDFDestination* ADestination,
                           const TqvBookmarkAttribute& OutLineAttribute);
    TqvPDFOutline* AddNext(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& OutLineAttribute);
    TqvPDFOutline* AddPrev(const WideString& Title, TqvPDFDestination* ADestination,
                           const TqvBookmarkAttribute& OutLineAttribute);
    TqvPDFOutline* AddPrev(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& OutLineAttribute);

    void Modify(const WideString& Title, TqvPDFDestination* ADestination, const TqvBookmarkAttribute& Attr);
    void Modify(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr);
    void ModifyNext(const WideString& Title, TqvPDFDestination* ADestination, const TqvBookmarkAttribute& Attr);
    void ModifyNext(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr);
    void ModifyPrev(const WideString& Title, TqvPDFDestination* ADestination, const TqvBookmarkAttribute& Attr);
    void ModifyPrev(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr);

    void DeleteChild();
    void DeleteNext();
    void DeletePrev();

    // Depth first from this item; letter case counts.
    TqvPDFOutline* GetByTitle(const AnsiString& ATitle, TqvBookmarkTraversalType ATraversalType,
                              TqvBookmarkTraversalDepth AMaxDepth);
    bool GetTitleFound() const { return FTitleFound; }

    // Wrapper of child Index, made with those before it; nullptr past the last child.
    TqvPDFOutline* ChildAt(int Index);

private:
    enum class TPlace { Child, Next, Prev };
    TqvPDFOutline* AddItem(TPlace APlace, const WideString& Title, TqvPDFDestination* ADestination,
                           TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr);
    TqvOutlineList& Children();
    TqvPDFOutline* Search(TqvPDFOutline* O, const WideString& ATitle, TqvBookmarkTraversalDepth AMaxDepth);

    TqvPDBookmark* FPDBookmark = nullptr;
    std::unique_ptr<TqvOutlineList> FBookmarkList;
    TqvPDFOutline* FParent = nullptr;
    TqvCustomPDFDocument* FParentDoc = nullptr;
    std::unique_ptr<TqvPDFDestination> FDestination;
    std::unique_ptr<TqvPDFAction> FOutlineAction;
    bool FTitleFound = false;
};

// A source of MergeDocs(objects): a stream of PDF data or another component; an entry with
// neither is passed over.
struct TqvMergeSource {
    TStream* Stream = nullptr;
    TqvCustomPDFDocument* Document = nullptr;
};

class EFileNotFound : public EPDFException {
public:
    EFileNotFound() : EPDFException("File Not Found") {}

protected:
    explicit EFileNotFound(const char* Message) : EPDFException(Message) {}
};

// A folder given where a file is asked for; callers that only care that no file was read catch
// it as EFileNotFound.
class EFileIsFolder : public EFileNotFound {
public:
    EFileIsFolder() : EFileNotFound("File Is a Folder") {}
};

// A save target that cannot be made, or that is the file the document reads.
class EFileOpenError : public EPDFException {
public:
    EFileOpenError() : EPDFException("Could not create file") {}
};

// A save asked of a component that holds no document: none was loaded, or it was reset.
class ENothingToSave : public EPDFException {
public:
    ENothingToSave() : EPDFException("No document to save") {}
};

// Raises EFileOpenError when FileName reaches a file that a loaded document holds (Owner's own
// hold aside): every path of the components that writes a file asks this first.
void RefuseHeldFile(const AnsiString& FileName, const void* Owner = nullptr);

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
using TqvOperationProgressEvent =
    std::function<void(TqvCustomPDFDocument* Sender, TqvOperation CurrentOperation, int CurrentCount, int TotalCount)>;
using TqvOnCalcVariablesEvent =
    std::function<void(TqvObject* Sender, const WideString& Variable, WideString& Value, int PageNo)>;
using TqvOnRenameFieldEvent = std::function<void(TqvObject* Sender, const AnsiString& OldFieldName,
                                                 AnsiString& NewFieldName, int PageNumber, bool& Rename)>;
// PDFAction and BookMarkAttribute may be replaced by the handler (it keeps what it puts there).
using TqvOnBookmarkMergeEvent =
    std::function<void(TqvObject* Sender, AnsiString& FileName, AnsiString& BookmarkTitle, TqvPDFAction*& PDFAction,
                       TqvBookmarkAttribute*& BookMarkAttribute)>;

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
    // FileName loaded by a component of its own, set up as this one loads (its password handler
    // asks and its begin-read handler hears, with this component as the sender; its encryption
    // settings and CMap folder): this component is not touched, so a file that cannot be loaded
    // leaves its document as it was. Errors raise as LoadFromFile's do; nullptr when the password
    // handler stopped the load. Hand the result to TakeOverDocument to show it.
    std::unique_ptr<TqvCustomPDFDocument> LoadFromFileAside(const AnsiString& FileName,
                                                            const AnsiString& Password = AnsiString());
    // The document Source loaded becomes this component's, whole (bytes, open file, names,
    // encryption and permissions), and Source is left without one: this component's previous
    // document is dropped, then OnEndRead fires and the linked controls get the loaded message,
    // as after a load. Nothing happens when Source holds no loaded document.
    void TakeOverDocument(TqvCustomPDFDocument& Source);

    // ---- Saving ----

    // A save writes the document and leaves the component without one unless it reloads what it
    // wrote. Without a document to write, the saves to a file or stream raise and write nothing:
    // ExDocumentSaved ("Document already saved: ...") after a save that did not reload, else
    // ENothingToSave ("No document to save").

    // The output goes to a temporary file beside FileName, renamed over it when complete (a
    // device or pipe is written in place). EFileOpenError when it cannot be made or names the
    // loaded file (nothing changes then); EFileWriteError when a write fails.
    void SaveToFile(const AnsiString& FileName, bool aIncremental, bool AutoReload);
    void SaveToFile(const AnsiString& FileName, TqvNeedAppearanceState NeedAppearance);
    // Writes at the stream's position; the stream is not rewound or closed.
    void SaveToStream(TStream& Stream, bool aIncremental);
    void SaveToStream(TStream& Stream, TqvNeedAppearanceState NeedAppearance);
    // A full save back over the loaded file (or the component's own copy of a loaded stream).
    // The file is replaced only by the complete output; on failure file and document stay.
    // ExDocumentSaved after a save that did not reload (the changes went to that save's output,
    // not back here); nothing at all for a component that loaded nothing (or was reset, or holds
    // only pages merged into it), which has nothing to write back and nowhere to.
    void SaveChanges(bool AutoReload);
    // Neither does anything: a save writes the streams as they are.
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
    // Lines "name=value": every field of that exact name takes the value (a check box only one of
    // its two state names). The fields are counted first when they have not been.
    void SetFormFields(const TqvStrings& Data);
    // The field with that number; nothing when there is none.
    void RemoveFormField(int FieldNo);
    // On the first page holding a field of that exact name, that field.
    void RemoveFormField(const WideString& FieldName);
    // The members from here to SetFormFieldReadOnly do nothing: the getters answer empty text or
    // nullptr whatever the field holds, the setters change nothing. Read and write fields through
    // GetFormField (TqvFormField::GetFieldValue, SetFieldValue), GetFormFieldValues or SetFormFields.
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
    // The box the page is drawn and measured by (what of its crop box lies in its media box, else
    // its media box), with Left <= Right and Top <= Bottom as PDF y values; zeros without a document.
    TqvRect GetPageVisibleBox(int PageNo, TqvMeasurementUnit MMUnit);
    TqvRect GetPageMediaBox(int PageNo);
    TqvRect GetPageMediaBox(TqvMeasurementUnit AMeasurementUnit, int PageNo);
    // -1 without a document.
    int GetPageRotate(int PageNo);
    // Width and height swapped for pages turned by 90 or 270 degrees.
    TqvPageSize GetPageSize(int PageNo, TqvMeasurementUnit MMUnit);

    // ---- Page editing (pages from 1; a range text as ParsePageRange reads it) ----

    static constexpr const char* kAppendingPages = "Appending Pages...";
    static constexpr const char* kInsertingPages = "Inserting Pages...";
    static constexpr const char* kExtractingPages = "Extracting Pages...";
    static constexpr const char* kPagesDeleted = "%d pages deleted";

    // Into a component without a document (none loaded, or saved without a reload) the pages go
    // into an empty one, which the linked controls hear loaded. A file that cannot be read or a
    // bad range raises first and changes nothing.
    void AppendPagesFrom(TqvCustomPDFDocument& Document, const AnsiString& PageRange);
    void AppendPagesFrom(const AnsiString& FileName, const AnsiString& PageRange);
    // The copies stand together, in range order, after page InsertAfterPage; nothing is inserted
    // after a page outside 0..PageCount (in an empty document only 0 is inside).
    void InsertPagesFrom(TqvCustomPDFDocument& Document, const AnsiString& Pages, int InsertAfterPage);
    void InsertPagesFrom(const AnsiString& FileName, const AnsiString& Pages, int InsertAfterPage);
    // Document's content becomes copies of the named pages (nothing without a loaded document).
    void ExtractPagesTo(TqvCustomPDFDocument& Document, const AnsiString& PageRange);
    // Raises as SaveToFile does when this component has no document to take pages from.
    void ExtractPagesTo(const AnsiString& FileName, const AnsiString& PageRange);
    // Each named page once, whatever the order or repetition of the text.
    void DeletePages(const AnsiString& PageRange);
    // PageToMove becomes page MoveToPageNumber (PageCount + 1 too: the last). Nothing moves for
    // a page outside the document or a place outside 1..PageCount + 1.
    void MovePage(int PageToMove, int MoveToPageNumber);
    // Sets the absolute rotation.
    void RotatePages(const AnsiString& PageRange, TqvRotationAngle Angle);
    // Boxes in MeasurementUnit, sides as given (no change of origin).
    void SetPageCropBox(const AnsiString& PageRange, const TqvRect& CropRect);
    // Only pages that have a media box (own or inherited).
    void SetPageMediaBox(const AnsiString& PageRange, const TqvRect& PageRect);
    void SetPageTransitionEffect(const AnsiString& PageRange, float Duration,
                                 qvCstPDFDoc::TqvTransitionEffect TransitionEffect);
    // Covers Rect (MeasurementUnit, from the top-left corner) with Color over the content and
    // tells the linked controls; pages outside the document are left alone.
    void MaskRect(int PageNo, const TRect& Rect, TColor Color);
    // The page's /Thumb from the picture (bitmaps and JPEG images; other kinds give none).
    void AddThumbnail(int Page, const TqvPicture& Image);
    void AddThumbnail(const std::vector<TqvPicture>& Images);
    // <%PageNo%>, <%TotPage%>, the date and time variables, then OnCalcVariables for others.
    WideString ExpandTextVariables(const WideString& Text, int PageNo);
    // The bytes of the installed font file behind Font; Stream is left as it was without one.
    void GetFontFileData(const QFont& Font, TMemoryStream& Stream);

    // ---- Merging ----

    static constexpr const char* kMergingFile = "Merging File: %s";
    static constexpr const char* kDocumentsMerged = "%d documents merged successfully";

    // The files follow each other after the pages already there.
    void MergeDocs(const std::vector<AnsiString>& DocList);
    // The sources end up in list order, in front of the pages already there.
    void MergeDocs(const std::vector<TqvMergeSource>& DocList);
    // Doc's bookmarks into this outline, their pages shifted by Offset; under a new top-level
    // item named Title when Title is not empty.
    void MergeBookmarks(TqvCustomPDFDocument& Doc, int Offset, const AnsiString& Title, TqvPDFAction* Action,
                        const TqvBookmarkAttribute& Attribute);
    void CopyOutlines(TqvPDFOutline* Source, TqvPDFOutline* Parent, int Offset);

    // ---- Bookmarks ----

    // Owned by the component until Reset or the next load; nullptr without a loaded document.
    TqvPDFOutline* GetBookmarkRoot();
    TqvPDFOutline* GetBookmark(const AnsiString& ATitle, TqvBookmarkTraversalDepth ADepth);
    // Titles depth first; " " alone without bookmarks.
    TqvStrings GetBookMarkAsString();
    // One item per bookmark (its page number as the item's data), nested; " " without bookmarks.
    void GetBookMarks(QTreeWidget* TreeView1);
    // Does nothing; an item goes with TqvPDFOutline::DeleteChild, DeleteNext or DeletePrev.
    void RemoveBookmark() {}

    // A GoTo or GoToR action as it is to be written: a copy whose destination is in points and
    // bound to its page (unset sides stay unset); nullptr for other actions or without a document.
    std::unique_ptr<TqvPDAction> PrepareActionDestination(TqvPDFAction* Action);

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
    TqvOperationProgressEvent OnOperationProgress;
    TqvOnCalcVariablesEvent OnCalcVariables;
    // Declared for merging; nothing fires it.
    TqvOnRenameFieldEvent OnRenameField;
    TqvOnBookmarkMergeEvent OnBookmarkMerge;

    // The facade; nullptr before the first load.
    TqvPDDocument* GetPDDocument() const { return FPDDoc.get(); }
    // The facade shared: a merge that takes it over keeps it alive with the bytes it reads.
    std::shared_ptr<TqvPDDocument> SharedPDDocument() const { return FPDDoc; }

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
    void SetModified(bool Value) { FModified = Value; }

    // ---- Watermarks (components/qvCstPDFDocWatermarks) ----

    // On every page, as InsertWatermark(Template, "1-" + PageCount).
    void InsertWatermark(const TqvWatermarkTemplate& Template);
    // Draws the template onto each page ParsePageRange yields, in that order (a page named twice
    // gets it twice). Nothing without a loaded document; range errors come before any drawing.
    void InsertWatermark(const TqvWatermarkTemplate& Template, const AnsiString& PageRange);
    // Lines of an 8-bit text: LF ends a line, CR too unless LF follows; after the last character
    // what was gathered is one more line (an empty text has none). True when a break was met.
    static bool SplitTextLines(const AnsiString& Text, std::vector<AnsiString>& Lines);
    // Set by form flattening while it writes field values as text: a text watermark then sits at
    // the template's (X + 20, Y + 18) points.
    bool FFlag = false;

protected:
    // One per template class, for page PageNo; nothing without a loaded document.
    void InsertTextWatermark(const TqvTextWatermarkTemplate& Template, int PageNo);
    void InsertImageWatermark(const TqvImageWatermarkTemplate& Template, int PageNo);
    void InsertLineWatermark(const TqvLineWatermarkTemplate& Template, int PageNo);
    void InsertCurveWatermark(const TqvCurveWaterMarkTemplate& Template, int PageNo);
    void InsertRectangleWatermark(const TqvRectangleWatermarkTemplate& Template, int PageNo);
    void InsertCircleWatermark(const TqvCircleWaterMarkTemplate& Template, int PageNo);
    void InsertEllipseWatermark(const TqvEllipseWaterMarkTemplate& Template, int PageNo);
    void InsertPolygonWatermark(const TqvPolygonWatermark& Template, int PageNo);

private:
    // Fonts made for writing watermark text, shared by every page of the loaded document (an
    // embedded program is written once); dropped when the document is another one.
    std::shared_ptr<TqvWatermarkFontList> FFontResourceList;

protected:
    [[nodiscard]] std::unique_lock<std::recursive_timed_mutex> LockDocument() const
    {
        return std::unique_lock<std::recursive_timed_mutex>(FLock);
    }
    void Notify(uint32_t Msg);
    TqvPDDocument& Facade();
    // The loaded page; EInvalidPageError outside 1..PageCount.
    TqvPDPage& PageOf(int PageNo);
    // Loads the blank document and deletes its page: an empty document to copy into.
    void LoadEmptyDocument();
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
    // Whether a save that did not reload took the document (what is left of it is not whole).
    bool DocumentSavedAway();
    // Raises unless there is a loaded document to write (ExDocumentSaved or ENothingToSave).
    void RefuseNothingToSave();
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
    void FireProgress(TqvOperation Operation, int Current, int Total);
    // Copies the listed pages of Source after page After, one at a time.
    // Progress goes to this component's handler.
    void CopyPages(TqvPDDocument& Target, TqvPDDocument& Source, const TqvPageNumbers& List, int After,
                   bool Consecutive, TqvOperation Operation);
    // A facade opened on FileName, kept in List whether or not the load succeeds.
    TqvPDDocument& OpenSource(const AnsiString& FileName, std::vector<std::shared_ptr<TqvPDDocument>>& List);
    // This component uses Source's facade (and the bytes it reads) as its own.
    void TakeOverFacade(TqvCustomPDFDocument& Source);
    // The loaded file closed and no longer held; the document reads its bytes in memory still.
    // A merge source whose pages were copied needs nothing more of its file.
    void ReleaseLoadedFile();
    // Frees the copy and merge sources (after a save or Reset).
    void FreeSources();

    mutable std::recursive_timed_mutex FLock;
    std::shared_ptr<TqvPDDocument> FPDDoc;
    // Sources of copies and merges, kept until the next save or Reset.
    std::vector<std::shared_ptr<TqvPDDocument>> FAppendPagesObjList;
    std::vector<std::shared_ptr<TqvPDDocument>> FInsertDocObjList;
    std::vector<std::shared_ptr<TqvCustomPDFDocument>> FMergeObjectList;
    // The bytes a facade taken over from another component reads.
    std::shared_ptr<TMemoryStream> FSharedStream;
    std::unique_ptr<TqvPDFOutline> FOutlines;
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
    std::shared_ptr<TMemoryStream> FStream;
    std::unique_ptr<TFileStream> FFile;
    TqvFileId FFileId;
    bool FLoadedFromFile = false;
    AnsiString FOutputFilename;
    // This component's share of the drawing caches.
    uint32_t FgdiplusInitToken = 0;
};

} // namespace qv
