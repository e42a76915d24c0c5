// The anti-aliased saturator: each antiderivative against its curve, the step against the
// curve's mean, agreement with the plain path on slow signals, the alias reduction, bounds,
// and the timing of Bit Crush and Warble at a multiple of the host rate.
#include "DSP/AntiAliasedCurves.h"
#include "DSP/Saturator.h"
#include "SignalMeasure.h"
#include "SpectrumMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace znt
{
namespace
{
using test::aliasLevelDb;
using test::noise;

constexpr double kHostRate = 48000.0;

struct CurveCase
{
    std::string_view name;
    double (*value)(double);
    double (*integral)(double);
    float (*antiAliased)(AntiAliasedCurve&, float);
    int type;                  // the saturator type whose curve this is, when it is the whole curve
    std::vector<double> kinks; // where the curve or its slope is not smooth
    bool jumps;                // the curve itself jumps at its kinks
};

template <typename C>
CurveCase curveCase(std::string_view name, int type, std::vector<double> kinks, bool jumps = false)
{
    return {name,         &C::value,
            &C::integral, [](AntiAliasedCurve& state, float u) {
                return state.process<C>(u); },
            type,         std::move(kinks),
            jumps};
}

const std::vector<CurveCase>& curveCases()
{
    using namespace DistortionType;
    static const std::vector<CurveCase> cases{
        curveCase<curves::SoftClip>("soft clip", SoftClip, {-3.0, 3.0}),
        curveCase<curves::HardClip>("hard clip", HardClip, {-1.0, 1.0}),
        curveCase<curves::Tube>("tube", -1, {0.0}), // its DC blocker follows in the saturator
        curveCase<curves::WaveWrap>("wave wrap", WaveWrap, {-3.0, -1.0, 1.0, 3.0}, true),
        curveCase<curves::WaveShape>("wave shape", WaveShape, {-20.0, 20.0}),
        curveCase<curves::Cubic>("cubic", Cubic, {-1.0, 1.0}),
    };
    return cases;
}

// The mean of the curve over [a, b] by composite Simpson on 20000 panels, with the kinks as
// panel edges so that each panel is smooth; the reference the step is held to.
double meanOverStep(const CurveCase& c, double a, double b)
{
    std::vector<double> edges{std::min(a, b)};
    for (const double k : c.kinks)
        if (k > std::min(a, b) && k < std::max(a, b))
            edges.push_back(k);
    edges.push_back(std::max(a, b));
    // Wave Wrap jumps every 2 beyond the listed kinks too.
    if (c.jumps)
    {
        edges = {std::min(a, b)};
        for (double k = 2.0 * std::floor((std::min(a, b) + 1.0) / 2.0) + 1.0; k < std::max(a, b); k += 2.0)
            if (k > std::min(a, b))
                edges.push_back(k);
        edges.push_back(std::max(a, b));
    }
    constexpr int kPanels = 20000;
    double sum = 0.0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e)
    {
        const double lo = edges[e], hi = edges[e + 1];
        const double h = (hi - lo) / kPanels;
        // Sample just inside the edges: a jump's value belongs to neither side.
        const double inset = 1e-12 * std::max(1.0, std::abs(hi - lo));
        double s = c.value(lo + inset) + c.value(hi - inset);
        for (int i = 1; i < kPanels; ++i)
            s += (i % 2 == 1 ? 4.0 : 2.0) * c.value(lo + i * h);
        sum += s * h / 3.0;
    }
    return sum / (std::max(a, b) - std::min(a, b));
}

// F' = f: a central difference of each antiderivative matches the curve on a grid and beside
// every kink, and F is continuous across the kinks. A wrong constant or sign in any piece,
// or a piece that does not join its neighbour, fails here.
TEST(AntiAliasedCurves, EachIntegralDifferentiatesToItsCurve)
{
    constexpr double kH = 1e-5;
    // Truncation h²/6·|f'''| plus the rounding 1e-16·|F|/h stay well below this.
    constexpr double kTolerance = 1e-6;
    for (const CurveCase& c : curveCases())
    {
        std::vector<double> points;
        for (double u = -25.0; u <= 25.0; u += 0.0137)
            points.push_back(u);
        for (const double k : c.kinks)
            for (const double offset : {-1e-3, -2e-4, -20.0 * kH, 20.0 * kH, 2e-4, 1e-3})
                points.push_back(k + offset);
        for (const double u : points)
        {
            const double derivative = (c.integral(u + kH) - c.integral(u - kH)) / (2.0 * kH);
            bool nearKink = false;
            for (const double k : c.kinks)
                nearKink = nearKink || std::abs(u - k) <= kH;
            if (c.jumps) // Wave Wrap jumps at every odd integer
                nearKink = std::abs(std::remainder(u - 1.0, 2.0)) <= kH;
            if (!nearKink)
                EXPECT_NEAR(derivative, c.value(u), kTolerance) << c.name << " at u = " << u;
        }
        for (const double k : c.kinks)
            EXPECT_NEAR(c.integral(k - 1e-12), c.integral(k + 1e-12), 1e-10) << c.name << " F jumps at " << k;
        EXPECT_EQ(c.integral(0.0), 0.0) << c.name << ": F(0) = 0 keeps the initial state consistent";
    }
}

// Square Shape's power sign(t)·|t|^p: F' = f for the exponents the drive spans (1 at no drive,
// 0.1 at full drive), away from 0 where f's slope is infinite for p < 1; and a step that
// spans 0 is the curve's mean over it, whatever exponent the previous sample had.
TEST(AntiAliasedCurves, SignedPowerIntegralDifferentiatesToItsCurve)
{
    constexpr double kH = 1e-6;
    constexpr double kTolerance = 1e-6;
    for (const double exponent : {1.0, 0.5, 0.25, 0.1})
    {
        const curves::SignedPower power{exponent};
        for (double t = -1.0; t <= 1.0; t += 0.00731)
            if (std::abs(t) > 1e-2)
            {
                const double derivative = (power.integral(t + kH) - power.integral(t - kH)) / (2.0 * kH);
                EXPECT_NEAR(derivative, power.value(t), kTolerance) << "p = " << exponent << " at t = " << t;
            }
        EXPECT_EQ(power.integral(0.0), 0.0);

        // From -0.5 (reached under another exponent) to 0.5: the mean of an odd curve over a
        // symmetric step is 0.
        AntiAliasedCurve state;
        state.process(curves::SignedPower{1.0}, -0.5f);
        EXPECT_NEAR(state.process(power, 0.5f), 0.0f, 1e-7f) << "p = " << exponent;
    }
}

// The double-precision curves are the ones process() evaluates in float, so that on slow
// signals the two paths agree.
TEST(AntiAliasedCurves, CurvesMatchTheSaturatorsOwnCurves)
{
    const auto inputs = noise(4000, 99u);
    for (const CurveCase& c : curveCases())
    {
        if (c.type < 0)
            continue;
        Saturator s;
        s.prepare(kHostRate);
        for (const float amplitude : {0.5f, 4.0f, 30.0f})
            for (const float x : inputs)
            {
                const float u = amplitude * x;
                const double expected = c.value(u);
                EXPECT_NEAR(s.process(u, c.type, 0.0f), expected,
                            1e-6 * std::max(1.0, std::abs(static_cast<double>(u))))
                    << c.name << " at " << u;
            }
    }
}

// The step returns the curve's mean over the step: for tiny steps (below and above the
// switch to the midpoint), ordinary ones, and steps across kinks, folds and clamps.
TEST(AntiAliasedCurves, StepGivesTheMeanOfTheCurveOverTheStep)
{
    struct Step
    {
        float from, to;
    };
    const Step steps[]{
        {0.3f, 0.3f},     {0.3f, 0.3000001f}, {0.3f, 0.300002f},  {0.3f, 0.31f},      {-0.7f, 0.4f},
        {0.9f, 1.1f},     {-1.05f, -0.95f},   {0.999f, 1.001f},   {2.9f, 3.2f},       {-2.5f, 4.0f},
        {1e-4f, 1.2e-4f}, {-1e-7f, 1e-7f},    {0.0f, -0.25f},     {-0.5f, 0.8f},      {5.0f, -12.0f},
        {19.5f, 21.0f},   {-30.0f, 30.0f},    {2.5f, 2.5000024f}, {-0.2f, -0.20001f}, {7.25f, 7.75f},
    };
    for (const CurveCase& c : curveCases())
        for (const Step& step : steps)
        {
            AntiAliasedCurve state;
            c.antiAliased(state, step.from);
            const double y = c.antiAliased(state, step.to);
            const double du = static_cast<double>(step.to) - static_cast<double>(step.from);
            // Below the switch the midpoint stands in for the mean; across a jump of Wave Wrap
            // the two differ by up to the jump, so that pair is only checked for steps that
            // take the quotient.
            const bool midpoint = std::abs(du) <= AntiAliasedCurve::kMinStep;
            bool crossesJump = false;
            if (c.jumps)
                crossesJump = std::floor((static_cast<double>(step.from) + 1.0) / 2.0) !=
                              std::floor((static_cast<double>(step.to) + 1.0) / 2.0);
            if (midpoint && crossesJump)
                continue;
            const double expected = du == 0.0 ? c.value(step.to) : meanOverStep(c, step.from, step.to);
            // The float result rounds to 6e-8 relative; the midpoint rule adds at most
            // kMinStep²/24·|f''| or kMinStep/8 at a corner.
            EXPECT_NEAR(y, expected, 5e-7) << c.name << " from " << step.from << " to " << step.to;
        }
}

struct SlowCase
{
    int type;
    float tolerance;
};

// On a slow signal the anti-aliased output is the plain curve half a sample later: it equals
// process() fed the mean of each pair of inputs. What remains is the mean of the curve over a
// step against its value at the step's middle, step²/24·|f''| on smooth parts and step/8 times
// the change of slope at a corner. The largest step here is 0.5·15.85·2π·50/192000 ≈ 0.013
// (24 dB), so corners (Hard Clip, the clamps) give ≤ 1.6e-3 and smooth curves ≤ 2e-5, then
// through Tube's blocker (peak gain 2) and Presence's second term. The Compressor's envelope
// follows |x| rather than the mean of pairs, which adds a few 1e-4 at 24 dB.
TEST(SaturatorAntiAliased, FollowsProcessHalfASampleLaterOnSlowSignals)
{
    using namespace DistortionType;
    const SlowCase cases[]{
        {SoftClip, 5e-5f},  {HardClip, 2e-3f}, {Tube, 1e-4f},       {Presence, 1e-4f}, {WaveWrap, 2e-3f},
        {WaveShape, 1e-4f}, {Cubic, 1e-4f},    {Compressor, 5e-4f}, {Warble, 1e-4f},
    };
    constexpr double kRate = 192000.0;
    constexpr double kSlowToneHz = 50.0;
    constexpr int kSamples = 2 * 3840; // two periods
    for (const SlowCase& c : cases)
        for (const float driveDb : {0.0f, 12.0f, 24.0f})
        {
            Saturator antiAliased, plain;
            antiAliased.prepare(kRate);
            plain.prepare(kRate);
            std::vector<float> y, reference;
            float previousX = 0.0f;
            for (int n = 0; n < kSamples; ++n)
            {
                const auto x = static_cast<float>(0.5 * std::sin(test::kTwoPi * kSlowToneHz * n / kRate));
                y.push_back(antiAliased.processAntiAliased(x, c.type, driveDb));
                reference.push_back(plain.process(0.5f * (x + previousX), c.type, driveDb));
                previousX = x;
            }
            // Where the curve itself jumps (Wave Wrap's folds) the step that crosses the jump
            // has its mean between the two sides, and its middle lies on either side: the
            // samples next to a jump of the reference have no value to match.
            const auto jumpsAt = [&](std::size_t n)
            {
                return n > 0 && n < reference.size() && std::abs(reference[n] - reference[n - 1]) >= 1.0f;
            };
            double worst = 0.0;
            for (std::size_t n = 0; n < y.size(); ++n)
                if (!jumpsAt(n) && !jumpsAt(n + 1))
                    worst = std::max(worst, static_cast<double>(std::abs(y[n] - reference[n])));
            EXPECT_LE(worst, c.tolerance)
                << kDistortionTypes[static_cast<std::size_t>(c.type)].name << " at " << driveDb << " dB";
            std::printf("slow %-12s %4.0f dB: largest difference %.3g\n",
                        kDistortionTypes[static_cast<std::size_t>(c.type)].name.data(), driveDb, worst);
        }
}

// Bit Crush is not smoothed (its steps are its sound) and Bypass passes through: at the host
// rate they are process(), bit for bit, whatever the drive.
TEST(SaturatorAntiAliased, UnsmoothedTypesAreProcessBitForBit)
{
    using namespace DistortionType;
    const auto input = noise(6000, 4242u);
    for (const int type : {Bypass, BitCrush})
        for (const float driveDb : {0.0f, 17.0f, 48.0f})
        {
            Saturator a, b;
            a.prepare(kHostRate);
            b.prepare(kHostRate);
            for (const float x : input)
                ASSERT_EQ(a.processAntiAliased(x, type, driveDb), b.process(x, type, driveDb))
                    << "type " << type << " drive " << driveDb;
        }
}

struct AliasCase
{
    int type;
    double minReductionDb; // asserted at the host rate, conservatively below the measured one
};

constexpr double kTestToneHz = 9300.0;

// The 9.3 kHz test tone at −6 dBFS through a curve at +24 dB drive, at `factor` times 48 kHz,
// as seen after an ideal resampler back to 48 kHz: the tone is generated at the high rate
// directly (ideal upsampling of a sine), and only 20 Hz to 20 kHz of the high-rate spectrum is
// looked at (ideal low-pass and decimation).
std::vector<float> renderTestTone(int type, bool antiAliased, int factor)
{
    constexpr double kDriveDb = 24.0;
    constexpr int kSettle = 8192;
    constexpr int kMeasured = 65536;
    const double rate = kHostRate * factor;
    Saturator s;
    s.prepareOversampled(kHostRate, factor);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(kMeasured * factor));
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    for (int n = 0; n < (kSettle + kMeasured) * factor; ++n)
    {
        const auto x = static_cast<float>(amplitude * std::sin(test::kTwoPi * kTestToneHz * n / rate));
        const float y = antiAliased ? s.processAntiAliased(x, type, static_cast<float>(kDriveDb))
                                    : s.process(x, type, static_cast<float>(kDriveDb));
        if (n >= kSettle * factor)
            out.push_back(y);
    }
    return out;
}

