// The processor's signal path: routings, master section, safety clamp, mono output,
// meters, the analyser feed, sample-accurate MIDI, and the sound quality handed to the
// engine with its latency told to the host.
#include "FxProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using znt::test::kSampleRate;

namespace
{
// Each test builds a processor, sets its parameters, prepares it and runs audio or MIDI through
// it, then checks the samples, meters, analyser queue or gate that come out. Expected audio comes
// from simple arithmetic or from SlotModel and FilterChannel, which recompute a filter slot
// outside the processor. Filters keep state between samples, so a model has to start fresh and see
// the same samples in the same order as the slot it stands for. In most tests the parameters are
// set before prepare, and a new processor is built for each case so that nothing carries over.
struct SlotSettings
{
    int type;
    // The units differ: cutoff in Hz, drive and level in dB, mix from 0 (dry) to 1 (filtered), and
    // pan from -1 (left) to 1 (right).
    float cutoffHz, reso, driveDb, mix, levelDb, pan;
};

// The slot index counts from zero, so slot 0 is filter 1. The values go in as real units, not as
// normalised 0 to 1 positions.
void applySlot(znt::RudoroVizazProcessor& p, int slot, const SlotSettings& s)
{
    const auto id = [slot](const char* suffix)
    {
        return znt::id::filter(slot, suffix);
    };
    znt::test::set(p, id("type"), static_cast<float>(s.type));
    znt::test::set(p, id("cutoff"), s.cutoffHz);
    znt::test::set(p, id("reso"), s.reso);
    znt::test::set(p, id("drive"), s.driveDb);
    znt::test::set(p, id("mix"), s.mix);
    znt::test::set(p, id("level"), s.levelDb);
    znt::test::set(p, id("pan"), s.pan);
}

// An independent model of one filter slot with constant settings, built from the
// filter channels alone: cutoff, drive and dry/wet per channel, then level and pan.
struct SlotModel
{
    SlotSettings s;
    std::array<znt::FilterChannel, 2> channels;

    // Both channels are fixed to kSampleRate, so the model can only be compared with a processor
    // prepared at that rate.
    explicit SlotModel(const SlotSettings& settings)
        : s(settings)
    {
        for (auto& c : channels)
            c.prepare(kSampleRate);
    }

    // Every call advances the state of filter channel c by one sample. Call it exactly once per
    // sample and in order, because a skipped or doubled call shifts everything after it.
    float channel(int c, float x)
    {
        // The cutoff goes to octaves and back, so it carries the float rounding of that round trip
        // instead of being exactly the Hz setting.
        const float cutoff = std::exp2(std::log2(s.cutoffHz));
        // Drive becomes a linear factor: 12 dB gives 10^0.6, about 3.98. Negative settings count
        // as 1, so drive never attenuates.
        const float drive = s.driveDb < 0.0f ? 1.0f : std::pow(10.0f, s.driveDb / 20.0f);
        const float y = channels[static_cast<size_t>(c)].process(x, s.type, cutoff, s.reso, drive);
        // Linear dry/wet blend: a mix of 0.8 gives 0.2 of the input plus 0.8 of the filtered
        // sample, and a mix of 0 returns the input although the filter has still run.
        return x + s.mix * (y - x);
    }

    // The constant is ln(10) / 20, so this equals 10^(dB / 20): 9 dB is about 2.82 and -3 dB about
    // 0.71.
    float gain() const { return std::exp(s.levelDb * 0.115129255f); }

