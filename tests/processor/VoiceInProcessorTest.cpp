// The synth voice as processBlock drives it (the object alone: engine/VoiceTest.cpp): the MIDI
// note memory, the oscillator's waveforms and pitch, and the amplitude envelope.
//
// The oscillator is read in "Effect" mode on the declared layout (no input channels)
// with filter 1 bypassed and osc_level 1: the output is then the raw oscillator. The
// envelope is read as the ratio of a "Synth" mode processor's output to that of an
// "Effect" mode twin fed the same MIDI: both run the same oscillator, and only the
// synth one applies velocity and envelope.
#include "ProcessorFixture.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using znt::test::kSampleRate;

namespace
{
// The index of each waveform in the "osc_type" parameter. configure() passes it on as a float, so
// the numbers must stay in step with the order the processor uses.
constexpr int kSine = 0, kTriangle = 1, kSaw = 2, kRamp = 3, kSquare = 4, kPulse25 = 5, kPulse10 = 6,
              kSuperSaw = 7, kSineOctave = 8, kHalfSine = 9, kParabola = 10, kSyncSaw = 11, kWhiteNoise = 12,
              kPinkNoise = 13, kRandomSteps = 14;
const double kLn21 = std::log(21.0);

struct Event
{
    // Counted from the start of one play() call, not from the start of a block. A second play() on
    // the same processor counts from 0 again, and an event at or beyond numSamples is not sent.
    int sample;
    juce::MidiMessage message;
};

// The cast picks the 7-bit velocity overload of noteOn; a plain int would be ambiguous between
// that one and the float overload. Velocity 0 is allowed and makes the message that a receiver
// reads as a note-off.
juce::MidiMessage on(int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

juce::MidiMessage off(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note);
}

// Runs numSamples through the processor in blocks, MIDI at absolute positions; returns
// the left output.
std::vector<float> play(znt::RudoroVizazProcessor& p, int numSamples, const std::vector<Event>& events = {},
                        int blockSize = 512)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min(blockSize, numSamples - start);
        // The last block may be shorter than the others: 24000 samples in blocks of 512 end with
        // one of 448. The final argument keeps the existing allocation when the size shrinks.
        buffer.setSize(2, n, false, false, true);
        // processBlock works in place, so without this the previous block's output would be handed
        // back to the processor as the next block's content.
        buffer.clear();
        midi.clear();
        // The half-open range puts each event in exactly one block, with its position made
        // relative to that block. An event at 4800 lands in the block starting at 4608, at offset
        // 192. Events on the same sample keep their order in the list.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent(e.message, e.sample - start);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.begin() + start);
    }
    return out;
}

// Tests also fill this by position, as in {kSine, tune}, so reordering the fields would silently
// change what they set. The tune is in semitones. The two times are time constants in seconds, not
// full durations: an attack of 0.001 s takes about 3.04 ms to reach full level.
struct VoiceSettings
{
    int oscType = kTriangle;
    float tune = 0.0f;
    float attackS = 0.001f;
    float releaseS = 0.3f;
};

// Mode 0 is "Effect" and 1 is "Synth". Callers run this before prepare, so the processor is
// prepared with the settings already in place.
void configure(znt::RudoroVizazProcessor& p, int mode, const VoiceSettings& s)
{
    znt::test::set(p, "mode", static_cast<float>(mode));
    znt::test::set(p, "f1_type", 0.0f);
    znt::test::set(p, "osc_level", 1.0f);
    znt::test::set(p, "osc_type", static_cast<float>(s.oscType));
    znt::test::set(p, "osc_tune", s.tune);
    znt::test::set(p, "osc_attack", s.attackS);
    znt::test::set(p, "osc_release", s.releaseS);
}

// The raw oscillator ("Effect" mode, no input).
std::vector<float> oscillator(const VoiceSettings& s, int numSamples, const std::vector<Event>& events,
                              double rate = kSampleRate)
{
    // A new processor for each call, so that no phase, held note or envelope level carries over
    // from an earlier run.
    znt::RudoroVizazProcessor p;
    configure(p, 0, s);
    znt::test::prepare(p, rate);
    return play(p, numSamples, events);
}

