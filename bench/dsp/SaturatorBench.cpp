// The distortion stage per type: a left and a right saturator, as the processor runs them,
// in ns per stereo frame.
#include "DSP/Saturator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 4096;

struct Signals
{
    std::vector<float> left, right, driveDb;
};

// Noise at −6 dBFS on both channels and a drive sweeping 0 to 48 dB and back once per block,
// so every curve sees its whole range.
const Signals& signals()
{
    static const Signals s = []
    {
        Signals out;
        std::uint32_t seed = 7u;
        auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
        };
        for (int n = 0; n < kBlockSize; ++n)
        {
            out.left.push_back(0.5f * next());
            out.right.push_back(0.5f * next());
            out.driveDb.push_back(
                static_cast<float>(24.0 - 24.0 * std::cos(6.283185307179586 * n / kBlockSize)));
        }
        return out;
    }();
    return s;
}

void saturatorProcess(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    std::array<znt::Saturator, 2> saturators;
    saturators[0].prepare(kSampleRate, znt::Saturator::kLeftChannel);
    saturators[1].prepare(kSampleRate, znt::Saturator::kRightChannel);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
        {
            sum += saturators[0].process(s.left[n], type, s.driveDb[n]);
            sum += saturators[1].process(s.right[n], type, s.driveDb[n]);
        }
        benchmark::DoNotOptimize(sum);
    }
    const auto frames = static_cast<double>(state.iterations()) * kBlockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetLabel(std::string(znt::kDistortionTypes[static_cast<std::size_t>(type)].name));
    // CPU time per stereo frame (CPU, not wall-clock, time: the machine may be shared).
    state.counters["cpu_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(saturatorProcess)->DenseRange(0, znt::DistortionType::Count - 1)->ArgName("type");
