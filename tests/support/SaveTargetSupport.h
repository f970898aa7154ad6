// Targets a save may meet besides a plain file: a folder whose disk fills, a device node and a
// named pipe with a reader.
#pragma once

#include <string>

namespace qvtest {

// A fresh folder on its own small tmpfs (removed when the object goes), so that writes run out of
// room there ("No space left on device"). Where mounting is not allowed, a plain folder, and
// Limit() then caps the file size of the commands it is put before (the write fails with "File
// too large" instead of killing the process).
class TSmallDisk {
public:
    explicit TSmallDisk(int AKiB);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    const std::string& Dir() const { return FDir; }
    // A shell prefix for the command that writes there: empty on a tmpfs.
    std::string Limit() const;
    // The system's reason a write there fails with.
    std::string Reason() const;

private:
    std::string FDir;
    int FKiB;
    bool FMounted = false;
};

// A named pipe whose reading end this process holds, with room for a whole saved file (1 MiB):
// a writer neither waits for a reader nor for the pipe to be read.
class TPipeReader {
public:
    explicit TPipeReader(const std::string& APath);
    ~TPipeReader();
    TPipeReader(const TPipeReader&) = delete;
    TPipeReader& operator=(const TPipeReader&) = delete;

    // What has been written into the pipe so far.
    std::string Drain();
    // Closes the reading end: a writer's next write fails (EPIPE).
    void Close();
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    int FFd = -1;
};

// "fifo", "char", "regular", "link" or "other" (or "none") for what a name is now, links not followed.
std::string FileKind(const std::string& Path);

} // namespace qvtest
