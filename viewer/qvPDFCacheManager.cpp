/*
 * Keeps recorded pages on disk between runs and hands them back on request. FIndex, read from the
 * index file by the constructor, lists what is kept: the version first, then document hashes from
 * oldest to newest. Push lists a new document, drops older ones through Pop, and writes index,
 * variant and page in that order. LookupPage follows the same chain and gives nullptr at the first
 * link that does not fit. Folders are checked afresh on use, since the disk may change between
 * calls. TqvCachingOptions passes the viewer's settings to the one instance held by ProcessCache.
 */
#include "viewer/qvPDFCacheManager.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qt/GPGraphics.h"

namespace qv {

namespace {

// Refused covers whatever exists but is not a private folder of ours, and also paths that cannot
// be examined.
enum class TEntry { Missing, Private, Refused };

// A directory of ours that no one else may enter; links are never followed.
TEntry CheckFolder(const std::string& Path)
{
    struct stat st;
    // Only ENOENT proves that nothing is there. Another error, such as a denied search, must not
    // lead a caller to create something at this path.
    if (::lstat(Path.c_str(), &st) != 0)
        return errno == ENOENT ? TEntry::Missing : TEntry::Refused;
    // lstat describes a link itself, so a link to a folder fails S_ISDIR. The mask 077 picks the
    // group and other bits: 0700 leaves 0, while 0750 leaves 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return TEntry::Refused;
    return TEntry::Private;
}

// Callback for nftw. FTW_DP marks a folder whose contents have been visited, so rmdir finds it
// empty if they could be removed. A non-zero result would stop the walk, hence 0 even after a
// failure.
int RemoveEntry(const char* Path, const struct stat*, int Type, struct FTW*)
{
    if (Type == FTW_DP)
        ::rmdir(Path);
    else
        ::unlink(Path);
    return 0;
}

// Deletes Path and everything below it without following links; single failures are ignored.
void DeleteFolder(const std::string& Path)
{
    struct stat st;
    if (::lstat(Path.c_str(), &st) != 0)
        return;
    // A file or link is removed by itself, so callers may pass any path, not only folders.
    // FTW_PHYS below keeps the walk from following links, and FTW_DEPTH delivers contents before
    // their folder.
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(Path.c_str());
        return;
    }
    ::nftw(Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

bool MakePrivateFolder(const std::string& Path)
{
    switch (CheckFolder(Path)) {
    case TEntry::Private: return true;
    case TEntry::Refused: DeleteFolder(Path); break;
    case TEntry::Missing: break;
    }
    // Fails when the deletion above left something standing, since mkdir does not accept an
    // existing path.
    if (::mkdir(Path.c_str(), 0700) != 0)
        return false;
    return CheckFolder(Path) == TEntry::Private;
}

namespace {

// Ok is the only result after which Data may be used; after Refused it can hold part of a file.
enum class TRead { Ok, Missing, Refused };

// A regular file of ours read whole (at most Cap bytes); links are not followed.
TRead ReadPrivateFile(const std::string& Path, int64_t Cap, std::vector<uint8_t>& Data)
{
    // O_NOFOLLOW makes open fail on a link, which gives Refused. O_NONBLOCK keeps open from
    // waiting for a writer when a FIFO stands at the path.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? TRead::Missing : TRead::Refused;
    struct stat st;
    TRead result = TRead::Refused;
    // fstat asks about the opened file, so the checks apply to the very file that is read, even if
    // the path is replaced meanwhile. The size is held to Cap before memory is taken for it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= Cap) {
        Data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may return less than asked, so it is repeated until the buffer is full; an error or
        // an early end leaves done short and the result Refused.
        while (done < Data.size()) {
            const ssize_t n = ::read(fd, Data.data() + done, Data.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // A file that changed size under us is read again next time, not trusted now.
        if (done == Data.size())
            result = TRead::Ok;
    }
    ::close(fd);
    return result;
}

} // namespace

bool WritePrivateFile(const std::string& Path, const uint8_t* Data, size_t Size)
{
    // QSaveFile keeps a link and writes its target: take the link away instead.
    struct stat st;
    // Whatever is not a regular file goes, a folder with all its contents. A regular file stays
    // until commit replaces it.
    if (::lstat(Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        DeleteFolder(Path);
    QSaveFile file(QFile::decodeName(Path.c_str()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is ours and new; it takes the cache's mode before anything is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    // A short write cancels the temporary file, so an existing file at Path keeps its old
    // contents.
    if (file.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) != static_cast<qint64>(Size)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

bool WritePrivateFile(const std::string& Path, const std::string& Text)
{
    // The qv:: is needed: inside the unnamed namespace this overload hides the one taking bytes.
    return qv::WritePrivateFile(Path, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

// Index lines name folders below F, so only canonical decimal hashes are taken.
bool IsHashLine(const std::string& Line)
{
    // No spelling but that of std::to_string passes, because HasDocument compares text: "0" and
    // "42" are taken, "007" is not.
    if (Line.empty() || Line.size() > 10 || (Line.size() > 1 && Line[0] == '0'))
        return false;
    // Ten digits can exceed 32 bits, so the value is parsed into 64: 4294967295 passes and
    // 4294967296 is refused. Signs, dots and slashes end the parse early and fail the check on
    // end.
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(Line.data(), Line.data() + Line.size(), v);
    return ec == std::errc() && end == Line.data() + Line.size() && v <= UINT32_MAX;
}

// Folders of pages drawn as printed (by earlier versions) match neither.
const char* VariantText(bool WithAnnots)
{
    return WithAnnots ? "annotations\r\n" : "screen\r\n";
}

// The whole file must match, line end included. A variant file that is missing, refused or over 64
// bytes matches neither rendering, so LookupPage misses and Push rebuilds the folder.
bool HasVariant(const std::string& Folder, bool WithAnnots)
{
    std::vector<uint8_t> data;
    if (ReadPrivateFile(Folder + "/" + TqvPDFCacheManager::kVariantName, 64, data) != TRead::Ok)
        return false;
    return std::string(data.begin(), data.end()) == VariantText(WithAnnots);
}

std::unique_ptr<TqvPDFCacheManager>& ProcessCache()
{
    // Empty until CreateInstance fills it; the static is set up on the first call.
    static std::unique_ptr<TqvPDFCacheManager> cache;
    return cache;
}

} // namespace

TqvPDFCacheManager::TqvPDFCacheManager(const std::string& BaseFolder)
    : FFolderPath(BaseFolder + "/" + kFolderName)
{
    if (CheckFolder(FFolderPath) == TEntry::Refused) {
        // Not ours to read or clean: the cache stays empty and every page is rendered.
        FIndex = {kVersion};
        return;
    }
    std::vector<uint8_t> data;
    switch (ReadPrivateFile(FFolderPath + "/" + kIndexName, kMaxIndexBytes, data)) {
    case TRead::Missing:
        // The folder itself may not exist yet either; Push creates it when the first page is
        // stored.
        FIndex = {kVersion};
        break;
    case TRead::Refused:
        break; // an empty index: CheckVersion starts afresh
    case TRead::Ok:
        FIndex = ParseIndex(data.data(), data.size());
        break;
    }
    CheckVersion();
}

std::vector<std::string> TqvPDFCacheManager::ParseIndex(const uint8_t* Data, size_t Size)
{
    std::vector<std::string> index;
    std::string line;
    auto take = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (index.empty() || IsHashLine(line))
            index.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < Size; ++i) {
        if (Data[i] == '\n')
            take();
        else
            line.push_back(static_cast<char>(Data[i]));
    }
    // A last line without a line end counts too. Empty input gives an empty index, which
    // CheckVersion treats as a wrong version.
    if (!line.empty())
        take();
    return index;
}

void TqvPDFCacheManager::CheckVersion()
{
    if (!FIndex.empty() && FIndex[0] == kVersion)
        return;
    // An index of another version, or one that could not be read, makes all stored pages void.
    // Only a folder that passes as private is deleted.
    if (CheckFolder(FFolderPath) == TEntry::Private)
        DeleteFolder(FFolderPath);
    EnsureFolder();
    FIndex = {kVersion};
}

bool TqvPDFCacheManager::Usable() const
{
    return CheckFolder(FFolderPath) != TEntry::Refused;
}

bool TqvPDFCacheManager::EnsureFolder()
{
    const TEntry state = CheckFolder(FFolderPath);
    if (state == TEntry::Private)
        return true;
    // Unlike MakePrivateFolder, this leaves a refused entry alone instead of replacing it. mkdir
    // makes one level only, so the base folder must already exist.
    if (state == TEntry::Refused || ::mkdir(FFolderPath.c_str(), 0700) != 0)
        return false;
    return CheckFolder(FFolderPath) == TEntry::Private;
}

bool TqvPDFCacheManager::WriteIndex()
{
    std::string text;
    for (const std::string& line : FIndex)
        text += line + "\r\n";
    return WritePrivateFile(FFolderPath + "/" + kIndexName, text);
}

std::string TqvPDFCacheManager::DocumentFolder(uint32_t Hash) const
{
    return FFolderPath + "/" + std::to_string(Hash);
}

bool TqvPDFCacheManager::HasDocument(const std::string& Hash) const
{
    // Starts at 1, because entry 0 is the version and not a hash.
    for (size_t i = 1; i < FIndex.size(); ++i)
        if (FIndex[i] == Hash)
            return true;
    return false;
}

std::unique_ptr<TMemoryStream> TqvPDFCacheManager::LookupPage(const TqvCachedDocument& Document, int PageNum)
{
    if (Document.Modified || PageNum < 0 || CheckFolder(FFolderPath) != TEntry::Private)
        return nullptr;
    // A folder on disk that the index does not list is not used. A hit does not move the document
    // in the index, so eviction follows the order of storing, not of use.
    if (!HasDocument(std::to_string(Document.Hash)))
        return nullptr;
    const std::string folder = DocumentFolder(Document.Hash);
    if (CheckFolder(folder) != TEntry::Private || !HasVariant(folder, Document.WithAnnots))
        return nullptr;
    const std::string file = folder + "/" + std::to_string(PageNum) + ".tmp";
    std::vector<uint8_t> data;
    switch (ReadPrivateFile(file, kMaxPageFileBytes, data)) {
    case TRead::Missing:
        return nullptr;
    case TRead::Refused:
        // The entry may be a link, a folder or a file over the size cap; DeleteFolder removes each
        // of them, which clears the way for the next Push.
        DeleteFolder(file);
        return nullptr;
    case TRead::Ok:
        break;
    }
    // The record must fill the file exactly: bytes left over after it count as damage, just as a
    // record that does not parse.
    size_t used = 0;
    // Checked where it lies: the check needs no copy of the record.
    if (!TGPMetafile::ReadInPlace(data.data(), data.size(), &used) || used != data.size()) {
        // Damaged or foreign bytes: a miss, so the page is rendered and stored again.
        ::unlink(file.c_str());
        return nullptr;
    }
    return std::make_unique<TMemoryStream>(std::move(data));
}

bool TqvPDFCacheManager::Push(const TqvCachedDocument& Document, int PageNum, const std::vector<uint8_t>& PageData)
{
    if (Document.Modified || PageNum < 0 || !EnsureFolder())
        return false;
    const std::string hash = std::to_string(Document.Hash);
    const std::string folder = DocumentFolder(Document.Hash);
    const TEntry state = CheckFolder(folder);
    // A folder the index does not list (its line was lost or refused) is listed now: otherwise
    // its pages would never be found, nor the folder evicted.
    if (state != TEntry::Private || !HasDocument(hash)) {
        // DeActivate leaves the index empty, and the version has to come before the first hash.
        if (FIndex.empty())
            FIndex.push_back(kVersion);
        // The size includes the version line. With a maximum of 10 and 10 documents it is 11, so
        // Pop(2) removes one and the new document is again the tenth; with 9 documents, Pop(1)
        // removes none. The signed 64-bit comparison keeps a negative maximum from turning into a
        // huge unsigned one.
        if (static_cast<int64_t>(FIndex.size()) >= FMaxDocuments)
            Pop(static_cast<int>(static_cast<int64_t>(FIndex.size()) - FMaxDocuments + 1));
        if (!MakePrivateFolder(folder))
            return false;
        // A folder that was only broken (a link, wrong mode) is still listed.
        if (state == TEntry::Missing || !HasDocument(hash))
            FIndex.push_back(hash);
        // The index is written before any page, so a page that then fails to be stored is just a
        // miss for a listed document.
        if (!WriteIndex())
            return false;
    }
    // Also true for a folder just made, which has no variant file yet. A folder holds one
    // rendering at a time, so storing the other one drops the pages it had.
    if (!HasVariant(folder, Document.WithAnnots)) {
        // Pages of the other rendering must not be mistaken for this one.
        DeleteFolder(folder);
        if (!MakePrivateFolder(folder) || !WritePrivateFile(folder + "/" + kVariantName, VariantText(Document.WithAnnots)))
            return false;
    }
    return WritePrivateFile(folder + "/" + std::to_string(PageNum) + ".tmp", PageData.data(), PageData.size());
}

void TqvPDFCacheManager::Pop(int Count)
{
    // The version at 0 is never removed.
    size_t i = 1;
    bool removed = false;
    // With Count 3, hashes 7, 8 and 9 and all their folders present, 7 and 8 go. A line whose
    // folder is gone uses up one of the turns.
    for (int k = 0; k < Count - 1 && i < FIndex.size(); ++k) {
        const std::string path = FFolderPath + "/" + FIndex[i];
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            DeleteFolder(path);
            // The next oldest line moves into place i, so i is not advanced here.
            FIndex.erase(FIndex.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed && CheckFolder(FFolderPath) == TEntry::Private)
        WriteIndex();
}

void TqvPDFCacheManager::Activate()
{
    EnsureFolder();
    if (FIndex.empty())
        FIndex.push_back(kVersion);
}

void TqvPDFCacheManager::DeActivate()
{
    // Nothing here blocks a later Push, which would make folder and index again; it is UseCache
    // that tells callers to leave the cache alone.
    if (CheckFolder(FFolderPath) == TEntry::Private)
        DeleteFolder(FFolderPath);
    FIndex.clear();
}

std::string TqvPDFCacheManager::DefaultBaseFolder()
{
    // A TEMP that is set but empty counts as not set.
    const char* temp = std::getenv("TEMP");
    if (temp && *temp)
        return temp;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const std::string path = QFile::encodeName(cache).toStdString();
    struct stat st;
    // Creates only the last level of the path; if its parent is missing too, there is no default
    // folder.
    if (::lstat(path.c_str(), &st) != 0 && ::mkdir(path.c_str(), 0700) != 0)
        return {};
    return path;
}

TqvPDFCacheManager* TqvPDFCacheManager::Instance()
{
    return ProcessCache().get();
}

TqvPDFCacheManager* TqvPDFCacheManager::CreateInstance(const std::string& BaseFolder)
{
    // Destroys the old cache object first, so pointers obtained from Instance earlier are invalid
    // after this call, even when no new cache is made. Files on disk stay.
    ProcessCache().reset();
    struct stat st;
    // stat follows links, so the base folder may be a link to a directory, unlike the cache folder
    // below it.
    if (!BaseFolder.empty() && ::stat(BaseFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        ProcessCache() = std::make_unique<TqvPDFCacheManager>(BaseFolder);
    return ProcessCache().get();
}

TqvPDFCacheManager* TqvPDFCacheManager::EnsureInstance()
{
    // May still give nullptr when no base folder can be found; the next call then tries again.
    if (!ProcessCache())
        CreateInstance(DefaultBaseFolder());
    return ProcessCache().get();
}

void TqvPDFCacheManager::FreeInstance()
{
    ProcessCache().reset();
}

// ---- TqvCachingOptions ----

void TqvCachingOptions::SetEnabled(bool Value)
{
    // The flag is kept even when there is no cache to apply it to.
    FEnabled = Value;
    if (TqvPDFCacheManager* cache = TqvPDFCacheManager::Instance()) {
        if (Value)
            cache->Activate();
        else
            cache->DeActivate();
    }
}

void TqvCachingOptions::SetFolderPath(const std::string& Value)
{
    // An empty path is stored but leaves the current cache in place.
    FCachePath = Value;
    if (!Value.empty())
        TqvPDFCacheManager::CreateInstance(Value);
}

void TqvCachingOptions::SetDocumentCount(int Value)
{
    // A lower count deletes nothing at once; surplus documents go when Push next adds one.
    FCacheDocumentCount = Value;
    if (TqvPDFCacheManager* cache = TqvPDFCacheManager::Instance())
        cache->SetMaxDocuments(Value);
}

} // namespace qv
