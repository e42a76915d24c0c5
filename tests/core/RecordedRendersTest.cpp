// Renders of every factory preset and of both variants' defaults, compared with renders
// recorded earlier (tests/core/renders): a change of structure or speed must leave every
// output sample where it was, within float rounding.
//
// Each render is 4 s of a note pattern (legato and detached notes, soft and hard) over a
// stereo input, with the transport playing at 120 BPM, in 512-frame blocks. A recording
// keeps, per 512-sample stretch and channel, the RMS and two weighted sums (random signs,
// and a ramp across the stretch) – enough to see any change of level, spectrum or timing
// without keeping the audio – and a hash of the exact output bits, which says whether a
// render is bit for bit the same. RUDOROVIZ_UPDATE_RENDERS=1 records them again.
#include "FactoryPresets.h"
#include "FxProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kSeconds = 4.0;
constexpr int kHostBlock = 512;
constexpr int kStretch = 512; // samples per recorded stretch
constexpr int kChannels = 2;
constexpr double kBpm = 120.0;
constexpr int kFeatures = 3; // RMS, sum over random signs, sum over a ramp
constexpr juce::int64 kRandomSeed = 20261217;

// Allowed difference of a feature, relative to the stretch's own size (its RMS, or its
// L2 norm for the sums) plus a floor relative to the loudest stretch of the render: −80 dB
// leaves room for rounding carried through feedback and catches any change one can hear.
constexpr double kRelativeTolerance = 1.0e-4;
constexpr double kFloorOfLoudest = 1.0e-3;

constexpr char kMagic[8] = {'R', 'V', 'R', 'E', 'N', 'D', 'E', 'R'};
constexpr std::uint32_t kFormatVersion = 1;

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

struct Recording
{
    std::string name;
    std::uint32_t sampleRate = 0;
    std::uint32_t numStretches = 0;
    std::uint64_t hash = 0;
    std::vector<float> features; // [channel][stretch][feature]

    float feature(int channel, std::uint32_t stretch, int which) const
    {
        return features[(static_cast<size_t>(channel) * numStretches + stretch) * kFeatures +
                        static_cast<size_t>(which)];
    }
};

// A saw, a rising sweep and a little noise, slightly different per channel: something for
// the effect-mode renders to filter.
std::array<std::vector<float>, kChannels> makeInput(int numSamples, double sampleRate)
{
    std::array<std::vector<float>, kChannels> input;
    std::uint32_t noise = 0x2545F491u;
    for (int ch = 0; ch < kChannels; ++ch)
    {
        auto& out = input[static_cast<size_t>(ch)];
        out.resize(static_cast<size_t>(numSamples));
        const double sawHz = 110.0 * (ch == 0 ? 1.0 : 1.003);
        double sweepPhase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double saw = 2.0 * (sawHz * t - std::floor(sawHz * t)) - 1.0;
            const double sweepHz = 50.0 * std::pow(100.0, t / kSeconds); // 50 Hz → 5 kHz
            sweepPhase += 2.0 * juce::MathConstants<double>::pi * sweepHz / sampleRate;
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
            out[static_cast<size_t>(i)] =
                static_cast<float>(0.3 * saw + 0.2 * std::sin(sweepPhase) + 0.1 * white);
        }
    }
    return input;
}

class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::int64 samplePosition = 0;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double>(samplePosition) / sampleRate;
        info.setBpm(kBpm);
        info.setIsPlaying(true);
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(seconds * kBpm / 60.0);
        return info;
    }
};

// FNV-1a over the output's bits.
std::uint64_t hashOf(const std::array<std::vector<float>, kChannels>& out)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& channel : out)
        for (float v : channel)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

Recording record(const std::string& name, double sampleRate,
                 const std::array<std::vector<float>, kChannels>& out)
{
    Recording r;
    r.name = name;
    r.sampleRate = static_cast<std::uint32_t>(sampleRate);
    r.numStretches = static_cast<std::uint32_t>(out[0].size() / kStretch);
    r.hash = hashOf(out);
    std::array<float, kStretch> signs{};
    std::uint32_t seed = 12345u;
    for (auto& s : signs)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (seed & 0x80000000u) != 0 ? 1.0f : -1.0f;
    }
    for (const auto& channel : out)
        for (std::uint32_t k = 0; k < r.numStretches; ++k)
        {
            double squares = 0.0, bySign = 0.0, byRamp = 0.0;
            for (int i = 0; i < kStretch; ++i)
            {
                const double v = channel[static_cast<size_t>(k) * kStretch + static_cast<size_t>(i)];
                squares += v * v;
                bySign += signs[static_cast<size_t>(i)] * v;
                byRamp += ((i + 0.5) / kStretch - 0.5) * v;
            }
            r.features.push_back(static_cast<float>(std::sqrt(squares / kStretch)));
            r.features.push_back(static_cast<float>(bySign));
            r.features.push_back(static_cast<float>(byRamp));
        }
    return r;
}

