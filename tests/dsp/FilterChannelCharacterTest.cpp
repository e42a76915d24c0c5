// Character filter types 21 to 44: ladder, diode, driven low-pass, resonators, formants,
// multi-peak shapes, phasers and combs, measured as a DSP engineer would: small-signal
// responses against their analog models, peak and notch frequencies, impulse responses.

#include "DSP/FastMath.h"
#include "DSP/FilterChannel.h"
#include "DSP/OnePole.h"
#include "FilterChannelMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace znt
{
namespace
{
using test::analogS;
using test::freshChannel;
using test::gainOf;
using test::noise;
using test::Peak;
using test::runThrough;
using test::toDb;
using Complex = std::complex<double>;

constexpr double kSampleRate = test::kChannelTestRate;
constexpr double kPi = test::kTwoPi / 2.0;
// Small enough that every soft clipper works in its linear region (fastTanh(u) ≈ u·(1 − 8u²/27)).
constexpr double kSmallSignal = 1.0e-3;

std::vector<double> impulseOf(int type, float cutoffHz, float r, int length, double amplitude = 1.0)
{
    FilterChannel channel = freshChannel();
    return test::impulseResponse([&](float x) { return channel.process(x, type, cutoffHz, r, 1.0f); }, length,
                                 amplitude);
}

// Peaks of a response above minGain, compared with a table of expected frequencies and gains.
void expectPeaks(const std::vector<Peak>& peaks, const std::vector<double>& freqsHz,
                 const std::vector<double>& gains, double freqTolerance, double gainTolerance)
{
    ASSERT_EQ(peaks.size(), freqsHz.size());
    for (std::size_t i = 0; i < peaks.size(); ++i)
    {
        EXPECT_NEAR(peaks[i].freqHz / freqsHz[i], 1.0, freqTolerance)
            << "peak " << i << " at " << peaks[i].freqHz;
        if (!gains.empty())
        {
            EXPECT_NEAR(peaks[i].gain / gains[i], 1.0, gainTolerance)
                << "peak " << i << " at " << peaks[i].freqHz;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Ladder (types 21 to 24)

// The linear zero-delay ladder: four one-poles h = 1/(1 + s), loop gain K = 4.15·r, the input
// and the output both scaled by √(1 + K): U = c·X/(1 + K·h⁴), and each type taps the stages.
Complex ladderModel(int type, float r, double freqHz, double cutoffHz)
{
    const double K = static_cast<double>(4.15f * r);
    const Complex h = 1.0 / (1.0 + analogS(freqHz, cutoffHz));
    const Complex u = std::sqrt(1.0 + K) / (1.0 + K * std::pow(h, 4));
    Complex taps;
    switch (type)
    {
    case FilterType::MoogLp24dB:
        taps = std::pow(h, 4);
        break;
    case FilterType::MoogLp12dB:
        taps = h * h;
        break;
    case FilterType::MoogBandpass:
        taps = 2.0 * (h - h * h);
        break;
    default:
        taps = std::pow(1.0 - h, 4);
        break;
    }
    return std::sqrt(1.0 + K) * u * taps;
}

TEST(LadderResponse, SmallSignalMatchesLinearLadder)
{
    for (const int type : {21, 22, 23, 24})
        for (const float r : {0.0f, 0.35f, 0.7f})
            for (const double freqHz : {100.0, 500.0, 900.0, 1000.0, 1300.0, 3000.0, 10000.0})
            {
                const double expectedDb = toDb(std::abs(ladderModel(type, r, freqHz, 1000.0)));
                if (expectedDb < -100.0)
                    continue;
                const double toleranceDb = expectedDb > -60.0 ? 0.01 : 0.05;
                EXPECT_NEAR(toDb(gainOf(type, 1000.0f, r, freqHz, kSmallSignal)), expectedDb, toleranceDb)
                    << "type " << type << ", r " << r << ", " << freqHz << " Hz";
            }
}

// The ladder loses 1/(1 + K) in the pass band; √(1 + K) before and after the loop make the
// small-signal DC gain 1 at every resonance, and a saturated input (the clipper at ±1) comes
// out at √(1 + K).
TEST(LadderResponse, GainCompensation)
{
    struct Case
    {
        float r;
        double saturatedOutput;
    };
    const Case cases[]{{0.0f, 1.0},
                       {0.5f, std::sqrt(1.0 + 4.15 * 0.5)},
                       {0.9f, std::sqrt(1.0 + 4.15 * 0.9)},
                       {1.0f, std::sqrt(5.15)}};
    for (const Case& c : cases)
    {
        FilterChannel small = freshChannel();
        FilterChannel large = freshChannel();
        float smallOut = 0.0f;
        float largeOut = 0.0f;
        for (int n = 0; n < 48000; ++n)
        {
            smallOut =
                small.process(static_cast<float>(kSmallSignal), FilterType::MoogLp24dB, 1000.0f, c.r, 1.0f);
            largeOut = large.process(10.0f, FilterType::MoogLp24dB, 1000.0f, c.r, 1.0f);
        }
        if (c.r < 1.0f) // at r = 1 the small-signal loop is unstable: it self-oscillates
        {
            EXPECT_NEAR(smallOut / kSmallSignal, 1.0, 1.0e-4) << "r " << c.r;
        }
        EXPECT_NEAR(largeOut, c.saturatedOutput, 1.0e-5) << "r " << c.r;
    }
}

// High-pass and band-pass block DC: a constant input decays to nothing.
TEST(LadderResponse, HighpassAndBandpassDecayToZeroOnDc)
{
    for (const int type : {FilterType::MoogBandpass, FilterType::MoogHighpass})
        for (const float r : {0.0f, 0.5f})
        {
            FilterChannel channel = freshChannel();
            float out = 1.0f;
            for (int n = 0; n < 48000; ++n)
                out = channel.process(0.5f, type, 200.0f, r, 1.0f);
            // The one-pole stages settle to within a few float steps of their input.
            EXPECT_NEAR(out, 0.0f, 2.0e-5f) << "type " << type << ", r " << r;
        }
}

// ---------------------------------------------------------------------------------------------
// Diode LP 18dB (type 25)

// At r = 0 the diode is three one-poles in series, clippers on the inputs of the first two,
// 1.2 into the first clipper and 0.9 on the output.
TEST(DiodeLowpass, AtZeroResonanceIsThreeClippedOnePoles)
{
    const std::vector<float> input = noise(4000);
    for (const float cutoffHz : {200.0f, 3000.0f})
    {
        FilterChannel channel = freshChannel();
        const float g = prewarp(cutoffHz, static_cast<float>(kSampleRate));
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (const float raw : input)
        {
            const float x = 3.0f * raw; // into the clippers' curved region
            const float y1 = OnePole::lowpass(s1, fastTanh(1.2f * x), g);
            const float y2 = OnePole::lowpass(s2, fastTanh(y1), g);
            const float expected = 0.9f * OnePole::lowpass(s3, y2, g);
            ASSERT_FLOAT_EQ(channel.process(x, FilterType::DiodeLp18dB, cutoffHz, 0.0f, 1.0f), expected);
        }
    }
}

// Linearised, the diode loop solves u·(1 − 0.2·K·G³) = 1.2·c·x − 1.2·K·y3 with y3 = h³·u, so
// H = 1.08·c²·h³/(1 − 0.2·K·G³ + 1.2·K·h³), c² = 1 + K, K = 8.4·r.
TEST(DiodeLowpass, SmallSignalMatchesLinearisedLoop)
{
    const double cutoffHz = 1000.0;
    const double g = std::tan(static_cast<double>(kPi) * cutoffHz / kSampleRate);
    const double G = g / (1.0 + g);
    for (const float r : {0.0f, 0.3f, 0.6f})
    {
        const double K = static_cast<double>(8.4f * r);
        for (const double freqHz : {20.0, 300.0, 1000.0, 1732.0, 2500.0, 8000.0})
        {
            const Complex h = 1.0 / (1.0 + analogS(freqHz, cutoffHz));
            const Complex expected =
                1.08 * (1.0 + K) * std::pow(h, 3) / (1.0 - 0.2 * K * G * G * G + 1.2 * K * std::pow(h, 3));
            EXPECT_NEAR(toDb(gainOf(25, 1000.0f, r, freqHz, kSmallSignal)), toDb(std::abs(expected)), 0.01)
                << "r " << r << ", " << freqHz << " Hz";
        }
    }
}

// Past the loop's stability limit both ladders ring on by themselves from a tiny kick, at the
// frequency where the loop phase reaches −180°: the cutoff for four poles (−45° each), √3 times
// the cutoff for three (−60° each). The clippers hold the level. For the four-pole ladder
// (K = 4.15 at r = 1, just past 4) the loop settles where the clipper's describing function,
// 1 − (2/9)·A² for a sine of amplitude A at its input, brings the loop gain K/4 down to 1:
// A = 0.403, and the output is √(1 + K)·A/4 = 0.229.
TEST(SelfOscillation, FrequencyAndLevelAtFullResonance)
{
    struct Case
    {
        int type;
        double freqRatio;
        float minPeak;
        float maxPeak;
    };
    const Case cases[]{{FilterType::MoogLp24dB, 1.0, 0.218f, 0.240f},
                       {FilterType::DiodeLp18dB, std::sqrt(3.0), 0.1f, 0.9f * std::sqrt(1.0f + 8.4f)}};
    for (const Case& c : cases)
        for (const float cutoffHz : {300.0f, 1000.0f, 2500.0f})
        {
            FilterChannel channel = freshChannel();
            std::vector<float> out;
            for (int n = 0; n < 96000; ++n)
                out.push_back(channel.process(n == 0 ? 1.0e-3f : 0.0f, c.type, cutoffHz, 1.0f, 1.0f));
            const std::vector<float> tail(out.end() - 24000, out.end());
            int crossings = 0;
            float peak = 0.0f;
            for (std::size_t n = 1; n < tail.size(); ++n)
            {
                crossings += (tail[n - 1] < 0.0f) != (tail[n] < 0.0f) ? 1 : 0;
                peak = std::max(peak, std::fabs(tail[n]));
            }
            const double freqHz = crossings / 2.0 / (static_cast<double>(tail.size()) / kSampleRate);
            EXPECT_NEAR(freqHz / cutoffHz, c.freqRatio, 0.02 * c.freqRatio)
                << "type " << c.type << ", " << cutoffHz;
            EXPECT_GT(peak, c.minPeak) << "type " << c.type << ", " << cutoffHz << " Hz";
            EXPECT_LT(peak, c.maxPeak) << "type " << c.type << ", " << cutoffHz << " Hz";
        }
}

// ---------------------------------------------------------------------------------------------
// Drive LP 12dB (type 26)

// Small signals see an SVF low-pass with k = 0.005 + 1.6·(1 − r) between the input gain 1.5 and
// the output gain 0.9: 1.35 at DC and 1.35/k at the cutoff.
TEST(DriveLowpass, SmallSignalGains)
{
    for (const float r : {0.0f, 0.5f, 0.9f})
    {
        const double k = 0.005 + 1.6 * (1.0 - r);
        EXPECT_NEAR(gainOf(26, 1000.0f, r, 20.0, kSmallSignal), 1.35, 1.0e-3) << "r " << r;
        EXPECT_NEAR(toDb(gainOf(26, 1000.0f, r, 1000.0, kSmallSignal)), toDb(1.35 / k), 0.01) << "r " << r;
    }
}

// At r = 1 the linear section would ring with Q = 200; the clipped band-pass integrator holds
// a full-scale tone at the cutoff to a few units instead.
TEST(DriveLowpass, ClippedIntegratorBoundsTheResonance)
{
    FilterChannel channel = freshChannel();
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = static_cast<float>(std::sin(test::kTwoPi * 1000.0 * n / kSampleRate));
        peak = std::max(peak, std::fabs(channel.process(x, FilterType::DriveLp12dB, 1000.0f, 1.0f, 1.0f)));
    }
    EXPECT_LT(peak, 2.0f);
    EXPECT_GT(peak, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Resonators (types 27 and 28)

TEST(Resonators, PeakFrequenciesAndGains)
{
    // Resonator: 1.5 at the cutoff for every resonance.
    for (const float r : {0.0f, 0.5f, 1.0f})
        EXPECT_NEAR(toDb(gainOf(27, 1000.0f, r, 1000.0)), toDb(1.5), 0.05) << "r " << r;

    struct Case
    {
        int type;
        float cutoffHz;
        std::vector<double> peaksHz;
    };
    const Case cases[]{
        {27, 440.0f, {440.0}},
        {27, 5000.0f, {5000.0}},
        {28, 440.0f, {440.0, 660.0}},
        {28, 3000.0f, {3000.0, 4500.0}},
        {28, 16000.0f, {16000.0, 21600.0}}, // the upper one limited to 0.45·sampleRate
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.cutoffHz) + " Hz");
        const auto peaks =
            test::responsePeaks(impulseOf(c.type, c.cutoffHz, 0.5f, 32768), kSampleRate, 100.0, 23000.0, 0.1);
        const double peakGain = c.type == 27 ? 1.5 : 0.9;
        expectPeaks(peaks, c.peaksHz, std::vector<double>(c.peaksHz.size(), peakGain), 0.002, 0.05);
    }
}

// ---------------------------------------------------------------------------------------------
// Formants (types 29 to 34)

struct Vowel
{
    int type;
    double freqsHz[3];
    double gains[3];
};

constexpr Vowel kVowels[]{
    {29, {800.0, 1150.0, 2900.0}, {1.0, 0.5, 0.2}},  {30, {400.0, 1700.0, 2600.0}, {1.0, 0.35, 0.2}},
    {31, {270.0, 2140.0, 2950.0}, {1.0, 0.25, 0.2}}, {32, {450.0, 800.0, 2830.0}, {1.0, 0.35, 0.1}},
    {33, {325.0, 700.0, 2530.0}, {1.0, 0.25, 0.1}},
};

// At r = 1 (Q ≈ 33) each formant is a sharp peak of height 1.4 times its gain, at the table
// frequency times cutoff/1000.
TEST(Formants, ThreePeaksAtTableFrequenciesScaledByCutoff)
{
    for (const Vowel& vowel : kVowels)
        for (const float cutoffHz : {1000.0f, 600.0f, 1500.0f})
        {
            SCOPED_TRACE("type " + std::to_string(vowel.type) + " at " + std::to_string(cutoffHz) + " Hz");
            const auto peaks = test::responsePeaks(impulseOf(vowel.type, cutoffHz, 1.0f, 32768), kSampleRate,
                                                   100.0, 10000.0, 0.05);
            std::vector<double> freqs, gains;
            for (int j = 0; j < 3; ++j)
            {
                freqs.push_back(vowel.freqsHz[j] * cutoffHz / 1000.0);
                gains.push_back(1.4 * vowel.gains[j]);
            }
            expectPeaks(peaks, freqs, gains, 0.005, 0.05);
        }
}

// Vocal Morph maps 20 Hz to 20 kHz onto A → E → I → O → U with the formants at their table
// frequencies, interpolated between neighbouring vowels.
TEST(Formants, VocalMorphSweepsThroughTheVowels)
{
    const auto cutoffAt = [](double position) // position 0..4 along the vowel sweep
    {
        return static_cast<float>(20.0 * std::exp2(position / 4.0 * std::log2(1000.0)));
    };
    struct Case
    {
        float cutoffHz;
        double freqsHz[3];
    };
    const Case cases[]{
        {20.0f, {800.0, 1150.0, 2900.0}},         // pure A
        {cutoffAt(1.0), {400.0, 1700.0, 2600.0}}, // E
        {cutoffAt(1.5), {335.0, 1920.0, 2775.0}}, // halfway from E to I
        {cutoffAt(3.0), {450.0, 800.0, 2830.0}},  // O
        {20000.0f, {325.5, 700.4, 2531.2}},       // O morphed 0.996 of the way to U
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cutoffHz) + " Hz");
        const auto peaks = test::responsePeaks(impulseOf(FilterType::VocalMorph, c.cutoffHz, 1.0f, 32768),
                                               kSampleRate, 100.0, 10000.0, 0.05);
        expectPeaks(peaks, {c.freqsHz[0], c.freqsHz[1], c.freqsHz[2]}, {}, 0.005, 0.0);
    }

    // The ends of the sweep are exact: at or below 20 Hz it is Formant A at 1 kHz, and above
    // 20 kHz it holds where 20 kHz put it.
    const std::vector<float> input = noise(3000);
    FilterChannel formantA = freshChannel();
    const std::vector<float> pureA = runThrough(formantA, input, FilterType::FormantA, 1000.0f, 0.4f);
    for (const float cutoffHz : {20.0f, 10.0f, 5.0f})
    {
        FilterChannel morph = freshChannel();
        EXPECT_EQ(runThrough(morph, input, FilterType::VocalMorph, cutoffHz, 0.4f), pureA)
            << cutoffHz << " Hz";
    }
    FilterChannel at20k = freshChannel();
    FilterChannel atLimit = freshChannel();
    const std::vector<float> top = runThrough(at20k, input, FilterType::VocalMorph, 20000.0f, 0.4f);
    EXPECT_EQ(runThrough(atLimit, input, FilterType::VocalMorph, 21600.0f, 0.4f), top);

    // The top is O morphed 0.996 of the way to U, never pure U.
    FilterChannel nearlyU = freshChannel();
    FilterChannel pureU = freshChannel();
    float nearlyUError = 0.0f, pureUError = 0.0f;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        nearlyUError =
            std::max(nearlyUError, std::fabs(nearlyU.vowel(input[n], 3, 0.996f, 1.0f, 0.4f) - top[n]));
        pureUError = std::max(pureUError, std::fabs(pureU.vowel(input[n], 4, 0.0f, 1.0f, 0.4f) - top[n]));
    }
    EXPECT_LT(nearlyUError, 1.0e-5f);
    EXPECT_GT(pureUError, 1.0e-3f);
}

TEST(Formants, VowelUMorphsTowardsItself)
{
    const std::vector<float> input = noise(2000);
    FilterChannel still = freshChannel();
    FilterChannel morphed = freshChannel();
    for (const float x : input)
        ASSERT_EQ(still.vowel(x, 4, 0.0f, 1.3f, 0.6f), morphed.vowel(x, 4, 0.7f, 1.3f, 0.6f));
}

// ---------------------------------------------------------------------------------------------
// Multi-peak shapes (types 35 to 38)

TEST(MultiPeak, MShapePeaksAndWShapeNotchesAtCutoffOverAndTimes1point6)
{
    for (const float cutoffHz : {500.0f, 1000.0f, 4000.0f})
    {
        SCOPED_TRACE(std::to_string(cutoffHz) + " Hz");
        const double lowHz = cutoffHz / 1.6, highHz = cutoffHz * 1.6;
        const auto peaks = test::responsePeaks(impulseOf(FilterType::MShape, cutoffHz, 1.0f, 32768),
                                               kSampleRate, 100.0, 15000.0, 0.1);
        expectPeaks(peaks, {lowHz, highHz}, {0.9, 0.9}, 3.0e-4, 0.02);

        for (const float r : {0.0f, 1.0f})
        {
            EXPECT_LT(toDb(gainOf(FilterType::WShape, cutoffHz, r, lowHz)), -80.0) << "r " << r;
            EXPECT_LT(toDb(gainOf(FilterType::WShape, cutoffHz, r, highHz)), -80.0) << "r " << r;
        }
        // Between and outside the notches the W passes.
        EXPECT_NEAR(toDb(gainOf(FilterType::WShape, cutoffHz, 1.0f, cutoffHz)), 0.0, 0.5);
        EXPECT_NEAR(toDb(gainOf(FilterType::WShape, cutoffHz, 1.0f, cutoffHz / 4.0)), 0.0, 0.1);
    }
}

// Four band-passes at fc, 2·fc, 4·fc, 8·fc, weighted 1, 0.8, 0.6, 0.5 and scaled by 0.7.
TEST(MultiPeak, OctavePeaksFrequenciesAndWeights)
{
    const auto peaks = test::responsePeaks(impulseOf(FilterType::OctavePeaks, 500.0f, 1.0f, 32768),
                                           kSampleRate, 100.0, 20000.0, 0.1);
    expectPeaks(peaks, {500.0, 1000.0, 2000.0, 4000.0}, {0.7, 0.56, 0.42, 0.35}, 3.0e-4, 0.02);
}

// A band is computed only while its frequency is below 0.45·sampleRate; a skipped band adds
// nothing and leaves its SVF state untouched.
TEST(MultiPeak, OctavePeaksSkipsBandsAtAndAboveTheLimit)
{
    struct Case
    {
        float cutoffHz;
        double sampleRate;
        int computedBands;
    };
    const Case cases[]{
        {1000.0f, 48000.0, 4},  {2699.0f, 48000.0, 4},  {2700.0f, 48000.0, 3},  {4000.0f, 48000.0, 3},
        {5400.0f, 48000.0, 2},  {10800.0f, 48000.0, 1}, {21599.0f, 48000.0, 1}, {21600.0f, 48000.0, 0},
        {23000.0f, 48000.0, 0}, {4000.0f, 96000.0, 4},  {5400.0f, 96000.0, 3},
    };
    const std::vector<float> input = noise(500);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cutoffHz) + " Hz at " + std::to_string(c.sampleRate));
        FilterChannel channel = freshChannel(c.sampleRate);
        for (SVF& s : channel.svf)
            s = SVF{0.25f, -0.5f};
        bool allZero = true;
        for (const float x : input)
            allZero = allZero && channel.process(x, FilterType::OctavePeaks, c.cutoffHz, 0.5f, 1.0f) == 0.0f;
        for (int band = 0; band < FilterChannel::kNumSVFs; ++band)
        {
            const SVF& s = channel.svf[static_cast<std::size_t>(band)];
            const bool untouched = s.ic1eq == 0.25f && s.ic2eq == -0.5f;
            EXPECT_EQ(untouched, band >= c.computedBands) << "band " << band;
        }
        EXPECT_EQ(allZero, c.computedBands == 0);
    }
}

