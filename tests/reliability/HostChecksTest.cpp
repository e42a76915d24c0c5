// What plug-in validators check on a host's behalf, on the real processor:
//  - the saved state survives save -> restore -> save byte for byte;
//  - every parameter's text reads back as the value it shows;
//  - the output does not depend on the block size (1 frame up to 4096 and a block larger
//    than the one prepared) at 44.1, 48 and 96 kHz, with MIDI landing across blocks;
//  - prepareToPlay called twice, or after releaseResources, leaves the processor as a
//    freshly prepared one.
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Processor = znt::RudoroVizazProcessor;

// ---------------------------------------------------------------------------------------
// State round trip

void randomise(Processor& p, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost(unit(rng));
}

juce::MemoryBlock save(Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

juce::MemoryBlock restoreAndSave(const juce::MemoryBlock& state, unsigned seed)
{
    Processor p(znt::test::stereoInOut());
    randomise(p, seed); // whatever was there before must not leak through
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return save(p);
}

std::vector<float> parameterValuesOf(const juce::MemoryBlock& state)
{
    Processor p(znt::test::stereoInOut());
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// A host saves, restores and saves again and expects the same bytes. A value set from a
// normalised position comes back through the range's conversion both ways, which can
// move a skewed value by a few float steps on the first trip; from then on the state is
// a fixed point: every further trip is byte for byte the same. (A state saved with slot
// B active comes back with that sound in A, so its first trip swaps the letters.)
TEST(HostState, SaveRestoreSaveIsByteIdentical)
{
    // Defaults, random sounds, and random sounds with the other one stored in slot B.
    for (unsigned seed = 0; seed < 6; ++seed)
    {
        SCOPED_TRACE(seed);
        Processor source(znt::test::stereoInOut());
        if (seed > 0)
            randomise(source, seed);
        if (seed % 2 == 1)
        {
            source.session().abCompare().switchTo(1.0);
            randomise(source, seed + 100);
        }
        const auto first = save(source);
        const auto second = restoreAndSave(first, seed + 200);
        const auto third = restoreAndSave(second, seed + 300);
        EXPECT_EQ(third, second);
        EXPECT_EQ(restoreAndSave(third, seed + 400), second);
        if (seed == 0)
        {
            EXPECT_EQ(second, first) << "the default state changed on its first trip";
        }

        const auto before = parameterValuesOf(first);
        const auto after = parameterValuesOf(second);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i], before[i], 1e-6f)
                << source.getParameters()[static_cast<int>(i)]->getName(64);
    }
}

// ---------------------------------------------------------------------------------------
// Parameter text round trip

constexpr int kTextSamples = 41; // normalised values 0, 0.025, ..., 1

TEST(HostParameterText, ChoicesSwitchesAndIntegersReadBackExactly)
{
    Processor p(znt::test::stereoInOut());
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        if (dynamic_cast<juce::AudioParameterFloat*>(parameter) != nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        for (float v = range.start; v <= range.end; v += 1.0f)
        {
            const float normalised = ranged->convertTo0to1(v);
            const auto text = parameter->getText(normalised, 1024);
            const float back = ranged->convertFrom0to1(parameter->getValueForText(text));
            EXPECT_EQ(back, v) << ranged->paramID << " \"" << text << "\"";
        }
    }
}

