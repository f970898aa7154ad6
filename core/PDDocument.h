// The document facade: the one object callers hold for an open document. It loads a document
// into a new document core (turning a rejected password into the password-required exception),
// derives the permissions and the PDF version, makes blank documents, authorizes passwords and
// encryption settings for the next save, and saves through the core. Elements reach the document
// through it (TqvPDElementDoc).
//
// Not built yet: page editing, merging, form fields and signatures, fonts, embedded files and
// attachments, and rendering. Pages, outlines, named destinations and XMP metadata are answered
// through the catalog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/PDElementDoc.h"
#include "core/PDTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvEncryptionSettings;
class TqvPDAction;
class TqvPDBookmark;
class TqvPDCatalog;
class TqvPDDestination;
class TqvPDDocInfo;
class TqvPDRect;
class TqvPDViewerPref;

// What a save does. The first eight reach the core's save options; the others are accepted and
// not used.
struct TqvPDSaveFlags {
    bool Incremental = false;
    bool Full = false;
    bool Copy = false;
    bool Linearize = false;
    bool UniDirectional = false;
    bool KeepModDate = false;
    bool UnCompressed = false;
    bool Compressed = false;
    bool CompressStructureOnly = false;
    bool RemoveASCIIFilters = false;
    bool AddFlate = false;
    bool ReplaceLZW = false;
    bool OptimizeXObjects = false;
    bool OptimizeContentStreams = false;
    bool OptimizeFonts = false;
    bool OptimizeMarkedJBIG2Dictionaries = false;
};

class TqvPDDocument : public TqvPDElementDoc {
public:
    using TqvPDAuthorizeDocEvent = std::function<void(TqvObject* Document)>;

    // The built-in blank document NewDocument loads (one page, version 1.4).
    static const AnsiString kBlankDocument;

    // No document; permissions at their defaults with the AES level.
    TqvPDDocument();
    // Over a core loaded elsewhere; the facade owns it. No catalog is made.
    explicit TqvPDDocument(std::unique_ptr<TqvPDBaseDoc> ABaseDoc);
    ~TqvPDDocument() override;

    // ---- Loading ----

    // Reads the file into memory and loads it. ExFileNotFound / ExFileOpenError leave the
    // current document as it was. DoRepair is accepted: repair is always automatic.
    void LoadDocument(const AnsiString& FileName, bool DoRepair = false);
    // Loads from Stream, which must outlive the document unless FreeStream hands it over.
    // A failed load (ExPasswordRequired for a rejected password, or the core's exceptions)
    // leaves the current document as it was; a successful one replaces core, catalog and every
    // per-document value together.
    void LoadDocument(TStream* Stream, bool DoRepair, bool FreeStream);
    // Loads the built-in blank document and gives its page the media box Rect.
    void NewDocument(const TqvPDRect& Rect);
    // Back to no document.
    void CloseDocument();

    // ---- Security ----

    // Stores the password for the next load; with PermsWanted.Enable, also the encryption
    // settings (passwords, level, permissions) for the next save. Answers an empty record.
    TqvPDPermissions Authorize(TqvPDPermissions& PermsWanted, AnsiString& APassword);
    // The record filled at load (a copy).
    TqvPDPermissions GetPermission() const { return FPermissions; }
    // The rights the loaded document grants together with those of the record, and its level.
    TqvPDPermissions GetPermissions();
    AnsiString GetPassword() const { return FPassword; }
    void SetPassword(const AnsiString& Value) { FPassword = Value; }
    bool GetIsOwner() const;
    bool GetIsEncrypted() const { return FIsEncrypted; }
    void SetIsEncrypted(bool Value) { FIsEncrypted = Value; }

    // ---- Saving ----

