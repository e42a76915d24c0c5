// One filter channel per type, in CPU ns per sample, with the cutoff moving every sample
// and with it held; and each type's two-channel kernel (what a slot runs) per channel-sample.
#include "BenchSignals.h"
#include "DSP/FilterChannel.h"
#include "DSP/FilterPair.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using namespace znt::bench;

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
            out.input.push_back(0.5f * nextNoise(seed));
            out.cutoffHz.push_back(static_cast<float>(200.0 * std::pow(25.0, sweepAt(n, 0.0, 1.0))));
        }
        return out;
    }();
    return s;
}

// The pieces a filter slot hands its kernels: per-sample arguments for kPiece samples.
constexpr int kPiece = 64;
struct Piece
{
    std::array<float, kPiece> cutoffHz{}, resonance{}, drive{}, output{}, limitedHz{}, coefficient{};
};

// Every sample of a block through one channel of filter type state.range(0), piece by piece
// through the type's kernel as a slot runs it, the cutoff from `cutoffAt(n)`, at moderate
// resonance and a little drive.
template <typename CutoffAt>
void runType(benchmark::State& state, CutoffAt cutoffAt)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FilterChannel channel;
    channel.prepare(kSampleRate);
    const auto kernel = znt::FilterChannel::kernelFor(type);
    Piece p;
    p.resonance.fill(0.5f);
    p.drive.fill(2.0f);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t start = 0; start < kBlockSize; start += kPiece)
        {
            for (std::size_t i = 0; i < kPiece; ++i)
                p.cutoffHz[i] = cutoffAt(start + i);
            kernel(channel, {s.input.data() + start, p.cutoffHz.data(), p.resonance.data(), p.drive.data(),
                             p.output.data(), kPiece, p.limitedHz.data(), p.coefficient.data()});
            sum += p.output[kPiece - 1];
        }
        benchmark::DoNotOptimize(sum);
    }

    reportPerItem(state, kBlockSize, znt::kFilterTypes[static_cast<std::size_t>(type)].name,
                  "cpu_per_sample");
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

// Both channels of a slot through the type's pair kernel (two SIMD lanes for the phasers,
// the channels interleaved for the rest), as a slot runs them, cutoff moving
// every sample (a little apart on the two lanes) or held; CPU ns per channel-sample.
void FilterPairProcess(benchmark::State& state, bool held)
{
    const int type = static_cast<int>(state.range(0));
    const Signals& s = signals();
    znt::FilterChannel left, right;
    left.prepare(kSampleRate);
    right.prepare(kSampleRate);
    const auto kernel = znt::pairKernelFor(type);
    Piece l, r;
    for (auto* p : {&l, &r})
    {
        p->resonance.fill(0.5f);
        p->drive.fill(2.0f);
    }
    std::array<float, kPiece> inputRight{};
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t start = 0; start < kBlockSize; start += kPiece)
        {
            for (std::size_t i = 0; i < kPiece; ++i)
            {
                l.cutoffHz[i] = held ? 1000.0f : s.cutoffHz[start + i];
                r.cutoffHz[i] = 1.1f * l.cutoffHz[i];
                inputRight[i] = -s.input[start + i];
            }
            kernel(left, right,
                   {s.input.data() + start, l.cutoffHz.data(), l.resonance.data(), l.drive.data(),
                    l.output.data(), kPiece, l.limitedHz.data(), l.coefficient.data()},
                   {inputRight.data(), r.cutoffHz.data(), r.resonance.data(), r.drive.data(), r.output.data(),
                    kPiece, r.limitedHz.data(), r.coefficient.data()});
            sum += l.output[kPiece - 1] + r.output[kPiece - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    reportPerItem(state, 2.0 * kBlockSize, znt::kFilterTypes[static_cast<std::size_t>(type)].name,
                  "cpu_per_sample");
}

void FilterPairProcessSwept(benchmark::State& state)
{
    FilterPairProcess(state, false);
}

void FilterPairProcessHeld(benchmark::State& state)
{
    FilterPairProcess(state, true);
}

} // namespace

BENCHMARK(FilterPairProcessSwept)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
BENCHMARK(FilterPairProcessHeld)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
BENCHMARK(FilterChannelProcess)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
BENCHMARK(FilterChannelProcessHeld)->DenseRange(0, znt::FilterType::Last)->ArgName("type");
