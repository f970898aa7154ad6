// Opens the PDF data, builds its cross-reference table and answers fetches of objects by number,
// passing on real objects only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/PDBaseObject.h"
#include "core/PDModelException.h"

namespace qv {

namespace PDModelException {
// A folder named where a file is asked for; caught as a missing file where that is all that counts.
QV_DECLARE_EXCEPTION(ExFileIsFolder, ExFileNotFound, "File Is a Folder");
} // namespace PDModelException

class TqvBaseStream;
class TqvPDXRef;
class TFileStream;
class TStream;

class TqvPDReader : public TqvObject {
public:
    explicit TqvPDReader(TqvPDObjectDoc* ParentDoc);
    // Frees the table and the wrapper stream; the caller's stream is left alone.
    ~TqvPDReader() override;

    // Reads the cross-reference data of Stream (kept, not owned), repaired when needed. Whether
    // the file is usable is told by GetTrailer. An empty stream raises ExInvalidPDFFile.
    void LoadFromStream(TStream* Stream);
    // ExFileNotFound for a missing file, ExFileOpenError when it cannot be opened.
    void LoadFromFile(const AnsiString& Filename);
    // Opens a file for reading: ExFileNotFound for a missing file (ExFileIsFolder for a folder),
    // ExFileOpenError when it cannot be opened ("File Open error: NAME: the system's reason").
    static std::unique_ptr<TFileStream> OpenFile(const AnsiString& Filename);
    // The object as a new object owned by the caller; nullptr for anything the table cannot
    // give (free entries, numbers beyond the table, unreadable objects).
    std::unique_ptr<TqvPDBaseObject> Fetch(uint32_t ObjectNumber);
    // A copy of the table's trailer, owned by the caller; nullptr when the table holds none.
    std::unique_ptr<TqvPDBaseObject> GetTrailer();
    TqvPDXRef* GetXRef() const { return FXRef.get(); }
    TStream* GetFileStream() const { return FFile; }
    // Raises ExFileChanged, naming the file, when the file read (not a stream in memory) has been
    // changed by another program since it was opened: as the reads found it, or looked at now.
    void CheckFile(bool Now = false);

private:
    void Close();

    TqvPDObjectDoc* FParentDoc;
    TStream* FFile = nullptr;
    TFileStream* FDiskFile = nullptr; // FFile when it is a file
    // A file opened here, or a copy in memory of a stream that is neither memory nor file.
    std::unique_ptr<TStream> FOwnedFile;
    TqvBaseStream* FStream = nullptr;
    std::unique_ptr<TqvPDXRef> FXRef;
};

} // namespace qv
