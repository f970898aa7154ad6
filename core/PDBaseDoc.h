// The core of one open document: reader, collection of objects, trailer, the cached catalog,
// encryption and information dictionaries, encryption settings, save options and signing
// parameters. GetObject is the single way any object of the document is obtained by number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDBaseObject.h"
#include "platform/base/RtlStreams.h"
#include "filters/EncryptionSettings.h"

namespace qv {

class TqvPDCollection;
class TqvPDDictionary;
class TqvPDReader;
class TqvPDWriter;
class TqvPDXRef;

struct TqvPDSaveOptions {
    AnsiString Header;
    bool Incremental = false;
    bool Full = false;
    bool Copy = false;
    bool Linearize = false;
    bool UniDirectional = false;
    bool KeepModDate = false;
    bool UnCompressed = false;
    bool Compressed = false;
};

// Where the signing certificate comes from: a PFX file or a system certificate store.
enum TqvPDSignatureCertificateMode { qvcmPFXFile, qvcmCertStore };
enum TqvSigCertLevel { clNoChange, clFillFormFields, clInsertAnnots };

// Signing parameters of the next save.
class TqvSignature {
public:
    AnsiString Author;
    AnsiString ContactInfo;
    AnsiString Location;
    AnsiString Reason;
    AnsiString Filter;
    AnsiString PFXFileName;
    AnsiString PFXPassword;
    TqvPDSignatureCertificateMode CertificateMode = qvcmPFXFile;
    WideString CertificateStorageName;
    WideString CertificateName;
    AnsiString Subfilter;
    TqvSigCertLevel CerificationLevel = clNoChange;
    // Days since 30 December 1899, the fraction being the time of day.
    double DateTime = 0;
    bool Visible = false;
};

class TqvPDBaseDoc : public TqvPDObjectDoc {
public:
    using TqvUserPermissions = EncryptionSettings::TqvUserPermissions;

    static constexpr const char* kProducer = "Brelvane Dolvrin v 4.0";

    TqvPDBaseDoc();
    ~TqvPDBaseDoc() override;

    // Reads the cross-reference data (repaired when needed) and the encryption dictionary, and
    // checks the password. Raises ExInvalidPDFFile without a trailer, ExUnsupportedEncryption
    // for encryption this handler cannot open, ExInvalidPassword for a wrong password; after
    // either of the last two GetIsEncrypted is already true.
    void LoadDocument(TStream* Stream, const AnsiString& APassword);
    // Also ExFileNotFound and ExFileOpenError.
    void LoadDocument(const AnsiString& FileName, const AnsiString& APassword);

    // ---- What objects require of their document ----
    TqvPDBaseObject* GetObject(uint32_t ObjectNumber) override;
    bool IsObjectWritten(uint32_t ObjectNumber) override;
    bool GetIsEncrypted() override { return FIsEncrypted; }
    TqvEncryptionSettings* GetUserEncryptionSettings() override { return FUserEncryptionSettings.get(); }
    TqvEncryptionSettings* GetEncryptSettings() override { return FEncryptSettings.get(); }
    AnsiString GetPassword() override { return FPassword; }
    TqvPDBaseObject* GetDocInfo() override;
    bool GetEncryptOnSave() override;
    AnsiString EncryptForSave(const AnsiString& Plain, TqvObjNum AObjNum, TqvGenNum AGenNum) override;
    bool PageKidsChanged(TqvPDBaseObject* Node) override;
    bool GetEncryptMetadataOnSave() override;

    // The catalog: ExBadRootObj when /Root is missing or not a dictionary, ExNoPageTreeObj
    // when it has no /Pages. A /Root that leads to no catalog with /Pages gives way to the one
    // such catalog the file holds (and /Root is pointed at it); with none, or several, the
    // errors stand.
    TqvPDBaseObject* GetDocRoot();
    TqvPDBaseObject* GetEncrypt();
    // The trailer itself; a full save removes /Prev from it first.
    TqvPDBaseObject* GetTrailer();
    TqvUserPermissions GetPermissions(TqvUserPermissions AUserPermissions);
    // The first and second string of the trailer's /ID; both unchanged without /ID.
    void GetDocID(AnsiString& InstanceID, AnsiString& PermanentID);
    void SetDocID(const AnsiString& InstanceID, const AnsiString& PermanentID);
    bool GetNeedAppearance();
    // Registers an indirect object; the collection takes it over.
    void AddToCollection(std::unique_ptr<TqvPDBaseObject> Value);
    // The linearization dictionary when the file starts with one; nullptr otherwise.
    TqvPDBaseObject* GetLinearized();

    // Saves through a new writer, then releases the objects: the document must be loaded again
    // before further use. The file variant never leaves a half-written file (see TqvPDWriter).
    // ExFileChanged when the file read was changed by another program before or during the save.
    void SaveDocument(TStream* Stream);
    void SaveDocument(const AnsiString& FileName);
    // Kept for callers; they do nothing.
    void SaveDocument() {}
    void SaveDocument(const TqvPDSaveOptions&) {}
    void SaveDocument(TStream*, const TqvPDSaveOptions&) {}
    void SaveDocument(const AnsiString&, const TqvPDSaveOptions&) {}