double aliasLevelDbAt(int type, bool antiAliased, int factor)
{
    return aliasLevelDb(test::spectrumOf(renderTestTone(type, antiAliased, factor), kHostRate * factor),
                        kTestToneHz);
}

// The 9.3 kHz tone's aliases with and without the antiderivative step, at the host rate.
// Warble is left out: its vibrato spreads the tone over about ±450 Hz, so most of what is not
// harmonic there is the effect, not aliasing (its soft clipper is the one Soft Clip uses).
TEST(SaturatorAntiAliased, AliasesLessThanProcessAtTheHostRate)
{
    using namespace DistortionType;
    // Measured: 14.8, 14.2, 15.4, 16.5, 4.4, 9.9, 14.0 and 18.1 dB less. Wave Wrap at +24 dB
    // folds about three times per sample at 48 kHz, beyond what a first-order step smooths.
    const AliasCase cases[]{
        {SoftClip, 10.0}, {HardClip, 10.0}, {Tube, 10.0},  {Presence, 10.0},
        {WaveWrap, 2.0},  {WaveShape, 6.0}, {Cubic, 10.0}, {Compressor, 12.0},
    };
    for (const AliasCase& c : cases)
    {
        const double plainDb = aliasLevelDbAt(c.type, false, 1);
        const double antiAliasedDb = aliasLevelDbAt(c.type, true, 1);
        std::printf("alias %-12s plain %7.1f dB, anti-aliased %7.1f dB (%5.1f dB less)\n",
                    kDistortionTypes[static_cast<std::size_t>(c.type)].name.data(), plainDb, antiAliasedDb,
                    plainDb - antiAliasedDb);
        EXPECT_GE(plainDb - antiAliasedDb, c.minReductionDb)
            << kDistortionTypes[static_cast<std::size_t>(c.type)].name;
    }
}

