// A 48-bit linear congruential generator, the same sequence as the framework's juce::Random
// for the same seed, without the framework: the engine's noise and random LFO shapes.
#pragma once

#include <cstdint>
#include <limits>

namespace znt
{
class Random48
{
public:
    std::int64_t seed = 1;

    void setSeed(std::int64_t newSeed) noexcept { seed = newSeed; }

    // seed ← (seed·0x5DEECE66D + 11) mod 2⁴⁸; the result is bits 16 to 47 as a signed int.
    int nextInt() noexcept
    {
        seed = static_cast<std::int64_t>(((static_cast<std::uint64_t>(seed) * kMultiplier) + kIncrement) &
                                         kMask);
        return static_cast<int>(seed >> 16);
    }

    // nextInt as unsigned over 2³², in [0, 1): a result that rounds to 1 is the float below it.
    float nextFloat() noexcept
    {
        const float result = static_cast<float>(static_cast<std::uint32_t>(nextInt())) /
                             (static_cast<float>(std::numeric_limits<std::uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    static constexpr std::uint64_t kMultiplier = 0x5deece66dULL;
    static constexpr std::uint64_t kIncrement = 11;
    static constexpr std::uint64_t kMask = 0xffffffffffffULL;
};
} // namespace znt