    // Overwrites both samples in place. Pan only ever lowers the side it moves away from: a pan of
    // -0.4 leaves the left at min(1.4, 1) = 1 and brings the right to 0.6.
    void stereo(float& L, float& R)
    {
        L = channel(0, L);
        R = channel(1, R);
        L *= std::min(1.0f - s.pan, 1.0f) * gain();
        R *= std::min(1.0f + s.pan, 1.0f) * gain();
    }
};

// Slot 1 saturates (drive) and slot 2 boosts, so the order of a serial chain shows.
const SlotSettings kSlot1{2, 900.0f, 0.4f, 12.0f, 0.8f, -3.0f, -0.4f};
// The pan is opposite to slot 1's, leaving the left at 0.7 and the right at 1, so exchanged slots
// also show in the balance of the two sides.
const SlotSettings kSlot2{8, 500.0f, 0.6f, 0.0f, 1.0f, 9.0f, 0.3f};

struct RoutingCase
{
    int routing;
    const char* name;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct. It has to stay in the same namespace as RoutingCase.
void PrintTo(const RoutingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoutingTest : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(RoutingTest, MatchesTheSlotModel)
{
    const auto routing = GetParam().routing;
    auto p = znt::test::makeEffectProcessor();
    applySlot(*p, 0, kSlot1);
    applySlot(*p, 1, kSlot2);
    znt::test::set(*p, "routing", static_cast<float>(routing));
    // The model holds its settings constant from the first sample, so a glide towards them after
    // prepare would show up as an error.
    znt::test::prepare(*p);

    const int n = 2048;
    // The two sides differ in frequency and level, so swapped or summed channels cannot pass for
    // correct ones.
    const auto left = znt::test::sine(220.0, 0.7f, n);
    const auto right = znt::test::sine(1300.0, 0.4f, n);
    const auto out = znt::test::process(*p, left, right);

    // The models live outside the loop because their filter state has to run on from sample to
    // sample.
    SlotModel a(kSlot1), b(kSlot2);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        float L = left[static_cast<size_t>(i)], R = right[static_cast<size_t>(i)];
        switch (routing)
        {
        case 0:
            a.stereo(L, R);
            b.stereo(L, R);
            break;
        case 1:
            b.stereo(L, R);
            a.stereo(L, R);
            break;
        case 2:
        {
            // Parallel slots both take the original input. The copy has to be made before a.stereo
            // overwrites L and R, or this would turn into the serial case.
            float L2 = L, R2 = R;
            a.stereo(L, R);
            b.stereo(L2, R2);
            L += L2;
            R += R2;
            break;
        }
        default:
            // Split: filter 1's left channel on the left, filter 2's right channel on the right.
            L = a.channel(0, L) * a.gain();
            // Only the level is applied here, not the pan, and the other channel of each model is
            // never advanced.
            R = b.channel(1, R) * b.gain();
            break;
        }
        // Keeps the largest error of both channels over the whole run, so a failure reports one
        // figure instead of thousands of samples.
        worst = std::max({worst, std::abs(static_cast<double>(out[0][static_cast<size_t>(i)] - L)),
                          std::abs(static_cast<double>(out[1][static_cast<size_t>(i)] - R))});
    }
    EXPECT_LT(worst, 1e-5) << GetParam().name;
}

// The test suffix uses the routing number because GoogleTest allows no spaces or signs such as ">"
// in test names.
INSTANTIATE_TEST_SUITE_P(AllRoutings, RoutingTest,
                         ::testing::Values(RoutingCase{0, "Serial 1 > 2"}, RoutingCase{1, "Serial 2 > 1"},
                                           RoutingCase{2, "Parallel"}, RoutingCase{3, "Split L / R"}),
                         [](const auto& info) { return "Routing" + std::to_string(info.param.routing); });

// Guards the choice of kSlot1 and kSlot2: if both orders sounded alike, the model comparison could
// not tell routing 0 from routing 1.
TEST(ProcessorRouting, SerialOrderMatters)
{
    // Saturating slot first then boost differs from boost then saturating.
    std::array<std::vector<float>, 2> outs;
    for (int routing = 0; routing < 2; ++routing)
    {
        // A new processor for each order, so the second run does not start with filter state left
        // by the first.
        auto p = znt::test::makeEffectProcessor();
        applySlot(*p, 0, kSlot1);
        applySlot(*p, 1, kSlot2);
        znt::test::set(*p, "routing", static_cast<float>(routing));
        znt::test::prepare(*p);
        const auto in = znt::test::sine(220.0, 0.7f, 1024);
        outs[static_cast<size_t>(routing)] = znt::test::process(*p, in, in)[0];
    }
    double difference = 0.0;
    for (size_t i = 0; i < outs[0].size(); ++i)
        difference = std::max(difference, static_cast<double>(std::abs(outs[0][i] - outs[1][i])));
    EXPECT_GT(difference, 0.05);
}

// Each bypassed slot passes its input on and the parallel routing adds the two without scaling.
// The peak of 0.25 becomes 0.5, well below the output clamp at 4.
TEST(ProcessorRouting, ParallelWithBothBypassedDoublesTheLevel)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "routing", 2.0f);
    znt::test::prepare(*p);
    const auto in = znt::test::sine(440.0, 0.25f, 512);
    const auto out = znt::test::process(*p, in, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[0][i], 2.0f * in[i]);
}

