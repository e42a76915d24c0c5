// EQ, modulated and lo-fi filter types 45 to 57: EQ curves against their analog prototypes,
// FM cutoff deviation, ring and AM carriers, the resampler's quantiser and hold clock, the
// elliptic zeros and the saturated band-pass.

#include "DSP/FilterChannel.h"
#include "FilterChannelMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace znt
{
namespace
{
using test::analogS;
using test::fitSine;
using test::freshChannel;
using test::gainOf;
using test::kMeasureSamples;
using test::kSettleSamples;
using test::noise;
using test::runThrough;
using test::sineGain;
using test::toDb;
using Complex = std::complex<double>;

constexpr double kSampleRate = test::kChannelTestRate;
constexpr double kPi = test::kTwoPi / 2.0;

double freqAtCoefficient(double cutoffHz, double factor)
{
    return std::atan(factor * std::tan(kPi * cutoffHz / kSampleRate)) * kSampleRate / kPi;
}

// ---------------------------------------------------------------------------------------------
// EQ types (45 to 48)

// Analog prototypes, with A = 10^(dB/40) and the Butterworth damping 1.4142.
Complex lowShelfModel(Complex s, double db)
{
    const double A = std::pow(10.0, db / 40.0);
    const Complex t = s * std::sqrt(A);
    return (t * t + 1.4142 * A * t + A * A) / (t * t + 1.4142 * t + 1.0);
}

Complex highShelfModel(Complex s, double db)
{
    const double A = std::pow(10.0, db / 40.0);
    const Complex t = s / std::sqrt(A);
    return (A * A * t * t + 1.4142 * A * t + 1.0) / (t * t + 1.4142 * t + 1.0);
}

Complex eqModel(int type, float r, Complex s)
{
    const double db = (r - 0.5) * 48.0;
    switch (type)
    {
    case FilterType::EqPeak:
    {
        const double A = std::pow(10.0, db / 40.0);
        return (s * s + A / 1.2 * s + 1.0) / (s * s + s / (1.2 * A) + 1.0);
    }
    case FilterType::EqLowShelf:
        return lowShelfModel(s, db);
    case FilterType::EqHighShelf:
        return highShelfModel(s, db);
    default:
        return lowShelfModel(s, -db / 2.0) * highShelfModel(s, db / 2.0);
    }
}

TEST(EqTypes, MatchAnalogPrototypes)
{
    for (const int type : {45, 46, 47, 48})
        for (const float r : {0.0f, 0.2f, 0.7f, 1.0f})
            for (const double freqHz : {30.0, 200.0, 600.0, 1000.0, 1600.0, 5000.0, 18000.0})
                EXPECT_NEAR(toDb(gainOf(type, 1000.0f, r, freqHz)),
                            toDb(std::abs(eqModel(type, r, analogS(freqHz, 1000.0)))), 0.01)
                    << "type " << type << ", r " << r << ", " << freqHz << " Hz";
}

// At r = 0.5 (0 dB) every EQ type hands the input through unchanged.
TEST(EqTypes, UnityAtCentreResonance)
{
    const std::vector<float> input = noise(4000);
    for (const int type : {45, 46, 47, 48})
    {
        FilterChannel channel = freshChannel();
        EXPECT_EQ(runThrough(channel, input, type, 700.0f, 0.5f), input) << "type " << type;
    }
}

// The resonance knob spans ±24 dB: the peak's full gain at fc, the shelves' on their plateau
// and half of it at the corner; the tilt turns ±12 dB about the cutoff.
TEST(EqTypes, KeyGains)
{
    struct Case
    {
        const char* what;
        int type;
        float cutoffHz;
        float r;
        double freqHz;
        double expectedDb;
        double toleranceDb;
    };
    const Case cases[]{
        {"peak boost", 45, 1000.0f, 1.0f, 1000.0, 24.0, 0.01},
        {"peak cut", 45, 1000.0f, 0.0f, 1000.0, -24.0, 0.01},
        {"peak, a quarter", 45, 3000.0f, 0.75f, 3000.0, 12.0, 0.01},
        {"low shelf plateau", 46, 2000.0f, 1.0f, 20.0, 24.0, 0.01},
        {"low shelf corner", 46, 2000.0f, 1.0f, 2000.0, 12.0, 0.01},
        {"low shelf cut plateau", 46, 2000.0f, 0.0f, 20.0, -24.0, 0.01},
        {"low shelf above", 46, 200.0f, 1.0f, 15000.0, 0.0, 0.01},
        {"high shelf plateau", 47, 200.0f, 1.0f, 18000.0, 24.0, 0.01},
        {"high shelf corner", 47, 200.0f, 0.0f, 200.0, -12.0, 0.01},
        {"high shelf below", 47, 2000.0f, 1.0f, 20.0, 0.0, 0.01},
        {"tilt low", 48, 1000.0f, 1.0f, 15.0, -12.0, 0.02},
        {"tilt centre", 48, 1000.0f, 1.0f, 1000.0, 0.0, 0.01},
        {"tilt high", 48, 1000.0f, 0.0f, 1000.0, 0.0, 0.01},
        {"tilt high end", 48, 300.0f, 1.0f, 20000.0, 12.0, 0.02},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toDb(gainOf(c.type, c.cutoffHz, c.r, c.freqHz)), c.expectedDb, c.toleranceDb) << c.what;
}

// A peak cut is the exact reciprocal of the boost of the same size.
TEST(EqTypes, PeakCutMirrorsBoost)
{
    for (const float boost : {0.6f, 0.85f, 1.0f})
        for (const double freqHz : {100.0, 700.0, 1000.0, 1400.0, 9000.0})
            EXPECT_NEAR(toDb(gainOf(45, 1000.0f, boost, freqHz)) +
                            toDb(gainOf(45, 1000.0f, 1.0f - boost, freqHz)),
                        0.0, 0.01)
                << "r " << boost << ", " << freqHz << " Hz";
}

// ---------------------------------------------------------------------------------------------
// FM Lowpass and FM Bandpass (49 and 50)

// With no input the cutoff multiplier is exactly 1: from the same state, FM Lowpass rings out
// exactly like Lowpass 12dB.
TEST(FmFilters, SilenceRunsLikeLowpass12)
{
    const std::vector<float> input = noise(1000);
    const std::vector<float> silence(3000, 0.0f);
    for (const float r : {0.0f, 0.8f})
    {
        FilterChannel plain = freshChannel();
        FilterChannel fm = freshChannel();
        runThrough(plain, input, FilterType::Lowpass12dB, 900.0f, r);
        runThrough(fm, input, FilterType::Lowpass12dB, 900.0f, r);
        const auto expected = runThrough(plain, silence, FilterType::Lowpass12dB, 900.0f, r);
        EXPECT_EQ(runThrough(fm, silence, FilterType::FmLowpass, 900.0f, r), expected) << "r " << r;
        EXPECT_NE(expected.back(), 0.0f); // it really was ringing
    }
}

// A sine riding on an offset c sees the filter at fc·2^(3·c), the deviation limited to six
// octaves either way and the result to 0.45·sampleRate. At that frequency the low-pass is 3 dB
// down (r = 0) and the normalised band-pass at unity. Where the sine stays within a limit the
// filter is time-invariant and the ripple may be large; elsewhere it must be small, since its
// own deviation only averages out to second order.
TEST(FmFilters, InputOffsetMovesCutoffThreeOctavesPerUnit)
{
    struct Case
    {
        float cutoffHz;
        float offset;
        float ripple;
        double effectiveHz;
    };
    const Case cases[]{
        {1000.0f, -3.0f, 0.9f, 1000.0 / 64.0}, {3200.0f, -2.5f, 0.4f, 50.0},
        {1000.0f, -1.0f, 1.0e-3f, 125.0},      {1000.0f, -1.0f / 3.0f, 1.0e-3f, 500.0},
        {1000.0f, 0.0f, 1.0e-3f, 1000.0},      {1000.0f, 1.0f, 1.0e-3f, 8000.0},
        {100.0f, 2.5f, 0.4f, 6400.0},          {1000.0f, 2.5f, 0.4f, 21600.0}, // 64 kHz, limited
        {1000.0f, 3.0f, 0.9f, 21600.0},
    };
    for (const int type : {FilterType::FmLowpass, FilterType::FmBandpass})
        for (const Case& c : cases)
        {
            FilterChannel channel = freshChannel();
            // Low-pass DC gain 1, band-pass DC gain 0: remove the offset's own output.
            const float dcOut = type == FilterType::FmLowpass ? c.offset : 0.0f;
            const double gain = sineGain(
                [&](float x)
                {
                    const float y = channel.process(c.offset + c.ripple * x, type, c.cutoffHz, 0.0f, 1.0f);
                    return (y - dcOut) / c.ripple;
                },
                c.effectiveHz, kSampleRate, kSettleSamples, kMeasureSamples);
            const double expectedDb = type == FilterType::FmLowpass ? toDb(std::sqrt(0.5)) : 0.0;
            EXPECT_NEAR(toDb(gain), expectedDb, 0.02) << "type " << type << ", offset " << c.offset;
        }
}

// ---------------------------------------------------------------------------------------------
// Ring Mod and AM Lowpass (51 and 52)

TEST(Carriers, RingModOfDcIsSineAtCutoff)
{
    struct Case
    {
        float r;
        double amplitude;
        double offset;
    };
    const Case cases[]{{0.0f, 1.0, 0.0}, {0.5f, 0.75, 0.25}, {1.0f, 0.5, 0.5}};
    for (const float cutoffHz : {440.0f, 5000.0f})
        for (const Case& c : cases)
        {
            FilterChannel channel = freshChannel();
            const auto out =
                runThrough(channel, std::vector<float>(4800, 1.0f), FilterType::RingMod, cutoffHz, c.r);
            const auto fit = fitSine(out, cutoffHz, kSampleRate);
            EXPECT_NEAR(fit.amplitude, c.amplitude, 1.0e-4) << cutoffHz << " Hz, r " << c.r;
            EXPECT_NEAR(fit.offset, c.offset, 1.0e-4) << cutoffHz << " Hz, r " << c.r;
            EXPECT_LT(fit.residualRms, 1.0e-4) << cutoffHz << " Hz, r " << c.r;
        }
}

// Ring modulation of a tone f0 by the carrier fc gives fc − f0 and fc + f0 at half amplitude
// each, and nothing at f0 itself.
TEST(Carriers, RingModSidebands)
{
    FilterChannel channel = freshChannel();
    std::vector<float> input;
    for (int n = 0; n < 48000; ++n)
        input.push_back(static_cast<float>(std::sin(test::kTwoPi * 300.0 * n / kSampleRate)));
    const auto out = runThrough(channel, input, FilterType::RingMod, 2000.0f, 0.0f);
    EXPECT_NEAR(fitSine(out, 1700.0, kSampleRate).amplitude, 0.5, 1.0e-3);
    EXPECT_NEAR(fitSine(out, 2300.0, kSampleRate).amplitude, 0.5, 1.0e-3);
    EXPECT_LT(fitSine(out, 300.0, kSampleRate).amplitude, 1.0e-3);
}

// AM Lowpass passes DC through its low-pass and then swings it between 0 and 1 at the cutoff.
TEST(Carriers, AmLowpassTremoloAtCutoff)
{
    for (const float cutoffHz : {200.0f, 3000.0f})
    {
        FilterChannel channel = freshChannel();
        const auto out =
            runThrough(channel, std::vector<float>(24000, 1.0f), FilterType::AmLowpass, cutoffHz, 0.0f);
        const std::vector<float> settled(out.begin() + 12000, out.end());
        const auto fit = fitSine(settled, cutoffHz, kSampleRate);
        EXPECT_NEAR(fit.amplitude, 0.5, 1.0e-4) << cutoffHz << " Hz";
        EXPECT_NEAR(fit.offset, 0.5, 1.0e-4) << cutoffHz << " Hz";
        EXPECT_LT(fit.residualRms, 1.0e-4) << cutoffHz << " Hz";
    }
}

// Ring Mod and AM Lowpass share one free-running carrier: a type change neither resets it nor,
// for types without a carrier, advances it.
TEST(Carriers, CarrierPhaseIsSharedAndSurvivesTypeChanges)
{
    const std::vector<float> input = noise(100);
    FilterChannel mixed = freshChannel();
    FilterChannel amOnly = freshChannel();
    runThrough(mixed, input, FilterType::RingMod, 1234.0f, 0.3f);
    runThrough(amOnly, input, FilterType::AmLowpass, 1234.0f, 0.3f);
    EXPECT_EQ(mixed.carrierPhase, amOnly.carrierPhase);
    EXPECT_NE(mixed.carrierPhase, 0.0f);

    const float before = mixed.carrierPhase;
    runThrough(mixed, input, FilterType::Lowpass12dB, 1234.0f, 0.3f);
    EXPECT_EQ(mixed.carrierPhase, before);

    runThrough(mixed, input, FilterType::AmLowpass, 1234.0f, 0.3f);
    runThrough(amOnly, input, FilterType::RingMod, 1234.0f, 0.3f);
    EXPECT_EQ(mixed.carrierPhase, amOnly.carrierPhase);
}

// ---------------------------------------------------------------------------------------------
// Resample and Resample LP (53 and 54)

// The first sample after prepare refreshes the hold. Bits run continuously from 16 (r = 0) to 2
// (r = 1); the step is 2/2^bits and halves round away from zero.
TEST(Resample, Quantisation)
{
    struct Case
    {
        float r;
        float input;
        float expected;
    };
    const float step16 = 1.0f / 32768.0f;
    const Case cases[]{
        {1.0f, 0.3f, 0.5f},
        {1.0f, -0.2f, 0.0f},
        {1.0f, 0.25f, 0.5f}, // a half: away from zero
        {1.0f, -0.25f, -0.5f},
        {1.0f, 0.2499f, 0.0f},
        {1.0f, 0.75f, 1.0f},
        {1.0f, -1.0f, -1.0f},
        {1.0f, 3.0f, 3.0f}, // beyond full scale the grid goes on
        {0.5f, 0.3f, 77.0f / 256.0f},
        {0.5f, -0.3f, -77.0f / 256.0f},
        {0.0f, 0.1f, 3277.0f * step16},
        {0.0f, 0.5f * step16, step16},
        {0.0f, -0.5f * step16, -step16},
        {0.0f, 0.49f * step16, 0.0f},
        {0.0f, 0.49999997f * step16, 0.0f}, // just below a half: adding 0.5 would round up to 1
        {0.25f, 0.3f, static_cast<float>(869.0 * std::exp2(-11.5))}, // 12.5 bits: step 2^−11.5
    };
    for (const Case& c : cases)
    {
        FilterChannel channel = freshChannel();
        EXPECT_FLOAT_EQ(channel.process(c.input, FilterType::Resample, 1000.0f, c.r, 1.0f), c.expected)
            << "r " << c.r << ", input " << c.input;
    }
}

// The hold clock runs at twice the cutoff: count the refreshes of a ramp.
TEST(Resample, HoldClockRate)
{
    struct Case
    {
        float cutoffHz;
        double sampleRate;
        int samples;
    };
    const Case cases[]{
        {100.0f, 48000.0, 24000},  {1000.0f, 48000.0, 24000}, {7000.0f, 48000.0, 24000},
        {21600.0f, 48000.0, 1000}, {30000.0f, 48000.0, 1000}, {1000.0f, 96000.0, 24000},
        {5.0f, 48000.0, 24000}, // 10 Hz: 20 refreshes a second
    };
    for (const Case& c : cases)
    {
        FilterChannel channel = freshChannel(c.sampleRate);
        int refreshes = 0;
        float previous = std::nanf("");
        for (int n = 0; n < c.samples; ++n)
        {
            const float ramp = -1.0f + 2.0f * static_cast<float>(n) / static_cast<float>(c.samples);
            const float out = channel.process(ramp, FilterType::Resample, c.cutoffHz, 0.0f, 1.0f);
            refreshes += out != previous ? 1 : 0;
            previous = out;
        }
        const double limitedHz = std::clamp(static_cast<double>(c.cutoffHz), 10.0, 0.45 * c.sampleRate);
        const double expected = 1.0 + c.samples * 2.0 * limitedHz / c.sampleRate;
        EXPECT_NEAR(refreshes, expected, 1.0) << c.cutoffHz << " Hz at " << c.sampleRate;
    }
}

// Resample LP is Lowpass 12dB run on the held signal. Inputs on the 16-bit grid pass Resample
// at r = 0 unchanged, so Resample feeding Lowpass 12dB must give the same samples.
TEST(Resample, LowpassFiltersTheHeldSignal)
{
    std::vector<float> input = noise(6000);
    for (float& x : input)
        x = std::round(x * 32768.0f) / 32768.0f;
    for (const float cutoffHz : {300.0f, 4000.0f})
    {
        FilterChannel held = freshChannel();
        FilterChannel lowpass = freshChannel();
        FilterChannel combined = freshChannel();
        for (const float x : input)
        {
            const float h = held.process(x, FilterType::Resample, cutoffHz, 0.0f, 1.0f);
            ASSERT_EQ(combined.process(x, FilterType::ResampleLp, cutoffHz, 0.0f, 1.0f),
                      lowpass.process(h, FilterType::Lowpass12dB, cutoffHz, 0.0f, 1.0f));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Elliptic LP and HP (55 and 56)

// Section A (k = 1.6) and section B (k = 0.4 − 0.388·r), each with a zero placed by mixing its
// low-pass and high-pass: LP (1 + s²/2.3²)(1 + s²/1.3²), HP (s² + 1/2.3²)(s² + 1/1.3²).
Complex ellipticModel(bool highpass, float r, Complex s)
{
    const double kB = static_cast<double>(0.4f - 0.388f * r);
    const double a = 1.0 / (2.3 * 2.3), b = 1.0 / (1.3 * 1.3);
    const Complex s2 = s * s;
    const Complex numerator = highpass ? (s2 + a) * (s2 + b) : (1.0 + a * s2) * (1.0 + b * s2);
    return numerator / ((s2 + 1.6 * s + 1.0) * (s2 + kB * s + 1.0));
}

TEST(Elliptic, MatchesTwoSectionModel)
{
    for (const int type : {55, 56})
        for (const float r : {0.0f, 0.5f, 1.0f})
            for (const double freqHz : {40.0, 300.0, 800.0, 1000.0, 1200.0, 2000.0, 6000.0, 19000.0})
            {
                const double expectedDb =
                    toDb(std::abs(ellipticModel(type == 56, r, analogS(freqHz, 1000.0))));
                const double toleranceDb = expectedDb > -60.0 ? 0.01 : 0.1;
                EXPECT_NEAR(toDb(gainOf(type, 1000.0f, r, freqHz)), expectedDb, toleranceDb)
                    << "type " << type << ", r " << r << ", " << freqHz << " Hz";
            }
}

TEST(Elliptic, UnityPassbandAndNulls)
{
    for (const float cutoffHz : {300.0f, 2000.0f})
        for (const float r : {0.0f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(cutoffHz) + " Hz, r " + std::to_string(r));
            EXPECT_NEAR(toDb(gainOf(55, cutoffHz, r, cutoffHz / 100.0)), 0.0, 0.01);
            EXPECT_NEAR(toDb(gainOf(56, cutoffHz, r, 21000.0)), 0.0, 0.02);
            for (const double factor : {2.3, 1.3})
            {
                EXPECT_LT(toDb(gainOf(55, cutoffHz, r, freqAtCoefficient(cutoffHz, factor))), -80.0)
                    << factor;
                EXPECT_LT(toDb(gainOf(56, cutoffHz, r, freqAtCoefficient(cutoffHz, 1.0 / factor))), -80.0)
                    << factor;
            }
        }
}

// ---------------------------------------------------------------------------------------------
// Saturated BP (57)

// Small signals: a normalised band-pass between the input gain 2 and the output gain 0.8,
// 1.6 at the centre for every resonance.
TEST(SaturatedBandpass, SmallSignalCentreGain)
{
    for (const float r : {0.0f, 0.5f, 0.9f})
    {
        FilterChannel channel = freshChannel();
        const double gain =
            sineGain([&](float x) { return channel.process(1.0e-3f * x, 57, 1000.0f, r, 1.0f) / 1.0e-3f; },
                     1000.0, kSampleRate, kSettleSamples, kMeasureSamples);
        EXPECT_NEAR(toDb(gain), toDb(1.6), 0.01) << "r " << r;
    }
}

// Any input, however large, leaves the output bounded: the input clipper limits it to ±1 and
// the band-pass state is clipped to ±2.
TEST(SaturatedBandpass, BoundedUnderHugeInput)
{
    const std::vector<float> shape = noise(48000);
    for (const float cutoffHz : {10.0f, 200.0f, 3000.0f, 21600.0f})
        for (const float r : {0.0f, 1.0f})
            for (const float scale : {1.0e3f, 1.0e6f, 3.0e38f})
            {
                FilterChannel channel = freshChannel();
                float peak = 0.0f;
                for (std::size_t n = 0; n < shape.size(); ++n)
                {
                    // noise, then a square wave at the cutoff
                    const float square =
                        std::fmod(static_cast<float>(n) * cutoffHz / 48000.0f, 1.0f) < 0.5f ? 1.0f : -1.0f;
                    const float x = scale * (n < shape.size() / 2 ? shape[n] : square);
                    peak = std::max(peak, std::fabs(channel.process(x, 57, cutoffHz, r, 1.0f)));
                }
                EXPECT_LT(peak, 2.0f) << cutoffHz << " Hz, r " << r << ", scale " << scale;
            }
}
} // namespace
} // namespace znt
