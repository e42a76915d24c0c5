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
// The effect time is held to this range twice: once as the block's target and again after the
// matrix has scaled it, so an offset on the time cannot carry it outside.
constexpr float kMinFxTimeMs = 1.0f;
constexpr float kMaxFxTimeMs = 4000.0f;
constexpr float kVelocityFloor = 0.4f; // velocity scales the voice from 0.4 (softest) to 1
// Floor and span add up to 1: velocity 0 gives 0.4, velocity 0.5 gives 0.4 + 0.6 * 0.5 = 0.7,
// velocity 1 gives 1.
constexpr float kVelocitySpan = 0.6f;

// A non-finite sample becomes 0; a finite one is held to [-4, 4].
float safeSample(float x) noexcept
{
    // This has to come before the clamp, which gives no usable answer for NaN and would turn an
    // infinity into a sample at the full limit.
    if (!std::isfinite(x))
        return 0.0f;
    return std::clamp(x, -Engine::kOutputLimit, Engine::kOutputLimit);
}

// The largest absolute value of the samples. A missing channel (null) or an empty block gives 0,
// which peakToDb() then turns into the meter floor.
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
    // Zero has no finite level in decibels, so silence goes straight to the floor; a very small
    // peak is raised to it.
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

// Three neighbouring seeds keep the generators apart while one number fixes them all: seed 10
// gives 10 and 11 to the LFOs and 12 to the voice. `seed + 2` must still fit the type.
void Engine::seedRandomGenerators(std::int64_t seed) noexcept
{
    lfos[0].rng.setSeed(seed);
    lfos[1].rng.setSeed(seed + 1);
    voice.rng.setSeed(seed + 2);
}

// Allocates memory through prepareHighRate(), so it must not run while the audio thread renders.
// All running state starts over, and the smoothers stand at `values` at once instead of ramping to
// them.
void Engine::prepare(double newSampleRate, const BlockValues& values)
{
    sampleRate = newSampleRate;
    voice.sampleRate = newSampleRate;
    for (auto& slot : slots)
        slot.prepare(newSampleRate);
    for (std::size_t c = 0; c < saturators.size(); ++c)
        saturators[c].prepare(newSampleRate, static_cast<int>(c));
    fxUnit.prepare(newSampleRate);
    // Must come before setRampLengths(), which needs `high.factor`, and before setSmoothersTo(),
    // which looks at `activeQuality` to decide whether the high-rate slots are set too.
    prepareHighRate(newSampleRate);

    for (auto& lfo : lfos)
        lfo.reset();
    sequencer.reset();
    follower.reset();
    voice.reset();

    setRampLengths();
    setSmoothersTo(values);
}

int Engine::latencySamplesFor(int choice) noexcept
{
    // `choice` indexes the table below, so an unknown one is answered with 0 before it gets there.
    if (!isQualityChoice(choice))
        return 0;
    return Oversampler::latencySamplesFor(kQualityChoices[static_cast<std::size_t>(choice)].oversampling);
}

// The largest oversampling in the table, at least 1. The high-rate path is built for this one
// factor, and shapePath() sends every choice other than 1 through it, so the table's factors above
// 1 have to be equal for latencySamplesFor() to match what runs.
int Engine::highRateFactor() noexcept
{
    int factor = 1;
    for (const auto& choice : kQualityChoices)
        factor = std::max(factor, choice.oversampling);
    return factor;
}

