// The effect unit per type, in ns per stereo frame, with the effect time gliding as the
// processor's smoother makes it.
#include "BenchSignals.h"
#include "DSP/FxUnit.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace
{
using namespace znt::bench;

constexpr float kFeedback = 0.6f;
constexpr float kTone = 0.6f;
constexpr float kTargetTimeMs = 375.0f;

// Noise at −6 dBFS and a time sweeping 300 to 450 ms and back once per block.
const StereoSweep& signals()
{
    static const StereoSweep s = stereoNoiseWithSweep(11u, 300.0, 450.0);
    return s;
}

void fxUnitCompute(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const StereoSweep& s = signals();
    znt::FxUnit unit;
    unit.prepare(kSampleRate);

    for (auto _ : state)
    {
        unit.setBlockParams(type, kFeedback, kTone, kTargetTimeMs);
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
        {
            float l = 0.0f, r = 0.0f;
            unit.compute(s.left[n], s.right[n], s.setting[n], l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
    reportPerItem(state, kBlockSize, znt::kFxTypes[static_cast<std::size_t>(type)].name, "cpu_per_frame");
}
} // namespace

BENCHMARK(fxUnitCompute)->DenseRange(0, znt::FxType::Count - 1)->ArgName("type");
