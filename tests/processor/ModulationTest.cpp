// The modulation engine driven through processBlock as a host drives it: LFO shapes,
// stereo lanes, tempo sync and the host lock, rate modulation, the step sequencer, the
// envelope follower, the MIDI sources and the matrix.
//
// Most checks read a source through the signal path. In "Effect" mode with the
// oscillator silent, both filters bypassed and the "Split L / R" routing, a source routed
// at amount 1 to "F1 Level" and "F2 Level" scales the left input by (1 + left lane) and
// the right input by (1 + right lane): fed a constant 1, the outputs minus 1 are the
// source's two lanes.
#include "Engine/SyncDivision.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using znt::test::kSampleRate;

namespace
{
// Positions in the shape parameter's choice list. setLfo writes them as plain numbers, so a
// reordered list would make these tests run another shape without a compile error.
constexpr int kSine = 0, kTriangle = 1, kSawUp = 2, kSawDown = 3, kSquare = 4, kSampleHold = 5,
              kSmoothRandom = 6, kExpDecay = 7;
// Indices into the sync division list, with their lengths in quarter notes as the SyncDivision
// test pins them: 3 is 4 beats, 7 is 1, 10 is 0.5, 13 is 0.25 and 15 is 0.125.
constexpr int kDiv1Bar = 3, kDivQuarter = 7, kDivEighth = 10, kDivSixteenth = 13, kDiv32nd = 15;

// A host transport whose state the tests set directly. It does not move by itself: render(), or
// the test's own loop, advances ppq between blocks, so the position stays constant while a block
// is processed.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    // When false, getPosition() returns nothing at all, whatever the other fields hold. That
    // differs from having no play head, and the engine must cope with both.
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        // Only tempo, beat position and the play flag are filled in; the other fields of
        // PositionInfo stay unset, as with a host that doesn't report them.
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
};

struct Event
{
    // Counted from the start of the render() call, not of a block. render() converts it to a block
    // offset.
    int sample;
    juce::MidiMessage message;
};

struct Stereo
{
    std::vector<float> left, right;
};

Stereo constantInput(int numSamples, float left = 1.0f, float right = 1.0f)
{
    return {std::vector<float>(static_cast<size_t>(numSamples), left),
            std::vector<float>(static_cast<size_t>(numSamples), right)};
}

// Runs the input through the processor in blocks, with MIDI at absolute sample positions.
// A playing head advances its ppq by each block's length, as a host's transport does.
Stereo render(znt::RudoroVizazProcessor& p, const Stereo& in, const std::vector<Event>& events = {},
              TestPlayHead* head = nullptr, int blockSize = 256)
{
    // The left side sets the length. The right side must be at least as long, since both are
    // copied over the same range.
    const int total = static_cast<int>(in.left.size());
    // processBlock works in place, so the buffer needs room for the larger of the two sides. The
    // synth variant has no input but two outputs and still gets two channels. The output is read
    // from channels 0 and 1, so a mono layout can't be rendered here.
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    Stereo out{std::vector<float>(static_cast<size_t>(total)),
               std::vector<float>(static_cast<size_t>(total))};
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    // A null head is a case of its own: it runs the processor with no transport information.
    p.setPlayHead(head);
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 400 samples at a block size of 256 run as 256 and 144.
        const int n = std::min(blockSize, total - start);
        // The last argument keeps the memory already allocated when the block shrinks, so only the
        // visible length changes.
        buffer.setSize(channels, n, false, false, true);
        // The buffer still holds the previous block's output. Without this, a processor with no
        // input bus would be handed its own old sound.
        buffer.clear();
        if (p.getTotalNumInputChannels() >= 2)
        {
            buffer.copyFrom(0, 0, in.left.data() + start, n);
            buffer.copyFrom(1, 0, in.right.data() + start, n);
        }
        midi.clear();
        // The range is half open, so an event inside the input lands in exactly one block. With
        // blocks of 256, an event at sample 300 goes into the second block at offset 44.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent(e.message, e.sample - start);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.left.begin() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.right.begin() + start);
        // Runs after the block, so the head holds the position where the next block starts. 256
        // samples at 120 bpm and 48 kHz add 0.010667 quarter notes. A later render() call with the
        // same head continues from there unless the test sets ppq itself.
        if (head != nullptr && head->playing)
            head->ppq += n * head->bpm / 60.0 / p.getCurrentSampleRate();
    }
    // The processor holds a bare pointer, and the tests declare the head after the processor, so
    // the head is destroyed first. Clearing it here keeps that pointer from dangling.
    p.setPlayHead(nullptr);
    return out;
}

// Slots count from 0 here. Source and destination are choice indices; the amount is in the
// parameter's own units and may be negative or go beyond 1, as the matrix tests do.
void route(znt::RudoroVizazProcessor& p, int slot, int source, int destination, float amount)
{
    znt::test::set(p, znt::id::mod(slot, "src"), static_cast<float>(source));
    znt::test::set(p, znt::id::mod(slot, "dst"), static_cast<float>(destination));
    znt::test::set(p, znt::id::mod(slot, "amt"), amount);
}

// The lane probe described at the top; slots 1 and 2 carry the source.
std::unique_ptr<znt::RudoroVizazProcessor> makeLaneProbe(int source)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "routing", 3.0f); // "Split L / R": each level destination uses its own lane
    // Amount 1 makes the gain 1 + lane. A lane at its lowest, -1, gives gain 0, which is where the
    // level is clamped, so the whole range from -1 to 1 can be read back undistorted.
    route(*p, 0, source, znt::moddst::f1Level, 1.0f);
    route(*p, 1, source, znt::moddst::f2Level, 1.0f);
    return p;
}

// The source's (left, right) lanes from a lane-probe output.
Stereo lanesOf(const Stereo& out)
{
    // Valid only for a lane probe fed a constant 1. An output of 0.25 then means a lane of -0.75;
    // any other input level would scale the result.
    Stereo lanes = out;
    for (auto& v : lanes.left)
        v -= 1.0f;
    for (auto& v : lanes.right)
        v -= 1.0f;
    return lanes;
}

// An empty syncDivision means free running at rateHz. With a division the LFO follows the tempo,
// and the rate is still written but has no effect on its speed.
void setLfo(znt::RudoroVizazProcessor& p, int lfo, int shape, float phaseDeg, std::optional<int> syncDivision,
            float rateHz = 1.0f)
{
    znt::test::set(p, znt::id::lfo(lfo, "shape"), static_cast<float>(shape));
    znt::test::set(p, znt::id::lfo(lfo, "phase"), phaseDeg);
    znt::test::set(p, znt::id::lfo(lfo, "rate"), rateHz);
    // Written in both cases, so a call without a division also turns sync off if it was on before.
    znt::test::set(p, znt::id::lfo(lfo, "sync"), syncDivision ? 1.0f : 0.0f);
    if (syncDivision)
        znt::test::set(p, znt::id::lfo(lfo, "div"), static_cast<float>(*syncDivision));
}

