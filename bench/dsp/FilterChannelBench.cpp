// One filter channel per type, in CPU ns per sample, with the cutoff moving every sample
// and with it held; and the phasers' two-lane kernel per channel-sample.
#include "DSP/FilterChannel.h"
#include "DSP/FilterPair.h"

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
    std::vector<float> input;
    std::vector<float> cutoffHz;
};

// Noise at −6 dBFS and a cutoff sweeping 200 Hz to 5 kHz and back once per block, a moderate
// modulation that changes the coefficients every sample.
const Signals& signals()
{
    static const Signals s = []
    {
        Signals out;
        std::uint32_t seed = 1u;
        for (int n = 0; n < kBlockSize; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            out.input.push_back(0.5f * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f));
            const double sweep = 0.5 - 0.5 * std::cos(6.283185307179586 * n / kBlockSize);
            out.cutoffHz.push_back(static_cast<float>(200.0 * std::pow(25.0, sweep)));
        }
        return out;
    }();
    return s;
}

// Every sample of a block through one channel of filter type state.range(0), the cutoff
// from `cutoffAt(n)`, at moderate resonance and a little drive.
template <typename CutoffAt>
void runType(benchmark::State& state, CutoffAt cutoffAt)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FilterChannel channel;
    channel.prepare(kSampleRate);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
            sum += channel.process(s.input[n], type, cutoffAt(n), 0.5f, 2.0f);
        benchmark::DoNotOptimize(sum);
    }

    const auto samples = static_cast<double>(state.iterations()) * kBlockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.SetLabel(std::string(znt::kFilterTypes[static_cast<std::size_t>(type)].name));
    // CPU time per call (CPU, not wall-clock, time: the machine may be shared).
    state.counters["cpu_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The cutoff moving every sample: the coefficients change every sample.
void FilterChannelProcess(benchmark::State& state)
{
    const Signals& s = signals();
    runType(state, [&s](std::size_t n) { return s.cutoffHz[n]; });
}

// The cutoff held at 1 kHz: what a slot without cutoff modulation costs.
void FilterChannelProcessHeld(benchmark::State& state)
{
    runType(state, [](std::size_t) { return 1000.0f; });
}
// Both channels of a slot through the two-lane kernel (types that have one), cutoff moving
// every sample (a little apart on the two lanes) or held; CPU ns per channel-sample.
void FilterPairProcess(benchmark::State& state, bool held)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FilterChannel left, right;
    left.prepare(kSampleRate);
    right.prepare(kSampleRate);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t n = 0; n < kBlockSize; ++n)
        {
            const float cutoffHz = held ? 1000.0f : s.cutoffHz[n];
            float l = 0.0f, r = 0.0f;
            znt::processFilterPair(left, right, type, {s.input[n], cutoffHz, 0.5f, 2.0f},
                                   {-s.input[n], 1.1f * cutoffHz, 0.5f, 2.0f}, l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
    const auto channelSamples = 2.0 * static_cast<double>(state.iterations()) * kBlockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(channelSamples));
    state.SetLabel(std::string(znt::kFilterTypes[static_cast<std::size_t>(type)].name));
    state.counters["cpu_per_sample"] =
        benchmark::Counter(channelSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void FilterPairProcessSwept(benchmark::State& state)
{
    FilterPairProcess(state, false);
}

void FilterPairProcessHeld(benchmark::State& state)
{
    FilterPairProcess(state, true);
}

void pairKernelTypes(benchmark::internal::Benchmark* b)
{
    for (int type = 0; type <= znt::FilterType::Last; ++type)
        if (znt::hasPairKernel(type))
            b->Arg(type);
}
} // namespace

BENCHMARK(FilterPairProcessSwept)->Apply(pairKernelTypes)->ArgName("type");
BENCHMARK(FilterPairProcessHeld)->Apply(pairKernelTypes)->ArgName("type");
BENCHMARK(FilterChannelProcess)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
BENCHMARK(FilterChannelProcessHeld)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