struct OversampledCase
{
    int type;
    double minReductionDb; // of the anti-aliased path at 4×, against process() at the host rate
};

// At 2× and 4× the host rate, behind an ideal resampler, the step adds to what the higher rate
// removes. Printed for every factor; asserted at 4×, where the curves are meant to run.
TEST(SaturatorAntiAliased, AliasesLessStillAtTwiceAndFourTimesTheHostRate)
{
    using namespace DistortionType;
    // Measured at 4× against the host rate: 49.7, 45.5, 46.3, 52.8, 28.1, 74.8, 39.5 and 31.0 dB
    // less (the Compressor reaches the float floor near −95 dB already at 2×).
    const OversampledCase cases[]{
        {SoftClip, 40.0}, {HardClip, 38.0},  {Tube, 38.0},  {Presence, 42.0},
        {WaveWrap, 20.0}, {WaveShape, 60.0}, {Cubic, 32.0}, {Compressor, 25.0},
    };
    for (const OversampledCase& c : cases)
    {
        const double hostDb = aliasLevelDbAt(c.type, false, 1);
        double antiAliasedAt4Db = 0.0;
        for (const int factor : {2, 4})
        {
            const double rate = kHostRate * factor;
            const auto plain = test::spectrumOf(renderTestTone(c.type, false, factor), rate);
            const auto antiAliased = test::spectrumOf(renderTestTone(c.type, true, factor), rate);
            const double plainDb = aliasLevelDb(plain, kTestToneHz);
            const double antiAliasedDb = aliasLevelDb(antiAliased, kTestToneHz);
            // How the fundamental (the only harmonic below 20 kHz of these curves but Tube's)
            // moves against the plain curve at the same rate: the step's two-point mean alone
            // lowers a tone at f by 20·log10(cos(π·f/rate)).
            const double fundamentalDb =
                test::componentDb(antiAliased, kTestToneHz) - test::componentDb(plain, kTestToneHz);
            std::printf("alias %-12s %dx: plain %7.1f dB, anti-aliased %7.1f dB (host rate %7.1f dB);"
                        " fundamental %+5.2f dB\n",
                        kDistortionTypes[static_cast<std::size_t>(c.type)].name.data(), factor, plainDb,
                        antiAliasedDb, hostDb, fundamentalDb);
            // Never worse than the plain curve at the same rate (both may sit on the floor).
            EXPECT_LE(antiAliasedDb, plainDb + 0.5)
                << kDistortionTypes[static_cast<std::size_t>(c.type)].name << " at " << factor << "x";
            antiAliasedAt4Db = antiAliasedDb;
        }
        EXPECT_GE(hostDb - antiAliasedAt4Db, c.minReductionDb)
            << kDistortionTypes[static_cast<std::size_t>(c.type)].name;
    }
}