// Each pan would multiply by 0 the one side its filter feeds here: filter 1 feeds the left, where
// a pan of 1 gives 1 - 1 = 0. Any use of pan would therefore silence the output.
TEST(ProcessorRouting, SplitIgnoresPan)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "routing", 3.0f);
    znt::test::set(*p, "f1_pan", 1.0f);  // would silence the left side in any other routing
    znt::test::set(*p, "f2_pan", -1.0f); // would silence the right side
    znt::test::prepare(*p);
    const auto left = znt::test::sine(440.0, 0.5f, 512);
    const auto right = znt::test::sine(660.0, 0.3f, 512);
    const auto out = znt::test::process(*p, left, right);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_FLOAT_EQ(out[0][i], left[i]);
        ASSERT_FLOAT_EQ(out[1][i], right[i]);
    }
}

TEST(ProcessorRouting, SplitLeavesTheUnusedChannelsAlone)
{
    // Filter 1 right and filter 2 left do not run in the split routing, so a later
    // switch to serial picks their state up unchanged (here: still silent, so the
    // first serial block matches a fresh processor fed the same signal).
    auto p = znt::test::makeEffectProcessor();
    // Both slots get the same settings, with no drive and a mix of 1.
    applySlot(*p, 0, {2, 700.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f});
    applySlot(*p, 1, {2, 700.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f});
    znt::test::set(*p, "routing", 3.0f);
    znt::test::prepare(*p);
    const auto silent = std::vector<float>(512, 0.0f);
    const auto loud = znt::test::sine(300.0, 0.8f, 512);
    znt::test::process(*p, silent, loud); // F1 left sees silence, F2 right sees the sine

    // A fresh model stands for the untouched channel. Had filter 1's right side run during the
    // split block, the loud sine would have left state behind that the model lacks.
    SlotModel f1({2, 700.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f});
    const auto probe = znt::test::sine(500.0, 0.5f, 256);
    // Turning filter 2 off leaves filter 1 as the only filter in the serial chain, so the right
    // output can be compared with that one channel.
    znt::test::set(*p, "f2_type", 0.0f);
    znt::test::set(*p, "routing", 0.0f);
    const auto out = znt::test::process(*p, probe, probe);
    for (size_t i = 0; i < probe.size(); ++i)
        ASSERT_NEAR(out[1][i], f1.channel(1, probe[i]), 1e-5f) << i; // F1 right was never touched
}

TEST(ProcessorMaster, MasterMixZero)
{
    // "Effect" mode passes the gained input (times output gain); "Synth" mode is silent.
    for (const int mode : {0, 1})
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::set(*p, "mode", static_cast<float>(mode));
        znt::test::set(*p, "mix", 0.0f);
        znt::test::set(*p, "inGain", 6.0f);
        znt::test::set(*p, "outGain", -12.0f);
        // Filter 1 is switched on so that any wet signal leaking through at a mix of 0 would
        // differ from the plain scaled input.
        znt::test::set(*p, "f1_type", 2.0f);
        znt::test::prepare(*p);
        const auto in = znt::test::sine(440.0, 0.5f, 512);
        const auto out = znt::test::process(*p, in, in);
        // The two gains multiply: 6 dB and -12 dB make -6 dB, a factor of about 0.501, so the 0.5
        // peak comes out near 0.25.
        const float gain = std::exp(6.0f * 0.115129255f) * std::exp(-12.0f * 0.115129255f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[0][i], mode == 0 ? in[i] * gain : 0.0f, 1e-6f)
                << "mode " << mode << " sample " << i;
    }
}

