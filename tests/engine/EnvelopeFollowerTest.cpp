// The envelope follower on its own: coefficients from the times (with their minimums), the
// rise and fall on a step input, the mid of the pair, the gain and the limit at 1.
#include "Engine/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>

namespace znt
{
namespace
{
constexpr double kSampleRate = 48000.0;

TEST(EnvelopeFollower, TimesSetTheCoefficientsAboveTheirMinimums)
{
    struct Case
    {
        float attackMs, releaseMs;
        double attackUsedMs, releaseUsedMs;
    };
    const Case cases[] = {{10.0f, 200.0f, 10.0, 200.0}, {0.0f, 0.0f, 0.05, 1.0}, {0.05f, 1.0f, 0.05, 1.0}};
    for (const auto& c : cases)
    {
        EnvelopeFollower f;
        f.setUpBlock(c.attackMs, c.releaseMs, 0.0f, kSampleRate);
        EXPECT_FLOAT_EQ(f.attackCoef,
                        static_cast<float>(std::exp(-1.0 / (c.attackUsedMs * 0.001 * kSampleRate))));
        EXPECT_FLOAT_EQ(f.releaseCoef,
                        static_cast<float>(std::exp(-1.0 / (c.releaseUsedMs * 0.001 * kSampleRate))));
        EXPECT_EQ(f.gain, 1.0f);
    }
}

TEST(EnvelopeFollower, RisesWithTheAttackAndFallsWithTheRelease)
{
    EnvelopeFollower f;
    f.setUpBlock(10.0f, 100.0f, 0.0f, kSampleRate);
    float v = 0.0f;
    for (int i = 0; i < 480; ++i) // one attack time
        v = f.tick(1.0f, 1.0f);
    EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 1.0e-3);
    const float peak = v;
    for (int i = 0; i < 4800; ++i) // one release time of silence
        v = f.tick(0.0f, 0.0f);
    EXPECT_NEAR(v, peak * std::exp(-1.0), 1.0e-3);
}

TEST(EnvelopeFollower, FollowsTheMidOfThePairWithItsGainUpToOne)
{
    struct Case
    {
        float left, right, gainDb;
        float expected; // after settling
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 0.5f},   {0.5f, -0.5f, 0.0f, 0.0f}, // opposite sides cancel
        {-0.4f, -0.4f, 0.0f, 0.4f}, {0.25f, 0.25f, 6.0206f, 0.5f}, {0.8f, 0.8f, 12.0f, 1.0f}, // limited
    };
    for (const auto& c : cases)
    {
        EnvelopeFollower f;
        f.setUpBlock(0.05f, 1.0f, c.gainDb, kSampleRate);
        float v = 0.0f;
        for (int i = 0; i < 4800; ++i)
            v = f.tick(c.left, c.right);
        EXPECT_NEAR(v, c.expected, 1.0e-4) << c.left << " " << c.right << " " << c.gainDb;
    }
}
} // namespace
} // namespace znt
