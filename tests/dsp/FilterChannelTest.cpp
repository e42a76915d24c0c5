// The filter channel: responses of the classic types against their prototypes, the entry
// limits, the runaway guard, shared state across types, prepare and the cached coefficient.
#include "DSP/FilterChannel.h"
#include "DSP/FastMath.h"
#include "DSP/OnePole.h"
#include "DSP/SVF.h"
#include "FilterChannelMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace znt
{
namespace
{
using test::noise;
using test::sineGain;
using test::stateOf;
using test::toDb;

constexpr double kSampleRate = 48000.0;
constexpr float kCutoffHz = 1000.0f;
constexpr int kSettleSamples = 48000; // 1 s: even the r = 1 sections (k = 0.012) have decayed
constexpr int kMeasureSamples = 24000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Drive is 1.0, below the level at which saturation starts, so the channel stays linear and a
// ratio of sine levels is a meaningful gain. A new channel per call keeps one measurement's
// ringing out of the next.
double channelGain(int type, float resonance, double freqHz, float cutoffHz = kCutoffHz,
                   double sampleRate = kSampleRate)
{
    FilterChannel channel;
    channel.prepare(sampleRate);
    return sineGain([&](float x) { return channel.process(x, type, cutoffHz, resonance, 1.0f); }, freqHz,
                    sampleRate, kSettleSamples, kMeasureSamples);
}

double channelGainDb(int type, float resonance, double freqHz, float cutoffHz = kCutoffHz)
{
    return toDb(channelGain(type, resonance, freqHz, cutoffHz));
}

// Output of a freshly prepared channel for a whole input sequence.
std::vector<float> run(const std::vector<float>& input, int type, float cutoffHz, float resonance,
                       float drive, double sampleRate = kSampleRate)
{
    // Two runs differ just in the arguments passed, because no state survives from an earlier
    // call. The tests below rely on this when they compare whole output sequences.
    FilterChannel channel;
    channel.prepare(sampleRate);
    std::vector<float> out;
    out.reserve(input.size());
    for (const float x : input)
        out.push_back(channel.process(x, type, cutoffHz, resonance, drive));
    return out;
}

// Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different, and a
// NaN equals an identical NaN, which float equality would reject.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    bits.reserve(values.size());
    for (const float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

void makeDirty(FilterChannel& channel)
{
    for (SVF& s : channel.svf)
    {
        s.ic1eq = 0.3f;
        s.ic2eq = -0.7f;
    }
    channel.stage.fill(0.25f);
    channel.ladder.fill(-0.5f);
    std::fill(channel.comb.buffer.begin(), channel.comb.buffer.end(), 0.125f);
    channel.comb.writePos = 5;
    channel.combDamp = 0.1f;
    channel.phaserFeedback = 0.2f;
    channel.carrierPhase = 0.6f;
    channel.holdPhase = 0.3f;
    channel.heldSample = 0.4f;
}

// Baseline for the reset tests. The rate should match the channel under test, since prepare sizes
// the comb buffer from it.
std::vector<float> freshState(double sampleRate = kSampleRate)
{
    FilterChannel channel;
    channel.prepare(sampleRate);
    return stateOf(channel);
}

// ---------------------------------------------------------------------------------------------
// Analog prototypes of types 1 to 20. Each type is a cascade of sections, all at the cutoff;
// the digital filter is their bilinear transform, so its response at f is the prototype's at
// s = j·tan(π·f/fs)/tan(π·fc/fs). Damping k(r) = k0 − span·r is evaluated in float.

enum class Kind
{
    Lp1,     // 1/(1 + s)
    Hp1,     // s/(1 + s)
    Lp2,     // 1/(s² + ks + 1)
    Hp2,     // s²/(s² + ks + 1)
    BpNorm,  // ks/(s² + ks + 1)
    Notch,   // (s² + 1)/(s² + ks + 1)
    Allpass, // (s² − ks + 1)/(s² + ks + 1)
    Bp6,     // 2s/(1 + s)²
    Peak     // 1 + (0.5 + 4r)·ks/(s² + ks + 1)
};

// The zero defaults serve two cases. Lp1, Hp1 and Bp6 do not use the damping at all, and a
// second-order section with span 0 keeps a fixed damping, so resonance leaves it alone.
struct Section
{
    Kind kind;
    float k0 = 0.0f;
    float span = 0.0f;
};

struct Prototype
{
    int type;
    std::vector<Section> sections;
};

const std::vector<Prototype>& prototypes()
{
    // In the multi-section lowpass and highpass rows just the last section, the one with the least
    // damping, has a span. The lowpass, highpass, bandpass, peak and allpass spans bring k down to
    // 0.012 at r = 1, for example 0.7654 - 0.7534 in type 4; the notches stop at 2.0 - 1.93 =
    // 0.07. The table is built on the first call, and the returned reference stays valid until the
    // program ends.
    static const std::vector<Prototype> table{
        {1, {{Kind::Lp1}}},
        {2, {{Kind::Lp2, 1.4142f, 1.4022f}}},
        {3, {{Kind::Lp1}, {Kind::Lp2, 1.0f, 0.988f}}},
        {4, {{Kind::Lp2, 1.8478f}, {Kind::Lp2, 0.7654f, 0.7534f}}},
        {5, {{Kind::Lp2, 1.9319f}, {Kind::Lp2, 1.4142f}, {Kind::Lp2, 0.5176f, 0.5056f}}},
        {6,
         {{Kind::Lp2, 1.9616f}, {Kind::Lp2, 1.6629f}, {Kind::Lp2, 1.1111f}, {Kind::Lp2, 0.3902f, 0.3782f}}},
        {7, {{Kind::Hp1}}},
        {8, {{Kind::Hp2, 1.4142f, 1.4022f}}},
        {9, {{Kind::Hp1}, {Kind::Hp2, 1.0f, 0.988f}}},
        {10, {{Kind::Hp2, 1.8478f}, {Kind::Hp2, 0.7654f, 0.7534f}}},
        {11, {{Kind::Hp2, 1.9319f}, {Kind::Hp2, 1.4142f}, {Kind::Hp2, 0.5176f, 0.5056f}}},
        {12,
         {{Kind::Hp2, 1.9616f}, {Kind::Hp2, 1.6629f}, {Kind::Hp2, 1.1111f}, {Kind::Hp2, 0.3902f, 0.3782f}}},
        {13, {{Kind::Bp6}}},
        {14, {{Kind::BpNorm, 1.4142f, 1.4022f}}},
        {15, {{Kind::BpNorm, 1.4142f, 1.4022f}, {Kind::BpNorm, 1.4142f, 1.4022f}}},
        {16, {{Kind::Peak, 1.0f, 0.988f}}},
        {17, {{Kind::Notch, 2.0f, 1.93f}}},
        {18, {{Kind::Notch, 2.0f, 1.93f}, {Kind::Notch, 2.0f, 1.93f}}},
        {19, {{Kind::Allpass, 1.4142f, 1.4022f}}},
        {20, {{Kind::Allpass, 1.4142f, 1.4022f}, {Kind::Allpass, 1.4142f, 1.4022f}}},
    };
    return table;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Prototype. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Prototype& prototype, std::ostream* os)
{
    *os << "type " << prototype.type;
}

// Evaluates one section at a point s on the imaginary axis. At the cutoff s = j, so s² + 1
// vanishes and the denominator is just jk: a second-order lowpass then has gain 1/k and a
// normalised bandpass gain 1.
std::complex<double> sectionResponse(const Section& section, float r, std::complex<double> s)
{
    // The subtraction happens in float and is widened afterwards. Near r = 1 the result is tiny,
    // so a rounding error in k matters relatively more there, and computing it in double would
    // give a slightly different k.
    const double k = static_cast<double>(section.k0 - section.span * r);
    const std::complex<double> denominator = s * s + k * s + 1.0;
    switch (section.kind)
    {
    case Kind::Lp1:
        return 1.0 / (1.0 + s);
    case Kind::Hp1:
        return s / (1.0 + s);
    case Kind::Lp2:
        return 1.0 / denominator;
    case Kind::Hp2:
        return s * s / denominator;
    case Kind::BpNorm:
        return k * s / denominator;
    case Kind::Notch:
        return (s * s + 1.0) / denominator;
    case Kind::Allpass:
        return (s * s - k * s + 1.0) / denominator;
    case Kind::Bp6:
        // The factor 2 normalises the centre: at s = j this is 2j/(1 + j)² = 2j/2j = 1.
        return 2.0 * s / ((1.0 + s) * (1.0 + s));
    case Kind::Peak:
        // At s = j the bandpass term equals 1, so the gain there is 1.5 + 4r, which runs from 1.5
        // at r = 0 to 5.5 at r = 1.
        return 1.0 + static_cast<double>(0.5f + 4.0f * r) * k * s / denominator;
    }
    return 0.0;
}

// The complex responses are multiplied before the magnitude is taken, because the sections run in
// series and share one cutoff.
double expectedGain(const Prototype& prototype, float r, double freqHz, double cutoffHz = kCutoffHz,
                    double sampleRate = kSampleRate)
{
    const double pi = test::kTwoPi / 2.0;
    // Both tangents are needed: the division makes omega exactly 1 at the cutoff, while other
    // frequencies are warped. At 48 kHz with a 1 kHz cutoff, 8 kHz maps to about 0.5774/0.0655 =
    // 8.81 rather than 8.
    const double omega = std::tan(pi * freqHz / sampleRate) / std::tan(pi * cutoffHz / sampleRate);
    const std::complex<double> s(0.0, omega);
    std::complex<double> h = 1.0;
    for (const Section& section : prototype.sections)
        h *= sectionResponse(section, r, s);
    return std::abs(h);
}

class FilterResponse : public ::testing::TestWithParam<Prototype>
{
};

// The measured magnitude of every type equals the bilinear transform of its analog prototype,
// across the pass band, the cutoff region and the stop band, and across resonance.
TEST_P(FilterResponse, MatchesBilinearTransformOfPrototype)
{
    const Prototype& prototype = GetParam();
    for (const float r : {0.0f, 0.4f, 1.0f})
    {
        for (const double freqHz : {125.0, 250.0, 500.0, 800.0, 1000.0, 1250.0, 2000.0, 4000.0, 8000.0})
        {
            // A notch has an expected gain of zero at 1000 Hz, where s² + 1 is 0; IsDeepAtCutoff
            // puts an upper bound on the measured value there.
            const double expectedDb = toDb(expectedGain(prototype, r, freqHz));
            // Type 12 at 125 Hz, for instance, lies three octaves below the cutoff at 48 dB per
            // octave, about -144 dB, and is skipped.
            if (expectedDb < -100.0) // below what a float filter resolves
                continue;
            // The tolerance is ten times wider from -60 dB down, where rounding noise is a larger
            // share of the small output.
            const double toleranceDb = expectedDb > -60.0 ? 0.005 : 0.05;
            EXPECT_NEAR(channelGainDb(prototype.type, r, freqHz), expectedDb, toleranceDb)
                << "type " << prototype.type << ", r " << r << ", " << freqHz << " Hz";
        }
    }
}

// The generator yields names such as Type12. GoogleTest requires them to be unique and made of
// letters, digits or underscores, so a second row with the same type number in the table would
// break the suite.
INSTANTIATE_TEST_SUITE_P(Types1To20, FilterResponse, ::testing::ValuesIn(prototypes()),
                         [](const ::testing::TestParamInfo<Prototype>& param)
                         { return "Type" + std::to_string(param.param.type); });

struct KeyGain
{
    const char* what;
    int type;
    float resonance;
    double freqHz;
    double expectedDb;
};

// Hand-derived gains at the cutoff (1 kHz), independent of the prototype table above.
TEST(FilterResponseAtCutoff, MatchesDesignValues)
{
    // A Butterworth filter of any order is at 1/√2, about -3.01 dB, at its cutoff. The type 6
    // dampings confirm it: 1.9616 · 1.6629 · 1.1111 · 0.3902 is about 1.4142, and the gain is the
    // inverse of that product.
    const double butterworthDb = toDb(std::sqrt(0.5));
    // With r = 1 the last damping becomes 0.012. Type 2 then peaks at 1/0.012 = 83.3, about 38.4
    // dB, while the three fixed sections of type 12 hold its peak to about 23.0, or 27.2 dB.
    const KeyGain cases[]{
        {"Lowpass 6dB", 1, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 12dB", 2, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 18dB (Butterworth order 3)", 3, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 24dB", 4, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 36dB", 5, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 48dB", 6, 0.0f, 1000.0, butterworthDb},
        {"Highpass 6dB", 7, 0.0f, 1000.0, butterworthDb},
        {"Highpass 12dB", 8, 0.0f, 1000.0, butterworthDb},
        {"Highpass 18dB", 9, 0.0f, 1000.0, butterworthDb},
        {"Highpass 24dB", 10, 0.0f, 1000.0, butterworthDb},
        {"Highpass 36dB", 11, 0.0f, 1000.0, butterworthDb},
        {"Highpass 48dB", 12, 0.0f, 1000.0, butterworthDb},
        {"Lowpass 12dB, r = 1: Q = 1/0.012", 2, 1.0f, 1000.0, toDb(1.0 / 0.012)},
        {"Highpass 48dB, r = 1", 12, 1.0f, 1000.0, toDb(1.0 / (1.9616 * 1.6629 * 1.1111 * 0.012))},
        {"Bandpass 6dB at centre", 13, 0.0f, 1000.0, 0.0},
        {"Bandpass 12dB at centre", 14, 0.0f, 1000.0, 0.0},
        {"Bandpass 12dB at centre, r = 1", 14, 1.0f, 1000.0, 0.0},
        {"Bandpass 24dB at centre", 15, 0.5f, 1000.0, 0.0},
        {"Peak, r = 0: 1 + 0.5", 16, 0.0f, 1000.0, toDb(1.5)},
        {"Peak, r = 1: 1 + 4.5", 16, 1.0f, 1000.0, toDb(5.5)},
        {"Allpass 24dB at centre", 20, 1.0f, 1000.0, 0.0},
    };
    for (const KeyGain& c : cases)
        EXPECT_NEAR(channelGainDb(c.type, c.resonance, c.freqHz), c.expectedDb, 0.01) << c.what;
}

struct Slope
{
    int type;
    float cutoffHz;
    double lowerHz; // the octave measured is lowerHz to 2·lowerHz
    double dbPerOctave;
};

// Far in the stop band every slope type falls at 6 dB per octave per pole.
TEST(FilterResponseStopband, SlopePerOctave)
{
    // Lowpass cutoffs sit at 100 Hz so the measured octave stays far below Nyquist, where the
    // bilinear transform would steepen the slope. Steep types are measured closer to the cutoff to
    // keep the output above float noise: type 6 is already near -96 dB at 400 Hz, and one more
    // octave would reach about -144 dB.
    const Slope cases[]{
        {1, 100.0f, 800.0, -6.0},   {2, 100.0f, 400.0, -12.0},  {3, 100.0f, 400.0, -18.0},
        {4, 100.0f, 400.0, -24.0},  {5, 100.0f, 200.0, -36.0},  {6, 100.0f, 200.0, -48.0},
        {7, 2000.0f, 125.0, 6.0},   {8, 2000.0f, 250.0, 12.0},  {9, 2000.0f, 250.0, 18.0},
        {10, 2000.0f, 250.0, 24.0}, {11, 2000.0f, 500.0, 36.0}, {12, 2000.0f, 500.0, 48.0},
    };
    for (const Slope& c : cases)
    {
        const double lower = channelGainDb(c.type, 0.0f, c.lowerHz, c.cutoffHz);
        const double upper = channelGainDb(c.type, 0.0f, 2.0 * c.lowerHz, c.cutoffHz);
        // Subtracting the lower from the upper frequency gives lowpass types a negative slope and
        // highpass types a positive one, matching the signs in the table.
        EXPECT_NEAR(upper - lower, c.dbPerOctave, 0.3) << "type " << c.type;
    }
}

// The zero at s = j does not depend on k, so the depth must hold at both ends of the resonance
// range. The test sets a bound instead of an exact value because rounding decides how much of the
// sine remains.
TEST(FilterResponseNotch, IsDeepAtCutoff)
{
    for (const int type : {17, 18})
        for (const float r : {0.0f, 1.0f})
            EXPECT_LT(channelGainDb(type, r, 1000.0), -90.0) << "type " << type << ", r " << r;
}

// On the imaginary axis the numerator (1 - ω²) - jkω is the complex conjugate of the denominator,
// so the magnitude is 1 for any frequency and resonance.
TEST(FilterResponseAllpass, IsFlat)
{
    for (const int type : {19, 20})
        for (const float r : {0.0f, 0.5f, 1.0f})
            for (const double freqHz : {20.0, 200.0, 700.0, 1000.0, 1400.0, 5000.0, 20000.0})
                EXPECT_NEAR(channelGainDb(type, r, freqHz), 0.0, 0.01)
                    << "type " << type << ", r " << r << ", " << freqHz << " Hz";
}

// ---------------------------------------------------------------------------------------------
// Entry sequence

TEST(FilterChannelEntry, BypassReturnsInputBitForBit)
{
    FilterChannel channel;
    channel.prepare(kSampleRate);
    // Non-default state makes a clear visible; on a freshly prepared channel a reset would leave
    // nothing to detect.
    makeDirty(channel);
    const std::vector<float> stateBefore = stateOf(channel);

    // The last value is a NaN with its own payload, which would reveal a bypass that replaces one
    // NaN with another.
    const float inputs[]{0.5f, -0.0f, 3.0e4f, std::numeric_limits<float>::denorm_min(),
                         kInf, -kInf, kNaN,   std::bit_cast<float>(0x7fc12345u)};
    // Drive 8 would saturate the other types, so equal bits here show that bypass returns before
    // the drive stage as well. The comparison uses bits because NaN is unequal to itself and -0.0f
    // equals 0.0f as floats.
    for (const float input : inputs)
        for (const float drive : {1.0f, 8.0f})
            EXPECT_EQ(std::bit_cast<std::uint32_t>(
                          channel.process(input, FilterType::Bypass, 5000.0f, 1.0f, drive)),
                      std::bit_cast<std::uint32_t>(input));

    // Bypass runs no guard, so even a non-finite input leaves the state alone.
    EXPECT_EQ(stateOf(channel), stateBefore);
}

// Shared by the entry test and the guard test; the cutoff and resonance are the same for all rows
// and are passed at the call.
struct Passthrough
{
    int type;
    float input;
    float drive;
    float expected;
};

// Types beyond the list pass the driven input: soft-clipped when drive > 1.001, exactly ±1
// once input·drive reaches ±3.
TEST(FilterChannelEntry, TypeBeyondListPassesDrivenInput)
{
    // Rows that reach ±3 expect exact values: 0.75 · 4 = 3 and 1.5 · 2 = 3 give 1. In the last row
    // the product is -25000, yet the result is -1 and not 0, so the runaway guard judges the
    // output after clipping, not the driven input.
    const Passthrough cases[]{
        {58, 0.9f, 1.0f, 0.9f},
        {58, 0.9f, 1.001f, 0.9f}, // the threshold itself does not drive
        {58, 5.0f, 1.0f, 5.0f},
        {59, 0.9f, 1.0011f, fastTanh(0.9f * 1.0011f)},
        {100, 0.25f, 2.0f, fastTanh(0.5f)},
        {1000, 0.75f, 4.0f, 1.0f},
        {INT_MAX, -0.75f, 4.0f, -1.0f},
        {58, 1.5f, 2.0f, 1.0f},
        {58, -100.0f, 250.0f, -1.0f},
    };
    for (const Passthrough& c : cases)
    {
        FilterChannel channel;
        channel.prepare(kSampleRate);
        EXPECT_EQ(channel.process(c.input, c.type, 1000.0f, 0.5f, c.drive), c.expected)
            << "type " << c.type << ", input " << c.input << ", drive " << c.drive;
    }
    // Keeps the 1.0011 row meaningful: if the curve returned 0.9 unchanged, that row would also
    // pass with no drive applied.
    EXPECT_NE(fastTanh(0.9f * 1.0011f), 0.9f);
}

TEST(FilterChannelEntry, DriveAtThresholdLeavesFilterInputUnsaturated)
{
    // Doubling the noise pushes it further into the curved part of the saturator, which makes an
    // engaged drive easier to see.
    std::vector<float> input = noise(2000);
    for (float& x : input)
        x *= 2.0f;
    for (const int type : {2, 13, 16})
    {
        const auto plain = bitsOf(run(input, type, 800.0f, 0.3f, 1.0f));
        // Bit equality at 1.001 shows that the input is not even multiplied by the drive at the
        // threshold.
        EXPECT_EQ(bitsOf(run(input, type, 800.0f, 0.3f, 1.001f)), plain) << "type " << type;
        EXPECT_NE(bitsOf(run(input, type, 800.0f, 0.3f, 1.0011f)), plain) << "type " << type;
    }
}

// Cutoffs outside [10 Hz, 0.45·fs] run exactly as the limit they exceed, for every type.
TEST(FilterChannelEntry, CutoffIsLimited)
{
    const std::vector<float> input = noise(3000);
    for (int type = 1; type <= 20; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        const auto atLowest = bitsOf(run(input, type, 10.0f, 0.5f, 1.0f));
        // NaN has to land on the lower limit like the values that are too small, so a clamp
        // rewritten with its comparisons in another order can break this case.
        for (const float cutoffHz : {5.0f, 0.0f, -300.0f, kNaN})
            EXPECT_EQ(bitsOf(run(input, type, cutoffHz, 0.5f, 1.0f)), atLowest) << cutoffHz << " Hz";

        // 21600 is 0.45 · 48000.
        const auto atHighest = bitsOf(run(input, type, 21600.0f, 0.5f, 1.0f));
        for (const float cutoffHz : {21600.5f, 23170.0f, 1.0e9f, kInf})
            EXPECT_EQ(bitsOf(run(input, type, cutoffHz, 0.5f, 1.0f)), atHighest) << cutoffHz << " Hz";

        // The upper limit follows the prepared rate: 0.45 · 96000 = 43200, so 45000 Hz is cut back
        // although it is still below Nyquist.
        const auto atHighest96k = bitsOf(run(input, type, 43200.0f, 0.5f, 1.0f, 96000.0));
        EXPECT_EQ(bitsOf(run(input, type, 45000.0f, 0.5f, 1.0f, 96000.0)), atHighest96k);
    }
    // The limits sit exactly there: just inside them the filter differs.
    const auto lp12 = [&](float cutoffHz)
    {
        return bitsOf(run(input, 2, cutoffHz, 0.5f, 1.0f));
    };
    // Without these two checks a narrower range, such as one starting at 20 Hz, would pass the
    // comparisons above, because both sides would be limited alike.
    EXPECT_NE(lp12(10.5f), lp12(10.0f));
    EXPECT_NE(lp12(21590.0f), lp12(21600.0f));
}

TEST(FilterChannelEntry, ResonanceIsLimited)
{
    const std::vector<float> input = noise(3000);
    for (int type = 1; type <= 20; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        const auto atZero = bitsOf(run(input, type, 1500.0f, 0.0f, 1.0f));
        const auto atOne = bitsOf(run(input, type, 1500.0f, 1.0f, 1.0f));
        EXPECT_EQ(bitsOf(run(input, type, 1500.0f, -0.2f, 1.0f)), atZero);
        EXPECT_EQ(bitsOf(run(input, type, 1500.0f, kNaN, 1.0f)), atZero);
        EXPECT_EQ(bitsOf(run(input, type, 1500.0f, 1.5f, 1.0f)), atOne);
        // Only the one-pole types ignore resonance.
        const bool onePoleType = type == 1 || type == 7 || type == 13;
        // Comparing two booleans tests both directions: types 1, 7 and 13 must give identical
        // output at r = 0 and r = 1, and the other types must not.
        EXPECT_EQ(atZero == atOne, onePoleType);
    }
}

// ---------------------------------------------------------------------------------------------
// Runaway guard

TEST(FilterChannelGuard, ThresholdAndNonFiniteOutputs)
{
    // The next float after 10000 is 10000.0009765625, so the rows pin the guard to magnitudes
    // strictly above 10000.
    const float justAbove = std::nextafter(10000.0f, kInf);
    // The type 2 row with 1.0e9 shows a finite input tripping the guard: the first lowpass output
    // is g²/(1 + gk + g²) times the input, roughly 4.1 million with g = 0.0655 and k = 0.7131.
    const Passthrough cases[]{
        {58, 10000.0f, 1.0f, 10000.0f}, {58, -10000.0f, 1.0f, -10000.0f}, {58, justAbove, 1.0f, 0.0f},
        {58, -justAbove, 1.0f, 0.0f},   {58, kInf, 1.0f, 0.0f},           {58, -kInf, 1.0f, 0.0f},
        {58, kNaN, 1.0f, 0.0f},         {58, kNaN, 4.0f, 0.0f},           {2, kNaN, 1.0f, 0.0f},
        {2, 1.0e9f, 1.0f, 0.0f},        {19, kInf, 1.0f, 0.0f},           {30, kNaN, 1.0f, 0.0f},
    };
    for (const Passthrough& c : cases)
    {
        FilterChannel channel;
        channel.prepare(kSampleRate);
        const float out = channel.process(c.input, c.type, 1000.0f, 0.5f, c.drive);
        // The bit comparison demands +0 after a runaway; a result of -0 for the negative inputs
        // would fail.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out), std::bit_cast<std::uint32_t>(c.expected))
            << "type " << c.type << ", input " << c.input;
    }
}

// A runaway clears every state member of that channel, comb buffer included, and the channel
// then runs exactly like a freshly prepared one. Another channel is not affected.
TEST(FilterChannelGuard, ClearsOnlyThisChannel)
{
    const std::vector<float> input = noise(400);
    FilterChannel runaway;
    FilterChannel other;
    runaway.prepare(kSampleRate);
    other.prepare(kSampleRate);
    for (const float x : input)
    {
        runaway.process(x, 6, 3000.0f, 0.9f, 1.0f);
        other.process(x, 6, 3000.0f, 0.9f, 1.0f);
    }
    // Type 6 need not touch the comb, phaser, carrier or hold members, so they are set by hand to
    // make sure that the clear reaches them too.
    makeDirty(runaway);
    // Taken after the noise run, so the snapshot holds the state of a channel in use and a clear
    // that spilled over would change it.
    const std::vector<float> otherBefore = stateOf(other);

    EXPECT_EQ(runaway.process(kNaN, 6, 3000.0f, 0.9f, 1.0f), 0.0f);
    EXPECT_EQ(stateOf(runaway), freshState());
    EXPECT_EQ(stateOf(other), otherBefore);

    // Equal state values alone do not prove equal behaviour, so the cleared channel is also run
    // beside a new one. ASSERT stops at the first mismatch, since later samples would just repeat
    // the error.
    FilterChannel fresh;
    fresh.prepare(kSampleRate);
    for (const float x : input)
        ASSERT_EQ(runaway.process(x, 6, 3000.0f, 0.9f, 1.0f), fresh.process(x, 6, 3000.0f, 0.9f, 1.0f));
}

// ---------------------------------------------------------------------------------------------
// Shared state and lifecycle

// Types share their state slots: a new type carries on from what the previous one left.
TEST(FilterChannelState, SwitchingTypeCarriesOnFromSharedState)
{
    const std::vector<float> input = noise(600);
    const float r = 0.3f;
    const float g = prewarp(kCutoffHz, static_cast<float>(kSampleRate));
    // The same damping as types 2 and 8 in the table: 1.4142 - 1.4022 · 0.3 = 0.99354.
    const float k = 1.4142f - 1.4022f * r;

    FilterChannel channel;
    channel.prepare(kSampleRate);
    // One SVF object serves both halves. The highpass therefore starts from the integrator values
    // the lowpass left, and a channel that cleared its state or used another slot on the switch
    // would differ at sample 300.
    SVF byHand;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        const bool first = n < input.size() / 2;
        const float expected = first ? byHand.tick(input[n], g, k).lp : byHand.hp(input[n], g, k);
        ASSERT_EQ(channel.process(input[n], first ? 2 : 8, kCutoffHz, r, 1.0f), expected) << "sample " << n;
    }

    FilterChannel onePoles;
    onePoles.prepare(kSampleRate);
    // The one-pole types follow the same rule with a single float, handed from the lowpass to the
    // highpass by reference.
    float state = 0.0f;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        const bool first = n < input.size() / 2;
        const float expected =
            first ? OnePole::lowpass(state, input[n], g) : OnePole::highpass(state, input[n], g);
        ASSERT_EQ(onePoles.process(input[n], first ? 1 : 7, kCutoffHz, r, 1.0f), expected) << "sample " << n;
    }
}

struct CombSize
{
    double sampleRate;
    std::size_t size;
};

TEST(FilterChannelPrepare, SizesCombToPowerOfTwo)
{
    // trunc(0.125·fs) + 12 rounded up to a power of two.
    const CombSize cases[]{
        {22050.0, 4096},   {44100.0, 8192}, {48000.0, 8192}, {88200.0, 16384}, {96000.0, 16384},
        {192000.0, 32768}, {65440.0, 8192}, {65447.0, 8192}, {65448.0, 16384},
    };
    for (const CombSize& c : cases)
    {
        FilterChannel channel;
        channel.prepare(c.sampleRate);
        EXPECT_EQ(channel.comb.buffer.size(), c.size) << c.sampleRate << " Hz";
        // With a power-of-two size, size - 1 has all lower bits set, so an index can wrap with a
        // bitwise AND. Size and mask must change together.
        EXPECT_EQ(channel.comb.mask, static_cast<int>(c.size) - 1) << c.sampleRate << " Hz";
        EXPECT_EQ(channel.sampleRate, static_cast<float>(c.sampleRate));
    }
}

TEST(FilterChannelPrepare, ClearsAllState)
{
    FilterChannel channel;
    // Starting at 96 kHz makes the second prepare shrink the comb buffer from 16384 to 8192
    // samples as well as clear it.
    channel.prepare(96000.0);
    makeDirty(channel);
    channel.prepare(kSampleRate);
    const std::vector<float> state = stateOf(channel);
    // Checked against a literal because freshState also comes from prepare: a wrong initial value
    // would appear on both sides of the comparison below and go unnoticed.
    EXPECT_EQ(channel.holdPhase, 1.0f);
    EXPECT_EQ(state, freshState());
}

TEST(FilterChannelPrepare, FillsPhaserSpread)
{
    FilterChannel channel;
    channel.prepare(kSampleRate);
    const int stageCounts[]{4, 8, 12};
    // The first entry is 1.18 to the power -(n - 1)/2, with n the stage count of the row. For n =
    // 4 that is 1.18^-1.5 = 0.780148.
    const float firstValues[]{0.780148f, 0.560290f, 0.402392f};
    // The rows have 12 entries whatever their stage count, so the last entry is the first times
    // 1.18^11. In row 0 it is 4.818134, well beyond the four stages that row is centred on.
    const float lastValues[]{4.818134f, 3.460309f, 2.485140f};
    for (int row = 0; row < 3; ++row)
    {
        const auto& spread = channel.phaserSpread[static_cast<std::size_t>(row)];
        EXPECT_NEAR(spread.front(), firstValues[row], 1.0e-6f) << "row " << row;
        EXPECT_NEAR(spread.back(), lastValues[row], 1.0e-6f) << "row " << row;
        // Geometric with ratio 1.18, centred so the n used stages are symmetric around 1.
        for (std::size_t i = 1; i < spread.size(); ++i)
            EXPECT_NEAR(spread[i] / spread[i - 1], 1.18f, 1.0e-6f) << "row " << row << ", entry " << i;
        const int n = stageCounts[row];
        // Mirrored stages must multiply to 1; in row 0, entries 0 and 3 are 1.18^-1.5 and
        // 1.18^1.5. The loop stops at n because entries past it have no mirror partner.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(spread[static_cast<std::size_t>(i)] * spread[static_cast<std::size_t>(n - 1 - i)],
                        1.0f, 1.0e-6f);
    }
}

// The coefficient of a held cutoff is reused rather than recomputed: the output must
// equal an SVF whose coefficient is computed afresh every sample, bit for bit, while the
// cutoff moves, holds and returns to earlier values.
TEST(FilterChannelCoefficient, ReusedCoefficientEqualsFreshOne)
{
    constexpr float kRate = 48000.0f;
    FilterChannel channel;
    channel.prepare(kRate);
    SVF reference;
    // Covers the cases a cache can get wrong: a repeated value, a return to an earlier one, and
    // different requests with the same limited value, such as 5 and 10 Hz or 30000 and 21600 Hz.
    const float cutoffs[] = {1000.0f, 1000.0f, 2500.0f, 2500.0f, 1000.0f, 5.0f, 10.0f, 30000.0f, 21600.0f};
    for (int i = 0; i < 900; ++i)
    {
        // An entry is held for 7 samples, so the list takes 63 samples and repeats about 14 times
        // in 900.
        const float fc = cutoffs[(i / 7) % std::size(cutoffs)];
        const float x = std::sin(0.05f * static_cast<float>(i));
        // The bare SVF takes a finished coefficient and knows no limits, so the reference applies
        // the channel's range itself.
        const float limited = std::min(std::max(fc, 10.0f), 0.45f * kRate);
        // The tangent is recomputed on each pass. Exact equality depends on the same float
        // operations in the same order as the channel uses, so rearranging this expression could
        // fail the test through rounding alone.
        const float expected =
            reference.tick(x, std::tan(kPi * limited / kRate), 1.4142f - 1.4022f * 0.3f).lp;
        ASSERT_EQ(channel.process(x, FilterType::Lowpass12dB, fc, 0.3f, 1.0f), expected) << i;
    }
}

// Preparing for another rate forgets the reused coefficient.
TEST(FilterChannelCoefficient, PrepareForAnotherRateRecomputes)
{
    FilterChannel moved, fresh;
    moved.prepare(48000.0);
    // Leaves both a cached coefficient for 1000 Hz and non-zero filter state behind, so the second
    // prepare has something to discard.
    for (int i = 0; i < 64; ++i)
        moved.process(0.1f, FilterType::Lowpass12dB, 1000.0f, 0.0f, 1.0f);
    // The cutoff stays at 1000 Hz while the coefficient must change from tan(π/48), about 0.0655,
    // to tan(π/96), about 0.0327. A cache that looked at the cutoff alone would keep the old
    // value.
    moved.prepare(96000.0);
    fresh.prepare(96000.0);
    for (int i = 0; i < 256; ++i)
    {
        // An impulse exposes both possible leftovers: a stale coefficient alters the response, and
        // stale state adds output of its own.
        const float x = (i == 0) ? 1.0f : 0.0f;
        ASSERT_EQ(moved.process(x, FilterType::Lowpass12dB, 1000.0f, 0.0f, 1.0f),
                  fresh.process(x, FilterType::Lowpass12dB, 1000.0f, 0.0f, 1.0f))
            << i;
    }
}
} // namespace
} // namespace znt
