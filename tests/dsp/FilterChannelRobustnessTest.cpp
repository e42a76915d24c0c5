// Every filter type under abuse: random and extreme cutoffs, resonances, drives and inputs,
// including non-finite ones. Outputs stay finite and within the runaway limit, the state never
// keeps a NaN, and a runaway clears only the channel it happened in.

#include "DSP/FilterChannel.h"
#include "FilterChannelMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace znt
{
namespace
{
using test::stateOf;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kRunawayLimit = 10000.0f;

// Every type of the list, and indices beyond it.
std::vector<int> allTypes()
{
    std::vector<int> types;
    for (int type = 1; type <= FilterType::Last; ++type)
        types.push_back(type);
    for (const int beyond : {int{FilterType::Count}, FilterType::Count + 1, 100})
        types.push_back(beyond);
    return types;
}

bool allFinite(const std::vector<float>& values)
{
    for (const float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Small deterministic generator for the parameter draws.
class Draw
{
public:
    explicit Draw(std::uint32_t seed)
        : state(seed)
    {
    }

    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next()) / 16777216.0f; }

    template <typename T, std::size_t N>
    T pick(const T (&values)[N])
    {
        return values[next() % N];
    }

private:
    std::uint32_t state;
};

constexpr float kCutoffs[]{-100.0f, 0.0f,     5.0f,     9.849155f, 10.0f,    55.0f,  440.0f, 2000.0f,
                           9000.0f, 21599.0f, 21600.0f, 23170.0f,  30000.0f, 1.0e9f, kInf,   kNaN};
constexpr float kResonances[]{-1.0f, -0.2f, 0.0f, 0.3f, 0.5f, 0.9f, 0.97f, 1.0f, 1.5f, 2.0f, kNaN};
constexpr float kDrives[]{1.0f, 1.001f, 2.0f, 16.0f, 251.0f};
constexpr float kLevels[]{1.0e-30f, 1.0e-3f, 1.0f, 4.0f, 100.0f, 1.0e6f};
constexpr float kSpikes[]{1.0e6f, -1.0e6f, 3.0e38f, -3.0e38f, kInf, -kInf, kNaN};

// Segments of 256 samples with parameters drawn from the extreme tables or at random (cutoff
// and resonance sometimes moving every sample), noise at a drawn level, and occasional spikes
// of huge or non-finite samples.
TEST(FilterChannelRobustness, EveryOutputFiniteAndBounded)
{
    const std::vector<float> shape = test::noise(256, 777u);
    for (const double sampleRate : {22050.0, 48000.0, 96000.0})
        for (const int type : allTypes())
        {
            SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(sampleRate));
            FilterChannel channel;
            channel.prepare(sampleRate);
            Draw draw(static_cast<std::uint32_t>(type * 7919) + static_cast<std::uint32_t>(sampleRate));
            for (int segment = 0; segment < 96; ++segment)
            {
                const bool moving = draw.next() % 3 == 0;
                float cutoffHz = draw.next() % 2 == 0 ? draw.pick(kCutoffs) : draw.uniform(0.0f, 30000.0f);
                float resonance = draw.next() % 2 == 0 ? draw.pick(kResonances) : draw.uniform(-1.0f, 2.0f);
                const float drive = draw.next() % 2 == 0 ? draw.pick(kDrives) : draw.uniform(1.0f, 251.0f);
                const float level = draw.pick(kLevels);
                const bool spiky = draw.next() % 4 == 0;
                for (std::size_t n = 0; n < shape.size(); ++n)
                {
                    if (moving)
                    {
                        cutoffHz = draw.uniform(-50.0f, 26000.0f);
                        resonance = draw.uniform(-1.0f, 2.0f);
                    }
                    float x = level * shape[n];
                    if (spiky && draw.next() % 16 == 0)
                        x = draw.pick(kSpikes);
                    const float y = channel.process(x, type, cutoffHz, resonance, drive);
                    ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= kRunawayLimit)
                        << "segment " << segment << ", sample " << n << ": " << y << " for input " << x
                        << ", cutoff " << cutoffHz << ", resonance " << resonance << ", drive " << drive;
                }
                ASSERT_TRUE(allFinite(stateOf(channel))) << "segment " << segment;
            }
        }
}

// Every combination of the extreme tables in turn, the state carried from one to the next, with
// a loud DC and an alternating full-scale input that excites resonances hardest.
TEST(FilterChannelRobustness, ExtremeParameterGrid)
{
    for (const int type : allTypes())
    {
        SCOPED_TRACE("type " + std::to_string(type));
        FilterChannel channel;
        channel.prepare(48000.0);
        for (const float cutoffHz : kCutoffs)
            for (const float resonance : kResonances)
                for (const float drive : {1.0f, 251.0f})
                    for (const float level : {1.0f, 1.0e6f})
                        for (int n = 0; n < 24; ++n)
                        {
                            const float x = n < 12 ? level : (n % 2 == 0 ? level : -level);
                            const float y = channel.process(x, type, cutoffHz, resonance, drive);
                            ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= kRunawayLimit)
                                << y << " for input " << x << ", cutoff " << cutoffHz << ", resonance "
                                << resonance << ", drive " << drive;
                        }
        EXPECT_TRUE(allFinite(stateOf(channel)));
    }
}

