// Soak run: the whole processor, offline and as fast as the machine goes, for
// RUDOROVIZ_SOAK_SECONDS seconds of audio at 48 kHz (default 20; the CI soak sets 1800).
// Every block has a random size among 1, 7, 64, 512, 4096 frames and one twice the
// prepared size; before every block each parameter gets a random value (so every filter,
// distortion and effect type and every routing comes up), and random MIDI (notes,
// controllers, pitch bend, pressure, program changes, SysEx) lands inside the block. The
// input changes every second between silence, noise, a sine, clicks and DC.
//
// Checked for every output sample: finite, within ±4 and never subnormal (denormals are
// flushed for the whole callback, so a subnormal output means they are not). Checked for
// every block: processBlock allocates nothing. Printed: the processing time per second of
// audio over the first and the last tenth of the run, to show there is no slowdown as
// tails decay (timing is reported, not asserted).
//
// RUDOROVIZ_SOAK_SEED chooses another random sequence (default 1).
#include "AllocationGuard.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kPreparedBlock = 4096;
constexpr std::array<int, 6> kBlockSizes{1, 7, 64, 512, 4096, 2 * kPreparedBlock};
constexpr int kMaxBlock = 2 * kPreparedBlock;
constexpr float kOutputLimit = 4.0f;
constexpr double kDefaultSeconds = 20.0;
constexpr int kInputKinds = 5; // silence, noise, sine, clicks, DC

