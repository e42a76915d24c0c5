// The engine's sound qualities: the latency each reports against an impulse through the dry
// and the wet path, the alias level of the saturator's curves at High against Standard,
// switching while a sound plays, and the setting's guards.
#include "../dsp/SpectrumMeasure.h"
#include "Engine/Engine.h"
#include "Params/ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace znt
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct NoEvent
{
    int samplePosition;
    const unsigned char* data;
    int numBytes;
};
const std::vector<NoEvent> kNoEvents;

// "Effect" mode at its defaults with nothing that colours the sound: the oscillator silent,
// both filters and the saturator bypassed, no effect, the master mix as given.
BlockValues transparent(float masterMix)
{
    auto v = defaultBlockValues(true);
    v.mode = Mode::Effect;
    v.oscLevel = 0.0f;
    v.fxType = 0;
    v.mix = masterMix;
    v.inGainDb = 0.0f;
    v.outGainDb = 0.0f;
    v.distType = DistortionType::Bypass;
    for (auto& slot : v.filter)
        slot.type = FilterType::Bypass;
    for (auto& source : v.modSource)
        source = 0;
    return v;
}

// The left output for the left input (also fed to the right), rendered in blocks.
std::vector<float> run(Engine& engine, const BlockValues& v, const std::vector<float>& input)
{
    std::vector<float> out(input.size()), right(input.size());
    for (std::size_t start = 0; start < input.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, input.size() - start));
        AudioIo io;
        io.inLeft = input.data() + start;
        io.inRight = input.data() + start;
        io.outLeft = out.data() + start;
        io.outRight = right.data() + start;
        io.numSamples = n;
        engine.process(v, HostPosition{}, io, kNoEvents);
    }
    return out;
}

std::vector<float> sine(double hz, float amplitude, int length)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(kTwoPi * hz * i / kRate));
    return x;
}

// The alias level (dB relative to the tone) of a -6 dBFS tone through `v` at each quality,
// from a short steady render.
std::array<double, Quality::Count> aliasLevelsDb(const BlockValues& v, double toneHz)
{
    constexpr int kSettle = 8192;
    constexpr int kMeasure = 16384;
    const auto input = sine(toneHz, 0.5f, kSettle + kMeasure);
    std::array<double, Quality::Count> levels{};
    for (const auto& quality : kQualityChoices)
    {
        Engine engine;
        engine.setQuality(quality.choice);
        engine.prepare(kRate, v);
        const auto out = run(engine, v, input);
        levels[static_cast<std::size_t>(quality.choice)] =
            test::aliasLevelDb(std::vector<float>(out.end() - kMeasure, out.end()), toneHz, kRate);
    }
    return levels;
}

TEST(EngineQuality, LatencyIsWhereAnImpulseComesOutOfTheDryAndTheWetPath)
{
    constexpr int kImpulseAt = 300;
    // A pulse well inside the pass band (a Hann-windowed 2 kHz burst), which every path must
    // return unchanged but late: a misaligned dry path would show in the half-and-half mix.
    constexpr int kBurstLength = 96;
    constexpr double kBurstHz = 2000.0;
    constexpr float kTolerance = 0.002f;
    for (const auto& quality : kQualityChoices)
        for (const float masterMix : {0.0f, 0.5f, 1.0f}) // dry only, both, wet only
        {
            const std::string label = std::string(quality.name) + ", master mix " + std::to_string(masterMix);
            Engine engine;
            engine.setQuality(quality.choice);
            const auto v = transparent(masterMix);
            engine.prepare(kRate, v);
            const int latency = engine.latencySamples();
            EXPECT_EQ(latency, Engine::latencySamplesFor(quality.choice)) << label;

            std::vector<float> impulse(4096, 0.0f);
            impulse[kImpulseAt] = 1.0f;
            const auto out = run(engine, v, impulse);
            const auto peak = std::max_element(out.begin(), out.end(),
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out.begin() - kImpulseAt, latency) << label;

            Engine again;
            again.setQuality(quality.choice);
            again.prepare(kRate, v);
            std::vector<float> burst(4096, 0.0f);
            for (int i = 0; i < kBurstLength; ++i)
                burst[static_cast<std::size_t>(kImpulseAt + i)] =
                    static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * i / kBurstLength)) *
                                       std::sin(kTwoPi * kBurstHz * i / kRate));
            const auto delayed = run(again, v, burst);
            float worst = 0.0f;
            for (std::size_t i = static_cast<std::size_t>(latency); i < burst.size(); ++i)
                worst = std::max(worst, std::abs(delayed[i] - burst[i - static_cast<std::size_t>(latency)]));
            EXPECT_LT(worst, kTolerance) << label;
        }
    EXPECT_EQ(Engine::latencySamplesFor(Quality::Standard), 0);
    EXPECT_GT(Engine::latencySamplesFor(Quality::High), 0);
}