// Whatever comes in from [−1e6, 1e6] — noise at any level, runs of equal samples, full-scale
// jumps, long ramps — the output is finite and within the bound process() keeps (see the
// plain saturator's bounds test), at the host rate and at 4×.
TEST(SaturatorAntiAliased, StaysFiniteAndWithinEachCurvesBound)
{
    std::vector<std::vector<float>> inputs;
    for (const float amplitude : {1.0f, 1e3f, 1e6f})
    {
        auto n = noise(2048, 31u);
        for (float& v : n)
            v *= amplitude;
        inputs.push_back(n);
    }
    inputs.push_back(std::vector<float>(512, 0.3f));
    inputs.push_back(std::vector<float>(512, 1e6f));
    inputs.push_back(std::vector<float>(512, -1e6f));
    std::vector<float> jumps;
    for (int k = 0; k < 512; ++k)
        for (const float v : {1e6f, 1e-7f, -1e6f, 0.0f, 1e6f, 1e6f, -3e-8f, -1e6f})
            jumps.push_back(v);
    inputs.push_back(jumps);
    std::vector<float> ramp;
    for (int k = 0; k <= 4096; ++k)
        ramp.push_back(-1e6f + 2e6f * static_cast<float>(k) / 4096.0f);
    inputs.push_back(ramp);
    std::vector<float> nearFold; // tiny steps across the fold and clamp points at 0 dB
    for (int k = -2000; k <= 2000; ++k)
        nearFold.push_back((k % 2 == 0 ? 1.0f : -1.0f) + 1e-9f * static_cast<float>(k));
    inputs.push_back(nearFold);

    for (const int factor : {1, 4})
        for (int type = 1; type <= DistortionType::Last; ++type)
            for (const float driveDb : {0.0f, 24.0f, 48.0f})
                for (const auto& input : inputs)
                {
                    Saturator s;
                    s.prepareOversampled(kHostRate, factor);
                    float largestInput = 0.0f;
                    for (const float x : input)
                        largestInput = std::max(largestInput, std::abs(x));
                    float bound = 1.0f + 1e-6f;
                    if (type == DistortionType::Presence)
                        bound = 1.6f + 1e-6f;
                    else if (type == DistortionType::Tube)
                        bound = 1.7143f;
                    else if (type == DistortionType::BitCrush)
                        bound = largestInput * (1.0f + 1e-6f) + 0.125f;
                    for (const float x : input)
                    {
                        const float y = s.processAntiAliased(x, type, driveDb);
                        ASSERT_TRUE(std::isfinite(y))
                            << "type " << type << " drive " << driveDb << " input " << x;
                        ASSERT_LE(std::abs(y), bound) << "type " << type << " drive " << driveDb << " input "
                                                      << x << " factor " << factor;
                    }
                }
}