TEST(ProcessorSafety, ClampsAndReplacesNonFiniteSamples)
{
    struct Case
    {
        float input, expected;
    };
    // Infinities are expected as 0, not as 4, so the check for non-finite samples has to act
    // before the clamp. The 3.5 case shows that values inside the limit pass unaltered.
    const Case cases[] = {
        {10.0f, 4.0f},
        {-10.0f, -4.0f},
        {3.5f, 3.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::prepare(*p);
        const std::vector<float> in(64, c.input);
        const auto out = znt::test::process(*p, in, in);
        for (const auto& channel : out)
            for (float s : channel)
                ASSERT_EQ(s, c.expected) << "input " << c.input;
    }
}

TEST(ProcessorSafety, NaNFromTheFilterPathGivesZeroAndRecovers)
{
    // A NaN reaching a running filter trips its runaway guard: the output is 0, never NaN.
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "f1_type", 2.0f);
    znt::test::prepare(*p);
    std::vector<float> in = znt::test::sine(300.0, 0.5f, 256);
    // A single bad sample in the middle of a sine. A NaN kept in the filter state would spoil the
    // samples after it too, which is why the whole output is checked and not just index 100.
    in[100] = std::numeric_limits<float>::quiet_NaN();
    const auto out = znt::test::process(*p, in, in);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
    EXPECT_EQ(out[0][100], 0.0f);
}

TEST(ProcessorOutput, MonoOutputGetsTheMidpointAndTheAnalyserToo)
{
    auto p = znt::test::makeEffectProcessor(znt::test::stereoInMonoOut());
    znt::test::prepare(*p);
    const auto left = znt::test::sine(440.0, 0.6f, 300);
    const auto right = znt::test::sine(700.0, 0.2f, 300);
    const auto out = znt::test::process(*p, left, right, 100);
    ASSERT_EQ(out.size(), 1u);

    // The limit of 1000 is above the 300 samples expected, so the returned count also shows that
    // nothing extra was queued. The samples must equal the mono output, not either input side.
    std::vector<float> fed;
    ASSERT_EQ(p->engine.display.analyser.drain(1000, [&](float s) { fed.push_back(s); }), 300);

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float expected = (left[i] + right[i]) * 0.5f;
        ASSERT_FLOAT_EQ(out[0][i], expected);
        ASSERT_FLOAT_EQ(fed[i], expected);
    }
}

TEST(ProcessorOutput, AnalyserQueueFillsAndThenDrops)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::prepare(*p);
    // Nothing drains the queue during this run, and the signal has to be longer than kAnalyserSize
    // for the queue to overflow.
    const auto in = znt::test::sine(100.0, 0.5f, 20000);
    const auto out = znt::test::process(*p, in, in, 512);
    // Full means one less than the size, as in a ring buffer that keeps one slot free to tell full
    // from empty.
    EXPECT_EQ(p->engine.display.analyser.numReady(), znt::RudoroVizazProcessor::kAnalyserSize - 1);
    // Dropping never touches the audio.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[0][i], in[i]);
}

TEST(ProcessorOutput, ClampedOutputIsFedToTheAnalyserAsFour)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::prepare(*p);
    // The input lies above the limit of 4, so the queue would hold 9 if it were fed before the
    // clamp.
    const std::vector<float> in(32, 9.0f);
    znt::test::process(*p, in, in);
    std::vector<float> fed;
    ASSERT_EQ(p->engine.display.analyser.drain(1000, [&](float s) { fed.push_back(s); }), 32);
    for (const float s : fed)
        ASSERT_EQ(s, 4.0f);
}