    void SetSaveOptions(const AnsiString& Header, bool Incremental, bool Full, bool Copy, bool Linearize,
                        bool UniDirectional, bool UnCompressed, bool Compressed, bool KeepModDate);
    TqvPDSaveOptions GetSaveOptions() const { return FSaveOptions; }
    // Takes Value over; no value leaves everything unchanged.
    void SetUserEncryptionSettings(std::unique_ptr<TqvEncryptionSettings> Value);
    TqvSignature* GetSignature();
    TqvPDReader* GetReader() const { return FReader.get(); }
    TqvPDWriter* GetWriter() const { return FWriter.get(); }
    TqvPDCollection* GetCollection() const { return FCollection.get(); }
    bool GetIsOwner() const { return FIsOwner; }
    bool GetSignDoc() const { return FSignDoc; }
    void SetSignDoc(bool Value) { FSignDoc = Value; }
    bool GetIsSigned() const { return FSigned; }
    void SetIsSigned(bool Value) { FSigned = Value; }
    int GetSignatureObjNum() const { return FSignatureObjNum; }
    void SetSignatureObjNum(int Value) { FSignatureObjNum = Value; }
    bool GetDocSaved() const { return FDocSaved; }
    // ExFileChanged when the file read has been changed since the load (see TqvPDReader).
    void CheckFile(bool Now = false);
    // The reading table (nullptr before a load).
    TqvPDXRef* GetXRef() const;

    // Operations kept in the interface that do nothing or answer a constant.
    void CloseDocument() {}
    void ForceIntermediateSave() {}
    void EnumerateObjects(void*) {}
    void SetMaxDocStorage(int64_t) {}
    TqvPDBaseObject* GetObject(const AnsiString&) { return nullptr; }
    TqvPDBaseObject* GetHintTable() { return nullptr; }
    int GetMajorVersion() const { return 0; }
    int GetMinorVersion() const { return 0; }
    bool IsFullCompressed() const { return false; }
    bool IsPartialCompressed() const { return false; }
    bool IsLinearized() const { return false; }

private:
    bool ReadEncryptDictionary();
    TqvPDDictionary* TrailerDict() const;
    // The object number the trailer's key refers to; 0 when it is not a reference.
    uint32_t TrailerRef(const char* AKey) const;
    // The object number of the one dictionary of the table with /Type /Catalog and /Pages; 0
    // when there is none or more than one.
    uint32_t FindCatalog(TqvGenNum& AGen);
    // Points the trailer's /Root at the catalog FindCatalog found and answers it; nullptr when
    // there is none.
    TqvPDBaseObject* AdoptFoundCatalog();
    // Keeps an object that must outlive its lookup but belongs to no slot.
    TqvPDBaseObject* Keep(std::unique_ptr<TqvPDBaseObject> AObj);

    // Files loaded by name, read into memory; they outlive every reader.
    std::vector<std::unique_ptr<TStream>> FOwnedStreams;
    std::unique_ptr<TqvPDReader> FReader;
    // Readers of earlier loads: objects handed out may still read their data.
    std::vector<std::unique_ptr<TqvPDReader>> FOldReaders;
    std::unique_ptr<TqvPDWriter> FWriter;
    std::unique_ptr<TqvPDCollection> FCollection;
    TqvPDSaveOptions FSaveOptions;
    std::unique_ptr<TqvStream> FCryptStream;
    AnsiString FPassword;
    std::unique_ptr<TqvEncryptionSettings> FEncryptSettings;
    std::unique_ptr<TqvEncryptionSettings> FUserEncryptionSettings;
    bool FIsOwner = false;
    std::unique_ptr<TqvPDBaseObject> FTrailer;
    std::unique_ptr<TqvPDBaseObject> FLinearizedObject;
    std::unique_ptr<TqvPDBaseObject> FCatalog;
    std::unique_ptr<TqvPDBaseObject> FEncrypt;
    // Owned by the collection (or by the trailer when direct).
    TqvPDBaseObject* FDocInfo = nullptr;
    // The catalog when the trailer holds it directly.
    TqvPDBaseObject* FDirectCatalog = nullptr;
    uint32_t FDocInfoNum = 0;
    uint32_t FCatalogNum = 0;
    uint32_t FEncryptNum = 0;
    bool FIsEncrypted = false;
    std::unique_ptr<TqvSignature> FSignature;
    bool FSignDoc = false;
    bool FDocSaved = false;
    bool FSigned = false;
    int FSignatureObjNum = 0;
    // Objects fetched before the catalog's number is known, and objects a collection slot gave
    // back: the document owns them until it is destroyed, but never answers lookups from them.
    std::vector<std::unique_ptr<TqvPDBaseObject>> FUnregistered;
};

} // namespace qv
