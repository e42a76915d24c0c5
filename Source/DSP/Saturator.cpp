// The saturator's preparation and the per-sample curve of every distortion type.
#include "Saturator.h"

#include "Decibels.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// The drive reaches its full amount (amt = 1) at this level.
constexpr float kFullAmountDb = 36.0f;

constexpr float kPresenceHz = 2500.0f;     // Presence splits off the highs above this corner
constexpr float kPresenceHighMix = 0.6f;   // weight of the driven highs
constexpr float kAttackSeconds = 0.003f;   // Compressor envelope attack
constexpr float kReleaseSeconds = 0.12f;   // Compressor envelope release
constexpr float kTubeNegativeRate = 1.4f;  // negative half: (1 − e^(1.4u))/−1.4, towards −1/1.4
constexpr float kTubeBlockerPole = 0.995f; // DC blocker y = s − s₋₁ + 0.995·y₋₁
constexpr float kWaveShapeLimit = 20.0f;   // Wave Shape input limit
constexpr float kSquareInputGain = 1.5f;
constexpr float kCrushMaxExtraHold = 23.0f; // hold lasts 1 + 23·amt samples
constexpr float kCrushMaxBits = 16.0f;      // bits = 16 − 13·amt
constexpr float kCrushBitRange = 13.0f;
constexpr float kRoundingOffset = 0.49999997f; // the largest float below 0.5
constexpr float kEnvelopeFloor = 1e-9f;        // keeps log10 finite on silence
constexpr float kCompressorSlope = 0.75f;      // 4:1 above 0 dB: 1 − 1/4 of the excess is removed
constexpr float kCompressorMakeup = 0.6f;      // fraction of the drive applied as gain
constexpr float kWarbleHz = 5.3f;
constexpr float kWarbleMinDelay = 2.0f;     // samples
constexpr float kWarbleDepthMs = 0.3f;      // depth at amt = 0 ...
constexpr float kWarbleDepthRangeMs = 4.0f; // ... rising by this much at amt = 1
constexpr double kWarbleBufferSeconds = 0.03;
constexpr int kWarbleBufferGuard = 12;
constexpr float kRightWarblePhase = 0.25f;

float driveAmount(float driveDb)
{
    return std::clamp(driveDb / kFullAmountDb, 0.0f, 1.0f);
}

// x rounded to the nearest integer, halves away from zero (offset by the largest float
// below 0.5 with the sign of x, then truncated).
float roundHalfAway(float x)
{
    return std::trunc(x + std::copysign(kRoundingOffset, x));
}

// Folds u into [−1, 1): u − 2·floor((u + 1)/2). Evaluated through w = u − 2·floor(u/2),
// which is exact in float (u/2 and the subtraction of two nearby multiples of the ulp do not
// round), so the result stays in range for any |u|, where rounding u + 1 would not.
float waveWrap(float u)
{
    const float w = u - 2.0f * std::floor(0.5f * u); // in [0, 2)
    return w >= 1.0f ? w - 2.0f : w;
}
} // namespace

void Saturator::prepare(double newSampleRate, int channel)
{
    sampleRate = static_cast<float>(newSampleRate);
    presenceCoef = 1.0f - std::exp(-2.0f * kPi * kPresenceHz / sampleRate);
    attackCoef = std::exp(-1.0f / (kAttackSeconds * sampleRate));
    releaseCoef = std::exp(-1.0f / (kReleaseSeconds * sampleRate));

    warbleDelay.prepare(static_cast<int>(kWarbleBufferSeconds * newSampleRate) + kWarbleBufferGuard);

    tubeIn = 0.0f;
    tubeOut = 0.0f;
    presenceLow = 0.0f;
    envelope = 0.0f;
    crushHeld = 0.0f;
    crushPhase = 1.0f;
    if (channel == kRightChannel)
        warblePhase = kRightWarblePhase;

    rateFactor = 1;
    for (AntiAliasedCurve* curve :
         {&softClipCurve, &hardClipCurve, &tubeCurve, &presenceBodyCurve, &presenceHighCurve, &waveWrapCurve,
          &waveShapeCurve, &cubicCurve, &compressorCurve, &warbleCurve, &squarePowerCurve})
        curve->reset();
}

