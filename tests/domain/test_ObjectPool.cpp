#include "domain/IndexedPool.h"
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

// The object of index i lies in slot i whatever the order objects are made
// in: neighbours in index order are neighbours in memory within a block of
// 4096 slots; a block is taken only when an index in it is first made, a
// freed slot takes its own index again.
TEST(IndexedPool, ObjectsLieInIndexOrderWhateverTheOrderMade)
{
    const std::size_t count = 3 * 4096 + 10;
    CIndexedPool<Counted> pool(count);
    EXPECT_EQ(pool.BlockCount(), 0u);
    // Made backwards, then a far index in the last block.
    std::vector<Counted*> made(8, nullptr);
    for (std::size_t i = 8; i-- > 0;)
        made[i] = pool.New(100 + i);
    Counted* last = pool.New(count - 1);
    EXPECT_EQ(pool.BlockCount(), 2u); // the blocks between cost nothing
    EXPECT_EQ(Counted::Live, 9);
    for (std::size_t i = 1; i < made.size(); ++i)
        EXPECT_EQ(made[i], made[i - 1] + 1) << "index " << 100 + i;
    EXPECT_EQ(made[3]->Value, 1.5);

    // Across a block's end the next index lies in the next block.
    Counted* endOfFirst = pool.New(4095);
    Counted* startOfSecond = pool.New(4096);
    EXPECT_EQ(endOfFirst, made[0] + (4095 - 100));
    EXPECT_EQ(pool.BlockCount(), 3u);

    CIndexedPool<Counted>::Delete(made[2]);
    EXPECT_EQ(Counted::Live, 10);
    EXPECT_EQ(pool.New(102), made[2]);
    for (Counted* p : made)
        CIndexedPool<Counted>::Delete(p);
    for (Counted* p : {last, endOfFirst, startOfSecond})
        CIndexedPool<Counted>::Delete(p);
    EXPECT_EQ(Counted::Live, 0);
}
