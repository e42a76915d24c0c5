// FilterChannel's preparation, state clearing and one kernel per filter type (chosen by index),
// with the Butterworth, band-pass, peak, notch, all-pass and Moog ladder types written out.
#include "FilterChannel.h"

#include "FastMath.h"
#include "OnePole.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace znt
{
namespace
{
// The longest comb delay is sampleRate/10 samples (at the 10 Hz cutoff limit); the buffer
// holds an eighth of a second plus room for the interpolation and the read clamp.
constexpr double kCombSeconds = 0.125;
constexpr int kCombExtraSamples = 12;

constexpr float kPhaserSpreadRatio = 1.18f;
// The stage counts of the phaser types, row by row.
constexpr auto kPhaserStageCounts = []
{
    std::array<int, FilterChannel::kNumPhaserRows> counts{};
    for (const auto& info : kFilterTypes)
        if (info.phaserStages > 0)
            counts[static_cast<std::size_t>(phaserRow(info.type))] = info.phaserStages;
    return counts;
}();

// Damping k = 1/Q of the Butterworth sections of each order, 2·cos of the pole angles,
// rounded to four decimals. Resonance lowers the damping of the last (highest-Q) section
// linearly from its Butterworth value at r = 0 to 0.012 at r = 1: k(r) = k0 − span·r.
struct ResonantDamping
{
    float k0;
    float span;

    float at(float r) const { return k0 - span * r; }
};

constexpr ResonantDamping kOrder2{1.4142f, 1.4022f};
constexpr ResonantDamping kOrder3{1.0f, 0.988f}; // after a one-pole section
constexpr float kOrder4Fixed = 1.8478f;
constexpr ResonantDamping kOrder4{0.7654f, 0.7534f};
constexpr float kOrder6Fixed[] = {1.9319f, 1.4142f};
constexpr ResonantDamping kOrder6{0.5176f, 0.5056f};
constexpr float kOrder8Fixed[] = {1.9616f, 1.6629f, 1.1111f};
constexpr ResonantDamping kOrder8{0.3902f, 0.3782f};

// Notch damping falls from 2 (Q = 0.5) to 0.07.
constexpr ResonantDamping kNotch{2.0f, 1.93f};

// Peak: x + (0.5 + 4·r)·k·bp, i.e. +3.5 dB at r = 0 up to +14.8 dB at r = 1 at the cutoff.
constexpr ResonantDamping kPeakDamping{1.0f, 0.988f};
constexpr float kPeakBaseGain = 0.5f;
constexpr float kPeakResonanceGain = 4.0f;

// The Bandpass 6dB output 2·y2 of the one-pole cascade LP(HP(x)) = s/(1 + s)² peaks at
// unity at the cutoff.
constexpr float kBandpass6Gain = 2.0f;

constexpr float kMoogBandpassGain = FilterChannel::kMoogBandpassGain;
} // namespace

void FilterChannel::prepare(double newSampleRate)
{
    sampleRate = static_cast<float>(newSampleRate);
    lastCutoffHz = std::numeric_limits<float>::quiet_NaN(); // the coefficient depends on the rate
    bandCoefficients.fill(BandCoefficient{});

    const double combLength = std::trunc(kCombSeconds * newSampleRate) + kCombExtraSamples;
    comb.prepare(static_cast<int>(combLength));

    // 1.18^(i − (n − 1)/2) in single precision, as all the audio arithmetic.
    for (std::size_t row = 0; row < kPhaserStageCounts.size(); ++row)
    {
        const float centre = static_cast<float>(kPhaserStageCounts[row] - 1) / 2.0f;
        for (std::size_t i = 0; i < phaserSpread[row].size(); ++i)
            phaserSpread[row][i] = std::pow(kPhaserSpreadRatio, static_cast<float>(i) - centre);
    }

    clearState();
}

void FilterChannel::clearState()
{
    svf.fill(SVF{});
    stage.fill(0.0f);
    ladder.fill(0.0f);
    comb.clear();
    combDamp = 0.0f;
    phaserFeedback = 0.0f;
    carrierPhase = 0.0f;
    holdPhase = 1.0f;
    heldSample = 0.0f;
}

// Zero-delay-feedback ladder: four trapezoidal one-poles H = G·(input − s) + s in series and a
// feedback of K times the fourth output. With the states s1..s4 the fourth output is
// y4 = G⁴·u + S, S = G³(1 − G)s1 + G²(1 − G)s2 + G(1 − G)s3 + (1 − G)s4, so the loop
// u = c·x − K·y4 solves to u = (c·x − K·S)/(1 + K·G⁴) with c = √(1 + K). The linear solution is
// then soft-clipped. The pass band of the loop is c/(1 + K); the output factor c makes it 1.
// Inlined into the ladder kernels: its serial chain is most of their cost, and the kernel
// can overlap the two channels' chains only when it sees both.
inline FilterChannel::LadderTaps FilterChannel::ladderStep(float x, float g, float r) noexcept
{
    const float G = g / (1.0f + g);
    const float K = kLadderFeedback * r;
    const float c = std::sqrt(1.0f + K);
    const float oneMinusG = 1.0f - G;
    const float G2 = G * G;
    const float G3 = G2 * G;
    const float S = G3 * oneMinusG * ladder[0] + G2 * oneMinusG * ladder[1] + G * oneMinusG * ladder[2] +
                    oneMinusG * ladder[3];
    const float u = fastTanh((x * c - K * S) / (1.0f + K * (G2 * G2)));

    float taps[kNumLadderStages];
    float in = u;
    for (int i = 0; i < kNumLadderStages; ++i)
    {
        float& s = ladder[static_cast<std::size_t>(i)];
        const float e = (in - s) * G;
        const float y = s + e;
        s = y + e;
        taps[i] = y;
        in = y;
    }
    return {u, taps[0], taps[1], taps[2], taps[3], c};
}

template <int Type>
[[gnu::always_inline]] inline float FilterChannel::typed(const Input& in) noexcept
{
    const float x = in.x;
    const float fc = in.fc;
    const float g = in.g;
    const float r = in.r;

    float y = x;
    if constexpr (phaserRow(Type) >= 0)
        return phaser(x, g, r, kFilterTypes[static_cast<std::size_t>(Type)].phaserStages, phaserRow(Type));
    switch (Type)
    {
    case FilterType::Lowpass6dB:
        y = OnePole::lowpass(stage[0], x, g);
        break;
    case FilterType::Lowpass12dB:
        y = svf[0].tick(x, g, kOrder2.at(r)).lp;
        break;
    case FilterType::Lowpass18dB:
        y = svf[0].tick(OnePole::lowpass(stage[0], x, g), g, kOrder3.at(r)).lp;
        break;
    case FilterType::Lowpass24dB:
        y = svf[0].tick(x, g, kOrder4Fixed).lp;
        y = svf[1].tick(y, g, kOrder4.at(r)).lp;
        break;
    case FilterType::Lowpass36dB:
        y = svf[0].tick(x, g, kOrder6Fixed[0]).lp;
        y = svf[1].tick(y, g, kOrder6Fixed[1]).lp;
        y = svf[2].tick(y, g, kOrder6.at(r)).lp;
        break;
    case FilterType::Lowpass48dB:
        y = svf[0].tick(x, g, kOrder8Fixed[0]).lp;
        y = svf[1].tick(y, g, kOrder8Fixed[1]).lp;
        y = svf[2].tick(y, g, kOrder8Fixed[2]).lp;
        y = svf[3].tick(y, g, kOrder8.at(r)).lp;
        break;
    case FilterType::Highpass6dB:
        y = OnePole::highpass(stage[0], x, g);
        break;
    case FilterType::Highpass12dB:
        y = svf[0].hp(x, g, kOrder2.at(r));
        break;
    case FilterType::Highpass18dB:
        y = svf[0].hp(OnePole::highpass(stage[0], x, g), g, kOrder3.at(r));
        break;
    case FilterType::Highpass24dB:
        y = svf[0].hp(x, g, kOrder4Fixed);
        y = svf[1].hp(y, g, kOrder4.at(r));
        break;
    case FilterType::Highpass36dB:
        y = svf[0].hp(x, g, kOrder6Fixed[0]);
        y = svf[1].hp(y, g, kOrder6Fixed[1]);
        y = svf[2].hp(y, g, kOrder6.at(r));
        break;
    case FilterType::Highpass48dB:
        y = svf[0].hp(x, g, kOrder8Fixed[0]);
        y = svf[1].hp(y, g, kOrder8Fixed[1]);
        y = svf[2].hp(y, g, kOrder8Fixed[2]);
        y = svf[3].hp(y, g, kOrder8.at(r));
        break;
    case FilterType::Bandpass6dB:
    {
        const float h = x - OnePole::lowpass(stage[0], x, g);
        y = kBandpass6Gain * OnePole::lowpass(stage[1], h, g);
        break;
    }
    case FilterType::Bandpass12dB:
    {
        const float k = kOrder2.at(r);
        y = k * svf[0].tick(x, g, k).bp;
        break;
    }
    case FilterType::Bandpass24dB:
    {
        const float k = kOrder2.at(r);
        y = k * svf[0].tick(x, g, k).bp;
        y = k * svf[1].tick(y, g, k).bp;
        break;
    }
    case FilterType::Peak:
    {
        const float k = kPeakDamping.at(r);
        const float bp = svf[0].tick(x, g, k).bp;
        y = x + (kPeakBaseGain + kPeakResonanceGain * r) * k * bp;
        break;
    }
    case FilterType::Notch12dB:
        y = svf[0].notch(x, g, kNotch.at(r));
        break;
    case FilterType::Notch24dB:
    {
        const float k = kNotch.at(r);
        y = svf[0].notch(x, g, k);
        y = svf[1].notch(y, g, k);
        break;
    }
    case FilterType::Allpass12dB:
        y = svf[0].ap(x, g, kOrder2.at(r));
        break;
    case FilterType::Allpass24dB:
    {
        const float k = kOrder2.at(r);
        y = svf[0].ap(x, g, k);
        y = svf[1].ap(y, g, k);
        break;
    }
    case FilterType::MoogLp24dB:
    {
        const LadderTaps t = ladderStep(x, g, r);
        y = t.gain * t.y4;
        break;
    }
    case FilterType::MoogLp12dB:
    {
        const LadderTaps t = ladderStep(x, g, r);
        y = t.gain * t.y2;
        break;
    }
    case FilterType::MoogBandpass:
    {
        const LadderTaps t = ladderStep(x, g, r);
        y = t.gain * (kMoogBandpassGain * (t.y1 - t.y2));
        break;
    }
    case FilterType::MoogHighpass:
    {
        // u·(1 − H)⁴ expanded with the binomial coefficients: the four-pole high-pass.
        const LadderTaps t = ladderStep(x, g, r);
        y = t.gain * (t.u - 4.0f * t.y1 + 6.0f * t.y2 - 4.0f * t.y3 + t.y4);
        break;
    }
    case FilterType::DiodeLp18dB:
        y = diode(x, g, r);
        break;
    case FilterType::DriveLp12dB:
        y = driveLowpass(x, g, r);
        break;
    case FilterType::Resonator:
        y = resonator(x, g, r);
        break;
    case FilterType::ResonatorDuo:
        y = resonatorDuo(x, fc, g, r);
        break;
    case FilterType::FormantA:
    case FilterType::FormantE:
    case FilterType::FormantI:
    case FilterType::FormantO:
    case FilterType::FormantU:
        y = formant(x, Type - FilterType::FormantA, fc, r);
        break;
    case FilterType::VocalMorph:
        y = vocalMorph(x, fc, r);
        break;
    case FilterType::MShape:
        y = mShape(x, fc, r);
        break;
    case FilterType::WShape:
        y = wShape(x, fc, r);
        break;
    case FilterType::OctavePeaks:
        y = octavePeaks(x, fc, g, r);
        break;
    case FilterType::OctaveNotches:
        y = octaveNotches(x, fc, g, r);
        break;
    case FilterType::CombPlus:
        y = combFilter(x, fc, r, 1.0f);
        break;
    case FilterType::CombMinus:
        y = combFilter(x, fc, r, -1.0f);
        break;
    case FilterType::CombDamped:
        y = combDamped(x, fc, r);
        break;
    case FilterType::EqPeak:
        y = eqPeak(x, g, r);
        break;
    case FilterType::EqLowShelf:
        y = eqLowShelf(x, g, r);
        break;
    case FilterType::EqHighShelf:
        y = eqHighShelf(x, g, r);
        break;
    case FilterType::EqTilt:
        y = eqTilt(x, g, r);
        break;
    case FilterType::FmLowpass:
        y = fmFilter(x, fc, kOrder2.at(r), false);
        break;
    case FilterType::FmBandpass:
        y = fmFilter(x, fc, kOrder2.at(r), true);
        break;
    case FilterType::RingMod:
        y = ringMod(x, fc, r);
        break;
    case FilterType::AmLowpass:
        y = amLowpass(x, fc, g, kOrder2.at(r));
        break;
    case FilterType::Resample:
        y = resample(x, fc, r);
        break;
    case FilterType::ResampleLp:
        y = resampleLowpass(x, fc, g, kOrder2.at(r));
        break;
    case FilterType::EllipticLp:
        y = elliptic(x, g, r, false);
        break;
    case FilterType::EllipticHp:
        y = elliptic(x, g, r, true);
        break;
    case FilterType::SaturatedBandpass:
        y = saturatedBandpass(x, g, r);
        break;
    default:
        // Indices outside the list pass the driven input.
        break;
    }
    return y;
}

template <int Type>
inline void FilterChannel::step(const Run& run, int i, float knownHz, float knownG) noexcept
{
    if constexpr (Type == FilterType::Bypass)
    {
        run.output[i] = run.input[i];
        run.limitedHz[i] = std::numeric_limits<float>::quiet_NaN();
        run.coefficient[i] = 0.0f;
    }
    else if constexpr (!readsCoefficient(Type))
    {
        // The type computes its own band coefficients (or none): the tangent of the cutoff
        // would be thrown away, so it is skipped, and the record offers nothing to share.
        const float fc = limitFilterHz(run.cutoffHz[i], sampleRate);
        const float x = driven(run.input[i], run.drive[i]);
        const float r = heldResonance(run.resonance[i]);
        run.limitedHz[i] = std::numeric_limits<float>::quiet_NaN();
        run.coefficient[i] = 0.0f;
        run.output[i] = guard(typed<Type>({x, fc, 0.0f, r}));
    }
    else
    {
        const Input in =
            prepareInput(run.input[i], run.cutoffHz[i], run.resonance[i], run.drive[i], knownHz, knownG);
        run.limitedHz[i] = in.fc;
        run.coefficient[i] = in.g;
        run.output[i] = guard(typed<Type>(in));
    }
}

template <int Type>
void FilterChannel::runKernel(FilterChannel& channel, const Run& run) noexcept
{
    constexpr float kNoCutoff = std::numeric_limits<float>::quiet_NaN();
    if (run.otherHz != nullptr)
        for (int i = 0; i < run.numSamples; ++i)
            channel.step<Type>(run, i, run.otherHz[i], run.otherCoefficient[i]);
    else
        for (int i = 0; i < run.numSamples; ++i)
            channel.step<Type>(run, i, kNoCutoff, 0.0f);
}

template <int Type>
void FilterChannel::runInterleaved(FilterChannel& left, FilterChannel& right, const Run& l,
                                   const Run& r) noexcept
{
    constexpr float kNoCutoff = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < l.numSamples; ++i)
    {
        left.step<Type>(l, i, kNoCutoff, 0.0f);
        right.step<Type>(r, i, l.limitedHz[i], l.coefficient[i]);
    }
}

