// Character filter types of FilterChannel: ladder, diode, driven low-pass, resonators,
// formants, multi-peak shapes, phasers and combs.

#include "FilterChannel.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// A damping that falls linearly with resonance from `atZero` (r = 0) to atZero − span (r = 1).
struct Damping
{
    float atZero;
    float span;

    float at(float r) const { return atZero - span * r; }
};

constexpr float kLadderFeedback = FilterChannel::kLadderFeedback;
// Diode ladder: feedback K = 8.4·r, input gain into the first clipper and output gain.
constexpr float kDiodeFeedback = 8.4f;
constexpr float kDiodeInputGain = 1.2f;
constexpr float kDiodeOutputGain = 0.9f;

// Drive LP 12dB: input drive, k = 0.005 + 1.6·(1 − r) and output gain.
constexpr float kDriveLowpassInputGain = 1.5f;
constexpr float kDriveLowpassDampingMin = 0.005f;
constexpr float kDriveLowpassDampingSpan = 1.6f;
constexpr float kDriveLowpassOutputGain = 0.9f;

// Resonators: k = 0.002 + 0.08·(1 − r), Q from about 12 up to 500.
constexpr float kResonatorDampingMin = 0.002f;
constexpr float kResonatorDampingSpan = 0.08f;
constexpr float kResonatorGain = 1.5f;
constexpr float kResonatorDuoRatio = 1.5f; // second resonance a fifth above the cutoff
constexpr float kResonatorDuoGain = 0.9f;

// Formants: k = 0.03 + 0.25·(1 − r), output gain 1.4.
constexpr float kFormantDampingMin = 0.03f;
constexpr float kFormantDampingSpan = 0.25f;
constexpr float kFormantGain = 1.4f;
constexpr int kNumFormants = 3;
constexpr int kNumVowels = 5;
constexpr int kLastVowel = kNumVowels - 1;
// The formant types place the table frequencies at a cutoff of 1 kHz and scale them with it.
constexpr float kFormantReferenceHz = 1000.0f;

struct Vowel
{
    float freqHz[kNumFormants];
    float gain[kNumFormants];
};

// A, E, I, O, U: three formant frequencies and their relative gains.
constexpr Vowel kVowels[kNumVowels]{
    {{800.0f, 1150.0f, 2900.0f}, {1.0f, 0.5f, 0.2f}},  {{400.0f, 1700.0f, 2600.0f}, {1.0f, 0.35f, 0.2f}},
    {{270.0f, 2140.0f, 2950.0f}, {1.0f, 0.25f, 0.2f}}, {{450.0f, 800.0f, 2830.0f}, {1.0f, 0.35f, 0.1f}},
    {{325.0f, 700.0f, 2530.0f}, {1.0f, 0.25f, 0.1f}},
};

// Vocal Morph maps the cutoff from 20 Hz (0) to 20 kHz (1) on a log scale, log2(1000) being
// the width of that range in octaves, and then onto the four vowel transitions. The top is held
// just below 1 so the sweep never runs past the last transition.
constexpr float kVocalMorphBottomHz = 20.0f;
constexpr float kVocalMorphOctaves = 9.96578407f;
constexpr float kVocalMorphTop = 0.999f;
constexpr float kVocalMorphTransitions = 4.0f;

// M-Shape: two band-passes a factor 1.6 below and above the cutoff; W-Shape: two notches there.
constexpr float kShapeRatio = 1.6f;
constexpr Damping kMShapeDamping{0.9f, 0.888f};
constexpr float kMShapeGain = 0.9f;
constexpr Damping kWShapeDamping{2.0f, 1.9f};

// Octave Peaks: band-passes at 1, 2, 4 and 8 times the cutoff with falling weights.
constexpr int kNumOctaveBands = 4;
constexpr float kOctavePeakWeights[kNumOctaveBands]{1.0f, 0.8f, 0.6f, 0.5f};
constexpr Damping kOctavePeaksDamping{0.7f, 0.688f};
constexpr float kOctavePeaksGain = 0.7f;
constexpr Damping kOctaveNotchesDamping{2.0f, 1.9f};

constexpr float kPhaserFeedback = FilterChannel::kPhaserFeedback;
constexpr float kPhaserMaxStageCoefficient = FilterChannel::kPhaserMaxStageCoefficient;
constexpr float kPhaserMix = FilterChannel::kPhaserMix;