// Sizes everything the high-rate path and the dry delay need for the largest case, so a later
// change of quality allocates nothing in switchQuality(). It also ends a fade in progress.
void Engine::prepareHighRate(double hostSampleRate)
{
    auto& h = high;
    h.factor = highRateFactor();
    h.audio.prepare(h.factor, kChunk);
    h.oscillator.prepare(h.factor, kChunk);
    for (auto& slot : h.slots)
        slot.prepare(hostSampleRate * h.factor);
    for (std::size_t c = 0; c < h.saturators.size(); ++c)
        h.saturators[c].prepareOversampled(hostSampleRate, h.factor, static_cast<int>(c));
    // One full chunk at the high rate: a chunk of 32 samples at factor 4 would need 128 entries.
    const auto samples = static_cast<std::size_t>(kChunk * h.factor);
    h.mods.assign(samples, ModOffsets{});
    for (auto* buffer : {&h.osc, &h.left, &h.right, &h.left2, &h.right2, &h.distDriveDb, &h.distMix})
        buffer->assign(samples, 0.0f);

    int longestLatency = 0;
    for (const auto& choice : kQualityChoices)
        longestLatency = std::max(longestLatency, latencySamplesFor(choice.choice));
    // One slot more than the longest latency, because render() writes the current sample before it
    // reads the delayed one. For a latency of 3 the ring needs 4 slots; with 3, the read would
    // land on the sample just written.
    dryLeft.assign(static_cast<std::size_t>(longestLatency + 1), 0.0f);
    dryRight.assign(dryLeft.size(), 0.0f);
    dryWrite = 0;

    // A freshly prepared engine starts on the requested quality directly. With no fade pending,
    // "from" and "active" are the same path with the same latency.
    activeQuality = requestedQuality;
    fadingFromQuality = requestedQuality;
    activeLatency = latencySamplesFor(requestedQuality);
    fadingFromLatency = activeLatency;
    fadeRemaining = 0;
    fadingChunk = false;
}

void Engine::setRampLengths() noexcept
{
    for (auto& slot : slots)
        slot.setRampLength(sampleRate, kSmoothingSeconds);
    // These slots step `factor` times per host sample, so they get the higher rate; otherwise
    // their ramps would end `factor` times too early.
    for (auto& slot : high.slots)
        slot.setRampLength(sampleRate * high.factor, kSmoothingSeconds);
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

// Hands the block's settings to the smoothers, either as new targets to ramp to or, with `jump`,
// as their current values. The effect time is left out because beginBlock() first works out
// whether it is synced.
void Engine::applySmoothed(const BlockValues& v, bool jump) noexcept
{
    // The high-rate slots follow only while they run (or fade out); a switch to them jumps
    // them to the block's settings.
    const auto oversampled = [](int quality)
    {
        return kQualityChoices[static_cast<std::size_t>(quality)].oversampling > 1;
    };
    // `fadingFromQuality` keeps its value after a fade has ended, so it counts only while samples
    // of the fade remain.
    const bool highRateRuns =
        oversampled(activeQuality) || (fadeRemaining > 0 && oversampled(fadingFromQuality));
    for (std::size_t s = 0; s < slots.size(); ++s)
    {
        jump ? slots[s].jumpTo(v.filter[s]) : slots[s].setTargets(v.filter[s]);
        if (highRateRuns)
            jump ? high.slots[s].jumpTo(v.filter[s]) : high.slots[s].setTargets(v.filter[s]);
    }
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

// Prepares the modulation sources and the matrix for one block. `host.bpm` must be above 0, since
// all synced rates are derived from it.
void Engine::setUpModulation(const BlockValues& v, const HostPosition& host) noexcept
{
    const double sr = sampleRate;
    // At 120 bpm and 48 kHz this is 2 / 48000, or one beat in 24000 samples.
    const double beatsPerSample = host.bpm / 60.0 / sr;

    // An LFO nobody reads still advances (its phase and random pair stay right) but is
    // only evaluated for the display at the block's first sample.
    // A destination the matrix stops writing must read 0 again in every chunk entry.
    for (int j = 0; j < matrix.numActiveSlots; ++j)
    {
        const auto k = static_cast<std::size_t>(matrix.activeSlots[static_cast<std::size_t>(j)]);
        // All entries of the chunk are cleared, not just those the next run will use, because the
        // matrix writes only the destinations it has in use and a later, longer run would find the
        // old offsets.
        for (auto& m : chunk.mods)
            m[static_cast<std::size_t>(matrix.destination[k])] = {};
    }
    // Replaces the list of active slots and their destinations, which the loop above still needed
    // from the previous block.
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
            // Cycles per sample: 2 Hz at 48 kHz gives 1 / 24000.
            lfo.increment = static_cast<double>(s.rateHz) / sr;
            continue;
        }
        const double beats = syncDivisionBeats(s.division);
        // Beats per sample over beats per cycle. With a half-beat cycle at 120 bpm and 48 kHz that
        // is 1 / 12000, so one cycle lasts 12000 samples or 0.25 s.
        lfo.increment = beatsPerSample / beats;
        // At ppq 5 with a cycle of 2 beats this passes 2.5, half-way through the third cycle.
        // While the host is stopped the LFO keeps the tempo but runs on from its own phase.
        if (host.playing) // lock to the host: the phase is the position within the current cycle
            lfo.lockTo(host.ppq / beats);
    }

    // The sequencer always follows the tempo (120 bpm without a host).
    sequencer.setUpBlock(v.seqLength, syncDivisionBeats(v.seqDivision), beatsPerSample, v.seqGlide, host.bpm,
                         sr, host.playing, host.ppq);
    follower.setUpBlock(v.envAttackMs, v.envReleaseMs, v.envGainDb, sr);
}

