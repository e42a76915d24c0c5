// One filter slot for one audio channel: the state of every filter type, and one sample of
// the chosen type behind the drive, the cutoff limit and the runaway guard.
#pragma once

#include "DelayLine.h"
#include "FastMath.h"
#include "FilterTypes.h"
#include "SVF.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace znt
{
// One filter slot for one audio channel. The object holds the state of every filter type at
// once and the types share the state slots: changing the type clears nothing, and a type
// carries on from whatever another type left in the slots it uses. State is cleared only by
// prepare() and by the runaway guard in process().
class FilterChannel
{
public:
    static constexpr int kNumSVFs = 4;
    static constexpr int kNumStages = 12;
    static constexpr int kNumLadderStages = 4;
    static constexpr int kNumPhaserRows = kNumPhaserTypes;

    // The input is soft-clipped only when the drive gain is meaningfully above unity.
    static constexpr float kDriveThreshold = 1.001f;
    // Outputs beyond this magnitude, or not finite, mean the filter has run away.
    static constexpr float kRunawayLimit = 10000.0f;

    // Ladder feedback K = 4.15·r. The linear ladder self-oscillates from K = 4 (each pole
    // gives 1/√2 and −45° at the cutoff), so at r = 1 it rings on by itself, bounded by the
    // clipper.
    static constexpr float kLadderFeedback = 4.15f;
    // Moog BP 2·(y1 − y2) = 2·H·(1 − H) for the one-pole H = 1/(1 + s): unity at the cutoff at r = 0.
    static constexpr float kMoogBandpassGain = 2.0f;
    // Phaser: feedback up to 0.92 at r = 1; every stage coefficient capped at 30 (never
    // reached within the cutoff limit, it only guards the division).
    static constexpr float kPhaserFeedback = 0.92f;
    static constexpr float kPhaserMaxStageCoefficient = 30.0f;
    static constexpr float kPhaserMix = 0.5f;

    float sampleRate = 48000.0f;           // Hz; set by prepare()
    std::array<SVF, kNumSVFs> svf{};       // cascaded and parallel SVF sections, in cascade order
    std::array<float, kNumStages> stage{}; // one-pole and all-pass stage states
    std::array<float, kNumLadderStages> ladder{};
    DelayLine comb;              // comb types; sized by prepare()
    float combDamp = 0.0f;       // one-pole state in the damped comb's feedback
    float phaserFeedback = 0.0f; // last all-pass output of the phaser
    float carrierPhase = 0.0f;   // [0, 1) phase of the internal sine carrier
    float holdPhase = 1.0f;      // phase accumulator of the resample types
    float heldSample = 0.0f;     // sample held by the resample types
    // All-pass frequency multipliers of Phaser 4, 8 and 12, 1.18^(i − (n − 1)/2); only the
    // first n entries of a row are used.
    std::array<std::array<float, kNumStages>, kNumPhaserRows> phaserSpread{};
    // The last limited cutoff and its coefficient tan(π·fc/sampleRate): a held cutoff
    // skips the tangent, and every coefficient is still the one the formula gives.
    // Forgotten at prepare, since the coefficient depends on the sample rate.
    float lastCutoffHz = std::numeric_limits<float>::quiet_NaN();
    float lastG = 0.0f;
    // The same for the further bands of the multi-band types (formants, M/W-Shape, the
    // octave bands, the duo's second resonance), one entry per SVF section: a held band
    // skips its tangent. Forgotten at prepare.
    struct BandCoefficient
    {
        float freqHz = std::numeric_limits<float>::quiet_NaN();
        float g = 0.0f;
    };
    std::array<BandCoefficient, kNumSVFs> bandCoefficients{};

    // Allocates the comb buffer for the sample rate and clears all state.
    void prepare(double newSampleRate);
    // Clears all state as prepare() does, allocating nothing.
    void reset() noexcept { clearState(); }

    // A run of samples through one type: per-sample input and arguments in, output out.
    // Each sample's limited cutoff and coefficient are recorded in `limitedHz` and
    // `coefficient` (NaN for Bypass). When `otherHz` and `otherCoefficient` hold another
    // channel's record of the same samples at the same rate, a sample whose limited cutoff
    // equals the other's takes its coefficient (the value the tangent would give) instead
    // of computing it again.
    struct Run
    {
        const float* input;
        const float* cutoffHz;
        const float* resonance;
        const float* drive;
        float* output;
        int numSamples;
        float* limitedHz;
        float* coefficient;
        const float* otherHz = nullptr;
        const float* otherCoefficient = nullptr;
    };

    // One type's loop over a run. A slot picks its kernel when its type is set (once per
    // block), so the per-sample path has no choice of type left in it.
    using Kernel = void (*)(FilterChannel&, const Run&) noexcept;
    // The kernel of filter type `type`; any index outside the list passes the driven input.
    static Kernel kernelFor(int type) noexcept;

    // Whether type `type`'s equations read the coefficient g of the cutoff (its record says;
    // false outside the list).
    static constexpr bool readsCoefficient(int type) noexcept
    {
        return type >= 0 && type < FilterType::Count &&
               kFilterTypes[static_cast<std::size_t>(type)].readsCoefficient;
    }

    // Two channels' runs of the same samples through one type.
    using PairKernel = void (*)(FilterChannel& left, FilterChannel& right, const Run& l,
                                const Run& r) noexcept;
    // The kernel of `type` on two channels, sample by sample in turns (left, then right,
    // which shares the left's coefficient where their cutoffs agree; `r`'s `other` fields
    // are not read). The two chains are independent, so the processor overlaps them: run
    // one after the other, a type whose cost is one long serial chain per sample would wait
    // on each step.
    static PairKernel interleavedKernelFor(int type) noexcept;

    // Runs one sample of filter type `type` (a FilterType index) and returns it.
    // Cutoff is limited to [10 Hz, 0.45·sampleRate], resonance to [0, 1]; drive is a linear
    // input gain (≥ 1) into the soft clipper. No allocation, lock or system call.
    // Equals prepareInput, the type's equations on its values, then guard: a run of one
    // sample through kernelFor(type).
    float process(float input, int type, float cutoffHz, float resonance, float drive) noexcept;

    // What every type reads for one sample: the driven input x, the limited cutoff fc, its
    // coefficient g = tan(π·fc/sampleRate) (kept while fc holds) and the resonance r in [0, 1]
    // (NaN counts as 0). `knownHz` and `knownG` are a limited cutoff and its coefficient at
    // this rate computed elsewhere: when fc equals knownHz, g is taken from knownG instead
    // of the tangent (a NaN knownHz never matches).
    struct Input
    {
        float x, fc, g, r;
    };
    [[gnu::always_inline]] Input prepareInput(float input, float cutoffHz, float resonance, float drive,
                                              float knownHz = std::numeric_limits<float>::quiet_NaN(),
                                              float knownG = 0.0f) noexcept
    {
        const float fc = limitFilterHz(cutoffHz, sampleRate);
        const float x = driven(input, drive);
        if (fc != lastCutoffHz)
        {
            lastCutoffHz = fc;
            lastG = fc == knownHz ? knownG : std::tan(kPi * fc / sampleRate);
        }
        return {x, fc, lastG, heldResonance(resonance)};
    }
    // The input through the drive: soft-clipped only when the gain is meaningfully above 1.
    static float driven(float input, float drive) noexcept
    {
        return drive > kDriveThreshold ? fastTanh(input * drive) : input;
    }
    // The resonance held to [0, 1], NaN counting as 0.
    static float heldResonance(float resonance) noexcept
    {
        return resonance > 0.0f ? std::min(resonance, 1.0f) : 0.0f;
    }

    // The runaway guard: an output beyond ±10000 or not finite clears every state and reads 0.
    [[gnu::always_inline]] float guard(float y) noexcept
    {
        // The comparison is false for NaN and ±inf as well.
        if (!(std::fabs(y) <= kRunawayLimit))
        {
            clearState();
            return 0.0f;
        }
        return y;
    }

    // Diode ladder low-pass (Diode LP 18dB) on the first three `ladder` states: a three-stage
    // one-pole cascade with feedback K = 8.4·r, clippers on the inputs of the first two stages.
    float diode(float x, float g, float r);

    // Three parallel formant band-passes on `svf` entries 0 to 2. The formants of vowel
    // vowelIndex (0 to 4: A, E, I, O, U) move by `morph` (0 to 1) towards those of the next
    // vowel (U moves towards itself); all three frequencies are multiplied by freqScale.
    float vowel(float x, int vowelIndex, float morph, float freqScale, float r);

    // `stages` first-order all-passes (4, 8 or 12) on the first `stage` states, at g times the
    // entries of phaserSpread[spreadRow], with feedback 0.92·r, mixed half and half with x.
    float phaser(float x, float g, float r, int stages, int spreadRow);

    // Butterworth shelving filters on `filter` at coefficient g: the low shelf applies gainDb
    // below the corner and unity above, the high shelf unity below and gainDb above.
    static float lowShelf(SVF& filter, float x, float g, float gainDb);
    static float highShelf(SVF& filter, float x, float g, float gainDb);

private:
    // The type's equations on one prepared sample, before the guard.
    template <int Type>
    float typed(const Input& in) noexcept;
    template <int Type>
    static void runKernel(FilterChannel& channel, const Run& run) noexcept;
    template <int Type>
    static void runInterleaved(FilterChannel& left, FilterChannel& right, const Run& l,
                               const Run& r) noexcept;
    // One sample of run `run` through type Type.
    template <int Type>
    [[gnu::always_inline]] void step(const Run& run, int i, float knownHz, float knownG) noexcept;

    // Every internal signal of one step of the four-pole ladder: the clipped loop input, the
    // four stage outputs and the √(1 + K) gain applied to the input and to the output.
    struct LadderTaps
    {
        float u;
        float y1;
        float y2;
        float y3;
        float y4;
        float gain;
    };

    void clearState();

    // Character types (FilterChannelCharacter.cpp).
    LadderTaps ladderStep(float x, float g, float r) noexcept;
    float driveLowpass(float x, float g, float r);
    float resonator(float x, float g, float r);
    float resonatorDuo(float x, float fc, float g, float r);
    float formant(float x, int vowelIndex, float fc, float r);
    float vocalMorph(float x, float fc, float r);
    float mShape(float x, float fc, float r);
    float wShape(float x, float fc, float r);
    float octavePeaks(float x, float fc, float g, float r);
    float octaveNotches(float x, float fc, float g, float r);
    float combFilter(float x, float fc, float r, float sign);
    float combDamped(float x, float fc, float r);

    // EQ, modulated and lo-fi types (FilterChannelEqMod.cpp). k is the damping of the
    // Lowpass 12dB section the modulated types share.
    float eqPeak(float x, float g, float r);
    float eqLowShelf(float x, float g, float r);
    float eqHighShelf(float x, float g, float r);
    float eqTilt(float x, float g, float r);
    float fmFilter(float x, float fc, float k, bool bandpass);
    float ringMod(float x, float fc, float r);
    float amLowpass(float x, float fc, float g, float k);
    float resample(float x, float fc, float r);
    float resampleLowpass(float x, float fc, float g, float k);
    float elliptic(float x, float g, float r, bool highpass);
    float saturatedBandpass(float x, float g, float r);
    float carrierSine(float fc);
    bool holdClockTicks(float fc);

    // SVF step whose band-pass integrator state is soft-clipped to ±2 after the update:
    // ic1eq ← 2·fastTanh((2·bp − ic1eq)/2). Used by Drive LP 12dB and Saturated BP.
    static SVFOutput clippedTick(SVF& filter, float x, float g, float k);

    // prewarp(freqHz) for SVF section `band`, from bandCoefficients when the frequency is
    // the one it was last computed for.
    float bandG(int band, float freqHz) noexcept
    {
        auto& memo = bandCoefficients[static_cast<std::size_t>(band)];
        if (freqHz != memo.freqHz)
        {
            memo.freqHz = freqHz;
            memo.g = prewarp(freqHz, sampleRate);
        }
        return memo.g;
    }
};
} // namespace znt