// Reads the value the processor sees, in the parameter's units. Setting goes through a normalised
// range that can move a value by a float step, so timing checks compute their expectation from
// this and not from the number they asked for.
float rawValue(znt::RudoroVizazProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// The source reads value / 127, so 127 gives exactly 1. The channel makes no difference to the
// engine: the MIDI source test sends the wheel on channel 9 and reads it back.
juce::MidiMessage modWheel(int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, 1, value);
}

void setSteps(znt::RudoroVizazProcessor& p, const std::vector<float>& steps)
{
    // Step ids count from 0. Steps past the end of the vector keep what they had, which lets a
    // test overwrite only the first two.
    for (size_t k = 0; k < steps.size(); ++k)
        znt::test::set(p, "seq_step" + juce::String(static_cast<int>(k)), steps[k]);
}

// Step k holds (k - 7.5) / 10: every step has its own value.
float stepValue(int k)
{
    // Values run from -0.75 for step 0 to 0.75 for step 15. None of them is 0, so a step can't be
    // mistaken for a sequencer that adds nothing, and the spacing of 0.1 leaves room for float
    // error when the step is read back.
    return (static_cast<float>(k) - 7.5f) / 10.0f;
}

// A lane probe carrying the step sequencer. The default glide of 0 makes each step change a hard
// jump, so one sample is enough to tell which step plays.
std::unique_ptr<znt::RudoroVizazProcessor> makeSequencerProbe(int len, int division, float glide = 0.0f)
{
    auto p = makeLaneProbe(znt::modsrc::stepSeq);
    std::vector<float> steps;
    // Fills the steps beyond len too. If the engine ever read past the pattern's length, the
    // output would show a value belonging to a step outside 0..len-1, and the range checks would
    // catch it.
    for (int k = 0; k < znt::kNumSeqSteps; ++k)
        steps.push_back(stepValue(k));
    setSteps(*p, steps);
    znt::test::set(*p, "seq_len", static_cast<float>(len));
    znt::test::set(*p, "seq_div", static_cast<float>(division));
    znt::test::set(*p, "seq_glide", glide);
    return p;
}

int stepFromValue(float v)
{
    // The inverse of stepValue: -0.25 gives -2.5 + 7.5 = 5. Rounding absorbs errors below 0.05,
    // half the spacing between steps, such as those from adding and removing the input of 1.
    return static_cast<int>(std::lround(v * 10.0f + 7.5f));
}

//==============================================================================
TEST(SyncDivision, BeatsPerDivisionWithTheIndexClamped)
{
    // Lengths are in quarter notes, mixing straight, triplet and dotted values: 4/3 is a half-note
    // triplet and 0.75 a dotted eighth. The last four rows go out of range on both sides and must
    // read the first or the last entry.
    const std::pair<int, double> cases[] = {
        {0, 32.0},      {1, 16.0},       {2, 8.0},      {3, 4.0},       {4, 2.0},
        {5, 4.0 / 3.0}, {6, 1.5},        {7, 1.0},      {8, 2.0 / 3.0}, {9, 0.75},
        {10, 0.5},      {11, 1.0 / 3.0}, {12, 0.375},   {13, 0.25},     {14, 1.0 / 6.0},
        {15, 0.125},    {-1, 32.0},      {-1000, 32.0}, {16, 0.125},    {1000, 0.125},
    };
    for (const auto& [index, beats] : cases)
        EXPECT_DOUBLE_EQ(znt::syncDivisionBeats(index), beats) << index;
}

//==============================================================================
// Each shape at a chosen phase, both lanes. A synced "1 Bar" LFO locked by a playing
// host to ppq = 4 x phase starts the block exactly there.
TEST(Lfo, ShapesAtChosenPhasesOnBothLanes)
{
    struct Case
    {
        int shape;
        double phase;
        float offsetDeg;
        float left, right;
    };
    // The decay is 2 x exp(-5 x phase) - 1. At phase 0.2 that gives about -0.264. The right lane,
    // half a cycle on at 0.7, has an exponent of -3.5 and gives about -0.940.
    const float e1 = 2.0f * std::exp(-1.0f) - 1.0f;  // Exp Decay at 0.2
    const float e35 = 2.0f * std::exp(-3.5f) - 1.0f; // Exp Decay at 0.7
    const float r2 = 0.70710678f;
    // The left lane is read at the phase itself and the right lane at phase + offset / 360,
    // wrapped into one cycle. For the falling saw, 45 degrees is 0.125 of a cycle, so the right
    // lane reads 1 - 2 x 0.125 = 0.75.
    const Case cases[] = {
        {kSine, 0.25, 0.0f, 1.0f, 1.0f},
        {kSine, 0.125, 180.0f, r2, -r2},
        {kTriangle, 0.0, 90.0f, -1.0f, 0.0f}, // starts each cycle at -1
        {kTriangle, 0.5, 0.0f, 1.0f, 1.0f},
        {kSawUp, 0.75, 90.0f, 0.5f, -1.0f},  // the right lane wraps to the cycle start
        {kSawDown, 0.0, 45.0f, 1.0f, 0.75f}, // starts at +1
        {kSquare, 0.25, 90.0f, 1.0f, -1.0f},
        {kSquare, 0.75, 180.0f, -1.0f, 1.0f},
        {kExpDecay, 0.0, 0.0f, 1.0f, 1.0f},
        {kExpDecay, 0.2, 180.0f, e1, e35},
        // A phase whose float rounds up to 1: both lanes still read the end of the cycle.
        {kSquare, 0.99999999, 0.0f, -1.0f, -1.0f},
        {kSawUp, 0.99999999, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, c.shape, c.offsetDeg, kDiv1Bar);
        znt::test::prepare(*p);
        TestPlayHead head;
        head.playing = true;
        // A bar is 4 quarter notes here, so phase 0.2 needs ppq 0.8. The head has to be playing,
        // since a stopped one supplies only the tempo.
        head.ppq = 4.0 * c.phase;
        const auto lanes = lanesOf(render(*p, constantInput(16), {}, &head));
        // Only the first sample sits exactly on the chosen phase; later ones have already moved
        // on. The tolerance covers the rounding of adding the lane to 1 and taking the 1 off
        // again.
        EXPECT_NEAR(lanes.left[0], c.left, 2e-6f) << "shape " << c.shape << " phase " << c.phase;
        EXPECT_NEAR(lanes.right[0], c.right, 2e-6f) << "shape " << c.shape << " phase " << c.phase;
        // The display holds the left lane at the start of the block. A saw moves by about 0.0003
        // over these 16 samples, far more than the tolerance, so a value taken at the block's end
        // would fail for the saws.
        EXPECT_NEAR(p->engine.display.lfo1.load(), c.left, 1e-6f) << "shape " << c.shape;
    }
}

