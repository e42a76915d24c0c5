// The modulation engine of RudoroVizazProcessor: two LFOs, the step sequencer, the
// envelope follower and the 8-slot matrix. Everything here runs on the audio thread
// inside processBlock. Whatever needs exp, pow or a division by the tempo is worked out
// once per block in setUpModulationBlock; the per-sample steps only read those values.
#include "PluginProcessor.h"

#include "DSP/FastMath.h"
#include "SyncDivision.h"

#include <algorithm>
#include <cmath>

namespace
{
using znt::kPi;
using znt::kTwoPi;
// The largest float below 1. A double phase just under 1 can round up to 1.0f; holding
// it here keeps "x in [0, 1)" true, so a lane without offset never reads the next cycle.
constexpr float kBelowOne = 0.99999994f;
constexpr float kDegreesPerCycle = 360.0f;
constexpr float kRateModOctaves = 3.0f; // a full "LFO n Rate" offset moves the rate 3 octaves
constexpr float kExpDecayRate = 5.0f;   // "Exp Decay" falls as e^(-5x) over one cycle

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

enum LfoShape : int
{
    sine = 0,
    triangle,
    sawUp,
    sawDown,
    square,
    sampleAndHold,
    smoothRandom,
    expDecay
};

// A random value in [-1, 0.9999998] from one generator.
float randomValue(juce::Random& rng) noexcept
{
    return std::min(rng.nextFloat(), 0.9999999f) * 2.0f - 1.0f;
}

float value(const std::atomic<float>* p) noexcept
{
    return p->load(std::memory_order_relaxed);
}

int truncated(const std::atomic<float>* p) noexcept
{
    return static_cast<int>(value(p));
}

// The deterministic shapes at phase x in [0, 1); the random shapes are handled by the caller.
float periodicShape(int shape, float x) noexcept
{
    switch (shape)
    {
    case sine:
        return std::sin(kTwoPi * x);
    case triangle: // -1 at the cycle start, +1 in the middle
        return 1.0f - 4.0f * std::abs(x - 0.5f);
    case sawUp:
        return 2.0f * x - 1.0f;
    case sawDown:
        return 1.0f - 2.0f * x;
    case square:
        return x < 0.5f ? 1.0f : -1.0f;
    case expDecay:
        return 2.0f * std::exp(-kExpDecayRate * x) - 1.0f;
    default:
        return 0.0f;
    }
}

// Both lanes of an LFO at its current phase. (A template, so that it can take the
// processor's private LfoState.)
template <typename Lfo>
ModPair lfoValue(const Lfo& lfo) noexcept
{
    const float x = std::min(static_cast<float>(lfo.phase), kBelowOne);
    switch (lfo.shape)
    {
    case sampleAndHold: // both lanes hold the same value: no phase offset
        return {lfo.fromValue, lfo.fromValue};
    case smoothRandom: // a raised-cosine glide from one random value to the next
    {
        const float v = lfo.fromValue + (lfo.toValue - lfo.fromValue) * (0.5f - 0.5f * std::cos(kPi * x));
        return {v, v};
    }
    default:
    {
        const float left = periodicShape(lfo.shape, x);
        if (lfo.stereoOffset == 0.0f) // x < 1, so frac(x + 0) is x itself
            return {left, left};
        const float xRight = x + lfo.stereoOffset;
        return {left, periodicShape(lfo.shape, xRight - std::floor(xRight))};
    }
    }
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
    {
        lfo.phase = 0.0;
        lfo.fromValue = randomValue(lfo.rng);
        lfo.toValue = randomValue(lfo.rng);
    }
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
    for (auto& lfo : lfos)
        lfo.routed = false;
    for (int k = 0; k < kNumModSlots; ++k)
    {
        const int src = block.modSrc[static_cast<size_t>(k)];
        const int dst = block.modDst[static_cast<size_t>(k)];
        if (src < 1 || src >= modsrc::count || dst < 1 || dst >= moddst::count)
            continue;
        activeSlots[static_cast<size_t>(numActiveSlots++)] = k;
        if (src == modsrc::lfo1 || src == modsrc::lfo2)
            lfos[static_cast<size_t>(src - modsrc::lfo1)].routed = true;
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
        if (host.playing)
        {
            // Lock to the host: the phase is the position within the current cycle.
            const double cycles = host.ppq / beats;
            double p = cycles - std::floor(cycles);
            if (!(p < 1.0)) // a tiny negative position rounds up to 1; a huge one gives NaN
                p = 0.0;
            // Landing more than half a cycle behind the running phase means the lock
            // crossed a cycle end: the random pair moves on as at a normal wrap.
            if (lfo.phase - 0.5 > p)
            {
                lfo.fromValue = lfo.toValue;
                lfo.toValue = randomValue(lfo.rng);
            }
            lfo.phase = p;
        }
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
        if (lfo.routed || lfoDisplayDue)
            sources[static_cast<size_t>(modsrc::lfo1) + n] = lfoValue(lfo);

        // A free LFO's rate follows last sample's "LFO n Rate" offset, 3 octaves per unit;
        // 2^0 = 1 exactly, so an unmodulated LFO skips the exponential.
        double increment = lfo.increment;
        if (!lfo.synced && lfoRateMod[n] != 0.0f)
            increment *= static_cast<double>(std::exp2(kRateModOctaves * lfoRateMod[n]));
        lfo.phase += increment;
        if (lfo.phase >= 1.0)
        {
            lfo.phase -= std::floor(lfo.phase);
            lfo.fromValue = lfo.toValue;
            lfo.toValue = randomValue(lfo.rng);
        }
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