// Both vectors come from the same settings and events and have the same length, so index i is the
// same moment in each. The ratio has a meaning only while the two oscillators run in step.
struct Twin
{
    std::vector<float> synth, osc;
    double attackS, releaseS; // the parameter values as the processor holds them

    // Envelope x velocity factor at sample i; NaN where the oscillator is exactly 0.
    double gain(int i) const
    {
        const auto k = static_cast<size_t>(i);
        // NaN compares unequal to everything, so a search for gain == 1.0 passes over these
        // samples by itself. Tests that assert on each sample have to skip them explicitly.
        return osc[k] != 0.0f ? static_cast<double>(synth[k]) / osc[k]
                              : std::numeric_limits<double>::quiet_NaN();
    }
};

Twin playTwin(const VoiceSettings& s, int numSamples, const std::vector<Event>& events)
{
    znt::RudoroVizazProcessor synth, effect;
    configure(synth, 1, s);
    configure(effect, 0, s);
    znt::test::prepare(synth);
    znt::test::prepare(effect);
    Twin t;
    t.synth = play(synth, numSamples, events);
    t.osc = play(effect, numSamples, events);
    // Expected times are computed from these values rather than from the requested ones, since a
    // parameter may hold a slightly rounded value and some tolerances are as tight as 2e-4 of the
    // result.
    t.attackS = synth.apvts.getRawParameterValue("osc_attack")->load();
    t.releaseS = synth.apvts.getRawParameterValue("osc_release")->load();
    return t;
}

// Frequency from the first and last rising zero crossings, interpolated between samples.
double frequencyHz(const std::vector<float>& x, int from, int to, double rate = kSampleRate)
{
    // Negative means no crossing found yet; real positions are never below 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        const double a = x[static_cast<size_t>(i - 1)], b = x[static_cast<size_t>(i)];
        // Strict on one side only, so a sample of exactly 0 counts as one crossing and not two. It
        // also keeps a - b below 0, so the division is always defined.
        if (a < 0.0 && b >= 0.0)
        {
            // The straight line between the two samples gives the crossing: a = -0.25 and b = 0.75
            // put it 0.25 of a sample after i - 1.
            const double t = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 cycles. With fewer than two there is no period to measure and the
    // result is 0. The waveform must rise through zero once per cycle for this to be its pitch.
    return crossings > 1 ? (crossings - 1) / (last - first) * rate : 0.0;
}

//==============================================================================
TEST(Midi, EventSequencesSetTheNoteMemory)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        // In order of pressing, the newest last. The newest held note is the one that sounds.
        std::vector<int> held;
        // Keeps its last value once every key is up, so a release tail still has a pitch; 48
        // before any note arrives.
        int note;
        bool gate;
        float velocity;
        float modWheel;
    };
    const float v100 = 100.0f / 127.0f;
    // The velocity belongs to the latest note-on and is not restored on fallback: after 52 is
    // released, note 48 sounds again but the velocity stays 80 / 127. Pressing a held note again
    // moves it to the end of the list, which is why 60, 62, 60 leaves {62, 60}.
    const std::vector<Case> cases = {
        {"nothing yet", {}, {}, 48, false, 1.0f, 0.0f},
        {"legato: 48 then 52", {on(48), on(52, 80)}, {48, 52}, 52, true, 80.0f / 127.0f, 0.0f},
        {"release 52 falls back to 48", {on(48), on(52, 80), off(52)}, {48}, 48, true, 80.0f / 127.0f, 0.0f},
        {"release 48 as well closes the gate", {on(48), on(52), off(52), off(48)}, {}, 48, false, v100, 0.0f},
        {"release the older note first", {on(48), on(52), off(48)}, {52}, 52, true, v100, 0.0f},
        {"velocity 0 is a note-off", {on(60, 90), on(60, 0)}, {}, 60, false, 90.0f / 127.0f, 0.0f},
        {"note-off of a note not held", {on(60), on(64), off(70)}, {60, 64}, 64, true, v100, 0.0f},
        {"a repeated note is held once",
         {on(60), on(62), on(60, 30)},
         {62, 60},
         60,
         true,
         30.0f / 127.0f,
         0.0f},
        {"channels are ignored", {on(60, 100, 3), off(60, 11)}, {}, 60, false, v100, 0.0f},
        {"controller 123 on channel 16",
         {on(60), on(64), juce::MidiMessage::allNotesOff(16)},
         {},
         64,
         false,
         v100,
         0.0f},
        {"controller 120", {on(60), juce::MidiMessage::allSoundOff(7)}, {}, 60, false, v100, 0.0f},
        {"mod wheel on any channel",
         {juce::MidiMessage::controllerEvent(9, 1, 64)},
         {},
         48,
         false,
         1.0f,
         64.0f / 127.0f},
        {"release velocity is not used",
         {on(60), juce::MidiMessage::noteOff(1, 60, 0.9f)},
         {},
         60,
         false,
         v100,
         0.0f},
        {"others are ignored",
         {on(60), juce::MidiMessage::pitchWheel(1, 0), juce::MidiMessage::aftertouchChange(1, 60, 50),
          juce::MidiMessage::channelPressureChange(1, 70), juce::MidiMessage::programChange(1, 5),
          juce::MidiMessage::controllerEvent(1, 7, 10), juce::MidiMessage::controllerEvent(1, 64, 127)},
         {60},
         60,
         true,
         v100,
         0.0f},
    };
    for (const auto& c : cases)
    {
        znt::RudoroVizazProcessor p;
        znt::test::prepare(p);
        std::vector<Event> events;
        // Events are 3 samples apart so that their order is unambiguous. The longest case has
        // seven, the last at sample 18, well inside the single 64-sample block.
        for (size_t k = 0; k < c.events.size(); ++k)
            events.push_back({static_cast<int>(3 * k), c.events[k]});
        play(p, 64, events);
        EXPECT_EQ(p.getHeldNotes(), c.held) << c.name;
        EXPECT_EQ(p.getCurrentNote(), c.note) << c.name;
        EXPECT_EQ(p.isGateOpen(), c.gate) << c.name;
        EXPECT_FLOAT_EQ(p.getVelocity(), c.velocity) << c.name;
        EXPECT_FLOAT_EQ(p.getModWheel(), c.modWheel) << c.name;
    }
}

