#include "components/qvCstPDFDoc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "components/qvSettingsDlg.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormField.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDocInfo.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDViewerPreference.h"
#include "core/Utils/qvMethods.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/ConvertError.h"
#include "platform/base/HeldFiles.h"
#include "platform/qt/UiServices.h"

namespace qv {

// ---- Measurement units ----

namespace {

// Millimetres to points as the components have always used it (not 72 / 25.4).
constexpr double kPointsPerMM = 2.83464;

} // namespace

double ConvertToPoints(TqvMeasurementUnit Unit, double Value)
{
    switch (Unit) {
    case muPixels: return PixelsToPoints(Value);
    case muPoints: return Value;
    case muInches: return Value * 72.0;
    case muMM: return Value * kPointsPerMM;
    case muTwips: return Value * 0.05;
    }
    return Value;
}

double ConvertFromPoints(TqvMeasurementUnit Unit, double Value)
{
    switch (Unit) {
    case muPixels: return PointsToPixels(Value);
    case muPoints: return Value;
    case muInches: return Value / 72.0;
    case muMM: return Value / kPointsPerMM;
    case muTwips: return Value / 0.05;
    }
    return Value;
}

// ---- Page ranges ----

EInvalidPageError EInvalidPageError::Range(const AnsiString& Text)
{
    return EInvalidPageError("Invalid page range (" + Text + ")");
}

EInvalidPageError EInvalidPageError::Number(int Page)
{
    return EInvalidPageError("Invalid page number (" + std::to_string(Page) + ")");
}

namespace {

bool IsBlank(char C)
{
    return C >= 1 && C <= ' ';
}

// Splits like a comma-text string list: commas and runs of blanks separate entries, except blanks
// next to a hyphen, which stay inside the range; a double quote starts an entry running to the
// matching quote ("" inside is one quote), a comma ending the text adds an empty entry. A NUL
// byte ends the text.
std::vector<AnsiString> SplitCommaText(std::string_view Text)
{
    if (const size_t nul = Text.find('\0'); nul != std::string_view::npos)
        Text = Text.substr(0, nul);
    std::vector<AnsiString> entries;
    size_t p = 0;
    const size_t n = Text.size();
    while (p < n && IsBlank(Text[p]))
        ++p;
    while (p < n) {
        AnsiString entry;
        if (Text[p] == '"') {
            ++p;
            while (p < n) {
                if (Text[p] == '"') {
                    if (p + 1 < n && Text[p + 1] == '"') {
                        entry += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                entry += Text[p++];
            }
        } else {
            const size_t start = p;
            for (;;) {
                while (p < n && !IsBlank(Text[p]) && Text[p] != ',')
                    ++p;
                // Blanks beside a hyphen belong to the range ("1 - 3", "4 -"): split there,
                // a range would become a lone hyphen, i.e. every page.
                size_t next = p;
                while (next < n && IsBlank(Text[next]))
                    ++next;
                if (next == p || next == n || Text[next] == ',' || Text[next] == '"')
                    break;
                if (Text[p - 1] != '-' && Text[next] != '-')
                    break;
                p = next;
            }
            entry.assign(Text.substr(start, p - start));
        }
        entries.push_back(std::move(entry));
        while (p < n && IsBlank(Text[p]))
            ++p;
        if (p < n && Text[p] == ',') {
            if (p + 1 == n)
                entries.emplace_back();
            do
                ++p;
            while (p < n && IsBlank(Text[p]));
        }
    }
    return entries;
}

AnsiString TrimControls(const AnsiString& Text)
{
    size_t first = 0;
    size_t last = Text.size();
    while (first < last && static_cast<unsigned char>(Text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ')
        --last;
    return Text.substr(first, last - first);
}

} // namespace

void ParsePageRange(const AnsiString& PageRange, int PageCount, TqvPageNumbers& Pages)
{
    const AnsiString range = PageRange.empty() ? "1-" + std::to_string(PageCount) : PageRange;
    TqvPageNumbers result;
    for (const AnsiString& entry : SplitCommaText(range)) {
        const size_t dash = entry.find('-');
        if (dash == AnsiString::npos) {
            int page = 0;
            if (!TryParseInteger(entry, page))
                throw EInvalidPageError::Range(range);
            if (page < 1 || page > PageCount)
                throw EInvalidPageError::Number(page);
            if (result.size() >= kMaxPageRangeNumbers)
                throw EInvalidPageError::Range(entry);
            result.push_back(page);
            continue;
        }
        AnsiString firstText = TrimControls(entry.substr(0, dash));
        AnsiString lastText = TrimControls(entry.substr(dash + 1));
        if (firstText.empty())
            firstText = "1";
        if (lastText.empty())
            lastText = std::to_string(PageCount);
        int first = 0;
        int last = 0;
        if (!TryParseInteger(firstText, first) || !TryParseInteger(lastText, last))
            throw EInvalidPageError::Range(range);
        if (first < 1 || last < first || last > PageCount)
            throw EInvalidPageError::Range(entry);
        // Checked before growing, so a range of billions of pages costs nothing.
        const size_t count = static_cast<size_t>(last - first) + 1;
        if (count > kMaxPageRangeNumbers - result.size())
            throw EInvalidPageError::Range(entry);
        for (int page = first;; ++page) {
            result.push_back(page);
            if (page == last)
                break;
        }
    }
    if (!result.empty())
        Pages = std::move(result);
}

// ---- Document information ----

TqvPDDocInfo* TqvPDFInfo::Info() const
{
    return FDocument ? FDocument->GetDocInfo() : nullptr;
}

namespace {

WideString Widen(const AnsiString& Ascii)
{
    return WideString(Ascii.begin(), Ascii.end());
}

} // namespace

#define QV_INFO_TEXT(Name, Getter, Setter, Convert)                 \
    WideString TqvPDFInfo::Get##Name()                              \
    {                                                               \
        TqvPDDocInfo* info = Info();                                \
        return info ? info->Getter() : WideString();                \
    }                                                               \
    void TqvPDFInfo::Set##Name(const WideString& Value)             \
    {                                                               \
        if (TqvPDDocInfo* info = Info())                            \
            info->Setter(Convert(Value));                           \
    }

namespace {

WideString AsUTF16Hex(const WideString& Value)
{
    return Widen(WideToUTF16Hex(Value));
}

const WideString& Unchanged(const WideString& Value)
{
    return Value;
}

} // namespace

QV_INFO_TEXT(Title, GetTitle, SetTitle, AsUTF16Hex)
QV_INFO_TEXT(Author, GetAuthor, SetAuthor, AsUTF16Hex)
QV_INFO_TEXT(Subject, GetSubject, SetSubject, AsUTF16Hex)
QV_INFO_TEXT(Keywords, GetKeyword, SetKeyword, AsUTF16Hex)
QV_INFO_TEXT(Creator, GetCreator, SetCreator, AsUTF16Hex)
QV_INFO_TEXT(Producer, GetProducer, SetProducer, Unchanged)
QV_INFO_TEXT(CreationDate, GetCreateDate, SetCreateDate, Unchanged)
QV_INFO_TEXT(ModDate, GetModeDate, SetModeDate, Unchanged)

#undef QV_INFO_TEXT

WideString TqvPDFInfo::GetXMLMetaData()
{
    TqvPDDocInfo* info = Info();
    return info ? info->GetXMLMetaData() : WideString();
}

// ---- E-mail settings ----

void TqvEMailInfo::Assign(const TqvObject* Source)
{
    const auto* other = dynamic_cast<const TqvEMailInfo*>(Source);
    if (other == nullptr)
        throw EConvertError(Source ? "Cannot assign an object of another class to a TqvEMailInfo"
                                   : "Cannot assign a nil to a TqvEMailInfo");
    if (other == this)
        return;
    FHost = other->FHost;
    FUserID = other->FUserID;
    FPassword = other->FPassword;
    FAttachments = other->FAttachments;
    FBody = other->FBody;
    FDate = other->FDate;
    FFromAddress = other->FFromAddress;
    FFromName = other->FFromName;
    FReplyTo = other->FReplyTo;
    FSubject = other->FSubject;
    FRecipientList = other->FRecipientList;
    FReceiptRecipient = other->FReceiptRecipient;
    FCCList = other->FCCList;
    FBCCList = other->FBCCList;
    FAuthenticationRequired = other->FAuthenticationRequired;
    FPort = other->FPort;
}

std::unique_ptr<TqvEMailInfo> TqvEMailInfo::Clone() const
{
    auto copy = std::make_unique<TqvEMailInfo>();
    copy->Assign(this);
    return copy;
}

// ---- Viewer preferences ----

std::unique_ptr<TqvPDFViewerPreferences> TqvPDFViewerPreferences::Clone() const
{
    return std::make_unique<TqvPDFViewerPreferences>(FDocument);
}

TqvPDViewerPref* TqvPDFViewerPreferences::Prefs() const
{
    return FDocument ? FDocument->GetViewerPref() : nullptr;
}

#define QV_VIEWER_PREF(Name, Getter, Setter)                 \
    bool TqvPDFViewerPreferences::Get##Name()                \
    {                                                        \
        TqvPDViewerPref* prefs = Prefs();                    \
        return prefs != nullptr && prefs->Getter();          \
    }                                                        \
    void TqvPDFViewerPreferences::Set##Name(bool Value)      \
    {                                                        \
        if (TqvPDViewerPref* prefs = Prefs())                \
            prefs->Setter(Value);                            \
    }

QV_VIEWER_PREF(HideToolbar, GetHideToolBar, SetHideToolBar)
QV_VIEWER_PREF(HideMenubar, GetHideMenuBar, SetHideMenuBar)
QV_VIEWER_PREF(HideWindowUI, GetHideWindowUI, SetHideWindowUI)
QV_VIEWER_PREF(FitWindow, GetFitWindow, SetFitWindow)
QV_VIEWER_PREF(CenterWindow, GetCenterWindow, SetCenterWindow)
QV_VIEWER_PREF(DisplayDocTitle, GetDisplayDocTitle, SetDisplayDocTitle)

#undef QV_VIEWER_PREF

// ---- The document component: life cycle ----

TqvCustomPDFDocument::TqvCustomPDFDocument()
{
    FPermissions.Level = EncryptionSettings::elRC4_128Bit;
    TqvPDDocument::StartGDIPlus(FgdiplusInitToken);
}

TqvCustomPDFDocument::~TqvCustomPDFDocument()
{
    TqvPDDocument::StopGDIPlus(FgdiplusInitToken);
    Notify(WM_PDFDOC_CLOSED);
    FLinkedControls.clear();
    FOutlines.reset();
    FreeSources();
    FPDFInfo.reset();
    FViewerPref.reset();
    FPDDoc.reset();
    ReleaseFile(this);
}

void TqvCustomPDFDocument::Notify(uint32_t Msg)
{
    // Last registered first; a slot emptied during the walk is skipped, and slots are compacted
    // only when no walk is running, so every walk keeps its places.
    ++FNotifyDepth;
    try {
        for (size_t i = FLinkedControls.size(); i-- > 0;)
            if (TqvLinkedControl* control = FLinkedControls[i])
                control->OnDocumentMessage(Msg, this);
    } catch (...) {
        --FNotifyDepth;
        throw;
    }
    if (--FNotifyDepth == 0)
        FLinkedControls.erase(std::remove(FLinkedControls.begin(), FLinkedControls.end(), nullptr),
                              FLinkedControls.end());
}

void TqvCustomPDFDocument::RegisterLinkedControl(TqvLinkedControl* AControl)
{
    FLinkedControls.push_back(AControl);
}

void TqvCustomPDFDocument::UnRegisterLinkedControl(TqvLinkedControl* AControl)
{
    const auto it = std::find(FLinkedControls.begin(), FLinkedControls.end(), AControl);
    if (it == FLinkedControls.end() || AControl == nullptr)
        throw std::out_of_range("List index out of bounds (-1)");
    // Emptied rather than erased, so a walk in progress keeps its places.
    *it = nullptr;
}

TqvPDDocument& TqvCustomPDFDocument::Facade()
{
    if (!FPDDoc)
        FPDDoc = std::make_shared<TqvPDDocument>();
    return *FPDDoc;
}

void TqvCustomPDFDocument::Reset()
{
    const auto lock = LockDocument();
    FOutlines.reset();
    FPDFInfo.reset();
    FViewerPref.reset();
    if (FPDDoc)
        FPDDoc = std::make_shared<TqvPDDocument>();
    FSharedStream.reset();
    FreeSources();
    FHash = 0;
    FLoadedFromFile = false;
    FStream.reset();
    FFile.reset();
    FFileId = {};
    ReleaseFile(this);
    FIsLoaded = false;
    FModified = false;
    FTries = 0;
    FPassword.clear();
    ResetFormFieldState();
    FOutputFilename.clear();
    FFilename.clear();
    FWorkFilename.clear();
    FPermissions = TqvPDPermissions{};
    FPermissions.Level = EncryptionSettings::elRC4_128Bit;
    FEncryptionRequested = false;
}

void TqvCustomPDFDocument::MarkPageChanged(int PageNo)
{
    if (PageNo < 1)
        return;
    if (static_cast<size_t>(PageNo) >= FNeedsRedraw.size())
        FNeedsRedraw.resize(static_cast<size_t>(PageNo) + 1, false);
    FNeedsRedraw[static_cast<size_t>(PageNo)] = true;
    FModified = true;
}

uint32_t TqvCustomPDFDocument::GetDocumentHash()
{
    const auto lock = LockDocument();
    if (FIsLoaded && FHash == 0 && FStream)
        FHash = StreamHash(*FStream, kHashSeed);
    return FHash;
}

// ---- Loading ----

bool TqvCustomPDFDocument::LoadFromFile(const AnsiString& FileName, const AnsiString& Password)
{
    const auto lock = LockDocument();
    if (!FileExists(FileName)) {
        struct stat st {};
        if (::stat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw EFileIsFolder();
        throw EFileNotFound();
    }
    if (FIsLoaded)
        Reset();
    FStream.reset();
    FFile = std::make_unique<TFileStream>(FileName, TFileMode::fmOpenRead);
    if (GetFileId(FileName, FFileId))
        HoldFile(this, FFileId);
    // Parsed from memory; the open file keeps its identity for the saves. Read straight into
    // one buffer of the file's size: a copy grown as it is appended touches twice the memory.
    FStream = std::make_unique<TMemoryStream>();
    FStream->LoadFromStream(*FFile);
    FLoadedFromFile = true;
    FTries = 0;
    bool result = false;
    try {
        result = LoadOwnStream(Password);
    } catch (...) {
        FWorkFilename = FFilename = FileName;
        FFileSize = FStream ? FStream->GetSize() : 0;
        throw;
    }
    FWorkFilename = FFilename = FileName;
    FFileSize = FStream->GetSize();
    return result;
}

void TqvCustomPDFDocument::ReleaseLoadedFile()
{
    FFile.reset();
    FFileId = {};
    ReleaseFile(this);
}

bool TqvCustomPDFDocument::LoadFromStream(TStream& Stream, const AnsiString& Password)
{
    const auto lock = LockDocument();
    Facade();
    if (FIsLoaded)
        Reset();
    auto copy = std::make_unique<TMemoryStream>();
    const int64_t keep = Stream.GetPosition();
    copy->CopyFrom(Stream, 0);
    Stream.SetPosition(keep);
    FFile.reset();
    FFileId = {};
    ReleaseFile(this);
    FLoadedFromFile = false;
    FStream = std::move(copy);
    FTries = 0;
    return LoadOwnStream(Password);
}

std::unique_ptr<TqvCustomPDFDocument> TqvCustomPDFDocument::LoadFromFileAside(const AnsiString& FileName,
                                                                             const AnsiString& Password)
{
    auto aside = std::make_unique<TqvCustomPDFDocument>();
    {
        const auto lock = LockDocument();
        aside->FEncryption.Assign(FEncryption);
        if (FPDDoc)
            aside->SetCMapPath(FPDDoc->GetCMapPath());
    }
    // The handlers see the component the caller knows; the one aside never outlives the load with them.
    if (OnBeginRead)
        aside->OnBeginRead = [this](TqvObject*) {
            if (OnBeginRead)
                OnBeginRead(this);
        };
    if (OnPassword)
        aside->OnPassword = [this](TqvObject*, AnsiString& APassword, bool& Continue, int Tries) {
            if (OnPassword)
                OnPassword(this, APassword, Continue, Tries);
        };
    const bool loaded = aside->LoadFromFile(FileName, Password);
    aside->OnBeginRead = nullptr;
    aside->OnPassword = nullptr;
    if (!loaded)
        return nullptr;
    return aside;
}

void TqvCustomPDFDocument::TakeOverDocument(TqvCustomPDFDocument& Source)
{
    if (&Source == this)
        return;
    const auto lock = LockDocument();
    const auto sourceLock = Source.LockDocument();
    if (!Source.FIsLoaded)
        return;
    Reset();
    FPDDoc = std::move(Source.FPDDoc);
    FSharedStream = std::move(Source.FSharedStream);
    FStream = std::move(Source.FStream);
    FFile = std::move(Source.FFile);
    FFileId = Source.FFileId;
    FLoadedFromFile = Source.FLoadedFromFile;
    // The loaded file is held by the component that shows it.
    ReleaseFile(&Source);
    if (FFile && FFileId != TqvFileId{})
        HoldFile(this, FFileId);
    FFilename = Source.FFilename;
    FWorkFilename = Source.FWorkFilename;
    FFileSize = Source.FFileSize;
    FIsEncrypted = Source.FIsEncrypted;
    FEncryption.Assign(Source.FEncryption);
    FLoadedEncryption.Assign(Source.FLoadedEncryption);
    FEncryptionRequested = false;
    FPermissions = Source.FPermissions;
    FPassword = Source.FPassword;
    FTries = Source.FTries;
    FContinue = true;
    FNeedsRedraw = std::move(Source.FNeedsRedraw);
    FFontResourceList.reset();
    FIsLoaded = true;
    FModified = false;
    Source.Reset();
    if (OnEndRead)
        OnEndRead(this);
    Notify(WM_PDFDOC_LOADED);
}

bool TqvCustomPDFDocument::LoadOwnStream(const AnsiString& Password)
{
    FOutlines.reset();
    // A facade taken over from another component is never loaded into: it is still theirs too.
    if (FSharedStream) {
        FPDDoc = std::make_shared<TqvPDDocument>();
        FSharedStream.reset();
    }
    TqvPDDocument& doc = Facade();
    FPassword = Password;
    for (;;) {
        if (OnBeginRead)
            OnBeginRead(this);
        doc.SetPassword(FPassword);
        try {
            FStream->SetPosition(0);
            doc.LoadDocument(FStream.get(), false, false);
            break;
        } catch (const PDModelException::ExPasswordRequired&) {
            // Without a handler the caller hears why nothing loaded.
            if (!OnPassword)
                throw;
        }
        FirePasswordEvent(true);
        // A load only sets the password; encryption for a save is decided when saving.
        TqvPDPermissions asked = FPermissions;
        asked.Enable = false;
        doc.Authorize(asked, FPassword);
        if (!FContinue) {
            FIsLoaded = false;
            FContinue = true;
            return false;
        }
    }
    ReadPermissionsAfterLoad();
    FIsLoaded = true;
    FContinue = true;
    FFileSize = FStream->GetSize();
    FNeedsRedraw.assign(static_cast<size_t>(std::max(0, doc.GetPageCount())) + 1, false);
    FModified = false;
    if (OnEndRead)
        OnEndRead(this);
    Notify(WM_PDFDOC_LOADED);
    return true;
}

void TqvCustomPDFDocument::ReadPermissionsAfterLoad()
{
    TqvPDDocument& doc = *FPDDoc;
    const TqvPDPermissions granted = doc.GetPermission();
    FEncryption.SetEnabled(doc.GetIsEncrypted());
    FEncryption.SetLevel(static_cast<qvCrypt::TqvPDFEncryptionLevel>(granted.Level));
    FIsEncrypted = doc.GetIsEncrypted();
    // This document's rights only, never those of an earlier one.
    FEncryption.SetUserPermissions(doc.GetIsEncrypted() ? PermissionsToSet(granted) : qvCrypt::TqvUserPermissions());
    FEncryptionRequested = false;
    if (FIsEncrypted)
        FirePasswordEvent(false);
    FLoadedEncryption.Assign(FEncryption);
}

void TqvCustomPDFDocument::FirePasswordEvent(bool Prompt)
{
    if (!OnPassword && !FEncryption.GetEnabled())
        return;
    if (Prompt && OnPassword)
        OnPassword(this, FPassword, FContinue, FTries);
    ++FTries;
    if (!FContinue && !FEncryption.GetEnabled())
        return;
    CopyEncryptionToPermissions();
}

void TqvCustomPDFDocument::CopyEncryptionToPermissions()
{
    FPermissions.OwnerPassword = FEncryption.GetOwnerPassword();
    FPermissions.UserPassword = FEncryption.GetUserPassword();
    switch (FEncryption.GetLevel()) {
    case qvCrypt::el40bit: FPermissions.Level = EncryptionSettings::elRC4_40Bit; break;
    case qvCrypt::el128bit: FPermissions.Level = EncryptionSettings::elRC4_128Bit; break;
    case qvCrypt::elAES128bit: FPermissions.Level = EncryptionSettings::elAES_128Bit; break;
    }
    // The whole set: a right taken away since the load is not granted again.
    SetPermissionsFrom(FPermissions, FEncryption.GetUserPermissions());
    // Only settings asked for after the load encrypt anew; otherwise the document keeps its own
    // passwords, keys and rights.
    FPermissions.Enable = NewEncryptionRequested();
}

namespace {

bool SameSettings(const TqvPDFEncryptionSettings& A, const TqvPDFEncryptionSettings& B)
{
    return A.GetEnabled() == B.GetEnabled() && A.GetLevel() == B.GetLevel() &&
           A.GetOwnerPassword() == B.GetOwnerPassword() && A.GetUserPassword() == B.GetUserPassword() &&
           A.GetUserPermissions() == B.GetUserPermissions();
}

} // namespace

bool TqvCustomPDFDocument::NewEncryptionRequested() const
{
    if (!FEncryption.GetEnabled())
        return false;
    return FEncryptionRequested || !FIsEncrypted || !SameSettings(FEncryption, FLoadedEncryption);
}

void TqvCustomPDFDocument::SetFileName(const AnsiString& Value)
{
    if (Value.empty())
        FFilename.clear();
    else
        LoadFromFile(Value, AnsiString());
}

// ---- Saving ----

void TqvCustomPDFDocument::FireStatus(const AnsiString& Text)
{
    if (OnStatusMessage)
        OnStatusMessage(this, Text);
}

int TqvCustomPDFDocument::ShowSaveSettingsDialog()
{
    if (FSetupDialog) {
        FSetupDialog->SetPDFDoc(this);
        const int result = UiServices().ExecDialog(*FSetupDialog);
        FSetupDialog->SetPDFDoc(nullptr);
        return result;
    }
    TqvPDFSettingsDlg dialog;
    dialog.SetPDFDoc(this);
    return UiServices().ExecDialog(dialog);
}

bool TqvCustomPDFDocument::DocumentSavedAway()
{
    const TqvPDBaseDoc* core = FPDDoc ? FPDDoc->GetBaseDoc() : nullptr;
    return !FIsLoaded && core && core->GetDocSaved();
}

void TqvCustomPDFDocument::RefuseNothingToSave()
{
    if (FPDDoc && FIsLoaded)
        return;
    if (DocumentSavedAway())
        throw PDModelException::ExDocumentSaved();
    throw ENothingToSave();
}

bool TqvCustomPDFDocument::InternalSave(TStream& Stream, bool Incremental)
{
    // A save consumes the document: what is left of it until the next load is not whole.
    RefuseNothingToSave();
    if (FShowSetupDialog && ShowSaveSettingsDialog() != QDialog::Accepted)
        return false;
    AnsiString status = kSavingFile;
    status.replace(status.find("%s"), 2, FOutputFilename);
    FireStatus(status);
    FirePasswordEvent(false);
    if (NewEncryptionRequested())
        CopyEncryptionToPermissions();
    TqvPDPermissions wanted = FPermissions;
    wanted.Enable = NewEncryptionRequested();
    FPDDoc->Authorize(wanted, FPassword);
    TqvPDSaveFlags flags;
    flags.Incremental = Incremental;
    flags.Full = !Incremental;
    FOutlines.reset();
    FPDDoc->SaveDocument(&Stream, flags);
    FreeSources();
    FIsLoaded = false;
    FModified = false;
    return true;
}

AnsiString TqvCustomPDFDocument::PasswordForReload() const
{
    if (NewEncryptionRequested())
        return FEncryption.GetOwnerPassword().empty() ? FEncryption.GetUserPassword() : FEncryption.GetOwnerPassword();
    return FPassword;
}

void TqvCustomPDFDocument::Restore(std::unique_ptr<TMemoryStream> Saved)
{
    // The written bytes keep the caller's changes; they open with the password they were
    // written for. Failing that, the loaded bytes, which are still whole.
    const AnsiString password = PasswordForReload();
    auto doc = std::make_unique<TqvPDDocument>();
    bool loaded = false;
    if (Saved && Saved->GetSize() > 0) {
        try {
            doc->SetPassword(password);
            doc->LoadDocument(Saved.get(), false, false);
            loaded = true;
        } catch (const std::exception&) {
        }
    }
    if (loaded) {
        // The file, untouched, stays the document's home for the next save.
        FStream = std::move(Saved);
        FPassword = password;
        FHash = 0;
    } else {
        doc = std::make_unique<TqvPDDocument>();
        if (!FStream)
            return;
        try {
            doc->SetPassword(FPassword);
            doc->LoadDocument(FStream.get(), false, false);
        } catch (const std::exception&) {
            return;
        }
    }
    FOutlines.reset();
    FPDFInfo.reset();
    FViewerPref.reset();
    FPDDoc = std::move(doc);
    FIsLoaded = true;
    FLoadedEncryption.Assign(FEncryption);
    FEncryptionRequested = false;
}

void RefuseHeldFile(const AnsiString& FileName, const void* Owner)
{
    if (IsFileHeld(FileName, Owner))
        throw EFileOpenError();
}

void TqvCustomPDFDocument::CommitOrRestore(TqvSafeFile& Out, std::unique_ptr<TMemoryStream> Data)
{
    try {
        Out.Commit(Data->Memory(), static_cast<size_t>(Data->GetSize()));
    } catch (...) {
        Restore(std::move(Data));
        throw;
    }
}

void TqvCustomPDFDocument::SaveToFile(const AnsiString& FileName, bool aIncremental, bool AutoReload)
{
    const auto lock = LockDocument();
    // Before the target is touched, and before a failure would restore the document.
    RefuseNothingToSave();
    RefuseHeldFile(FileName);
    TqvSafeFile out;
    if (!out.Open(FileName))
        throw EFileOpenError();
    FOutputFilename = FileName;
    auto data = std::make_unique<TMemoryStream>();
    bool written = false;
    try {
        written = InternalSave(*data, aIncremental);
    } catch (...) {
        if (!FIsLoaded)
            Restore(nullptr);
        throw;
    }
    if (!written) {
        FOutputFilename.clear();
        return;
    }
    CommitOrRestore(out, std::move(data));
    FireStatus(kSaveComplete);
    if (FOpenAfterSave)
        UiServices().OpenFile(QString::fromStdString(FileName));
    if (AutoReload) {
        const AnsiString password = PasswordForReload();
        Reset();
        LoadFromFile(FileName, password);
        Notify(WM_PDFDOC_LOADED);
    } else {
        Notify(WM_PDFDOC_CLOSED);
    }
    FOutputFilename.clear();
}

void TqvCustomPDFDocument::SaveToFile(const AnsiString& FileName, TqvNeedAppearanceState)
{
    const auto lock = LockDocument();
    RefuseNothingToSave();
    Notify(WM_PDFDOC_CLOSED);
    SaveToFile(FileName, false, false);
}

void TqvCustomPDFDocument::SaveToStream(TStream& Stream, bool aIncremental)
{
    const auto lock = LockDocument();
    RefuseNothingToSave();
    bool written = false;
    try {
        written = InternalSave(Stream, aIncremental);
    } catch (...) {
        if (!FIsLoaded)
            Restore(nullptr);
        throw;
    }
    if (written)
        FireStatus(kSaveComplete);
    Notify(WM_PDFDOC_CLOSED);
}

void TqvCustomPDFDocument::SaveToStream(TStream& Stream, TqvNeedAppearanceState)
{
    const auto lock = LockDocument();
    SaveToStream(Stream, false);
}

void TqvCustomPDFDocument::SaveChanges(bool AutoReload)
{
    const auto lock = LockDocument();
    if (DocumentSavedAway())
        throw PDModelException::ExDocumentSaved();
    if (!FIsLoaded || !FStream)
        return;
    FAutoReload = AutoReload;
    const bool showDialog = FShowSetupDialog;
    FShowSetupDialog = false;
    struct Restorer {
        TqvCustomPDFDocument* Doc;
        bool Show;
        ~Restorer()
        {
            Doc->FShowSetupDialog = Show;
            Doc->FAutoReload = false;
        }
    } restorer{this, showDialog};

    auto data = std::make_unique<TMemoryStream>();
    const AnsiString name = FFilename;
    const bool toFile = FLoadedFromFile && !name.empty();
    TqvSafeFile out;
    // The document's own file is replaced here, but never one that another document holds too.
    if (toFile)
        RefuseHeldFile(name, this);
    // Made before anything is written, so a folder that takes no file changes nothing.
    if (toFile && !out.Open(name))
        throw EFileOpenError();
    FOutputFilename = name;
    try {
        InternalSave(*data, false);
    } catch (...) {
        if (!FIsLoaded)
            Restore(nullptr);
        throw;
    }
    const AnsiString password = PasswordForReload();
    if (toFile) {
        CommitOrRestore(out, std::move(data));
        FireStatus(kSaveComplete);
        Reset();
        if (AutoReload) {
            LoadFromFile(name, password);
            Notify(WM_PDFDOC_LOADED);
        } else {
            Notify(WM_PDFDOC_CLOSED);
            Notify(WM_PDFDOC_CLOSED);
        }
        return;
    }
    // A loaded stream has no other home than this component: its saved content stays loaded
    // whether or not the caller asked for a reload.
    FireStatus(kSaveComplete);
    Reset();
    data->SetPosition(0);
    LoadFromStream(*data, password);
    Notify(WM_PDFDOC_LOADED);
}

// ---- Document properties ----

int TqvCustomPDFDocument::GetPageCount()
{
    const auto lock = LockDocument();
    return FPDDoc && FIsLoaded ? FPDDoc->GetPageCount() : 0;
}

bool TqvCustomPDFDocument::GetIsOwner()
{
    return FPDDoc && FIsLoaded && FPDDoc->GetIsOwner();
}

static_assert(static_cast<int>(pvPDF20) == static_cast<int>(v20), "the component's versions are the model's");

TqvPDFVersion TqvCustomPDFDocument::GetPDFVersion()
{
    return FPDDoc ? static_cast<TqvPDFVersion>(FPDDoc->GetVersion()) : pvPDF10;
}

void TqvCustomPDFDocument::SetPDFVersion(TqvPDFVersion Value)
{
    if (FPDDoc)
        FPDDoc->SetVersion(static_cast<TqvPDVersion>(Value));
}

qvCstPDFDoc::TqvPageMode TqvCustomPDFDocument::GetPageMode()
{
    TqvPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr;
    if (!catalog)
        return qvCstPDFDoc::pmNone;
    switch (catalog->GetPageMode()) {
    case qv::pmUseBookmarks: return qvCstPDFDoc::pmUseOutlines;
    case qv::pmUseThumbs: return qvCstPDFDoc::pmUseThumbs;
    case qv::pmFullScreen: return qvCstPDFDoc::pmFullScreen;
    case qv::pmAttachmentsVisible: return qvCstPDFDoc::pmUseAttachments;
    case qv::pmOCVisible: return qvCstPDFDoc::pmUseOC;
    default: return qvCstPDFDoc::pmNone;
    }
}

void TqvCustomPDFDocument::SetPageMode(qvCstPDFDoc::TqvPageMode Value)
{
    TqvPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr;
    if (!catalog)
        return;
    static constexpr TqvPDPageMode kModes[] = {qv::pmNone, qv::pmUseBookmarks, qv::pmUseThumbs,
                                               qv::pmFullScreen, qv::pmAttachmentsVisible, qv::pmOCVisible};
    if (Value >= 0 && Value < 6)
        catalog->SetPageMode(kModes[Value]);
}

qvCstPDFDoc::TqvPageLayout TqvCustomPDFDocument::GetPageLayout()
{
    TqvPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr;
    return catalog ? static_cast<qvCstPDFDoc::TqvPageLayout>(catalog->GetPageLayout()) : qvCstPDFDoc::plNone;
}

void TqvCustomPDFDocument::SetPageLayout(qvCstPDFDoc::TqvPageLayout Value)
{
    if (TqvPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr)
        catalog->SetPageLayout(static_cast<TqvPDLayoutMode>(Value));
}

AnsiString TqvCustomPDFDocument::GetCMapPath()
{
    return FPDDoc ? FPDDoc->GetCMapPath() : AnsiString();
}

void TqvCustomPDFDocument::SetCMapPath(const AnsiString& Value)
{
    Facade().SetCMapPath(Value);
}

TqvPDFInfo* TqvCustomPDFDocument::GetDocInfo()
{
    if (!FPDDoc)
        return nullptr;
    if (!FPDFInfo)
        FPDFInfo = std::make_unique<TqvPDFInfo>(FPDDoc.get());
    return FPDFInfo.get();
}

TqvPDFViewerPreferences* TqvCustomPDFDocument::GetViewerPreferences()
{
    if (!FViewerPref)
        FViewerPref = std::make_unique<TqvPDFViewerPreferences>(FPDDoc.get());
    return FViewerPref.get();
}

WideString TqvCustomPDFDocument::GetXMLMetaData()
{
    TqvPDFInfo* info = GetDocInfo();
    return info ? info->GetXMLMetaData() : WideString();
}

std::unique_ptr<pugi::xml_document> TqvCustomPDFDocument::GetMetaDataXMLDocument()
{
    const std::string text = WideToUtf8(GetXMLMetaData());
    auto xml = std::make_unique<pugi::xml_document>();
    if (text.empty() || !xml->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        throw EPDFException("Unable to Load XML Document.");
    return xml;
}

// ---- Form fields ----

int TqvCustomPDFDocument::GetFormFieldCount()
{
    if (!FPDDoc)
        return 0;
    int count = 0;
    for (int p = 1; p <= GetPageCount(); ++p)
        if (TqvPDPage* page = FPDDoc->GetPage(p))
            count += page->GetFormFieldCount();
    FFormFieldCount = count;
    return count;
}

TqvPDFormField* TqvCustomPDFDocument::FieldByNumber(int FieldNo)
{
    if (!FPDDoc || FieldNo < 1)
        return nullptr;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = FPDDoc->GetPage(p);
        if (!page)
            continue;
        const int n = page->GetFormFieldCount();
        if (FieldNo <= n)
            return page->GetFormField(FieldNo);
        FieldNo -= n;
    }
    return nullptr;
}

TqvPDFormField* TqvCustomPDFDocument::FieldByName(const WideString& FieldName)
{
    const int index = GetFieldIndexOf(FieldName);
    return index > 0 ? FieldByNumber(index) : nullptr;
}

int TqvCustomPDFDocument::GetFieldIndexOf(const WideString& FieldName)
{
    if (!FPDDoc)
        return 0;
    int number = 0;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = FPDDoc->GetPage(p);
        if (!page)
            continue;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i) {
            ++number;
            if (TqvPDFormField* field = page->GetFormField(i); field && field->GetFieldNameText() == FieldName)
                return number;
        }
    }
    return 0;
}

std::unique_ptr<TqvStrings> TqvCustomPDFDocument::GetFormFieldValues()
{
    if (!FPDDoc)
        return nullptr;
    auto lines = std::make_unique<TqvStrings>();
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = FPDDoc->GetPage(p);
        if (!page)
            continue;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i)
            if (TqvPDFormField* field = page->GetFormField(i))
                lines->push_back(field->GetFieldNameText() + u"=" + field->GetValue());
    }
    return lines;
}

void TqvCustomPDFDocument::SetFormFields(const TqvStrings& Data)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    // Counted on demand: a caller need not have asked for the count first.
    if (FFormFieldCount == 0 && GetFormFieldCount() == 0)
        return;
    for (const WideString& line : Data) {
        const size_t eq = line.find(u'=');
        if (eq == WideString::npos)
            continue;
        const WideString name = line.substr(0, eq);
        const WideString value = line.substr(eq + 1);
        for (int p = 1; p <= GetPageCount(); ++p) {
            TqvPDPage* page = FPDDoc->GetPage(p);
            if (!page)
                continue;
            bool changed = false;
            for (int i = 1; i <= page->GetFormFieldCount(); ++i) {
                TqvPDFormField* field = page->GetFormField(i);
                if (!field || field->GetFieldNameText() != name)
                    continue;
                if (auto* box = dynamic_cast<TqvPDFormCheckBox*>(field)) {
                    if (value != box->GetOption(0) && value != box->GetOption(1))
                        continue;
                }
                field->SetValue(value);
                changed = true;
            }
            if (changed)
                MarkPageChanged(p);
        }
    }
}

void TqvCustomPDFDocument::RemoveFormField(int FieldNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc || FieldNo < 1)
        return;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = FPDDoc->GetPage(p);
        if (!page)
            continue;
        const int n = page->GetFormFieldCount();
        if (FieldNo <= n) {
            page->RemoveFormField(FieldNo);
            FFormFieldCount = 0;
            MarkPageChanged(p);
            return;
        }
        FieldNo -= n;
    }
}

