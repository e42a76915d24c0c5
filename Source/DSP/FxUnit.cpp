// The effect unit's set-up (line sizes, tone and low-cut coefficients, the reverb's
// character) and the per-sample step of every delay, modulation and reverb type.
#include "FxUnit.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// Lines hold 4.2 s: a 4000 ms time plus the modulation and interpolation room.
constexpr double kLineSeconds = 4.2;
constexpr int kLineGuard = 12;

constexpr float kToneBaseHz = 400.0f;  // tone filter corner at tone 0 ...
constexpr float kToneOctaves = 5.6f;   // ... rising this many octaves at tone 1
constexpr float kMaxToneRatio = 0.45f; // of the sample rate
constexpr float kLowCutHz = 120.0f;    // Dub Delay's feedback high-pass

constexpr float kCrossRightRatio = 1.5f; // Cross Delay's right tap is 1.5·D
constexpr float kCrossOwn = 0.7f;        // its feedback: 70 % own line, 30 % the other
constexpr float kCrossOther = 0.3f;

constexpr float kWowHz = 0.55f;
constexpr float kFlutterHz = 6.3f;
constexpr float kWowDepth = 0.0035f;       // ±0.35 % of the time
constexpr float kFlutterSeconds = 0.0002f; // ±0.2 ms
constexpr float kTapeRightRatio = 1.003f;
constexpr float kTapeFeedbackGain = 1.02f; // bounded by the clipper in the loop

constexpr float kDubToneScale = 0.5f;
constexpr float kDubFeedbackGain = 1.1f; // self-oscillates in the pass band, held by the clipper

constexpr float kNearTapGain = 0.7f; // Multi-Tap: 2/3·D on the left, D/3 on the right
constexpr float kFarTapGain = 0.45f; // Multi-Tap: D/3 on the left, 2/3·D on the right

constexpr float kSlapBaseMs = 40.0f;
constexpr float kSlapRangeMs = 120.0f;
constexpr float kSlapFullTimeMs = 2000.0f; // times beyond this all give 160 ms
constexpr float kSlapRightRatio = 1.07f;
constexpr float kSlapFeedbackScale = 0.4f;

constexpr float kLoFiToneScale = 0.35f;
constexpr float kLoFiLevels = 128.0f;          // the line input is quantised to steps of 1/128
constexpr float kRoundingOffset = 0.49999997f; // the largest float below 0.5

constexpr float kModBaseHz = 0.05f;
constexpr float kModOctaves = 7.0f;
constexpr float kLn2000 = 7.60090246f; // ln 2000: the time at which the rate tops out

constexpr float kChorusBaseMs = 12.0f;
constexpr float kChorusDepthMs = 0.5f;
constexpr float kChorusDepthRangeMs = 5.0f;
constexpr float kChorusRightPhase = 0.25f;
constexpr float kChorusFeedback = 0.7f;

constexpr float kFlangerBaseMs = 0.4f;
constexpr float kFlangerDepthMs = 0.2f;
constexpr float kFlangerDepthRangeMs = 3.5f;
constexpr float kFlangerRightPhase = 0.15f;
constexpr float kFlangerFeedback = 0.92f;

constexpr float kEnsembleBaseMs = 10.0f;
constexpr float kEnsembleDepthMs = 0.3f;
constexpr float kEnsembleDepthRangeMs = 2.5f;
constexpr float kEnsembleRightPhase = 1.0f / 6.0f;
constexpr float kEnsembleVoiceGain = 0.45f;
constexpr float kEnsembleFeedback = 0.5f;

constexpr float kDoublerLeftMs = 18.0f;
constexpr float kDoublerRightMs = 27.0f;
constexpr float kDoublerDepthMs = 0.2f;
constexpr float kDoublerDepthRangeMs = 0.8f;
constexpr float kDoublerFeedback = 0.3f;

// One-pole low-pass step of a feedback filter: state += (y − state)·c.
void lowpass(float& state, float y, float c)
{
    state = state + (y - state) * c;
}

// v rounded to a multiple of 1/128, halves away from zero.
float quantise(float v)
{
    const float scaled = kLoFiLevels * v;
    return std::trunc(scaled + std::copysign(kRoundingOffset, scaled)) / kLoFiLevels;
}

// One-sided sweep from base up to base + depth.
float sweep(float base, float depth, float phase)
{
    return base + depth * (1.0f + std::sin(kTwoPi * phase)) / 2.0f;
}

void advancePhase(float& phase, float increment)
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}
} // namespace

void FxUnit::prepare(double newSampleRate)
{
    sampleRate = static_cast<float>(newSampleRate);
    for (auto& line : lines)
        line.prepare(static_cast<int>(kLineSeconds * newSampleRate) + kLineGuard);
    toneState.fill(0.0f);
    lowState.fill(0.0f);
    reverb.prepare(newSampleRate);
    lfoPhase = 0.0f;
    wowPhase = 0.0f;
    flutterPhase = 0.0f;
    lastType = -1;
}

void FxUnit::clearState()
{
    for (auto& line : lines)
        line.clear();
    toneState.fill(0.0f);
    lowState.fill(0.0f);
    reverb.reset();
}