TEST(Midi, MalformedDataBytesCannotOutgrowTheNoteList)
{
    znt::RudoroVizazProcessor p;
    znt::test::prepare(p);
    juce::MidiBuffer midi;
    for (int note = 0; note < 256; ++note)
    {
        // Note bytes from 128 up are not legal MIDI data. Taken as 7 bits they repeat the first
        // half: 200 becomes 72. The last 128 events therefore press notes that are already held,
        // and the list must stay at 128 entries.
        const juce::uint8 bytes[] = {0x90, static_cast<juce::uint8>(note), 0xE4};
        // Eight events share each sample position, so the last falls at 31, within the 64-sample
        // block.
        midi.addEvent(bytes, 3, note / 8);
    }
    juce::AudioBuffer<float> buffer(2, 64);
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.getHeldNotes().size(), 128u);
    for (int note : p.getHeldNotes())
        ASSERT_LT(note, 128);
    EXPECT_FLOAT_EQ(p.getVelocity(), 100.0f / 127.0f); // 0xE4 read as its 7 bits
}

TEST(Midi, PrepareEmptiesTheHeldListButKeepsGateNoteVelocityAndModWheel)
{
    znt::RudoroVizazProcessor p;
    znt::test::prepare(p);
    play(p, 64, {{0, on(60, 100)}, {5, juce::MidiMessage::controllerEvent(2, 1, 50)}});
    znt::test::prepare(p);
    EXPECT_TRUE(p.getHeldNotes().empty());
    EXPECT_TRUE(p.isGateOpen());
    EXPECT_EQ(p.getCurrentNote(), 60);
    EXPECT_FLOAT_EQ(p.getVelocity(), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ(p.getModWheel(), 50.0f / 127.0f);

    // The gate stays open through blocks until a note-off, even for a note not held.
    play(p, 64);
    EXPECT_TRUE(p.isGateOpen());
    // With the held list emptied by prepare, any note-off leaves it empty and so closes the gate.
    // While other notes are held, a note-off for an unheld note changes nothing, as the table
    // above shows.
    play(p, 64, {{0, off(61)}});
    EXPECT_FALSE(p.isGateOpen());
    EXPECT_EQ(p.getCurrentNote(), 60);
}

//==============================================================================
TEST(Oscillator, MeanOverWholeCycles)
{
    // Note 33 is 55 Hz: one second holds 55 whole cycles. Sampling a ramp biases its
    // mean by about its increment per sample, so the tolerance allows a few of those.
    struct Case
    {
        int type;
        double mean, tolerance;
    };
    // About -0.0034: the constant 0.64 slightly exceeds 2 / pi, so the expected mean is not quite
    // 0.
    const double halfSine = 2.0 / juce::MathConstants<double>::pi - 0.64;
    // A whole ramp from -1 to 1 averages 0. The cut one runs from -1 to 0.4, averages -0.3 and
    // fills 0.7 / 2.7 of the master cycle, which gives about -0.078.
    const double syncSaw = -0.3 * 0.7 / 2.7; // two whole slave ramps, then 0.7 of one
    // The noise tolerance is statistical: the mean of 48000 uniform samples has a standard
    // deviation of about 0.0026, so 0.015 leaves more than five of them.
    const Case cases[] = {
        {kSine, 0.0, 1e-4},          {kTriangle, 0.0, 1e-3},       {kSaw, 0.0, 2e-3},
        {kRamp, 0.0, 2e-3},          {kSquare, 0.0, 2e-3},         {kPulse25, 0.0, 2e-3},
        {kPulse10, 0.0, 2e-3},       {kSuperSaw, 0.0, 3e-3},       {kSineOctave, 0.0, 1e-4},
        {kHalfSine, halfSine, 1e-3}, {kParabola, 1.0 / 3.0, 1e-3}, {kSyncSaw, syncSaw, 5e-3},
        {kWhiteNoise, 0.0, 0.015},
    };
    for (const auto& c : cases)
    {
        VoiceSettings s;
        s.oscType = c.type;
        const auto x = oscillator(s, 48000, {{0, on(33)}});
        double sum = 0.0;
        float peak = 0.0f;
        for (float v : x)
        {
            sum += v;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_NEAR(sum / x.size(), c.mean, c.tolerance) << "type " << c.type;
        // Silence would pass the mean check for most of the rows, so the peak has to show that the
        // waveform is really there.
        EXPECT_GT(peak, 0.5f) << "type " << c.type;
        EXPECT_LE(peak, 2.0f) << "type " << c.type;
    }
}

TEST(Oscillator, NoiseShapes)
{
    VoiceSettings s;
    s.oscType = kWhiteNoise;
    // No note is sent: in "Effect" mode the oscillator is heard without an open gate.
    const auto white = oscillator(s, 48000, {});
    s.oscType = kPinkNoise;
    const auto pink = oscillator(s, 48000, {});

    // Lag-1 correlation: none for white noise, strong for pink noise's low-frequency tilt.
    auto correlation = [](const std::vector<float>& x)
    {
        double c0 = 0.0, c1 = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            c0 += static_cast<double>(x[i]) * x[i];
            c1 += static_cast<double>(x[i]) * x[i - 1];
        }
        // Dividing by the energy makes the result independent of level. The mean is not removed,
        // which is harmless for signals centred near 0.
        return c1 / c0;
    };
    double power = 0.0;
    for (float v : white)
    {
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        power += static_cast<double>(v) * v;
    }
    EXPECT_NEAR(power / white.size(), 1.0 / 3.0, 0.01); // uniform in [-1, 1)
    // For 48000 independent samples the estimate scatters by about 0.005, so 0.02 is roughly four
    // standard deviations.
    EXPECT_NEAR(correlation(white), 0.0, 0.02);
    EXPECT_GT(correlation(pink), 0.5);
}

TEST(Oscillator, PitchFollowsNoteTuneAndPitchOffset)
{
    struct Case
    {
        int note;
        float tune;
        float pitchAmount; // "Mod Wheel" at full -> "Osc Pitch", 24 semitones per unit
        double hz;
    };
    // The offsets add in semitones. In the last row 45 + 24 + 0.5 x 24 = 81, an octave above 69,
    // hence 880 Hz; an amount of -1 takes 69 down to 45, hence 110 Hz.
    const Case cases[] = {
        {69, 0.0f, 0.0f, 440.0},  {57, 0.0f, 0.0f, 220.0},        {60, 0.0f, 0.0f, 261.6255653},
        {69, 12.0f, 0.0f, 880.0}, {69, -7.0f, 0.0f, 293.6647679}, {69, 0.0f, 0.5f, 880.0},
        {69, 0.0f, -1.0f, 110.0}, {45, 24.0f, 0.5f, 880.0},
    };
    for (const auto& c : cases)
    {
        znt::RudoroVizazProcessor p;
        configure(p, 0, {kSine, c.tune});
        znt::test::set(p, znt::id::mod(0, "src"), static_cast<float>(znt::modsrc::modWheel));
        znt::test::set(p, znt::id::mod(0, "dst"), static_cast<float>(znt::moddst::oscPitch));
        znt::test::set(p, znt::id::mod(0, "amt"), c.pitchAmount);
        znt::test::prepare(p);
        // Controller value 127 makes the wheel exactly 1, and it arrives on the same sample as the
        // note, so the whole measured stretch has the full offset.
        const auto x = play(p, 48000, {{0, on(c.note)}, {0, juce::MidiMessage::controllerEvent(1, 1, 127)}});
        EXPECT_NEAR(frequencyHz(x, 1, 48000), c.hz, 0.01) << c.note << " " << c.tune << " " << c.pitchAmount;
    }
}

TEST(Oscillator, CyclesPerSampleAreHeldAt045)
{
    // "Random Steps" draws a new value at every wrap of the phase, so counting its
    // changes counts the cycles.
    struct Case
    {
        int note;
        float tune;
        double cyclesPerSecond;
    };
    // The last two rows ask for more than the limit: note 127 + 48 semitones would be about 4.2
    // cycles per sample and note 120 + 24 about 0.7. Both must come out at 0.45, or 21600 cycles
    // per second.
    const Case cases[] = {{69, 0.0f, 440.0},
                          {127, 0.0f, 12543.854},
                          {127, 48.0f, 0.45 * kSampleRate},
                          {120, 24.0f, 0.45 * kSampleRate}};
    for (const auto& c : cases)
    {
        const auto x = oscillator({kRandomSteps, c.tune}, 48000, {{0, on(c.note)}});
        int changes = 0;
        for (size_t i = 1; i < x.size(); ++i)
            changes += x[i] != x[i - 1] ? 1 : 0;
        // The run lasts one second, so changes equal cycles per second. The slack covers the
        // incomplete cycle at the end.
        EXPECT_NEAR(changes, c.cyclesPerSecond, 1.5) << c.note << " + " << c.tune;
    }
}

TEST(Oscillator, BandLimitedSawAliasesFarLessThanANaiveSaw)
{
    // A cycle is 27.27 samples, not a whole number, so folded harmonics fall between the true ones
    // and can be told apart from them.
    const auto blep = oscillator({kSaw}, 48000, {{0, on(93)}}); // 1760 Hz
    std::vector<float> naive(blep.size());
    double phase = 0.0;
    for (auto& v : naive)
    {
        v = static_cast<float>(2.0 * phase - 1.0);
        phase += 1760.0 / kSampleRate;
        phase -= std::floor(phase);
    }
    const double naiveDb = 10.0 * std::log10(znt::test::aliasToHarmonicRatio(naive, kSampleRate));
    const double blepDb = 10.0 * std::log10(znt::test::aliasToHarmonicRatio(blep, kSampleRate));
    // 10 dB means the alias ratio must be at least ten times lower than the naive saw's.
    EXPECT_LT(blepDb, naiveDb - 10.0) << "naive " << naiveDb << " dB, band-limited " << blepDb << " dB";
}

TEST(Oscillator, SyncSawRunsTwoPointSevenSlaveRampsPerMasterCycle)
{
    // Note 69 at 44 kHz: dt = 0.01, 100 samples per master cycle; the slave rises by
    // 2 x 2.7 x 0.01 per sample and restarts from -1 at each master wrap.
    const double rate = 44000.0;
    const auto x = oscillator({kSyncSaw}, 4400, {{0, on(69)}}, rate);
    std::vector<int> restarts;
    // Exact equality picks out the master wraps. The slave's own wraps fall between samples and
    // land a little higher, for example at -0.948 on sample 38 of a cycle.
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
        if (x[static_cast<size_t>(i)] == -1.0f)
            restarts.push_back(i);
    // 4400 samples hold about 44 master cycles. The check also stops the loop below from passing
    // because there was nothing to compare.
    ASSERT_GE(restarts.size(), 40u);
    for (size_t k = 1; k < restarts.size(); ++k)
    {
        const int from = restarts[k - 1], to = restarts[k];
        // Nominally 100 samples; 101 is allowed because a hundred rounded steps of 0.01 can add up
        // to just under 1.
        EXPECT_GE(to - from, 100);
        EXPECT_LE(to - from, 101);
        int drops = 0;
        // Stops before the next restart, so the master's own drop is not counted among the
        // slave's.
        for (int i = from + 1; i < to; ++i)
        {
            const float step = x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)];
            if (step < 0.0f)
                ++drops;
            else
                ASSERT_NEAR(step, 0.054f, 1e-5f) << i;
        }
        EXPECT_EQ(drops, 2) << "slave wraps inside master cycle " << k;
        // The last sample before the restart is at 0.346 after 99 steps, or at 0.4 after 100; the
        // tolerance takes in both.
        EXPECT_NEAR(x[static_cast<size_t>(to - 1)], 0.4f, 0.06f); // 0.7 of a ramp when the master wraps
    }
}