// Three notches at fc, 2·fc and 4·fc; frequencies beyond the limit sit at 0.45·sampleRate.
TEST(MultiPeak, OctaveNotchesFrequencies)
{
    struct Case
    {
        float cutoffHz;
        double notchesHz[3];
    };
    const Case cases[]{
        {250.0f, {250.0, 500.0, 1000.0}},
        {3000.0f, {3000.0, 6000.0, 12000.0}},
        {8000.0f, {8000.0, 16000.0, 21600.0}},
    };
    for (const Case& c : cases)
        for (const float r : {0.0f, 1.0f})
            for (const double notchHz : c.notchesHz)
                EXPECT_LT(toDb(gainOf(FilterType::OctaveNotches, c.cutoffHz, r, notchHz)), -80.0)
                    << c.cutoffHz << " Hz, r " << r << ", notch " << notchHz;
}

// ---------------------------------------------------------------------------------------------
// Phasers (types 39 to 41)

// n first-order all-passes (1 − s/ρi)/(1 + s/ρi) with ρi = 1.18^(i − (n − 1)/2), the feedback
// 0.92·r taken from the previous sample's chain output, mixed half and half with the input:
// H = 0.5·(1 + P/(1 − 0.92·r·z⁻¹·P)). At r = 0 it is the plain half-dry all-pass mix.
TEST(Phasers, MatchAllpassChainModel)
{
    struct Case
    {
        int type;
        int stages;
    };
    for (const Case c : {Case{39, 4}, Case{40, 8}, Case{41, 12}})
        for (const float r : {0.0f, 0.5f, 1.0f})
        {
            const auto h = impulseOf(c.type, 1000.0f, r, 65536); // the r = 1 loop rings for a while
            for (const double freqHz : {50.0, 300.0, 700.0, 1000.0, 1500.0, 2600.0, 6000.0, 15000.0})
            {
                const Complex s = analogS(freqHz, 1000.0);
                Complex chain = 1.0;
                for (int i = 0; i < c.stages; ++i)
                {
                    const double rho = std::pow(1.18, i - (c.stages - 1) / 2.0);
                    chain *= (1.0 - s / rho) / (1.0 + s / rho);
                }
                const Complex delay = std::polar(1.0, -test::kTwoPi * freqHz / kSampleRate);
                const double feedback = static_cast<double>(0.92f * r);
                const Complex expected = 0.5 * (1.0 + chain / (1.0 - feedback * delay * chain));
                EXPECT_NEAR(std::abs(test::responseAt(h, freqHz, kSampleRate)), std::abs(expected), 1.0e-4)
                    << "type " << c.type << ", r " << r << ", " << freqHz << " Hz";
            }
        }
}