TEST(Lfo, StereoOffsetOppositeSineAndSharedRandomLanes)
{
    struct Case
    {
        int shape;
        float offsetDeg;
        bool opposite; // else: equal lanes
    };
    // The two random shapes get an offset of 123 degrees and must still give equal lanes, because
    // both sides share one random value. The square and the saw have no offset, so their lanes
    // must match too.
    const Case cases[] = {
        {kSine, 180.0f, true},  {kSampleHold, 123.0f, false}, {kSmoothRandom, 123.0f, false},
        {kSquare, 0.0f, false}, {kSawUp, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, c.shape, c.offsetDeg, std::nullopt, 37.0f);
        znt::test::prepare(*p);
        const auto lanes = lanesOf(render(*p, constantInput(24000)));
        float worst = 0.0f, spread = 0.0f;
        for (size_t i = 0; i < lanes.left.size(); ++i)
        {
            const float l = lanes.left[i], r = lanes.right[i];
            // One number covers both kinds: opposite lanes sum to 0, equal lanes differ by 0. The
            // sum is allowed a rounding error, while equal lanes must match bit for bit.
            worst = std::max(worst, c.opposite ? std::abs(l + r) : std::abs(l - r));
            spread = std::max(spread, std::abs(l - lanes.left[0]));
        }
        if (c.opposite)
            EXPECT_LE(worst, 1e-6f) << "shape " << c.shape;
        else
            EXPECT_EQ(worst, 0.0f) << "shape " << c.shape;
        // Without this, an LFO stuck at one value would pass the equal-lane cases.
        EXPECT_GT(spread, 0.1f) << "shape " << c.shape << " should move";
    }
}

TEST(Lfo, SampleAndHoldStepsAtEachCycleAndSmoothRandomGlidesWithoutJumps)
{
    const float rateHz = 20.0f;
    const int n = 48000;
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSampleHold, 0.0f, std::nullopt, rateHz);
        znt::test::prepare(*p);
        // At 20 Hz and 48 kHz a cycle lasts about 2400 samples, so the one second rendered holds
        // about 20 cycles.
        const double cycle = kSampleRate / rawValue(*p, "lfo1_rate");
        const auto v = lanesOf(render(*p, constantInput(n))).left;
        std::vector<int> changes;
        for (int i = 1; i < n; ++i)
        {
            ASSERT_GE(v[static_cast<size_t>(i)], -1.0f);
            ASSERT_LT(v[static_cast<size_t>(i)], 1.0f);
            if (v[static_cast<size_t>(i)] != v[static_cast<size_t>(i - 1)])
                changes.push_back(i);
        }
        // A new value right after every wrap, and nowhere else.
        ASSERT_GE(changes.size(), 19u);
        // Wraps at 2400, 4800 and so on up to 45600 make 19 changes. The 20th falls at 48000, just
        // past the last sample, and a tiny rounding in the stored rate can pull it inside, so both
        // counts are accepted.
        ASSERT_LE(changes.size(), 20u);
        for (size_t k = 0; k < changes.size(); ++k)
            EXPECT_NEAR(changes[k], (k + 1) * cycle, 1.0) << k;
    }
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSmoothRandom, 0.0f, std::nullopt, rateHz);
        znt::test::prepare(*p);
        const double increment = rawValue(*p, "lfo1_rate") / kSampleRate;
        const auto v = lanesOf(render(*p, constantInput(n))).left;
        // The raised-cosine slope is at most (pi / 2) x |to - from| <= pi per cycle, and
        // each cycle starts where the previous one ended.
        float steepest = 0.0f, lowest = 1.0f, highest = -1.0f;
        for (size_t i = 1; i < v.size(); ++i)
        {
            steepest = std::max(steepest, std::abs(v[i] - v[i - 1]));
            lowest = std::min(lowest, v[i]);
            highest = std::max(highest, v[i]);
        }
        // At 20 Hz the bound is pi x 20 / 48000, about 0.0013 per sample. A jump at a cycle
        // boundary would be far larger. The extra 0.1 % and 1e-6 cover float rounding.
        EXPECT_LE(steepest, static_cast<float>(juce::MathConstants<double>::pi * increment) * 1.001f + 1e-6f);
        // Makes sure the curve really moves, since a constant output would meet the slope limit as
        // well.
        EXPECT_GT(highest - lowest, 0.2f);
    }
}

TEST(Lfo, UnroutedLfoRunsOnAndShowsTheSameValues)
{
    // An LFO no slot reads is only evaluated for the display, but runs on: once routed
    // it gives exactly what an LFO routed all along gives.
    auto routed = makeLaneProbe(znt::modsrc::lfo1);
    auto later = makeLaneProbe(znt::modsrc::lfo1);
    for (auto* p : {routed.get(), later.get()})
        setLfo(*p, 0, kSine, 90.0f, std::nullopt, 5.0f);
    // Only the destinations are cleared. Source and amount stay at their final values, so routing
    // the slots later starts no ramp of the amount that would set the two processors apart.
    znt::test::set(*later, znt::id::mod(0, "dst"), static_cast<float>(znt::moddst::none));
    znt::test::set(*later, znt::id::mod(1, "dst"), static_cast<float>(znt::moddst::none));
    znt::test::prepare(*routed);
    znt::test::prepare(*later);

    for (int block = 0; block < 20; ++block)
    {
        // The output isn't needed; the call keeps this processor at the same sample position as
        // the other one.
        render(*routed, constantInput(256));
        const auto b = render(*later, constantInput(256));
        EXPECT_EQ(later->engine.display.lfo1.load(), routed->engine.display.lfo1.load()) << block;
        EXPECT_EQ(b.left[0], 1.0f) << block; // not routed yet: no effect
    }
    znt::test::set(*later, znt::id::mod(0, "dst"), static_cast<float>(znt::moddst::f1Level));
    znt::test::set(*later, znt::id::mod(1, "dst"), static_cast<float>(znt::moddst::f2Level));
    const auto a = render(*routed, constantInput(2048));
    const auto b = render(*later, constantInput(2048));
    // Compared bit for bit over 2048 samples. Any drift of the unrouted LFO during the 5120
    // samples before would show here.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(Lfo, RandomLanesOfBothLfosAreIndependent)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "routing", 3.0f);
    // With the split routing the left output shows LFO 1 alone and the right output LFO 2 alone,
    // so one render compares the two generators.
    route(*p, 0, znt::modsrc::lfo1, znt::moddst::f1Level, 1.0f);
    route(*p, 1, znt::modsrc::lfo2, znt::moddst::f2Level, 1.0f);
    setLfo(*p, 0, kSampleHold, 0.0f, std::nullopt, 10.0f);
    setLfo(*p, 1, kSampleHold, 0.0f, std::nullopt, 10.0f);
    znt::test::prepare(*p);
    const auto lanes = lanesOf(render(*p, constantInput(24000)));
    int equal = 0;
    // One sample from each cycle: 10 Hz is 4800 samples per cycle, so five held values are
    // compared. One chance match is tolerated; two mean the LFOs share their random values.
    for (size_t i = 0; i < lanes.left.size(); i += 4800)
        equal += lanes.left[i] == lanes.right[i] ? 1 : 0;
    EXPECT_LT(equal, 2); // each LFO draws from its own generator
}

