// The fractional delay line: a power-of-two ring buffer with linearly interpolated reads.
#pragma once

#include <algorithm>
#include <vector>

namespace znt
{
// Fractional delay line on a power-of-two ring buffer, indexed by mask. Per sample period
// its user makes any number of reads, then exactly one write, so a delay of 1 reads the
// most recent sample written.
class DelayLine
{
public:
    static constexpr int kInitialSize = 8;
    // Longest buffer prepare() hands out: the largest power of two an int holds.
    static constexpr int kMaxSize = 1 << 30;

    std::vector<float> buffer = std::vector<float>(kInitialSize, 0.0f); // size is a power of two
    int mask = kInitialSize - 1;                                        // buffer size − 1
    int writePos = 0;                                                   // next index written, in [0, mask]

    // Smallest power of two ≥ minimumLength (at least 1, at most kMaxSize).
    static int sizeFor(int minimumLength);

    // Sizes the buffer to sizeFor(minimumLength) samples and zeroes it and the write
    // position. Storage that is already large enough is reused, not reallocated.
    void prepare(int minimumLength);

    // Linear interpolation between the samples written D and D + 1 periods ago:
    //   D limited to [1, mask − 2] (a NaN delay reads at the longest delay),
    //   i = trunc(D), f = D − i, a = buffer[(writePos − i) & mask],
    //   b = buffer[(writePos − i − 1) & mask], result a + (b − a)·f.
    float read(float delaySamples) const
    {
        const float longest = static_cast<float>(mask - 2);
        const float d = delaySamples < 1.0f ? 1.0f : std::min(longest, delaySamples);
        const int i = static_cast<int>(d);
        const float f = d - static_cast<float>(i);
        const float a = buffer[static_cast<std::size_t>((writePos - i) & mask)];
        const float b = buffer[static_cast<std::size_t>((writePos - i - 1) & mask)];
        return a + (b - a) * f;
    }

    void write(float sample)
    {
        buffer[static_cast<std::size_t>(writePos)] = sample;
        writePos = (writePos + 1) & mask;
    }

    // Zeroes the whole buffer and the write position, keeping the size.
    void clear();
};
} // namespace znt
