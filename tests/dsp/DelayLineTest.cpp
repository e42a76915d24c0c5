// The delay line: initial size, sizing and storage reuse, integer and fractional reads,
// the delay clamp, and clearing.
#include "DSP/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace znt
{
namespace
{
// Writes 1, 2, 3, ..., count, so the sample written d periods ago is count + 1 − d.
void writeRamp(DelayLine& line, int count)
{
    // Counting starts at 1 so that a written sample can't be mistaken for the zeros of a cleared
    // buffer.
    for (int n = 1; n <= count; ++n)
        line.write(static_cast<float>(n));
}

TEST(DelayLine, StartsWithEightZeroedSamples)
{
    // A line is usable without prepare. The mask is the size minus one, which wraps positions
    // correctly only while the size is a power of two.
    const DelayLine line;
    EXPECT_EQ(line.buffer.size(), 8u);
    EXPECT_EQ(line.mask, 7);
    EXPECT_EQ(line.writePos, 0);
    EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](float v) { return v == 0.0f; }));
}

TEST(DelayLine, SizeForRoundsUpToPowerOfTwo)
{
    // Each pair is a requested minimum and the expected size. Zero and negative requests give 1,
    // and an exact power of two stays as it is. Sizes stop at 2^30, since the next power, 2^31,
    // does not fit in an int.
    const std::pair<int, int> cases[]{{-5, 1},
                                      {0, 1},
                                      {1, 1},
                                      {2, 2},
                                      {3, 4},
                                      {8, 8},
                                      {9, 16},
                                      {6012, 8192},
                                      {8192, 8192},
                                      {8193, 16384},
                                      {1 << 30, 1 << 30},
                                      {(1 << 30) + 1, 1 << 30}};
    for (const auto& [minimum, size] : cases)
        EXPECT_EQ(DelayLine::sizeFor(minimum), size) << minimum;
}

TEST(DelayLine, PrepareSizesZeroesAndReusesStorage)
{
    DelayLine line;
    line.prepare(5000);
    EXPECT_EQ(line.buffer.size(), 8192u);
    EXPECT_EQ(line.mask, 8191);

    // Leaves non-zero samples and a moved write position, so the checks after the next prepare
    // have something to detect.
    writeRamp(line, 100);
    // Taken while the line has 8192 samples; both the smaller size and the return to 8192 must
    // keep this address.
    const float* storage = line.buffer.data();
    line.prepare(300);
    EXPECT_EQ(line.buffer.size(), 512u);
    EXPECT_EQ(line.mask, 511);
    EXPECT_EQ(line.writePos, 0);
    EXPECT_EQ(line.buffer.data(), storage); // large enough: not reallocated
    line.prepare(8000);
    EXPECT_EQ(line.buffer.size(), 8192u);
    EXPECT_EQ(line.buffer.data(), storage);
    EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](float v) { return v == 0.0f; }));

    // The address is not compared here, because growing past the earlier size may move the
    // storage.
    line.prepare(20000);
    EXPECT_EQ(line.buffer.size(), 32768u);
    EXPECT_EQ(line.mask, 32767);
}

TEST(DelayLine, IntegerDelayReadsSampleWrittenThatManyPeriodsAgo)
{
    DelayLine line;
    line.prepare(64);
    writeRamp(line, 100); // wraps the 64-sample buffer
    // 61 is the longest delay a 64-sample line allows (mask 63 − 2), and it must read 101 − 61 =
    // 40.
    for (const int delay : {1, 2, 17, 61})
        EXPECT_EQ(line.read(static_cast<float>(delay)), static_cast<float>(101 - delay)) << delay;
}

TEST(DelayLine, FractionalDelayInterpolatesLinearly)
{
    DelayLine line;
    line.prepare(64);
    // With the zero written next, a whole delay d of 2 or more reads 72 − d. The jump from 70 to 0
    // makes the two weights easy to tell apart.
    writeRamp(line, 70);
    line.write(0.0f);                         // delay 1 → 0, delay 2 → 70
    EXPECT_FLOAT_EQ(line.read(1.25f), 17.5f); // 0 + (70 − 0)·0.25
    EXPECT_FLOAT_EQ(line.read(1.75f), 52.5f);
    EXPECT_FLOAT_EQ(line.read(3.5f), 68.5f);  // between 69 and 68
    EXPECT_FLOAT_EQ(line.read(60.5f), 11.5f); // between 12 and 11, across the wrap
}

// A requested delay and the in-range delay that must read the same sample.
struct Clamp
{
    float delay;
    float sameAs;
};

// Delays are limited to [1, mask − 2]; with 8 samples that is [1, 5]. NaN reads the longest.
TEST(DelayLine, DelayIsClamped)
{
    DelayLine line;
    // The eight samples kept are 6 to 13.
    writeRamp(line, 13);
    const Clamp cases[]{{0.0f, 1.0f},
                        {0.5f, 1.0f},
                        {-3.0f, 1.0f},
                        {-std::numeric_limits<float>::infinity(), 1.0f},
                        {5.5f, 5.0f},
                        {7.0f, 5.0f},
                        {1.0e9f, 5.0f},
                        {std::numeric_limits<float>::infinity(), 5.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 5.0f}};
    for (const Clamp& c : cases)
        EXPECT_EQ(line.read(c.delay), line.read(c.sameAs)) << c.delay;
    // The comparisons above would also pass if every read gave the same value; these two fix the
    // ends of the range: 14 − 1 = 13 and 14 − 5 = 9.
    EXPECT_EQ(line.read(1.0f), 13.0f);
    EXPECT_EQ(line.read(5.0f), 9.0f);
}

TEST(DelayLine, ClearZeroesBufferAndWritePosition)
{
    DelayLine line;
    line.prepare(16);
    // Five writes move the position off zero, so the check after clear is meaningful.
    writeRamp(line, 5);
    line.clear();
    EXPECT_EQ(line.buffer.size(), 16u);
    EXPECT_EQ(line.writePos, 0);
    EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](float v) { return v == 0.0f; }));
}
} // namespace
} // namespace znt