// Combs: feedback up to 0.97 (Comb + / Comb -) or 0.995 through the one-pole damping, whose
// coefficient 0.45 puts its corner at about 0.1·sampleRate.
constexpr float kCombFeedback = 0.97f;
constexpr float kCombDampedFeedback = 0.995f;
constexpr float kCombDampingCoefficient = 0.45f;
constexpr float kCombMix = 0.5f;
} // namespace

// Three-stage diode ladder with the same zero-delay estimate as the four-pole ladder:
// y3 = G³·u + S, S = G²(1 − G)s1 + G(1 − G)s2 + (1 − G)s3. The two clippers sit on the inputs
// of the first two stages; the third stage is linear.
float FilterChannel::diode(float x, float g, float r)
{
    const float G = g / (1.0f + g);
    const float K = kDiodeFeedback * r;
    const float c = std::sqrt(K + 1.0f);
    const float oneMinusG = 1.0f - G;
    const float S = G * G * oneMinusG * ladder[0] + G * oneMinusG * ladder[1] + oneMinusG * ladder[2];
    const float u = kDiodeInputGain * (x * c - K * S) / (K * (G * G * G) + 1.0f);

    const float e1 = (fastTanh(u) - ladder[0]) * G;
    const float y1 = ladder[0] + e1;
    const float e2 = (fastTanh(y1) - ladder[1]) * G;
    const float y2 = ladder[1] + e2;
    ladder[0] = y1 + e1;
    ladder[1] = y2 + e2;

    const float e3 = (y2 - ladder[2]) * G;
    const float y3 = ladder[2] + e3;
    ladder[2] = y3 + e3;
    return kDiodeOutputGain * c * y3;
}

SVFOutput FilterChannel::clippedTick(SVF& filter, float x, float g, float k)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - filter.ic2eq;
    const float bp = a1 * filter.ic1eq + a2 * d;
    const float lp = filter.ic2eq + a2 * filter.ic1eq + a3 * d;
    filter.ic1eq = 2.0f * fastTanh((2.0f * bp - filter.ic1eq) / 2.0f);
    filter.ic2eq = 2.0f * lp - filter.ic2eq;
    return {bp, lp};
}

float FilterChannel::driveLowpass(float x, float g, float r)
{
    const float k = kDriveLowpassDampingMin + kDriveLowpassDampingSpan * (1.0f - r);
    return kDriveLowpassOutputGain * clippedTick(svf[0], fastTanh(kDriveLowpassInputGain * x), g, k).lp;
}

float FilterChannel::resonator(float x, float g, float r)
{
    const float k = kResonatorDampingMin + kResonatorDampingSpan * (1.0f - r);
    return kResonatorGain * k * svf[0].tick(x, g, k).bp;
}

float FilterChannel::resonatorDuo(float x, float fc, float g, float r)
{
    const float k = kResonatorDampingMin + kResonatorDampingSpan * (1.0f - r);
    const float first = k * svf[0].tick(x, g, k).bp;
    const float second = k * svf[1].tick(x, bandG(1, kResonatorDuoRatio * fc), k).bp;
    return kResonatorDuoGain * (first + second);
}

float FilterChannel::vowel(float x, int vowelIndex, float morph, float freqScale, float r)
{
    const float k = kFormantDampingMin + kFormantDampingSpan * (1.0f - r);
    const int current = std::clamp(vowelIndex, 0, kLastVowel);
    const Vowel& from = kVowels[current];
    const Vowel& to = kVowels[std::min(current, kLastVowel - 1) + 1]; // U morphs towards itself

    float sum = 0.0f;
    for (int j = 0; j < kNumFormants; ++j)
    {
        const float freqHz = from.freqHz[j] + (to.freqHz[j] - from.freqHz[j]) * morph;
        const float gain = from.gain[j] + (to.gain[j] - from.gain[j]) * morph;
        const float bp = svf[static_cast<std::size_t>(j)].tick(x, bandG(j, freqHz * freqScale), k).bp;
        sum += k * bp * gain;
    }
    return kFormantGain * sum;
}

float FilterChannel::formant(float x, int vowelIndex, float fc, float r)
{
    return vowel(x, vowelIndex, 0.0f, fc / kFormantReferenceHz, r);
}

