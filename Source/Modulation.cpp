// The modulation engine of RudoroVizazProcessor: two LFOs, the step sequencer, the
// envelope follower and the 8-slot matrix. Everything here runs on the audio thread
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

constexpr double kSeqWrapSteps = 4096.0;   // the free-running position stays below this
constexpr double kSeqLockCycles = 64.0;    // the host lock keeps the position below len * 64 steps
constexpr float kGlideOff = 0.0001f;       // glide at or below this jumps straight to the step
constexpr double kGlideStepFraction = 0.5; // glide 1: the time constant is half a step
constexpr double kMinGlideSeconds = 0.0005;
constexpr double kSecondsPerMinute = 60.0;

constexpr double kMinFollowerAttackMs = 0.05;
constexpr double kMinFollowerReleaseMs = 1.0;
constexpr double kSecondsPerMs = 0.001;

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

// floor(position) modulo len, always in 0..len-1. A negative (pre-roll) position counts
// backwards from the last step, so the pattern runs on seamlessly through position 0.
// The position always lies within +-4096 steps here, so the int conversion is safe.
int stepAt(double position, int len) noexcept
{
    const int step = static_cast<int>(std::floor(position)) % len;
    return step < 0 ? step + len : step;
}
} // namespace

void RudoroVizazProcessor::resetModulation()
{
    for (auto& lfo : lfos)
        lfo.reset();
    seqPosition = 0.0;
    seqValue = 0.0f;
    envLevel = 0.0f;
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
    seqLength = std::clamp(block.seqLen, 1, kNumSeqSteps);
    const double stepBeats = znt::syncDivisionBeats(truncated(params.seqDiv));
    seqIncrement = beatsPerSample / stepBeats;
    const double hostSteps = host.ppq / stepBeats;
    if (host.playing && std::isfinite(hostSteps))
        seqPosition = std::fmod(hostSteps, seqLength * kSeqLockCycles);

    const float glide = value(params.seqGlide);
    if (glide <= kGlideOff)
    {
        seqGlideCoef = 1.0f;
    }
    else
    {
        // Time constant T = step length x glide x 0.5; coefficient 1 - e^(-1 / (T sr)).
        const double stepSeconds = stepBeats * kSecondsPerMinute / host.bpm;
        const double seconds = std::max(stepSeconds * glide * kGlideStepFraction, kMinGlideSeconds);
        seqGlideCoef = static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sr)));
    }

    const double attackMs = std::max(static_cast<double>(value(params.envAttack)), kMinFollowerAttackMs);
    const double releaseMs = std::max(static_cast<double>(value(params.envRelease)), kMinFollowerReleaseMs);
    envAttackCoef = static_cast<float>(std::exp(-1.0 / (attackMs * kSecondsPerMs * sr)));
    envReleaseCoef = static_cast<float>(std::exp(-1.0 / (releaseMs * kSecondsPerMs * sr)));
    envGain = std::pow(10.0f, value(params.envGain) / 20.0f);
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
    const int step = stepAt(seqPosition, seqLength);
    seqValue += (block.seqSteps[static_cast<size_t>(step)] - seqValue) * seqGlideCoef;
    sources[modsrc::stepSeq] = {seqValue, seqValue};

    seqPosition += seqIncrement;
    if (seqPosition >= kSeqWrapSteps)
    {
        // Wrap by the largest whole number of patterns below 4096 steps (4096 itself for
        // lengths that divide it), so the step order runs on unbroken through the wrap.
        const double wrap = kSeqWrapSteps - std::fmod(kSeqWrapSteps, static_cast<double>(seqLength));
        seqPosition = std::fmod(seqPosition, wrap);
    }
}

void RudoroVizazProcessor::tickEnvelopeFollower(ModSources& sources, float inL, float inR) noexcept
{
    // One-pole peak follower on the mid signal: the attack coefficient while rising.
    const float x = std::abs(inL + inR) * 0.5f;
    const float c = envLevel < x ? envAttackCoef : envReleaseCoef;
    envLevel = c * envLevel + (1.0f - c) * x;
    const float v = std::min(envLevel * envGain, 1.0f);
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
    return stepAt(seqPosition, std::clamp(block.seqLen, 1, kNumSeqSteps));
}