void TqvCustomPDFDocument::RemoveFormField(const WideString& FieldName)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return;
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = FPDDoc->GetPage(p);
        if (!page)
            continue;
        for (int i = page->GetFormFieldCount(); i >= 1; --i) {
            TqvPDFormField* field = page->GetFormField(i);
            if (field && field->GetFieldNameText() == FieldName) {
                page->RemoveFormField(i);
                FFormFieldCount = 0;
                MarkPageChanged(p);
                return;
            }
        }
    }
}

namespace {

qvCstPDFDoc::TqvPDFFormFieldType ComponentFieldType(const TqvPDFormField* Field)
{
    if (!Field)
        return qvCstPDFDoc::ftText;
    switch (Field->GetFormFieldType()) {
    case qv::ftCheckBox: return qvCstPDFDoc::ftCheckBox;
    case qv::ftRadio: return qvCstPDFDoc::ftRadio;
    case qv::ftButton: return qvCstPDFDoc::ftButton;
    case qv::ftSignature: return qvCstPDFDoc::ftSignature;
    case qv::ftListBox: return qvCstPDFDoc::ftListBox;
    case qv::ftComboBox: return qvCstPDFDoc::ftComboBox;
    default: return qvCstPDFDoc::ftText;
    }
}

} // namespace

qvCstPDFDoc::TqvPDFFormFieldType TqvCustomPDFDocument::GetFormFieldType(int FieldNo)
{
    return ComponentFieldType(FieldByNumber(FieldNo));
}

