#include "DSP/FilterChannel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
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

void filterChannelProcess(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FilterChannel channel;
    channel.prepare(kSampleRate);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < kBlockSize; ++n)
            sum += channel.process(s.input[static_cast<std::size_t>(n)], type,
                                   s.cutoffHz[static_cast<std::size_t>(n)], 0.5f, 2.0f);
        benchmark::DoNotOptimize(sum);
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;

    const auto samples = static_cast<double>(state.iterations()) * kBlockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_sample"] = elapsed.count() / samples; // wall-clock time per call
}
} // namespace

BENCHMARK(filterChannelProcess)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
