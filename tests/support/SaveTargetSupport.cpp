/*
 * Sets up save destinations that run out of room or are not plain files, and tells what kind of
 * file stands at a path. The small disk tries its mount once, in the constructor, and that result
 * decides the shell prefix, the expected error text and whether the destructor unmounts. The pipe
 * keeps one non-blocking read descriptor until it is closed.
 */
#include "support/SaveTargetSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace qvtest {

TSmallDisk::TSmallDisk(int AKiB) : FDir(MakeTempDir() + "/small"), FKiB(AKiB)
{
    EXPECT_EQ(::mkdir(FDir.c_str(), 0755), 0) << FDir;
    const std::string size = "size=" + std::to_string(AKiB) + "k";
    FMounted = ::mount("tmpfs", FDir.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

TSmallDisk::~TSmallDisk()
{
    if (FMounted)
        ::umount2(FDir.c_str(), MNT_DETACH);
}

std::string TSmallDisk::Limit() const
{
    // sh counts 512-byte blocks, bash 1 KiB ones: a quarter of the room is below it either way.
    return FMounted ? std::string() : "trap '' XFSZ; ulimit -f " + std::to_string(FKiB / 4) + "; ";
}

std::string TSmallDisk::Reason() const
{
    return FMounted ? "No space left on device" : "File too large";
}

TPipeReader::TPipeReader(const std::string& APath) : FPath(APath)
{
    EXPECT_EQ(::mkfifo(FPath.c_str(), 0644), 0) << FPath;
    // Without O_NONBLOCK this open would wait until some writer opens the pipe.
    FFd = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(FFd, 0) << FPath;
    EXPECT_GE(::fcntl(FFd, F_SETPIPE_SZ, 1 << 20), 1 << 20);
}

TPipeReader::~TPipeReader()
{
    Close();
}

std::string TPipeReader::Drain()
{
    std::string out;
    char chunk[65536];
    ssize_t n;
    // Ends on 0 (no writer left) and on -1, which includes a pipe that is merely empty, so
    // draining does not wait.
    while (FFd >= 0 && (n = ::read(FFd, chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<size_t>(n));
    return out;
}

void TPipeReader::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    // Makes a second Close, such as the destructor's, do nothing.
    FFd = -1;
}

std::string FileKind(const std::string& Path)
{
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0)
        return "none";
    return S_ISFIFO(st.st_mode) ? "fifo" : S_ISCHR(st.st_mode) ? "char" : S_ISREG(st.st_mode) ? "regular"
           : S_ISLNK(st.st_mode)  ? "link"
                                  : "other";
}

} // namespace qvtest