void Saturator::prepareOversampled(double hostSampleRate, int factor, int channel)
{
    const int checkedFactor = std::max(1, factor);
    prepare(hostSampleRate * checkedFactor, channel);
    rateFactor = checkedFactor;
}

float Saturator::tubeBlocked(float s) noexcept
{
    // y = s − s₋₁ + 0.995·y₋₁
    const float y = s - tubeIn + kTubeBlockerPole * tubeOut;
    tubeIn = s;
    tubeOut = y;
    return y;
}

float Saturator::presenceHighs(float x) noexcept
{
    presenceLow = presenceLow + (x - presenceLow) * presenceCoef;
    return x - presenceLow;
}

float Saturator::crushed(float x, float amt, float holdScale) noexcept
{
    crushPhase = crushPhase + 1.0f / (holdScale * (1.0f + kCrushMaxExtraHold * amt));
    if (crushPhase >= 1.0f)
    {
        crushPhase -= 1.0f;
        const float bits = kCrushMaxBits - kCrushBitRange * amt;
        const float step = 2.0f / std::exp2(bits);
        crushHeld = step * roundHalfAway(x / step);
    }
    return crushHeld;
}

float Saturator::compressed(float x, float driveDb) noexcept
{
    const float a = std::abs(x);
    const float c = a > envelope ? attackCoef : releaseCoef;
    envelope = c * envelope + (1.0f - c) * a;
    const float level = gainToDb(envelope + kEnvelopeFloor) + driveDb;
    const float reduction = level > 0.0f ? -kCompressorSlope * level : 0.0f;
    return x * dbToGain(kCompressorMakeup * driveDb + reduction);
}

float Saturator::warbled(float x, float amt, float minDelayScale) noexcept
{
    warblePhase = warblePhase + kWarbleHz / sampleRate;
    if (warblePhase >= 1.0f)
        warblePhase -= 1.0f;
    const float depth = (kWarbleDepthMs + kWarbleDepthRangeMs * amt) * 0.001f * sampleRate;
    const float delay =
        kWarbleMinDelay * minDelayScale + depth * (1.0f + std::sin(2.0f * kPi * warblePhase)) / 2.0f;
    const float y = warbleDelay.read(delay); // read before write: delay 1 is the previous input
    warbleDelay.write(x);
    return y;
}

float Saturator::process(float x, int type, float driveDb)
{
    switch (type)
    {
    case DistortionType::SoftClip:
        return fastTanh(dbToGain(driveDb) * x);

    case DistortionType::HardClip:
        return std::clamp(dbToGain(driveDb) * x, -1.0f, 1.0f);

    case DistortionType::Tube:
    {
        // Asymmetric exponential: towards +1 for u ≥ 0, towards −1/1.4 below; then a DC
        // blocker removes the offset the asymmetry creates.
        const float u = dbToGain(driveDb) * x;
        const float s =
            u >= 0.0f ? 1.0f - std::exp(-u) : (1.0f - std::exp(kTubeNegativeRate * u)) / -kTubeNegativeRate;
        return tubeBlocked(s);
    }

    case DistortionType::Presence:
    {
        // Highs above 2.5 kHz get the full drive, the whole signal its square root.
        const float gain = dbToGain(driveDb);
        const float high = presenceHighs(x);
        return fastTanh(std::sqrt(gain) * x) + kPresenceHighMix * fastTanh(gain * high);
    }

    case DistortionType::WaveWrap:
        return waveWrap(dbToGain(driveDb) * x);

    case DistortionType::WaveShape:
    {
        const float u = std::clamp(dbToGain(driveDb) * x, -kWaveShapeLimit, kWaveShapeLimit);
        return std::sin(0.5f * kPi * u);
    }

    case DistortionType::BitCrush:
    {
        // Sample and hold for 1 + 23·amt samples, quantised to 16 − 13·amt bits over [−1, 1].
        return crushed(x, driveAmount(driveDb), 1.0f);
    }

    case DistortionType::SquareShape:
    {
        // |t|^(1/(1 + 9·amt)): the exponent falls from 1 to 0.1, squaring the wave off.
        const float t = fastTanh(kSquareInputGain * x);
        const float exponent = 1.0f / (1.0f + 9.0f * driveAmount(driveDb));
        return std::copysign(std::pow(std::abs(t), exponent), t);
    }

    case DistortionType::Cubic:
    {
        const float u = std::clamp(dbToGain(driveDb) * x, -1.0f, 1.0f);
        return 1.5f * u - 0.5f * u * u * u;
    }

    case DistortionType::Compressor:
    {
        // Feed-forward, fixed threshold at 0 dB after the drive, 4:1 above it, then the
        // clipper with 60 % of the drive as make-up gain.
        return fastTanh(compressed(x, driveDb));
    }

    case DistortionType::Warble:
    {
        // 5.3 Hz vibrato: the delay sweeps from 2 samples up to 2 + depth and back.
        const float amt = driveAmount(driveDb);
        return fastTanh((1.0f + 2.0f * amt) * warbled(x, amt, 1.0f));
    }

    default: // Bypass and unknown types
        return x;
    }
}

