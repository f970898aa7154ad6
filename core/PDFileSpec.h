// The element over a file reference: a file reference dictionary or a plain string.
// It answers and sets the file name, description, volatile flag, file system and the data of an
// embedded file. Actions naming other files, file attachments and the document's embedded files
// use it.
#pragma once

#include "core/PDElement.h"

namespace qv {

class TqvPDDictionary;
class TqvPDStream;
class TqvStream;

enum TqvPDFileSystem { fsNone, fsURL };

class TqvPDFileSpec : public TqvPDElement {
public:
    // AFileSpecObj (dictionary or string, may be nullptr) belongs to the document; the element
    // has no document and no parent element.
    explicit TqvPDFileSpec(TqvPDBaseObject* AFileSpecObj);
    TqvPDFileSpec();
    ~TqvPDFileSpec() override;

    // /F of a dictionary, or the string itself, as 8-bit text: a hex string's bytes, and
    // UTF-16BE text (FE FF mark) in the ANSI code page. Read on every call.
    AnsiString GetFileName();
    // Changes /F in place (a hex /F stays hex, holding UTF-16BE), else adds /F as a UTF-16BE
    // hex string; a string reference takes the value itself.
    void SetFileName(const AnsiString& Value);
    // /UF when present, else /F (else the string itself), as text.
    WideString GetUnicodeFileName();

    // /Desc, read while the cached description is empty.
    AnsiString GetDescription();
    void SetDescription(const AnsiString& Value);

    bool GetIsVolatile();
    void SetIsVolatile(bool Value);

    TqvPDFileSystem GetFileSystem();
    // fsURL writes /FS /URL; fsNone removes /FS.
    void SetFileSystem(TqvPDFileSystem Value);

    // True when the reference has /EF.
    bool GetIsEmbedded();
    // Changes the answer only.
    void SetIsEmbedded(bool Value) { FIsEmbedded = Value; }

    // The decoded data of /EF /F (else /EF /UF) when it is a stream object, or the stream given to
    // SetEmbeddedFileStream; nullptr otherwise. The stream belongs to the document (or the
    // caller); it is reset before it is handed out the first time.
    TqvStream* GetEmbeddedFileStream();
    // Held, not owned; the dictionary is not changed.
    void SetEmbeddedFileStream(TqvStream* Value) { FEmbeddedStream = Value; }
    // The stream object of the embedded file; nullptr when there is none.
    TqvPDStream* GetEmbeddedFileObject();
    // Every decoded byte of the embedded file (at most AMax); empty without one.
    Bytes ReadEmbeddedFile(uint64_t AMax = UINT64_MAX);

private:
    TqvPDBaseObject* Entry(const char* Key) const;
    TqvPDDictionary* SpecDict() const;
    // Sets a text entry: an existing string in place, else a new UTF-16BE hex string.
    void SetTextEntry(const char* Key, const AnsiString& Value);

    AnsiString FFileName;
    bool FIsVolatile = false;
    AnsiString FDescription;
    bool FIsEmbedded = false;
    TqvStream* FEmbeddedStream = nullptr;
    TqvPDBaseObject* FEFObj = nullptr;
    TqvPDFileSystem FFileSystem = fsNone;
};

} // namespace qv
