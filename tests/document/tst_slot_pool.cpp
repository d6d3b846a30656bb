// The slot pools that hold tree nodes, image records and node texts: every live block
// is its own, whatever the order of taking and giving back, across many pages, and the
// pool works again after it has given all its pages back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "document/SlotPool.h"
#include "document/TextBlocks.h"

namespace {

struct Probe {
    std::uint64_t tag;
    std::uint64_t check;
    std::uint32_t extra;
};
using ProbePool = xml::SlotPool<Probe>;

struct Live {
    Probe* block;
    std::uint64_t tag;
};

void Fill(Live& live)
{
    live.block->tag = live.tag;
    live.block->check = ~live.tag;
    live.block->extra = static_cast<std::uint32_t>(live.tag * 7);
}

bool Intact(const Live& live)
{
    return live.block->tag == live.tag && live.block->check == ~live.tag &&
           live.block->extra == static_cast<std::uint32_t>(live.tag * 7);
}

// The blocks a test holds, each filled with its own pattern.
class LiveBlocks {
public:
    void Add(void* block)
    {
        FLive.push_back({static_cast<Probe*>(block), ++FSerial});
        Fill(FLive.back());
    }

    // Checks one block at random and gives it back; false when it was overwritten.
    bool GiveBackOne(std::mt19937& random)
    {
        const std::size_t at = random() % FLive.size();
        const bool intact = Intact(FLive[at]);
        ProbePool::Free(FLive[at].block, sizeof(Probe));
        FLive[at] = FLive.back();
        FLive.pop_back();
        return intact;
    }

    bool Empty() const { return FLive.empty(); }

    // Every block still holds its pattern and no two share an address; then all go back.
    void CheckAndGiveBackAll()
    {
        std::set<const Probe*> addresses;
        for (const Live& block : FLive) {
            EXPECT_TRUE(Intact(block));
            EXPECT_TRUE(addresses.insert(block.block).second) << "a block handed out twice";
        }
        for (const Live& block : FLive)
            ProbePool::Free(block.block, sizeof(Probe));
        FLive.clear();
    }

private:
    std::vector<Live> FLive;
    std::uint64_t FSerial = 0;
};

TEST(SlotPool, BlocksStayApartThroughRandomTakingAndGivingBack)
{
    std::mt19937 random(1217);
    for (int round = 0; round < 3; ++round) { // each round ends with every block given back
        LiveBlocks live;
        for (int step = 0; step < 40000; ++step) {
            if (live.Empty() || random() % 3 != 0)
                live.Add(ProbePool::Allocate(sizeof(Probe)));
            else
                ASSERT_TRUE(live.GiveBackOne(random)) << "round " << round << " step " << step;
        }
        live.CheckAndGiveBackAll();
    }
}

// Readers take slots in runs while other code takes and gives back single blocks; a run
// may end anywhere in a page.
TEST(SlotPool, RunsAndSingleBlocksStayApart)
{
    std::mt19937 random(2026);
    LiveBlocks live;
    auto run = std::make_unique<ProbePool::Run>();
    for (int step = 0; step < 60000; ++step) {
        const unsigned pick = random() % 10;
        if (pick < 5)
            live.Add(run->Take());
        else if (pick < 7)
            live.Add(ProbePool::Allocate(sizeof(Probe)));
        else if (pick < 9 && !live.Empty())
            ASSERT_TRUE(live.GiveBackOne(random)) << "step " << step;
        else
            run = std::make_unique<ProbePool::Run>(); // the old run gives its rest back
    }
    run.reset();
    live.CheckAndGiveBackAll();
}

// A pool that never empties (a document stays open while the next one is read) must still
// use its freed slots again, or every reading would add pages.
TEST(SlotPool, ARunTakesFreedSlotsFirst)
{
    if (!NIMRA_SLOT_POOL)
        GTEST_SKIP() << "this build gives every block its own allocation";
    void* keeper = ProbePool::Allocate(sizeof(Probe));
    std::set<void*> freed;
    {
        ProbePool::Run run;
        for (int i = 0; i < 5000; ++i)
            freed.insert(run.Take());
    }
    for (void* block : freed)
        ProbePool::Free(block, sizeof(Probe));
    std::vector<void*> taken;
    {
        ProbePool::Run run;
        for (int i = 0; i < 5000; ++i)
            taken.push_back(run.Take());
    }
    for (void* block : taken)
        EXPECT_EQ(freed.count(block), 1u) << "a run took a new slot while freed ones were left";
    for (void* block : taken)
        ProbePool::Free(block, sizeof(Probe));
    ProbePool::Free(keeper, sizeof(Probe));
}

TEST(TextBlocks, EverySizeKeepsItsBytes)
{
    // Sizes on both sides of each step, and past the largest pooled one.
    std::vector<std::pair<char*, std::size_t>> blocks;
    for (std::size_t size = 1; size <= 80; ++size) {
        for (int copy = 0; copy < 50; ++copy) {
            char* block = xml::text_blocks::Allocate(size);
            for (std::size_t i = 0; i < size; ++i)
                block[i] = static_cast<char>(size + copy + i);
            blocks.emplace_back(block, size);
        }
    }
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const auto [block, size] = blocks[n];
        const int copy = static_cast<int>(n % 50);
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], static_cast<char>(size + copy + i))
                << "size " << size << " copy " << copy;
    }
    for (const auto& [block, size] : blocks)
        xml::text_blocks::Free(block, size);
}

} // namespace