qvCstPDFDoc::TqvPDFFormFieldType TqvCustomPDFDocument::GetFormFieldType(const WideString& FieldName)
{
    return ComponentFieldType(FieldByName(FieldName));
}

bool TqvCustomPDFDocument::IsFormFieldReadOnly(int FieldNo)
{
    const TqvPDFormField* field = FieldByNumber(FieldNo);
    return field && field->GetIsReadOnly();
}

bool TqvCustomPDFDocument::IsFormFieldReadOnly(const WideString& FieldName)
{
    const TqvPDFormField* field = FieldByName(FieldName);
    return field && field->GetIsReadOnly();
}

// ---- Page geometry ----

TqvPDPage& TqvCustomPDFDocument::PageOf(int PageNo)
{
    if (PageNo < 1 || PageNo > GetPageCount())
        throw EInvalidPageError::Number(PageNo);
    TqvPDPage* page = FPDDoc->GetPage(PageNo);
    if (!page)
        throw EInvalidPageError::Number(PageNo);
    return *page;
}

namespace {

TqvRect ConvertBox(const TqvPDRect* Box, TqvMeasurementUnit Unit)
{
    if (!Box)
        return {};
    return BuildRect(ConvertFromPoints(Unit, Box->GetLeft()), ConvertFromPoints(Unit, Box->GetTop()),
                     ConvertFromPoints(Unit, Box->GetRight()), ConvertFromPoints(Unit, Box->GetBottom()));
}

} // namespace