//==============================================================================
TEST(AmpEnvelope, AttackReachesFullLevelAfterLn21TimeConstants)
{
    // The envelope aims at 1.05 and stops at 1: from silence it arrives after
    // ln 21 = 3.04 time constants.
    for (const float attack : {0.001f, 0.01f, 0.1f})
    {
        VoiceSettings s;
        s.attackS = attack;
        // 3.5 time constants reach past the expected 3.04, and the 64 extra samples give the
        // shortest attack some room.
        const int n = static_cast<int>(3.5 * attack * kSampleRate) + 64;
        // Velocity 127 makes the velocity factor 1, so the gain is the envelope itself.
        const auto t = playTwin(s, n, {{0, on(60, 127)}});
        // Stays -1 if full level is never reached, which then fails the comparison below.
        int full = -1;
        for (int i = 0; i < n && full < 0; ++i)
            if (t.gain(i) == 1.0)
                full = i;
        // Sample 0 already contains one envelope step, so sample i is the result of i + 1 steps.
        // For 0.001 s this gives about 145.1.
        const double expected = kLn21 * t.attackS * kSampleRate - 1.0;
        // At least 1.5 samples, because arrival is rounded up to a whole sample. For long attacks
        // the relative part takes over: about 2.9 samples at 0.1 s, for the rounding gathered over
        // some 14600 steps.
        EXPECT_NEAR(full, expected, std::max(1.5, 2e-4 * expected)) << attack << " s";
        // Below full level the rise is the one-pole curve toward 1.05.
        const int mid = static_cast<int>(t.attackS * kSampleRate);
        EXPECT_NEAR(t.gain(mid), 1.05 * (1.0 - std::exp(-(mid + 1) / (t.attackS * kSampleRate))), 1e-4);
    }
}