//==============================================================================
TEST(LfoSync, OneBarLockedAtPpq6StartsAtHalfACycle)
{
    auto p = makeLaneProbe(znt::modsrc::lfo1);
    setLfo(*p, 0, kSawUp, 0.0f, kDiv1Bar);
    znt::test::prepare(*p);
    TestPlayHead head;
    head.playing = true;
    head.ppq = 6.0;
    // That is 1 / 96000: a bar at 120 bpm lasts 2 seconds. Position 6 is one and a half bars, so
    // the phase starts at 0.5.
    const double increment = 120.0 / 60.0 / kSampleRate / 4.0; // cycles per sample at "1 Bar"
    const auto v = lanesOf(render(*p, constantInput(512), {}, &head, 512)).left;
    for (int i : {0, 1, 100, 511})
        EXPECT_NEAR(v[static_cast<size_t>(i)], 2.0 * (0.5 + i * increment) - 1.0, 1e-6) << i;
    // After a block the phase is the one the next sample would use: 0.5 + 512 / 96000 = 0.50533.
    EXPECT_NEAR(p->getLfoPhase(0), 0.5 + 512 * increment, 1e-12);

    // Every block re-locks: a host that loops back to ppq 0 restarts the cycle.
    head.ppq = 0.0;
    const auto looped = lanesOf(render(*p, constantInput(64), {}, &head)).left;
    EXPECT_NEAR(looped[0], -1.0f, 1e-6f);
}

TEST(LfoSync, HostPositionDrivesTheRateAndTheLock)
{
    // "1/4" synced: one cycle per beat. The phase after one block of 2400 samples.
    struct Case
    {
        const char* name;
        bool withHead, hasPosition, playing;
        double bpm, ppq;
        double expectedPhase;
    };
    // Hosts can report these through plain doubles, and a NaN that got into the phase would stay
    // there, as adding to it gives NaN again.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 2400 samples are 0.05 s: 0.1 beats at 120 bpm and 0.075 at 90. Playing at 3.25 keeps the
    // fraction 0.25, giving 0.325. Position -0.75 also has the fraction 0.25, counted up from the
    // beat below, so the phase stays positive. Stopped at 3.5, the position is ignored and the
    // phase runs from 0.
    const Case cases[] = {
        {"no play head: 120 bpm, free", false, false, false, 0.0, 0.0, 0.1},
        {"no position: 120 bpm, free", true, false, true, 90.0, 3.25, 0.1},
        {"stopped: tempo only", true, true, false, 90.0, 3.5, 0.075},
        {"playing: locked", true, true, true, 90.0, 3.25, 0.325},
        {"playing before bar 1", true, true, true, 90.0, -0.75, 0.325},
        {"zero tempo counts as missing", true, true, false, 0.0, 0.0, 0.1},
        {"negative tempo counts as missing", true, true, false, -60.0, 0.0, 0.1},
        {"NaN tempo counts as missing", true, true, false, nan, 0.0, 0.1},
        {"infinite tempo counts as missing", true, true, false, inf, 0.0, 0.1},
        {"NaN position counts as 0", true, true, true, 120.0, nan, 0.1},
    };
    for (const auto& c : cases)
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSawUp, 0.0f, kDivQuarter);
        znt::test::prepare(*p);
        TestPlayHead head;
        head.hasPosition = c.hasPosition;
        head.playing = c.playing;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        // The whole input is one block, so the position is read once and the expected phase is
        // that lock plus 2400 samples of free movement.
        const auto out = render(*p, constantInput(2400), {}, c.withHead ? &head : nullptr, 2400);
        EXPECT_NEAR(p->getLfoPhase(0), c.expectedPhase, 1e-9) << c.name;
        EXPECT_TRUE(std::isfinite(out.left.back())) << c.name;
    }
}

TEST(LfoSync, AbsurdHostPositionLeavesEverythingFinite)
{
    // 1.7e308 quarter notes overflow to infinity in steps of "1/32": the lock then falls
    // back to the cycle start instead of poisoning the phase with NaN for good.
    auto p = makeSequencerProbe(5, kDiv32nd);
    // The probe already uses slots 0 and 1, so the LFO goes into the third. Both locked sources
    // now feed the audio, and a NaN from either would reach the output.
    route(*p, 2, znt::modsrc::lfo1, znt::moddst::output, 0.5f);
    setLfo(*p, 0, kSine, 0.0f, kDiv32nd);
    znt::test::prepare(*p);
    TestPlayHead head;
    head.playing = true;
    head.ppq = 1.7e308;
    const auto out = render(*p, constantInput(256), {}, &head);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
    // Staying finite is not enough: the phase must lie in [0, 1) and the shown step inside the
    // pattern, as for an ordinary position.
    EXPECT_GE(p->getLfoPhase(0), 0.0);
    EXPECT_LT(p->getLfoPhase(0), 1.0);
    EXPECT_TRUE(std::isfinite(p->getSequencerPosition()));
    EXPECT_GE(p->engine.display.step.load(), 0);
    EXPECT_LT(p->engine.display.step.load(), 5);

    head.ppq = 0.0625; // half a 1/32 cycle: the lock works again
    render(*p, constantInput(16), {}, &head);
    // A 1/32 note at 120 bpm lasts 3000 samples, so 16 samples add 16 / 3000. The result depends
    // only on the new position, which shows nothing of the earlier one was kept.
    EXPECT_NEAR(p->getLfoPhase(0), 0.5 + 16.0 / 3000.0, 1e-9);
}

TEST(LfoSync, LockThatCrossesACycleEndDrawsTheNextRandomValue)
{
    // Block 1 ends at phase 0.9 + 256 / 24000 = 0.9107. A lock more than half a cycle
    // behind that counts as a wrap.
    struct Case
    {
        double ppq;
        bool newValue;
    };
    // Only the fraction of the position counts. 2.05 locks to 0.05, 0.86 behind, and 1.30 to 0.30,
    // 0.61 behind: both draw a new value. 1.45 locks to 0.45, only 0.46 behind, and keeps the old
    // value although it lies in the next beat. 0.95 is simply ahead.
    const Case cases[] = {{2.05, true}, {1.30, true}, {1.45, false}, {0.95, false}};
    for (const auto& c : cases)
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSampleHold, 0.0f, kDivQuarter);
        znt::test::prepare(*p);
        TestPlayHead head;
        head.playing = true;
        head.ppq = 0.9;
        const auto first = lanesOf(render(*p, constantInput(256), {}, &head)).left;
        head.ppq = c.ppq;
        const auto second = lanesOf(render(*p, constantInput(256), {}, &head)).left;
        // Compares the last sample of block 1 with the first of block 2. Block 1 runs only from
        // 0.9 to 0.9107 and crosses no cycle end itself, so a difference comes from the lock.
        EXPECT_EQ(first.back() != second.front(), c.newValue) << c.ppq;
        EXPECT_NEAR(p->getLfoPhase(0), c.ppq - std::floor(c.ppq) + 256.0 / 24000.0, 1e-12);
    }
}

