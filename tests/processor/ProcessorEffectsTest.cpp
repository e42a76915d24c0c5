// The saturator and the effect unit inside the processor: FX "Off" leaves the signal alone,
// a type change clears the effect at the next block while a time change does not, and
// dist_pos places the saturator before or after the filters.
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using znt::test::kSampleRate;
using znt::test::peakOf;

namespace
{
constexpr int kBlockSize = 256;

// Runs a stereo input block by block; betweenBlocks(k) runs before block k.
std::vector<std::vector<float>> runBlocks(znt::RudoroVizazProcessor& p, const std::vector<float>& left,
                                          const std::vector<float>& right,
                                          const std::function<void(int)>& betweenBlocks)
{
    const int total = static_cast<int>(left.size());
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(total)));
    juce::AudioBuffer<float> buffer(2, kBlockSize);
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < total; start += kBlockSize, ++block)
    {
        betweenBlocks(block);
        const int n = std::min(kBlockSize, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, left.data() + start, n);
        buffer.copyFrom(1, 0, right.data() + start, n);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n,
                      out[static_cast<size_t>(ch)].begin() + start);
    }
    return out;
}

TEST(ProcessorEffects, FxOffLeavesTheSignalUntouchedEvenAtFullMix)
{
    struct Case
    {
        int fxType;
        float fxMix;
        bool untouched;
    };
    // A delay at mix 0 still runs (its lines keep moving) but leaves the signal as it is; at
    // mix 1 it replaces it.
    const Case cases[]{{0, 1.0f, true}, {1, 0.0f, true}, {1, 1.0f, false}};
    const auto left = znt::test::sine(440.0, 0.5f, 9600);
    const auto right = znt::test::sine(660.0, 0.5f, 9600);
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::set(*p, "fx_type", static_cast<float>(c.fxType));
        znt::test::set(*p, "fx_mix", c.fxMix);
        znt::test::prepare(*p);
        const auto out = znt::test::process(*p, left, right);
        double worst = 0.0;
        for (size_t n = 0; n < left.size(); ++n)
            worst = std::max({worst, std::abs(static_cast<double>(out[0][n]) - left[n]),
                              std::abs(static_cast<double>(out[1][n]) - right[n])});
        if (c.untouched)
        {
            EXPECT_LT(worst, 1e-6) << "type " << c.fxType << " mix " << c.fxMix;
        }
        else
        {
            EXPECT_GT(worst, 0.1) << "type " << c.fxType << " mix " << c.fxMix;
        }
    }
}

// An impulse into a 100 ms Stereo Delay at full mix, then one change after the first block.
TEST(ProcessorEffects, TypeChangeClearsTheEchoAtTheNextBlockButATimeChangeDoesNot)
{
    struct Case
    {
        std::string name;
        const char* id;
        float value;
        bool echoSurvives;
    };
    const Case cases[]{{"no change", "fx_fb", 0.5f, true},
                       {"delay to room", "fx_type", 15.0f, false},
                       {"delay to ping-pong", "fx_type", 2.0f, false},
                       {"time only", "fx_time", 150.0f, true}};
    std::vector<float> impulse(24000, 0.0f);
    impulse[10] = 1.0f;
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::set(*p, "fx_type", 1.0f);
        znt::test::set(*p, "fx_time", 100.0f);
        znt::test::set(*p, "fx_fb", 0.5f);
        znt::test::set(*p, "fx_mix", 1.0f);
        znt::test::prepare(*p);
        const auto out = runBlocks(*p, impulse, impulse,
                                   [&](int block)
                                   {
                                       if (block == 1)
                                           znt::test::set(*p, c.id, c.value);
                                   });
        const double echo = std::max(peakOf(out[0], kBlockSize), peakOf(out[1], kBlockSize));
        if (c.echoSurvives)
        {
            EXPECT_GT(echo, 0.25) << c.name;
        }
        else
        {
            EXPECT_EQ(echo, 0.0) << c.name;
        }
    }
}

// Hard Clip at 36 dB (gain 63) on a 0.5 sine with filter 1's level at −12 dB (gain 0.251):
// before the filters the clipped ±1 wave is turned down to 0.251; after them the turned-down
// 0.126 wave is clipped to ±1. Bypass, or a mix of 0, leaves the 0.126 wave.
TEST(ProcessorEffects, DistortionPositionPutsTheSaturatorBeforeOrAfterTheFilters)
{
    struct Case
    {
        std::string name;
        int type, position;
        float mix;
        double peak;
    };
    const double level = std::pow(10.0, -12.0 / 20.0);
    const Case cases[]{{"pre", 2, 0, 1.0f, level},
                       {"post", 2, 1, 1.0f, 1.0},
                       {"bypass", 0, 1, 1.0f, 0.5 * level},
                       {"mix 0", 2, 0, 0.0f, 0.5 * level}};
    const auto input = znt::test::sine(200.0, 0.5f, 9600);
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::set(*p, "f1_level", -12.0f);
        znt::test::set(*p, "dist_type", static_cast<float>(c.type));
        znt::test::set(*p, "dist_pos", static_cast<float>(c.position));
        znt::test::set(*p, "dist_drive", 36.0f);
        znt::test::set(*p, "dist_mix", c.mix);
        znt::test::prepare(*p);
        const auto out = znt::test::process(*p, input, input);
        EXPECT_NEAR(peakOf(out[0], 4800), c.peak, 1e-4) << c.name;
        EXPECT_NEAR(peakOf(out[1], 4800), c.peak, 1e-4) << c.name;
    }
}
} // namespace
