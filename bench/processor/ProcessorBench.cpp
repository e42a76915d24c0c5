// processBlock for the default patch, and with both filter slots busy, at each sound quality.
#include "Engine/Engine.h"
#include "Engine/Quality.h"
#include "PatchBench.h"

namespace
{
void BM_ProcessBlockDefaultPatch(benchmark::State& state)
{
    znt::bench::run(
        state, [](znt::RudoroVizazProcessor&) {}, static_cast<int>(state.range(1)));
}

void BM_ProcessBlockBothSlotsActive(benchmark::State& state)
{
    znt::bench::run(
        state,
        [](znt::RudoroVizazProcessor& p)
        {
            znt::bench::set(p, "f2_type", znt::FilterType::Highpass24dB); // beside the ladder
            znt::bench::set(p, "routing", znt::Routing::Parallel);
        },
        static_cast<int>(state.range(1)));
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaultPatch)
    ->ArgsProduct({{512}, {znt::Quality::Standard, znt::Quality::High}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBlockBothSlotsActive)
    ->ArgsProduct({{512}, {znt::Quality::Standard, znt::Quality::High}})
    ->Unit(benchmark::kMicrosecond);