float FilterChannel::vocalMorph(float x, float fc, float r)
{
    float p = std::log2(fc / kVocalMorphBottomHz) / kVocalMorphOctaves;
    p = p < 0.0f ? 0.0f : std::min(kVocalMorphTop, p) * kVocalMorphTransitions;
    const int vowelIndex = static_cast<int>(p);
    return vowel(x, vowelIndex, p - static_cast<float>(vowelIndex), 1.0f, r);
}

float FilterChannel::mShape(float x, float fc, float r)
{
    const float k = kMShapeDamping.at(r);
    const float low = k * svf[0].tick(x, bandG(0, fc / kShapeRatio), k).bp;
    const float high = k * svf[1].tick(x, bandG(1, fc * kShapeRatio), k).bp;
    return kMShapeGain * (low + high);
}

float FilterChannel::wShape(float x, float fc, float r)
{
    const float k = kWShapeDamping.at(r);
    const float y = svf[0].notch(x, bandG(0, fc / kShapeRatio), k);
    return svf[1].notch(y, bandG(1, fc * kShapeRatio), k);
}

// A band at or above 0.45·sampleRate is skipped: it adds nothing and keeps its state. The bands
// rise with the index, so the first skipped band ends the loop. The first band is at fc, whose
// coefficient is g itself.
float FilterChannel::octavePeaks(float x, float fc, float g, float r)
{
    const float k = kOctavePeaksDamping.at(r);
    const float limitHz = kMaxFilterRatio * sampleRate;
    float sum = 0.0f;
    float bandHz = fc;
    for (int band = 0; band < kNumOctaveBands && limitHz > bandHz; ++band)
    {
        const float bandCoefficient = band == 0 ? g : bandG(band, bandHz);
        sum += kOctavePeakWeights[band] *
               (k * svf[static_cast<std::size_t>(band)].tick(x, bandCoefficient, k).bp);
        bandHz *= 2.0f;
    }
    return kOctavePeaksGain * sum;
}

// Notches at fc, 2·fc and 4·fc in series; prewarp limits the upper ones to 0.45·sampleRate.
float FilterChannel::octaveNotches(float x, float fc, float g, float r)
{
    const float k = kOctaveNotchesDamping.at(r);
    float y = svf[0].notch(x, g, k);
    y = svf[1].notch(y, bandG(1, 2.0f * fc), k);
    return svf[2].notch(y, bandG(2, 4.0f * fc), k);
}

// First-order all-pass per stage, from the trapezoidal one-pole: 2·LP − in = (1 − s)/(1 + s)
// at the stage's own coefficient. The stages are spread geometrically around the cutoff.
float FilterChannel::phaser(float x, float g, float r, int stages, int spreadRow)
{
    const auto& spread = phaserSpread[static_cast<std::size_t>(std::clamp(spreadRow, 0, kNumPhaserRows - 1))];
    const int count = std::clamp(stages, 0, kNumStages);

    float in = x + kPhaserFeedback * r * phaserFeedback;
    for (int i = 0; i < count; ++i)
    {
        const float gi = std::min(kPhaserMaxStageCoefficient, spread[static_cast<std::size_t>(i)] * g);
        const float G = gi / (1.0f + gi);
        float& s = stage[static_cast<std::size_t>(i)];
        const float v = (in - s) * G;
        const float y = s + v;
        s = y + v;
        in = 2.0f * y - in;
    }
    phaserFeedback = in;
    return kPhaserMix * (x + in);
}

// Feedback comb with its fundamental at the cutoff, D = sampleRate/fc; `sign` −1 inverts the
// delayed path so the peaks fall on the odd harmonics of fc/2 instead.
float FilterChannel::combFilter(float x, float fc, float r, float sign)
{
    const float delayed = comb.read(sampleRate / fc);
    const float w = x + kCombFeedback * sign * r * delayed;
    comb.write(w);
    return kCombMix * (sign * delayed + w);
}

// Feedback comb with a one-pole low-pass in the loop, so the higher harmonics die first.
float FilterChannel::combDamped(float x, float fc, float r)
{
    const float delayed = comb.read(sampleRate / fc);
    combDamp = combDamp + kCombDampingCoefficient * (delayed - combDamp);
    const float w = x + kCombDampedFeedback * r * combDamp;
    comb.write(w);
    return kCombMix * (w + combDamp);
}
} // namespace znt
