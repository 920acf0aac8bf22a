#include "domain/ObjectPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counted
{
    static int Live;
    Counted() { ++Live; }
    ~Counted() { --Live; }
    double Value = 1.5;
    char Pad[40] = {};
};
int Counted::Live = 0;

} // namespace

// Slots come in ascending address order from the newest chunk, before any
// older free slot; a reserve while a chunk still has slots never handed out
// puts those right behind the new chunk, ahead of the slots freed before.
TEST(ObjectPool, HandsOutSlotsInAscendingOrderNewestChunkFirst)
{
    CObjectPool<Counted> pool(4);
    std::vector<Counted*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(pool.New());
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_EQ(Counted::Live, 3);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(first[i], first[i - 1] + 1);
    EXPECT_EQ(first[0]->Value, 1.5);

    pool.Delete(first[1]); // the older free slot
    pool.Reserve(2);       // first chunk's fourth slot still untouched
    Counted* a = pool.New();
    Counted* b = pool.New();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(pool.ChunkCount(), 2u);
    EXPECT_EQ(pool.New(), first[2] + 1); // the untouched slot of the first chunk
    EXPECT_EQ(pool.New(), first[1]);     // then the freed one
    Counted* c = pool.New();              // a new chunk of the pool's size
    EXPECT_EQ(pool.ChunkCount(), 3u);
    EXPECT_EQ(pool.New(), c + 1);
    EXPECT_EQ(Counted::Live, 8);

    // Objects are destroyed by their owner; the pool then drops its chunks.
    for (Counted* p : {first[0], first[1], first[2], a, b, c, c + 1, first[2] + 1})
        pool.Delete(p);
    EXPECT_EQ(Counted::Live, 0);
    pool.Release();
    EXPECT_EQ(pool.ChunkCount(), 0u);
    Counted* again = pool.New();
    EXPECT_EQ(Counted::Live, 1);
    pool.Delete(again);
}