TEST(AmpEnvelope, ReleaseIsExponentialWithTheReleaseTimeConstant)
{
    for (const float release : {0.005f, 0.3f, 2.0f})
    {
        VoiceSettings s;
        s.releaseS = release;
        // The default attack is complete after about 146 samples, so the release starts from
        // exactly 1.
        const int noteOff = 1000;
        const auto tau = static_cast<double>(release) * kSampleRate;
        const int n = noteOff + static_cast<int>(1.2 * tau) + 64;
        const auto t = playTwin(s, n, {{0, on(60, 127)}, {noteOff, off(60)}});
        EXPECT_EQ(t.gain(noteOff - 1), 1.0);
        const int a = noteOff + 10, b = a + static_cast<int>(t.releaseS * kSampleRate);
        // The level falls by exp((b - a) / tau) between the two points, so the logarithm of their
        // ratio yields tau whatever the starting level. Here b lies one time constant after a, and
        // the logarithm should be close to 1.
        const double measured = (b - a) / std::log(t.gain(a) / t.gain(b));
        EXPECT_NEAR(measured / kSampleRate, t.releaseS, 0.002 * t.releaseS) << release << " s";
    }
}

TEST(AmpEnvelope, NoteOnDuringReleaseContinuesFromTheCurrentLevel)
{
    VoiceSettings s;
    s.attackS = 0.05f;
    s.releaseS = 0.1f;
    const int again = 11000;
    // The 0.05 s attack needs about 7300 samples, so the envelope is full when the note is
    // released at 8000.
    const auto t = playTwin(s, again + 200, {{0, on(60, 127)}, {8000, off(60)}, {again, on(60, 127)}});
    const double before = t.gain(again - 1);
    const double rate = 1.0 - std::exp(-1.0 / (t.attackS * kSampleRate));
    // 3000 release steps, from sample 8000 up to the one before the new note, leave about 0.535.
    EXPECT_NEAR(before, std::exp(-3000.0 / (t.releaseS * kSampleRate)), 1e-3);
    // One attack step from the level just reached, to about 0.5355. An envelope restarted from 0
    // would give about 0.0004 here.
    EXPECT_NEAR(t.gain(again), before + (1.05 - before) * rate, 1e-5);
    EXPECT_GT(t.gain(again + 100), t.gain(again));
}