TEST(ProcessorMeters, PeakLevelsInDecibels)
{
    struct Case
    {
        float peak;
        float expectedDb;
    };
    // Levels are 20 log10(peak), with a floor at -100 dB: 0.5 gives -6.02, while 1e-6 would be
    // -120 and reads -100. A peak of 2 stays under the output clamp, so both meters can show it.
    const Case cases[] = {
        {1.0f, 0.0f}, {0.5f, -6.0206f}, {0.0f, -100.0f}, {1.0e-6f, -100.0f}, {2.0f, 6.0206f}};
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::prepare(*p);
        // One non-zero sample in a silent block, so the meter must report the peak; an average
        // over the 128 samples would read far lower.
        std::vector<float> in(128, 0.0f);
        in[40] = -c.peak; // the meter takes the magnitude
        const auto out = znt::test::process(*p, in, in, 128);
        EXPECT_NEAR(p->engine.display.inputLevelDb.load(), c.expectedDb, 1e-3) << c.peak;
        EXPECT_NEAR(p->engine.display.outputLevelDb.load(), c.expectedDb, 1e-3) << c.peak;
    }
}

TEST(ProcessorMeters, InputMeterReadsFloorWithoutInputOrWhenFlaggedClear)
{
    // The declared synth layout has no input channels at all.
    znt::RudoroVizazProcessor synth;
    znt::test::prepare(synth);
    juce::AudioBuffer<float> buffer(2, 64);
    // A meter that read the buffer regardless of the layout would show about -0.9 dB here instead
    // of the floor.
    buffer.setSample(0, 3, 0.9f);
    juce::MidiBuffer midi;
    synth.processBlock(buffer, midi);
    EXPECT_EQ(synth.engine.display.inputLevelDb.load(), -100.0f);

    // A buffer flagged clear reads the floor even though the output is loud.
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "osc_level", 1.0f);
    znt::test::set(*p, "osc_type", 4.0f); // square
    znt::test::prepare(*p);
    juce::AudioBuffer<float> cleared(2, 256);
    // In JUCE, clear() also marks the buffer as cleared, which is the state this half of the test
    // needs.
    cleared.clear();
    p->processBlock(cleared, midi);
    EXPECT_EQ(p->engine.display.inputLevelDb.load(), -100.0f);
    EXPECT_GT(p->engine.display.outputLevelDb.load(), -1.0f);
}

// With no samples there is nothing to measure or queue, so both meters read the floor, yet the
// note must not get lost: it still opens the gate.
TEST(ProcessorBlocks, ZeroSampleBlockRunsNothingButHandlesMidi)
{
    znt::RudoroVizazProcessor p;
    znt::test::prepare(p);
    juce::AudioBuffer<float> buffer(2, 0);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.engine.display.inputLevelDb.load(), -100.0f);
    EXPECT_EQ(p.engine.display.outputLevelDb.load(), -100.0f);
    EXPECT_TRUE(p.isGateOpen());
    EXPECT_EQ(p.getCurrentNote(), 60);
    EXPECT_EQ(p.engine.display.analyser.numReady(), 0);
}

TEST(ProcessorMidi, NoteOnStartsTheGateAtItsSamplePosition)
{
    znt::RudoroVizazProcessor p;
    // Filter 1 is off, so the samples checked for zero and non-zero are not reshaped by its
    // response.
    znt::test::set(p, "f1_type", 0.0f);
    znt::test::set(p, "osc_type", 4.0f); // square: never 0 where the envelope opens
    znt::test::prepare(p);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // The event at 17 splits the block: samples 0 to 16 must be exactly 0, and sample 17 must
    // already sound, so the envelope has to leave zero on its very first sample.
    midi.addEvent(juce::MidiMessage::noteOn(3, 57, static_cast<juce::uint8>(127)), 17);
    p.processBlock(buffer, midi);
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 0.0f) << i;
    for (int i = 17; i < 64; ++i)
        ASSERT_NE(buffer.getSample(0, i), 0.0f) << i;
}

