// Rendered pages kept on disk, so a page shown once (in this run or an earlier one) is played from
// its record instead of being interpreted again.
//
// Layout below a base folder B (TEMP when set, else the user's cache folder):
//   B/Brelvane              the cache folder F: ours, a real directory, mode 0700, or no cache at all
//   F/pdfcache              index: "5.0.0.779", then one document hash per line (oldest first), CR LF
//   F/<hash>/               one folder per document (hash as unsigned decimal), mode 0700
//   F/<hash>/variant        "screen" or "printing": which rendering the page files hold
//   F/<hash>/<page>.tmp     one recorded page (TGPMetafile format), mode 0600
// Files are written through QSaveFile and never followed when they turn out to be links. A page
// file the record reader refuses counts as missing and is deleted. Documents with unsaved changes
// neither read nor fill the cache. At most MaxDocuments documents are kept, first in, first out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/RtlStreams.h"

namespace qv {

// Makes Path a private folder of ours (0700, owned by us, no link): whatever else stands there is
// removed first.
bool MakePrivateFolder(const std::string& Path);
// Writes a 0600 file through QSaveFile; a link or folder standing at Path is removed, never followed.
bool WritePrivateFile(const std::string& Path, const uint8_t* Data, size_t Size);

// What tells cached pages of one document apart.
struct TqvCachedDocument {
    uint32_t Hash = 0;
    // The pages drawn with their annotations (as the screen shows them), not left to widgets.
    bool WithAnnots = false;
    // Unsaved changes: the cached pages may show the document as it was.
    bool Modified = false;
};

class TqvPDFCacheManager {
public:
    static constexpr const char* kVersion = "5.0.0.779";
    static constexpr const char* kFolderName = "Brelvane";
    static constexpr const char* kIndexName = "pdfcache";
    static constexpr const char* kVariantName = "variant";
    static constexpr int kDefaultMaxDocuments = 10;
    static constexpr int64_t kMaxPageFileBytes = int64_t(256) << 20;
    static constexpr int64_t kMaxIndexBytes = int64_t(1) << 20;

    explicit TqvPDFCacheManager(const std::string& BaseFolder);
    TqvPDFCacheManager(const TqvPDFCacheManager&) = delete;
    TqvPDFCacheManager& operator=(const TqvPDFCacheManager&) = delete;

    // The cached page as a stream positioned at 0, or nullptr (not cached, other variant, modified
    // document, unreadable or refused record).
    std::unique_ptr<TMemoryStream> LookupPage(const TqvCachedDocument& Document, int PageNum);
    // Stores a rendered page; false when nothing was stored.
    bool Push(const TqvCachedDocument& Document, int PageNum, const std::vector<uint8_t>& PageData);
    // Removes up to Count − 1 of the oldest documents (lines whose folder is gone are stepped past).
    void Pop(int Count);
    void Activate();
    // Deletes the cache folder with everything in it and empties the index.
    void DeActivate();

    int MaxDocuments() const { return FMaxDocuments; }
    void SetMaxDocuments(int Value) { FMaxDocuments = Value; }
    const std::string& FolderPath() const { return FFolderPath; }
    // False while F exists but is not a private folder of ours (a link, another owner, open to others).
    bool Usable() const;
    const std::vector<std::string>& Index() const { return FIndex; }

    // The index as read from Data: the first line as is (the version), then only the lines that are
    // canonical unsigned 32-bit decimals, since they name folders below F. Lines end in LF or CR LF.
    static std::vector<std::string> ParseIndex(const uint8_t* Data, size_t Size);

    // TEMP when set, else the user's cache folder (created private when missing); empty when neither.
    static std::string DefaultBaseFolder();

    // The one cache of the process (nullptr when none).
    static TqvPDFCacheManager* Instance();
    // Replaces the process's cache by one on BaseFolder (none when BaseFolder is not an existing folder).
    static TqvPDFCacheManager* CreateInstance(const std::string& BaseFolder);
    // The process's cache, made on DefaultBaseFolder when there is none yet (what a new viewer does).
    static TqvPDFCacheManager* EnsureInstance();
    static void FreeInstance();

private:
    void CheckVersion();
    // Creates F when missing; false when F is not (or cannot become) a private folder.
    bool EnsureFolder();
    bool WriteIndex();
    std::string DocumentFolder(uint32_t Hash) const;
    bool HasDocument(const std::string& Hash) const;

    std::string FFolderPath;
    std::vector<std::string> FIndex;
    int FMaxDocuments = kDefaultMaxDocuments;
};

// The viewer's published cache settings; each setter applies itself to the process's cache.
class TqvCachingOptions {
public:
    bool Enabled() const { return FEnabled; }
    // The viewer's use-the-cache flag; the cache is made usable again or deleted with everything in it.
    void SetEnabled(bool Value);
    const std::string& FolderPath() const { return FCachePath; }
    // A non-empty base folder replaces the process's cache by one below it.
    void SetFolderPath(const std::string& Value);
    int DocumentCount() const { return FCacheDocumentCount; }
    void SetDocumentCount(int Value);
    // True when pages are to be looked up and stored: enabled, and a cache exists.
    bool UseCache() const { return FEnabled && TqvPDFCacheManager::Instance(); }

private:
    bool FEnabled = true;
    std::string FCachePath;
    int FCacheDocumentCount = TqvPDFCacheManager::kDefaultMaxDocuments;
};

} // namespace qv