TEST(LfoRate, FreeRateMovesThreeOctavesPerUnitOfModulation)
{
    struct Case
    {
        float amount;
        bool synced;
        double factor;
    };
    // The factor is 2 to the power of 3 x amount: 1 gives 8, 0.5 gives about 2.83 and -1/3 gives
    // one half.
    const Case cases[] = {
        {1.0f, false, 8.0}, {-1.0f, false, 0.125},      {0.5f, false, std::pow(2.0, 1.5)},
        {0.0f, false, 1.0}, {-1.0f / 3.0f, false, 0.5}, {1.0f, true, 1.0}, // synced: no effect
    };
    for (const auto& c : cases)
    {
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSawUp, 0.0f, c.synced ? std::optional<int>(kDivQuarter) : std::nullopt, 2.0f);
        route(*p, 2, znt::modsrc::modWheel, znt::moddst::lfo1Rate, c.amount);
        znt::test::prepare(*p);
        // The synced case has no play head, so it runs at 120 bpm, where a quarter note lasts
        // 24000 samples.
        const double base = c.synced ? 1.0 / 24000.0 : rawValue(*p, "lfo1_rate") / kSampleRate;
        const auto v = lanesOf(render(*p, constantInput(400), {{0, modWheel(127)}})).left;
        // The slope is taken well after the start and before the saw can wrap: even at 8 x 2 Hz a
        // cycle lasts 3000 samples, so all 400 lie in the first one.
        const double slope = (v[350] - v[50]) / 300.0; // saw up: 2 x increment per sample
        EXPECT_NEAR(slope / (2.0 * base), c.factor, 2e-3 * c.factor)
            << c.amount << (c.synced ? " synced" : "");
    }
}

//==============================================================================
TEST(Sequencer, HostLockPicksTheStepFromTheBeatPosition)
{
    struct Case
    {
        int len, division;
        double ppq;
        int step;
    };
    // The step is the position in divisions, rounded down and taken modulo the length. In
    // sixteenths, ppq 4.25 is position 17, which is step 1 of 16. Negative positions round down
    // too: -0.3 is -1.2, which falls in division -2 and so in step 1 of 3.
    const Case cases[] = {
        {3, kDivSixteenth, 1.0, 1}, // position fmod(4, 192) = 4: step 1 of 0..2
        {3, kDivSixteenth, 0.0, 0},
        {3, kDivSixteenth, 0.5, 2},
        {3, kDivSixteenth, 0.75, 0},
        {16, kDivSixteenth, 4.25, 1},
        {4, kDivQuarter, 2.0, 2},
        {5, kDivEighth, 100.0, 0},
        {16, kDivSixteenth, 256.5, 2}, // fmod(1026, 1024)
        // Before bar 1 the pattern counts back from its last step.
        {3, kDivSixteenth, -0.25, 2},
        {3, kDivSixteenth, -0.3, 1},
        {3, kDivSixteenth, -0.01, 2},
        {3, kDivSixteenth, -48.0, 0},
        {16, kDivSixteenth, -1.0, 12},
    };
    for (const auto& c : cases)
    {
        auto p = makeSequencerProbe(c.len, c.division);
        znt::test::prepare(*p);
        TestPlayHead head;
        head.playing = true;
        head.ppq = c.ppq;
        const auto lanes = lanesOf(render(*p, constantInput(8), {}, &head));
        EXPECT_NEAR(lanes.left[0], stepValue(c.step), 1e-6f) << c.len << " @ " << c.ppq;
        // The sequencer has no stereo offset, so both lanes carry the same value exactly.
        EXPECT_EQ(lanes.left[0], lanes.right[0]);
        EXPECT_EQ(p->engine.display.step.load(), c.step) << c.len << " @ " << c.ppq;
    }
}

TEST(Sequencer, PreRollKeepsTheStepAndItsDisplayInRange)
{
    for (const int len : {1, 3, 5, 16})
    {
        auto p = makeSequencerProbe(len, kDiv32nd);
        znt::test::prepare(*p);
        TestPlayHead head;
        head.playing = true;
        head.ppq = -3.3;
        // The test runs its own loop because it reads the displayed step after each block, which
        // render() doesn't give access to.
        juce::AudioBuffer<float> buffer(2, 100);
        juce::MidiBuffer midi;
        p->setPlayHead(&head);
        for (int block = 0; block < 300; ++block) // from ppq -3.3 to about +0.4
        {
            // processBlock writes its output into the same buffer, so the constant 1 has to be put
            // back before each block.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, 100);
            p->processBlock(buffer, midi);
            const int shown = p->engine.display.step.load();
            ASSERT_GE(shown, 0) << len;
            ASSERT_LT(shown, len) << len;
            for (int i = 0; i < 100; ++i)
            {
                // Reads the step from the audio itself, so the range is checked at each sample and
                // not only in the display value.
                const int step = stepFromValue(buffer.getSample(0, i) - 1.0f);
                ASSERT_GE(step, 0) << len;
                ASSERT_LT(step, len) << len;
            }
            head.ppq += 100 * 120.0 / 60.0 / kSampleRate;
        }
        p->setPlayHead(nullptr);
    }
}

TEST(Sequencer, FreeRunningStepsFollowTheTempo)
{
    // Not playing: the step length is the division at the host tempo (120 without one).
    struct Case
    {
        std::optional<double> bpm;
        int division;
        int stepSamples;
    };
    // A sixteenth is a quarter of a beat: 0.125 s or 6000 samples at 120 bpm, and twice that at
    // 60. A quarter note at 120 bpm is 24000 samples.
    const Case cases[] = {
        {std::nullopt, kDivSixteenth, 6000}, {60.0, kDivSixteenth, 12000}, {120.0, kDivQuarter, 24000}};
    for (const auto& c : cases)
    {
        auto p = makeSequencerProbe(3, c.division);
        znt::test::prepare(*p);
        // The head is never set to playing, so its position is ignored and only its tempo counts.
        TestPlayHead head;
        if (c.bpm)
            head.bpm = *c.bpm;
        const auto v =
            lanesOf(render(*p, constantInput(4 * c.stepSamples), {}, c.bpm ? &head : nullptr)).left;
        const int s = c.stepSamples;
        // The samples stop just short of each boundary and resume just after it, leaving room for
        // rounding in the running position. The last one shows the wrap from step 2 to step 0.
        // Exact equality works because steps 0 to 2 lie between -0.75 and -0.55, where adding 1
        // and taking it off again loses nothing in float.
        for (const auto& [sample, step] : std::vector<std::pair<int, int>>{
                 {0, 0}, {s - 2, 0}, {s + 1, 1}, {2 * s - 2, 1}, {2 * s + 1, 2}, {3 * s + 1, 0}})
            EXPECT_EQ(v[static_cast<size_t>(sample)], stepValue(step)) << "sample " << sample; // a hard jump
    }
}