// Takes over the settings that render() works from, so it comes before the block's first render()
// call. The input is metered here as well, before render() can overwrite it in a shared buffer.
void Engine::beginBlock(const BlockValues& v, const HostPosition& host, const AudioIo& io) noexcept
{
    mode = v.mode;
    routing = v.routing;
    distType = v.distType;
    distPosition = v.distPosition;
    fxType = v.fxType;
    seqSteps = v.seqSteps;

    applySmoothed(v, false);
    // Only two paths can be blended, so a request that arrives during a fade waits for the first
    // block that begins after the fade has ended.
    if (requestedQuality != activeQuality && fadeRemaining == 0)
        switchQuality(requestedQuality, v);

    voice.setUpBlock(v.oscType, v.oscAttackSeconds, v.oscReleaseSeconds);
    setUpModulation(v, host);

    float timeMs = v.fxTimeMs;
    // Beats to milliseconds: half a beat at 120 bpm is 0.5 * 60000 / 120 = 250 ms. Four beats at
    // 50 bpm would be 4800 ms and are held to 4000 below.
    if (v.fxSynced)
        timeMs = static_cast<float>(syncDivisionBeats(v.fxDivision) * 60000.0 / host.bpm);
    fxTimeMs.setTarget(std::clamp(timeMs, kMinFxTimeMs, kMaxFxTimeMs));
    fxUnit.setBlockParams(fxType, v.fxFeedback, v.fxTone, fxTimeMs.target);

    // Input meter: raw input, before the input gain.
    const float peak = std::max(peakOf(io.inLeft, io.numSamples),
                                io.inRight != io.inLeft ? peakOf(io.inRight, io.numSamples) : 0.0f);
    // Relaxed order is enough, as the meter value stands alone and announces no other data.
    display.inputLevelDb.store(peakToDb(peak), std::memory_order_relaxed);
}

