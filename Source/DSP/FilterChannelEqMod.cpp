// EQ, modulated and lo-fi filter types of FilterChannel: peak, shelves and tilt, FM, ring and
// AM, the resamplers, the elliptic pair and the saturated band-pass.

#include "FilterChannel.h"

#include "Decibels.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// EQ types: the resonance knob is the gain, (r − 0.5)·48 dB, ±24 dB at the ends (±12 dB
// per shelf for the tilt). A = 10^(dB/40) is the square root of the linear gain.
constexpr float kEqCentre = 0.5f;
constexpr float kEqRangeDb = 48.0f;
constexpr float kTiltRangeDb = 24.0f;
constexpr float kEqPeakQ = 1.2f;
constexpr float kShelfDamping = 1.4142f; // Butterworth

// FM: m = 3·x octaves of cutoff deviation, limited to ±6 octaves.
constexpr float kFmOctavesPerUnit = 3.0f;
constexpr float kFmMaxOctaves = 6.0f;
constexpr float kFmMinMultiplier = 0.015625f; // 2^−6

constexpr float kRingDryShare = 0.5f; // the dry share of the ring modulator at r = 1
constexpr float kTremoloDepth = 0.5f;

// Resample: the hold clock runs at twice the cutoff (the cutoff is the Nyquist frequency of the
// held signal); word length 16 bits at r = 0 down to 2 bits at r = 1, over a full scale of ±1.
constexpr float kHoldClockRatio = 2.0f;
constexpr float kMaxBits = 16.0f;
constexpr float kBitsSpan = 14.0f;
constexpr float kFullScale = 2.0f;
// Largest float below 0.5: added with the sign of q before truncation, it rounds q to the
// nearest integer with halves away from zero, without carrying 0.49999997 up to 1.
constexpr float kRoundingHalf = 0.49999997f;

// Elliptic pair. Mixing an SVF's low-pass and high-pass as lp + c·hp gives the numerator
// 1 + c·s², a transmission zero at |s| = 1/√c; hp + c·lp gives s² + c, a zero at √c.
constexpr float kEllipticDampingA = 1.6f;
constexpr float kEllipticZeroA = 0.189035922f; // 1/2.3²
constexpr float kEllipticDampingB = 0.4f;
constexpr float kEllipticDampingSpanB = 0.388f;
constexpr float kEllipticZeroB = 0.591716051f; // 1/1.3²

// Saturated BP: input drive, k = 1.2 − 1.188·r, output gain.
constexpr float kSaturatedInputGain = 2.0f;
constexpr float kSaturatedDamping = 1.2f;
constexpr float kSaturatedDampingSpan = 1.188f;
constexpr float kSaturatedOutputGain = 0.8f;

float eqGainDb(float r)
{
    return (r - kEqCentre) * kEqRangeDb;
}

float amplitudeRoot(float gainDb)
{
    // 10^(dB/40) = 10^((dB/2)/20); halving is exact, so this is the same single rounding.
    return dbToGain(0.5f * gainDb);
}
} // namespace

// (s'² + √2·A·s' + A²)/(s'² + √2·s' + 1) with s' = s·√A: gain A² below the corner, 1 above, and
// A at the corner.
float FilterChannel::lowShelf(SVF& filter, float x, float g, float gainDb)
{
    const float A = amplitudeRoot(gainDb);
    const SVFOutput out = filter.tick(x, g / std::sqrt(A), kShelfDamping);
    return x + kShelfDamping * (A - 1.0f) * out.bp + (A * A - 1.0f) * out.lp;
}

// (A²·s'² + √2·A·s' + 1)/(s'² + √2·s' + 1) with s' = s/√A: 1 below the corner, A² above.
float FilterChannel::highShelf(SVF& filter, float x, float g, float gainDb)
{
    const float A = amplitudeRoot(gainDb);
    const SVFOutput out = filter.tick(x, g * std::sqrt(A), kShelfDamping);
    return A * A * x + kShelfDamping * A * (1.0f - A) * out.bp + (1.0f - A * A) * out.lp;
}

// Bell x + (A² − 1)·k·bp with k = 1/(1.2·A): (s² + (A/1.2)·s + 1)/(s² + s/(1.2·A) + 1), gain A²
// at the cutoff, and a cut is the exact reciprocal of the boost of the same size.
float FilterChannel::eqPeak(float x, float g, float r)
{
    const float A = amplitudeRoot(eqGainDb(r));
    const float k = 1.0f / (kEqPeakQ * A);
    return x + (A * A - 1.0f) * k * svf[0].tick(x, g, k).bp;
}

