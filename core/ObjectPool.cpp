#include "core/ObjectPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/base/HeapChecks.h"

namespace qv {

namespace {

size_t ClassOf(size_t ASize)
{
    return (ASize + TqvObjectPool::kGranule - 1) / TqvObjectPool::kGranule - 1;
}

} // namespace

TqvObjectPool::~TqvObjectPool()
{
    for (void* region : FRegions)
        munmap(region, kRegionBytes);
}

void TqvObjectPool::NewRegion()
{
    // Twice the size, trimmed to a region on a region boundary: huge pages need that alignment.
    void* raw = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kRegionBytes - 1) & ~(uintptr_t(kRegionBytes) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (aligned + kRegionBytes < start + 2 * kRegionBytes)
        munmap(reinterpret_cast<void*>(aligned + kRegionBytes), start + 2 * kRegionBytes - aligned - kRegionBytes);
    void* region = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(region, kRegionBytes, MADV_HUGEPAGE);
#endif
    try {
        FRegions.push_back(region);
    } catch (...) {
        munmap(region, kRegionBytes);
        throw;
    }
    FNext = static_cast<char*>(region);
    FEnd = FNext + kRegionBytes;
}

void* TqvObjectPool::Allocate(size_t ASize)
{
    const size_t c = ClassOf(ASize == 0 ? 1 : ASize);
    std::lock_guard<std::mutex> hold(FLock);
    void* block = FFree[c];
    if (block) {
        FFree[c] = *static_cast<void**>(block);
    } else {
        const size_t bytes = (c + 1) * kGranule;
        if (static_cast<size_t>(FEnd - FNext) < bytes)
            NewRegion();
        block = FNext;
        FNext += bytes;
    }
    ++FLive;
    return block;
}

void TqvObjectPool::Release(void* APtr, size_t ASize) noexcept
{
    if (!APtr)
        return;
    const size_t c = ClassOf(ASize == 0 ? 1 : ASize);
    std::lock_guard<std::mutex> hold(FLock);
    *static_cast<void**>(APtr) = FFree[c];
    FFree[c] = APtr;
    if (--FLive > 0)
        return;
    // Nothing in use: the first region starts afresh and the others go.
    for (size_t i = 1; i < FRegions.size(); ++i)
        munmap(FRegions[i], kRegionBytes);
    FRegions.resize(1);
    for (void*& head : FFree)
        head = nullptr;
    FNext = static_cast<char*>(FRegions.front());
    FEnd = FNext + kRegionBytes;
}

size_t TqvObjectPool::LiveBlocks() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FLive;
}

size_t TqvObjectPool::Regions() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FRegions.size();
}

TqvObjectPool* TqvObjectPool::Shared()
{
    if (kHeapChecked)
        return nullptr;
    // Never destroyed: objects of static lifetime may be freed after it would have been.
    static TqvObjectPool* pool = new TqvObjectPool;
    return pool;
}

void* TqvObjectPool::New(size_t ASize)
{
    if (ASize <= kMaxBlock)
        if (TqvObjectPool* pool = Shared())
            return pool->Allocate(ASize);
    return ::operator new(ASize);
}

void TqvObjectPool::Delete(void* APtr, size_t ASize) noexcept
{
    if (!APtr)
        return;
    if (ASize <= kMaxBlock)
        if (TqvObjectPool* pool = Shared()) {
            pool->Release(APtr, ASize);
            return;
        }
    ::operator delete(APtr);
}

} // namespace qv
