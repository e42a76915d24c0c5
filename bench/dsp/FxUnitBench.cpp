// The effect unit per type, in ns per stereo frame, with the effect time gliding as the
// processor's smoother makes it.
#include "DSP/FxUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 4096;
constexpr float kFeedback = 0.6f;
constexpr float kTone = 0.6f;
constexpr float kTargetTimeMs = 375.0f;

struct Signals
{
    std::vector<float> left, right, timeMs;
};

// Noise at −6 dBFS and a time sweeping 300 to 450 ms and back once per block.
const Signals& signals()
{
    static const Signals s = []
    {
        Signals out;
        std::uint32_t seed = 11u;
        auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
        };
        for (int n = 0; n < kBlockSize; ++n)
        {
            out.left.push_back(0.5f * next());
            out.right.push_back(0.5f * next());
            out.timeMs.push_back(
                static_cast<float>(375.0 - 75.0 * std::cos(6.283185307179586 * n / kBlockSize)));
        }
        return out;
    }();
    return s;
}

void fxUnitCompute(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FxUnit unit;
    unit.prepare(kSampleRate);

    for (auto _ : state)
    {
        unit.setBlockParams(type, kFeedback, kTone, kTargetTimeMs);
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
        {
            float l = 0.0f, r = 0.0f;
            unit.compute(s.left[n], s.right[n], s.timeMs[n], l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
    const auto frames = static_cast<double>(state.iterations()) * kBlockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetLabel(std::string(znt::kFxTypes[static_cast<std::size_t>(type)].name));
    // CPU time per stereo frame (CPU, not wall-clock, time: the machine may be shared).
    state.counters["cpu_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(fxUnitCompute)->DenseRange(0, znt::FxType::Count - 1)->ArgName("type");