float Saturator::processAntiAliased(float x, int type, float driveDb) noexcept
{
    // Each case computes the curve's input u exactly as process() does, then hands it to that
    // curve instance's antiderivative state instead of evaluating the curve.
    switch (type)
    {
    case DistortionType::SoftClip:
        return softClipCurve.process<curves::SoftClip>(dbToGain(driveDb) * x);

    case DistortionType::HardClip:
        return hardClipCurve.process<curves::HardClip>(dbToGain(driveDb) * x);

    case DistortionType::Tube:
    {
        return tubeBlocked(tubeCurve.process<curves::Tube>(dbToGain(driveDb) * x));
    }

    case DistortionType::Presence:
    {
        const float gain = dbToGain(driveDb);
        const float high = presenceHighs(x);
        return presenceBodyCurve.process<curves::SoftClip>(std::sqrt(gain) * x) +
               kPresenceHighMix * presenceHighCurve.process<curves::SoftClip>(gain * high);
    }

    case DistortionType::WaveWrap:
        return waveWrapCurve.process<curves::WaveWrap>(dbToGain(driveDb) * x);

    case DistortionType::WaveShape:
        return waveShapeCurve.process<curves::WaveShape>(dbToGain(driveDb) * x);

    case DistortionType::BitCrush:
    {
        // The stepping is the effect itself, so it is not smoothed; only the hold is counted
        // in host-rate samples, rateFactor times as many at the running rate.
        return crushed(x, driveAmount(driveDb), static_cast<float>(rateFactor));
    }

    case DistortionType::SquareShape:
    {
        // The squaring sign(t)·|t|^p makes the corners; the tanh before it, on an undriven
        // input, is nearly linear. So the power runs anti-aliased on t = tanh(1.5x).
        const float t = fastTanh(kSquareInputGain * x);
        const curves::SignedPower power{1.0 / (1.0 + 9.0 * static_cast<double>(driveAmount(driveDb)))};
        return squarePowerCurve.process(power, t);
    }

    case DistortionType::Cubic:
        return cubicCurve.process<curves::Cubic>(dbToGain(driveDb) * x);

    case DistortionType::Compressor:
    {
        return compressorCurve.process<curves::SoftClip>(compressed(x, driveDb));
    }

    case DistortionType::Warble:
    {
        // The shortest delay is given in host-rate samples, the depth in milliseconds.
        const float amt = driveAmount(driveDb);
        return warbleCurve.process<curves::SoftClip>((1.0f + 2.0f * amt) *
                                                     warbled(x, amt, static_cast<float>(rateFactor)));
    }

    default: // Bypass and unknown types
        return x;
    }
}
} // namespace znt
