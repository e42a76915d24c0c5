// The step sequencer on its own: which step a position stands on, the steps played in
// order, the glide's time constant, the length limits, the host lock and the free-running
// wrap.
#include "Engine/StepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace znt
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kSixteenthBeats = 0.25;
constexpr double kBpm = 120.0;
constexpr double kBeatsPerSample = kBpm / 60.0 / kSampleRate;

StepSequencer::Steps ramp()
{
    StepSequencer::Steps steps{};
    for (int i = 0; i < StepSequencer::kNumSteps; ++i)
        steps[static_cast<std::size_t>(i)] = static_cast<float>(i) / 16.0f;
    return steps;
}

TEST(StepSequencer, APositionStandsOnItsStepModuloTheLength)
{
    struct Case
    {
        double position;
        int length;
        int step;
    };
    const Case cases[] = {{0.0, 16, 0},   {15.99, 16, 15}, {16.0, 16, 0}, {5.5, 4, 1},
                          {-0.5, 16, 15}, {-4.2, 4, 3},    {4095.5, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StepSequencer::stepAt(c.position, c.length), c.step) << c.position << " of " << c.length;
}

TEST(StepSequencer, WithoutGlideEachStepsValueComesInTurn)
{
    StepSequencer seq;
    seq.setUpBlock(4, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, false, 0.0);
    seq.increment = 0.5; // two samples a step, to keep the table short
    const auto steps = ramp();
    const float expected[] = {0.0f,      0.0f,      1 / 16.0f, 1 / 16.0f, 2 / 16.0f,
                              2 / 16.0f, 3 / 16.0f, 3 / 16.0f, 0.0f};
    for (float e : expected)
        EXPECT_EQ(seq.tick(steps), e);
}

TEST(StepSequencer, GlideApproachesTheStepWithItsTimeConstant)
{
    struct Case
    {
        float glide;
        double timeConstantSeconds; // 0: jumps
    };
    // A sixteenth at 120 BPM lasts 0.125 s; glide 1 gives half of it.
    const Case cases[] = {
        {1.0f, 0.0625}, {0.5f, 0.03125}, {0.0001f, 0.0}, {0.000001f, 0.0}, {0.002f, 0.0005}};
    for (const auto& c : cases)
    {
        StepSequencer seq;
        seq.setUpBlock(1, kSixteenthBeats, kBeatsPerSample, c.glide, kBpm, kSampleRate, false, 0.0);
        StepSequencer::Steps steps{};
        steps[0] = 1.0f;
        if (c.timeConstantSeconds == 0.0)
        {
            EXPECT_EQ(seq.glideCoef, 1.0f) << c.glide;
            EXPECT_EQ(seq.tick(steps), 1.0f) << c.glide;
            continue;
        }
        const int samples = static_cast<int>(std::lround(c.timeConstantSeconds * kSampleRate));
        float v = 0.0f;
        for (int i = 0; i < samples; ++i)
            v = seq.tick(steps);
        EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 2.0e-4) << c.glide; // one time constant
    }
}

TEST(StepSequencer, TheLengthStaysWithinOneToSixteen)
{
    const int lengths[][2] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {16, 16}, {40, 16}};
    for (const auto& l : lengths)
    {
        StepSequencer seq;
        seq.setUpBlock(l[0], kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, false, 0.0);
        EXPECT_EQ(seq.length, l[1]) << l[0];
    }
}

TEST(StepSequencer, APlayingHostPlacesThePositionAndAStoppedOneDoesNot)
{
    StepSequencer seq;
    seq.position = 2.5;
    seq.setUpBlock(4, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, true, 10.3); // 41.2 steps
    EXPECT_NEAR(seq.position, 41.2, 1.0e-9);
    EXPECT_EQ(seq.currentStep(), 1);
    seq.setUpBlock(4, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, true, 1000.0); // 4000 steps
    EXPECT_NEAR(seq.position, 4000.0 - 256.0 * 15.0, 1.0e-9) << "kept below 64 patterns";
    seq.setUpBlock(4, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, false, 3.0);
    EXPECT_NEAR(seq.position, 160.0, 1.0e-9) << "stopped: runs on from where it was";
}

TEST(StepSequencer, TheStepFollowsANewLengthOrPositionWithinOneWholeStep)
{
    // The step is looked up again only when the position leaves its whole step or the length
    // changes: each tick must still read floor(position) modulo the length.
    struct Case
    {
        int length;
        double position; // set before the tick; NaN keeps where the last tick left it
        int step;
    };
    constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {16, 5.25, 5},  {16, kKeep, 5}, {4, kKeep, 1},   // same whole step, new length
        {4, 5.9, 1},    {4, 6.0, 2},    {4, -0.25, 3},   // the edge of the step, then pre-roll
        {16, 13.5, 13}, {3, 13.75, 1},  {16, 13.75, 13}, // the length alone changes it back
    };
    StepSequencer seq;
    seq.setUpBlock(16, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, false, 0.0);
    seq.increment = 0.25;
    StepSequencer::Steps steps{};
    for (int i = 0; i < StepSequencer::kNumSteps; ++i)
        steps[static_cast<std::size_t>(i)] = static_cast<float>(i);
    for (const auto& c : cases)
    {
        seq.length = c.length;
        if (!std::isnan(c.position))
            seq.position = c.position;
        EXPECT_EQ(seq.tick(steps), static_cast<float>(c.step)) << c.length << " at " << seq.position;
    }
}

TEST(StepSequencer, TheFreeRunningWrapKeepsTheStepOrder)
{
    StepSequencer seq;
    seq.setUpBlock(3, kSixteenthBeats, kBeatsPerSample, 0.0f, kBpm, kSampleRate, false, 0.0);
    seq.increment = 0.5;
    seq.position = 4094.0; // step 4094 % 3 = 2, then 4095 % 3 = 0
    StepSequencer::Steps steps{0.0f, 0.25f, 0.5f};
    const float expected[] = {0.5f, 0.5f, 0.0f, 0.0f, 0.25f, 0.25f, 0.5f};
    for (float e : expected)
        EXPECT_EQ(seq.tick(steps), e);
    EXPECT_LT(seq.position, 4.0) << "wrapped by 4095, a whole number of patterns";
}
} // namespace
} // namespace znt
