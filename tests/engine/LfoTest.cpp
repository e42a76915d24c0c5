// The LFO on its own: shapes at given phases, the stereo lane offset, advancing with and
// without rate modulation, the random pair at a wrap, and the host lock.
#include "Engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace znt
{
namespace
{
constexpr float kTolerance = 1.0e-6f;

Lfo lfoAt(LfoShape shape, double phase, float stereoOffset = 0.0f)
{
    Lfo lfo;
    lfo.shape = static_cast<int>(shape);
    lfo.phase = phase;
    lfo.stereoOffset = stereoOffset;
    lfo.fromValue = -0.25f;
    lfo.toValue = 0.75f;
    return lfo;
}

TEST(Lfo, EachShapeGivesItsValueAtAPhase)
{
    struct Case
    {
        LfoShape shape;
        double phase;
        float expected;
    };
    const float expDecayHalf = 2.0f * std::exp(-2.5f) - 1.0f;
    const Case cases[] = {
        {LfoShape::Sine, 0.0, 0.0f},
        {LfoShape::Sine, 0.25, 1.0f},
        {LfoShape::Sine, 0.75, -1.0f},
        {LfoShape::Triangle, 0.0, -1.0f},
        {LfoShape::Triangle, 0.25, 0.0f},
        {LfoShape::Triangle, 0.5, 1.0f},
        {LfoShape::SawUp, 0.0, -1.0f},
        {LfoShape::SawUp, 0.75, 0.5f},
        {LfoShape::SawDown, 0.0, 1.0f},
        {LfoShape::SawDown, 0.75, -0.5f},
        {LfoShape::Square, 0.25, 1.0f},
        {LfoShape::Square, 0.5, -1.0f},
        {LfoShape::ExpDecay, 0.0, 1.0f},
        {LfoShape::ExpDecay, 0.5, expDecayHalf},
        {LfoShape::SampleAndHold, 0.9, -0.25f}, // the value the cycle started from
        {LfoShape::SmoothRandom, 0.0, -0.25f},  // a raised cosine from one value ...
        {LfoShape::SmoothRandom, 0.5, 0.25f},   // ... through the middle ...
        // ... to the next; a phase that rounds to 1 in float is held just below it.
        {LfoShape::SmoothRandom, 1.0 - 1.0e-12, 0.75f},
    };
    for (const auto& c : cases)
    {
        const auto lanes = lfoAt(c.shape, c.phase).value();
        EXPECT_NEAR(lanes.left, c.expected, kTolerance) << static_cast<int>(c.shape) << " at " << c.phase;
        EXPECT_EQ(lanes.left, lanes.right) << "no offset, both lanes alike";
    }
}

TEST(Lfo, TheRightLaneRunsAheadByTheStereoOffsetExceptForRandomShapes)
{
    struct Case
    {
        LfoShape shape;
        double phase;
        float offset;
        float left;
        float right;
    };
    const Case cases[] = {
        {LfoShape::Sine, 0.25, 0.5f, 1.0f, -1.0f},     // 180°: opposite
        {LfoShape::SawUp, 0.75, 0.5f, 0.5f, -0.5f},    // wraps into the next cycle
        {LfoShape::Triangle, 0.0, 0.25f, -1.0f, 0.0f}, // 90°
        {LfoShape::Square, 0.4, 0.25f, 1.0f, -1.0f},   // crosses the half
        {LfoShape::SampleAndHold, 0.3, 0.5f, -0.25f, -0.25f},
        {LfoShape::SmoothRandom, 0.5, 0.5f, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        const auto lanes = lfoAt(c.shape, c.phase, c.offset).value();
        EXPECT_NEAR(lanes.left, c.left, kTolerance) << static_cast<int>(c.shape);
        EXPECT_NEAR(lanes.right, c.right, kTolerance) << static_cast<int>(c.shape);
    }
}

TEST(Lfo, AdvancingWrapsAndMovesTheRandomPairOn)
{
    Lfo lfo;
    lfo.rng.setSeed(7);
    lfo.reset();
    EXPECT_EQ(lfo.phase, 0.0);
    const float first = lfo.toValue;
    lfo.increment = 0.25;
    for (int i = 0; i < 3; ++i)
        lfo.advance(0.0f);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.75);
    EXPECT_EQ(lfo.toValue, first) << "no wrap yet";
    lfo.advance(0.0f);
    EXPECT_DOUBLE_EQ(lfo.phase, 0.0);
    EXPECT_EQ(lfo.fromValue, first) << "the cycle starts where the last one was heading";
    EXPECT_NE(lfo.toValue, first);
    EXPECT_GE(lfo.toValue, -1.0f);
    EXPECT_LT(lfo.toValue, 1.0f);
}

TEST(Lfo, RateModulationMovesOnlyAFreeLfoByOctaves)
{
    struct Case
    {
        bool synced;
        float octaves;
        double expectedPhase;
    };
    const Case cases[] = {
        {false, 0.0f, 0.125}, {false, 1.0f, 0.25}, {false, -3.0f, 0.015625}, {true, 1.0f, 0.125}};
    for (const auto& c : cases)
    {
        Lfo lfo;
        lfo.increment = 0.125;
        lfo.synced = c.synced;
        lfo.advance(c.octaves);
        EXPECT_DOUBLE_EQ(lfo.phase, c.expectedPhase) << c.synced << " " << c.octaves;
    }
}

TEST(Lfo, TheHostLockTakesThePositionInTheCycleAndCrossesCycleEnds)
{
    struct Case
    {
        double runningPhase;
        double cyclesPlayed;
        double expectedPhase;
        bool pairMoves;
    };
    const Case cases[] = {
        {0.2, 3.25, 0.25, false},  // a little ahead: follows
        {0.3, 7.25, 0.25, false},  // a little behind: follows, same cycle
        {0.95, 8.05, 0.05, true},  // crossed a cycle end while the block ran
        {0.5, -0.25, 0.75, false}, // pre-roll
        {0.5, std::numeric_limits<double>::quiet_NaN(), 0.0, false},
    };
    for (const auto& c : cases)
    {
        Lfo lfo = lfoAt(LfoShape::SampleAndHold, c.runningPhase);
        lfo.lockTo(c.cyclesPlayed);
        EXPECT_NEAR(lfo.phase, c.expectedPhase, 1.0e-12) << c.cyclesPlayed;
        EXPECT_EQ(lfo.fromValue == 0.75f, c.pairMoves) << c.cyclesPlayed;
    }
}
} // namespace
} // namespace znt