float FilterChannel::eqLowShelf(float x, float g, float r)
{
    return lowShelf(svf[0], x, g, eqGainDb(r));
}

float FilterChannel::eqHighShelf(float x, float g, float r)
{
    return highShelf(svf[0], x, g, eqGainDb(r));
}

// Opposite shelves at the same corner: the spectrum tilts about the cutoff.
float FilterChannel::eqTilt(float x, float g, float r)
{
    const float tiltDb = (r - kEqCentre) * kTiltRangeDb;
    return highShelf(svf[1], lowShelf(svf[0], x, g, -tiltDb), g, tiltDb);
}

// The input moves the cutoff exponentially, 3 octaves per unit, before the SVF step.
float FilterChannel::fmFilter(float x, float fc, float k, bool bandpass)
{
    const float m = kFmOctavesPerUnit * x;
    const float multiplier = m < -kFmMaxOctaves ? kFmMinMultiplier : std::exp2(std::min(kFmMaxOctaves, m));
    const SVFOutput out = svf[0].tick(x, prewarp(fc * multiplier, sampleRate), k);
    return bandpass ? k * out.bp : out.lp;
}

// Advances the shared carrier by fc/sampleRate, wraps it to [0, 1) and returns its sine.
float FilterChannel::carrierSine(float fc)
{
    carrierPhase += fc / sampleRate;
    carrierPhase -= std::floor(carrierPhase);
    return std::sin(kTwoPi * carrierPhase);
}

// x·((1 − 0.5·r)·sin + 0.5·r): pure ring modulation at r = 0, half dry at r = 1.
float FilterChannel::ringMod(float x, float fc, float r)
{
    const float dry = kRingDryShare * r;
    return x * ((1.0f - dry) * carrierSine(fc) + dry);
}

float FilterChannel::amLowpass(float x, float fc, float g, float k)
{
    const float lp = svf[0].tick(x, g, k).lp;
    return lp * (kTremoloDepth + kTremoloDepth * carrierSine(fc));
}

// True when the hold clock (2·fc/sampleRate per sample) completes a period.
bool FilterChannel::holdClockTicks(float fc)
{
    holdPhase += kHoldClockRatio * fc / sampleRate;
    if (holdPhase >= 1.0f)
    {
        holdPhase -= std::floor(holdPhase);
        return true;
    }
    return false;
}

// Sample-and-hold with quantisation to a step of 2/2^bits, bits continuous in r.
float FilterChannel::resample(float x, float fc, float r)
{
    if (holdClockTicks(fc))
    {
        const float step = kFullScale / std::exp2(kMaxBits - kBitsSpan * r);
        const float q = x / step;
        heldSample = step * std::trunc(q + std::copysign(kRoundingHalf, q));
    }
    return heldSample;
}

// Sample-and-hold without quantisation, smoothed by the Lowpass 12dB section at the cutoff.
float FilterChannel::resampleLowpass(float x, float fc, float g, float k)
{
    if (holdClockTicks(fc))
        heldSample = x;
    return svf[0].tick(heldSample, g, k).lp;
}

// Section A (k = 1.6) places a zero at the coefficient 2.3·g (LP) or g/2.3 (HP); section B,
// with the resonance, places one at 1.3·g (LP) or g/1.3 (HP).
float FilterChannel::elliptic(float x, float g, float r, bool highpass)
{
    const SVFOutput a = svf[0].tick(x, g, kEllipticDampingA);
    const float hpA = x - kEllipticDampingA * a.bp - a.lp;
    const float inB = highpass ? hpA + kEllipticZeroA * a.lp : a.lp + kEllipticZeroA * hpA;

    const float kB = kEllipticDampingB - kEllipticDampingSpanB * r;
    const SVFOutput b = svf[1].tick(inB, g, kB);
    const float hpB = inB - kB * b.bp - b.lp;
    return highpass ? hpB + kEllipticZeroB * b.lp : b.lp + kEllipticZeroB * hpB;
}

// Band-pass with a clipped input and a clipped band-pass integrator, so it stays bounded for
// any input.
float FilterChannel::saturatedBandpass(float x, float g, float r)
{
    const float k = kSaturatedDamping - kSaturatedDampingSpan * r;
    return kSaturatedOutputGain * k * clippedTick(svf[0], fastTanh(kSaturatedInputGain * x), g, k).bp;
}
} // namespace znt