// Renders the samples from `begin` up to but not including `end`, so a block can be rendered in
// several pieces. A chunk's input is read completely before its output is written, which lets
// input and output share buffers.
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
    // Decided once per call: if one of these smoothers is moving, all of them are stepped for the
    // whole range, even when the ramp ends part-way.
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
        // The last chunk may be shorter: 100 samples in chunks of 32 run as 32, 32, 32 and 4.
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
            // The values are stored per sample because saturation, effect and output stages run
            // after this loop has finished the chunk.
            c.distDriveDb[k] = distDriveDb;
            c.distMix[k] = distMixValue;
            c.fxMix[k] = fxMixValue;
            c.fxTimeMs[k] = fxTime;
            c.masterMix[k] = mMix;
            c.outputGain[k] = outGain;

            // A missing input channel reads as silence, so the voice and the modulation still run.
            const float inL = io.inLeft != nullptr ? io.inLeft[at] * inGain : 0.0f;
            const float inR = io.inRight != nullptr ? io.inRight[at] * inGain : 0.0f;
            c.inLeft[k] = inL;
            c.inRight[k] = inR;

            for (std::size_t l = 0; l < lfos.size(); ++l)
            {
                auto& lfo = lfos[l];
                if (lfoRouted[l] || firstSampleDue)
                {
                    // Taken before the LFO advances, so the block's first sample gets the phase
                    // that setUpModulation() locked to the host.
                    const auto lanes = lfo.value();
                    sources[static_cast<std::size_t>(modsrc::lfo1) + l] = {lanes.left, lanes.right};
                }
                // A free LFO's rate follows last sample's "LFO n Rate" offset, 3 octaves per unit.
                lfo.advance(kRateModOctaves * lfoRateMod[l]);
            }
            const float seq = sequencer.tick(seqSteps);
            sources[modsrc::stepSeq] = {seq, seq};
            // The follower hears the input after the input gain, in synth mode too, where the
            // input itself is not passed on.
            const float env = follower.tick(inL, inR);
            sources[modsrc::envFollower] = {env, env};
            const float osc = voice.tickOscillator(tune, oscPitchMod);
            sources[modsrc::oscillator] = {osc, osc};
            // Note 60 gives 0, note 72 gives 0.2 and note 0 gives -1. The result is not clamped:
            // note 127 gives about 1.12.
            const float note = (static_cast<float>(voice.currentNote) - kMiddleC) / kNoteRange;
            sources[modsrc::modWheel] = {voice.modWheel, voice.modWheel};
            sources[modsrc::velocity] = {voice.velocity, voice.velocity};
            sources[modsrc::note] = {note, note};
            auto& m = c.mods[k];
            matrix.process(sources, m);
            // The matrix needs this sample's LFO and oscillator values before it can work out
            // offsets for them, so these are kept for the next sample, across chunks and blocks as
            // well.
            lfoRateMod = {m[moddst::lfo1Rate].left, m[moddst::lfo2Rate].left};
            oscPitchMod = m[moddst::oscPitch].left;
            // Kept apart from the mixed signal because the filters receive the bare oscillator
            // alongside the audio.
            c.osc[k] = osc;

            // Stepped in both modes, so the envelope follows the notes even while its value goes
            // unused.
            const float amp = voice.tickEnvelope();
            if (synth)
            {
                const float v = level * osc * (kVelocityFloor + kVelocitySpan * voice.velocity) * amp;
                c.left[k] = v;
                c.right[k] = v;
            }
            else
            {
                // Outside synth mode the oscillator is simply added to the input, without envelope
                // or velocity.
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

        // 2.–4. Saturation before the filters, the filters by routing, saturation after them:
        //       at the host's rate, or through the high-rate path.
        shapeChunk(n, preSaturation, postSaturation);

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
                // The offset counts in octaves: +1 turns 500 ms into 1000 ms, -1 into 250 ms. From
                // 3000 ms, +1 would give 6000 and is held to 4000.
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

            // The dry input, as late as the path the wet signal took (blended like the wet one
            // while a switch fades).
            dryLeft[static_cast<std::size_t>(dryWrite)] = c.inLeft[k];
            dryRight[static_cast<std::size_t>(dryWrite)] = c.inRight[k];
            // In synth mode there is no dry signal, so the master mix acts as a level: at 0.3 the
            // output is 0.3 times the voice.
            float dryL = synth ? 0.0f : delayedDry(dryLeft, activeLatency);
            float dryR = synth ? 0.0f : delayedDry(dryRight, activeLatency);
            if (fadingChunk && !synth)
            {
                // The same weight as in shapeChunk(), so dry and wet move between the two
                // latencies together. Otherwise they would drift apart during the fade and comb
                // when mixed.
                const float oldL = delayedDry(dryLeft, fadingFromLatency);
                const float oldR = delayedDry(dryRight, fadingFromLatency);
                dryL = oldL + fadeGain[k] * (dryL - oldL);
                dryR = oldR + fadeGain[k] * (dryR - oldR);
            }
            dryWrite = dryWrite + 1 == static_cast<int>(dryLeft.size()) ? 0 : dryWrite + 1;
            // An offset of +1 doubles the output and -1 mutes it. The floor at 0 keeps a lower
            // offset from turning the signal upside down.
            const float g = std::max(1.0f + m[moddst::output].left, 0.0f);
            const float mMixAt = c.masterMix[k];
            const float outGainAt = c.outputGain[k];
            L = safeSample((dryL + mMixAt * (L - dryL)) * outGainAt * g);
            R = safeSample((dryR + mMixAt * (R - dryR)) * outGainAt * g);

            const float mono = (L + R) * 0.5f;
            // With a right buffer the left one must be there too, as it is not tested. A single
            // left buffer gets the average of both channels.
            if (io.outRight != nullptr)
            {
                io.outLeft[at] = L;
                io.outRight[at] = R;
            }
            else if (io.outLeft != nullptr)
            {
                io.outLeft[at] = mono;
            }
            // Reached in both output layouts and without an output buffer too, so the analyser
            // follows the sound after the clamp.
            display.analyser.push(mono);
        }
    }
}

