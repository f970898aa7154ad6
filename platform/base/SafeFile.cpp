#include "platform/base/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

ssize_t TqvFileOps::Write(int Fd, const void* Buffer, size_t Count)
{
    return ::write(Fd, Buffer, Count);
}

int TqvFileOps::Sync(int Fd)
{
    return ::fsync(Fd);
}

int TqvFileOps::Rename(const char* From, const char* To)
{
    return ::rename(From, To);
}

namespace {

TqvFileOps& SystemOps()
{
    static TqvFileOps system;
    return system;
}

TqvFileOps* gFileOps = nullptr;

} // namespace

TqvFileOps& FileOps()
{
    return gFileOps ? *gFileOps : SystemOps();
}

void SetFileOps(TqvFileOps* Ops)
{
    gFileOps = Ops;
}

namespace {

// The file a name leads to: symbolic links followed (a relative one from its own folder), so that
// the link stays and what it leads to is replaced. Empty, with errno ELOOP, for a loop.
std::string LinkTarget(const std::string& Name)
{
    // As many links as the system follows in one name.
    constexpr int kMaxLinks = 40;
    std::string path = Name;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string to(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size())
            return path;
        to.resize(static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return {};
}

// A file there that this user may not write (errno says why); no file at all is no refusal.
// Root passes the system's check on any file, so for root a file without any write bit counts as
// read-only, as one without any execute bit counts as not executable.
bool WriteRefused(const std::string& Path)
{
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0)
        return false;
    if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0)
        return true;
    if (::geteuid() == 0 && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return true;
    }
    return false;
}

} // namespace

TqvSafeFile::~TqvSafeFile()
{
    Discard();
}

bool TqvSafeFile::Open(const std::string& Target)
{
    Discard();
    if (Target.empty())
        return false;
    const std::string path = LinkTarget(Target);
    if (path.empty() || WriteRefused(path))
        return false;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return OpenInPlace(path, S_ISFIFO(existing.st_mode));
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // A new file keeps the mode of the one it replaces, else the usual mode under the umask.
    struct stat target {};
    mode_t mode;
    if (::stat(path.c_str(), &target) == 0) {
        mode = target.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    FTarget = path;
    FTemp = std::move(temp);
    FFd = fd;
    return true;
}

bool TqvSafeFile::OpenInPlace(const std::string& Path, bool APipe)
{
    // Opening a pipe waits for a reader: without O_NONBLOCK a save with nobody reading would
    // hang, with it the open fails at once (ENXIO). Writes then wait for the reader as usual.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (APipe ? O_NONBLOCK : 0));
    if (fd < 0)
        return false;
    if (APipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FTarget = Path;
    FFd = fd;
    FInPlace = true;
    FPipe = APipe;
    return true;
}

void TqvSafeFile::Discard()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FInPlace = false;
    FPipe = false;
    if (!FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
    }
}

void TqvSafeFile::Fail(const char* Step)
{
    const std::string why = std::string(Step) + ": " + std::strerror(errno);
    Discard();
    throw EFileWriteError(why);
}

namespace {

// A reader that goes away makes a write to its pipe fail with EPIPE, and the system would end the
// process with SIGPIPE: the signal is held for this thread while writing and a pending one taken.
class TPipeSignalHold {
public:
    explicit TPipeSignalHold(bool AActive) : FActive(AActive)
    {
        if (!FActive)
            return;
        sigemptyset(&FSet);
        sigaddset(&FSet, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        FWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
    }
    ~TPipeSignalHold()
    {
        if (!FActive)
            return;
        const int saved = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!FWasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{};
            sigtimedwait(&FSet, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
        errno = saved;
    }
    TPipeSignalHold(const TPipeSignalHold&) = delete;
    TPipeSignalHold& operator=(const TPipeSignalHold&) = delete;

private:
    bool FActive;
    bool FWasPending = false;
    sigset_t FSet{};
    sigset_t FOld{};
};

} // namespace

void TqvSafeFile::Write(const void* Data, size_t Size)
{
    if (FFd < 0)
        throw EFileWriteError("no file open");
    TqvFileOps& ops = FileOps();
    const auto* bytes = static_cast<const uint8_t*>(Data);
    size_t done = 0;
    bool failed = false;
    {
        TPipeSignalHold hold(FPipe);
        while (done < Size) {
            const ssize_t n = ops.Write(FFd, bytes + done, Size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    if (failed)
        Fail("write");
}

void TqvSafeFile::Commit(const uint8_t* Data, size_t Size)
{
    Write(Data, Size);
    CommitWritten();
}

void TqvSafeFile::CommitWritten()
{
    if (FFd < 0)
        throw EFileWriteError("no file open");
    TqvFileOps& ops = FileOps();
    // A device or pipe written in place may take no flush (EINVAL): nothing is waiting for one.
    if (ops.Sync(FFd) != 0 && !(FInPlace && errno == EINVAL))
        Fail("flush");
    if (::close(FFd) != 0) {
        FFd = -1;
        Fail("close");
    }
    FFd = -1;
    if (FInPlace) {
        FInPlace = false;
        FPipe = false;
        return;
    }
    if (ops.Rename(FTemp.c_str(), FTarget.c_str()) != 0)
        Fail("rename");
    FTemp.clear();
}

int64_t TqvSafeFileStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    FFile.Write(Buffer, static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
}

int64_t TqvSafeFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t to = Origin == TSeekOrigin::soBeginning ? Offset : FPosition + Offset;
    if (to != FPosition)
        throw EFileWriteError("seek: the output is written in order");
    return FPosition;
}

bool GetFileId(const std::string& FileName, TqvFileId& Id)
{
    struct stat st {};
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0)
        return false;
    Id.Device = static_cast<uint64_t>(st.st_dev);
    Id.Inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

std::string SafeBaseName(const std::string& AName)
{
    if (AName.find('\0') != std::string::npos)
        return {};
    const size_t cut = AName.find_last_of("/\\:");
    std::string base = cut == std::string::npos ? AName : AName.substr(cut + 1);
    for (char& c : base)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (base == "." || base == "..")
        base.clear();
    return base;
}

std::string WriteNewFileIn(const std::string& ADirectory, const std::string& AName, const uint8_t* Data, size_t Size,
                           int& ACopy)
{
    // Enough for any folder a person fills; a folder that never frees a name ends the search.
    constexpr int kMaxCopies = 100000;
    const size_t dot = AName.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? AName : AName.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : AName.substr(dot);
    std::string name = AName;
    for (int tries = 0; tries < kMaxCopies; ++tries) {
        const std::string path = ADirectory + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            size_t done = 0;
            while (done < Size) {
                const ssize_t n = FileOps().Write(fd, Data + done, Size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ::close(fd);
                    // A partial file is no copy of the attachment.
                    ::unlink(path.c_str());
                    throw PDModelException::ExFileCreateError();
                }
                done += size_t(n);
            }
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw PDModelException::ExFileCreateError();
        name = stem + "_Copy" + std::to_string(++ACopy) + ext;
    }
    throw PDModelException::ExFileCreateError();
}

} // namespace qv