TEST(ProcessorMidi, EventsAtOrAfterTheBlockEndActAfterTheLastSample)
{
    znt::RudoroVizazProcessor p;
    znt::test::set(p, "f1_type", 0.0f);
    znt::test::prepare(p);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // The valid positions are 0 to 63, so 64 is just past the end. The block stays silent, but the
    // open gate afterwards proves that the event was handled and not dropped.
    midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(127)), 64);
    p.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 0, 64), 0.0f);
    EXPECT_TRUE(p.isGateOpen());
}

TEST(ProcessorVoice, EffectModeWithoutInputPlaysTheOscillatorAtItsLevel)
{
    znt::RudoroVizazProcessor p; // no input channels
    znt::test::set(p, "mode", 0.0f);
    znt::test::set(p, "f1_type", 0.0f);
    znt::test::set(p, "osc_type", 0.0f); // sine
    znt::test::prepare(p);
    juce::AudioBuffer<float> buffer(2, 4096);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // The tolerance leaves room for the sine's peak falling between two samples.
    EXPECT_NEAR(buffer.getMagnitude(0, 0, 4096), 0.8f, 1e-3f); // osc_level default, no envelope
}

// Demands exact zero, not just a low level, so an oscillator leaking past the closed envelope
// would fail.
TEST(ProcessorVoice, SynthModeWithoutANoteIsSilent)
{
    znt::RudoroVizazProcessor p;
    znt::test::prepare(p);
    juce::AudioBuffer<float> buffer(2, 2048);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 0, 2048), 0.0f);
    EXPECT_EQ(p.engine.display.outputLevelDb.load(), -100.0f);
}

TEST(ProcessorModulation, CutoffIsHeldBetweenItsOctaveLimits)
{
    // The mod wheel at full drives "F1 Cutoff" by +-5 octaves. Below 3.3 octaves the
    // cutoff holds at 9.849155 Hz, above 14.5 at 2^14.5 Hz (checked at 96 kHz, where
    // the filter's own 0.45 x rate limit lies higher).
    struct Case
    {
        float cutoffHz, amount, expectedHz;
    };
    // 20 Hz is about 4.32 octaves, and 5 less gives -0.68, which is held at 3.3. 20000 Hz is about
    // 14.29, and 5 more gives 19.29, which is held at 14.5, about 23170 Hz.
    const Case cases[] = {{20.0f, -1.0f, 9.849155f}, {20000.0f, 1.0f, std::exp2(14.5f)}};
    // The filter's own limit is 43200 Hz at this rate. At 48 kHz it would be 21600 Hz, below the
    // upper limit under test, and would hide it.
    const double rate = 96000.0;
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        znt::test::set(*p, "f1_type", 2.0f);
        znt::test::set(*p, "f1_cutoff", c.cutoffHz);
        znt::test::set(*p, "f1_reso", 0.0f);
        znt::test::set(*p, "mod1_src", 6.0f); // Mod Wheel
        znt::test::set(*p, "mod1_dst", 1.0f); // F1 Cutoff
        znt::test::set(*p, "mod1_amt", c.amount);
        znt::test::prepare(*p, rate);

        const auto in = znt::test::sine(3000.0, 0.5f, 1024, rate);
        juce::AudioBuffer<float> buffer(2, 1024);
        buffer.copyFrom(0, 0, in.data(), 1024);
        buffer.copyFrom(1, 0, in.data(), 1024);
        juce::MidiBuffer midi;
        // The wheel is at full from sample 0, and the reference runs at the final cutoff from its
        // first sample, so the modulation has to take effect without a ramp.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
        p->processBlock(buffer, midi);

        // The reference gets the limited cutoff directly, with the same type and resonance and a
        // drive factor of 1, which is 0 dB.
        znt::FilterChannel reference;
        reference.prepare(rate);
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR(buffer.getSample(0, i),
                        reference.process(in[static_cast<size_t>(i)], 2, c.expectedHz, 0.0f, 1.0f), 1e-5f)
                << c.cutoffHz << " sample " << i;
    }
}