// Each curve at +24 dB drive on a -6 dBFS tone: High's alias level must lie at least 20 dB
// below Standard's, or below -90 dB. Bit Crush's sample-and-hold and Warble's vibrato make
// components that are not harmonics by design; they are not anti-aliased and not listed.
TEST(EngineQuality, HighKeepsTheCurvesAliasesFarBelowStandards)
{
    constexpr float kDriveDb = 24.0f;
    constexpr double kGoalBelowStandardDb = 20.0;
    constexpr double kInaudibleDb = -90.0;
    const int curves[] = {DistortionType::SoftClip,    DistortionType::HardClip, DistortionType::Tube,
                          DistortionType::Presence,    DistortionType::WaveWrap, DistortionType::WaveShape,
                          DistortionType::SquareShape, DistortionType::Cubic,    DistortionType::Compressor};
    for (const int curve : curves)
        for (const double toneHz : {5000.0, 9300.0})
        {
            auto v = transparent(1.0f);
            v.distType = curve;
            v.distDriveDb = kDriveDb;
            v.distMix = 1.0f;
            const auto aliasDb = aliasLevelsDb(v, toneHz);
            const std::string label = std::string(kDistortionTypes[static_cast<std::size_t>(curve)].name) +
                                      " at " + std::to_string(static_cast<int>(toneHz)) + " Hz: Standard " +
                                      std::to_string(aliasDb[Quality::Standard]) + " dB, High " +
                                      std::to_string(aliasDb[Quality::High]) + " dB";
            EXPECT_TRUE(aliasDb[Quality::High] <= aliasDb[Quality::Standard] - kGoalBelowStandardDb ||
                        aliasDb[Quality::High] < kInaudibleDb)
                << label;
        }
}

// The driven filter types at full drive and resonance 0.5 (cutoff 1.25 times the tone): High
// lowers their aliases too, though not yet by the curves' margin: the nonlinearities inside
// their feedback loops run oversampled but not anti-aliased. The floor asserted here is
// below every measured reduction (8.7 to 22 dB).
TEST(EngineQuality, HighLowersTheDrivenFiltersAliases)
{
    constexpr double kMinReductionDb = 6.0;
    const int types[] = {FilterType::MoogLp24dB, FilterType::DiodeLp18dB, FilterType::DriveLp12dB,
                         FilterType::SaturatedBandpass};
    for (const int type : types)
        for (const double toneHz : {5000.0, 9300.0})
        {
            auto v = transparent(1.0f);
            v.filter[0].type = type;
            v.filter[0].cutoffHz = static_cast<float>(1.25 * toneHz);
            v.filter[0].resonance = 0.5f;
            v.filter[0].driveDb = param("f1_drive").range.end;
            const auto aliasDb = aliasLevelsDb(v, toneHz);
            EXPECT_LE(aliasDb[Quality::High], aliasDb[Quality::Standard] - kMinReductionDb)
                << kFilterTypes[static_cast<std::size_t>(type)].name << " at " << toneHz << " Hz: Standard "
                << aliasDb[Quality::Standard] << " dB, High " << aliasDb[Quality::High] << " dB";
        }
}

// Switching back and forth while a driven, filtered tone plays: every sample finite and
// within the clamp, and no step from one sample to the next larger than the tone's own.
TEST(EngineQuality, SwitchingWhilePlayingFadesWithoutAJump)
{
    auto v = transparent(1.0f);
    v.distType = DistortionType::SoftClip;
    v.distDriveDb = 12.0f;
    v.distMix = 1.0f;
    v.filter[0].type = FilterType::MoogLp24dB;
    v.filter[0].cutoffHz = 2000.0f;
    v.filter[0].resonance = 0.5f;
    v.filter[0].driveDb = 12.0f;
    Engine engine;
    engine.prepare(kRate, v);
    const auto input = sine(220.0, 0.5f, kBlock * 200);
    std::vector<float> out(input.size()), right(input.size());
    for (std::size_t block = 0; block * kBlock < input.size(); ++block)
    {
        // A switch every 7 blocks, some of them before the last fade is over.
        if (block % 7 == 3)
            engine.setQuality(engine.quality() == Quality::Standard ? Quality::High : Quality::Standard);
        AudioIo io;
        io.inLeft = input.data() + block * kBlock;
        io.inRight = io.inLeft;
        io.outLeft = out.data() + block * kBlock;
        io.outRight = right.data() + block * kBlock;
        io.numSamples = kBlock;
        engine.process(v, HostPosition{}, io, kNoEvents);
    }
    // The largest step of the tone itself, once settled, without switching.
    Engine steady;
    steady.prepare(kRate, v);
    const auto reference = run(steady, v, input);
    float referenceStep = 0.0f;
    for (std::size_t i = kBlock * 20 + 1; i < reference.size(); ++i)
        referenceStep = std::max(referenceStep, std::abs(reference[i] - reference[i - 1]));
    ASSERT_GT(referenceStep, 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out[i])) << i;
        ASSERT_LE(std::abs(out[i]), Engine::kOutputLimit) << i;
        if (i > kBlock * 20)
            ASSERT_LE(std::abs(out[i] - out[i - 1]), 1.5f * referenceStep) << "sample " << i;
    }
}

TEST(EngineQuality, OnlyKnownQualitiesAreTaken)
{
    Engine engine;
    for (const int bad : {-1, int(Quality::Count), INT_MIN, INT_MAX})
    {
        engine.setQuality(Quality::High);
        engine.setQuality(bad);
        EXPECT_EQ(engine.quality(), Quality::High) << bad;
        EXPECT_EQ(Engine::latencySamplesFor(bad), 0) << bad;
    }
}
} // namespace
} // namespace znt
