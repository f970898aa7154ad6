#include "platform/base/HeldFiles.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace qv {

namespace {

struct THolds {
    std::mutex Lock;
    std::vector<std::pair<const void*, TqvFileId>> Items;
};

THolds& Holds()
{
    // Made on first use and never destroyed, so documents that close during exit still find it.
    static THolds* holds = new THolds;
    return *holds;
}

void EraseHolder(std::vector<std::pair<const void*, TqvFileId>>& Items, const void* Holder)
{
    std::erase_if(Items, [Holder](const auto& Item) { return Item.first == Holder; });
}

} // namespace

void HoldFile(const void* Holder, const TqvFileId& Id)
{
    THolds& h = Holds();
    const std::lock_guard lock(h.Lock);
    EraseHolder(h.Items, Holder);
    h.Items.emplace_back(Holder, Id);
}

void ReleaseFile(const void* Holder)
{
    THolds& h = Holds();
    const std::lock_guard lock(h.Lock);
    EraseHolder(h.Items, Holder);
}

bool IsFileHeld(const std::string& FileName, const void* Except)
{
    TqvFileId id;
    if (!GetFileId(FileName, id))
        return false;
    THolds& h = Holds();
    const std::lock_guard lock(h.Lock);
    return std::any_of(h.Items.begin(), h.Items.end(),
                       [&](const auto& Item) { return Item.first != Except && Item.second == id; });
}

} // namespace qv
