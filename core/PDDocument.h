// The document facade: the one object callers hold for an open document. It loads a document
// into a new document core (turning a rejected password into the password-required exception),
// derives the permissions and the PDF version, makes blank documents, authorizes passwords and
// encryption settings for the next save, and saves through the core. Elements reach the document
// through it (TqvPDElementDoc).
//
// Rendering: DisplayPage(s) hand a page to any device; the members taking a QPainter (declared
// here with Qt forward-declared, defined in graphics/PDDocumentRender.cpp, which builds into
// qv_gui) record a page in our recorded-page format and play it back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PDElementDoc.h"
#include "core/PDTypes.h"
#include "core/qvWidestrings.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/RtlStreams.h"

class QPainter;

namespace qv {

class TqvEncryptionSettings;
class TqvPDExportDevice;
class TqvPDAction;
class TqvPDBookmark;
class TqvPDCatalog;
class TqvPDDestination;
class TqvPDDocInfo;
class TqvPDRect;
class TqvPDFormField;
class TqvPDSignature;
class TqvFont;
struct TqvPDFDateFields;
class TqvPDSignatureField;
class TqvPDXFADocument;
class TqvPDViewerPref;
class TqvPDFont;
class TqvPDFileSpec;
class TqvPDNameTree;
class TqvPDOCContext;
class TqvPDPage;
// Features the facade keeps no model for (see the constant operations below): opaque here.
class TqvPDOCConfig;
class TqvPDOCG;
class TqvPDPageLabel;
class TqvPDTextSelect;
class TqvPDThread;
class TqvPDWatermarkParams;
class TqvPDWatermarkTextParams;

// A part of a recorded page's frame (device pixels of the page, x0 y0 x1 y1) that the record is
// made to be played within: it holds only the pictures that reach into it. Empty: the whole frame.
struct TqvPictureArea {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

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

    // Loads the file, kept open: objects are read from it as they are needed. ExFileNotFound /
    // ExFileOpenError leave the current document as it was. DoRepair is accepted: repair is
    // always automatic. Should another program change the file later, the reads and saves that
    // find it raise ExFileChanged naming it (renaming or deleting it changes nothing).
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
    // ExFileChanged when the file the document reads has been changed by another program since
    // the load: as its reads found it, or looked at now with Now.
    void CheckFile(bool Now = false);
    // The loaded file's handle closed until the document next reads from it, which opens it again
    // by name and reads it only when it is the same, unchanged file: a source whose pages were
    // copied holds no descriptor.
    void ReleaseFileHandle();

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
    // failed save leaves the old file whole (the open document's own file included); a device or
    // a pipe is written in place. ExInvalidFileName for an empty name, ExFileCreateError when the
    // file cannot be made or a write fails (with the system's reason).
    void SaveDocument(const AnsiString& FileName, const TqvPDSaveFlags& SaveFlags);
    // After a save the core has released its objects: the elements are dropped too and the
    // document must be loaded again before further use; a second save raises ExDocumentSaved.
    void SaveDocument(TStream* Stream, const TqvPDSaveFlags& SaveFlags);
    // With SaveChanges a full save; without, the loaded bytes unchanged.
    void CopyToFile(const AnsiString& FileName, bool SaveChanges);
    // "%PDF-1." with the version digit and CR LF.
    AnsiString VersionHeader() const;

    // ---- Document-wide elements ----