TEST(Sequencer, GlideTimeConstantIsHalfAStepAtFullGlide)
{
    struct Case
    {
        double bpm;
        float glide;
        int division;
        double expectedMs;
    };
    // At full glide the time constant is half a step: a sixteenth at 120 bpm lasts 125 ms, giving
    // 62.5 ms. It scales with the glide, the division and the tempo, and each of these is varied
    // once.
    const Case cases[] = {
        {120.0, 1.0f, kDivSixteenth, 62.5},  {120.0, 0.5f, kDivSixteenth, 31.25},
        {60.0, 1.0f, kDivSixteenth, 125.0},  {120.0, 1.0f, kDivEighth, 125.0},
        {120.0, 0.002f, kDivSixteenth, 0.5}, // 0.0625 ms is held at 0.5 ms
    };
    for (const auto& c : cases)
    {
        // Two steps, -0.75 and +0.75, running free; measured inside the second step.
        auto p = makeSequencerProbe(2, c.division, c.glide);
        setSteps(*p, {-0.75f, 0.75f});
        znt::test::prepare(*p);
        TestPlayHead head;
        head.bpm = c.bpm;
        const double stepSamples = znt::syncDivisionBeats(c.division) * 60.0 / c.bpm * kSampleRate;
        const double tauSamples = c.expectedMs * 0.001 * kSampleRate;
        // Starts eight samples into the second step, clear of the rounding at the boundary. The
        // second reading comes one time constant later, half a step at most, so both lie in the
        // same step.
        const int a = static_cast<int>(stepSamples) + 8;
        const int b = a + static_cast<int>(tauSamples);
        const auto v = lanesOf(render(*p, constantInput(b + 1), {}, &head)).left;
        // The distance to the target shrinks as exp(-t / tau), so the elapsed samples divided by
        // the log of the ratio of two distances give tau. The level the glide started from cancels
        // out, so it doesn't matter how far the first step had settled.
        const double measured =
            (b - a) / std::log((0.75 - v[static_cast<size_t>(a)]) / (0.75 - v[static_cast<size_t>(b)]));
        EXPECT_NEAR(measured / kSampleRate * 1000.0, c.expectedMs, 0.003 * c.expectedMs)
            << c.bpm << " bpm, glide " << c.glide;
    }
}

TEST(Sequencer, FreeRunningWrapKeepsThePatternGoing)
{
    // At 999 bpm in 1/32 and 8 kHz, 4096 steps take about 246 000 samples. Across the
    // wrap each step still lasts one step length and the order runs on unbroken.
    const double rate = 8000.0;
    const double stepSamples = 0.125 * 60.0 / 999.0 * rate; // 60.06
    for (const int len : {3, 5, 16})
    {
        auto p = makeSequencerProbe(len, kDiv32nd);
        znt::test::prepare(*p, rate);
        TestPlayHead head;
        head.bpm = 999.0;
        p->setPlayHead(&head);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        int previousStep = -1, run = 0, longest = 0, shortest = 1 << 30, wraps = 0;
        double lastPosition = 0.0;
        // 520 blocks of 512 are 266240 samples, enough to pass the wrap near 246000 once but not
        // twice.
        for (int block = 0; block < 520; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, 512);
            p->processBlock(buffer, midi);
            for (int i = 0; i < 512; ++i)
            {
                const int step = stepFromValue(buffer.getSample(0, i) - 1.0f);
                if (step == previousStep)
                {
                    ++run;
                    continue;
                }
                if (previousStep >= 0)
                {
                    // This is the check the wrap could break. 4096 is no multiple of 3 or 5, so
                    // going from the end straight back to 0 would play step 0 twice in a row. The
                    // order holds only if the position drops by a whole number of patterns.
                    ASSERT_EQ(step, (previousStep + 1) % len) << "len " << len << " block " << block;
                    if (previousStep != 0 || block > 1) // the first run is cut short by the start
                    {
                        longest = std::max(longest, run);
                        shortest = std::min(shortest, run);
                    }
                }
                previousStep = step;
                run = 1;
            }
            const double position = p->getSequencerPosition();
            ASSERT_LT(position, 4096.0);
            // The position only grows while running free, so a smaller value than after the
            // previous block means a wrap took place.
            wraps += position < lastPosition ? 1 : 0;
            lastPosition = position;
        }
        p->setPlayHead(nullptr);
        EXPECT_EQ(wraps, 1) << len;
        // With 60.06 samples per step, a run lasts 60 or 61 samples. A step cut short or stretched
        // at the wrap would fall outside these limits.
        EXPECT_LE(longest, static_cast<int>(std::ceil(stepSamples))) << len;
        EXPECT_GE(shortest, static_cast<int>(std::floor(stepSamples))) << len;
    }
}

//==============================================================================
TEST(EnvelopeFollower, AttackAndReleaseTimeConstants)
{
    // The follower hears |L + R| / 2. Input (0.5, 0.5) drives it up; (0.5, -0.5) is silence
    // to the follower but still carries its value out on the left: "Env Follower" ->
    // "Output" at amount 1 gives left = 0.5 x (1 + follower).
    struct Case
    {
        float attackMs, releaseMs;
    };
    const Case cases[] = {{0.1f, 5.0f}, {10.0f, 150.0f}, {2.0f, 1000.0f}};
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        route(*p, 0, znt::modsrc::envFollower, znt::moddst::output, 1.0f);
        znt::test::set(*p, "env_attack", c.attackMs);
        znt::test::set(*p, "env_release", c.releaseMs);
        znt::test::set(*p, "env_gain", 0.0f);
        znt::test::prepare(*p);
        // From the stored value, in samples: 10 ms is 480. The shortest attack, 0.1 ms, is under 5
        // samples, so a small shift in the parameter would matter.
        const double tauA = rawValue(*p, "env_attack") * 0.001 * kSampleRate;
        const double tauR = rawValue(*p, "env_release") * 0.001 * kSampleRate;

        // Twenty time constants leave about 1e-9 of the distance, so the release starts from a
        // fully settled 0.5. The extra 64 samples keep the short cases long enough to measure.
        const int rise = static_cast<int>(20.0 * tauA) + 64;
        const int fall = static_cast<int>(3.0 * tauR) + 64;
        auto in = constantInput(rise + fall, 0.5f, 0.5f);
        // The follower's input drops to 0 because the sides cancel, while the left input stays at
        // 0.5 and can still show the falling value.
        std::fill(in.right.begin() + rise, in.right.end(), -0.5f);
        const auto out = render(*p, in);
        auto follower = [&](int i)
        {
            return out.left[static_cast<size_t>(i)] / 0.5 - 1.0;
        };

        // The readings are a whole number of samples apart, about one time constant. The formula
        // uses that real distance, so rounding up costs no accuracy.
        const int a1 = 1, b1 = 1 + static_cast<int>(std::ceil(tauA));
        const double attack = (b1 - a1) / std::log((0.5 - follower(a1)) / (0.5 - follower(b1)));
        EXPECT_NEAR(attack, tauA, 0.005 * tauA) << c.attackMs << " ms";
        EXPECT_NEAR(follower(rise - 1), 0.5, 1e-5);

        const int a2 = rise + 2, b2 = a2 + static_cast<int>(std::ceil(tauR));
        // The release heads for 0, so the values themselves are the distances to the target and
        // their ratio is enough.
        const double release = (b2 - a2) / std::log(follower(a2) / follower(b2));
        EXPECT_NEAR(release, tauR, 0.005 * tauR) << c.releaseMs << " ms";
    }
}

