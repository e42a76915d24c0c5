// The state-variable and one-pole filters against bilinear biquads and known steps.
#include "DSP/SVF.h"
#include "DSP/FastMath.h"
#include "DSP/OnePole.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace znt
{
namespace
{
// Direct-form biquad in double precision, (b0 + b1·z⁻¹ + b2·z⁻²)/(a0 + a1·z⁻¹ + a2·z⁻²).
struct Biquad
{
    std::array<double, 3> b;
    std::array<double, 3> a;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(double x)
    {
        const double y = (b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2) / a[0];
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Bilinear transform of N(s)/(s² + k·s + 1) with s = (1/g)·(1 − z⁻¹)/(1 + z⁻¹): multiplying
// through by g²·(1 + z⁻¹)², s² → (1 − z⁻¹)², s → g·(1 − z⁻²), 1 → g²·(1 + z⁻¹)².
// The numerator is n2·s² + n1·s + n0.
Biquad bilinear(double g, double k, double n2, double n1, double n0)
{
    const double gg = g * g;
    return Biquad{{n2 + n1 * g + n0 * gg, -2.0 * n2 + 2.0 * n0 * gg, n2 - n1 * g + n0 * gg},
                  {1.0 + k * g + gg, -2.0 + 2.0 * gg, 1.0 - k * g + gg}};
}

struct Coefficients
{
    float g;
    float k;
    double tolerance; // largest error relative to the output peak
};

struct Output
{
    const char* name;
    std::array<double, 3> (*numerator)(double k); // n2, n1, n0 of n2·s² + n1·s + n0
    float (*step)(SVF&, float x, float g, float k);
};

// Every SVF output, driven by noise, follows the bilinear transform of its analog prototype,
// from a wide, damped setting to a narrow, nearly undamped one close to Nyquist.
TEST(SVF, OutputsMatchBilinearBiquads)
{
    const Coefficients settings[]{
        {prewarp(1000.0f, 48000.0f), 1.4142f, 1.0e-5},
        // Q = 83 at 60 Hz: the float integrators' rounding builds up over the long ring-down
        // (an SVF in double precision matches the biquad to 1e-12 here).
        {prewarp(60.0f, 48000.0f), 0.012f, 2.0e-4},
        {prewarp(15000.0f, 48000.0f), 0.7654f, 1.0e-5},
        {prewarp(30000.0f, 48000.0f), 0.07f, 1.0e-5},
        {1.0f, 2.0f, 1.0e-5},
    };
    const Output outputs[]{
        {"lp",
         [](double) {
             return std::array{0.0, 0.0, 1.0};
         },
         [](SVF& f, float x, float g, float k)
         {
             return f.tick(x, g, k).lp;
         }},
        {"bp",
         [](double) {
             return std::array{0.0, 1.0, 0.0};
         },
         [](SVF& f, float x, float g, float k)
         {
             return f.tick(x, g, k).bp;
         }},
        {"hp",
         [](double) {
             return std::array{1.0, 0.0, 0.0};
         },
         [](SVF& f, float x, float g, float k)
         {
             return f.hp(x, g, k);
         }},
        {"notch",
         [](double) {
             return std::array{1.0, 0.0, 1.0};
         },
         [](SVF& f, float x, float g, float k)
         {
             return f.notch(x, g, k);
         }},
        {"ap",
         [](double k) {
             return std::array{1.0, -k, 1.0};
         },
         [](SVF& f, float x, float g, float k)
         {
             return f.ap(x, g, k);
         }},
    };
    const std::vector<float> input = test::noise(4000);
    for (const Coefficients& c : settings)
    {
        for (const Output& out : outputs)
        {
            const auto [n2, n1, n0] = out.numerator(c.k);
            Biquad reference = bilinear(c.g, c.k, n2, n1, n0);
            SVF svf;
            double maxError = 0.0;
            double maxOutput = 0.0;
            for (const float x : input)
            {
                const double expected = reference.process(x);
                maxError = std::max(maxError, std::abs(out.step(svf, x, c.g, c.k) - expected));
                maxOutput = std::max(maxOutput, std::abs(expected));
            }
            EXPECT_LT(maxError, c.tolerance * maxOutput) << out.name << ", g " << c.g << ", k " << c.k;
        }
    }
}

// One step from a non-zero state, with values whose arithmetic is exact in float:
// g = 1, k = 2 gives a1 = a2 = a3 = 1/4.
TEST(SVF, StepUpdatesBothIntegratorsFromTheSameState)
{
    SVF svf;
    svf.ic1eq = 1.0f;
    svf.ic2eq = 0.5f;
    const SVF start = svf;

    const SVFOutput out = svf.tick(2.5f, 1.0f, 2.0f);
    EXPECT_EQ(out.bp, 0.75f); // 1/4 · 1 + 1/4 · 2
    EXPECT_EQ(out.lp, 1.25f); // 0.5 + 1/4 · 1 + 1/4 · 2
    EXPECT_EQ(svf.ic1eq, 0.5f);
    EXPECT_EQ(svf.ic2eq, 2.0f);

    svf = start;
    EXPECT_EQ(svf.hp(2.5f, 1.0f, 2.0f), -0.25f);
    svf = start;
    EXPECT_EQ(svf.notch(2.5f, 1.0f, 2.0f), 1.0f);
    svf = start;
    EXPECT_EQ(svf.ap(2.5f, 1.0f, 2.0f), -0.5f);
    EXPECT_EQ(svf.ic2eq, 2.0f); // every output advances the state the same way
}

TEST(SVF, ResetClearsState)
{
    SVF svf;
    svf.ic1eq = 0.3f;
    svf.ic2eq = -0.4f;
    svf.reset();
    EXPECT_EQ(svf.ic1eq, 0.0f);
    EXPECT_EQ(svf.ic2eq, 0.0f);
}

// y[n] = (g·(x[n] + x[n−1]) − (g − 1)·y[n−1])/(1 + g), the bilinear transform of 1/(1 + s).
TEST(OnePole, MatchesBilinearFirstOrder)
{
    const std::vector<float> input = test::noise(4000);
    for (const float g : {prewarp(20.0f, 48000.0f), prewarp(1000.0f, 48000.0f), prewarp(21600.0f, 48000.0f)})
    {
        float lowState = 0.0f;
        float highState = 0.0f;
        double x1 = 0.0, y1 = 0.0;
        double maxLowError = 0.0, maxHighError = 0.0;
        for (const float x : input)
        {
            const double y = (g * (x + x1) - (g - 1.0) * y1) / (1.0 + g);
            x1 = x;
            y1 = y;
            maxLowError = std::max(maxLowError, std::abs(OnePole::lowpass(lowState, x, g) - y));
            maxHighError = std::max(maxHighError, std::abs(OnePole::highpass(highState, x, g) - (x - y)));
        }
        EXPECT_LT(maxLowError, 1.0e-5) << "g " << g;
        EXPECT_LT(maxHighError, 1.0e-5) << "g " << g;
    }
}

TEST(OnePole, StepFromKnownState)
{
    // g = 1: G = 1/2, v = (3 − 1)/2 = 1, y = 2, s = 3.
    float state = 1.0f;
    EXPECT_EQ(OnePole::lowpass(state, 3.0f, 1.0f), 2.0f);
    EXPECT_EQ(state, 3.0f);
    state = 1.0f;
    EXPECT_EQ(OnePole::highpass(state, 3.0f, 1.0f), 1.0f);
    EXPECT_EQ(state, 3.0f);
}
} // namespace
} // namespace znt