void FxUnit::setBlockParams(int newType, float newFeedback, float newTone, float timeMs)
{
    if (newType != lastType)
    {
        clearState();
        lastType = newType;
    }

    type = newType;
    feedback = std::clamp(newFeedback, 0.0f, 1.0f);
    tone = std::clamp(newTone, 0.0f, 1.0f);

    const float toneHz = std::min(kMaxToneRatio * sampleRate, kToneBaseHz * std::exp2(kToneOctaves * tone));
    toneCoef = 1.0f - std::exp(-kTwoPi * toneHz / sampleRate);
    lowCutCoef = 1.0f - std::exp(-kTwoPi * kLowCutHz / sampleRate);

    if (type >= FxType::FirstReverb && type <= FxType::Last)
        reverb.configure(FDNReverb::kCharacters[static_cast<std::size_t>(type - FxType::FirstReverb)],
                         feedback, tone, timeMs);
}

float FxUnit::modulationRateHz(float timeMs)
{
    return kModBaseHz * std::exp2(kModOctaves * std::min(1.0f, std::log(std::max(timeMs, 1.0f)) / kLn2000));
}

void FxUnit::advanceModulationLfo(float timeMs)
{
    advancePhase(lfoPhase, modulationRateHz(timeMs) / sampleRate);
}

