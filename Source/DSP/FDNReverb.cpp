// The reverb's buffer sizes, its block configuration (line lengths, decay gains, damping,
// pre-delay, diffusion) and the per-sample diffusers and feedback delay network.
#include "FDNReverb.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// Buffer sizes: the longest delay each buffer must hold, plus room for interpolation and,
// on the network lines, for the modulation.
constexpr double kLineBufferSeconds = 0.25;
constexpr int kLineBufferGuard = 68;
constexpr double kDiffuserBufferSeconds = 0.02;
constexpr int kDiffuserBufferGuard = 12;
constexpr double kPreDelayBufferSeconds = 0.25;
constexpr int kPreDelayBufferGuard = 12;

constexpr float kMinLineLength = 8.0f;     // samples
constexpr float kModulationRoom = 18.0f;   // samples kept free below the mask for the sweep
constexpr float kMinT60Seconds = 0.05f;    // keeps every decay gain below 1
constexpr float kDecayScaleAtZero = 0.25f; // feedback 0 → 0.25 × the type's decay ...
constexpr float kDecayScaleRange = 1.75f;  // ... feedback 1 → 2 ×
constexpr float kDampBaseHz = 1500.0f;     // damping corner at tone 0 ...
constexpr float kDampOctaves = 3.7f;       // ... rising this many octaves at tone 1
constexpr float kMaxDampRatio = 0.45f;     // of the sample rate
constexpr float kPreDelayFraction = 0.1f;  // of the effect time
constexpr float kMaxDiffuserSize = 1.5f;   // diffusers scale by 0.5 + 0.5·min(1.5, size)

constexpr float kSideGain = 0.25f; // S = (L − R)/4 bypasses the pre-delay
constexpr float kLfoHz = 0.7f;
constexpr float kLine5LfoRatio = 1.3f; // line 5 sweeps with cos(2π·1.3·phase)
constexpr float kLine0DepthSeconds = 0.0006f;
constexpr float kLine5DepthSeconds = 0.0005f;
constexpr float kOutputGain = 0.4f;
constexpr float kInjectionGain = 0.5f;

} // namespace

FDNReverb::Tap FDNReverb::tapFor(const DelayLine& line, float delaySamples)
{
    const float longest = static_cast<float>(line.mask - 2);
    const float d = delaySamples < 1.0f ? 1.0f : std::min(longest, delaySamples);
    Tap tap;
    tap.whole = static_cast<int>(d);
    tap.fraction = d - static_cast<float>(tap.whole);
    return tap;
}

void FDNReverb::updateTaps()
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        lineTaps[i] = tapFor(lines[i], lengths[i]);
    for (std::size_t i = 0; i < diffusers.size(); ++i)
        diffuserTaps[i] = tapFor(diffusers[i], apLengths[i]);
    preDelayTap = tapFor(preDelayLine, preDelay);
}

void FDNReverb::prepare(double newSampleRate)
{
    sampleRate = static_cast<float>(newSampleRate);
    for (auto& line : lines)
        line.prepare(static_cast<int>(kLineBufferSeconds * newSampleRate) + kLineBufferGuard);
    for (auto& line : diffusers)
        line.prepare(static_cast<int>(kDiffuserBufferSeconds * newSampleRate) + kDiffuserBufferGuard);
    preDelayLine.prepare(static_cast<int>(kPreDelayBufferSeconds * newSampleRate) + kPreDelayBufferGuard);
    updateTaps(); // the clamps follow the new sizes
    reset();
}

void FDNReverb::reset()
{
    for (auto& line : lines)
        line.clear();
    for (auto& line : diffusers)
        line.clear();
    preDelayLine.clear();
    lineDamp.fill(0.0f);
    lfoPhase = 0.0f;
}

void FDNReverb::configure(const Character& character, float feedback, float tone, float timeMs)
{
    // Each line loses 60 dB over T60: g = 10^(−3·length/T60).
    const float t60 =
        std::max(kMinT60Seconds, character.decaySeconds * (kDecayScaleAtZero + kDecayScaleRange * feedback)) *
        sampleRate;
    for (std::size_t i = 0; i < lengths.size(); ++i)
    {
        const float length = kLineMs[i] * character.size * 0.001f * sampleRate;
        lengths[i] = length < kMinLineLength
                         ? kMinLineLength
                         : std::min(length, static_cast<float>(lines[i].mask) - kModulationRoom);
        gains[i] = std::pow(10.0f, -3.0f * lengths[i] / t60);
    }

    const float dampHz = std::min(kMaxDampRatio * sampleRate, kDampBaseHz * std::exp2(kDampOctaves * tone));
    dampCoef = 1.0f - std::exp(-2.0f * kPi * dampHz / sampleRate);

    const float delay = kPreDelayFraction * timeMs * 0.001f * sampleRate;
    preDelay = delay < 1.0f ? 1.0f : std::min(delay, static_cast<float>(preDelayLine.mask - 2));

    diffusion = character.diffusion;

    const float diffuserScale = 0.5f + 0.5f * std::min(kMaxDiffuserSize, character.size);
    for (std::size_t i = 0; i < apLengths.size(); ++i)
        apLengths[i] = kDiffuserMs[i] * diffuserScale * 0.001f * sampleRate;

    updateTaps();
}

void FDNReverb::process(float inL, float inR, float& outL, float& outR)
{
    // Only the mid passes through the pre-delay; the side enters at once.
    const float mid = read(preDelayLine, preDelayTap);
    preDelayLine.write((inL + inR) / 2.0f);
    const float side = (inL - inR) * kSideGain;

    // Schroeder all-pass stages: v = c·y + u is stored, y − c·v comes out.
    auto allpass = [this](std::size_t stage, float u)
    {
        const float y = read(diffusers[stage], diffuserTaps[stage]);
        const float v = diffusion * y + u;
        diffusers[stage].write(v);
        return y - diffusion * v;
    };
    float e1 = mid + side;
    float e2 = mid - side;
    for (std::size_t k = 0; k < kStagesPerChain; ++k)
    {
        e1 = allpass(k, e1);
        e2 = allpass(k + kStagesPerChain, e2);
    }

    lfoPhase += kLfoHz / sampleRate;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
    // Line 5's cosine runs on the wrapped phase, so it jumps once per LFO cycle.
    const float m0 = std::sin(2.0f * kPi * lfoPhase);
    const float m5 = std::cos(2.0f * kPi * kLine5LfoRatio * lfoPhase);

    std::array<float, kNumLines> a;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        float y;
        if (i == 0)
            y = lines[0].read(lengths[0] + kLine0DepthSeconds * sampleRate * m0);
        else if (i == 5)
            y = lines[5].read(lengths[5] + kLine5DepthSeconds * sampleRate * m5);
        else
            y = read(lines[i], lineTaps[i]);
        lineDamp[i] += (y - lineDamp[i]) * dampCoef;
        a[i] = gains[i] * lineDamp[i];
    }

    outL = kOutputGain * (a[0] + a[2] + a[4] + a[6]);
    outR = kOutputGain * (a[1] + a[3] + a[5] + a[7]);

    hadamard(a);
    for (std::size_t i = 0; i < a.size(); i += 2)
    {
        lines[i].write(a[i] + kInjectionGain * e1);
        lines[i + 1].write(a[i + 1] + kInjectionGain * e2);
    }
}
} // namespace znt
