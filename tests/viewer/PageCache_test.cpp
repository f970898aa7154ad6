/*
 * Drives the on-disk page cache through its public calls, then inspects the files it leaves, so
 * that both its answers and its folder layout are pinned. The cache lives in a Brelvane folder
 * under a base folder: an index file pdfcache holds a version line and then one document hash a
 * line, and a folder named by the hash holds the page files and a variant file. Tests push
 * records, often change the disk behind the cache's back, and then look up or push again. The last
 * three work on the process-wide instance, which outlives a test unless it is freed, so they free
 * it themselves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/qt/GPGraphics.h"
#include "viewer/qvPDFCacheManager.h"

namespace {

using qv::TqvCachedDocument;
using qv::TqvPDFCacheManager;

// A small but real page record: one filled rectangle.
std::vector<uint8_t> PageRecord(float Side = 10)
{
    // Side sets the frame and, halved, the rectangle: 10 gives a 5 x 5 rectangle at (1, 1) in a 10
    // x 10 frame. Tests that must tell two records apart pass different sides.
    qv::TGPGraphics g(Side, Side, qv::EmfTypeEmfPlusOnly);
    g.FillRectangle(qv::TGPSolidBrush{qv::MakeARGB(255, 10, 20, 30)}, 1, 1, Side / 2, Side / 2);
    return g.Finish();
}

// Binary mode keeps the \r\n line ends that the index checks compare. A file that cannot be opened
// reads as an empty string.
std::string ReadText(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool Exists(const std::string& Path)
{
    struct stat st;
    return ::lstat(Path.c_str(), &st) == 0;
}

// lstat again: a link reports its own type, not its target's. That is how S_ISREG and S_ISDIR
// below prove that a link was replaced by a real file or folder.
mode_t ModeOf(const std::string& Path)
{
    struct stat st;
    EXPECT_EQ(::lstat(Path.c_str(), &st), 0) << Path;
    return st.st_mode;
}

class PageCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // base path.
        ASSERT_TRUE(FBase.isValid());
        Base = QFile::encodeName(FBase.path()).toStdString();
        // The folder the cache is expected to use. It is not made here, because some tests first
        // plant a link or a folder of their own there.
        F = Base + "/Brelvane";
    }
    // Mirrors the cache's layout: hash 9 and page 2 give <F>/9/2.tmp.
    std::string PagePath(uint32_t Hash, int Page) const { return F + "/" + std::to_string(Hash) + "/" + std::to_string(Page) + ".tmp"; }

    // Deletes the whole tree when the fixture is destroyed, which is after the caches local to a
    // test body are gone.
    QTemporaryDir FBase;
    std::string Base;
    std::string F;
};

TEST_F(PageCache, FirstPushWritesIndexAndPrivateModes)
{
    TqvPDFCacheManager cache(Base);
    // Constructing a cache writes no index; the first push does.
    EXPECT_FALSE(Exists(F + "/pdfcache"));
    const std::vector<uint8_t> record = PageRecord();
    ASSERT_TRUE(cache.Push({123456789u}, 3, record));
    EXPECT_EQ(ReadText(F + "/pdfcache"), "5.0.0.779\r\n123456789\r\n");
    EXPECT_EQ(ReadText(PagePath(123456789u, 3)), std::string(record.begin(), record.end()));

    EXPECT_TRUE(S_ISDIR(ModeOf(F)));
    // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(ModeOf(F) & 07777, 0700u);
    EXPECT_EQ(ModeOf(F + "/123456789") & 07777, 0700u);
    for (const std::string& file : {F + "/pdfcache", PagePath(123456789u, 3), F + "/123456789/variant"}) {
        EXPECT_TRUE(S_ISREG(ModeOf(file))) << file;
        EXPECT_EQ(ModeOf(file) & 07777, 0600u) << file;
    }

    auto hit = cache.LookupPage({123456789u}, 3);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Data(), record);
    // The stream must come back rewound, ready to be read from its first byte.
    EXPECT_EQ(hit->GetPosition(), 0);
    EXPECT_FALSE(cache.LookupPage({123456789u}, 4)) << "a page never pushed";
    EXPECT_FALSE(cache.LookupPage({987u}, 3)) << "a document never cached";

    // A later run finds the page again.
    TqvPDFCacheManager later(Base);
    EXPECT_TRUE(later.LookupPage({123456789u}, 3));
}

TEST_F(PageCache, EvictsOldestDocumentsFirst)
{
    TqvPDFCacheManager cache(Base);
    const std::vector<uint8_t> record = PageRecord();
    // Ten documents fill the default limit, so the push of 11 has to evict one, the oldest. The
    // index then has 11 entries: the version line and the documents 2 to 11.
    for (uint32_t h = 1; h <= 10; ++h)
        ASSERT_TRUE(cache.Push({h}, 1, record));
    ASSERT_TRUE(cache.Push({11}, 1, record));
    EXPECT_FALSE(Exists(F + "/1"));
    EXPECT_TRUE(Exists(F + "/2"));
    EXPECT_EQ(cache.Index().size(), 11u);
    EXPECT_EQ(cache.Index()[1], "2");
    EXPECT_EQ(cache.Index().back(), "11");

    // Lowered to 3: the two newest old documents and the new one stay.
    cache.SetMaxDocuments(3);
    // One push can evict several documents: 2 to 9 go here, leaving 10 and 11 beside the new 12.
    ASSERT_TRUE(cache.Push({12}, 1, record));
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "10", "11", "12"}));
    // The folders are counted apart from the index, since a folder left behind without a line
    // would not show there.
    int folders = 0;
    for (const QString& name : QDir(QString::fromStdString(F)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ++folders;
        EXPECT_TRUE(name == "10" || name == "11" || name == "12") << name.toStdString();
    }
    EXPECT_EQ(folders, 3);
}

TEST_F(PageCache, OtherVersionEmptiesTheFolderAndDeActivateActivateStartsAfresh)
{
    {
        TqvPDFCacheManager cache(Base);
        ASSERT_TRUE(cache.Push({5}, 1, PageRecord()));
    }
    {
        // The temporary stream is closed at the end of this statement, so the foreign version line
        // is on disk before the next cache reads it.
        std::ofstream(F + "/pdfcache", std::ios::binary) << "4.9\r\n5\r\n";
        TqvPDFCacheManager cache(Base);
        // Checked before any lookup or push: construction alone empties the folder.
        EXPECT_FALSE(Exists(F + "/5"));
        EXPECT_FALSE(cache.LookupPage({5}, 1));
        EXPECT_EQ(cache.Index(), std::vector<std::string>{"5.0.0.779"});
    }
    TqvPDFCacheManager cache(Base);
    ASSERT_TRUE(cache.Push({6}, 1, PageRecord()));
    // Deactivating deletes the folder and forgets its documents: after Activate, the index written
    // for 7 no longer lists 6.
    cache.DeActivate();
    EXPECT_FALSE(Exists(F));
    cache.Activate();
    ASSERT_TRUE(cache.Push({7}, 2, PageRecord()));
    EXPECT_EQ(ReadText(F + "/pdfcache"), "5.0.0.779\r\n7\r\n");
}

TEST_F(PageCache, IndexLinesThatAreNoHashesNameNoFolder)
{
    // A line like "../x" would make eviction delete a folder outside the cache.
    QDir().mkpath(QString::fromStdString(Base + "/outside/keep"));
    ::mkdir(F.c_str(), 0700);
    // Refused are a path, a number with leading zeros, and 4294967296, which is 2^32 and one more
    // than a 32-bit hash can hold. Of the document lines, 42 alone remains.
    std::ofstream(F + "/pdfcache", std::ios::binary) << "5.0.0.779\r\n../outside\r\n007\r\n4294967296\r\n42\r\n";
    TqvPDFCacheManager cache(Base);
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "42"}));
    // Bare \n line ends are accepted, a blank line is skipped, and the last line needs no line
    // end. A lone 0 is a valid hash, unlike 007.
    const std::string lf = "5.0.0.779\n0\n\n17";
    EXPECT_EQ(TqvPDFCacheManager::ParseIndex(reinterpret_cast<const uint8_t*>(lf.data()), lf.size()),
              (std::vector<std::string>{"5.0.0.779", "0", "17"}));
    // With 42 already listed, a limit of 1 makes the push of 43 run the eviction.
    cache.SetMaxDocuments(1);
    ASSERT_TRUE(cache.Push({43}, 1, PageRecord()));
    EXPECT_TRUE(Exists(Base + "/outside/keep"));
}

TEST_F(PageCache, RefusesAFolderThatIsNotPrivatelyOurs)
{
    // A planted link: nothing is written through it and its target survives DeActivate.
    const std::string target = Base + "/target";
    QDir().mkpath(QString::fromStdString(target + "/inner"));
    // The target holds an index with another version line, so a cache that followed the link would
    // empty the folder, and the checks after DeActivate would show it.
    std::ofstream(target + "/pdfcache", std::ios::binary) << "other\r\n";
    ASSERT_EQ(::symlink(target.c_str(), F.c_str()), 0);
    {
        TqvPDFCacheManager cache(Base);
        EXPECT_FALSE(cache.Usable());
        EXPECT_FALSE(cache.Push({1}, 1, PageRecord()));
        EXPECT_FALSE(cache.LookupPage({1}, 1));
        cache.DeActivate();
    }
    EXPECT_TRUE(Exists(target + "/inner"));
    EXPECT_EQ(ReadText(target + "/pdfcache"), "other\r\n");
    EXPECT_FALSE(Exists(target + "/1"));
    ::unlink(F.c_str());

    // A real folder open to others is just as unusable, and is not chmodded.
    ASSERT_EQ(::mkdir(F.c_str(), 0700), 0);
    // chmod sets the mode exactly, where the mode given to mkdir is subject to the umask.
    ASSERT_EQ(::chmod(F.c_str(), 0755), 0);
    TqvPDFCacheManager open(Base);
    EXPECT_FALSE(open.Usable());
    EXPECT_FALSE(open.Push({1}, 1, PageRecord()));
    EXPECT_EQ(ModeOf(F) & 07777, 0755u);
}

TEST_F(PageCache, LinksInsideTheCacheAreRemovedNotFollowed)
{
    TqvPDFCacheManager cache(Base);
    ASSERT_TRUE(cache.Push({9}, 1, PageRecord()));
    const std::string victim = Base + "/victim";
    // A well-formed record, so that the miss below comes from the link and not from bad content.
    // Its side differs from the records pushed here, so writing through the link would change the
    // victim's bytes.
    const std::vector<uint8_t> record = PageRecord(20);
    std::ofstream(victim, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));

    // A page file that is a link to a sound record elsewhere: not read, not written through.
    ASSERT_EQ(::symlink(victim.c_str(), PagePath(9, 2).c_str()), 0);
    EXPECT_FALSE(cache.LookupPage({9}, 2));
    // The lookup deletes the link itself; the victim's bytes are compared further down.
    EXPECT_FALSE(Exists(PagePath(9, 2)));
    ASSERT_EQ(::symlink(victim.c_str(), PagePath(9, 3).c_str()), 0);
    ASSERT_TRUE(cache.Push({9}, 3, PageRecord(30)));
    EXPECT_TRUE(S_ISREG(ModeOf(PagePath(9, 3))));
    EXPECT_EQ(ReadText(victim), std::string(record.begin(), record.end()));

    // A document folder replaced by a link to a folder elsewhere.
    const std::string elsewhere = Base + "/elsewhere";
    QDir().mkpath(QString::fromStdString(elsewhere));
    std::ofstream(elsewhere + "/1.tmp", std::ios::binary) << "x";
    // The real folder has to go first, as symlink fails on a name that exists.
    QDir(QString::fromStdString(F + "/9")).removeRecursively();
    ASSERT_EQ(::symlink(elsewhere.c_str(), (F + "/9").c_str()), 0);
    EXPECT_FALSE(cache.LookupPage({9}, 1));
    // The push puts a real folder in place of the link, and the file at the link's target keeps
    // its "x".
    ASSERT_TRUE(cache.Push({9}, 1, PageRecord()));
    EXPECT_TRUE(S_ISDIR(ModeOf(F + "/9")));
    EXPECT_EQ(ReadText(elsewhere + "/1.tmp"), "x");
}

TEST_F(PageCache, CorruptPageFileIsAMissAndIsDeleted)
{
    TqvPDFCacheManager cache(Base);
    std::vector<uint8_t> record = PageRecord();
    ASSERT_TRUE(cache.Push({77}, 1, record));
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    // The damage covers both wrong lengths, 3 bytes short and 1 byte over, and a wrong first byte
    // at the right length.
    std::vector<uint8_t> truncated(record.begin(), record.end() - 3);
    std::vector<uint8_t> trailing = record;
    trailing.push_back(0);
    std::vector<uint8_t> badMagic = record;
    badMagic[0] = 'X';
    const TCase cases[] = {{"empty", {}}, {"truncated", truncated}, {"trailing byte", trailing}, {"bad magic", badMagic}};
    for (const TCase& c : cases) {
        std::ofstream(PagePath(77, 1), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.Bytes.data()), std::streamsize(c.Bytes.size()));
        EXPECT_FALSE(cache.LookupPage({77}, 1)) << c.Name;
        // The bad file is deleted by the lookup, not merely skipped. The push that follows
        // restores a good page, so the next case starts from a hit.
        EXPECT_FALSE(Exists(PagePath(77, 1))) << c.Name;
        // Rendered again and stored: the next lookup hits.
        ASSERT_TRUE(cache.Push({77}, 1, record));
        EXPECT_TRUE(cache.LookupPage({77}, 1)) << c.Name;
    }
}

TEST_F(PageCache, ModifiedDocumentsAndTheOtherVariantMiss)
{
    TqvPDFCacheManager cache(Base);
    const std::vector<uint8_t> screen = PageRecord(10);
    // The braces give the hash, then the printing flag, then the modified flag; flags left out
    // count as false.
    ASSERT_TRUE(cache.Push({5}, 1, screen));

    // Unsaved changes: neither looked up nor stored.
    EXPECT_FALSE(cache.LookupPage({5, false, true}, 1));
    EXPECT_FALSE(cache.Push({5, false, true}, 2, screen));
    EXPECT_FALSE(Exists(PagePath(5, 2)));

    // The printing variant does not take screen pages, and storing it replaces them.
    EXPECT_FALSE(cache.LookupPage({5, true}, 1));
    const std::vector<uint8_t> print = PageRecord(40);
    // Both variants share one folder, so storing printing page 2 also drops screen page 1,
    // although the page numbers differ.
    ASSERT_TRUE(cache.Push({5, true}, 2, print));
    EXPECT_FALSE(cache.LookupPage({5, false}, 2));
    EXPECT_FALSE(Exists(PagePath(5, 1)));
    // The miss for the screen variant just before must leave the printing page in place.
    auto hit = cache.LookupPage({5, true}, 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Data(), print);
    // The hash is listed once, not once for each variant.
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "5"}));
}

TEST_F(PageCache, DeletedDocumentFolderStaysListedAndIsSteppedPast)
{
    TqvPDFCacheManager cache(Base);
    for (uint32_t h = 1; h <= 3; ++h)
        ASSERT_TRUE(cache.Push({h}, 1, PageRecord()));
    QDir(QString::fromStdString(F + "/1")).removeRecursively();
    EXPECT_FALSE(cache.LookupPage({1}, 1));
    // Three documents are listed, the folderless 1 among them, so at this limit the push of 4
    // makes one eviction due.
    cache.SetMaxDocuments(3);
    ASSERT_TRUE(cache.Push({4}, 1, PageRecord()));
    // One eviction was due: it stepped past the missing "1", so "2" is still there.
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "1", "2", "3", "4"}));
    EXPECT_TRUE(Exists(F + "/2"));
}

TEST_F(PageCache, FolderTheIndexLostIsListedWhenAPageIsStored)
{
    {
        TqvPDFCacheManager cache(Base);
        ASSERT_TRUE(cache.Push({5}, 1, PageRecord()));
    }
    // The folder of 5 stays; its line is gone (a refused spelling reads as no line).
    std::ofstream(F + "/pdfcache", std::ios::binary) << "5.0.0.779\r\n005\r\n";
    TqvPDFCacheManager cache(Base);
    ASSERT_EQ(cache.Index(), std::vector<std::string>{"5.0.0.779"});
    const std::vector<uint8_t> record = PageRecord(12);
    ASSERT_TRUE(cache.Push({5}, 2, record));
    // Storing a page adds the missing line again, in the plain spelling 5.
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "5"}));
    EXPECT_EQ(ReadText(F + "/pdfcache"), "5.0.0.779\r\n5\r\n");
    auto hit = cache.LookupPage({5}, 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Data(), record);
    // Listed, it is evicted like any other.
    cache.SetMaxDocuments(1);
    ASSERT_TRUE(cache.Push({6}, 1, PageRecord()));
    EXPECT_FALSE(Exists(F + "/5"));
    EXPECT_EQ(cache.Index(), (std::vector<std::string>{"5.0.0.779", "6"}));
}

TEST_F(PageCache, ProcessCacheNeedsAnExistingBaseFolder)
{
    // A missing base folder is not created: the call returns null and leaves no process instance.
    EXPECT_FALSE(TqvPDFCacheManager::CreateInstance(Base + "/missing"));
    EXPECT_FALSE(TqvPDFCacheManager::Instance());
    TqvPDFCacheManager* cache = TqvPDFCacheManager::CreateInstance(Base);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->FolderPath(), F);
    EXPECT_EQ(TqvPDFCacheManager::Instance(), cache);
    TqvPDFCacheManager::FreeInstance();
    EXPECT_FALSE(TqvPDFCacheManager::Instance());
}

TEST_F(PageCache, CachingOptionsDriveTheProcessCache)
{
    qv::TqvCachingOptions options;
    EXPECT_TRUE(options.Enabled());
    EXPECT_EQ(options.DocumentCount(), 10);
    // Frees whatever instance may exist, so that UseCache is false for want of a cache although
    // the options are enabled.
    TqvPDFCacheManager::FreeInstance();
    EXPECT_FALSE(options.UseCache());
    options.SetEnabled(false); // no cache: only stored
    options.SetEnabled(true);

    options.SetFolderPath(Base);
    // Setting the folder path created the process instance; from here on, changed options reach it
    // directly.
    TqvPDFCacheManager* cache = TqvPDFCacheManager::Instance();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->FolderPath(), F);
    EXPECT_TRUE(options.UseCache());
    options.SetDocumentCount(3);
    EXPECT_EQ(cache->MaxDocuments(), 3);
    ASSERT_TRUE(cache->Push({1}, 1, PageRecord()));

    // Switched off as the application does: the folder goes, pages are rendered every time.
    options.SetEnabled(false);
    // Switching off deletes the folder but keeps the instance, so the same pointer serves again
    // below. Document 1 is forgotten, and the new index lists 2 alone.
    EXPECT_FALSE(options.UseCache());
    EXPECT_FALSE(Exists(F));
    options.SetEnabled(true);
    ASSERT_TRUE(cache->Push({2}, 1, PageRecord()));
    EXPECT_EQ(ReadText(F + "/pdfcache"), "5.0.0.779\r\n2\r\n");
    TqvPDFCacheManager::FreeInstance();
}

TEST(PageCacheBase, TempWinsOverTheUserCacheFolder)
{
    const QByteArray temp = qgetenv("TEMP");
    EXPECT_EQ(TqvPDFCacheManager::DefaultBaseFolder(), temp.toStdString());
    // TEMP is taken away for a single call and put back before the results are compared, so that
    // later code in the process sees it unchanged.
    qunsetenv("TEMP");
    const std::string fallback = TqvPDFCacheManager::DefaultBaseFolder();
    qputenv("TEMP", temp);
    EXPECT_EQ(fallback, QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).toStdString());
    EXPECT_NE(fallback, temp.toStdString());

    // Without an instance, EnsureInstance has to make one at the default base folder; the second
    // call must return that same one.
    TqvPDFCacheManager::FreeInstance();
    TqvPDFCacheManager* cache = TqvPDFCacheManager::EnsureInstance();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->FolderPath(), temp.toStdString() + "/Brelvane");
    EXPECT_EQ(TqvPDFCacheManager::EnsureInstance(), cache);
    TqvPDFCacheManager::FreeInstance();
}

} // namespace
