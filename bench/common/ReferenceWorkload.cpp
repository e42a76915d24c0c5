// A fixed workload that every benchmark program runs beside its own, so that figures from
// runs on a shared, noisy machine can be compared: divide by the reference's time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace
{
constexpr int kSamples = 4096;

// A fourth-order recursive filter in double precision over fixed noise: a serial chain of
// multiplies and adds, like the filters, that no compiler can shorten.
void ReferenceWorkload(benchmark::State& state)
{
    std::array<double, kSamples> input{};
    std::uint32_t seed = 1u;
    for (auto& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
    }
    constexpr std::array<double, 4> a{-2.2137, 2.2943, -1.0546, 0.1874}; // stable, poles near 0.5 ± 0.6i
    std::array<double, 4> y{};
    for (auto _ : state)
    {
        for (double x : input)
        {
            const double out = x - a[0] * y[0] - a[1] * y[1] - a[2] * y[2] - a[3] * y[3];
            y = {out, y[0], y[1], y[2]};
        }
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSamples);
}
} // namespace

BENCHMARK(ReferenceWorkload);
