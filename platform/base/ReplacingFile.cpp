#include "platform/base/ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

std::string SystemMessage()
{
    return std::strerror(errno);
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& Target) : FTarget(Target)
{
    // A link stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(Target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(Target.c_str(), resolved))
        FTarget = resolved;
    std::string pattern = FTarget + ".XXXXXX";
    FHandle = ::mkstemp(pattern.data());
    if (FHandle < 0)
        throw EFOpenError(SystemMessage());
    FTemp = pattern;
    try {
        FStream = std::make_unique<TFileStream>(FTemp, TFileMode::fmOpenReadWrite);
    } catch (...) {
        ::close(FHandle);
        ::unlink(FTemp.c_str());
        throw;
    }
}

TReplacingFile::TReplacingFile(TReplacingFile&& Other) noexcept
    : FTarget(std::move(Other.FTarget)), FTemp(std::move(Other.FTemp)), FHandle(Other.FHandle),
      FStream(std::move(Other.FStream))
{
    Other.FTemp.clear();
    Other.FHandle = -1;
}

TReplacingFile::~TReplacingFile()
{
    FStream.reset();
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FTemp.empty())
        ::unlink(FTemp.c_str());
}

void TReplacingFile::Commit()
{
    FStream.reset();
    // mkstemp gives the owner alone access; a saved document gets the rights of a new file, or
    // those of the file it replaces.
    struct stat st {};
    mode_t mode;
    if (::stat(FTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(FHandle, mode) != 0 || ::fsync(FHandle) != 0)
        throw EFOpenError(SystemMessage());
    ::close(FHandle);
    FHandle = -1;
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0)
        throw EFOpenError(SystemMessage());
    FTemp.clear();
}

} // namespace qv
