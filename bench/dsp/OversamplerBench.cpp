// The oversampler: up then down of one 64-sample chunk of one channel at 2× and 4×, in ns
// per base-rate sample (the processing at the high rate in between not counted).
#include "BenchSignals.h"
#include "DSP/Oversampler.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using namespace znt::bench;

constexpr int kChunk = 64; // the most base samples the engine hands over at once

void oversamplerUpDown(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    std::vector<float> input;
    std::uint32_t seed = 3u;
    for (int n = 0; n < kBlockSize; ++n)
        input.push_back(0.5f * nextNoise(seed));
    znt::Oversampler os;
    os.prepare(factor, kChunk);
    std::vector<float> high(static_cast<std::size_t>(kChunk * factor));
    std::vector<float> output(kChunk);

    int offset = 0;
    for (auto _ : state)
    {
        os.up(0, input.data() + offset, high.data(), kChunk);
        os.down(0, high.data(), output.data(), kChunk);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        offset = (offset + kChunk) % kBlockSize;
    }
    reportPerItem(state, kChunk, std::to_string(factor) + "x", "cpu_per_sample");
}
} // namespace

BENCHMARK(oversamplerUpDown)->Arg(2)->Arg(4)->ArgName("factor");
