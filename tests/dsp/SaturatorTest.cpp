// The distortion curves: defining points, the stateful types (Tube, Presence, Bit Crush,
// Compressor, Warble) measured from outside, and the bounds of every curve.
#include "DSP/Saturator.h"
#include "DSP/FastMath.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace znt
{
namespace
{
using test::noise;
using test::sineGain;

constexpr double kSampleRate = 48000.0;

Saturator prepared(int channel = Saturator::kLeftChannel)
{
    Saturator s;
    s.prepare(kSampleRate, channel);
    return s;
}

struct CurvePoint
{
    int type;
    float driveDb;
    float input;
    float expected;
    float tolerance;
};

// First sample of a freshly prepared saturator; the expected values are worked out from
// each curve's definition (Tube and Presence from their zero state).
TEST(Saturator, CurvesPassThroughTheirDefiningPoints)
{
    using namespace DistortionType;
    const CurvePoint points[]{
        {SoftClip, 0.0f, 3.0f, 1.0f, 0.0f}, // the clipper reaches exactly 1 at 3
        {SoftClip, 0.0f, -3.0f, -1.0f, 0.0f},
        {SoftClip, 0.0f, 0.5f, 0.46581197f, 1e-6f},
        {SoftClip, 6.0206f, 1.5f, 1.0f, 1e-6f}, // gain 2
        {HardClip, 0.0f, 0.7f, 0.7f, 0.0f},
        {HardClip, 48.0f, 0.003f, 0.75356593f, 1e-5f}, // gain 251.19
        {HardClip, 48.0f, 0.005f, 1.0f, 0.0f},         // anything above ≈ 0.004 is full scale
        {HardClip, 48.0f, -0.005f, -1.0f, 0.0f},
        {Tube, 0.0f, 1.0f, 0.63212056f, 1e-6f},   // 1 − e^−1
        {Tube, 0.0f, -1.0f, -0.53814503f, 1e-6f}, // (1 − e^−1.4)/−1.4
        {Tube, 12.0f, 0.5f, 0.86337780f, 1e-5f},
        {Tube, 12.0f, -0.5f, -0.67027061f, 1e-5f},
        {Presence, 0.0f, 1.0f, 1.15354939f, 1e-5f}, // fastTanh(1) + 0.6·fastTanh(1 − c)
        {Presence, 12.0f, 0.5f, 1.32621237f, 1e-5f},
        {WaveWrap, 0.0f, 1.0f, -1.0f, 0.0f},
        {WaveWrap, 0.0f, 0.999f, 0.999f, 0.0f},
        {WaveWrap, 0.0f, -1.0f, -1.0f, 0.0f},
        {WaveWrap, 0.0f, 1.5f, -0.5f, 0.0f},
        {WaveWrap, 0.0f, -1.25f, 0.75f, 0.0f},
        {WaveWrap, 0.0f, 3.0f, -1.0f, 0.0f},
        {WaveWrap, 6.0206f, 1.25f, 0.5f, 1e-5f},
        {WaveShape, 0.0f, 1.0f, 1.0f, 1e-7f},
        {WaveShape, 0.0f, 2.0f, 0.0f, 1e-6f},
        {WaveShape, 0.0f, 0.5f, 0.70710678f, 1e-6f},
        {WaveShape, 0.0f, 3.0f, -1.0f, 1e-6f},
        {WaveShape, 0.0f, 20.5f, 0.0f, 1e-5f}, // limited to 20: sin(10π)
        {WaveShape, 0.0f, -25.0f, 0.0f, 1e-5f},
        {BitCrush, 0.0f, 0.3f, 0.29998779f, 1e-8f},  // 16 bits: nearest multiple of 2^−15
        {BitCrush, 18.0f, 0.1f, 0.09943689f, 1e-7f}, // 9.5 bits
        {BitCrush, 36.0f, 0.13f, 0.25f, 0.0f},       // 3 bits: steps of 0.25
        {BitCrush, 36.0f, 0.12f, 0.0f, 0.0f},
        {BitCrush, 36.0f, -0.13f, -0.25f, 0.0f},
        {BitCrush, 36.0f, 0.375f, 0.5f, 0.0f}, // halves away from zero
        {BitCrush, 36.0f, -0.375f, -0.5f, 0.0f},
        {BitCrush, 48.0f, 0.7f, 0.75f, 0.0f},
        {SquareShape, 36.0f, 0.5f, 0.95705798f, 1e-5f}, // fastTanh(0.75)^0.1
        {SquareShape, 18.0f, -0.4f, -0.89487219f, 1e-5f},
        {Cubic, 0.0f, 0.5f, 0.6875f, 0.0f},
        {Cubic, 0.0f, -0.5f, -0.6875f, 0.0f},
        {Cubic, 0.0f, 2.0f, 1.0f, 0.0f},
        {Cubic, 6.0206f, 0.25f, 0.6875f, 1e-5f},
    };
    for (const auto& p : points)
    {
        Saturator s = prepared();
        EXPECT_NEAR(s.process(p.input, p.type, p.driveDb), p.expected, p.tolerance)
            << "type " << p.type << " drive " << p.driveDb << " input " << p.input;
    }
}

TEST(Saturator, BypassAndUnknownTypesReturnTheInputBitForBit)
{
    const float inputs[]{0.0f, -0.0f, 0.25f, -7.5f, 1e-30f, std::numeric_limits<float>::quiet_NaN()};
    for (const int type : {0, 12, 99, -1})
    {
        Saturator s = prepared();
        for (const float x : inputs)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(s.process(x, type, 24.0f)),
                      std::bit_cast<std::uint32_t>(x))
                << "type " << type << " input " << x;
    }
}

TEST(Saturator, SquareShapeAtZeroDriveIsTheClipperAtOnePointFive)
{
    Saturator s = prepared();
    for (const float x : noise(256))
        EXPECT_EQ(s.process(4.0f * x, DistortionType::SquareShape, 0.0f), fastTanh(1.5f * 4.0f * x)) << x;
}

// A ramp of multiples of 0.25 passes the 3-bit quantiser unchanged, so each output names the
// sample at which it was taken.
TEST(Saturator, BitCrushHoldsTwentyFourSamplesAtFullAmount)
{
    for (const float driveDb : {36.0f, 48.0f})
    {
        Saturator s = prepared();
        std::vector<int> takenAt;
        float last = -1.0f;
        constexpr int kSamples = 24000;
        for (int n = 0; n < kSamples; ++n)
        {
            const float y = s.process(0.25f * static_cast<float>(n), DistortionType::BitCrush, driveDb);
            if (y != last)
            {
                EXPECT_EQ(y, 0.25f * static_cast<float>(n)) << "a new value is the input at that sample";
                takenAt.push_back(n);
                last = y;
            }
        }
        ASSERT_GE(takenAt.size(), 2u);
        EXPECT_EQ(takenAt[0], 0); // the clock starts full: the first sample is taken at once
        for (std::size_t k = 2; k < takenAt.size(); ++k)
            EXPECT_NEAR(takenAt[k] - takenAt[k - 1], 24, 1) << k;
        EXPECT_NEAR(static_cast<double>(takenAt.size()), kSamples / 24.0, 1.0);
    }
}

TEST(Saturator, BitCrushAtZeroDriveQuantisesEverySampleToSixteenBits)
{
    constexpr float kStep = 1.0f / 32768.0f;
    Saturator s = prepared();
    for (const float x : noise(2000))
    {
        const float y = s.process(x, DistortionType::BitCrush, 0.0f);
        EXPECT_LE(std::abs(y - x), 0.5f * kStep) << x;
        EXPECT_EQ(y / kStep, std::round(y / kStep)) << x;
    }
}

TEST(Saturator, CompressorOnSilenceKeepsItsEnvelopeAtZero)
{
    Saturator s = prepared();
    for (int n = 0; n < 4800; ++n)
        EXPECT_EQ(s.process(0.0f, DistortionType::Compressor, 24.0f), 0.0f);
    EXPECT_EQ(s.envelope, 0.0f);
    // Below the threshold the output is the clipper at 60 % of the drive: 10^(0.03·24).
    EXPECT_NEAR(s.process(0.001f, DistortionType::Compressor, 24.0f), 0.00524803f, 1e-7f);
}

// With a settled envelope (a constant input) the curve is 4:1 above 0 dB after the drive.
TEST(Saturator, CompressorStaticCurveIsFourToOneAboveZeroDecibels)
{
    const CurvePoint points[]{
        {DistortionType::Compressor, 0.0f, 0.5f, 0.46581197f, 1e-5f}, // below threshold
        {DistortionType::Compressor, 24.0f, 0.5f, 0.50950431f, 1e-4f},
        {DistortionType::Compressor, 24.0f, 0.1f, 0.35700778f, 1e-4f},
        {DistortionType::Compressor, 0.0f, 2.0f, 0.85054499f, 1e-4f},
        {DistortionType::Compressor, 12.0f, 0.02f, 0.04578887f, 1e-5f},
        {DistortionType::Compressor, 48.0f, 0.9f, 0.40368988f, 1e-4f},
    };
    for (const auto& p : points)
    {
        Saturator s = prepared();
        float y = 0.0f;
        for (int n = 0; n < 48000; ++n) // 400 attack time constants
            y = s.process(p.input, p.type, p.driveDb);
        EXPECT_NEAR(y, p.expected, p.tolerance) << "drive " << p.driveDb << " input " << p.input;
    }
}

TEST(Saturator, CompressorEnvelopeAttacksInThreeAndReleasesInHundredTwentyMilliseconds)
{
    Saturator s = prepared();
    for (int n = 0; n < 144; ++n) // 3 ms
        s.process(1.0f, DistortionType::Compressor, 0.0f);
    EXPECT_NEAR(s.envelope, 1.0 - std::exp(-1.0), 0.005);
    for (int n = 0; n < 48000; ++n)
        s.process(1.0f, DistortionType::Compressor, 0.0f);
    for (int n = 0; n < 5760; ++n) // 120 ms
        s.process(0.0f, DistortionType::Compressor, 0.0f);
    EXPECT_NEAR(s.envelope, std::exp(-1.0), 0.005);
}

TEST(Saturator, TubeBlocksDirectCurrent)
{
    Saturator s = prepared();
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n)
        y = s.process(0.5f, DistortionType::Tube, 12.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    // The asymmetric curve turns a sine into a DC offset before the blocker; after it the
    // mean over whole periods is gone.
    double sum = 0.0;
    constexpr int kPeriod = 480; // 100 Hz
    for (int n = 0; n < 100 * kPeriod; ++n)
    {
        const float x = 0.8f * static_cast<float>(std::sin(test::kTwoPi * n / kPeriod));
        const float v = s.process(x, DistortionType::Tube, 12.0f);
        if (n >= 90 * kPeriod)
            sum += v;
    }
    EXPECT_NEAR(sum / (10 * kPeriod), 0.0, 1e-3);
}

struct GainPoint
{
    int type;
    float driveDb;
    double freqHz;
    double gain;
};

// Small signals see the linear part of the curves: Tube's blocker (a high-pass at about
// 38 Hz) and Presence's √gain + 0.6·gain·(1 − low-pass at 2.5 kHz).
TEST(Saturator, SmallSignalGainOfTubeAndPresence)
{
    using namespace DistortionType;
    const GainPoint points[]{
        {Tube, 0.0f, 10.0, 0.25330},        {Tube, 0.0f, 38.2, 0.70802},
        {Tube, 0.0f, 100.0, 0.93621},       {Tube, 0.0f, 1000.0, 1.00177},
        {Presence, 0.0f, 50.0, 1.00026},    {Presence, 0.0f, 2500.0, 1.28073},
        {Presence, 0.0f, 15000.0, 1.49783}, {Presence, 12.0f, 50.0, 1.99648},
        {Presence, 12.0f, 2500.0, 3.17547}, {Presence, 12.0f, 15000.0, 3.97907},
    };
    constexpr float kAmplitude = 1e-4f;
    for (const auto& p : points)
    {
        Saturator s = prepared();
        const double gain = sineGain([&](float x) { return s.process(kAmplitude * x, p.type, p.driveDb); },
                                     p.freqHz, kSampleRate, 48000, 48000) /
                            kAmplitude;
        EXPECT_NEAR(gain, p.gain, 2e-3 * p.gain) << "type " << p.type << " at " << p.freqHz << " Hz";
    }
}

// The inverse of fastTanh on (−1, 1), by bisection.
double inverseFastTanh(double y)
{
    double lo = -3.0, hi = 3.0;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double t = mid * (27.0 + mid * mid) / (27.0 + 9.0 * mid * mid);
        (t < y ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Warble's delay at each sample: a ramp x = ε·n read D samples late gives ε·(n − D) before
// the clipper, which the test undoes.
std::vector<double> warbleDelays(Saturator& s, float driveDb, int count)
{
    const double outputGain = driveDb >= 36.0f ? 3.0 : 1.0 + 2.0 * driveDb / 36.0;
    const double slope = 1.5 / (outputGain * count); // stays where the clipper is well invertible
    std::vector<double> delays;
    for (int n = 0; n < count; ++n)
    {
        const float y = s.process(static_cast<float>(slope * n), DistortionType::Warble, driveDb);
        delays.push_back(n - inverseFastTanh(y) / (outputGain * slope));
    }
    return delays;
}

// First sample after `from` where the delay falls through `level`, interpolated.
double fallingCrossing(const std::vector<double>& d, double level, std::size_t from)
{
    for (std::size_t n = from + 1; n < d.size(); ++n)
        if (d[n - 1] >= level && d[n] < level)
            return static_cast<double>(n - 1) + (d[n - 1] - level) / (d[n - 1] - d[n]);
    return -1.0;
}

TEST(Saturator, WarbleSweepsItsDelayFromTwoSamplesByTheDepth)
{
    constexpr double kCycle = kSampleRate / 5.3; // samples per LFO cycle
    for (const auto& [driveDb, depth] : {std::pair{0.0f, 14.4}, std::pair{36.0f, 206.4}})
    {
        Saturator left = prepared(Saturator::kLeftChannel);
        Saturator right = prepared(Saturator::kRightChannel);
        const auto dL = warbleDelays(left, driveDb, 20000);
        const auto dR = warbleDelays(right, driveDb, 20000);

        const auto [lo, hi] = std::minmax_element(dL.begin() + 300, dL.end());
        EXPECT_NEAR(*lo, 2.0, 0.02 + 1e-4 * depth) << driveDb;
        EXPECT_NEAR(*hi, 2.0 + depth, 0.02 + 1e-4 * depth) << driveDb;

        // The sweep falls through its middle at phase 0.5: the left LFO starts at 0, the
        // right one a quarter cycle on.
        const double middle = 2.0 + 0.5 * depth;
        const double crossL = fallingCrossing(dL, middle, 300);
        const double crossR = fallingCrossing(dR, middle, 300);
        EXPECT_NEAR(crossL, 0.5 * kCycle - 1.0, 2.0) << driveDb;
        EXPECT_NEAR(crossL - crossR, 0.25 * kCycle, 2.0) << driveDb;
    }
}

TEST(Saturator, PrepareMovesOnlyTheRightWarblePhase)
{
    Saturator fresh;
    EXPECT_EQ(fresh.warblePhase, 0.0f);

    Saturator left = prepared(Saturator::kLeftChannel);
    Saturator right = prepared(Saturator::kRightChannel);
    EXPECT_EQ(left.warblePhase, 0.0f);
    EXPECT_EQ(right.warblePhase, 0.25f);

    left.warblePhase = 0.6f;
    right.warblePhase = 0.6f;
    left.crushPhase = 0.3f;
    left.envelope = 0.7f;
    left.prepare(44100.0, Saturator::kLeftChannel);
    right.prepare(44100.0, Saturator::kRightChannel);
    EXPECT_EQ(left.warblePhase, 0.6f);
    EXPECT_EQ(right.warblePhase, 0.25f);
    EXPECT_EQ(left.crushPhase, 1.0f);
    EXPECT_EQ(left.envelope, 0.0f);
    EXPECT_EQ(left.warbleDelay.buffer.size(), 2048u); // trunc(0.03·44100) + 12 = 1335
}

// Every curve but Tube and Bit Crush is bounded by construction; Tube's blocker can at
// most double the half-range of its shaper, (1 + 1/1.4)/2; Bit Crush stays within half a
// step of its input.
TEST(Saturator, EveryCurveStaysWithinItsBoundForLargeInputs)
{
    const auto input = noise(4096, 777u);
    for (int type = 1; type <= DistortionType::Last; ++type)
        for (const float driveDb : {0.0f, 24.0f, 48.0f})
            for (const float amplitude : {1.0f, 100.0f, 1e4f, 1e7f})
            {
                Saturator s = prepared();
                float bound = 1.0f + 1e-6f;
                if (type == DistortionType::Presence)
                    bound = 1.6f + 1e-6f;
                else if (type == DistortionType::Tube)
                    bound = 1.7143f;
                else if (type == DistortionType::BitCrush)
                    bound = amplitude * (1.0f + 1e-6f) + 0.125f;
                float peak = 0.0f;
                for (const float x : input)
                {
                    const float y = s.process(amplitude * x, type, driveDb);
                    ASSERT_TRUE(std::isfinite(y));
                    peak = std::max(peak, std::abs(y));
                    if (type == DistortionType::WaveWrap)
                    {
                        ASSERT_LT(y, 1.0f) << "fold range is [−1, 1), input " << amplitude * x;
                    }
                }
                EXPECT_LE(peak, bound)
                    << "type " << type << " drive " << driveDb << " amplitude " << amplitude;
            }
}
} // namespace
} // namespace znt