TEST(EnvelopeFollower, SensitivityScalesTheMidLevelAndStopsAtOne)
{
    struct Case
    {
        float left, right, gainDb, expected;
    };
    // 6 dB is a factor of 1.9953, so 0.2 reads as 0.399. The pair 0.8 and -0.2 has a mid of 0.3,
    // and a negative mid counts by its size: -0.6 reads as 0.6.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 0.5f},   {0.2f, 0.2f, 6.0f, 0.2f * 1.9952623f},
        {0.8f, -0.2f, 0.0f, 0.3f},                             // the mid of the pair, not either side
        {-0.6f, -0.6f, 0.0f, 0.6f}, {0.5f, 0.5f, 12.0f, 1.0f}, // 1.99 is held at 1
    };
    for (const auto& c : cases)
    {
        auto p = znt::test::makeEffectProcessor();
        route(*p, 0, znt::modsrc::envFollower, znt::moddst::output, 1.0f);
        znt::test::set(*p, "env_attack", 0.1f);
        znt::test::set(*p, "env_gain", c.gainDb);
        znt::test::prepare(*p);
        const auto out = render(*p, constantInput(1024, c.left, c.right));
        // Dividing by the left input removes its level and sign, leaving 1 + follower. The 1024
        // samples are over 200 attack times, so the last one is settled.
        EXPECT_NEAR(out.left.back() / c.left - 1.0f, c.expected, 1e-5f)
            << c.left << ", " << c.gainDb << " dB";
    }
}

//==============================================================================
// Matrix checks: "Effect" mode, a constant input of 1, filters bypassed, the mod wheel
// at full (1.0) from the first sample.
std::unique_ptr<znt::RudoroVizazProcessor> makeMatrixProcessor(int routing = 0)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "routing", static_cast<float>(routing));
    return p;
}

