// processBlock for the heaviest patch: two Phaser 12 filters in parallel, Warble after the
// filters and the Cathedral reverb.
#include "Engine/Engine.h"
#include "Engine/Quality.h"
#include "PatchBench.h"

namespace
{
// Hands the shared driver a callback that sets the patch, which the driver calls before it sets
// the quality and prepares the processor, so none of this set-up is timed. Only the blocks after
// the first, note-on block are.
void BM_ProcessBlockHeaviestPatch(benchmark::State& state)
{
    znt::bench::run(
        state,
        [](znt::RudoroVizazProcessor& p)
        {
            znt::bench::set(p, "f1_type", znt::FilterType::Phaser12);
            znt::bench::set(p, "f2_type", znt::FilterType::Phaser12);
            znt::bench::set(p, "routing", znt::Routing::Parallel);
            znt::bench::set(p, "dist_type", znt::DistortionType::Warble);
            znt::bench::set(p, "dist_pos", znt::DistortionPosition::PostFilter);
            znt::bench::set(p, "dist_mix", 1.0f);
            znt::bench::set(p, "fx_type", znt::FxType::Cathedral);
            znt::bench::set(p, "fx_mix", 0.5f);
        },
        static_cast<int>(state.range(1)));
}
} // namespace

// Order matters: the driver reads the first argument as block size, the second is passed as
// quality, giving runs 512/Standard and 512/High.
BENCHMARK(BM_ProcessBlockHeaviestPatch)
    ->ArgsProduct({{512}, {znt::Quality::Standard, znt::Quality::High}})
    ->Unit(benchmark::kMicrosecond);