// At 4× the host rate Bit Crush takes a new sample 4× less often per sample, so its hold lasts
// as long in seconds: a ramp (every input new) shows each hold.
TEST(SaturatorAntiAliased, BitCrushHoldsAsLongInSecondsAtFourTimesTheRate)
{
    constexpr int kFactor = 4;
    constexpr int kHostSamples = 4800;
    const auto takes = [](Saturator& s, int samples, bool antiAliased, float driveDb)
    {
        std::vector<int> at;
        float last = -1.0f;
        for (int n = 0; n < samples; ++n)
        {
            const float x = 0.25f * static_cast<float>(n);
            const float y = antiAliased ? s.processAntiAliased(x, DistortionType::BitCrush, driveDb)
                                        : s.process(x, DistortionType::BitCrush, driveDb);
            if (y != last)
                at.push_back(n);
            last = y;
        }
        return at;
    };
    for (const float driveDb : {0.0f, 12.0f, 36.0f, 48.0f})
    {
        Saturator host, high;
        host.prepare(kHostRate);
        high.prepareOversampled(kHostRate, kFactor);
        const auto hostTakes = takes(host, kHostSamples, false, driveDb);
        const auto highTakes = takes(high, kHostSamples * kFactor, true, driveDb);
        const double holdSamples = 1.0 + 23.0 * static_cast<double>(std::clamp(driveDb / 36.0f, 0.0f, 1.0f));
        EXPECT_NEAR(static_cast<double>(highTakes.size()), static_cast<double>(hostTakes.size()), 1.0)
            << driveDb;
        for (std::size_t k = 1; k < highTakes.size(); ++k)
            ASSERT_NEAR(highTakes[k] - highTakes[k - 1], kFactor * holdSamples, 1.0)
                << "drive " << driveDb << " take " << k;
    }
}

