// What the DSP benchmarks share: a fixed noise sequence, noise with a setting sweeping across
// a block, and the CPU time per frame or sample they report.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace znt::bench
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 4096;

// The next value of a fixed pseudo-random sequence, in [-1, 1): the same for every run.
inline float nextNoise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

// A setting that sweeps from `low` to `high` and back once per block, at sample `n`.
inline double sweepAt(int n, double low, double high)
{
    return (low + high) / 2.0 - (high - low) / 2.0 * std::cos(6.283185307179586 * n / kBlockSize);
}

struct StereoSweep
{
    std::vector<float> left, right, setting;
};

// Noise at −6 dBFS on both channels from `seed`, and a setting swept from `low` to `high`.
inline StereoSweep stereoNoiseWithSweep(std::uint32_t seed, double low, double high)
{
    StereoSweep out;
    for (int n = 0; n < kBlockSize; ++n)
    {
        out.left.push_back(0.5f * nextNoise(seed));
        out.right.push_back(0.5f * nextNoise(seed));
        out.setting.push_back(static_cast<float>(sweepAt(n, low, high)));
    }
    return out;
}

// Reports `itemsPerIteration` items (frames or samples) per run of the loop, the label, and
// the CPU time per item under `counter` (CPU, not wall-clock, time: the machine may be shared).
inline void reportPerItem(benchmark::State& state, double itemsPerIteration, std::string_view label,
                          const char* counter)
{
    const auto items = static_cast<double>(state.iterations()) * itemsPerIteration;
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    state.SetLabel(std::string(label));
    state.counters[counter] =
        benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace znt::bench
