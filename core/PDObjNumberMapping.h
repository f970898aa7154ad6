// Object numbers of one document mapped to the numbers their copies received in another, kept by
// whoever copies objects across documents so that an object reached many times is copied once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace qv {

class TqvObjNumberMapping {
public:
    // The number recorded for Old; false when none.
    bool Find(uint32_t Old, uint32_t& New) const
    {
        auto it = FMap.find(Old);
        if (it == FMap.end())
            return false;
        New = it->second;
        return true;
    }
    // The first pair recorded for Old wins.
    void Add(uint32_t Old, uint32_t New) { FMap.emplace(Old, New); }
    // Records Old -> New, replacing what was recorded.
    void Set(uint32_t Old, uint32_t New) { FMap[Old] = New; }
    size_t Count() const { return FMap.size(); }
    // Numbers of the objects the copying made in the target: within one document they are no
    // source to copy again.
    void MarkMade(uint32_t New) { FMade.insert(New); }
    bool IsMade(uint32_t Number) const { return FMade.count(Number) != 0; }
    void Clear()
    {
        FMap.clear();
        FMade.clear();
    }
    // The numbers are those of one target document, named by a key never given to another
    // (the serial of its page tree): copying into another one starts afresh.
    void Bind(uint64_t Target)
    {
        if (Target != FTarget)
            Clear();
        FTarget = Target;
    }

private:
    std::unordered_map<uint32_t, uint32_t> FMap;
    std::unordered_set<uint32_t> FMade;
    uint64_t FTarget = 0;
};

} // namespace qv
