// processBlock for the heaviest patch: two Phaser 12 filters in parallel, Warble after the
// filters and the Cathedral reverb.
#include "PatchBench.h"

namespace
{
void BM_ProcessBlockHeaviestPatch(benchmark::State& state)
{
    patchbench::run(state,
                    [](RudoroVizazProcessor& p)
                    {
                        patchbench::set(p, "f1_type", 41.0f);   // Phaser 12
                        patchbench::set(p, "f2_type", 41.0f);   // Phaser 12
                        patchbench::set(p, "routing", 2.0f);    // Parallel
                        patchbench::set(p, "dist_type", 11.0f); // Warble
                        patchbench::set(p, "dist_pos", 1.0f);   // after the filters
                        patchbench::set(p, "dist_mix", 1.0f);
                        patchbench::set(p, "fx_type", 19.0f); // Cathedral
                        patchbench::set(p, "fx_mix", 0.5f);
                    });
}
} // namespace

BENCHMARK(BM_ProcessBlockHeaviestPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