// Warble's delay is the same in seconds at 4× the rate: an impulse comes out as late as at
// the host rate, plus the half sample (at the high rate) of the antiderivative step. The delay
// is measured as the first moment of the response, exact for the linear interpolation of a
// fixed delay; the delay glides by up to 0.05 samples per sample at 24 dB, which moves that
// moment by a few hundredths of a host sample at either rate. An unscaled shortest delay would
// be 1.5 host samples off.
TEST(SaturatorAntiAliased, WarbleDelaysAsLongInSecondsAtFourTimesTheRate)
{
    constexpr int kFactor = 4;
    constexpr float kImpulse = 0.01f; // the soft clipper's slope is 1 there
    const auto delaySeconds = [&](Saturator& s, double rate, bool antiAliased, float driveDb)
    {
        double moment = 0.0, area = 0.0;
        for (int n = 0; n < static_cast<int>(0.01 * rate); ++n)
        {
            const float x = n == 0 ? kImpulse : 0.0f;
            const float y = antiAliased ? s.processAntiAliased(x, DistortionType::Warble, driveDb)
                                        : s.process(x, DistortionType::Warble, driveDb);
            moment += n * static_cast<double>(y);
            area += y;
        }
        return moment / area / rate;
    };
    for (const int channel : {Saturator::kLeftChannel, Saturator::kRightChannel})
        for (const float driveDb : {0.0f, 24.0f})
        {
            Saturator host, high;
            host.prepare(kHostRate, channel);
            high.prepareOversampled(kHostRate, kFactor, channel);
            const double hostSeconds = delaySeconds(host, kHostRate, false, driveDb);
            const double highSeconds = delaySeconds(high, kHostRate * kFactor, true, driveDb);
            EXPECT_NEAR(highSeconds - 0.5 / (kHostRate * kFactor), hostSeconds, 0.15 / kHostRate)
                << "channel " << channel << " drive " << driveDb;
        }
}
} // namespace
} // namespace znt