    // Writes to a file beside FileName and renames it over FileName when complete, so that a
    // failed save leaves the old file whole (the open document's own file included).
    // ExInvalidFileName for an empty name, ExFileCreateError when the file cannot be made.
    void SaveDocument(const AnsiString& FileName, const TqvPDSaveFlags& SaveFlags);
    // After a save the core has released its objects: the elements are dropped too and the
    // document must be loaded again before further use.
    void SaveDocument(TStream* Stream, const TqvPDSaveFlags& SaveFlags);
    // With SaveChanges a full save; without, the loaded bytes unchanged.
    void CopyToFile(const AnsiString& FileName, bool SaveChanges);
    // "%PDF-1." with the version digit and CR LF.
    AnsiString VersionHeader() const;

    // ---- Document-wide elements ----

    TqvPDCatalog* GetCatalog() const { return FCatalog.get(); }
    // Made on first use; nullptr without a document.
    TqvPDDocInfo* GetDocInfo();
    TqvPDViewerPref* GetViewerPref();
    TqvPDBookmark* GetBookmarkRoot();
    TqvPDBookmark* CreateBookmarkRoot(const WideString& Title, TqvPDDestination* ADestination,
                                      const TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* CreateBookmarkRoot(const WideString& Title, TqvPDAction* AAction,
                                      const TqvPDOutlineFlag& AOutlineFlag);

    // ---- Properties ----

    void SetVersion(TqvPDVersion Value) { FVersion = Value; }
    AnsiString GetCMapPath() const override { return FCMapPath; }
    void SetCMapPath(const AnsiString& Value) { FCMapPath = Value; }
    AnsiString GetCMapDict() const { return FCMapDict; }
    void SetCMapDict(const AnsiString& Value) { FCMapDict = Value; }
    bool GetEmbedFonts() const { return FEmbedFonts; }
    void SetEmbedFonts(bool Value) { FEmbedFonts = Value; }
    bool GetUseDualEMFPlus() const { return FUseDualEMFPlus; }
    void SetUseDualEMFPlus(bool Value) { FUseDualEMFPlus = Value; }
    TqvPDAuthorizeDocEvent GetAuthorizeEvent() const { return FAuthorizeEvent; }
    void SetAuthorizeEvent(TqvPDAuthorizeDocEvent Value) { FAuthorizeEvent = std::move(Value); }

    // ---- What elements require of their facade ----

    TqvPDBaseDoc* GetBaseDoc() override { return FBaseDoc.get(); }
    TqvPDVersion GetVersion() override { return FVersion; }
    AnsiString GetFileName() override { return FFileName; }
    int GetPageCount() override;
    TqvPDPage* GetPage(int Index) override;
    uint32_t GetLastObjectNumber() override;
    void SetLastObjectNumber(uint32_t Value) override;
    // The whole decoded /Metadata stream; empty without one.
    AnsiString GetXMPMetadata() override;
    void AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject) override;
    TqvPDElement* GetPageByIndRef(TqvPDBaseObject* ARef) override;
    TqvPDBaseObject* GetNamedDestination(const AnsiString& AName) override;

private:
    void Load(std::unique_ptr<TStream> AOwned, TStream* AStream);
    // Drops the elements made over the core's objects and every value kept per document.
    void ReleaseElements();
    void ReadVersion(TStream& AStream);

    // Declared before the core and the elements, which read from them while they live.
    std::unique_ptr<TStream> FOwnedStream;
    std::unique_ptr<TMemoryStream> FBlankDocStrm;
    TStream* FStream = nullptr;
    std::unique_ptr<TqvPDBaseDoc> FBaseDoc;
    std::unique_ptr<TqvPDCatalog> FCatalog;
    std::unique_ptr<TqvPDDocInfo> FDocInfo;
    TqvPDVersion FVersion = v10;
    TqvPDAuthorizeDocEvent FAuthorizeEvent;
    AnsiString FFileName;
    AnsiString FPassword;
    TqvPDPermissions FPermissions;
    std::unique_ptr<TqvEncryptionSettings> FUserEncryptionSettings;
    bool FIsEncrypted = false;
    AnsiString FMetadata;
    AnsiString FCMapDict;
    AnsiString FCMapPath;
    bool FEmbedFonts = false;
    bool FUseDualEMFPlus = true;
};

} // namespace qv