// Renders the pattern through `p` (already set up) over the input, its random
// generators seeded alike every time.
std::array<std::vector<float>, kChannels> render(RudoroVizazProcessor& p, double sampleRate)
{
    const int total = static_cast<int>(kSeconds * sampleRate);
    const auto input = makeInput(total, sampleRate);
    p.seedRandomGenerators(kRandomSeed);
    fixture::prepare(p, sampleRate, kHostBlock);
    PlayingHead head;
    head.sampleRate = sampleRate;
    p.setPlayHead(&head);

    std::array<std::vector<float>, kChannels> out;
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
        RudoroVizazProcessor synth(fixture::stereoInOut());
        all.push_back(record("synth default", sampleRate, render(synth, sampleRate)));
    }
    {
        RudoroVizazFxProcessor fx;
        all.push_back(record("fx default", sampleRate, render(fx, sampleRate)));
    }
    const auto& bank = zantu::factoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        RudoroVizazProcessor synth(fixture::stereoInOut());
        synth.setCurrentProgram(static_cast<int>(i));
        all.push_back(record("preset " + bank[i].name.toStdString(), sampleRate, render(synth, sampleRate)));
    }
    return all;
}

juce::File recordingFile(double sampleRate)
{
    return juce::File(RUDOROVIZ_RENDERS_DIR)
        .getChildFile("renders-" + juce::String(static_cast<int>(sampleRate)) + ".bin");
}

