// The distortion stage per type: a left and a right saturator, as the processor runs them,
// in ns per stereo frame, on the plain and on the anti-aliased path.
#include "BenchSignals.h"
#include "DSP/Saturator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

namespace
{
using namespace znt::bench;

// Noise at −6 dBFS on both channels and a drive sweeping 0 to 48 dB and back once per block,
// so every curve sees its whole range.
const StereoSweep& signals()
{
    static const StereoSweep s = stereoNoiseWithSweep(7u, 0.0, 48.0);
    return s;
}

// Both paths through one loop, so that the figures differ only in the call.
template <bool antiAliased>
void runSaturator(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const StereoSweep& s = signals();
    std::array<znt::Saturator, 2> saturators;
    saturators[0].prepare(kSampleRate, znt::Saturator::kLeftChannel);
    saturators[1].prepare(kSampleRate, znt::Saturator::kRightChannel);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
        {
            if constexpr (antiAliased)
            {
                sum += saturators[0].processAntiAliased(s.left[n], type, s.setting[n]);
                sum += saturators[1].processAntiAliased(s.right[n], type, s.setting[n]);
            }
            else
            {
                sum += saturators[0].process(s.left[n], type, s.setting[n]);
                sum += saturators[1].process(s.right[n], type, s.setting[n]);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportPerItem(state, kBlockSize, znt::kDistortionTypes[static_cast<std::size_t>(type)].name,
                  "cpu_per_frame");
}

void saturatorProcess(benchmark::State& state)
{
    runSaturator<false>(state);
}

void saturatorProcessAntiAliased(benchmark::State& state)
{
    runSaturator<true>(state);
}
} // namespace

BENCHMARK(saturatorProcess)->DenseRange(0, znt::DistortionType::Count - 1)->ArgName("type");
BENCHMARK(saturatorProcessAntiAliased)->DenseRange(0, znt::DistortionType::Count - 1)->ArgName("type");
