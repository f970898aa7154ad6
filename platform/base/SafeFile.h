// Writing a whole file so that the target is either left as it was or replaced by the complete new
// content: the bytes go to a temporary file in the target's folder, are flushed to the disk and the
// temporary file is renamed over the target. A target that is no regular file (a device, a pipe)
// is written in place instead: a rename would put a regular file where it was. The system calls go
// through TqvFileOps, which tests replace to make a write, flush or rename fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "core/PDModelException.h"
#include "platform/base/RtlStreams.h"

namespace qv {

// A write, flush or rename that failed; the target is untouched.
class EFileWriteError : public EDolvrin {
public:
    explicit EFileWriteError(const std::string& Why) : EDolvrin("Could not write file: " + Why) {}
};

class TqvFileOps {
public:
    virtual ~TqvFileOps() = default;
    virtual ssize_t Write(int Fd, const void* Buffer, size_t Count);
    virtual int Sync(int Fd);
    virtual int Rename(const char* From, const char* To);
};

// The operations in use; Set with nullptr restores the system's.
TqvFileOps& FileOps();
void SetFileOps(TqvFileOps* Ops);

// A temporary file beside a target. Open makes it: a symbolic link is followed, so that what it
// leads to is replaced and the link stays; false (errno saying why) when the target is a file this
// user may not write or the folder takes no new file. Commit writes, flushes and renames; a file
// not committed is removed when the object goes. A target that exists and is no regular file is
// opened for writing in place and has no temporary file; a pipe that no process reads is refused
// (ENXIO) rather than waited for.
class TqvSafeFile {
public:
    TqvSafeFile() = default;
    ~TqvSafeFile();
    TqvSafeFile(const TqvSafeFile&) = delete;
    TqvSafeFile& operator=(const TqvSafeFile&) = delete;

    bool Open(const std::string& Target);
    // Appends to the file; a write that fails removes the temporary file and raises
    // EFileWriteError with the system's reason.
    void Write(const void* Data, size_t Size);
    // Raises EFileWriteError; the temporary file is gone afterwards either way.
    void Commit(const uint8_t* Data, size_t Size);
    // Flushes what was written (to the disk) and renames it over the target, as Commit does; also
    // for callers that wrote the temporary file through a stream of their own (by its name).
    void CommitWritten();
    // Empty when the target is written in place.
    const std::string& TempName() const { return FTemp; }
    bool InPlace() const { return FInPlace; }
    void Discard();

private:
    // Removes the temporary file and raises EFileWriteError naming Step and errno.
    [[noreturn]] void Fail(const char* Step);
    bool OpenInPlace(const std::string& Path, bool APipe);

    std::string FTarget;
    std::string FTemp;
    int FFd = -1;
    bool FInPlace = false;
    bool FPipe = false;
};

// A stream that only writes, each write going to a TqvSafeFile (a failed one raises
// EFileWriteError): for writers that take a stream.
class TqvSafeFileStream : public TStream {
public:
    explicit TqvSafeFileStream(TqvSafeFile& File) : FFile(File) {}
    int64_t Read(void* /*Buffer*/, int64_t /*Count*/) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Writes are sequential: a seek anywhere but the position reached raises EFileWriteError.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FPosition; }
    void SetSize(int64_t /*NewSize*/) override {}

private:
    TqvSafeFile& FFile;
    int64_t FPosition = 0;
};

// The last component of a name taken from a file: both separators and drive prefixes cut,
// control characters other than NUL replaced by "_". Empty (refused) for "", ".", "..", a name
// holding NUL, or one that is only separators.
std::string SafeBaseName(const std::string& AName);
// Writes Data as a new file AName inside ADirectory: never through a link, never over an
// existing file (then "<stem>_Copy<k><ext>" with k raised from ACopy + 1 until a name is free;
// ACopy keeps the last k used). Answers the name written; PDModelException::ExFileCreateError
// when no file can be made.
std::string WriteNewFileIn(const std::string& ADirectory, const std::string& AName, const uint8_t* Data, size_t Size,
                           int& ACopy);

// Which file a name reaches: a file renamed or reached through a link is still the same one.
struct TqvFileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TqvFileId&) const = default;
};
// False when the name reaches no file.
bool GetFileId(const std::string& FileName, TqvFileId& Id);

} // namespace qv
