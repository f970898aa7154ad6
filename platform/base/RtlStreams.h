// Run-time library streams: a seekable byte stream over memory or a file.
// Positions and sizes are 64-bit so files over 4 GiB work.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to Count bytes at the position; answers the number read.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // Writes Count bytes at the position; answers the number written.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Moves the position; answers the new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t NewSize) = 0;

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
    // Copies Count bytes (0: the whole stream from its start) from Source; answers the count copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t NewSize) override;

    const uint8_t* Memory() const { return FData.data(); }
    std::vector<uint8_t>& Data() { return FData; }
    void Clear() { FData.clear(); FPosition = 0; }
    void LoadFromFile(const std::string& FileName);
    // The whole of Source, from its start, read straight into this stream's storage (no copy
    // through a buffer, one allocation); the position goes to 0.
    void LoadFromStream(TStream& Source);
    void SaveToFile(const std::string& FileName);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// Raised when a file cannot be opened or created; carries the system's message and error number.
class EFOpenError : public std::exception {
public:
    explicit EFOpenError(std::string Message, int Code = 0) : FMessage(std::move(Message)), FCode(Code) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    // The errno the system answered.
    int Code() const { return FCode; }
private:
    std::string FMessage;
    int FCode;
};

class TFileStream : public TStream {
public:
    TFileStream(const std::string& FileName, TFileMode Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // A file opened for reading answers the size it had when opened.
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    const std::string& FileName() const { return FFileName; }

    // Files opened for reading: another program may write the file while it is read. Every read
    // from the disk compares the file with what it was when opened (size, modification and change
    // times), and a read that comes up short of that size means the same; once changed, the stream
    // gives no more bytes, so nothing of the new content is taken for the old. A write moves the
    // change time even when the writer puts the modification time back; a rename, link or chmod
    // moves it too, so when only that time moved, the bytes read so far are read again and the
    // file counts as changed only when they differ.
    bool Changed() const { return FChanged; }
    // Compares now (Changed() answers what earlier reads found); true while unchanged.
    bool Verify();
    // Closes the handle until the next read from the disk, which opens the file again by name and
    // reads it only when it is the same file, unchanged (else it has changed).
    void ReleaseHandle();
    bool HoldsHandle() const { return FHandle >= 0; }

private:
    // Files opened for reading are read a block ahead: parsers ask for a few hundred bytes at a
    // time, and a system call for each costs more than copying the block.
    static constexpr int64_t kReadAhead = 32 * 1024;
    int64_t ReadAt(uint8_t* Buffer, int64_t Count, int64_t Pos);
    // The file as it was opened: which file it is, how long, when last written and when its
    // status last changed.
    struct TFileState {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t Seconds = 0;
        int64_t Nanoseconds = 0;
        int64_t ChangeSeconds = 0;
        int64_t ChangeNanoseconds = 0;
        bool operator==(const TFileState&) const = default;
    };
    static bool StateOf(int Handle, TFileState& State);
    // Whether Now (of the file open as Handle) is the file as opened; a moved change time alone
    // is settled by reading again what was read (and then becomes the one expected).
    bool Unchanged(int Handle, const TFileState& Now);
    // Every block recorded in FReads read again through Handle gives the same bytes.
    bool SameBytesAsRead(int Handle);
    // The handle open again after ReleaseHandle, on the same unchanged file; false otherwise.
    bool Reopen();
    void MarkChanged();

    std::string FFileName;
    int FHandle = -1;
    int64_t FPosition = 0;
    bool FReadAhead = false;
    std::unique_ptr<uint8_t[]> FBlock; // taken at the first small read
    int64_t FBlockPos = 0;
    int64_t FBlockCount = 0;
    bool FWatched = false; // opened for reading: changes are looked for
    bool FChanged = false;
    TFileState FOpened;
    // What the disk gave, by position: the length and hash of each read (read-ahead blocks start
    // at multiples of their size, so a document read through has one entry per block).
    struct TRead {
        int64_t Count = 0;
        uint64_t Hash = 0;
    };
    std::map<int64_t, TRead> FReads;
};

bool FileExists(const std::string& FileName);

} // namespace qv