TEST(AmpEnvelope, LegatoChangesPitchAtOnceWithoutRestartingEnvelopeOrPhase)
{
    // Hold 48, press 52, release 52, release 48.
    VoiceSettings s;
    s.oscType = kSine;
    const int n = 24000;
    const auto t = playTwin(s, n, {{0, on(48, 127)}, {4800, on(52, 127)}, {9600, off(52)}, {14400, off(48)}});

    // The attack is over well before sample 400, and note 48 is held until 14400, so neither the
    // press nor the release of 52 may move the gain away from 1.
    for (int i = 400; i < 14400; ++i)
    {
        // A sine can be exactly 0 at a sample, which leaves no ratio to check.
        if (!std::isnan(t.gain(i)))
        {
            ASSERT_EQ(t.gain(i), 1.0) << i;
        }
    }
    const double f48 = 440.0 * std::exp2((48 - 69) / 12.0), f52 = 440.0 * std::exp2((52 - 69) / 12.0);
    EXPECT_NEAR(frequencyHz(t.osc, 4800 - 2400, 4800), f48, 0.05);
    EXPECT_NEAR(frequencyHz(t.osc, 4800, 9600), f52, 0.05);
    EXPECT_NEAR(frequencyHz(t.osc, 9600, 14400), f48, 0.05);
    EXPECT_LT(t.gain(14400 + 100), 1.0);

    // The phase runs on through the change: 4800 samples of note 48, then note 52.
    const double start = 4800.0 * f48 / kSampleRate;
    // At k = 0 the phase is about 13.081 cycles, so the first sample is near 0.49; a phase
    // restarted by the new note would give 0. Note 52's step first shows one sample later.
    for (int k = 0; k < 200; ++k)
    {
        const double phase = start + k * f52 / kSampleRate;
        ASSERT_NEAR(t.osc[static_cast<size_t>(4800 + k)],
                    std::sin(2.0 * juce::MathConstants<double>::pi * (phase - std::floor(phase))), 1e-4)
            << k;
    }
}

TEST(Voice, VelocityScalesTheLevel)
{
    struct Case
    {
        int velocity;
        double gain;
    };
    // The factor is 0.4 + 0.6 x velocity / 127, so the softest note still plays at about 0.405 and
    // velocity 64 at about 0.702.
    const Case cases[] = {{127, 1.0}, {1, 0.4 + 0.6 / 127.0}, {64, 0.4 + 0.6 * 64.0 / 127.0}};
    for (const auto& c : cases)
    {
        const auto t = playTwin({}, 2000, {{0, on(60, c.velocity)}});
        // At sample 1500 the default attack has long finished and the note is still held, so only
        // the velocity factor is left in the gain.
        EXPECT_NEAR(t.gain(1500), c.gain, 1e-6) << c.velocity;
    }
}
} // namespace
