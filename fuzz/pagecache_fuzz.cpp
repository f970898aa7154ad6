// The page cache over a cache folder laid out from the input: its index file, a document folder
// with its variant file and recorded pages, and hostile entries (links to a folder outside the
// cache, folders open to others, files where folders belong, folders the index does not list).
// The cache is opened on it, pages are looked up, stored, evicted, and the cache is switched off
// and on and opened again. Whatever the folder holds:
//   - the index starts with the version and lists only canonical decimal hashes;
//   - a page looked up reads back as one whole record, and nothing is found for a modified document;
//   - a stored page is found again as stored, in the variant it was stored for;
//   - a cache opened again on the same folder reads the index the first one kept;
//   - nothing outside the cache folder changes: links are removed, never followed.
//
// Input: the index file, then optional parts each after a line "--": control bytes, the variant
// file, the page files 0.tmp, 1.tmp, ... (a part that is not there is a file that is not there).
// Control byte 0 picks the hostile entries (bits below), 1 the document limit, 2 the stores, 3 the
// lookups and the switching off.
//
// Everything happens below the process's private folder (tests/support/FuzzFolder.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "tests/support/FuzzFolder.h"
#include "viewer/qvPDFCacheManager.h"

using namespace qv;

namespace {

enum : uint8_t {
    kFolderOpen = 1,         // the cache folder is open to others (0755)
    kFolderLink = 2,         // the cache folder is a link to the outside folder
    kDocumentLink = 4,       // the document folder is a link to the outside folder
    kPageLink = 8,           // page 0 is a link to the outside file
    kIndexLink = 16,         // the index file is a link to the outside file
    kDocumentOpen = 32,      // the document folder is open to others
    kUnlisted = 64,          // a folder with a page that the index does not list
    kFileForFolder = 128,    // the second listed hash names a file, not a folder
};

constexpr char kSeparator[] = "\n--\n";
constexpr char kOutsideText[] = "not the cache's";
constexpr uint32_t kUnlistedHash = 4242;

bool PutFile(const std::string& Path, const std::string& Data)
{
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, Data.data(), Data.size()) == static_cast<ssize_t>(Data.size());
    ::close(fd);
    return ok;
}

std::string Base()
{
    return qvtest::FuzzFolderPath() + "/base";
}

std::string Outside()
{
    return qvtest::FuzzFolderPath() + "/outside";
}