namespace
{
// The saturation stage's loop, with the curve path chosen once per call rather than per sample.
template <bool AntiAliased>
void saturateWith(std::array<Saturator, 2>& pair, int distType, const ModOffsets* mods, const float* driveDb,
                  const float* mix, float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto& m = mods[i];
        const float mixD = std::clamp(mix[i] + m[moddst::distMix].left, 0.0f, 1.0f);
        // At mix 0 the saturator is skipped and its internal state stands still. Written as a
        // negation, the test also skips a NaN mix.
        if (!(mixD > 0.0f))
            continue;
        // An offset of 1 adds kDriveModDb to the drive before the sum is held between 0 and
        // kMaxDriveDb.
        const float driveD = std::clamp(driveDb[i] + FilterSlot::kDriveModDb * m[moddst::distDrive].left,
                                        0.0f, FilterSlot::kMaxDriveDb);
        const float L = left[i];
        const float R = right[i];
        float shapedL, shapedR;
        if constexpr (AntiAliased)
        {
            shapedL = pair[0].processAntiAliased(L, distType, driveD);
            shapedR = pair[1].processAntiAliased(R, distType, driveD);
        }
        else
        {
            shapedL = pair[0].process(L, distType, driveD);
            shapedR = pair[1].process(R, distType, driveD);
        }
        left[i] = L + mixD * (shapedL - L);
        right[i] = R + mixD * (shapedR - R);
    }
}
} // namespace

// render() asks for saturation before or after the filters but not both, so one pair of saturators
// serves either place.
void Engine::saturate(std::array<Saturator, 2>& pair, bool antiAliased, const ModOffsets* mods,
                      const float* driveDb, const float* mix, float* left, float* right, int n) noexcept
{
    if (antiAliased)
        saturateWith<true>(pair, distType, mods, driveDb, mix, left, right, n);
    else
        saturateWith<false>(pair, distType, mods, driveDb, mix, left, right, n);
}