// At r = 0 the mix 0.5·(1 + P) has a complete notch wherever the chain turns by an odd multiple
// of 180°: n/2 notches for n stages.
TEST(Phasers, NotchCountAtZeroResonance)
{
    for (const int stages : {4, 8, 12})
    {
        const int type = 39 + stages / 4 - 1;
        const auto h = impulseOf(type, 1000.0f, 0.0f, 16384);
        int notches = 0;
        double previous = 1.0, beforePrevious = 1.0;
        for (double f = 20.0; f < 21000.0; f *= std::exp2(1.0 / 192.0))
        {
            const double gain = std::abs(test::responseAt(h, f, kSampleRate));
            if (previous < beforePrevious && previous <= gain && previous < 0.1)
                ++notches;
            beforePrevious = previous;
            previous = gain;
        }
        EXPECT_EQ(notches, stages / 2) << stages << " stages";
    }
}

// ---------------------------------------------------------------------------------------------
// Combs (types 42 to 44)

// Impulse responses: echoes every D = sampleRate/fc samples. With a = 0.97·r, Comb + gives
// 0.5·(a^(m−1) + a^m) at m·D and Comb - the same with alternating signs; Comb Damped at r = 0
// spreads its one echo through the one-pole: 0.5·0.45·0.55^j at D + j.
TEST(Combs, ImpulseResponses)
{
    const auto feedbackEchoes = [](double sign, double a, int delay)
    {
        return [=](int n)
        {
            if (n == 0)
                return 0.5;
            if (n % delay != 0)
                return 0.0;
            const int m = n / delay;
            return 0.5 * std::pow(sign, m) * (std::pow(a, m - 1) + std::pow(a, m));
        };
    };
    const auto at = [](std::vector<std::pair<int, double>> taps)
    {
        return [=](int n)
        {
            for (const auto& [index, value] : taps)
                if (index == n)
                    return value;
            return 0.0;
        };
    };
    const auto dampedEcho = [](int n)
    {
        return n == 0 ? 0.5 : n < 100 ? 0.0 : 0.225 * std::pow(0.55, n - 100);
    };
    const double a = static_cast<double>(0.97f * 0.5f);
    const double b = static_cast<double>(0.97f);
    struct Case
    {
        int type;
        float cutoffHz;
        float r;
        std::function<double(int)> expected;
    };
    const Case cases[]{
        {42, 480.0f, 0.0f, at({{0, 0.5}, {100, 0.5}})},
        {43, 480.0f, 0.0f, at({{0, 0.5}, {100, -0.5}})},
        {42, 480.0f, 0.5f, feedbackEchoes(1.0, a, 100)},
        {43, 480.0f, 0.5f, feedbackEchoes(-1.0, a, 100)},
        {42, 2400.0f, 1.0f, feedbackEchoes(1.0, b, 20)},
        {42, 10.0f, 0.0f, at({{0, 0.5}, {4800, 0.5}})}, // the longest delay at 48 kHz
        {42, 5.0f, 0.0f, at({{0, 0.5}, {4800, 0.5}})},  // cutoffs below 10 Hz count as 10 Hz
        {42, static_cast<float>(48000.0 / 100.25), 0.0f,
         at({{0, 0.5}, {100, 0.5 * 0.75}, {101, 0.5 * 0.25}})},
        {44, 480.0f, 0.0f, dampedEcho},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.cutoffHz) + " Hz, r " +
                     std::to_string(c.r));
        const auto h = impulseOf(c.type, c.cutoffHz, c.r, 5000);
        for (std::size_t n = 0; n < h.size(); ++n)
            ASSERT_NEAR(h[n], c.expected(static_cast<int>(n)), 1.0e-5) << "sample " << n;
    }
}