std::vector<float> runType(const std::vector<float>& input, int type, float cutoffHz, float resonance,
                           double sampleRate = 48000.0)
{
    FilterChannel channel;
    channel.prepare(sampleRate);
    std::vector<float> out;
    out.reserve(input.size());
    for (const float x : input)
        out.push_back(channel.process(x, type, cutoffHz, resonance, 1.0f));
    return out;
}

// The entry clamps hold for every type: a cutoff outside [10 Hz, 0.45·sampleRate] runs exactly
// as the limit it exceeds, a resonance outside [0, 1] exactly as 0 or 1 (NaN as 0), and every
// type does respond to both.
TEST(FilterChannelRobustness, OutOfRangeParametersRunAsTheirLimits)
{
    const std::vector<float> input = test::noise(2000, 4242u);
    for (int type = FilterType::MoogLp24dB; type <= FilterType::Last; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        // r = 0.3: at 0.5 the EQ types are unity whatever the cutoff.
        const auto lowest = runType(input, type, 10.0f, 0.3f);
        for (const float cutoffHz : {5.0f, -300.0f, kNaN})
            EXPECT_TRUE(runType(input, type, cutoffHz, 0.3f) == lowest) << cutoffHz << " Hz";
        const auto highest = runType(input, type, 21600.0f, 0.3f);
        for (const float cutoffHz : {21601.0f, 1.0e9f, kInf})
            EXPECT_TRUE(runType(input, type, cutoffHz, 0.3f) == highest) << cutoffHz << " Hz";
        EXPECT_TRUE(runType(input, type, 1.0e9f, 0.3f, 96000.0) ==
                    runType(input, type, 43200.0f, 0.3f, 96000.0));
        EXPECT_TRUE(runType(input, type, 1400.0f, 0.3f) != runType(input, type, 1500.0f, 0.3f));

        const auto atZero = runType(input, type, 1500.0f, 0.0f);
        const auto atOne = runType(input, type, 1500.0f, 1.0f);
        EXPECT_TRUE(runType(input, type, 1500.0f, -0.2f) == atZero);
        EXPECT_TRUE(runType(input, type, 1500.0f, kNaN) == atZero);
        EXPECT_TRUE(runType(input, type, 1500.0f, 2.0f) == atOne);
        EXPECT_TRUE(atZero != atOne);
    }
}

// A NaN input makes every type run away. The guard clears that channel completely (it then
// runs exactly like a fresh one), and the channel next to it is left as it was.
TEST(FilterChannelRobustness, RunawayClearsOnlyThatChannel)
{
    const std::vector<float> warmUp = test::noise(600, 99u);
    const std::vector<float> after = test::noise(600, 1234u);
    FilterChannel freshReference;
    freshReference.prepare(48000.0);
    const std::vector<float> freshState = stateOf(freshReference);

    for (int type = 1; type <= FilterType::Last; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        FilterChannel hit, neighbour;
        hit.prepare(48000.0);
        neighbour.prepare(48000.0);
        for (const float x : warmUp)
        {
            hit.process(x, type, 1000.0f, 0.7f, 1.0f);
            neighbour.process(x, type, 1000.0f, 0.7f, 1.0f);
        }
        const std::vector<float> neighbourBefore = stateOf(neighbour);
        ASSERT_NE(stateOf(hit), freshState);

        // A burst longer than the resamplers' hold period (24 samples), so the NaN reaches every
        // type; until it does, they hand out the finite held sample.
        int cleared = 0;
        for (int n = 0; n < 30; ++n)
        {
            const float y = hit.process(kNaN, type, 1000.0f, 0.7f, 1.0f);
            ASSERT_TRUE(std::isfinite(y)) << "sample " << n;
            cleared += y == 0.0f && stateOf(hit) == freshState ? 1 : 0;
        }
        const bool holds = type == FilterType::Resample || type == FilterType::ResampleLp;
        EXPECT_GE(cleared, holds ? 6 : 30);
        EXPECT_EQ(stateOf(hit), freshState);
        EXPECT_EQ(stateOf(neighbour), neighbourBefore);

        FilterChannel fresh;
        fresh.prepare(48000.0);
        for (const float x : after)
            ASSERT_EQ(hit.process(x, type, 1000.0f, 0.7f, 1.0f), fresh.process(x, type, 1000.0f, 0.7f, 1.0f));
    }
}
} // namespace
} // namespace znt
