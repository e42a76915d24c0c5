// The analyser ring: order, the one empty slot, dropping when full, and wrapping.
#include "Engine/AnalyserRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace znt
{
namespace
{
std::vector<float> drainAll(AnalyserRing& ring)
{
    std::vector<float> out;
    // Asks for one more than the ring can hold, so a single call empties it.
    ring.drain(ring.size(), [&](float s) { out.push_back(s); });
    return out;
}

TEST(AnalyserRing, KeepsOrderHoldsSizeMinusOneAndDropsWhenFull)
{
    AnalyserRing ring(8);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(ring.push(static_cast<float>(i)));
    EXPECT_FALSE(ring.push(99.0f)); // full: dropped
    EXPECT_EQ(ring.numReady(), 7);
    // The missing 99 shows that a refused push leaves the stored samples untouched.
    EXPECT_EQ(drainAll(ring), (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ring.numReady(), 0);
}

TEST(AnalyserRing, PartialDrainsAndWrapsKeepEverySampleOnce)
{
    // Holds 4 samples. Each round moves 3, so the start runs through positions 0, 3, 1, 4, 2 and
    // the wrap is met at different offsets; 20 rounds give 60 samples.
    AnalyserRing ring(5);
    std::vector<float> taken;
    float next = 0.0f;
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(ring.push(next++));
        ring.drain(2, [&](float s) { taken.push_back(s); });
        ring.drain(1, [&](float s) { taken.push_back(s); });
    }
    ASSERT_EQ(taken.size(), 60u);
    for (std::size_t i = 0; i < taken.size(); ++i)
        ASSERT_EQ(taken[i], static_cast<float>(i));
    // The rounds left the ring empty, so clear needs a sample to remove.
    ring.push(1.0f);
    ring.clear();
    EXPECT_EQ(ring.numReady(), 0);
}

TEST(AnalyserRing, OneWriterAndOneReaderOnTwoThreadsLoseNothingInOrder)
{
    AnalyserRing ring(64);
    // Far more than the ring holds, so it wraps many times, yet below 2^24, so each count is exact
    // as a float.
    constexpr int kCount = 200000;
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                while (!ring.push(static_cast<float>(i)))
                    std::this_thread::yield();
            // Set after the last push, so a reader that sees it true and then finds the ring empty
            // has missed nothing.
            written = true;
        });
    int expected = 0;
    bool inOrder = true;
    // Ends once the writer is done and the ring is empty, whatever went wrong.
    while (!written || ring.numReady() > 0)
    {
        ring.drain(ring.size(), [&](float s) { inOrder = inOrder && s == static_cast<float>(expected++); });
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kCount);
    EXPECT_EQ(ring.numReady(), 0);
}
} // namespace
} // namespace znt