// Filters `run` in place. `left2` and `right2` are scratch space for the parallel routing and must
// hold at least `run.numSamples` samples.
void Engine::filterRun(std::array<FilterSlot, 2>& pair, const FilterSlot::Run& run, float* left2,
                       float* right2) noexcept
{
    const int n = run.numSamples;
    switch (routing)
    {
    case Routing::Serial12:
        pair[0].processPair(0, run);
        pair[1].processPair(1, run);
        break;
    case Routing::Serial21:
        pair[1].processPair(1, run);
        pair[0].processPair(0, run);
        break;
    case Routing::Parallel: // no gain compensation
    {
        // The second filter needs the unfiltered signal, so it is copied before the first filter
        // overwrites it.
        std::copy_n(run.left, n, left2);
        std::copy_n(run.right, n, right2);
        FilterSlot::processParallel(pair[0], pair[1], run, {run.mods, run.osc, left2, right2, n});
        for (int i = 0; i < n; ++i)
        {
            // If both filters pass a sample of 0.5 unchanged, the sum is 1.0.
            run.left[i] += left2[i];
            run.right[i] += right2[i];
        }
        break;
    }
    default: // Routing::SplitLR, and any other value
        // Filter 1 takes the left sample on its left channel, filter 2 the right sample
        // on its right channel, each with its own lane; pan does not apply.
        pair[0].processSplit(0, 0, run);
        pair[1].processSplit(1, 1, run);
        break;
    }
}

// Runs saturation and filters over `left` and `right` in place, on the path that `quality`
// selects. `n` is at most kChunk, the length the work buffers were made for.
void Engine::shapePath(int quality, float* left, float* right, int n, bool preSaturation,
                       bool postSaturation) noexcept
{
    auto& c = chunk;
    if (kQualityChoices[static_cast<std::size_t>(quality)].oversampling == 1)
    {
        if (preSaturation)
            saturate(saturators, false, c.mods.data(), c.distDriveDb.data(), c.distMix.data(), left, right,
                     n);
        filterRun(slots, {c.mods.data(), c.osc.data(), left, right, n}, c.left2.data(), c.right2.data());
        if (postSaturation)
            saturate(saturators, false, c.mods.data(), c.distDriveDb.data(), c.distMix.data(), left, right,
                     n);
        return;
    }

    // The high rate: up, every stage with each host-rate sample's values held for `factor`
    // samples, down.
    auto& h = high;
    const int factor = h.factor;
    const int highN = n * factor;
    h.audio.up(0, left, h.left.data(), n);
    h.audio.up(1, right, h.right.data(), n);
    // The filters read the oscillator sample by sample next to the audio, so it has to be brought
    // to the high rate as well.
    h.oscillator.up(0, c.osc.data(), h.osc.data(), n);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        for (int j = 0; j < factor; ++j)
        {
            // With factor 4, host sample 2 fills places 8 to 11.
            const auto at = static_cast<std::size_t>(i * factor + j);
            h.mods[at] = c.mods[k];
            h.distDriveDb[at] = c.distDriveDb[k];
            h.distMix[at] = c.distMix[k];
        }
    }
    const bool antiAliased = kQualityChoices[static_cast<std::size_t>(quality)].antiAliasedCurves;
    // Set on each high-rate call, because the choice being rendered decides it.
    for (auto& slot : h.slots)
        slot.antiAliasedDrive = antiAliased;
    if (preSaturation)
        saturate(h.saturators, antiAliased, h.mods.data(), h.distDriveDb.data(), h.distMix.data(),
                 h.left.data(), h.right.data(), highN);
    filterRun(h.slots, {h.mods.data(), h.osc.data(), h.left.data(), h.right.data(), highN}, h.left2.data(),
              h.right2.data());
    if (postSaturation)
        saturate(h.saturators, antiAliased, h.mods.data(), h.distDriveDb.data(), h.distMix.data(),
                 h.left.data(), h.right.data(), highN);
    // Back into the caller's buffers: the chunk itself, or the copy when this is the path being
    // faded out.
    h.audio.down(0, h.left.data(), left, n);
    h.audio.down(1, h.right.data(), right, n);
}

