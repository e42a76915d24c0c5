// The engine's smoothers step for step against the framework's SmoothedValue, whose ramps
// the recorded sound was made with: every value equal, bit for bit.
#include "Engine/Smoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
template <znt::RampShape Shape, typename Reference>
void expectSameRamps(float start, std::initializer_list<float> targets, double sampleRate, double seconds)
{
    znt::Smoother<Shape> ours(start);
    Reference theirs(start);
    ours.setRampLength(sampleRate, seconds);
    theirs.reset(sampleRate, seconds);
    int n = 0;
    for (const float target : targets)
    {
        ours.setTarget(target);
        theirs.setTargetValue(target);
        // Part of a ramp, then a new target mid-ramp (the next one), and at the end a rest.
        const int steps = static_cast<int>(seconds * sampleRate * 0.7) + 3;
        for (int i = 0; i < steps; ++i, ++n)
            ASSERT_EQ(ours.next(), theirs.getNextValue()) << "sample " << n << " towards " << target;
        ASSERT_EQ(ours.isRamping(), theirs.isSmoothing());
    }
    for (int i = 0; i < static_cast<int>(seconds * sampleRate) + 2; ++i)
        ASSERT_EQ(ours.next(), theirs.getNextValue());
    ours.setCurrentAndTarget(0.25f);
    theirs.setCurrentAndTargetValue(0.25f);
    ASSERT_EQ(ours.next(), theirs.getNextValue());
}

TEST(Smoother, LinearRampsEqualTheFrameworksBitForBit)
{
    using Reference = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    const double rates[] = {44100.0, 48000.0, 96000.0};
    for (const double rate : rates)
    {
        expectSameRamps<znt::RampShape::linear, Reference>(0.0f, {1.0f, -0.3f, -0.3f, 12.5f, 0.1f}, rate,
                                                           0.03);
        expectSameRamps<znt::RampShape::linear, Reference>(9.96f, {14.2f, 3.3f}, rate, 0.03);
    }
    // No ramp: every target is taken at once.
    expectSameRamps<znt::RampShape::linear, Reference>(0.0f, {1.0f, 2.0f}, 48000.0, 0.0);
}

TEST(Smoother, GeometricRampsEqualTheFrameworksBitForBit)
{
    using Reference = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;
    for (const double rate : {44100.0, 48000.0})
        expectSameRamps<znt::RampShape::geometric, Reference>(300.0f, {1.0f, 4000.0f, 375.0f, 375.0f}, rate,
                                                              0.25);
}
} // namespace