// The outside folder holds its one file, unchanged, and nothing else.
bool OutsideIntact()
{
    struct stat st;
    if (::lstat(Outside().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const std::string keep = Outside() + "/keep";
    char buffer[64] = {};
    const int fd = ::open(keep.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n != static_cast<ssize_t>(std::strlen(kOutsideText)) || std::memcmp(buffer, kOutsideText, size_t(n)) != 0)
        return false;
    int entries = 0;
    if (DIR* dir = ::opendir(Outside().c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ++entries;
        ::closedir(dir);
    }
    return entries == 1;
}

bool MakeSandbox()
{
    return !qvtest::FuzzPrivateFolder("qv-pagecache-fuzz").empty() && ::mkdir(Outside().c_str(), 0700) == 0 &&
           PutFile(Outside() + "/keep", kOutsideText);
}

std::vector<std::string> SplitInput(const uint8_t* Data, size_t Size)
{
    std::vector<std::string> parts;
    const char* p = reinterpret_cast<const char*>(Data);
    const char* end = p + Size;
    const size_t sepLength = sizeof kSeparator - 1;
    for (;;) {
        const void* hit = ::memmem(p, size_t(end - p), kSeparator, sepLength);
        if (!hit) {
            parts.emplace_back(p, end);
            return parts;
        }
        const char* h = static_cast<const char*>(hit);
        parts.emplace_back(p, h);
        p = h + sepLength;
    }
}

// Whole pages as the raster device records them: a filled rectangle in one of eight colours,
// recorded once (a recorder maps a large block, too slow to make at every run).
const std::vector<uint8_t>& SmallRecord(size_t Which)
{
    static const std::vector<std::vector<uint8_t>> records = [] {
        std::vector<std::vector<uint8_t>> all;
        for (uint32_t k = 0; k < 8; ++k) {
            TGPGraphics g(50, 50, EmfTypeEmfPlusOnly);
            g.FillRectangle(TGPSolidBrush{MakeARGB(255, uint8_t(k * 30), 40, 200)}, 5, 5, 20, 30);
            all.push_back(g.Finish());
        }
        return all;
    }();
    return records[Which % records.size()];
}

bool WholeRecord(const std::vector<uint8_t>& Data)
{
    size_t used = 0;
    return TGPMetafile::Read(Data.data(), Data.size(), &used) && used == Data.size();
}

// The entries after the version line name folders that eviction deletes: plain decimal hashes.
void CheckHashLines(const std::vector<std::string>& Index)
{
    for (size_t i = 1; i < Index.size(); ++i) {
        const std::string& line = Index[i];
        if (line.empty() || line.size() > 10 || line.find_first_not_of("0123456789") != std::string::npos ||
            (line.size() > 1 && line[0] == '0') || std::stoull(line) > UINT32_MAX)
            std::abort();
    }
}

void CheckIndex(const TqvPDFCacheManager& Cache)
{
    if (Cache.Index().empty() || Cache.Index()[0] != TqvPDFCacheManager::kVersion)
        std::abort();
    CheckHashLines(Cache.Index());
}

std::vector<uint32_t> ListedHashes(const TqvPDFCacheManager& Cache)
{
    std::vector<uint32_t> hashes;
    for (size_t i = 1; i < Cache.Index().size(); ++i)
        hashes.push_back(static_cast<uint32_t>(std::stoul(Cache.Index()[i])));
    return hashes;
}

// Looks a page up; anything found must be one whole record, and a modified document finds nothing.
// (Playing what is found is the recorded-page target's part.)
void LookUp(TqvPDFCacheManager& Cache, const TqvCachedDocument& Document, int Page)
{
    std::unique_ptr<TMemoryStream> found = Cache.LookupPage(Document, Page);
    if (found && (Document.Modified || found->GetPosition() != 0 || !WholeRecord(found->Data())))
        std::abort();
}

// Lays the cache folder out as the input says, through plain file calls.
void LayOut(const std::vector<std::string>& Parts, uint8_t Hazards)
{
    const std::string folder = Base() + "/" + TqvPDFCacheManager::kFolderName;
    if (Hazards & kFolderLink) {
        ::symlink(Outside().c_str(), folder.c_str());
        return;
    }
    ::mkdir(folder.c_str(), (Hazards & kFolderOpen) ? 0755 : 0700);
    ::chmod(folder.c_str(), (Hazards & kFolderOpen) ? 0755 : 0700);
    const std::string index = folder + "/" + TqvPDFCacheManager::kIndexName;
    if (Hazards & kIndexLink)
        ::symlink((Outside() + "/keep").c_str(), index.c_str());
    else
        PutFile(index, Parts[0]);
    // The pages go into the folder of the first hash the index lists (as the cache reads it).
    const auto listed = TqvPDFCacheManager::ParseIndex(reinterpret_cast<const uint8_t*>(Parts[0].data()),
                                                       Parts[0].size());
    const std::string first = listed.size() > 1 ? listed[1] : "7";
    const std::string documentFolder = folder + "/" + first;
    if (Hazards & kDocumentLink) {
        ::symlink(Outside().c_str(), documentFolder.c_str());
    } else {
        ::mkdir(documentFolder.c_str(), (Hazards & kDocumentOpen) ? 0755 : 0700);
        ::chmod(documentFolder.c_str(), (Hazards & kDocumentOpen) ? 0755 : 0700);
        if (Parts.size() > 2)
            PutFile(documentFolder + "/" + TqvPDFCacheManager::kVariantName, Parts[2]);
        for (size_t i = 3; i < Parts.size() && i < 3 + 6; ++i)
            PutFile(documentFolder + "/" + std::to_string(i - 3) + ".tmp", Parts[i]);
        if (Hazards & kPageLink) {
            const std::string page0 = documentFolder + "/0.tmp";
            ::unlink(page0.c_str());
            ::symlink((Outside() + "/keep").c_str(), page0.c_str());
        }
    }
    if ((Hazards & kFileForFolder) && listed.size() > 2)
        PutFile(folder + "/" + listed[2], "a file");
    if (Hazards & kUnlisted) {
        const std::string unlisted = folder + "/" + std::to_string(kUnlistedHash);
        ::mkdir(unlisted.c_str(), 0700);
        PutFile(unlisted + "/" + TqvPDFCacheManager::kVariantName, "screen\r\n");
        const std::vector<uint8_t>& page = SmallRecord(0);
        PutFile(unlisted + "/0.tmp", std::string(page.begin(), page.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!MakeSandbox()) {
        std::fprintf(stderr, "pagecache_fuzz: cannot make a private folder\n");
        std::exit(1);
    }
    if (!WholeRecord(SmallRecord(0)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    CheckHashLines(TqvPDFCacheManager::ParseIndex(Data, Size));

    const std::vector<std::string> parts = SplitInput(Data, Size);
    const std::string control = parts.size() > 1 ? parts[1] : std::string();
    auto controlByte = [&](size_t I) { return I < control.size() ? uint8_t(control[I]) : uint8_t(0); };
    const uint8_t hazards = controlByte(0), limit = controlByte(1), stores = controlByte(2), lookups = controlByte(3);

    qvtest::RemoveFuzzFiles(Base());
    if (::mkdir(Base().c_str(), 0700) != 0)
        std::abort();
    LayOut(parts, hazards);

    std::vector<std::string> kept;
    {
        TqvPDFCacheManager cache(Base());
        CheckIndex(cache);
        std::vector<uint32_t> hashes = ListedHashes(cache);
        hashes.push_back(kUnlistedHash);
        hashes.push_back(7);

        // What was there before: every listed document, each page, both variants.
        const bool modified = lookups & 1;
        for (size_t h = 0; h < hashes.size() && h < 4; ++h)
            for (int page = 0; page < 7; ++page)
                for (bool printing : {false, true})
                    LookUp(cache, {hashes[h], printing, modified}, page);
        CheckIndex(cache);

        // Stores: the fixed page and the input's pages, for listed and new documents. Eviction
        // runs when the limit is reached.
        cache.SetMaxDocuments(limit % 12);
        const int count = stores & 7;
        for (int k = 0; k < count; ++k) {
            const uint32_t hash = (k % 2 == 0 && !hashes.empty()) ? hashes[size_t(k / 2) % hashes.size()]
                                                                   : 100u + uint32_t(k) + (stores >> 3);
            const bool printing = (stores >> (3 + k % 5)) & 1;
            const int page = k % 3;
            std::vector<uint8_t> pageData;
            if (3 + size_t(k) < parts.size())
                pageData.assign(parts[3 + size_t(k)].begin(), parts[3 + size_t(k)].end());
            else
                pageData = SmallRecord(size_t(k));
            const TqvCachedDocument document{hash, printing, false};
            const bool stored = cache.Push(document, page, pageData);
            CheckIndex(cache);
            const std::unique_ptr<TMemoryStream> back = cache.LookupPage(document, page);
            if (stored && WholeRecord(pageData) && (!back || back->Data() != pageData))
                std::abort();
            if (back && !WholeRecord(back->Data()))
                std::abort();
            // The other rendering of the same document is never taken for this one.
            if (stored && cache.LookupPage({hash, !printing, false}, page))
                std::abort();
        }
        if (lookups & 2) {
            cache.Pop(1 + (lookups >> 4));
            CheckIndex(cache);
        }
        if (lookups & 4) {
            cache.DeActivate();
            struct stat st;
            const std::string folder = cache.FolderPath();
            if (!(hazards & (kFolderLink | kFolderOpen)) && ::lstat(folder.c_str(), &st) == 0)
                std::abort();
            if (cache.LookupPage({7, false, false}, 0))
                std::abort();
            if (lookups & 8) {
                cache.Activate();
                const std::vector<uint8_t>& page = SmallRecord(7);
                const bool stored = cache.Push({7, false, false}, 0, page);
                const auto back = cache.LookupPage({7, false, false}, 0);
                if (stored && (!back || back->Data() != page))
                    std::abort();
            }
        }
        if (cache.Usable() && !cache.Index().empty())
            kept = cache.Index();
    }

    // Opened again, the cache reads the index the first one kept.
    if (!kept.empty()) {
        TqvPDFCacheManager again(Base());
        CheckIndex(again);
        if (again.Index() != kept)
            std::abort();
    }

    // Nothing but the cache folder appears in the base folder, and the outside is untouched.
    if (DIR* dir = ::opendir(Base().c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
                std::strcmp(e->d_name, TqvPDFCacheManager::kFolderName) != 0)
                std::abort();
        ::closedir(dir);
    }
    if (!OutsideIntact())
        std::abort();
    return 0;
}