void Engine::shapeChunk(int n, bool preSaturation, bool postSaturation) noexcept
{
    auto& c = chunk;
    // Remembered for the whole chunk, since `fadeRemaining` can reach 0 in the loop below while
    // render() still has to blend the dry signal for these samples.
    fadingChunk = fadeRemaining > 0;
    if (!fadingChunk)
    {
        shapePath(activeQuality, c.left.data(), c.right.data(), n, preSaturation, postSaturation);
        return;
    }
    // A switch fades: the path left behind renders a copy, the new one the chunk, and the
    // output moves from one to the other over kFadeSamples.
    std::copy_n(c.left.begin(), n, fadeLeft.begin());
    std::copy_n(c.right.begin(), n, fadeRight.begin());
    // Both paths work in place, so the old one gets its own copy; otherwise the new path would
    // process an already filtered signal.
    shapePath(fadingFromQuality, fadeLeft.data(), fadeRight.data(), n, preSaturation, postSaturation);
    shapePath(activeQuality, c.left.data(), c.right.data(), n, preSaturation, postSaturation);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        if (fadeRemaining > 0)
            --fadeRemaining;
        // Counted down first, so the weight starts just above 0 and ends at exactly 1: a fade of
        // 100 samples would run 0.01, 0.02 and so on to 1. Samples of the chunk after the end keep
        // weight 1.
        const float g = 1.0f - static_cast<float>(fadeRemaining) / static_cast<float>(kFadeSamples);
        fadeGain[k] = g;
        c.left[k] = fadeLeft[k] + g * (c.left[k] - fadeLeft[k]);
        c.right[k] = fadeRight[k] + g * (c.right[k] - fadeRight[k]);
    }
}

// Starts the fade to `choice`, which must be a valid index of kQualityChoices as it is not checked
// here. The old path and its latency are noted before they are replaced.
void Engine::switchQuality(int choice, const BlockValues& v) noexcept
{
    fadingFromQuality = activeQuality;
    fadingFromLatency = activeLatency;
    activeQuality = choice;
    activeLatency = latencySamplesFor(choice);
    fadeRemaining = kFadeSamples;
    // The path taken up starts clean, with its smoothers at their targets.
    if (kQualityChoices[static_cast<std::size_t>(choice)].oversampling == 1)
    {
        for (std::size_t s = 0; s < slots.size(); ++s)
        {
            slots[s].reset();
            slots[s].jumpTo(v.filter[s]);
        }
        return;
    }
    // What the up and down conversion still holds from its last run would otherwise be heard at
    // the start of the fade.
    high.audio.reset();
    high.oscillator.reset();
    for (std::size_t s = 0; s < high.slots.size(); ++s)
    {
        high.slots[s].reset();
        high.slots[s].jumpTo(v.filter[s]);
    }
}

// The input from `latency` samples ago. It must be called after the current sample is written and
// before `dryWrite` moves on.
float Engine::delayedDry(const std::vector<float>& ring, int latency) const noexcept
{
    const int size = static_cast<int>(ring.size());
    int at = dryWrite - latency;
    // One wrap is enough because the latency is smaller than the ring: with 5 slots, write
    // position 1 and latency 3, -2 becomes 3.
    if (at < 0)
        at += size;
    return ring[static_cast<std::size_t>(at)];
}

void Engine::endBlock(const AudioIo& io) noexcept
{
    // Measured on the finished output, after gain and clamp. Without an output buffer the meter
    // shows its floor.
    float peak = peakOf(io.outLeft, io.numSamples);
    if (io.outRight != nullptr)
        peak = std::max(peak, peakOf(io.outRight, io.numSamples));
    display.outputLevelDb.store(peakToDb(peak), std::memory_order_relaxed);
    // The step reached at the end of the block; the editor's wake watcher reads it with the two
    // meter levels.
    display.step.store(sequencer.currentStep(), std::memory_order_relaxed);
}
} // namespace znt
