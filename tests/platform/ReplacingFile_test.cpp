// Files written beside their target and renamed over it: the target is whole before and after,
// keeps its access rights, and a link keeps pointing at the file it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/base/ReplacingFile.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace fs = std::filesystem;

namespace {

void Put(TReplacingFile& File, const std::string& Text)
{
    File.Stream().Write(Text.data(), static_cast<int64_t>(Text.size()));
}

std::string Text(const std::string& Path)
{
    const Bytes b = ReadFileBytes(Path);
    return std::string(b.begin(), b.end());
}

size_t Entries(const std::string& Dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()));
}

} // namespace

TEST(ReplacingFile, ReplacesOnlyOnCommit)
{
    const std::string dir = MakeTempDir();
    const std::string target = dir + "/doc.pdf";
    WriteFileBytes(target, Bytes{'o', 'l', 'd'});
    ::chmod(target.c_str(), 0640);
    {
        TReplacingFile file(target);
        Put(file, "half");
        EXPECT_EQ(Entries(dir), 2u);
    }
    // Dropped without commit: the target as it was and nothing left beside it.
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Entries(dir), 1u);

    TReplacingFile file(target);
    Put(file, "new");
    file.Commit();
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Entries(dir), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Through a link: the link stays and the file it names is replaced.
    fs::create_symlink(target, dir + "/link.pdf");
    TReplacingFile viaLink(dir + "/link.pdf");
    Put(viaLink, "linked");
    viaLink.Commit();
    EXPECT_TRUE(fs::is_symlink(dir + "/link.pdf"));
    EXPECT_EQ(Text(target), "linked");

    EXPECT_THROW(TReplacingFile(dir + "/missing/doc.pdf"), EFOpenError);
}
