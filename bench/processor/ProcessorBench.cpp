// processBlock for the default patch, and with both filter slots busy.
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
                        znt::bench::set(p, "f2_type", 10.0f); // Highpass 24dB beside the ladder
                        znt::bench::set(p, "routing", 2.0f);  // Parallel
                    });
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaultPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBlockBothSlotsActive)->Arg(512)->Unit(benchmark::kMicrosecond);