TEST(ProcessorLayout, AcceptsMonoOrStereoOutputOnly)
{
    znt::RudoroVizazProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    // Replaces the single output bus in place, so each check differs from the one before only in
    // its channel set. A disabled output is refused as well.
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
}

TEST(ProcessorProperties, FixedHostFacingValues)
{
    // The default constructor gives the layout without inputs, so the counts below are 0 in and 2
    // out.
    znt::RudoroVizazProcessor p;
    EXPECT_EQ(p.getName(), "RudoroVIZAZ Synth");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 12.0);
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getParameters().size(), znt::kNumParameters);
}
// The sound quality: the host hears each choice's latency at once (and again at every
// prepare), and the engine plays it from the next block on; in both variants.
TEST(ProcessorQuality, HostHearsTheLatencyAndTheEngineFollowsAtTheNextBlock)
{
    // A figure no quality has, so that a latency left as it was shows.
    constexpr int kStaleLatency = 12345;
    constexpr int kBlockSize = 64;
    // The lambdas return pointers to different classes. std::function converts both to the base
    // type, so one loop can run the same checks on either variant.
    const std::function<std::unique_ptr<znt::RudoroVizazProcessor>()> variants[] = {
        [] { return std::make_unique<znt::RudoroVizazProcessor>(); },
        [] { return std::make_unique<znt::RudoroVizazFxProcessor>(); },
    };
    for (const auto& make : variants)
        for (const auto& choice : znt::kQualityChoices)
        {
            auto p = make();
            SCOPED_TRACE(p->getName() + " " + juce::String(std::string(choice.name)));
            // Steps to the next choice and wraps at Count, so the engine starts from a quality
            // other than the one under test.
            const int other = (choice.choice + 1) % znt::Quality::Count;
            ASSERT_TRUE(p->setQuality(other));
            znt::test::prepare(*p, kSampleRate, kBlockSize);
            juce::AudioBuffer<float> buffer(2, kBlockSize);
            juce::MidiBuffer midi;
            buffer.clear();
            p->processBlock(buffer, midi);
            // Confirms the starting point: without it, the later check that the engine has not yet
            // moved could pass for the wrong reason.
            ASSERT_EQ(p->engine.quality(), other);

            // Overwrites the reported latency, so the right figure below can only come from
            // setQuality itself.
            p->setLatencySamples(kStaleLatency);
            ASSERT_TRUE(p->setQuality(choice.choice));
            EXPECT_EQ(p->session().quality().choice(), choice.choice);
            EXPECT_EQ(p->getLatencySamples(), znt::Engine::latencySamplesFor(choice.choice));
            EXPECT_EQ(p->engine.quality(), other) << "the audio thread takes it, not the setter";
            buffer.clear();
            // The engine takes over the new choice in this call, which is why its quality is read
            // both before and after it.
            p->processBlock(buffer, midi);
            EXPECT_EQ(p->engine.quality(), choice.choice);

            // Anything but a choice changes nothing, the latency included.
            for (const int wrong : {-1, static_cast<int>(znt::Quality::Count), INT_MIN, INT_MAX})
            {
                // The stale figure is put back before each refused value. One past the last choice
                // and the extremes of int are tried, and the latency must still read 12345
                // afterwards.
                p->setLatencySamples(kStaleLatency);
                EXPECT_FALSE(p->setQuality(wrong)) << wrong;
                EXPECT_EQ(p->session().quality().choice(), choice.choice) << wrong;
                EXPECT_EQ(p->getLatencySamples(), kStaleLatency) << wrong;
            }

            // A prepare tells the host again (a host may re-read it only then).
            p->setLatencySamples(kStaleLatency);
            znt::test::prepare(*p, kSampleRate, kBlockSize);
            EXPECT_EQ(p->getLatencySamples(), znt::Engine::latencySamplesFor(choice.choice));
        }
}
} // namespace