double envSeconds()
{
    const char* text = std::getenv("RUDOROVIZ_SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : kDefaultSeconds;
    return seconds > 0.0 ? seconds : kDefaultSeconds;
}

unsigned envSeed()
{
    const char* text = std::getenv("RUDOROVIZ_SOAK_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 1u;
}

// The input signal of one second of audio; kept across blocks so it runs on smoothly.
struct InputSource
{
    int kind = 0;
    float amplitude = 0.0f;
    double phase = 0.0;
    double phaseStep = 0.0;
    int clickPeriod = 1;
    long position = 0;

    void choose(std::mt19937& rng)
    {
        kind = std::uniform_int_distribution<int>(0, kInputKinds - 1)(rng);
        amplitude = std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
        phaseStep = 2.0 * juce::MathConstants<double>::pi *
                    std::uniform_real_distribution<double>(20.0, 20000.0)(rng) / kSampleRate;
        clickPeriod = std::uniform_int_distribution<int>(50, 20000)(rng);
    }

    float next(std::mt19937& rng)
    {
        ++position;
        switch (kind)
        {
        case 1:
            return amplitude * std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        case 2:
            phase += phaseStep;
            return amplitude * static_cast<float>(std::sin(phase));
        case 3:
            return position % clickPeriod == 0 ? amplitude : 0.0f;
        case 4:
            return amplitude * 0.5f;
        default:
            return 0.0f;
        }
    }
};

// Random MIDI inside a block of n frames. In a silent second only note-offs and
// controllers arrive, so the voice and the effect tails die away.
void addRandomMidi(juce::MidiBuffer& midi, std::mt19937& rng, int n, bool silent,
                   const juce::MidiMessage& sysex)
{
    const int events = std::uniform_int_distribution<int>(0, 6)(rng);
    std::uniform_int_distribution<int> position(0, n - 1);
    std::uniform_int_distribution<int> byte(0, 127);
    std::uniform_int_distribution<int> channel(1, 16);
    for (int e = 0; e < events; ++e)
    {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        juce::MidiMessage message;
        switch (silent && kind <= 1 ? 2 : kind)
        {
        case 0:
        case 1:
            message = juce::MidiMessage::noteOn(channel(rng), byte(rng), static_cast<juce::uint8>(byte(rng)));
            break;
        case 2:
        case 3:
            message =
                juce::MidiMessage::noteOff(channel(rng), byte(rng), static_cast<juce::uint8>(byte(rng)));
            break;
        case 4:
        case 5:
            message = juce::MidiMessage::controllerEvent(channel(rng), byte(rng), byte(rng));
            break;
        case 6:
            message = juce::MidiMessage::pitchWheel(channel(rng),
                                                    std::uniform_int_distribution<int>(0, 16383)(rng));
            break;
        case 7:
            message = juce::MidiMessage::channelPressureChange(channel(rng), byte(rng));
            break;
        case 8:
            message = juce::MidiMessage::programChange(channel(rng), byte(rng));
            break;
        default:
            message = sysex;
            break;
        }
        midi.addEvent(message, position(rng));
    }
}

TEST(Soak, RandomAutomationMidiAndBlockSizes)
{
    const double seconds = envSeconds();
    const unsigned seed = envSeed();
    const auto totalFrames = static_cast<long>(seconds * kSampleRate);
    const auto secondFrames = static_cast<long>(kSampleRate);
    std::mt19937 rng(seed);

    znt::RudoroVizazProcessor p(znt::test::stereoInOut());
    znt::test::prepare(p, kSampleRate, kPreparedBlock);
    const auto& parameters = p.getParameters();

    juce::AudioBuffer<float> buffer(2, kMaxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    const juce::uint8 sysexBytes[] = {0x7e, 0x7f, 0x06, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    const auto sysex = juce::MidiMessage::createSysExMessage(sysexBytes, sizeof(sysexBytes));

    InputSource source;
    long frames = 0;
    long nextSecond = 0;
    bool silent = false;
    bool newSecond = false;
    long blocks = 0;
    long allocations = 0;
    long badSamples = 0;
    long firstBadBlock = -1;
    float peak = 0.0f;
    const long tenth = std::max(1L, totalFrames / 10);
    double startNs = 0.0, endNs = 0.0;
    long startFrames = 0, endFrames = 0;

    while (frames < totalFrames)
    {
        if (frames >= nextSecond)
        {
            source.choose(rng);
            silent = source.kind == 0;
            newSecond = true;
            nextSecond += secondFrames;
        }
        const int n = kBlockSizes[std::uniform_int_distribution<size_t>(0, kBlockSizes.size() - 1)(rng)];

        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(unit(rng));

        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = source.next(rng);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, i % 2 == 0 ? x : -0.5f * x);
        }
        midi.clear();
        if (silent && newSecond)
            for (int channel = 1; channel <= 16; ++channel)
                midi.addEvent(juce::MidiMessage::allNotesOff(channel), 0);
        newSecond = false;
        addRandomMidi(midi, rng, n, silent, sysex);

        const auto t0 = std::chrono::steady_clock::now();
        long allocated = 0;
        {
            znt::test::allocation::Guard guard;
            p.processBlock(buffer, midi);
            allocated = guard.count();
        }
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        allocations += allocated;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = buffer.getReadPointer(ch);
            for (int i = 0; i < n; ++i)
            {
                const float y = out[i];
                const bool ok =
                    std::isfinite(y) && std::abs(y) <= kOutputLimit && std::fpclassify(y) != FP_SUBNORMAL;
                if (!ok)
                {
                    ++badSamples;
                    if (firstBadBlock < 0)
                        firstBadBlock = blocks;
                }
                else
                    peak = std::max(peak, std::abs(y));
            }
        }

        if (frames < tenth)
        {
            startNs += ns;
            startFrames += n;
        }
        if (frames >= totalFrames - tenth)
        {
            endNs += ns;
            endFrames += n;
        }
        frames += n;
        ++blocks;
    }

    const auto msPerSecond = [](double ns, long f)
    {
        return f > 0 ? ns / 1.0e6 / (static_cast<double>(f) / kSampleRate) : 0.0;
    };
    std::printf("soak: %.0f s of audio (seed %u) in %ld blocks, peak %.3f; processing %.2f ms per second "
                "of audio over the first tenth, %.2f ms over the last\n",
                static_cast<double>(frames) / kSampleRate, seed, blocks, static_cast<double>(peak),
                msPerSecond(startNs, startFrames), msPerSecond(endNs, endFrames));
    EXPECT_EQ(badSamples, 0) << "non-finite, out-of-range or subnormal output; first in block "
                             << firstBadBlock;
    EXPECT_EQ(allocations, 0) << "processBlock allocated";
    EXPECT_GT(peak, 0.0f) << "the soak produced no sound at all";
}

// The slowest tails: a resonant filter pair into the longest reverb at full feedback,
// excited by one second of noise and then left in silence for a minute while everything
// decays towards the denormal range. Every output sample stays normal or zero; the
// processing time per second of audio just after the burst and over the last ten seconds
// is printed (flushed denormals keep them alike).
TEST(Soak, SilentTailsStayNormalAndFast)
{
    constexpr int kBlock = 512;
    constexpr int kBurstSeconds = 1;
    constexpr int kTailSeconds = 60;
    constexpr int kMeasuredSeconds = 10;
    const int blocksPerSecond = static_cast<int>(kSampleRate) / kBlock;

    znt::RudoroVizazProcessor p(znt::test::stereoInOut());
    const std::pair<const char*, float> patch[] = {
        {"mode", 0.0f},     {"f1_type", 27.0f}, {"f1_reso", 1.0f}, {"f2_type", 44.0f}, {"f2_reso", 1.0f},
        {"fx_type", 19.0f}, {"fx_fb", 1.0f},    {"fx_mix", 1.0f},  {"fx_tone", 1.0f},
    };
    for (const auto& [id, value] : patch)
        znt::test::set(p, id, value);
    znt::test::prepare(p, kSampleRate, kBlock);

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    long subnormal = 0;
    float tailPeak = 0.0f; // in the second after the burst: the tails must be there
    std::vector<double> msPerSecond;
    for (int second = 0; second < kBurstSeconds + kTailSeconds; ++second)
    {
        double ns = 0.0;
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(ch, i, second < kBurstSeconds ? noise(rng) : 0.0f);
            const auto t0 = std::chrono::steady_clock::now();
            p.processBlock(buffer, midi);
            ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float y = buffer.getSample(ch, i);
                    if (std::fpclassify(y) == FP_SUBNORMAL)
                        ++subnormal;
                    if (second == kBurstSeconds)
                        tailPeak = std::max(tailPeak, std::abs(y));
                }
        }
        msPerSecond.push_back(ns / 1.0e6);
    }
    const double afterBurst = msPerSecond[kBurstSeconds];
    double last = 0.0;
    for (int s = kBurstSeconds + kTailSeconds - kMeasuredSeconds; s < kBurstSeconds + kTailSeconds; ++s)
        last += msPerSecond[static_cast<size_t>(s)] / kMeasuredSeconds;
    std::printf("soak tails: %.2f ms per second of audio just after the burst, %.2f ms over the last %d s of "
                "silence\n",
                afterBurst, last, kMeasuredSeconds);
    EXPECT_EQ(subnormal, 0);
    EXPECT_GT(tailPeak, 1e-3f) << "no tail rings on after the burst";
}
} // namespace
