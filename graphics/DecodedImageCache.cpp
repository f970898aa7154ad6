#include "graphics/DecodedImageCache.h"

#include "core/PDBaseObject.h"
#include "core/PDDictionary.h"
#include "core/PDStream.h"

namespace qv {

bool TqvDecodedImageCache::Keepable(const TqvPDBaseObject* AObject)
{
    if (!AObject || !AObject->IsStream() || AObject->IsDirect() || AObject->GetIsChanged())
        return false;
    // A dictionary edit marks the dictionary alone.
    const TqvPDDictionary* dict = static_cast<const TqvPDStream*>(AObject)->Dict();
    return !dict || !dict->GetIsChanged();
}

std::shared_ptr<const TqvDecodedImage> TqvDecodedImageCache::Find(const TKey& Key, const TqvPDBaseObject* Source)
{
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (!(it->Key == Key))
            continue;
        if (it->Source != Source) {
            // The number names another object now.
            Forget(Key.Number, Key.Generation);
            return nullptr;
        }
        FEntries.splice(FEntries.begin(), FEntries, it);
        ++FHits;
        return it->Image;
    }
    return nullptr;
}

void TqvDecodedImageCache::Add(const TKey& Key, const TqvPDBaseObject* Source,
                               std::shared_ptr<const TqvDecodedImage> Image)
{
    if (!Image)
        return;
    const uint64_t bytes = Image->Bitmap.Capacity();
    if (bytes > kMaxImageBytes)
        return;
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it->Key == Key) {
            FBytes -= it->Bytes;
            FEntries.erase(it);
            break;
        }
    FEntries.push_front(TEntry{Key, Source, std::move(Image), bytes});
    FBytes += bytes;
    Trim();
}

void TqvDecodedImageCache::Forget(uint32_t Number, uint32_t Generation)
{
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        if (it->Key.Number == Number && it->Key.Generation == Generation) {
            FBytes -= it->Bytes;
            it = FEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void TqvDecodedImageCache::Trim()
{
    while (!FEntries.empty() && (FEntries.size() > kMaxImages || FBytes > kMaxBytes)) {
        FBytes -= FEntries.back().Bytes;
        FEntries.pop_back();
    }
}

void TqvDecodedImageCache::Clear()
{
    FEntries.clear();
    FBytes = 0;
}

} // namespace qv
