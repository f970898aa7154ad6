/*
 * Checks a block pool through its public calls and counters, on one thread and on several. Blocks
 * come from Allocate and go back through Release with a size, and each release here passes the
 * size that was asked for or one of the same class. Each test builds its own pool, so LiveBlocks
 * and Regions count only what that test did.
 */
#include "core/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace qv {
namespace {

TEST(ObjectPool, BlocksAreAlignedApartAndReusedWithinTheirSize)
{
    TqvObjectPool pool;
    std::set<uintptr_t> seen;
    std::vector<std::pair<void*, size_t>> held;
    // The sizes run 1, 8, 15, 22 and so on, on and between the granule's multiples; three blocks
    // of each size let neighbours of one size be compared too.
    for (size_t size = 1; size <= TqvObjectPool::kMaxBlock; size += 7)
        for (int i = 0; i < 3; ++i) {
            void* p = pool.Allocate(size);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % TqvObjectPool::kGranule, 0u) << size;
            std::memset(p, 0xA5, size);
            EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second) << "block given twice, size " << size;
            held.emplace_back(p, size);
        }
    // Blocks do not overlap: each lies at least its size before the next.
    std::vector<std::pair<uintptr_t, size_t>> spans;
    for (auto& [p, size] : held)
        spans.emplace_back(reinterpret_cast<uintptr_t>(p), size);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].first, spans[i - 1].first + spans[i - 1].second);
    EXPECT_EQ(pool.LiveBlocks(), held.size());

    // A freed block of 40 bytes serves the next 33 to 48, not a block of another size.
    void* keep = pool.Allocate(8);
    // The first held size above 32 is 36, that is 1 + 5 * 7, so this block belongs to the class
    // that serves 33 to 48.
    const auto in40 = std::find_if(held.begin(), held.end(), [](auto& b) { return b.second > 32 && b.second <= 48; });
    ASSERT_NE(in40, held.end());
    void* freed = in40->first;
    const size_t freedSize = in40->second;
    pool.Release(freed, freedSize);
    // 64 is asked for while the block is still free; after the request for 48 has taken it, this
    // check would prove nothing.
    EXPECT_NE(pool.Allocate(64), freed);
    EXPECT_EQ(pool.Allocate(48), freed);
    pool.Release(keep, 8);
}

TEST(ObjectPool, RegionsBeyondTheFirstGoBackOnceNothingIsInUse)
{
    TqvObjectPool pool;
    const size_t perRegion = TqvObjectPool::kRegionBytes / 32;
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2 * perRegion + 10; ++i)
        blocks.push_back(pool.Allocate(32));
    EXPECT_EQ(pool.Regions(), 3u);
    void* first = blocks.front();
    // Blocks freed while others live are reused; the regions stay.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        pool.Release(blocks[i], 32);
    EXPECT_EQ(pool.Regions(), 3u);
    EXPECT_EQ(pool.LiveBlocks(), 1u);
    pool.Release(blocks.back(), 32);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.Regions(), 1u);
    // The kept region starts afresh, for every size.
    EXPECT_EQ(pool.Allocate(100), first);
}

TEST(ObjectPool, ThreadsShareThePoolWithoutSharingBlocks)
{
    TqvObjectPool pool;
    constexpr int kThreads = 4, kRounds = 20000;
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock.
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, &kept, t] {
            std::vector<void*> mine;
            for (int i = 0; i < kRounds; ++i) {
                auto* p = static_cast<uint32_t*>(pool.Allocate(24));
                // A block handed to two threads at once would lose one of its stamps, which the
                // checks after the join would see.
                p[0] = static_cast<uint32_t>(t);
                p[1] = static_cast<uint32_t>(i);
                mine.push_back(p);
                // Every other block goes back at once, so frees and reuse interleave across threads.
                if (i % 2 == 1) {
                    // In round 1 the last but one is the block of round 0, so even rounds are
                    // freed and odd ones stay: kept[t][0] carries 1, kept[t][1] carries 3, hence 2
                    // * i + 1 below.
                    pool.Release(mine[mine.size() - 2], 24);
                    mine.erase(mine.end() - 2);
                }
            }
            kept[t] = mine;
        });
    for (auto& th : threads)
        th.join();
    std::set<void*> all;
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < kept[t].size(); ++i) {
            auto* p = static_cast<uint32_t*>(kept[t][i]);
            EXPECT_EQ(p[0], static_cast<uint32_t>(t));
            EXPECT_EQ(p[1], static_cast<uint32_t>(2 * i + 1));
            EXPECT_TRUE(all.insert(p).second);
        }
    EXPECT_EQ(pool.LiveBlocks(), size_t(kThreads) * kRounds / 2);
    for (auto& mine : kept)
        for (void* p : mine)
            pool.Release(p, 24);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

} // namespace
} // namespace qv
