// processBlock for a synth patch with the whole modulation engine busy: both LFOs (one
// free with a stereo offset, one tempo-synced smooth random), the sequencer with glide,
// and all eight matrix slots, on top of the default filter.
#include "Engine/Lfo.h"
#include "Engine/ModMatrix.h"
#include "Engine/Quality.h"
#include "Engine/SyncDivision.h"
#include "PatchBench.h"

namespace
{
// Fills in the patch through parameter IDs alone, before the driver prepares the processor. The
// matrix slots come from a local table whose row order decides the slot number.
void configureModulation(znt::RudoroVizazProcessor& p)
{
    znt::bench::set(p, "lfo1_shape", znt::LfoShape::Sine);
    znt::bench::set(p, "lfo1_rate", 3.0f);
    znt::bench::set(p, "lfo1_phase", 90.0f);
    znt::bench::set(p, "lfo2_shape", znt::LfoShape::SmoothRandom);
    znt::bench::set(p, "lfo2_sync", 1.0f);
    znt::bench::set(p, "lfo2_div", znt::SyncDivision::Eighth);
    znt::bench::set(p, "seq_len", 12.0f);
    znt::bench::set(p, "seq_glide", 0.4f);
    // The values cycle through -0.8, -0.4, 0, 0.4 and 0.8, so step 7 gets 2 * 0.4 - 0.8 = 0. All
    // sixteen steps are written although seq_len is 12.
    for (int step = 0; step < 16; ++step)
        znt::bench::set(p, ("seq_step" + juce::String(step)).toRawUTF8(), (step % 5) * 0.4f - 0.8f);

    struct Slot
    {
        int source, destination;
        float amount;
    };
    const Slot slots[] = {
        {znt::modsrc::lfo1, znt::moddst::f1Cutoff, 0.3f},
        {znt::modsrc::lfo2, znt::moddst::f1Resonance, 0.2f},
        {znt::modsrc::stepSeq, znt::moddst::bothCutoffs, 0.25f},
        {znt::modsrc::envFollower, znt::moddst::f1Drive, 0.5f},
        {znt::modsrc::oscillator, znt::moddst::f1Fm, 0.1f},
        {znt::modsrc::modWheel, znt::moddst::lfo1Rate, 0.5f},
        {znt::modsrc::velocity, znt::moddst::f1Pan, 0.3f},
        {znt::modsrc::note, znt::moddst::oscPitch, 0.1f},
    };
    // The bound must match the number of table rows, since a larger one would read past the array.
    for (int k = 0; k < 8; ++k)
    {
        // Parameter IDs count from 1, so row 0 writes mod1_src, mod1_dst and mod1_amt.
        const juce::String n(k + 1);
        // The joined string is a temporary that lives until the call returns, so its raw pointer
        // must not be kept beyond it.
        znt::bench::set(p, ("mod" + n + "_src").toRawUTF8(), static_cast<float>(slots[k].source));
        znt::bench::set(p, ("mod" + n + "_dst").toRawUTF8(), static_cast<float>(slots[k].destination));
        znt::bench::set(p, ("mod" + n + "_amt").toRawUTF8(), slots[k].amount);
    }
}

void BM_ProcessBlockModulationPatch(benchmark::State& state)
{
    znt::bench::run(state, configureModulation, static_cast<int>(state.range(1)));
}
} // namespace

BENCHMARK(BM_ProcessBlockModulationPatch)
    ->ArgsProduct({{512}, {znt::Quality::Standard, znt::Quality::High}})
    ->Unit(benchmark::kMicrosecond);