// A float's text goes back through the parameter's own reader, which takes the number in
// the unit the text shows ("1.20 kHz", "300 ms" for a time in seconds, "50%"): the value
// read back shows the same text, for every float parameter.
TEST(HostParameterText, FloatTextsReadBackToTheSameText)
{
    Processor p(znt::test::stereoInOut());
    for (auto* parameter : p.getParameters())
    {
        auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*>(parameter);
        if (floatParameter == nullptr)
            continue;
        for (int k = 0; k < kTextSamples; ++k)
        {
            const float normalised = static_cast<float>(k) / (kTextSamples - 1);
            const float value = floatParameter->convertFrom0to1(normalised);
            const auto text = parameter->getText(normalised, 1024);
            const float back = parameter->getValueForText(text);
            ASSERT_TRUE(std::isfinite(back) && back >= 0.0f && back <= 1.0f)
                << floatParameter->paramID << " \"" << text << "\"";
            EXPECT_EQ(parameter->getText(back, 1024), text)
                << floatParameter->paramID << " value " << value << " \"" << text << "\"";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Block sizes, sample rates and re-preparing

constexpr int kPreparedBlock = 4096;
constexpr double kRenderSeconds = 0.75;
constexpr float kSameOutput = 1e-6f;

struct Patch
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    bool synth;
};

const std::vector<Patch>& patches()
{
    static const std::vector<Patch> list{
        {"effect chain",
         {{"mode", 0.0f},
          {"routing", 0.0f},
          {"f1_type", 4.0f},
          {"f1_cutoff", 1200.0f},
          {"f1_reso", 0.6f},
          {"f2_type", 42.0f},
          {"dist_type", 3.0f},
          {"dist_drive", 12.0f},
          {"fx_type", 2.0f},
          {"fx_time", 37.0f},
          {"fx_mix", 0.4f}},
         false},
        {"synth with modulation and reverb",
         {{"mode", 1.0f},
          {"routing", 2.0f},
          {"osc_type", 2.0f},
          {"f1_type", 21.0f},
          {"f1_reso", 0.7f},
          {"f2_type", 39.0f},
          {"mod1_src", 1.0f},
          {"mod1_dst", 1.0f},
          {"mod1_amt", 0.5f},
          {"lfo1_rate", 3.0f},
          {"fx_type", 17.0f},
          {"fx_mix", 0.5f}},
         true},
    };
    return list;
}

std::unique_ptr<Processor> makeProcessor(const Patch& patch)
{
    auto p = std::make_unique<Processor>(znt::test::stereoInOut());
    for (const auto& [id, value] : patch.values)
        znt::test::set(*p, id, value);
    return p;
}

struct Render
{
    std::vector<float> left, right;
};

// Renders the patch's input (a chord of sines and clicks) with notes at fixed sample
// positions, cut into blocks of the given size.
Render render(Processor& p, double sampleRate, int blockSize, int numSamples)
{
    struct Event
    {
        int position;
        juce::MidiMessage message;
    };
    const std::vector<Event> events{
        {0, juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100))},
        {numSamples / 5 + 3, juce::MidiMessage::noteOn(1, 55, static_cast<juce::uint8>(80))},
        {numSamples / 3 + 1, juce::MidiMessage::pitchWheel(1, 12000)},
        {numSamples / 2 - 7, juce::MidiMessage::noteOff(1, 55)},
        {2 * numSamples / 3, juce::MidiMessage::noteOff(1, 48)},
    };

    Render out{std::vector<float>(static_cast<size_t>(numSamples)),
               std::vector<float>(static_cast<size_t>(numSamples))};
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min(blockSize, numSamples - start);
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const double t = (start + i) / sampleRate;
            const float x =
                0.3f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t)) +
                ((start + i) % 9001 == 0 ? 0.8f : 0.0f);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, -0.7f * x);
        }
        midi.clear();
        for (const auto& e : events)
            if (e.position >= start && e.position < start + n)
                midi.addEvent(e.message, e.position - start);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.left.begin() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.right.begin() + start);
    }
    return out;
}

// Largest difference between two renders; fails on any unusable sample.
float compare(const Render& a, const Render& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        for (float y : {a.left[i], a.right[i], b.left[i], b.right[i]})
            EXPECT_TRUE(std::isfinite(y) && std::abs(y) <= 4.0f) << "sample " << i;
        worst = std::max({worst, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i])});
    }
    return worst;
}

float peakOf(const Render& r)
{
    float peak = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i)
        peak = std::max({peak, std::abs(r.left[i]), std::abs(r.right[i])});
    return peak;
}

TEST(HostProcessing, OutputDoesNotDependOnBlockSizeAtAnySampleRate)
{
    const int blockSizes[] = {1, 7, 64, 500, 4096, 3 * kPreparedBlock}; // the last exceeds the prepared
    for (const auto& patch : patches())
        for (double sampleRate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE(std::string(patch.name) + " at " + std::to_string(sampleRate));
            const int numSamples = static_cast<int>(kRenderSeconds * sampleRate);
            auto reference = makeProcessor(patch);
            znt::test::prepare(*reference, sampleRate, kPreparedBlock);
            const auto expected = render(*reference, sampleRate, 64, numSamples);
            ASSERT_GT(peakOf(expected), 0.01f) << "the patch is silent";

            for (int blockSize : blockSizes)
            {
                auto p = makeProcessor(patch);
                znt::test::prepare(*p, sampleRate, kPreparedBlock);
                EXPECT_LE(compare(render(*p, sampleRate, blockSize, numSamples), expected), kSameOutput)
                    << "block size " << blockSize;
            }
        }
}

// Re-preparing after playing (twice, after releaseResources, at another rate) gives the
// same output as a processor prepared once. The notes played before are all released,
// since a gate held across a re-prepare stays open by design.
TEST(HostProcessing, PrepareAgainMatchesAFreshProcessor)
{
    struct Case
    {
        const char* name;
        bool release;
        bool twice;
        double firstRate;
    };
    const Case cases[] = {
        {"prepare twice", false, true, 48000.0},
        {"release then prepare", true, false, 48000.0},
        {"prepare after playing at another rate", false, false, 96000.0},
        {"release after playing at another rate", true, true, 44100.0},
    };
    constexpr double kRate = 48000.0;
    const int numSamples = static_cast<int>(kRenderSeconds * kRate);
    for (const auto& patch : patches())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(patch.name) + ": " + c.name);
            auto fresh = makeProcessor(patch);
            znt::test::prepare(*fresh, kRate, 512);
            const auto expected = render(*fresh, kRate, 512, numSamples);

            auto p = makeProcessor(patch);
            znt::test::prepare(*p, c.firstRate, 256);
            render(*p, c.firstRate, 256, numSamples); // leaves tails, phases and smoothers moved
            if (c.release)
                p->releaseResources();
            if (c.twice)
                znt::test::prepare(*p, kRate, 1024);
            znt::test::prepare(*p, kRate, 512);
            EXPECT_LE(compare(render(*p, kRate, 512, numSamples), expected), kSameOutput);
        }
}
} // namespace