    TqvPDCatalog* GetCatalog() const override { return FCatalog.get(); }
    // The catalog's XFA form data; nullptr without a catalog or XFA.
    TqvPDXFADocument* GetPDXFADoc();
    // Made on first use; nullptr without a document.
    TqvPDDocInfo* GetDocInfo();
    TqvPDViewerPref* GetViewerPref();
    TqvPDBookmark* GetBookmarkRoot();
    TqvPDBookmark* CreateBookmarkRoot(const WideString& Title, TqvPDDestination* ADestination,
                                      const TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* CreateBookmarkRoot(const WideString& Title, TqvPDAction* AAction,
                                      const TqvPDOutlineFlag& AOutlineFlag);

    // ---- Pages ----
    // All forward to the catalog's page tree (nothing, or nullptr, without a document).

    TqvPDPage* CreatePage(int AfterPage, const TqvPDRect& MediaBox);
    void DeletePage(int PageNumber);
    void DeletePages(int FirstPage, int LastPage);
    void MovePage(int MoveToAfterPage, int PageToMove);
    void ReplacePages(int StartPage, TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages,
                      bool MergeTextAnnots);
    // Fetches the pages; the event is stored, never called.
    void RequestPages(int StartPage, int NumOfPages, const std::function<void()>& RequestPagesEvent = {});
    TqvPDBaseObject* GetPageBaseObject(int PageNumber);
    void Stitch(int AStitchToPage, int AStitchFromPage);
    void StitchPagesSideBySide(int AStitchToPage, int AStitchFromPage);
    // Copies the pages, then: a source form's /NeedAppearances reaches a document without
    // /AcroForm, and a source page-tree root's /Resources a root without any (copied through the
    // source tree's mapping, so objects copied with the pages are shared).
    void InsertPages(int AfterPage, TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages,
                     TqvPageInsertFlage InsertFlags);
    void AppendPages(TqvPDDocument* SourceDoc, int SourceStartPage, int NumOfPages, TqvPageInsertFlage InsertFlags);
    // Appends every page of SourceDoc.
    void MergeDocs(TqvPDDocument* SourceDoc, TqvPageInsertFlage InsertFlags);

    // ---- Catalog settings ----

    // Nothing without a document; ExJavaScriptActionRequired for a trigger other than
    // atBeforeDocOpen with an action that is no script.
    void AddAction(TqvPDAction* AAction, TqvDocActionTrigger ATriggerType);
    void RemoveAction(TqvDocActionTrigger ATriggerType);
    TqvPDLayoutMode GetLayoutMode();
    void SetLayoutMode(TqvPDLayoutMode Mode);
    TqvPDPageMode GetPageMode();
    void SetPageMode(TqvPDPageMode Mode);
    void SetXMPMetadata(const AnsiString& Metadata);
    // The form's field values as an FDF file; false when the file cannot be written.
    bool ExportToFDF(const AnsiString& FDFDocumentPath);

    // Operations answering a constant, and operations that do nothing: the features behind them
    // (optional content, threads, page labels, XMP properties, trapping) are not kept.
    int CountXMPMetadataArrayItems(const AnsiString&, const AnsiString&) { return 0; }
    int FindPageNumForLabel(const AnsiString&) { return 0; }
    int GetNumOCGs() { return 0; }
    int GetNumThreads() { return 0; }
    bool HasOC() { return false; }
    TqvPDAction* GetOpenAction() { return nullptr; }
    TqvPDFormField* GetFormFieldByTabOrder(int, int) { return nullptr; }
    TqvPDTrapped GetTrapped() { return trapUnknown; }
    void SetTrapped(TqvPDTrapped) {}
    AnsiString GetMergedXMPKeywords() { return {}; }
    AnsiString GetXMPMetadataArrayItem(const AnsiString&, const AnsiString&, int) { return {}; }
    AnsiString GetXMPMetadataProperty(const AnsiString&, const AnsiString&) { return {}; }
    void MergeXMPKeywords() {}
    void SetXMPMetadataArrayItem(const AnsiString&, const AnsiString&, const AnsiString&, int, const AnsiString&) {}
    void SetXMPMetadataProperty(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) {}
    void RemoveThread(int) {}
    void DeleteThumbs(int, int) {}
    void SetOpenAction(TqvPDAction*) {}
    void RemoveOpenAction() {}
    void RemoveNameTree(const AnsiString&) {}
    void GetDocID(AnsiString&, AnsiString&) {}
    void GetInfo(const AnsiString&, AnsiString&) {}
    void SetDocInfo(const AnsiString&, const AnsiString&) {}
    void GetLabelForPage(int, AnsiString&) {}
    void SetPageLabel(int, const AnsiString&) {}
    void RemovePageLabel(int) {}
    void EnumColorSpaceResources(int, int, const std::function<void()>&) {}
    void EnumProcSetResources(int, int, const std::function<void()>&) {}
    void EnumXObjectResources(int, int, const std::function<void()>&) {}
    int ImportNotes(TqvPDDocument*, const TqvPDColorValue&) { return 0; }
    int ImportNotes(TqvPDDocument*, const std::function<void()>&) { return 0; }
    bool FlattenOC(TqvPDOCContext*) { return false; }
    TqvPDNameTree* CreateNameTree(const AnsiString&) { return nullptr; }
    TqvPDNameTree* GetNameTree(const AnsiString&) { return nullptr; }
    TqvPDTextSelect* CreateTextSelect(int, const TqvPDRect&) { return nullptr; }
    TqvPDDocument* ExportNotes() { return nullptr; }
    TqvPDDocument* ExportSomeNotes(const std::vector<TqvObject*>&) { return nullptr; }
    TqvPDOCConfig* GetOCConfig() { return nullptr; }
    TqvPDOCContext* GetOCContext() { return nullptr; }
    TqvPDPageLabel* GetPageLabel(int, int&, int&) { return nullptr; }
    TqvPDThread* GetThread(int) { return nullptr; }
    std::vector<TqvPDOCG*> GetOCGs() { return {}; }
    void AddThread(int, TqvPDThread*) {}
    void AddThumbnails(int, int, TqvObject*, TqvObject*, int, int, const std::vector<uint8_t>&) {}
    void AddWatermarkFromPage(TqvPDPage*, TqvPDWatermarkParams*) {}
    void AddWatermarkFromText(TqvPDWatermarkTextParams*, TqvPDWatermarkParams*) {}
    void EnumOCConfigs(const std::function<void()>&) {}
    void EnumOCGs(const std::function<void()>&) {}
    void ReplaceOCG(TqvPDOCG*, TqvPDOCG*) {}

    // ---- Lists kept for other layers ----

    using TqvRequestPagesEvent = std::function<void()>;
    TqvRequestPagesEvent GetOnPageRequest() const { return FPageRequestEvent; }
    void SetOnPageRequest(TqvRequestPagesEvent Value) { FPageRequestEvent = std::move(Value); }
    // Objects made inline by content writers; owned.
    std::vector<std::unique_ptr<TqvObject>>& GetInlineObjList() { return FInlineObjList; }
    // File references named by the document's writers (objects not owned).
    TqvWideStringList& GetFileSpecList() { return FFileSpecList; }
    // ---- Signatures ----

    // A new signature field on page APageNumber at APosition (top-left page points; left equal
    // to right or top equal to bottom gives an invisible one), signed at the next save with the
    // certificate of a PFX file, or of a certificate store. AFont nullptr means "Arial". A field
    // whose credentials are empty is added and leaves the next save unsigned. The field is named
    // FreeFieldName(AFieldName). Answer 0.
    // AFieldName (empty: "Signature") when no field of the form has that full name and none lies
    // below a node of that name; else the first of AFieldName2, AFieldName3, ... that is free.
    AnsiString FreeFieldName(const AnsiString& AFieldName);
    int AddSignature(const AnsiString& APFXFileName, const AnsiString& APFXPassword, int APageNumber,
                     const TqvPDRect& APosition, const AnsiString& AFieldName, const AnsiString& AReason,
                     const AnsiString& ALocation, const AnsiString& AContactInfo, const TqvPDFDateFields& ADateTime,
                     int ATextDisplayOptions, const TqvPDColorValue& ABackGroundColor, const TqvFont* AFont);
    int AddSignatureUsingCertStore(const WideString& ACertificateStorageName, const WideString& ACertificateName,
                                   int APageNumber, const TqvPDRect& APosition, const AnsiString& AFieldName,
                                   const AnsiString& AReason, const AnsiString& ALocation,
                                   const AnsiString& AContactInfo, const TqvPDFDateFields& ADateTime,
                                   int ATextDisplayOptions, const TqvPDColorValue& ABackGroundColor,
                                   const TqvFont* AFont);
    // Every signature field of every page in page order (fields belong to their pages), made on
    // first use; and the signature of each that has one (a /V dictionary, or one made with it).
    std::vector<TqvPDSignatureField*>& GetSignatureFields();
    std::vector<TqvPDSignature*>& GetSignatures();
    // The number of signatures, and the number of signature fields.
    int GetSignatureCount();
    int GetSignatureFieldCount();
    // A signature field holds a signature with contents (the field list is read again).
    bool GetIsSigned() override;

    // ---- Rendering ----

    // Page PageNum runs its display on ExportDev; afterwards the page's parsed resources are
    // released when it has no inherited-properties object. A page outside the document raises
    // ExBadPage, a display that met a changed file ExFileChanged.
    void DisplayPage(TqvPDExportDevice* ExportDev, int PageNum, double hDPI, double vDPI, int Rotate,
                     bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots);
    // FirstPage .. LastPage in order (nothing when LastPage < FirstPage); stops at the first
    // page that raises.
    void DisplayPages(TqvPDExportDevice* ExportDev, int FirstPage, int LastPage, double hDPI, double vDPI,
                      int Rotate, bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots);
    // Does nothing.
    void DisplaySlice(TqvPDExportDevice* ExportDev, int PageNum, double DPI, double vDPI, int Rotate,
                      bool UseMediaBox, bool Crop, bool Printing, int SliceX, int SliceY, int SliceW,
                      int SliceH, bool RenderAnnots);

    // The page recorded with the rotation and drawn unrotated into (0, 0, AWidth, AHeight) of AHDC
    // on white. Angles other than 0, ±90, ±180, ±270 leave only the white rectangle; a page that
    // records nothing draws nothing. Needs qv_gui.
    void RenderToCanvas(QPainter* AHDC, int APageNum, uint32_t AWidth, uint32_t AHeight, double AxDPI,
                        double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting);
    // The page's record (hDPI AxDPI, vDPI AyDPI, turned by ARotationAngle) into AEMFPlusStream at its
    // position, which is then set to 0; AWidth and AHeight have no effect. Needs qv_gui.
    void RenderToMetafile(TStream* AEMFPlusStream, int APageNum, uint32_t AWidth, uint32_t AHeight,
                          double AxDPI, double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting);
    // The same with the annotations chosen apart from printing: ARenderAnnots draws them as the
    // page is shown (by their view flags) or, with APrinting, as printed (by their Print flag).
    // Pictures are recorded with the pixels they cover when the record is played at AImageScale
    // times its own size (0: every picture keeps its own pixels), and only as far as they reach
    // into APictureArea when given (a record to be played there alone).
    void RenderToMetafile(TStream* AEMFPlusStream, int APageNum, uint32_t AWidth, uint32_t AHeight,
                          double AxDPI, double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting,
                          bool ARenderAnnots, double AImageScale = 1, const TqvPictureArea* APictureArea = nullptr);
    // Plays a page record, or any picture QImage reads, from AEMFPlusStream onto AHDC into
    // (0, 0, AWidth, AHeight) on white, turned clockwise by ARotationAngle (0, ±90, ±180, ±270;
    // other angles leave the white rectangle); at 0 the picture is shifted by (-ALeft, -ATop).
    // An empty or unreadable stream draws nothing. Needs qv_gui.
    void RenderImageToDC(TStream* AEMFPlusStream, QPainter* AHDC, uint32_t ALeft, uint32_t ATop, uint32_t AWidth,
                         uint32_t AHeight, double AxDPI, double AyDPI, int ARotationAngle, bool AntiAliasing,
                         bool APrinting);
    // Records the page through a raster device into AEMFPlusStream (media box, cropped, annotations
    // when ARenderAnnots, as printed when APrinting) and rewinds it. Needs qv_gui.
    // A page whose pictures outgrow the room a record has for them is recorded again with every
    // picture averaged down alike.
    void RenderPageToMetafileStream(TStream* AEMFPlusStream, int APageNum, double AxDPI, double AyDPI,
                                    int ARotationAngle, bool AntiAliasing, bool APrinting, bool ARenderAnnots,
                                    double AImageScale = 1, const TqvPictureArea* APictureArea = nullptr);
    // Records the page into AEMFPlusStream (when given; at its position, then rewound), then, with a
    // painter, draws the record as RenderToCanvas says. Needs qv_gui.
    void DrawMetafileRotated(QPainter* AHDC, TStream* AEMFPlusStream, int APageNum, uint32_t AWidth,
                             uint32_t AHeight, double AxDPI, double AyDPI, int ARotationAngle, bool AntiAliasing,
                             bool APrinting, bool ARenderAnnots, double AImageScale = 1,
                             const TqvPictureArea* APictureArea = nullptr);
    // What the last page recorded by the members above drew of its pictures short of what they
    // show, because a bound was reached (one line each, as the raster device says it); empty
    // when every picture was drawn whole.
    const std::vector<std::string>& GetRenderNotes() const { return FRenderNotes; }

    // The installed font families as "name=value" entries: the family name without blanks, then
    // the name as installed; of two families with the same name the later one's value wins.
    static std::vector<std::string> ScreenFontNames();
    // ScreenFontNames, made on first use and kept for the facade's life.
    const std::vector<std::string>& GetFontList();
    // For tests: whether GetFontList has made the list.
    bool FontListMade() const { return FFontListMade; }

    // A process-wide reference count over the shared drawing caches: each start answers a token
    // of its own, and only the stop of the last outstanding token releases the caches. Stopping a
    // token that is not outstanding does nothing.
    static void StartGDIPlus(uint32_t& gdiplusToken);
    static void StopGDIPlus(uint32_t gdiplusToken);
    // Units with process-wide drawing caches register how to release them (once, at start-up of
    // their first use); ARelease runs when the last token stops.
    static void RegisterSharedCacheRelease(std::function<void()> ARelease);
    // Tokens outstanding.
    static int GDIPlusUsers();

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
    TqvPDFormField* GetFormFieldByRef(TqvPDBaseObject* ARef) override;
    // ---- Form fields ----
    // Writes AFormField (the caller's) on page APageNo through the page's AddFormField; a
    // signature field that names its credentials makes the next save sign. False for a page the
    // document does not have or a field the page refuses.
    bool AddFormField(TqvPDFormField* AFormField, int APageNo);
    // The page's field Index (1-based), or the first of that name; nullptr when none.
    TqvPDFormField* GetFormField(int APageNo, int Index);
    TqvPDFormField* GetFormField(int APageNo, const AnsiString& AFieldName);
    // Removes the page's field (1-based index, or the first of that name); nothing for a page or
    // field the document does not have.
    void RemoveFormField(int APageNo, int Index);
    void RemoveFormField(int APageNo, const AnsiString& AFieldName);
    // Every form field of every page named AFieldName (its partial name) takes AValue (each
    // field's own writing).
    void SetFormValue(const AnsiString& AFieldName, const WideString& AValue);
    // The same for the fields whose fully qualified name is AQualifiedName: the widgets of one
    // field, which is how a widget passes its value on.
    void SetQualifiedFormValue(const WideString& AQualifiedName, const WideString& AValue) override;

    // ---- Fonts, embedded files and attachments ----

    // The fonts of every page's resources in page order, made anew at each call; the fonts
    // belong to the page resources.
    std::vector<TqvPDFont*> GetUsedFontList();
    // The fonts of one page's resources (1-based page); empty without resources. They stay
    // valid while the document is loaded, also when the page is displayed again.
    std::vector<TqvPDFont*> GetFontList(int APageNum);
    // Called for each font by EnumFonts with the font's name; setting Cancel ends the walk.
    std::function<void(TqvPDFont* Font, AnsiString& Name, bool& Cancel)> OnEnumFontEvent;
    void EnumFonts(int FirstPage, int LastPage);
    // Kept for callers written against the font list of the loaded fonts: there is no such list
    // beside the pages' own, so it calls nothing.
    void EnumLoadedFonts(const std::function<void(TqvPDFont* Font, AnsiString& Name, bool& Cancel)>& FontEnumEvent);
    // Embeds the installed face of each TrueType page font the document only names, when its
    // cleaned name and style match (an empty name and no style match all) and an installed face
    // has exactly that family or PostScript name; etSubset and etNone embed nothing. Answers how
    // many fonts were embedded.
    int EmbedUsedTrueTypeFonts(const AnsiString& AFontName = {}, TFontStyles AFontStyles = {},
                               TqvPDFFontEmbeddingType AEmbedType = etFull);
    // The embedded files of the document-level name tree (every node), each written as a new
    // file into ADirectory under its base name; an existing file is never replaced (the name
    // gets "_Copy<k>"). Answers the names written.
    std::vector<AnsiString> SaveEmbeddedFiles(const AnsiString& ADirectory);
    // Their bytes one after another.
    void SaveEmbeddedFiles(TStream* AStream);
    // Each embedded file's name (the file entry's name when the key is a string, else
    // a counter) with its file entry, owned by the caller.
    std::vector<std::pair<AnsiString, std::unique_ptr<TqvPDFileSpec>>> GetEmbeddedFileNames();
    // The files of the file-attachment annotations of every page, written as SaveEmbeddedFiles
    // writes. Answers the names written.
    std::vector<AnsiString> SaveAttachments(const AnsiString& ADirectory);
    // Page PageIndex's file attachment number AttachmentIndex (0-based) into AStream; false
    // when there is none.
    bool SaveAttachments(TStream* AStream, int PageIndex, int AttachmentIndex);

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
    std::vector<std::string> FFontList;
    bool FFontListMade = false;
    std::vector<std::string> FRenderNotes;
    TqvRequestPagesEvent FPageRequestEvent;
    std::vector<std::unique_ptr<TqvObject>> FInlineObjList;
    TqvWideStringList FFileSpecList{false};
    // One signature field on a page for AddSignature*; the facade's lists are made again after.
    int AddSignatureField(TqvPDSignatureField& AField, int APageNumber, const TqvPDRect& APosition,
                          const AnsiString& AFieldName, int ATextDisplayOptions,
                          const TqvPDColorValue& ABackGroundColor, const TqvFont* AFont);
    void ForgetSignatureLists();

    std::vector<TqvPDSignatureField*> FSignatureFields;
    bool FSignatureFieldsMade = false;
    // Set while SetFormValue runs, so fields forwarding their value do not start it again.
    bool FInSetFormValue = false;
    // Every form field of every page that AMatches takes AValue.
    void SetFormValueOf(const std::function<bool(TqvPDFormField*)>& AMatches, const WideString& AValue);
    std::vector<TqvPDSignature*> FSignatures;
    bool FSignaturesMade = false;
};

} // namespace qv