FilterChannel::Kernel FilterChannel::kernelFor(int type) noexcept
{
    static constexpr auto kKernels = []<int... Types>(std::integer_sequence<int, Types...>)
    {
        return std::array<Kernel, sizeof...(Types)>{&runKernel<Types>...};
    }
    (std::make_integer_sequence<int, FilterType::Count>{});
    constexpr int kOutsideTheList = -1;
    if (type < 0 || type >= FilterType::Count)
        return &runKernel<kOutsideTheList>;
    return kKernels[static_cast<std::size_t>(type)];
}

FilterChannel::PairKernel FilterChannel::interleavedKernelFor(int type) noexcept
{
    static constexpr auto kKernels = []<int... Types>(std::integer_sequence<int, Types...>)
    {
        return std::array<PairKernel, sizeof...(Types)>{&runInterleaved<Types>...};
    }
    (std::make_integer_sequence<int, FilterType::Count>{});
    constexpr int kOutsideTheList = -1;
    if (type < 0 || type >= FilterType::Count)
        return &runInterleaved<kOutsideTheList>;
    return kKernels[static_cast<std::size_t>(type)];
}

float FilterChannel::process(float input, int type, float cutoffHz, float resonance, float drive) noexcept
{
    float output = 0.0f, limitedHz = 0.0f, coefficient = 0.0f;
    kernelFor(type)(*this, {&input, &cutoffHz, &resonance, &drive, &output, 1, &limitedHz, &coefficient});
    return output;
}
} // namespace znt
