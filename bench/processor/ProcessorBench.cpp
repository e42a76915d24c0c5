// processBlock for the default patch, and with both filter slots busy.
#include "Engine/Engine.h"
#include "PatchBench.h"

namespace
{
void BM_ProcessBlockDefaultPatch(benchmark::State& state)
{
    znt::bench::run(state, [](znt::RudoroVizazProcessor&) {});
}

void BM_ProcessBlockBothSlotsActive(benchmark::State& state)
{
    znt::bench::run(state,
                    [](znt::RudoroVizazProcessor& p)
                    {
                        znt::bench::set(p, "f2_type", znt::FilterType::Highpass24dB); // beside the ladder
                        znt::bench::set(p, "routing", znt::Routing::Parallel);
                    });
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaultPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBlockBothSlotsActive)->Arg(512)->Unit(benchmark::kMicrosecond);
