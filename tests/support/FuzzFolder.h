// A private folder (0700) for the files a fuzz target makes, created once per process and removed
// with everything in it when the process ends. It lies in memory where /dev/shm exists, since the
// code under test syncs what it writes; else under TMPDIR, else /tmp. Header-only: fuzz targets
// link the libraries alone (these need qv_gui's Qt).
#pragma once

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

// Removes Path and everything below it; links are removed, never followed.
inline void RemoveFuzzFiles(const std::string& Path)
{
    struct stat st;
    if (::lstat(Path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode))
        ::unlink(Path.c_str());
    else
        QDir(QFile::decodeName(Path.c_str())).removeRecursively();
}

inline std::string& FuzzFolderPath()
{
    static std::string path;
    return path;
}

// The process's folder, named Name-XXXXXX; empty when none could be made.
inline const std::string& FuzzPrivateFolder(const std::string& Name)
{
    std::string& path = FuzzFolderPath();
    if (!path.empty())
        return path;
    struct stat st;
    const char* shm = "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    const bool inMemory = ::stat(shm, &st) == 0 && S_ISDIR(st.st_mode) && ::access(shm, W_OK | X_OK) == 0;
    std::string pattern = std::string(inMemory ? shm : (tmp && *tmp ? tmp : "/tmp")) + "/" + Name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return path;
    path = pattern;
    std::atexit([] { RemoveFuzzFiles(FuzzFolderPath()); });
    return path;
}

} // namespace qvtest