TqvRect TqvCustomPDFDocument::GetPageCropBox(int PageNo, TqvMeasurementUnit MMUnit)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return {};
    return ConvertBox(PageOf(PageNo).GetCropbox(), MMUnit);
}

TqvRect TqvCustomPDFDocument::GetPageVisibleBox(int PageNo, TqvMeasurementUnit MMUnit)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return {};
    TqvPDRect box(0, 0, 612, 792);
    PageOf(PageNo).GetVisibleBox(box);
    const TqvPDRect sorted(std::min(box.GetLeft(), box.GetRight()), std::min(box.GetTop(), box.GetBottom()),
                           std::max(box.GetLeft(), box.GetRight()), std::max(box.GetTop(), box.GetBottom()));
    return ConvertBox(&sorted, MMUnit);
}

TqvRect TqvCustomPDFDocument::GetPageMediaBox(int PageNo)
{
    const auto lock = LockDocument();
    return GetPageMediaBox(FMeasurementUnit, PageNo);
}

TqvRect TqvCustomPDFDocument::GetPageMediaBox(TqvMeasurementUnit AMeasurementUnit, int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return {};
    return ConvertBox(PageOf(PageNo).GetMediabox(), AMeasurementUnit);
}

int TqvCustomPDFDocument::GetPageRotate(int PageNo)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return -1;
    return PageOf(PageNo).GetRotate();
}

TqvPageSize TqvCustomPDFDocument::GetPageSize(int PageNo, TqvMeasurementUnit MMUnit)
{
    const auto lock = LockDocument();
    if (!FPDDoc)
        return {};
    TqvPDPage& page = PageOf(PageNo);
    const TqvPageSize size{ConvertFromPoints(MMUnit, page.GetPageSize().Width),
                           ConvertFromPoints(MMUnit, page.GetPageSize().Height)};
    switch (std::abs(page.GetRotate())) {
    case 0: case 180: case 360: return size;
    case 90: case 270: return {size.Height, size.Width};
    default: return {};
    }
}

void TqvCustomPDFDocument::DisplayPageOn(TqvPDExportDevice& Device, int PageNo)
{
    PageOf(PageNo);
    FPDDoc->DisplayPage(&Device, PageNo, 72, 72, 0, true, false, false, false);
}

} // namespace qv
