// processBlock for a synth patch with the whole modulation engine busy: both LFOs (one
// free with a stereo offset, one tempo-synced smooth random), the sequencer with glide,
// and all eight matrix slots, on top of the default filter.
#include "PatchBench.h"

namespace
{
void configureModulation(znt::RudoroVizazProcessor& p)
{
    znt::bench::set(p, "lfo1_shape", 0.0f); // Sine
    znt::bench::set(p, "lfo1_rate", 3.0f);
    znt::bench::set(p, "lfo1_phase", 90.0f);
    znt::bench::set(p, "lfo2_shape", 6.0f); // Smooth Random
    znt::bench::set(p, "lfo2_sync", 1.0f);
    znt::bench::set(p, "lfo2_div", 10.0f); // 1/8
    znt::bench::set(p, "seq_len", 12.0f);
    znt::bench::set(p, "seq_glide", 0.4f);
    for (int step = 0; step < 16; ++step)
        znt::bench::set(p, ("seq_step" + juce::String(step)).toRawUTF8(), (step % 5) * 0.4f - 0.8f);

    struct Slot
    {
        int source, destination;
        float amount;
    };
    const Slot slots[] = {
        {1, 1, 0.3f},   // LFO 1 -> F1 Cutoff
        {2, 2, 0.2f},   // LFO 2 -> F1 Resonance
        {3, 15, 0.25f}, // Step Seq -> Both Cutoffs
        {4, 3, 0.5f},   // Env Follower -> F1 Drive
        {5, 7, 0.1f},   // Oscillator -> F1 FM
        {6, 20, 0.5f},  // Mod Wheel -> LFO 1 Rate
        {7, 6, 0.3f},   // Velocity -> F1 Pan
        {8, 22, 0.1f},  // Note (Key) -> Osc Pitch
    };
    for (int k = 0; k < 8; ++k)
    {
        const juce::String n(k + 1);
        znt::bench::set(p, ("mod" + n + "_src").toRawUTF8(), static_cast<float>(slots[k].source));
        znt::bench::set(p, ("mod" + n + "_dst").toRawUTF8(), static_cast<float>(slots[k].destination));
        znt::bench::set(p, ("mod" + n + "_amt").toRawUTF8(), slots[k].amount);
    }
}

void BM_ProcessBlockModulationPatch(benchmark::State& state)
{
    znt::bench::run(state, configureModulation);
}
} // namespace

BENCHMARK(BM_ProcessBlockModulationPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
