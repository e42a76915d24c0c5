// The engine's block set-up and its per-sample signal path.
#include "Engine.h"

#include "../DSP/Decibels.h"

#include "SyncDivision.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
constexpr float kDegreesPerCycle = 360.0f;
constexpr float kRateModOctaves = 3.0f; // a full "LFO n Rate" offset moves the rate 3 octaves
constexpr float kMiddleC = 60.0f;
constexpr float kNoteRange = 60.0f; // "Note (Key)": ±1 five octaves from middle C
constexpr float kMinFxTimeMs = 1.0f;
constexpr float kMaxFxTimeMs = 4000.0f;
constexpr float kVelocityFloor = 0.4f; // velocity scales the voice from 0.4 (softest) to 1
constexpr float kVelocitySpan = 0.6f;

// A non-finite sample becomes 0; a finite one is held to [-4, 4].
float safeSample(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -Engine::kOutputLimit, Engine::kOutputLimit);
}

float peakOf(const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    if (samples != nullptr)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

float peakToDb(float peak) noexcept
{
    if (peak > 0.0f)
        return std::max(gainToDb(peak), DisplayTaps::kMeterFloorDb);
    return DisplayTaps::kMeterFloorDb;
}
} // namespace

Engine::Engine()
{
    // Ready to run at the construction rate even before a host prepares us.
    for (auto& slot : slots)
        slot.prepare(sampleRate);
    for (std::size_t c = 0; c < saturators.size(); ++c)
        saturators[c].prepare(sampleRate, static_cast<int>(c)); // the right one's LFO runs ahead
    fxUnit.prepare(sampleRate);
    setRampLengths();
}

void Engine::seedRandomGenerators(std::int64_t seed) noexcept
{
    lfos[0].rng.setSeed(seed);
    lfos[1].rng.setSeed(seed + 1);
    voice.rng.setSeed(seed + 2);
}

void Engine::prepare(double newSampleRate, const BlockValues& values)
{
    sampleRate = newSampleRate;
    voice.sampleRate = newSampleRate;
    for (auto& slot : slots)
        slot.prepare(newSampleRate);
    for (std::size_t c = 0; c < saturators.size(); ++c)
        saturators[c].prepare(newSampleRate, static_cast<int>(c));
    fxUnit.prepare(newSampleRate);

    for (auto& lfo : lfos)
        lfo.reset();
    sequencer.reset();
    follower.reset();
    voice.reset();

    setRampLengths();
    setSmoothersTo(values);
}

int Engine::latencySamplesFor(int) noexcept
{
    return 0;
}

void Engine::setRampLengths() noexcept
{
    for (auto& slot : slots)
        slot.setRampLength(sampleRate, kSmoothingSeconds);
    for (auto* s : {&inputGain, &outputGain, &masterMix, &oscLevel, &oscTune, &distDrive, &distMix, &fxMix})
        s->setRampLength(sampleRate, kSmoothingSeconds);
    for (auto& s : matrix.amount)
        s.setRampLength(sampleRate, kSmoothingSeconds);
    fxTimeMs.setRampLength(sampleRate, kFxTimeSmoothingSeconds);
}

void Engine::setSmoothersTo(const BlockValues& v) noexcept
{
    applySmoothed(v, true);
    // The raw time, whatever the sync switch says; a synced time ramps in from here.
    fxTimeMs.setCurrentAndTarget(v.fxTimeMs);
}

void Engine::applySmoothed(const BlockValues& v, bool jump) noexcept
{
    for (std::size_t s = 0; s < slots.size(); ++s)
        jump ? slots[s].jumpTo(v.filter[s]) : slots[s].setTargets(v.filter[s]);
    auto set = [jump](LinearSmoother& smoother, float value)
    {
        if (jump)
            smoother.setCurrentAndTarget(value);
        else
            smoother.setTarget(value);
    };
    set(inputGain, dbToGainExp(v.inGainDb));
    set(outputGain, dbToGainExp(v.outGainDb));
    set(masterMix, v.mix);
    set(oscLevel, v.oscLevel);
    set(oscTune, v.oscTuneSemitones);
    set(distDrive, v.distDriveDb);
    set(distMix, v.distMix);
    set(fxMix, v.fxMix);
    for (std::size_t k = 0; k < matrix.amount.size(); ++k)
        set(matrix.amount[k], v.modAmount[k]);
}

