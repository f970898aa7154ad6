#include "core/PDDocument.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "core/PDBaseDoc.h"
#include "core/PDBaseExceptions.h"
#include "core/PDBookmark.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocInfo.h"
#include "core/PDFDFDocument.h"
#include "core/PDInheritedProperty.h"
#include "core/PDModelException.h"
#include "core/PDPageTree.h"
#include "core/PDReader.h"
#include "core/PDRect.h"
#include "core/PDWriter.h"
#include "core/PDXRef.h"
#include "filters/EncryptionSettings.h"
#include "fonts/PDSystemFonts.h"
#include "authoring/PDFormField.h"
#include "authoring/PDSignature.h"
#include "authoring/PDSignatureField.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// The version is looked for in the file's first token; a header further in is no header.
constexpr int kMaxHeaderToken = 1024;

bool EndsToken(int C)
{
    switch (C) {
    case 0: case '\t': case '\n': case '\r': case ' ':
    case '(': case ')': case '/': case '<': case '>': case '[': case ']':
        return true;
    default:
        return false;
    }
}

AnsiString BlankDocumentText()
{
    static const char* const kLines[] = {
        "%PDF-1.4", "%\xE2\xE3\xCF\xD3", "",
        "1 0 obj", "<<", "/Type /Catalog", "/Pages 3 0 R", ">>", "endobj", "",
        "2 0 obj", "<<", "/Producer (                                                  )", ">>", "endobj", "",
        "3 0 obj", "<<", "/Type /Pages", "/Count 1", "/Kids [ 4 0 R ]", ">>", "endobj", "",
        "4 0 obj", "<<", "/Contents [ 5 0 R ]", "                         ", "/Type /Page", "/Parent 3 0 R", ">>",
        "endobj", "",
        "5 0 obj", "<<", "/Length 3", ">>", "stream", "", "", "endstream", "endobj",
        "xref", "0 6", "0000000000 65535 f", "0000000017 00000 n", "0000000074 00000 n", "0000000165 00000 n",
        "0000000233 00000 n", "0000000336 00000 n",
        "trailer", "<<", "/Size 6", "/Root 1 0 R", "/Info 2 0 R", ">>", "startxref", "398", "%%EOF"};
    AnsiString text;
    for (const char* line : kLines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

// Runs a save into a file through the writer's safe path (a temporary file beside FileName,
// renamed over it when complete), with the facade's own text for a file that cannot be made.
void SaveToFile(const AnsiString& FileName, const std::function<void(TStream*)>& Save)
{
    try {
        TqvPDWriter::SaveFile(FileName, Save);
    } catch (const PDBaseExceptions::ExFileCreateError& e) {
        const std::string prefix = PDBaseExceptions::ExFileCreateError().what();
        std::string why = e.what();
        if (why.rfind(prefix, 0) == 0)
            why.erase(0, prefix.size());
        throw PDModelException::ExFileCreateError(PDModelException::ExFileCreateError().what() + (": " + why));
    }
}

// The shared drawing caches' users: outstanding tokens and what releases the caches.
struct TGDIPlusUsers {
    std::mutex Lock;
    std::set<uint32_t> Tokens;
    uint32_t NextToken = 1;
    std::vector<std::function<void()>> Releases;
};

TGDIPlusUsers& GDIPlus()
{
    static TGDIPlusUsers users;
    return users;
}

// The predefined CMaps as Linux installs them (poppler-data), else the design's own folder.
AnsiString DefaultCMapPath()
{
    std::error_code ec;
    if (std::filesystem::is_directory("/usr/share/poppler/cMap", ec))
        return "/usr/share/poppler/cMap/";
    return ".\\CMAPS\\";
}

} // namespace

const AnsiString TqvPDDocument::kBlankDocument = BlankDocumentText();

TqvPDDocument::TqvPDDocument() : FCMapPath(DefaultCMapPath())
{
    FPermissions.Level = EncryptionSettings::elAES_128Bit;
}

TqvPDDocument::TqvPDDocument(std::unique_ptr<TqvPDBaseDoc> ABaseDoc) : FBaseDoc(std::move(ABaseDoc))
{
}

TqvPDDocument::~TqvPDDocument()
{
    ReleaseElements();
    FBaseDoc.reset();
}

void TqvPDDocument::ReleaseElements()
{
    // Elements first: they point into the core's objects.
    WrittenFonts().reset();
    // Object numbers name other objects once the core is read again.
    ForgetFailedImages();
    ForgetFontPrograms();
    ForgetDecodedImages();
    ForgetSignatureLists();
    FDocInfo.reset();
    FCatalog.reset();
    FMetadata.clear();
}

void TqvPDDocument::CloseDocument()
{
    ReleaseElements();
    FBaseDoc.reset();
    FOwnedStream.reset();
    FStream = nullptr;
    FFileName.clear();
    FIsEncrypted = false;
    FUserEncryptionSettings.reset();
    FPermissions = TqvPDPermissions{};
    FPermissions.Level = EncryptionSettings::elAES_128Bit;
}

void TqvPDDocument::CheckFile(bool Now)
{
    if (FBaseDoc)
        FBaseDoc->CheckFile(Now);
}

void TqvPDDocument::ReleaseFileHandle()
{
    if (auto* file = dynamic_cast<TFileStream*>(FOwnedStream.get()))
        file->ReleaseHandle();
}

// ---- Loading ----

void TqvPDDocument::LoadDocument(const AnsiString& FileName, bool)
{
    // Objects are read from the open file as they are needed, so a long document costs what
    // its pages hold, not its size. Saving over the file is safe: a save is renamed into place,
    // and the open file keeps the old bytes.
    std::unique_ptr<TFileStream> file = TqvPDReader::OpenFile(FileName);
    TStream* stream = file.get();
    Load(std::move(file), stream);
    FFileName = FileName;
}

void TqvPDDocument::LoadDocument(TStream* Stream, bool, bool FreeStream)
{
    std::unique_ptr<TStream> owned(FreeStream ? Stream : nullptr);
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    Load(std::move(owned), Stream);
}

void TqvPDDocument::Load(std::unique_ptr<TStream> AOwned, TStream* AStream)
{
    auto core = std::make_unique<TqvPDBaseDoc>();
    try {
        core->LoadDocument(AStream, FPassword);
    } catch (const PDModelException::ExInvalidPassword&) {
        throw PDModelException::ExPasswordRequired();
    }
    auto catalog = std::make_unique<TqvPDCatalog>(this, nullptr, core->GetDocRoot());
    auto info = std::make_unique<TqvPDDocInfo>(this, catalog.get());

    // Everything read: the old document goes and the new one comes in one step.
    ReleaseElements();
    FBaseDoc.reset();
    FOwnedStream = std::move(AOwned);
    FStream = AStream;
    FBaseDoc = std::move(core);
    FCatalog = std::move(catalog);
    FDocInfo = std::move(info);
    FFileName.clear();
    // Settings authorized for the previous document are not this one's.
    FUserEncryptionSettings.reset();
    FPermissions = TqvPDPermissions{};
    FPermissions.Level = EncryptionSettings::elAES_128Bit;
    FIsEncrypted = FBaseDoc->GetIsEncrypted();
    if (FIsEncrypted)
        FPermissions = GetPermissions();
    ReadVersion(*AStream);
}

void TqvPDDocument::ReadVersion(TStream& AStream)
{
    AStream.SetPosition(0);
    AnsiString token;
    uint8_t c = 0;
    while (token.size() < kMaxHeaderToken && AStream.Read(&c, 1) == 1 && !EndsToken(c))
        token.push_back(static_cast<char>(c));
    // A 2.0 header is kept as read: writing such a file under a 1.x header would lower it.
    const size_t at = token.find("%PDF-1.");
    const size_t two = token.find("%PDF-2.0");
    if (two < at) {
        FVersion = v20;
        return;
    }
    if (at == AnsiString::npos)
        return;
    AStream.SetPosition(static_cast<int64_t>(at + 7));
    if (AStream.Read(&c, 1) == 1 && c >= '0' && c <= '7')
        FVersion = static_cast<TqvPDVersion>(c - '0');
}

void TqvPDDocument::NewDocument(const TqvPDRect& Rect)
{
    if (!FBlankDocStrm)
        FBlankDocStrm = std::make_unique<TMemoryStream>(Bytes(kBlankDocument.begin(), kBlankDocument.end()));
    LoadDocument(FBlankDocStrm.get(), false, false);
    if (TqvPDPage* page = GetPage(1))
        page->SetMediaBox(Rect.GetLeft(), Rect.GetTop(), Rect.GetRight(), Rect.GetBottom());
}

// ---- Security ----

bool TqvPDDocument::GetIsOwner() const
{
    return FBaseDoc && FBaseDoc->GetIsOwner();
}

TqvPDPermissions TqvPDDocument::Authorize(TqvPDPermissions& PermsWanted, AnsiString& APassword)
{
    FPassword = APassword;
    if (!PermsWanted.Enable)
        return {};
    auto settings = std::make_unique<TqvEncryptionSettings>();
    settings->SetEnabled(true);
    settings->SetOwnerPassword(PermsWanted.OwnerPassword);
    settings->SetUserPassword(PermsWanted.UserPassword);
    settings->SetLevel(PermsWanted.Level);
    settings->SetAlgorithm(PermsWanted.Level == EncryptionSettings::elAES_128Bit ? cryptAES : cryptRC4);
    settings->SetUserPermissions(PermissionsToSet(PermsWanted));
    FPermissions.Level = PermsWanted.Level;
    FUserEncryptionSettings = std::move(settings);
    return {};
}

TqvPDPermissions TqvPDDocument::GetPermissions()
{
    TqvPDPermissions result = FPermissions;
    if (!FBaseDoc)
        return result;
    SetPermissionsFrom(result, FBaseDoc->GetPermissions(PermissionsToSet(FPermissions)));
    if (TqvEncryptionSettings* user = FBaseDoc->GetUserEncryptionSettings())
        result.Level = user->GetLevel();
    return result;
}

// ---- Saving ----

AnsiString TqvPDDocument::VersionHeader() const
{
    if (FVersion == v20)
        return "%PDF-2.0\r\n";
    return AnsiString("%PDF-1.") + static_cast<char>('0' + FVersion) + "\r\n";
}

void TqvPDDocument::SaveDocument(const AnsiString& FileName, const TqvPDSaveFlags& SaveFlags)
{
    if (FileName.empty())
        throw PDBaseExceptions::ExInvalidFileName();
    if (!FBaseDoc)
        return;
    SaveToFile(FileName, [&](TStream* Out) { SaveDocument(Out, SaveFlags); });
}

void TqvPDDocument::SaveDocument(TStream* Stream, const TqvPDSaveFlags& SaveFlags)
{
    if (!FBaseDoc)
        return;
    // The objects went with the last save: what the core would write now is the file as loaded.
    if (FBaseDoc->GetDocSaved())
        throw PDModelException::ExDocumentSaved();
    if (FCatalog)
        FCatalog->RemovePerms();
    FBaseDoc->SetSaveOptions(VersionHeader(), SaveFlags.Incremental, SaveFlags.Full, SaveFlags.Copy,
                             SaveFlags.Linearize, SaveFlags.UniDirectional, SaveFlags.UnCompressed,
                             SaveFlags.Compressed, SaveFlags.KeepModDate);
    // The pages' update makes the appearances of changed fields, whose text may be shaped into
    // the writer's composite fonts: their subsets are cut once every glyph is known.
    if (FCatalog)
        FCatalog->Update();
    UpdateWrittenFonts();
    // Without new settings the core keeps those the password check gave it: an encrypted
    // document is written with its own passwords, level and permissions.
    if (FUserEncryptionSettings)
        FBaseDoc->SetUserEncryptionSettings(std::move(FUserEncryptionSettings));
    FBaseDoc->SaveDocument(Stream);
    // The core has released its objects.
    ReleaseElements();
}

void TqvPDDocument::CopyToFile(const AnsiString& FileName, bool SaveChanges)
{
    if (FileName.empty())
        throw PDBaseExceptions::ExInvalidFileName();
    if (SaveChanges) {
        TqvPDSaveFlags flags;
        flags.Full = true;
        SaveDocument(FileName, flags);
        return;
    }
    if (!FStream)
        return;
    SaveToFile(FileName, [&](TStream* Out) {
        Out->CopyFrom(*FStream, 0);
        CheckFile(true);
    });
}

// ---- Document-wide elements ----

TqvPDDocInfo* TqvPDDocument::GetDocInfo()
{
    if (!FDocInfo && FCatalog)
        FDocInfo = std::make_unique<TqvPDDocInfo>(this, FCatalog.get());
    return FDocInfo.get();
}

TqvPDViewerPref* TqvPDDocument::GetViewerPref()
{
    return FCatalog ? FCatalog->GetViewerPref() : nullptr;
}

TqvPDBookmark* TqvPDDocument::GetBookmarkRoot()
{
    return FCatalog ? FCatalog->GetBookmarkRoot() : nullptr;
}

TqvPDBookmark* TqvPDDocument::CreateBookmarkRoot(const WideString& Title, TqvPDDestination* ADestination,
                                                 const TqvPDOutlineFlag& AOutlineFlag)
{
    return FCatalog ? FCatalog->CreateNewBookmark(Title, ADestination, AOutlineFlag) : nullptr;
}

TqvPDBookmark* TqvPDDocument::CreateBookmarkRoot(const WideString& Title, TqvPDAction* AAction,
                                                 const TqvPDOutlineFlag& AOutlineFlag)
{
    return FCatalog ? FCatalog->CreateNewBookmark(Title, AAction, AOutlineFlag) : nullptr;
}

// ---- Pages ----

TqvPDPage* TqvPDDocument::CreatePage(int AfterPage, const TqvPDRect& MediaBox)
{
    return FCatalog ? FCatalog->GetPageTree()->CreatePage(AfterPage, MediaBox) : nullptr;
}

void TqvPDDocument::DeletePage(int PageNumber)
{
    if (FCatalog)
        FCatalog->GetPageTree()->DeletePage(PageNumber);
}

void TqvPDDocument::DeletePages(int FirstPage, int LastPage)
{
    if (FCatalog)
        FCatalog->GetPageTree()->DeletePages(FirstPage, LastPage);
}

void TqvPDDocument::MovePage(int MoveToAfterPage, int PageToMove)
{
    if (FCatalog)
        FCatalog->GetPageTree()->MovePage(MoveToAfterPage, PageToMove);
}

void TqvPDDocument::ReplacePages(int StartPage, TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages,
                                 bool MergeTextAnnots)
{
    if (FCatalog)
        FCatalog->GetPageTree()->ReplacePages(StartPage, SourceDoc, SourceStartPage, NumOfPages, MergeTextAnnots);
}

void TqvPDDocument::RequestPages(int StartPage, int NumOfPages, const std::function<void()>&)
{
    if (FCatalog)
        FCatalog->GetPageTree()->RequestPages(StartPage, NumOfPages);
}

TqvPDBaseObject* TqvPDDocument::GetPageBaseObject(int PageNumber)
{
    return FCatalog ? FCatalog->GetPageTree()->GetPageBaseObject(PageNumber) : nullptr;
}

void TqvPDDocument::Stitch(int AStitchToPage, int AStitchFromPage)
{
    if (FCatalog)
        FCatalog->GetPageTree()->StitchPages(AStitchToPage, AStitchFromPage);
}

void TqvPDDocument::StitchPagesSideBySide(int AStitchToPage, int AStitchFromPage)
{
    if (FCatalog)
        FCatalog->GetPageTree()->StitchPagesSideBySide(AStitchToPage, AStitchFromPage);
}

void TqvPDDocument::InsertPages(int AfterPage, TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages,
                                TqvPageInsertFlage InsertFlags)
{
    if (!FCatalog || !SourceDoc || !SourceDoc->FCatalog)
        return;
    TqvPDPageTree* tree = FCatalog->GetPageTree();
    TqvPDPageTree* sourceTree = SourceDoc->FCatalog->GetPageTree();
    auto* sourceCatalog = dynamic_cast<TqvPDDictionary*>(SourceDoc->FCatalog->GetBaseObject());
    auto* catalog = dynamic_cast<TqvPDDictionary*>(FCatalog->GetBaseObject());
    // Asked before the copy: copied widgets enter a form the copy makes.
    const bool hadForm = catalog && catalog->LookUp("AcroForm");
    const int before = tree->GetCount();
    tree->InsertPages(AfterPage, SourceDoc, SourceStartPage, NumOfPages, InsertFlags);
    // Copies of what a changed source gave are not its pages.
    SourceDoc->CheckFile();
    // Pages of a newer document may use what its version allows: the result is written as new.
    if (tree->GetCount() != before && SourceDoc->FVersion > FVersion)
        FVersion = SourceDoc->FVersion;
    if (!sourceCatalog || !catalog)
        return;
    TqvPDObjectDoc* doc = catalog->GetParentDoc();
    // The source form's appearance rule comes along when this document had no form of its own.
    TqvPDBaseObject* sourceForm = sourceCatalog->LookUp("AcroForm");
    TqvPDBaseObject* need =
        sourceForm && sourceForm->IsDict() ? static_cast<TqvPDDictionary*>(sourceForm)->LookUp("NeedAppearances") : nullptr;
    if (need && !hadForm) {
        TqvPDBaseObject* form = catalog->LookUp("AcroForm");
        if (!form || !form->IsDict()) {
            catalog->SetKeyValue("AcroForm", std::make_unique<TqvPDDictionary>(doc));
            form = catalog->LookUp("AcroForm");
        }
        static_cast<TqvPDDictionary*>(form)->SetKeyValue("NeedAppearances", need->AssignedCopy(doc));
        form->SetIsChanged(true);
        catalog->SetIsChanged(true);
    }
    // Resources the source's pages inherit from its root go to a root that has none.
    auto* sourceRoot = dynamic_cast<TqvPDDictionary*>(sourceTree->GetBaseObject());
    auto* root = dynamic_cast<TqvPDDictionary*>(tree->GetBaseObject());
    if (!sourceRoot || !root || root->LookUp("Resources"))
        return;
    TqvPDBaseObject* res = sourceRoot->LookUp("Resources");
    TqvPDPage* first = tree->GetPage(1);
    if (!res || !res->IsDict() || static_cast<TqvPDDictionary*>(res)->GetLength() == 0 || !first)
        return;
    if (auto copy = first->DuplicateObject(res, sourceTree->OldObjNumberMappingList())) {
        root->SetKeyValue("Resources", std::move(copy));
        root->SetIsChanged(true);
    }
}

void TqvPDDocument::AppendPages(TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages,
                                TqvPageInsertFlage InsertFlags)
{
    InsertPages(GetPageCount(), SourceDoc, SourceStartPage, NumOfPages, InsertFlags);
}

void TqvPDDocument::MergeDocs(TqvPDDocument* SourceDoc, TqvPageInsertFlage InsertFlags)
{
    if (SourceDoc)
        InsertPages(GetPageCount(), SourceDoc, 1, SourceDoc->GetPageCount(), InsertFlags);
}

// ---- Catalog settings ----

void TqvPDDocument::AddAction(TqvPDAction* AAction, TqvDocActionTrigger ATriggerType)
{
    if (FCatalog)
        FCatalog->AddAction(AAction, ATriggerType);
}

void TqvPDDocument::RemoveAction(TqvDocActionTrigger ATriggerType)
{
    if (FCatalog)
        FCatalog->RemoveAction(ATriggerType);
}

TqvPDLayoutMode TqvPDDocument::GetLayoutMode()
{
    return FCatalog ? FCatalog->GetPageLayout() : lmNone;
}

void TqvPDDocument::SetLayoutMode(TqvPDLayoutMode Mode)
{
    if (FCatalog)
        FCatalog->SetPageLayout(Mode);
}

TqvPDPageMode TqvPDDocument::GetPageMode()
{
    return FCatalog ? FCatalog->GetPageMode() : pmNone;
}

void TqvPDDocument::SetPageMode(TqvPDPageMode Mode)
{
    if (FCatalog)
        FCatalog->SetPageMode(Mode);
}

void TqvPDDocument::SetXMPMetadata(const AnsiString& Metadata)
{
    if (FCatalog)
        FCatalog->SetXMPMetadata(Metadata);
}

bool TqvPDDocument::ExportToFDF(const AnsiString& FDFDocumentPath)
{
    if (!FCatalog)
        return false;
    TqvPDFDFDocument fdf(this, FDFDocumentPath);
    return fdf.ExportToFDFDocument();
}

// ---- Rendering ----

void TqvPDDocument::DisplayPage(TqvPDExportDevice* ExportDev, int PageNum, double hDPI, double vDPI, int Rotate,
                                bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots)
{
    TqvPDPage* page = PageNum >= 1 && PageNum <= GetPageCount() ? GetPage(PageNum) : nullptr;
    if (!page)
        throw PDModelException::ExBadPage();
    // What the display made of the page (contents, resources, fonts, boxes) goes with it, also
    // when the display failed: reading through a long document keeps one page at a time.
    struct TRelease {
        TqvPDPage* Page;
        ~TRelease() { Page->FreeResources(); }
    } release{page};
    // Parts that meet a changed file read as missing and draw nothing: the page is not whole.
    try {
        page->Display(ExportDev, hDPI, vDPI, Rotate, UseMediaBox, Crop, Printing, RenderAnnots);
    } catch (...) {
        CheckFile();
        throw;
    }
    CheckFile();
}

void TqvPDDocument::DisplayPages(TqvPDExportDevice* ExportDev, int FirstPage, int LastPage, double hDPI,
                                 double vDPI, int Rotate, bool UseMediaBox, bool Crop, bool Printing,
                                 bool RenderAnnots)
{
    for (int i = FirstPage; i <= LastPage; ++i)
        DisplayPage(ExportDev, i, hDPI, vDPI, Rotate, UseMediaBox, Crop, Printing, RenderAnnots);
}

void TqvPDDocument::DisplaySlice(TqvPDExportDevice*, int, double, double, int, bool, bool, bool, int, int, int, int,
                                 bool)
{
}

std::vector<std::string> TqvPDDocument::ScreenFontNames()
{
    return MakeFontList();
}

const std::vector<std::string>& TqvPDDocument::GetFontList()
{
    if (!FFontListMade) {
        FFontList = ScreenFontNames();
        FFontListMade = true;
    }
    return FFontList;
}

void TqvPDDocument::StartGDIPlus(uint32_t& gdiplusToken)
{
    TGDIPlusUsers& users = GDIPlus();
    std::lock_guard<std::mutex> hold(users.Lock);
    // 0 never names a start, so a token left at 0 cannot stop anything.
    if (users.NextToken == 0)
        users.NextToken = 1;
    while (users.Tokens.count(users.NextToken))
        ++users.NextToken;
    gdiplusToken = users.NextToken++;
    users.Tokens.insert(gdiplusToken);
}

void TqvPDDocument::StopGDIPlus(uint32_t gdiplusToken)
{
    std::vector<std::function<void()>> releases;
    {
        TGDIPlusUsers& users = GDIPlus();
        std::lock_guard<std::mutex> hold(users.Lock);
        if (!users.Tokens.erase(gdiplusToken) || !users.Tokens.empty())
            return;
        releases = users.Releases;
    }
    for (const auto& release : releases)
        release();
}

void TqvPDDocument::RegisterSharedCacheRelease(std::function<void()> ARelease)
{
    TGDIPlusUsers& users = GDIPlus();
    std::lock_guard<std::mutex> hold(users.Lock);
    users.Releases.push_back(std::move(ARelease));
}

int TqvPDDocument::GDIPlusUsers()
{
    TGDIPlusUsers& users = GDIPlus();
    std::lock_guard<std::mutex> hold(users.Lock);
    return static_cast<int>(users.Tokens.size());
}

// ---- What elements require of their facade ----

int TqvPDDocument::GetPageCount()
{
    return FCatalog ? FCatalog->GetPageTree()->GetCount() : 0;
}

TqvPDPage* TqvPDDocument::GetPage(int Index)
{
    return FCatalog ? FCatalog->GetPageTree()->GetPage(Index) : nullptr;
}

uint32_t TqvPDDocument::GetLastObjectNumber()
{
    return FBaseDoc && FBaseDoc->GetXRef() ? FBaseDoc->GetXRef()->GetLastObjectNumber() : 0;
}

void TqvPDDocument::SetLastObjectNumber(uint32_t Value)
{
    if (FBaseDoc && FBaseDoc->GetXRef())
        FBaseDoc->GetXRef()->SetLastObjectNumber(Value);
}

AnsiString TqvPDDocument::GetXMPMetadata()
{
    FMetadata.clear();
    if (TMemoryStream* meta = FCatalog ? FCatalog->GetMetadata() : nullptr)
        FMetadata.assign(meta->Data().begin(), meta->Data().end());
    return FMetadata;
}

void TqvPDDocument::AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject)
{
    if (FBaseDoc)
        FBaseDoc->AddToCollection(std::move(AObject));
}

