// Pictures decoded for drawing, kept by the document per image object: a picture that many pages
// show (a report's logo) is decoded once while it is in use, not again after every page release.
// What is kept is the drawn result, at the size it was shown on, so that each entry is no larger
// than what a page draws of it; the cache is bounded in entries and bytes, and an object changed
// in memory is neither kept nor answered from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "platform/base/ImageBitmap.h"

namespace qv {

class TqvPDBaseObject;

// One decoded picture: the bitmap and the rows of the whole picture it belongs to (more than the
// bitmap's when the data ended well short); whether it holds fewer pixels than the picture has.
struct TqvDecodedImage {
    TqvBitmap Bitmap;
    int FullRows = 0;
    bool Reduced = false;
};

class TqvDecodedImageCache {
public:
    // At most this many pictures, and this many bytes of them, are kept (the newest first).
    static constexpr size_t kMaxImages = 256;
    static constexpr uint64_t kMaxBytes = uint64_t(32) << 20;
    // A larger picture is decoded for its page alone: it would push out everything else.
    static constexpr uint64_t kMaxImageBytes = kMaxBytes / 2;

    // How an object was decoded: the same object decoded the same way gives the same pixels.
    struct TKey {
        uint32_t Number = 0;
        uint32_t Generation = 0;
        // The size its pixels were made at (its own, or fewer where it is shown on fewer).
        int ShownWidth = 0;
        int ShownHeight = 0;
        bool GrayWhenGray = false;
        // Stencils: the fill colour they are painted in (0x00RRGGBB, bit 24 set), else 0.
        uint32_t Fill = 0;
        // The eighths of its rows made from the top (8: all of them).
        int RowEighths = 8;
        bool operator==(const TKey&) const = default;
    };

    // An object read from the file and not changed since (its stream and dictionary): only
    // such pictures are kept.
    static bool Keepable(const TqvPDBaseObject* AObject);
    // The picture decoded from Source (the object the key names) the way the key says; nullptr
    // when none is kept. Pictures kept for another object of that number are forgotten.
    std::shared_ptr<const TqvDecodedImage> Find(const TKey& Key, const TqvPDBaseObject* Source);
    // Keeps Image (not when larger than kMaxImageBytes) and trims to the bounds.
    void Add(const TKey& Key, const TqvPDBaseObject* Source, std::shared_ptr<const TqvDecodedImage> Image);
    // Forgets the pictures of one object (it changed) or of all (the document's objects go).
    void Forget(uint32_t Number, uint32_t Generation);
    void Clear();

    size_t GetCount() const { return FEntries.size(); }
    uint64_t GetBytes() const { return FBytes; }
    // Pictures answered from the cache so far.
    uint64_t GetHits() const { return FHits; }

private:
    struct TEntry {
        TKey Key;
        // Only compared, never followed: the object the picture was decoded from.
        const TqvPDBaseObject* Source = nullptr;
        std::shared_ptr<const TqvDecodedImage> Image;
        uint64_t Bytes = 0;
    };
    void Trim();

    // Most recently used first.
    std::list<TEntry> FEntries;
    uint64_t FBytes = 0;
    uint64_t FHits = 0;
};

} // namespace qv