TEST(Matrix, LevelPanAndOutputDestinations)
{
    struct Case
    {
        int destination;
        float amount, left, right;
    };
    // With routing 0 the signal passes both filters' level and pan stages, so either one alone
    // changes both outputs. A level or output amount gives gain 1 + amount. Pan only turns down
    // the opposite side: 0.5 to the right leaves left at 0.5 and right at 1, with no boost.
    const Case cases[] = {
        {znt::moddst::f1Level, 0.5f, 1.5f, 1.5f},
        {znt::moddst::f2Level, -2.0f, 0.0f, 0.0f}, // held at gain 0
        {znt::moddst::f1Pan, 0.5f, 0.5f, 1.0f},
        {znt::moddst::f2Pan, -3.0f, 1.0f, 0.0f}, // held at -1
        {znt::moddst::output, -0.25f, 0.75f, 0.75f},
        {znt::moddst::output, -3.0f, 0.0f, 0.0f},
        {znt::moddst::none, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto p = makeMatrixProcessor();
        route(*p, 0, znt::modsrc::modWheel, c.destination, c.amount);
        znt::test::prepare(*p);
        const auto out = render(*p, constantInput(64), {{0, modWheel(127)}});
        EXPECT_FLOAT_EQ(out.left[10], c.left) << c.destination << " x " << c.amount;
        EXPECT_FLOAT_EQ(out.right[10], c.right) << c.destination << " x " << c.amount;
    }
}

TEST(Matrix, SlotsAddUnlimitedAndNoneAddsNothing)
{
    struct Slot
    {
        int source, destination;
        float amount;
    };
    struct Case
    {
        const char* name;
        std::vector<Slot> slots;
        float gain;
    };
    // The expected gain is 1 plus the sum of source x amount. Both sources used read 1 here: three
    // slots of 0.6 give 2.8, and 0.5 - 0.25 gives 1.25. Source 0 and destination 0 are "None" and
    // leave the gain at 1.
    const std::vector<Case> cases = {
        {"three slots add past 1", {{6, 23, 0.6f}, {6, 23, 0.6f}, {6, 23, 0.6f}}, 2.8f},
        {"source None", {{0, 23, 1.0f}}, 1.0f},
        {"destination None", {{6, 0, 1.0f}}, 1.0f},
        {"two sources", {{6, 23, 0.5f}, {7, 23, -0.25f}}, 1.25f},
        {"all eight", std::vector<Slot>(8, {6, 23, 0.125f}), 2.0f},
    };
    for (const auto& c : cases)
    {
        auto p = makeMatrixProcessor();
        for (size_t k = 0; k < c.slots.size(); ++k)
            route(*p, static_cast<int>(k), c.slots[k].source, c.slots[k].destination, c.slots[k].amount);
        znt::test::prepare(*p);
        const auto out = render(*p, constantInput(64), {{0, modWheel(127)}});
        EXPECT_FLOAT_EQ(out.left[10], c.gain) << c.name;
    }
}

TEST(Matrix, OppositeAmountsOfOneSourceCancelExactly)
{
    for (const bool cancel : {true, false})
    {
        auto p = makeMatrixProcessor();
        // The 90 degree offset makes the two lanes differ, so cancellation is proven for each
        // side. At 5 Hz the 12000 samples cover 1.25 cycles and include the peaks.
        setLfo(*p, 0, kSine, 90.0f, std::nullopt, 5.0f);
        route(*p, 0, znt::modsrc::lfo1, znt::moddst::output, 1.0f);
        // The uncancelled run leaves half the LFO, a swing of up to 0.5. It shows that the exact
        // zero of the other run comes from cancelling and not from an LFO that never reached the
        // output.
        route(*p, 3, znt::modsrc::lfo1, znt::moddst::output, cancel ? -1.0f : -0.5f);
        znt::test::prepare(*p);
        const auto out = render(*p, constantInput(12000));
        float worst = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
            worst = std::max({worst, std::abs(out.left[i] - 1.0f), std::abs(out.right[i] - 1.0f)});
        if (cancel)
            EXPECT_EQ(worst, 0.0f);
        else
            EXPECT_GT(worst, 0.4f);
    }
}

TEST(Matrix, MidiSourcesKeepTheirLastValues)
{
    // Velocity is 1 before the first note and the note starts at 48, i.e. -0.2.
    struct Case
    {
        int source;
        std::vector<Event> events;
        float value;
    };
    // Note reads (note - 60) / 60: 48 gives -0.2, 72 gives 0.2 and 90 gives 0.5. Velocity and the
    // wheel read value / 127.
    const std::vector<Case> cases = {
        {znt::modsrc::velocity, {}, 1.0f},
        {znt::modsrc::note, {}, -0.2f},
        {znt::modsrc::modWheel, {}, 0.0f},
        {znt::modsrc::velocity,
         {{0, juce::MidiMessage::noteOn(1, 72, static_cast<juce::uint8>(64))}},
         64.0f / 127.0f},
        {znt::modsrc::note, {{0, juce::MidiMessage::noteOn(1, 72, static_cast<juce::uint8>(64))}}, 0.2f},
        {znt::modsrc::note,
         {{0, juce::MidiMessage::noteOn(1, 90, static_cast<juce::uint8>(64))},
          {1, juce::MidiMessage::noteOff(1, 90)}},
         0.5f}, // the released note stays current
        {znt::modsrc::modWheel, {{0, modWheel(32, 9)}}, 32.0f / 127.0f},
    };
    for (const auto& c : cases)
    {
        auto p = makeMatrixProcessor();
        route(*p, 0, c.source, znt::moddst::output, 1.0f);
        znt::test::prepare(*p);
        render(*p, constantInput(64), c.events);
        znt::test::prepare(*p); // survives a re-prepare as well
        // This render has no events, so the value can only come from what the processor kept.
        // Reading sample 0 shows it is there at once, with no fade from a default.
        const auto out = render(*p, constantInput(64));
        EXPECT_NEAR(out.left[0] - 1.0f, c.value, 1e-6f) << c.source;
    }
}

TEST(Matrix, AmountChangeRampsOver30Milliseconds)
{
    auto p = makeMatrixProcessor();
    route(*p, 0, znt::modsrc::modWheel, znt::moddst::output, 0.0f);
    znt::test::prepare(*p);
    // The wheel reaches 1 before the amount changes. From here the source is constant and the
    // output shows the amount's ramp alone.
    render(*p, constantInput(256), {{0, modWheel(127)}});
    znt::test::set(*p, znt::id::mod(0, "amt"), 1.0f);
    const auto out = render(*p, constantInput(2048));
    const int ramp = static_cast<int>(0.03 * kSampleRate); // 1440 samples
    // Starts with the step from the last block's level of 1 to the first sample, so a jump at the
    // block edge counts as well.
    float largestStep = out.left[0] - 1.0f;
    for (int i = 0; i < 2048; ++i)
    {
        // The ramp is linear and already moves on the first sample: 1 + 1/1440 at i = 0, reaching
        // 2 at i = 1439 and staying there.
        const float expected = i < ramp ? 1.0f + static_cast<float>(i + 1) / ramp : 2.0f;
        ASSERT_NEAR(out.left[static_cast<size_t>(i)], expected, 1e-5f) << i;
        if (i > 0)
            largestStep = std::max(largestStep,
                                   out.left[static_cast<size_t>(i)] - out.left[static_cast<size_t>(i - 1)]);
    }
    EXPECT_LT(largestStep, 1.0f / ramp + 1e-5f);
}

TEST(Matrix, RateAndPitchOffsetsActOneSampleLate)
{
    const int at = 40; // the mod wheel moves at this sample
    {
        // LFO 1 as a saw: v[i + 1] - v[i] = 2 x the increment used at sample i.
        auto p = makeLaneProbe(znt::modsrc::lfo1);
        setLfo(*p, 0, kSawUp, 0.0f, std::nullopt, 2.0f);
        route(*p, 2, znt::modsrc::modWheel, znt::moddst::lfo1Rate, 1.0f);
        znt::test::prepare(*p);
        // The saw rises by twice the phase increment per sample, about 0.000083 at 2 Hz. The
        // tolerance of 1e-6 can easily tell that from eight times as much.
        const double slow = 2.0 * rawValue(*p, "lfo1_rate") / kSampleRate;
        const auto v = lanesOf(render(*p, constantInput(64), {{at, modWheel(127)}})).left;
        const auto d = [&v](int i)
        {
            return static_cast<double>(v[static_cast<size_t>(i + 1)] - v[static_cast<size_t>(i)]);
        };
        EXPECT_NEAR(d(at - 1), slow, 1e-6);
        // The wheel has already moved at this sample, but the increment still uses the offset
        // worked out one sample earlier. The new rate first shows in the next difference.
        EXPECT_NEAR(d(at), slow, 1e-6);
        EXPECT_NEAR(d(at + 1), 8.0 * slow, 1e-6);
        EXPECT_NEAR(d(at + 2), 8.0 * slow, 1e-6);
    }
    {
        // The oscillator as a rising triangle: out[i + 1] - out[i] = 4 x dt used at sample i.
        znt::RudoroVizazProcessor p; // no input: the output is the oscillator alone
        // "Effect" mode runs the oscillator without an envelope, so it sounds with no note played.
        // Filter 1 is set to bypass so that the waveform's slope reaches the output unfiltered.
        znt::test::set(p, "mode", 0.0f);
        znt::test::set(p, "f1_type", 0.0f);
        znt::test::set(p, "osc_type", 1.0f);
        znt::test::set(p, "osc_level", 1.0f);
        route(p, 0, znt::modsrc::modWheel, znt::moddst::oscPitch, 0.5f); // +12 semitones
        znt::test::prepare(p);
        // No note has arrived, so the pitch is the starting note 48: about 130.8 Hz, or 0.0027
        // cycles per sample.
        const double dt = 440.0 * std::exp2((48 - 69) / 12.0) / kSampleRate;
        // This variant has no input bus, so the constant input is never copied in; only its length
        // matters.
        const auto v = render(p, constantInput(64), {{at, modWheel(127)}}).left;
        const auto d = [&v](int i)
        {
            return static_cast<double>(v[static_cast<size_t>(i + 1)] - v[static_cast<size_t>(i)]);
        };
        EXPECT_NEAR(d(at - 1), 4.0 * dt, 1e-5);
        EXPECT_NEAR(d(at), 4.0 * dt, 1e-5);
        // Twelve semitones double the frequency and so the slope, one sample after the wheel
        // moved.
        EXPECT_NEAR(d(at + 1), 8.0 * dt, 1e-5);
    }
}
} // namespace