void FxUnit::compute(float inL, float inR, float timeMs, float& outL, float& outR)
{
    auto& left = lines[0];
    auto& right = lines[1];
    float& tL = toneState[0];
    float& tR = toneState[1];
    const float fb = feedback;
    // The effect time in samples, and samples per millisecond for the modulation effects;
    // the reverbs need neither, so they are worked out only where used.
    auto timeSamples = [&]
    {
        return std::max(1.0f, 0.001f * timeMs * sampleRate);
    };
    auto samplesPerMs = [&]
    {
        return sampleRate / 1000.0f;
    };

    // Every type reads its taps first, then writes one sample into each line.
    switch (type)
    {
    case FxType::StereoDelay:
    {
        const float delay = timeSamples();
        const float yL = left.read(delay);
        const float yR = right.read(delay);
        outL = yL;
        outR = yR;
        lowpass(tL, yL, toneCoef);
        lowpass(tR, yR, toneCoef);
        left.write(inL + fb * tL);
        right.write(inR + fb * tR);
        break;
    }

    case FxType::PingPong:
    {
        const float delay = timeSamples();
        // The mono input enters the left line only; each line feeds the other.
        const float yL = left.read(delay);
        const float yR = right.read(delay);
        outL = yL;
        outR = yR;
        lowpass(tR, yR, toneCoef);
        left.write((inL + inR) / 2.0f + fb * tR);
        lowpass(tL, yL, toneCoef);
        right.write(fb * tL);
        break;
    }

    case FxType::CrossDelay:
    {
        const float delay = timeSamples();
        const float yL = left.read(delay);
        const float yR = right.read(kCrossRightRatio * delay);
        outL = yL;
        outR = yR;
        lowpass(tL, yL, toneCoef);
        lowpass(tR, yR, toneCoef);
        left.write(inL + fb * (kCrossOwn * tL + kCrossOther * tR));
        right.write(inR + fb * (kCrossOwn * tR + kCrossOther * tL));
        break;
    }

    case FxType::TapeDelay:
    {
        const float delay = timeSamples();
        advancePhase(wowPhase, kWowHz / sampleRate);
        advancePhase(flutterPhase, kFlutterHz / sampleRate);
        const float dL = delay * (1.0f + kWowDepth * std::sin(kTwoPi * wowPhase)) +
                         kFlutterSeconds * sampleRate * std::sin(kTwoPi * flutterPhase);
        const float dR = kTapeRightRatio * dL;
        const float yL = left.read(dL);
        const float yR = right.read(dR);
        outL = yL;
        outR = yR;
        lowpass(tL, yL, toneCoef);
        left.write(fastTanh(inL + kTapeFeedbackGain * fb * tL));
        lowpass(tR, yR, toneCoef);
        right.write(fastTanh(inR + kTapeFeedbackGain * fb * tR));
        break;
    }

    case FxType::DubDelay:
    {
        const float delay = timeSamples();
        // Feedback through a low-pass at half the tone coefficient and a 120 Hz high-pass,
        // then the clipper, which holds any self-oscillation at full scale.
        const float yL = left.read(delay);
        const float yR = right.read(delay);
        outL = yL;
        outR = yR;
        const float c = kDubToneScale * toneCoef;
        lowpass(tL, yL, c);
        lowpass(tR, yR, c);
        lowpass(lowState[0], tL, lowCutCoef);
        lowpass(lowState[1], tR, lowCutCoef);
        const float bandL = tL - lowState[0];
        const float bandR = tR - lowState[1];
        left.write(fastTanh(inL + kDubFeedbackGain * fb * bandL));
        right.write(fastTanh(inR + kDubFeedbackGain * fb * bandR));
        break;
    }

    case FxType::MultiTap:
    {
        const float delay = timeSamples();
        // Mirrored taps at D/3 and 2D/3; only the full-length tap feeds back.
        const float twoThirds = 2.0f * delay / 3.0f;
        const float oneThird = delay / 3.0f;
        const float fullL = left.read(delay);
        const float fullR = right.read(delay);
        outL = fullL + kNearTapGain * left.read(twoThirds) + kFarTapGain * left.read(oneThird);
        outR = fullR + kNearTapGain * right.read(oneThird) + kFarTapGain * right.read(twoThirds);
        lowpass(tL, fullL, toneCoef);
        lowpass(tR, fullR, toneCoef);
        left.write(inL + fb * tL);
        right.write(inR + fb * tR);
        break;
    }

    case FxType::Slapback:
    {
        const float ms = samplesPerMs();
        // Its own time, 40 to 160 ms, from the effect time up to 2000 ms.
        const float slapMs = kSlapBaseMs + kSlapRangeMs * std::min(1.0f, timeMs / kSlapFullTimeMs);
        const float slap = slapMs * ms;
        const float yL = left.read(slap);
        const float yR = right.read(kSlapRightRatio * slap);
        outL = yL;
        outR = yR;
        lowpass(tL, yL, toneCoef);
        lowpass(tR, yR, toneCoef);
        left.write(inL + kSlapFeedbackScale * fb * tL);
        right.write(inR + kSlapFeedbackScale * fb * tR);
        break;
    }

    case FxType::LoFiDelay:
    {
        const float delay = timeSamples();
        const float yL = left.read(delay);
        const float yR = right.read(delay);
        outL = yL;
        outR = yR;
        const float c = kLoFiToneScale * toneCoef;
        lowpass(tL, yL, c);
        lowpass(tR, yR, c);
        left.write(quantise(inL + fb * tL));
        right.write(quantise(inR + fb * tR));
        break;
    }

    case FxType::Chorus:
    {
        const float ms = samplesPerMs();
        advanceModulationLfo(timeMs);
        const float depth = (kChorusDepthMs + kChorusDepthRangeMs * tone) * ms;
        const float base = kChorusBaseMs * ms;
        const float yL = left.read(sweep(base, depth, lfoPhase));
        const float yR = right.read(sweep(base, depth, lfoPhase + kChorusRightPhase));
        outL = yL;
        outR = yR;
        left.write(inL + kChorusFeedback * fb * yL);
        right.write(inR + kChorusFeedback * fb * yR);
        break;
    }

    case FxType::Flanger:
    {
        const float ms = samplesPerMs();
        advanceModulationLfo(timeMs);
        const float depth = (kFlangerDepthMs + kFlangerDepthRangeMs * tone) * ms;
        const float base = kFlangerBaseMs * ms;
        const float yL = left.read(sweep(base, depth, lfoPhase));
        const float yR = right.read(sweep(base, depth, lfoPhase + kFlangerRightPhase));
        outL = yL;
        outR = yR;
        left.write(inL + kFlangerFeedback * fb * yL);
        right.write(inR + kFlangerFeedback * fb * yR);
        break;
    }

    case FxType::Ensemble:
    {
        const float ms = samplesPerMs();
        // Three voices a third of a cycle apart per side; the right side a sixth further on.
        advanceModulationLfo(timeMs);
        const float depth = (kEnsembleDepthMs + kEnsembleDepthRangeMs * tone) * ms;
        const float base = kEnsembleBaseMs * ms;
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const float voicePhase = lfoPhase + static_cast<float>(k) / 3.0f;
            sumL += left.read(sweep(base, depth, voicePhase));
            sumR += right.read(sweep(base, depth, voicePhase + kEnsembleRightPhase));
        }
        const float eL = kEnsembleVoiceGain * sumL;
        const float eR = kEnsembleVoiceGain * sumR;
        outL = eL;
        outR = eR;
        left.write(inL + kEnsembleFeedback * fb * eL);
        right.write(inR + kEnsembleFeedback * fb * eR);
        break;
    }

    case FxType::Doubler:
    {
        const float ms = samplesPerMs();
        // Two-sided sweeps around 18 and 27 ms; each line takes the other side's input.
        advanceModulationLfo(timeMs);
        const float depth = (kDoublerDepthMs + kDoublerDepthRangeMs * tone) * ms;
        const float angle = kTwoPi * lfoPhase;
        const float yL = left.read(kDoublerLeftMs * ms + depth * std::sin(angle));
        const float yR = right.read(kDoublerRightMs * ms + depth * std::cos(angle));
        outL = yL;
        outR = yR;
        left.write(inR + kDoublerFeedback * fb * yL);
        right.write(inL + kDoublerFeedback * fb * yR);
        break;
    }

    case FxType::Ambience:
    case FxType::SmallRoom:
    case FxType::Room:
    case FxType::Plate:
    case FxType::Hall:
    case FxType::LargeHall:
    case FxType::Cathedral:
        reverb.process(inL, inR, outL, outR);
        break;

    default: // Off, and unknown types: no output
        break;
    }
}
} // namespace znt
