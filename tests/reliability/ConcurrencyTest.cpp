// The processor used from three threads at once, as a host uses it:
//  - the audio thread runs processBlock at 48 kHz with blocks of 64 to 2048 frames and
//    MIDI in every block;
//  - a host automation thread sets parameters;
//  - the message thread saves and restores the host state, loads factory presets, saves
//    and deletes a user preset, switches between A and B, and builds display frames and
//    filter curves as the editor's page asks for them.
// Every output sample stays finite and within ±4, and afterwards every parameter is
// finite and in range. Built with ThreadSanitizer (scripts/test.sh), the same run proves
// there is no data race between the threads.
#include "Editor/NativeFunctions.h"
#include "Presets/FactoryPresets.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMinBlock = 64;
constexpr int kMaxBlock = 2048;
constexpr int kAudioBlocks = 600;
constexpr int kMinMessageRounds = 20; // the message thread's work, at least, however fast audio runs

TEST(Concurrency, AudioAutomationStatePresetsAndABTogether)
{
    znt::RudoroVizazProcessor p(znt::test::stereoInOut());
    znt::test::set(p, "mode", 1.0f);
    znt::test::prepare(p, kSampleRate, kMaxBlock);
    const auto& bank = znt::factoryPresets();
    ASSERT_FALSE(bank.empty());

    std::atomic<bool> audioDone{false};
    std::atomic<long> badSamples{0};

    std::thread audio(
        [&]
        {
            std::mt19937 rng(1);
            std::uniform_int_distribution<int> blockSize(kMinBlock, kMaxBlock);
            juce::AudioBuffer<float> buffer(2, kMaxBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            long bad = 0;
            for (int block = 0; block < kAudioBlocks; ++block)
            {
                const int n = blockSize(rng);
                buffer.setSize(2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const float x = 0.3f * std::sin(0.05f * static_cast<float>(i));
                    buffer.setSample(0, i, x);
                    buffer.setSample(1, i, -x);
                }
                midi.clear();
                const int note = 36 + block % 48;
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, block % 128), n / 2);
                midi.addEvent(juce::MidiMessage::noteOff(1, note), n - 1);
                p.processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float y = buffer.getSample(ch, i);
                        if (!std::isfinite(y) || std::abs(y) > 4.0f)
                            ++bad;
                    }
            }
            badSamples = bad;
            audioDone = true;
        });

    std::atomic<bool> stop{false};
    std::thread automation(
        [&]
        {
            std::mt19937 rng(2);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const auto& parameters = p.getParameters();
            while (!stop)
                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost(unit(rng));
        });

    // This thread plays the message thread.
    std::vector<float> curve;
    long badDisplayValues = 0;
    for (int round = 0; round < kMinMessageRounds || !audioDone; ++round)
    {
        // The display reads the analyser queue, the meters and the live filter settings.
        const juce::var frame = znt::frameRecord(p.nextDisplayFrame());
        if (auto* spectrum = frame["spectrum"].getArray())
            for (const auto& v : *spectrum)
                badDisplayValues += std::isfinite(static_cast<double>(v)) ? 0 : 1;
        else
            ++badDisplayValues;
        p.readFilterCurve(round % 2, curve);
        for (float v : curve)
            badDisplayValues += std::isfinite(v) ? 0 : 1;

        juce::MemoryBlock state;
        p.getStateInformation(state);
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        p.presets().load(bank[static_cast<size_t>(round) % bank.size()].name);
        p.session().abCompare().switchTo(round % 2 == 0 ? 1.0 : 0.0);
        if (round % 5 == 0)
        {
            p.presets().save("Concurrency Test");
            p.presets().load("Concurrency Test");
            p.presets().remove("Concurrency Test");
        }
    }
    stop = true;
    audio.join();
    automation.join();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_EQ(badDisplayValues, 0);
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const float raw = p.apvts.getRawParameterValue(ranged->paramID)->load();
        const auto range = ranged->getNormalisableRange().getRange();
        EXPECT_TRUE(std::isfinite(raw) && raw >= range.getStart() && raw <= range.getEnd())
            << ranged->paramID;
    }
}
} // namespace
