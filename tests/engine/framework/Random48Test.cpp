// The engine's generator gives the framework generator's sequence for the same seed, so
// seeded renders and the random shapes sound as they did.
#include "Engine/Random48.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
TEST(Random48, GivesTheFrameworksSequenceForTheSameSeed)
{
    for (const juce::int64 seed : {juce::int64{0}, juce::int64{1}, juce::int64{20261217}, juce::int64{-5},
                                   juce::int64{0x7fffffffffffffff}})
    {
        znt::Random48 ours;
        ours.setSeed(seed);
        juce::Random theirs(seed);
        for (int i = 0; i < 1000; ++i)
        {
            ASSERT_EQ(ours.nextInt(), theirs.nextInt()) << seed << " draw " << i;
            ASSERT_EQ(ours.nextFloat(), theirs.nextFloat()) << seed << " draw " << i;
        }
    }
}
} // namespace
