// processBlock for the heaviest patch: two Phaser 12 filters in parallel, Warble after the
// filters and the Cathedral reverb.
#include "PatchBench.h"

namespace
{
void BM_ProcessBlockHeaviestPatch(benchmark::State& state)
{
    znt::bench::run(state,
                    [](znt::RudoroVizazProcessor& p)
                    {
                        znt::bench::set(p, "f1_type", 41.0f);   // Phaser 12
                        znt::bench::set(p, "f2_type", 41.0f);   // Phaser 12
                        znt::bench::set(p, "routing", 2.0f);    // Parallel
                        znt::bench::set(p, "dist_type", 11.0f); // Warble
                        znt::bench::set(p, "dist_pos", 1.0f);   // after the filters
                        znt::bench::set(p, "dist_mix", 1.0f);
                        znt::bench::set(p, "fx_type", 19.0f); // Cathedral
                        znt::bench::set(p, "fx_mix", 0.5f);
                    });
}
} // namespace

BENCHMARK(BM_ProcessBlockHeaviestPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