void Engine::setUpModulation(const BlockValues& v, const HostPosition& host) noexcept
{
    const double sr = sampleRate;
    const double beatsPerSample = host.bpm / 60.0 / sr;

    // An LFO nobody reads still advances (its phase and random pair stay right) but is
    // only evaluated for the display at the block's first sample.
    // A destination the matrix stops writing must read 0 again in every chunk entry.
    for (int j = 0; j < matrix.numActiveSlots; ++j)
    {
        const auto k = static_cast<std::size_t>(matrix.activeSlots[static_cast<std::size_t>(j)]);
        for (auto& m : chunk.mods)
            m[static_cast<std::size_t>(matrix.destination[k])] = {};
    }
    matrix.setUpBlock(v.modSource, v.modDestination);
    lfoRouted = {matrix.reads(modsrc::lfo1), matrix.reads(modsrc::lfo2)};
    firstSampleDue = true;

    for (std::size_t n = 0; n < lfos.size(); ++n)
    {
        auto& lfo = lfos[n];
        const auto& s = v.lfo[n];
        lfo.shape = s.shape;
        lfo.stereoOffset = s.stereoPhaseDeg / kDegreesPerCycle;
        lfo.synced = s.synced;
        if (!lfo.synced)
        {
            lfo.increment = static_cast<double>(s.rateHz) / sr;
            continue;
        }
        const double beats = syncDivisionBeats(s.division);
        lfo.increment = beatsPerSample / beats;
        if (host.playing) // lock to the host: the phase is the position within the current cycle
            lfo.lockTo(host.ppq / beats);
    }

    // The sequencer always follows the tempo (120 bpm without a host).
    sequencer.setUpBlock(v.seqLength, syncDivisionBeats(v.seqDivision), beatsPerSample, v.seqGlide, host.bpm,
                         sr, host.playing, host.ppq);
    follower.setUpBlock(v.envAttackMs, v.envReleaseMs, v.envGainDb, sr);
}

void Engine::beginBlock(const BlockValues& v, const HostPosition& host, const AudioIo& io) noexcept
{
    mode = v.mode;
    routing = v.routing;
    distType = v.distType;
    distPosition = v.distPosition;
    fxType = v.fxType;
    seqSteps = v.seqSteps;

    applySmoothed(v, false);

    voice.setUpBlock(v.oscType, v.oscAttackSeconds, v.oscReleaseSeconds);
    setUpModulation(v, host);

    float timeMs = v.fxTimeMs;
    if (v.fxSynced)
        timeMs = static_cast<float>(syncDivisionBeats(v.fxDivision) * 60000.0 / host.bpm);
    fxTimeMs.setTarget(std::clamp(timeMs, kMinFxTimeMs, kMaxFxTimeMs));
    fxUnit.setBlockParams(fxType, v.fxFeedback, v.fxTone, fxTimeMs.target);

    // Input meter: raw input, before the input gain.
    const float peak = std::max(peakOf(io.inLeft, io.numSamples),
                                io.inRight != io.inLeft ? peakOf(io.inRight, io.numSamples) : 0.0f);
    display.inputLevelDb.store(peakToDb(peak), std::memory_order_relaxed);
}

