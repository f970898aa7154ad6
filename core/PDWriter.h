// Writes a loaded document: the whole file (full save) or an update appended to a copy of the
// loaded bytes (incremental save), encrypted when the document is, and signed when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/PDModelException.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvMemoryStream;
class TqvPDBaseDoc;
class TqvPDBaseObject;
class TqvPDDictionary;
class TqvPDXRef;

namespace PDWriter {
// New passwords, permissions or level would change the key of objects already in the file.
QV_DECLARE_EXCEPTION(ExIncrementalEncryption, EDolvrin, "Encryption can only be changed by a full save");
QV_DECLARE_EXCEPTION(ExSignaturePlaceholder, EDolvrin, "Signature placeholder not found");
QV_DECLARE_EXCEPTION(ExSignatureRoom, EDolvrin, "Signature does not fit its reserved space");
QV_DECLARE_EXCEPTION(ExSignatureTooLarge, EDolvrin, "Signature too large");
} // namespace PDWriter

class TqvPDWriter : public TqvObject {
public:
    // Hexadecimal digits reserved for the signature in /Contents.
    static constexpr uint64_t kSignatureDigits = 15000;
    // The key that marks a signature value dictionary waiting to be filled.
    static constexpr const char* kPlaceholderKey = "Brelvane";
    // Blanks of the placeholder's value: the room the signature dictionary is written into.
    static constexpr uint64_t kPlaceholderRoom = 15500;
    static constexpr const char* kSubFilterDetached = "adbe.pkcs7.detached";
    static constexpr const char* kSubFilterSha1 = "adbe.pkcs7.sha1";

    // The signature value dictionary a signing save fills: a new indirect dictionary registered
    // in Doc, holding only kPlaceholderKey with a name of kPlaceholderRoom blanks (written raw),
    // whose number becomes the document's signature object number. Belongs to Doc.
    static TqvPDDictionary* MakeSignaturePlaceholder(TqvPDBaseDoc* Doc);
    // The /SubFilter written for a requested one: x509.rsa_sha1 is not what the signer makes, so
    // it is written as the attached SHA-1 kind it gets; any other name than the detached one too.
    static AnsiString WrittenSubFilter(const AnsiString& ARequested);

    explicit TqvPDWriter(TqvPDBaseDoc* ParentDoc);
    ~TqvPDWriter() override;

    // Saves the document into Stream at its position. Nothing reaches Stream until the whole
    // output (signature included) is ready. ExInvalidStream without a stream.
    void SaveDocument(TStream* Stream);
    // ExInvalidFileName for an empty name; the output goes to a temporary file beside FileName
    // that replaces it only once complete (ExFileCreateError when that cannot be done).
    void SaveDocument(const AnsiString& FileName);

    TqvPDXRef* GetXRef() const { return FXRef.get(); }
    TStream* GetFileStream() const { return FFile; }

    // Runs Save on a temporary file in FileName's folder (every write checked) and renames it over
    // FileName when Save returns, flushed to the disk; on any failure the temporary file is removed
    // and FileName is left as it was (ExFileCreateError with the system's reason). A link named
    // FileName stays and what it leads to is replaced; a device or pipe is written in place; a
    // file this user may not write is refused (ExFileCreateError naming it). Save's stream only
    // writes, in order.
    static void SaveFile(const AnsiString& FileName, const std::function<void(TStream*)>& Save);
    // A PDF literal string of the bytes, "(" ")" and "\" escaped.
    static AnsiString LiteralString(const AnsiString& Text);

private:
    // The header line a full save writes: the save options' header, else the loaded file's,
    // else the newest version this writer knows.
    AnsiString DocumentHeader() const;
    void WriteHeader();
    // Full saves: a catalog whose /Pages does not resolve gets an empty page tree.
    void EnsurePageTree();
    void CopySourceForIncrement();
    // The dictionary of new encryption settings (registered in the document), or nullptr when the
    // document keeps its own dictionary or is not encrypted.
    TqvPDDictionary* CreateEncryptDictionary();
    // Checks the encryption settings against the kind of save and fixes the file identifier of a
    // full save with new settings before any string is encrypted.
    void PrepareEncryption(bool AIncremental);
    std::unique_ptr<TqvPDDictionary> BuildTrailer(bool AIncremental, TqvPDBaseObject* AEncrypt);
    void WriteSignatureDictionary();
    // The first byte after "<<" of the placeholder written by this save, the blank room there and
    // the placeholder's object number.
    uint64_t FindSignatureValueOffset(uint64_t& ARoom, uint32_t& ANumber);
    void SignSavedDocument(uint64_t A, uint64_t B, uint64_t C);
    void WriteAt(uint64_t APosition, const AnsiString& AText);

    AnsiString FEOFBytes = "%%EOF";
    // The output is built in memory: signing patches it, and the target is written once.
    std::unique_ptr<TMemoryStream> FBuffer;
    std::unique_ptr<TqvMemoryStream> FStream;
    TStream* FFile = nullptr;
    std::unique_ptr<TqvPDXRef> FXRef;
    TqvPDBaseDoc* FParentDoc;
    // Size of the copied source in an incremental save: placeholders before it are old.
    uint64_t FSectionStart = 0;
};

} // namespace qv