// At 96 kHz the 10 Hz delay of 9600 samples fits the 16384-sample buffer.
TEST(Combs, LongestDelayAtHighSampleRate)
{
    FilterChannel channel = freshChannel(96000.0);
    for (int n = 0; n < 9601; ++n)
    {
        const float out = channel.process(n == 0 ? 1.0f : 0.0f, FilterType::CombPlus, 10.0f, 0.0f, 1.0f);
        const float expected = n == 0 || n == 9600 ? 0.5f : 0.0f;
        ASSERT_EQ(out, expected) << "sample " << n;
    }
}

// 0.5·(1 ± z⁻ᴰ)/(1 ∓ a·z⁻ᴰ): at r = 1 the peaks reach 1/(1 − 0.97) ≈ 33.3, on the harmonics
// of fc for Comb + and on the odd harmonics of fc/2 for Comb -, with complete nulls between.
TEST(Combs, PeaksAndNulls)
{
    const double peak = 1.0 / (1.0 - static_cast<double>(0.97f));
    struct Case
    {
        int type;
        double freqHz;
        double expectedGain;
    };
    const Case cases[]{
        {42, 480.0, peak}, {42, 960.0, peak}, {42, 240.0, 0.0}, {42, 720.0, 0.0},
        {43, 240.0, peak}, {43, 720.0, peak}, {43, 480.0, 0.0}, {43, 960.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gainOf(c.type, 480.0f, 1.0f, c.freqHz), c.expectedGain, 1.0e-3 * peak)
            << "type " << c.type << ", " << c.freqHz << " Hz";
}
} // namespace
} // namespace znt