TqvPDFormField* TqvPDDocument::GetFormFieldByRef(TqvPDBaseObject* ARef)
{
    return FCatalog ? FCatalog->GetAcroFormField(ARef) : nullptr;
}

TqvPDXFADocument* TqvPDDocument::GetPDXFADoc()
{
    return FCatalog ? FCatalog->GetPDXFADoc() : nullptr;
}

bool TqvPDDocument::AddFormField(TqvPDFormField* AFormField, int APageNo)
{
    TqvPDPage* page = APageNo >= 1 && APageNo <= GetPageCount() ? GetPage(APageNo) : nullptr;
    if (!page || !AFormField)
        return false;
    if (auto* sigField = dynamic_cast<TqvPDSignatureField*>(AFormField); sigField && FBaseDoc)
        if (TqvPDSignature* sig = sigField->GetSignature()) {
            const bool named = sig->CertificateMode == qvcmPFXFile
                                   ? !sig->PFXFileName.empty()
                                   : !sig->CertificateStorageName.empty() && !sig->CertificateName.empty();
            if (named)
                FBaseDoc->SetSignDoc(true);
        }
    return page->AddFormField(AFormField);
}

TqvPDFormField* TqvPDDocument::GetFormField(int APageNo, int Index)
{
    TqvPDPage* page = APageNo >= 1 && APageNo <= GetPageCount() ? GetPage(APageNo) : nullptr;
    return page ? page->GetFormField(Index) : nullptr;
}

