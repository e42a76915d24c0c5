// The modulation engine of RudoroVizazProcessor: LFOs, step sequencer, envelope
// follower and the 8-slot matrix. Everything here runs on the audio thread inside
// processBlock; block-rate work is in setUpModulationBlock.
//
// The LFO, sequencer and follower sources are filled in separately; until then they
// hold their neutral value 0, while the oscillator and MIDI sources and the matrix
// already work.
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// A random value in [-1, 0.9999998] from one generator.
float randomValue(juce::Random& rng) noexcept
{
    return std::min(rng.nextFloat(), 0.9999999f) * 2.0f - 1.0f;
}

constexpr float kMiddleC = 60.0f;
constexpr float kNoteRange = 60.0f;
} // namespace

void RudoroVizazProcessor::resetModulation()
{
    for (auto& lfo : lfos)
    {
        lfo.phase = 0.0;
        lfo.fromValue = randomValue(lfo.rng);
        lfo.toValue = randomValue(lfo.rng);
    }
    seqPosition = 0.0;
    seqValue = 0.0f;
    envLevel = 0.0f;
}

void RudoroVizazProcessor::setUpModulationBlock(const HostPosition& /*host*/, double /*beatsPerSample*/) {}

void RudoroVizazProcessor::tickLfos(ModSources& sources) noexcept
{
    sources[modsrc::lfo1] = {};
    sources[modsrc::lfo2] = {};
}

void RudoroVizazProcessor::tickSequencer(ModSources& sources) noexcept
{
    sources[modsrc::stepSeq] = {seqValue, seqValue};
}

void RudoroVizazProcessor::tickEnvelopeFollower(ModSources& sources, float /*inL*/, float /*inR*/) noexcept
{
    sources[modsrc::envFollower] = {};
}

void RudoroVizazProcessor::fillMidiSources(ModSources& sources) const noexcept
{
    const float note = (static_cast<float>(currentNote) - kMiddleC) / kNoteRange;
    sources[modsrc::modWheel] = {modWheel, modWheel};
    sources[modsrc::velocity] = {velocity, velocity};
    sources[modsrc::note] = {note, note};
}

void RudoroVizazProcessor::sumMatrix(const ModSources& sources,
                                     const std::array<float, kNumModSlots>& amounts,
                                     ModOffsets& m) const noexcept
{
    m.fill({});
    for (size_t k = 0; k < static_cast<size_t>(kNumModSlots); ++k)
    {
        const int src = block.modSrc[k];
        const int dst = block.modDst[k];
        if (src < 1 || src >= modsrc::count || dst < 1 || dst >= moddst::count)
            continue;
        const auto& s = sources[static_cast<size_t>(src)];
        auto& d = m[static_cast<size_t>(dst)];
        d.left += s.left * amounts[k];
        d.right += s.right * amounts[k];
    }
}

void RudoroVizazProcessor::keepLateOffsets(const ModOffsets& m) noexcept
{
    lfoRateMod[0] = m[moddst::lfo1Rate].left;
    lfoRateMod[1] = m[moddst::lfo2Rate].left;
    oscPitchMod = m[moddst::oscPitch].left;
}

int RudoroVizazProcessor::currentSequencerStep() const noexcept
{
    const int len = std::clamp(block.seqLen, 1, kNumSeqSteps);
    // Floor, then a modulo that stays in 0..len-1 even for a negative (pre-roll) position.
    const auto step = static_cast<long long>(std::floor(seqPosition)) % len;
    return static_cast<int>(step < 0 ? step + len : step);
}