void Engine::render(const AudioIo& io, int begin, int end) noexcept
{
    // Any position but "Post Filter" saturates before the filters.
    const bool postSaturation = distType != 0 && distPosition == DistortionPosition::PostFilter;
    const bool preSaturation = distType != 0 && !postSaturation;
    const bool synth = mode == Mode::Synth;
    auto& c = chunk;

    // Smoothers at rest keep their targets until the next block: read once, not stepped.
    for (auto& slot : slots)
        slot.startRun();
    bool globalsRamping = false;
    for (const auto* s :
         {&inputGain, &outputGain, &masterMix, &oscLevel, &oscTune, &distDrive, &distMix, &fxMix})
        globalsRamping = globalsRamping || s->isRamping();
    globalsRamping = globalsRamping || fxTimeMs.isRamping();
    float inGain = inputGain.target, outGain = outputGain.target, mMix = masterMix.target,
          level = oscLevel.target, tune = oscTune.target, distDriveDb = distDrive.target,
          distMixValue = distMix.target, fxMixValue = fxMix.target, fxTime = fxTimeMs.target;

    for (int start = begin; start < end; start += kChunk)
    {
        const int n = std::min(kChunk, end - start);

        // 1. Sample by sample: smoothers, gained input, modulation sources and matrix (the
        //    LFO rates and the pitch take the matrix's offsets one sample late), the voice.
        for (int i = 0; i < n; ++i)
        {
            const int at = start + i;
            const auto k = static_cast<std::size_t>(i);
            if (globalsRamping)
            {
                inGain = inputGain.next();
                outGain = outputGain.next();
                mMix = masterMix.next();
                level = oscLevel.next();
                tune = oscTune.next();
                distDriveDb = distDrive.next();
                distMixValue = distMix.next();
                fxMixValue = fxMix.next();
                fxTime = fxTimeMs.next();
            }
            c.distDriveDb[k] = distDriveDb;
            c.distMix[k] = distMixValue;
            c.fxMix[k] = fxMixValue;
            c.fxTimeMs[k] = fxTime;
            c.masterMix[k] = mMix;
            c.outputGain[k] = outGain;

            const float inL = io.inLeft != nullptr ? io.inLeft[at] * inGain : 0.0f;
            const float inR = io.inRight != nullptr ? io.inRight[at] * inGain : 0.0f;
            c.inLeft[k] = inL;
            c.inRight[k] = inR;

            for (std::size_t l = 0; l < lfos.size(); ++l)
            {
                auto& lfo = lfos[l];
                if (lfoRouted[l] || firstSampleDue)
                {
                    const auto lanes = lfo.value();
                    sources[static_cast<std::size_t>(modsrc::lfo1) + l] = {lanes.left, lanes.right};
                }
                // A free LFO's rate follows last sample's "LFO n Rate" offset, 3 octaves per unit.
                lfo.advance(kRateModOctaves * lfoRateMod[l]);
            }
            const float seq = sequencer.tick(seqSteps);
            sources[modsrc::stepSeq] = {seq, seq};
            const float env = follower.tick(inL, inR);
            sources[modsrc::envFollower] = {env, env};
            const float osc = voice.tickOscillator(tune, oscPitchMod);
            sources[modsrc::oscillator] = {osc, osc};
            const float note = (static_cast<float>(voice.currentNote) - kMiddleC) / kNoteRange;
            sources[modsrc::modWheel] = {voice.modWheel, voice.modWheel};
            sources[modsrc::velocity] = {voice.velocity, voice.velocity};
            sources[modsrc::note] = {note, note};
            auto& m = c.mods[k];
            matrix.process(sources, m);
            lfoRateMod = {m[moddst::lfo1Rate].left, m[moddst::lfo2Rate].left};
            oscPitchMod = m[moddst::oscPitch].left;
            c.osc[k] = osc;

            const float amp = voice.tickEnvelope();
            if (synth)
            {
                const float v = level * osc * (kVelocityFloor + kVelocitySpan * voice.velocity) * amp;
                c.left[k] = v;
                c.right[k] = v;
            }
            else
            {
                const float v = level * osc;
                c.left[k] = inL + v;
                c.right[k] = inR + v;
            }

            // The LFO values for the display, once per block.
            if (firstSampleDue)
            {
                display.lfo1.store(sources[modsrc::lfo1].left, std::memory_order_relaxed);
                display.lfo2.store(sources[modsrc::lfo2].left, std::memory_order_relaxed);
                firstSampleDue = false;
            }
        }

        // 2. Saturation before the filters.
        if (preSaturation)
            saturateChunk(n);

        // 3. Filters by routing, each slot over the whole chunk.
        const FilterSlot::Run run{c.mods.data(), c.osc.data(), c.left.data(), c.right.data(), n};
        switch (routing)
        {
        case Routing::Serial12:
            slots[0].processPair(0, run);
            slots[1].processPair(1, run);
            break;
        case Routing::Serial21:
            slots[1].processPair(1, run);
            slots[0].processPair(0, run);
            break;
        case Routing::Parallel: // no gain compensation
        {
            std::copy_n(c.left.begin(), n, c.left2.begin());
            std::copy_n(c.right.begin(), n, c.right2.begin());
            FilterSlot::processParallel(slots[0], slots[1], run,
                                        {c.mods.data(), c.osc.data(), c.left2.data(), c.right2.data(), n});
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                c.left[k] += c.left2[k];
                c.right[k] += c.right2[k];
            }
            break;
        }
        default: // Routing::SplitLR, and any other value
            // Filter 1 takes the left sample on its left channel, filter 2 the right sample
            // on its right channel, each with its own lane; pan does not apply.
            slots[0].processSplit(0, 0, run);
            slots[1].processSplit(1, 1, run);
            break;
        }

        // 4. Saturation after the filters.
        if (postSaturation)
            saturateChunk(n);

        // 5. Effect unit, master mix and output gain, the safety clamp, the output and the
        //    mono sum for the analyser.
        for (int i = 0; i < n; ++i)
        {
            const int at = start + i;
            const auto k = static_cast<std::size_t>(i);
            const auto& m = c.mods[k];
            float L = c.left[k];
            float R = c.right[k];

            // The effect runs even at mix 0 so its delay lines keep moving.
            if (fxType != 0)
            {
                const float t =
                    std::clamp(std::exp2(m[moddst::fxTime].left) * c.fxTimeMs[k], kMinFxTimeMs, kMaxFxTimeMs);
                const float mixF = std::clamp(c.fxMix[k] + m[moddst::fxMix].left, 0.0f, 1.0f);
                float wL = 0.0f, wR = 0.0f;
                fxUnit.compute(L, R, t, wL, wR);
                if (mixF > 0.0f)
                {
                    L = L + mixF * (wL - L);
                    R = R + mixF * (wR - R);
                }
            }

            const float dryL = synth ? 0.0f : c.inLeft[k];
            const float dryR = synth ? 0.0f : c.inRight[k];
            const float g = std::max(1.0f + m[moddst::output].left, 0.0f);
            const float mMixAt = c.masterMix[k];
            const float outGainAt = c.outputGain[k];
            L = safeSample((dryL + mMixAt * (L - dryL)) * outGainAt * g);
            R = safeSample((dryR + mMixAt * (R - dryR)) * outGainAt * g);

            const float mono = (L + R) * 0.5f;
            if (io.outRight != nullptr)
            {
                io.outLeft[at] = L;
                io.outRight[at] = R;
            }
            else if (io.outLeft != nullptr)
            {
                io.outLeft[at] = mono;
            }
            display.analyser.push(mono);
        }
    }
}

void Engine::saturateChunk(int n) noexcept
{
    auto& c = chunk;
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const auto& m = c.mods[k];
        const float mixD = std::clamp(c.distMix[k] + m[moddst::distMix].left, 0.0f, 1.0f);
        if (!(mixD > 0.0f))
            continue;
        const float driveD =
            std::clamp(c.distDriveDb[k] + FilterSlot::kDriveModDb * m[moddst::distDrive].left, 0.0f,
                       FilterSlot::kMaxDriveDb);
        const float L = c.left[k];
        const float R = c.right[k];
        c.left[k] = L + mixD * (saturators[0].process(L, distType, driveD) - L);
        c.right[k] = R + mixD * (saturators[1].process(R, distType, driveD) - R);
    }
}

void Engine::endBlock(const AudioIo& io) noexcept
{
    float peak = peakOf(io.outLeft, io.numSamples);
    if (io.outRight != nullptr)
        peak = std::max(peak, peakOf(io.outRight, io.numSamples));
    display.outputLevelDb.store(peakToDb(peak), std::memory_order_relaxed);
    display.step.store(sequencer.currentStep(), std::memory_order_relaxed);
}
} // namespace znt