TqvPDFormField* TqvPDDocument::GetFormField(int APageNo, const AnsiString& AFieldName)
{
    TqvPDPage* page = APageNo >= 1 && APageNo <= GetPageCount() ? GetPage(APageNo) : nullptr;
    return page ? page->GetFormField(AFieldName) : nullptr;
}

void TqvPDDocument::RemoveFormField(int APageNo, int Index)
{
    if (TqvPDPage* page = APageNo >= 1 && APageNo <= GetPageCount() ? GetPage(APageNo) : nullptr)
        page->RemoveFormField(Index);
}

void TqvPDDocument::RemoveFormField(int APageNo, const AnsiString& AFieldName)
{
    if (TqvPDPage* page = APageNo >= 1 && APageNo <= GetPageCount() ? GetPage(APageNo) : nullptr)
        page->RemoveFormField(AFieldName);
}

void TqvPDDocument::SetFormValue(const AnsiString& AFieldName, const WideString& AValue)
{
    SetFormValueOf([&](TqvPDFormField* AField) { return AField->GetFieldName() == AFieldName; }, AValue);
}

void TqvPDDocument::SetQualifiedFormValue(const WideString& AQualifiedName, const WideString& AValue)
{
    SetFormValueOf([&](TqvPDFormField* AField) { return AField->GetFullQualifiedName() == AQualifiedName; },
                   AValue);
}

void TqvPDDocument::SetFormValueOf(const std::function<bool(TqvPDFormField*)>& AMatches, const WideString& AValue)
{
    if (FInSetFormValue)
        return;
    FInSetFormValue = true;
    // Cleared on every way out: a field that raises must not silence every later call.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FInSetFormValue};
    for (int p = 1; p <= GetPageCount(); ++p) {
        TqvPDPage* page = GetPage(p);
        for (int i = 1; page && i <= page->GetFormFieldCount(); ++i)
            if (TqvPDFormField* field = page->GetFormField(i); field && AMatches(field))
                field->SetValue(AValue);
    }
}

TqvPDElement* TqvPDDocument::GetPageByIndRef(TqvPDBaseObject* ARef)
{
    return FCatalog ? FCatalog->GetPageTree()->GetPageByIndRef(ARef) : nullptr;
}

TqvPDBaseObject* TqvPDDocument::GetNamedDestination(const AnsiString& AName)
{
    if (!FCatalog)
        return nullptr;
    // The catalog keys names by their bytes, each widened.
    WideString name;
    name.reserve(AName.size());
    for (char c : AName)
        name.push_back(static_cast<uint8_t>(c));
    return FCatalog->FindNamedDestination(name);
}

} // namespace qv