template <typename T>
void put(std::ostream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T take(std::istream& in)
{
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    if (!in)
        throw std::runtime_error("the recording ends early");
    return value;
}

void save(const juce::File& file, const std::vector<Recording>& all)
{
    file.getParentDirectory().createDirectory();
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write(kMagic, sizeof kMagic);
    put(out, kFormatVersion);
    put(out, static_cast<std::uint32_t>(all.size()));
    for (const auto& r : all)
    {
        put(out, static_cast<std::uint32_t>(r.name.size()));
        out.write(r.name.data(), static_cast<std::streamsize>(r.name.size()));
        put(out, r.sampleRate);
        put(out, r.numStretches);
        put(out, r.hash);
        out.write(reinterpret_cast<const char*>(r.features.data()),
                  static_cast<std::streamsize>(r.features.size() * sizeof(float)));
    }
    if (!out)
        throw std::runtime_error("could not write " + file.getFullPathName().toStdString());
}

std::vector<Recording> load(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    if (!in)
        throw std::runtime_error("no recording at " + file.getFullPathName().toStdString());
    char magic[sizeof kMagic];
    in.read(magic, sizeof magic);
    if (!in || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || take<std::uint32_t>(in) != kFormatVersion)
        throw std::runtime_error("not a recording of this format: " + file.getFullPathName().toStdString());
    std::vector<Recording> all(take<std::uint32_t>(in));
    for (auto& r : all)
    {
        r.name.resize(take<std::uint32_t>(in));
        in.read(r.name.data(), static_cast<std::streamsize>(r.name.size()));
        r.sampleRate = take<std::uint32_t>(in);
        r.numStretches = take<std::uint32_t>(in);
        r.hash = take<std::uint64_t>(in);
        r.features.resize(static_cast<size_t>(r.numStretches) * kChannels * kFeatures);
        in.read(reinterpret_cast<char*>(r.features.data()),
                static_cast<std::streamsize>(r.features.size() * sizeof(float)));
        if (!in)
            throw std::runtime_error("the recording ends early");
    }
    return all;
}

// The RMS of the loudest stretch of either channel.
double loudestOf(const Recording& r)
{
    double loudest = 0.0;
    for (int ch = 0; ch < kChannels; ++ch)
        for (std::uint32_t k = 0; k < r.numStretches; ++k)
            loudest = std::max(loudest, static_cast<double>(r.feature(ch, k, 0)));
    return loudest;
}

// Empty when `now` matches `then` within the tolerance, else where and by how much not.
std::string compare(const Recording& then, const Recording& now)
{
    if (then.numStretches != now.numStretches)
        return "length " + std::to_string(now.numStretches) + " stretches, recorded " +
               std::to_string(then.numStretches);
    const double loudest = loudestOf(then);
    const double norm = std::sqrt(static_cast<double>(kStretch));
    for (int ch = 0; ch < kChannels; ++ch)
        for (std::uint32_t k = 0; k < then.numStretches; ++k)
            for (int f = 0; f < kFeatures; ++f)
            {
                const double rms = then.feature(ch, k, 0);
                const double size = (f == 0 ? 1.0 : norm) * (rms + kFloorOfLoudest * loudest);
                const double was = then.feature(ch, k, f), is = now.feature(ch, k, f);
                if (!(std::abs(is - was) <= kRelativeTolerance * size + 1.0e-9))
                {
                    std::ostringstream text;
                    text << "channel " << ch << " at "
                         << (static_cast<double>(k) * kStretch / then.sampleRate) << " s: feature " << f
                         << " is " << is << ", recorded " << was << " (RMS there " << rms << ")";
                    return text.str();
                }
            }
    return {};
}

class RecordedRenders : public ::testing::TestWithParam<double>
{
};

TEST_P(RecordedRenders, EveryPresetAndBothDefaultsSoundAsRecorded)
{
    const double sampleRate = GetParam();
    const auto now = renderAll(sampleRate);
    const auto file = recordingFile(sampleRate);
    if (std::getenv("RUDOROVIZ_UPDATE_RENDERS") != nullptr)
    {
        save(file, now);
        std::cout << "recorded " << now.size() << " renders in " << file.getFullPathName() << "\n";
        return;
    }
    const auto then = load(file);
    ASSERT_EQ(then.size(), now.size()) << "renders recorded vs rendered now";
    int identical = 0;
    for (size_t i = 0; i < now.size(); ++i)
    {
        ASSERT_EQ(then[i].name, now[i].name) << "the renders are recorded in bank order";
        EXPECT_EQ(compare(then[i], now[i]), "") << now[i].name << " at " << sampleRate << " Hz";
        // A silent recording would compare nothing.
        EXPECT_GT(loudestOf(then[i]), 1.0e-3) << now[i].name << " was recorded silent";
        identical += then[i].hash == now[i].hash ? 1 : 0;
    }
    // Not a condition: a reordered sum may change the last bits and nothing one can hear.
    std::cout << identical << " of " << now.size() << " renders bit for bit as recorded\n";
}

INSTANTIATE_TEST_SUITE_P(AtBothRates, RecordedRenders, ::testing::Values(48000.0, 44100.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

// The comparison itself: a change far below hearing passes, a small one that can be heard
// does not, and a shift of the sound by one sample does not.
TEST(RenderComparison, SeesSmallChangesAndForgivesRounding)
{
    const double sampleRate = 48000.0;
    const int total = 8 * kStretch;
    std::array<std::vector<float>, kChannels> base;
    for (auto& channel : base)
    {
        channel.resize(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
            channel[static_cast<size_t>(i)] =
                0.5f * static_cast<float>(std::sin(0.05 * i) + 0.3 * std::sin(0.31 * i));
    }
    const auto reference = record("base", sampleRate, base);

    auto rounded = base;
    for (auto& v : rounded[0])
        v = std::nextafter(v, 2.0f);
    EXPECT_EQ(compare(reference, record("rounded", sampleRate, rounded)), "");

    auto quieter = base;
    for (auto& v : quieter[1])
        v *= 0.999f; // −0.009 dB
    EXPECT_NE(compare(reference, record("quieter", sampleRate, quieter)), "");

    auto shifted = base;
    std::rotate(shifted[0].begin(), shifted[0].begin() + 1, shifted[0].end());
    EXPECT_NE(compare(reference, record("shifted", sampleRate, shifted)), "");

    auto oneClick = base;
    oneClick[1][static_cast<size_t>(3 * kStretch + 17)] += 0.01f;
    EXPECT_NE(compare(reference, record("click", sampleRate, oneClick)), "");
}
} // namespace
