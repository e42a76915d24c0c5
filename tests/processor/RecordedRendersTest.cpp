// Renders of every factory preset and of both variants' defaults, compared with renders
// recorded earlier (tests/renders, see RenderRecording.h): a change of structure or
// speed must leave every output sample where it was, within float rounding.
//
// Each render is 4 s of a note pattern (legato and detached notes, soft and hard) over a
// stereo input, with the transport playing at 120 BPM, in 512-frame blocks, the random
// generators seeded alike. RUDOROVIZ_UPDATE_RENDERS=1 records them again.
#include "FxProcessor.h"
#include "OfflinePlayHead.h"
#include "Presets/FactoryPresets.h"
#include "ProcessorFixture.h"
#include "RenderRecording.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using znt::test::recorded::record;
using znt::test::recorded::Recording;

constexpr double kSeconds = 4.0;
constexpr int kHostBlock = 512;
constexpr int kChannels = 2;
constexpr double kBpm = 120.0;
constexpr juce::int64 kRandomSeed = 20261217;

struct Note
{
    int note;
    int velocity;
    double startSeconds;
    double lengthSeconds;
};

// Two notes overlapping (legato and glide), a hard one, a soft one, then the release tail.
constexpr std::array<Note, 4> kPattern{
    {{36, 100, 0.0, 0.8}, {43, 70, 0.6, 0.6}, {48, 127, 1.5, 1.0}, {31, 50, 2.8, 0.7}}};

// Renders the pattern through `p` (already set up) over the input, its random
// generators seeded alike every time.
znt::test::recorded::Channels render(znt::RudoroVizazProcessor& p, double sampleRate)
{
    const int total = static_cast<int>(kSeconds * sampleRate);
    const auto input = znt::test::recorded::inputSignal(kChannels, total, sampleRate, kSeconds);
    p.seedRandomGenerators(kRandomSeed);
    znt::test::prepare(p, sampleRate, kHostBlock);
    znt::OfflinePlayHead head(kBpm, 0.0, true, sampleRate);
    p.setPlayHead(&head);

    znt::test::recorded::Channels out(kChannels);
    for (auto& channel : out)
        channel.assign(static_cast<size_t>(total), 0.0f);
    juce::AudioBuffer<float> buffer(kChannels, kHostBlock);
    juce::MidiBuffer midi;
    const auto sampleAt = [sampleRate](double seconds)
    {
        return static_cast<int>(std::lround(seconds * sampleRate));
    };
    for (int start = 0; start < total; start += kHostBlock)
    {
        const int n = std::min(kHostBlock, total - start);
        buffer.setSize(kChannels, n, false, false, true);
        for (int ch = 0; ch < kChannels; ++ch)
            buffer.copyFrom(ch, 0, input[static_cast<size_t>(ch)].data() + start, n);
        midi.clear();
        for (const auto& note : kPattern)
        {
            const int on = sampleAt(note.startSeconds);
            const int off = sampleAt(note.startSeconds + note.lengthSeconds);
            if (on >= start && on < start + n)
                midi.addEvent(
                    juce::MidiMessage::noteOn(1, note.note, static_cast<juce::uint8>(note.velocity)),
                    on - start);
            if (off >= start && off < start + n)
                midi.addEvent(juce::MidiMessage::noteOff(1, note.note), off - start);
        }
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < kChannels; ++ch)
            std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n,
                      out[static_cast<size_t>(ch)].begin() + start);
        head.samplePosition += n;
    }
    p.setPlayHead(nullptr);
    return out;
}

std::vector<Recording> renderAll(double sampleRate)
{
    std::vector<Recording> all;
    {
        znt::RudoroVizazProcessor synth(znt::test::stereoInOut());
        all.push_back(record("synth default", sampleRate, render(synth, sampleRate)));
    }
    {
        znt::RudoroVizazFxProcessor fx;
        all.push_back(record("fx default", sampleRate, render(fx, sampleRate)));
    }
    const auto& bank = znt::factoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        znt::RudoroVizazProcessor synth(znt::test::stereoInOut());
        synth.setCurrentProgram(static_cast<int>(i));
        all.push_back(record("preset " + bank[i].name.toStdString(), sampleRate, render(synth, sampleRate)));
    }
    return all;
}

std::filesystem::path recordingFile(double sampleRate)
{
    return std::filesystem::path(RUDOROVIZ_RENDERS_DIR) /
           ("processor-" + std::to_string(static_cast<int>(sampleRate)) + ".bin");
}

class RecordedRenders : public ::testing::TestWithParam<double>
{
};

TEST_P(RecordedRenders, EveryPresetAndBothDefaultsSoundAsRecorded)
{
    const double sampleRate = GetParam();
    int identical = 0;
    const auto all = renderAll(sampleRate);
    for (const auto& problem : znt::test::recorded::checkOrRecord(recordingFile(sampleRate), all, identical))
        ADD_FAILURE() << problem << " (" << sampleRate << " Hz)";
    // Not a condition: a reordered sum may change the last bits and nothing one can hear.
    std::cout << identical << " of " << all.size() << " renders bit for bit as recorded\n";
}

INSTANTIATE_TEST_SUITE_P(AtBothRates, RecordedRenders, ::testing::Values(48000.0, 44100.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });
} // namespace
