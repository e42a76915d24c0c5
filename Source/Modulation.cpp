// The modulation of RudoroVizazProcessor: the block set-up of the two LFOs, the step
// sequencer and the envelope follower (engine objects of their own), their per-sample
// ticks into the sources, and the 8-slot matrix. Everything here runs on the audio thread
// inside processBlock. Whatever needs exp, pow or a division by the tempo is worked out
// once per block in setUpModulationBlock; the per-sample steps only read those values.
#include "PluginProcessor.h"

#include "SyncDivision.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDegreesPerCycle = 360.0f;
constexpr float kRateModOctaves = 3.0f; // a full "LFO n Rate" offset moves the rate 3 octaves

constexpr float kMiddleC = 60.0f;
constexpr float kNoteRange = 60.0f;

float value(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}

int truncated(const std::atomic<float>* p) noexcept
{
    return static_cast<int>(value(p));
}

} // namespace

void RudoroVizazProcessor::resetModulation()
{
    for (auto& lfo : lfos)
        lfo.reset();
    sequencer.reset();
    follower.reset();
}

void RudoroVizazProcessor::setUpModulationBlock(const HostPosition& host, double beatsPerSample)
{
    const double sr = currentSampleRate;

    // The slots that can add anything, and which LFOs they read. An LFO nobody reads
    // still advances (its phase and random pair stay right) but is only evaluated for
    // the display at the block's first sample.
    numActiveSlots = 0;
    lfoRouted.fill(false);
    for (int k = 0; k < kNumModSlots; ++k)
    {
        const int src = block.modSrc[static_cast<size_t>(k)];
        const int dst = block.modDst[static_cast<size_t>(k)];
        if (src < 1 || src >= modsrc::count || dst < 1 || dst >= moddst::count)
            continue;
        activeSlots[static_cast<size_t>(numActiveSlots++)] = k;
        if (src == modsrc::lfo1 || src == modsrc::lfo2)
            lfoRouted[static_cast<size_t>(src - modsrc::lfo1)] = true;
    }
    lfoDisplayDue = true;

    for (size_t n = 0; n < lfos.size(); ++n)
    {
        auto& lfo = lfos[n];
        lfo.shape = truncated(params.lfoShape[n]);
        lfo.stereoOffset = value(params.lfoPhase[n]) / kDegreesPerCycle;
        lfo.synced = value(params.lfoSync[n]) > 0.5f;
        if (!lfo.synced)
        {
            lfo.increment = static_cast<double>(value(params.lfoRate[n])) / sr;
            continue;
        }

        const double beats = znt::syncDivisionBeats(truncated(params.lfoDiv[n]));
        lfo.increment = beatsPerSample / beats;
        if (host.playing) // lock to the host: the phase is the position within the current cycle
            lfo.lockTo(host.ppq / beats);
    }

    // The sequencer always follows the tempo (120 bpm without a host).
    sequencer.setUpBlock(block.seqLen, znt::syncDivisionBeats(truncated(params.seqDiv)), beatsPerSample,
                         value(params.seqGlide), host.bpm, sr, host.playing, host.ppq);
    follower.setUpBlock(value(params.envAttack), value(params.envRelease), value(params.envGain), sr);
}

void RudoroVizazProcessor::tickLfos(ModSources& sources) noexcept
{
    for (size_t n = 0; n < lfos.size(); ++n)
    {
        auto& lfo = lfos[n];
        if (lfoRouted[n] || lfoDisplayDue)
        {
            const auto lanes = lfo.value();
            sources[static_cast<size_t>(modsrc::lfo1) + n] = {lanes.left, lanes.right};
        }
        // A free LFO's rate follows last sample's "LFO n Rate" offset, 3 octaves per unit.
        lfo.advance(kRateModOctaves * lfoRateMod[n]);
    }
    lfoDisplayDue = false;
}

void RudoroVizazProcessor::tickSequencer(ModSources& sources) noexcept
{
    const float v = sequencer.tick(block.seqSteps);
    sources[modsrc::stepSeq] = {v, v};
}

void RudoroVizazProcessor::tickEnvelopeFollower(ModSources& sources, float inL, float inR) noexcept
{
    const float v = follower.tick(inL, inR);
    sources[modsrc::envFollower] = {v, v};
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
    // Slots in order; those with a source or destination of "None" or out of range were
    // left out of activeSlots at block set-up, since they add nothing.
    m.fill({});
    for (int j = 0; j < numActiveSlots; ++j)
    {
        const auto k = static_cast<size_t>(activeSlots[static_cast<size_t>(j)]);
        const auto& s = sources[static_cast<size_t>(block.modSrc[k])];
        auto& d = m[static_cast<size_t>(block.modDst[k])];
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
    return sequencer.currentStep();
}
