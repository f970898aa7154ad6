// Blocks for the small objects a parse makes by the ten thousand: numbers, names, references,
// dictionaries and their lists.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace qv {

// Blocks are cut from regions of 2 MiB that ask the system for huge pages, so the objects of a
// large file cost a few page faults rather than one per 4 KiB, and carry no header each. A freed
// block serves the next object of its size; once no block is in use, every region but the first
// goes back to the system.
class TqvObjectPool {
public:
    static constexpr size_t kRegionBytes = size_t(2) << 20;
    // Block sizes are multiples of this, which is also their alignment.
    static constexpr size_t kGranule = 16;
    static constexpr size_t kMaxBlock = 128;

    TqvObjectPool() = default;
    ~TqvObjectPool();
    TqvObjectPool(const TqvObjectPool&) = delete;
    TqvObjectPool& operator=(const TqvObjectPool&) = delete;

    // A block of ASize bytes (1 to kMaxBlock); throws std::bad_alloc when no region can be had.
    void* Allocate(size_t ASize);
    // Takes back a block Allocate gave for the same size.
    void Release(void* APtr, size_t ASize) noexcept;
    size_t LiveBlocks() const;
    size_t Regions() const;

    // What the pooled classes' operator new and delete call: blocks of the shared pool up to
    // kMaxBlock bytes, the heap's for larger ones. Sanitizer builds leave every object to the
    // heap, so that one used after it was freed is still caught.
    static void* New(size_t ASize);
    static void Delete(void* APtr, size_t ASize) noexcept;
    // The shared pool; nullptr in sanitizer builds.
    static TqvObjectPool* Shared();

private:
    void NewRegion();

    mutable std::mutex FLock;
    std::vector<void*> FRegions;
    void* FFree[kMaxBlock / kGranule] = {};
    char* FNext = nullptr;
    char* FEnd = nullptr;
    size_t FLive = 0;
};

} // namespace qv
