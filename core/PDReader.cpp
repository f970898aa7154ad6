#include "core/PDReader.h"

#include <cstring>
#include <sys/stat.h>

#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "core/PDModelException.h"
#include "core/PDXRef.h"

namespace qv {

TqvPDReader::TqvPDReader(TqvPDObjectDoc* ParentDoc) : FParentDoc(ParentDoc) {}

TqvPDReader::~TqvPDReader()
{
    Close();
}

void TqvPDReader::Close()
{
    FXRef.reset();
    ReleaseStream(FStream);
    FStream = nullptr;
    FOwnedFile.reset();
    FFile = nullptr;
    FDiskFile = nullptr;
}

void TqvPDReader::CheckFile(bool Now)
{
    if (!FDiskFile || (Now ? FDiskFile->Verify() : !FDiskFile->Changed()))
        return;
    throw PDModelException::ExFileChanged(std::string(PDModelException::ExFileChanged().what()) + ": " +
                                          FDiskFile->FileName());
}

void TqvPDReader::LoadFromStream(TStream* Stream)
{
    Close();
    if (!Stream)
        throw PDModelException::ExInvalidPDFFile();
    FFile = Stream;
    const uint64_t size = static_cast<uint64_t>(Stream->GetSize());
    if (auto* memory = dynamic_cast<TMemoryStream*>(Stream)) {
        FStream = new TqvMemoryStream(memory, 0, size, false, false);
    } else if (auto* file = dynamic_cast<TFileStream*>(Stream)) {
        FStream = new TqvFileStream(file, 0, size, false);
        FDiskFile = file;
    } else {
        auto copy = std::make_unique<TMemoryStream>();
        Stream->SetPosition(0);
        copy->CopyFrom(*Stream, 0);
        FStream = new TqvMemoryStream(copy.get(), 0, size, false, false);
        FOwnedFile = std::move(copy);
    }
    FXRef = std::make_unique<TqvPDXRef>(FParentDoc, FStream);
    FXRef->GenerateTable();
    // A table read from a file that changed meanwhile names places in another content.
    CheckFile();
}

std::unique_ptr<TFileStream> TqvPDReader::OpenFile(const AnsiString& Filename)
{
    if (!FileExists(Filename)) {
        struct stat st {};
        if (::stat(Filename.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw PDModelException::ExFileIsFolder();
        throw PDModelException::ExFileNotFound();
    }
    try {
        return std::make_unique<TFileStream>(Filename, TFileMode::fmOpenRead);
    } catch (const EFOpenError& e) {
        throw PDModelException::ExFileOpenError(std::string(PDModelException::ExFileOpenError().what()) + ": " +
                                                Filename + ": " + std::strerror(e.Code()));
    }
}

void TqvPDReader::LoadFromFile(const AnsiString& Filename)
{
    std::unique_ptr<TStream> file = OpenFile(Filename);
    LoadFromStream(file.get());
    FOwnedFile = std::move(file);
}

std::unique_ptr<TqvPDBaseObject> TqvPDReader::Fetch(uint32_t ObjectNumber)
{
    if (!FXRef)
        return nullptr;
    std::unique_ptr<TqvPDBaseObject> obj = FXRef->Fetch(ObjectNumber);
    // An object missing or cut short because the file changed is no object of the document.
    CheckFile();
    if (!obj || obj->IsError() || obj->IsEOF())
        return nullptr;
    obj->SetIsWritten(false);
    return obj;
}

std::unique_ptr<TqvPDBaseObject> TqvPDReader::GetTrailer()
{
    if (!FXRef || !FXRef->GetTrailorDict())
        return nullptr;
    return FXRef->GetTrailorDict()->Clone();
}

} // namespace qv
