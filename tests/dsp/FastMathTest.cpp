// The shared DSP arithmetic: π, the soft clipper's saturation and shape, and the prewarp.
#include "DSP/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace znt
{
namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FastMath, PiIsTheNearestFloat)
{
    EXPECT_EQ(kPi, static_cast<float>(3.14159265358979323846));
}

TEST(FastTanh, SaturatesToExactlyOneFromThree)
{
    for (const float u : {3.0f, std::nextafter(3.0f, 4.0f), 3.5f, 100.0f, 1.0e30f, kInf})
    {
        EXPECT_EQ(fastTanh(u), 1.0f) << u;
        EXPECT_EQ(fastTanh(-u), -1.0f) << -u;
    }
    EXPECT_LT(fastTanh(2.9f), 1.0f);
}

// Rising, bounded by ±1 and within 0.024 of tanh, all up to float rounding: near the flat top
// at ±3 the rounded quotient can step back by two ulps or exceed 1 by one.
TEST(FastTanh, IsOddMonotonicAndCloseToTanh)
{
    const float oneUlpAboveOne = std::nextafter(1.0f, 2.0f);
    float previous = fastTanh(-3.0f);
    for (float u = -3.0f + 1.0e-3f; u <= 3.0f; u += 1.0e-3f)
    {
        const float y = fastTanh(u);
        EXPECT_EQ(fastTanh(-u), -y) << u;
        EXPECT_GE(y, previous - 2.5e-7f) << u;
        EXPECT_LE(std::fabs(y), oneUlpAboveOne) << u;
        EXPECT_NEAR(y, std::tanh(u), 0.024f) << u;
        previous = y;
    }
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
    EXPECT_NEAR(fastTanh(1.0e-3f), 1.0e-3f, 1.0e-9f); // unity slope at the origin
    EXPECT_FLOAT_EQ(fastTanh(1.0f), 28.0f / 36.0f);
}

TEST(Prewarp, IsTanOfNormalisedFrequency)
{
    for (const float freqHz : {10.0f, 100.0f, 1000.0f, 12000.0f, 21600.0f})
        EXPECT_EQ(prewarp(freqHz, 48000.0f), std::tan(kPi * freqHz / 48000.0f)) << freqHz;
    EXPECT_NEAR(prewarp(12000.0f, 48000.0f), 1.0f, 1.0e-6f); // a quarter of the rate maps to g = 1
}

TEST(Prewarp, LimitsFrequency)
{
    const float atTen = std::tan(10.0f * kPi / 48000.0f);
    for (const float freqHz : {9.99f, 5.0f, 0.0f, -1000.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(prewarp(freqHz, 48000.0f), atTen) << freqHz;
    for (const float freqHz : {21600.5f, 24000.0f, 1.0e9f, kInf})
        EXPECT_EQ(prewarp(freqHz, 48000.0f), prewarp(21600.0f, 48000.0f)) << freqHz;
    EXPECT_EQ(prewarp(50000.0f, 96000.0f), prewarp(43200.0f, 96000.0f));
    EXPECT_NE(prewarp(21590.0f, 48000.0f), prewarp(21600.0f, 48000.0f));
}
} // namespace
} // namespace znt
