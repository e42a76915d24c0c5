// The synth voice on its own: the note memory fed raw MIDI bytes (priority, release, bounds,
// malformed messages, reset), each waveform's mean, range and pitch, the band-limited edges,
// and the amplitude envelope's times, overshoot, retrigger and legato.
#include "Engine/Voice.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace znt
{
namespace
{
using Message = std::vector<std::uint8_t>;

constexpr double kRate = 48000.0;
constexpr int kA4 = 69; // the note at 440 Hz
constexpr double kA4Hz = 440.0;
constexpr float kOvershoot = 1.05f;       // where the attack aims
constexpr int kSemitonesPerPitchMod = 24; // pitch modulation of ±1
constexpr float kMaxCyclesPerSample = 0.45f;

// At this rate A4 advances the phase by exactly 1/1024 per sample: every phase the
// oscillator visits is a multiple of 1/1024, so whole cycles are whole numbers of samples.
constexpr int kSamplesPerCycle = 1024;
constexpr double kAlignedRate = kA4Hz * kSamplesPerCycle;

Message noteOn(int note, int velocity, int channel = 0)
{
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

Message noteOff(int note, int channel = 0, int releaseVelocity = 0)
{
    return {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(releaseVelocity)};
}

Message controller(int number, int value, int channel = 0)
{
    return {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
            static_cast<std::uint8_t>(value)};
}

void send(Voice& voice, const Message& m)
{
    voice.handleMidi(m.data(), static_cast<int>(m.size()));
}

std::vector<int> held(const Voice& voice)
{
    const auto notes = voice.notesHeld();
    return {notes.begin(), notes.end()};
}

float velocityOf(int value)
{
    return static_cast<float>(value) / 127.0f;
}

// A voice at `rate` holding `note`, set to `type` with the given envelope times.
Voice playing(int type, int note, double rate = kRate, float attackS = 0.001f, float releaseS = 0.1f)
{
    Voice voice;
    voice.sampleRate = rate;
    voice.setUpBlock(type, attackS, releaseS);
    send(voice, noteOn(note, 100));
    return voice;
}

std::vector<float> run(Voice& voice, int numSamples, float tune = 0.0f, float pitchMod = 0.0f)
{
    std::vector<float> out(static_cast<std::size_t>(numSamples));
    for (auto& v : out)
        v = voice.tickOscillator(tune, pitchMod);
    return out;
}

double hzOf(double semitonesFromA4)
{
    return kA4Hz * std::exp2(semitonesFromA4 / 12.0);
}

//==============================================================================
TEST(VoiceNotes, MessageSequencesSetTheNoteMemory)
{
    struct Case
    {
        const char* name;
        std::vector<Message> messages;
        std::vector<int> held; // oldest first
        int note;
        bool gate;
        float velocity;
        float modWheel;
    };
    const float v100 = velocityOf(100);
    const std::vector<Case> cases = {
        {"nothing yet", {}, {}, 48, false, 1.0f, 0.0f},
        {"one note", {noteOn(60, 100)}, {60}, 60, true, v100, 0.0f},
        {"the last note sounds", {noteOn(48, 100), noteOn(52, 80)}, {48, 52}, 52, true, velocityOf(80), 0.0f},
        {"releasing the last falls back to the one held before",
         {noteOn(48, 100), noteOn(52, 80), noteOn(55, 70), noteOff(55)},
         {48, 52},
         52,
         true,
         velocityOf(70),
         0.0f},
        {"and back again to the first",
         {noteOn(48, 100), noteOn(52, 80), noteOn(55, 70), noteOff(55), noteOff(52)},
         {48},
         48,
         true,
         velocityOf(70),
         0.0f},
        {"releasing every note closes the gate and keeps the note",
         {noteOn(48, 100), noteOn(52, 100), noteOff(52), noteOff(48)},
         {},
         48,
         false,
         v100,
         0.0f},
        {"releasing an older note keeps the last",
         {noteOn(48, 100), noteOn(52, 100), noteOff(48)},
         {52},
         52,
         true,
         v100,
         0.0f},
        {"the same note twice is held once, as the newest",
         {noteOn(60, 100), noteOn(62, 100), noteOn(60, 30)},
         {62, 60},
         60,
         true,
         velocityOf(30),
         0.0f},
        {"so one release lets it go",
         {noteOn(60, 100), noteOn(62, 100), noteOn(60, 30), noteOff(60)},
         {62},
         62,
         true,
         velocityOf(30),
         0.0f},
        {"note-on at velocity 0 is a note-off",
         {noteOn(60, 90), noteOn(60, 0)},
         {},
         60,
         false,
         velocityOf(90),
         0.0f},
        {"note-off of a note not held",
         {noteOn(60, 100), noteOn(64, 100), noteOff(70)},
         {60, 64},
         64,
         true,
         v100,
         0.0f},
        {"the release velocity is not used",
         {noteOn(60, 100), noteOff(60, 0, 90)},
         {},
         60,
         false,
         v100,
         0.0f},
        {"every channel is heard",
         {noteOn(60, 100, 2), noteOn(64, 50, 15), noteOff(64, 9)},
         {60},
         60,
         true,
         velocityOf(50),
         0.0f},
        {"the lowest and highest notes", {noteOn(0, 1), noteOn(127, 127)}, {0, 127}, 127, true, 1.0f, 0.0f},
        {"all notes off, on any channel",
         {noteOn(60, 100), noteOn(64, 100), controller(123, 0, 15)},
         {},
         64,
         false,
         v100,
         0.0f},
        {"all sound off", {noteOn(60, 100), controller(120, 0, 6)}, {}, 60, false, v100, 0.0f},
        {"a note after all notes off starts afresh",
         {noteOn(60, 100), controller(123, 0), noteOn(67, 40), noteOff(67)},
         {},
         67,
         false,
         velocityOf(40),
         0.0f},
        {"the mod wheel, on any channel", {controller(1, 64, 8)}, {}, 48, false, 1.0f, velocityOf(64)},
        {"the mod wheel at full", {controller(1, 127)}, {}, 48, false, 1.0f, 1.0f},
        {"the mod wheel leaves the notes alone",
         {noteOn(60, 100), controller(1, 20), controller(1, 0)},
         {60},
         60,
         true,
         v100,
         0.0f},
        {"other messages are ignored",
         {noteOn(60, 100),
          {0xE0, 0x00, 0x00},  // pitch wheel
          {0xA0, 60, 50},      // key pressure
          {0xD0, 70},          // channel pressure
          {0xC0, 5},           // program change
          controller(7, 10),   // volume
          controller(64, 127), // sustain pedal: not honoured
          controller(121, 0)}, // reset all controllers
         {60},
         60,
         true,
         v100,
         0.0f},
    };
    for (const auto& c : cases)
    {
        Voice voice;
        for (const auto& m : c.messages)
            send(voice, m);
        EXPECT_EQ(held(voice), c.held) << c.name;
        EXPECT_EQ(voice.currentNote, c.note) << c.name;
        EXPECT_EQ(voice.gate, c.gate) << c.name;
        EXPECT_FLOAT_EQ(voice.velocity, c.velocity) << c.name;
        EXPECT_FLOAT_EQ(voice.modWheel, c.modWheel) << c.name;
    }
}

TEST(VoiceNotes, MalformedAndShortMessagesReadOnlyTheirBytesAndTheirSevenBitData)
{
    // Each case starts from notes 60 then 64 held at velocity 100, the mod wheel at 64.
    struct Case
    {
        const char* name;
        Message bytes;
        int size; // what handleMidi is told
        bool nullData;
        std::vector<int> held;
        int note;
        bool gate;
        float velocity;
        float modWheel;
    };
    const float v100 = velocityOf(100), wheel = velocityOf(64);
    const std::vector<Case> cases = {
        {"no data", {0x80, 64, 0}, 3, true, {60, 64}, 64, true, v100, wheel},
        {"size 0", {0x80, 64, 0}, 0, false, {60, 64}, 64, true, v100, wheel},
        {"negative size", {0x80, 64, 0}, -1, false, {60, 64}, 64, true, v100, wheel},
        {"a lone note-off names note 0, not held", {0x80, 64, 0}, 1, false, {60, 64}, 64, true, v100, wheel},
        {"bytes past the size are not read: velocity 0",
         {0x90, 64, 100},
         2,
         false,
         {60},
         60,
         true,
         v100,
         wheel},
        {"a short note-off", {0x80, 60}, 2, false, {64}, 64, true, v100, wheel},
        {"a short all notes off", {0xB0, 123}, 2, false, {}, 64, false, v100, wheel},
        {"a short mod wheel reads 0", {0xB1, 1}, 2, false, {60, 64}, 64, true, v100, 0.0f},
        {"data bytes read as 7 bits: note 67 at velocity 127",
         {0x90, 0x80 | 67, 0xFF},
         3,
         false,
         {60, 64, 67},
         67,
         true,
         1.0f,
         wheel},
        {"a note-off naming 0x80 + 60", {0x80, 0x80 | 60, 0}, 3, false, {64}, 64, true, v100, wheel},
        {"a controller naming 0x80 + 1",
         {0xB0, 0x80 | 1, 0x80 | 32},
         3,
         false,
         {60, 64},
         64,
         true,
         v100,
         velocityOf(32)},
        {"a data byte where the status should be", {60, 100, 0}, 3, false, {60, 64}, 64, true, v100, wheel},
        {"system exclusive", {0xF0, 0x7E, 0x90, 0xF7}, 4, false, {60, 64}, 64, true, v100, wheel},
        {"clock", {0xF8}, 1, false, {60, 64}, 64, true, v100, wheel},
        {"system reset", {0xFF}, 1, false, {60, 64}, 64, true, v100, wheel},
    };
    for (const auto& c : cases)
    {
        Voice voice;
        send(voice, noteOn(60, 100));
        send(voice, noteOn(64, 100));
        send(voice, controller(1, 64));
        voice.handleMidi(c.nullData ? nullptr : c.bytes.data(), c.size);
        EXPECT_EQ(held(voice), c.held) << c.name;
        EXPECT_EQ(voice.currentNote, c.note) << c.name;
        EXPECT_EQ(voice.gate, c.gate) << c.name;
        EXPECT_FLOAT_EQ(voice.velocity, c.velocity) << c.name;
        EXPECT_FLOAT_EQ(voice.modWheel, c.modWheel) << c.name;
    }
}

TEST(VoiceNotes, TheHeldListNeverOutgrowsItsBound)
{
    // Every byte value from 0 to 255 as a note: the second half names the first half's notes
    // again (7-bit data), each moving to the newest place, so the list ends as 0 .. 127.
    Voice voice;
    for (int b = 0; b < 2 * Voice::kMaxHeldNotes; ++b)
        send(voice, noteOn(b, 100));
    ASSERT_EQ(voice.numHeldNotes, Voice::kMaxHeldNotes);
    std::vector<int> expected(Voice::kMaxHeldNotes);
    for (int note = 0; note < Voice::kMaxHeldNotes; ++note)
        expected[static_cast<std::size_t>(note)] = note;
    EXPECT_EQ(held(voice), expected);
    EXPECT_EQ(voice.currentNote, Voice::kMaxHeldNotes - 1);

    // A full list takes a held note again without growing; releasing it goes back to the
    // note that was newest before.
    constexpr int kAgain = 5;
    send(voice, noteOn(kAgain, 100));
    EXPECT_EQ(voice.numHeldNotes, Voice::kMaxHeldNotes);
    EXPECT_EQ(voice.currentNote, kAgain);
    EXPECT_EQ(held(voice).back(), kAgain);
    send(voice, noteOff(kAgain));
    EXPECT_EQ(voice.currentNote, Voice::kMaxHeldNotes - 1);

    // Releasing from the newest walks back through every note still held, in order.
    for (int note = Voice::kMaxHeldNotes - 1; note > 0; --note)
    {
        if (note == kAgain)
            continue;
        send(voice, noteOff(note));
        ASSERT_EQ(voice.currentNote, note - 1 == kAgain ? kAgain - 1 : note - 1)
            << "after releasing " << note;
        ASSERT_TRUE(voice.gate);
    }
    send(voice, noteOff(0));
    EXPECT_EQ(voice.numHeldNotes, 0);
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.currentNote, 0);
}

TEST(VoiceNotes, ResetForgetsTheNotesHeldButNotTheGateNoteVelocityOrWheel)
{
    Voice voice;
    send(voice, noteOn(60, 100));
    send(voice, noteOn(64, 90));
    send(voice, controller(1, 50));
    voice.reset();
    EXPECT_TRUE(voice.notesHeld().empty());
    EXPECT_TRUE(voice.gate);
    EXPECT_EQ(voice.currentNote, 64);
    EXPECT_FLOAT_EQ(voice.velocity, velocityOf(90));
    EXPECT_FLOAT_EQ(voice.modWheel, velocityOf(50));

    // With nothing held, any note-off closes the gate; the note stays.
    send(voice, noteOff(61));
    EXPECT_FALSE(voice.gate);
    EXPECT_EQ(voice.currentNote, 64);
}

TEST(VoiceNotes, ResetStartsEveryWaveformAndTheEnvelopeAfresh)
{
    constexpr int kPlayed = 1000, kCompared = 600;
    for (int type = 0; type < OscType::Count; ++type)
    {
        Voice used = playing(type, 62);
        for (int i = 0; i < kPlayed; ++i)
        {
            used.tickOscillator(0.3f, 0.1f);
            used.tickEnvelope();
        }
        used.reset();
        EXPECT_EQ(used.envelope, 0.0f);
        EXPECT_EQ(used.phase, 0.0);
        send(used, noteOn(62, 100));

        // The generator runs on through a reset: the noise shapes are compared with a fresh
        // voice drawing from the same generator state.
        Voice fresh = playing(type, 62);
        fresh.rng = used.rng;
        for (int i = 0; i < kCompared; ++i)
        {
            ASSERT_EQ(used.tickOscillator(0.3f, 0.1f), fresh.tickOscillator(0.3f, 0.1f))
                << kOscTypes[static_cast<std::size_t>(type)].name << " sample " << i;
            ASSERT_EQ(used.tickEnvelope(), fresh.tickEnvelope()) << i;
        }
    }
}

//==============================================================================
TEST(VoiceOscillator, EachWaveformsMeanOverWholeCyclesAndItsRange)
{
    // 143 cycles: the Super Saw's partners, 0.7 % off the note, drift about one cycle apart
    // in that time, so theirs are whole too. Phases fall on multiples of 1/1024, where the
    // band-limiting corrections restore the area the grid misplaces at each edge.
    constexpr int kCycles = 143;
    constexpr double dt = 1.0 / kSamplesPerCycle;
    struct Case
    {
        int type;
        double mean, meanTolerance;
        double low, high; // the shape's own extremes: never passed ...
        double reach;     // ... and come within this of, at the grid's phases
    };
    const double pi = std::numbers::pi;
    // Sine + Octave: 0.65 sin θ + 0.35 sin 2θ peaks where 1.4 cos²θ + 0.65 cos θ − 0.7 = 0.
    const double cosAtPeak = (-0.65 + std::sqrt(0.65 * 0.65 + 4.0 * 1.4 * 0.7)) / (2.0 * 1.4);
    const double sinAtPeak = std::sqrt(1.0 - cosAtPeak * cosAtPeak);
    const double sineOctavePeak = 0.65 * sinAtPeak + 0.35 * 2.0 * sinAtPeak * cosAtPeak;
    // Sync Saw: per master cycle two whole slave ramps (mean 0) and 0.7 of one (from −1 to
    // 0.4, mean −0.3). Its jumps are not band-limited, so the sampled mean is off by a
    // fraction of the ramp's rise per sample (2 × 2.7 dt); half that rise is allowed.
    const double syncSawStep = 2.7 * dt;
    const double syncSawMean = -0.3 * 0.7 / 2.7;
    const Case cases[] = {
        {OscType::Sine, 0.0, 1e-6, -1.0, 1.0, 1e-6},
        {OscType::Triangle, 0.0, 1e-6, -1.0, 1.0, 1e-6},
        {OscType::Saw, 0.0, 1e-5, -1.0, 1.0, 3.0 * dt},
        {OscType::Ramp, 0.0, 1e-5, -1.0, 1.0, 3.0 * dt},
        {OscType::Square, 0.0, 1e-5, -1.0, 1.0, 1e-6},
        {OscType::Pulse25, 0.0, 1e-5, -0.5, 1.5, 1e-6}, // 1/4 high, 3/4 low, lifted by 0.5
        {OscType::Pulse10, 0.0, 1e-5, -0.2, 1.8, 1e-6}, // 1/10 high, lifted by 0.8
        // Three saws at 0.4 each; starting 0.31 and 0.67 of a cycle apart, they come within
        // 0.02 of a cycle of lining up about 99 cycles in.
        {OscType::SuperSaw, 0.0, 1e-4, -1.2, 1.2, 0.1},
        {OscType::SineOctave, 0.0, 1e-6, -sineOctavePeak, sineOctavePeak, 1e-4},
        {OscType::HalfSine, 2.0 / pi - 0.64, 1e-4, -0.64, 1.36, 1e-6}, // mean of max(sin, 0) is 1/π
        {OscType::Parabola, 1.0 / 3.0, 1e-4, -1.0, 1.0, 1e-6},         // 1 − 2u², u uniform on [−1, 1]
        {OscType::SyncSaw, syncSawMean, syncSawStep, -1.0, 1.0, 2.0 * syncSawStep},
    };
    for (const auto& c : cases)
    {
        const char* name = kOscTypes[static_cast<std::size_t>(c.type)].name.data();
        Voice voice = playing(c.type, kA4, kAlignedRate);
        const auto x = run(voice, kCycles * kSamplesPerCycle);
        double sum = 0.0;
        for (float v : x)
            sum += v;
        const auto [lowest, highest] = std::minmax_element(x.begin(), x.end());
        EXPECT_NEAR(sum / static_cast<double>(x.size()), c.mean, c.meanTolerance) << name;
        EXPECT_GE(*lowest, c.low - 1e-6) << name;
        EXPECT_LE(*highest, c.high + 1e-6) << name;
        EXPECT_LE(*lowest, c.low + c.reach) << name;
        EXPECT_GE(*highest, c.high - c.reach) << name;
    }
}

TEST(VoiceOscillator, NoiseShapesDrawFromTheGenerator)
{
    // White noise: one uniform value in [−1, 1) per sample; each wrap of the phase draws
    // one more (for Random Steps) that the white noise skips.
    {
        Voice voice = playing(OscType::WhiteNoise, kA4, kAlignedRate);
        voice.rng.setSeed(11);
        Random48 reference;
        reference.setSeed(11);
        for (int i = 0; i < 4 * kSamplesPerCycle; ++i)
        {
            ASSERT_EQ(voice.tickOscillator(0.0f, 0.0f), reference.nextFloat() * 2.0f - 1.0f) << i;
            if ((i + 1) % kSamplesPerCycle == 0)
                reference.nextFloat();
        }
    }
    // Random Steps: 0 until the first wrap, then each cycle holds the value drawn at its start.
    {
        Voice voice = playing(OscType::RandomSteps, kA4, kAlignedRate);
        voice.rng.setSeed(12);
        Random48 reference;
        reference.setSeed(12);
        float step = 0.0f;
        for (int cycle = 0; cycle < 8; ++cycle)
        {
            for (int i = 0; i < kSamplesPerCycle; ++i)
                ASSERT_EQ(voice.tickOscillator(0.0f, 0.0f), step) << cycle << " " << i;
            step = reference.nextFloat() * 2.0f - 1.0f;
        }
    }
    // Pink noise: zero-mean, tilted to the lows (consecutive samples strongly alike, where
    // white noise's are not). Its three bands pass about 13 times the white input at 0 Hz, so
    // the mean of 2^19 samples wanders by about 0.01 (white noise's by 0.0008): five of
    // those are allowed.
    constexpr int kNoiseSamples = 1 << 19;
    auto lagOneCorrelation = [](const std::vector<float>& x)
    {
        double c0 = 0.0, c1 = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i)
        {
            c0 += static_cast<double>(x[i]) * x[i];
            c1 += static_cast<double>(x[i]) * x[i - 1];
        }
        return c1 / c0;
    };
    auto mean = [](const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += v;
        return sum / static_cast<double>(x.size());
    };
    Voice white = playing(OscType::WhiteNoise, kA4);
    Voice pink = playing(OscType::PinkNoise, kA4);
    const auto w = run(white, kNoiseSamples);
    const auto p = run(pink, kNoiseSamples);
    EXPECT_NEAR(mean(w), 0.0, 0.004);
    EXPECT_NEAR(mean(p), 0.0, 0.05);
    EXPECT_NEAR(lagOneCorrelation(w), 0.0, 0.01);
    EXPECT_GT(lagOneCorrelation(p), 0.5);
}

TEST(VoiceOscillator, PitchFollowsNoteTuneAndPitchModulation)
{
    // One sample from phase 0 moves the phase by the note's cycles per sample.
    struct Case
    {
        int note;
        float tune;
        float pitchMod; // ±1 = ±24 semitones
        double hz;
    };
    const Case cases[] = {
        {69, 0.0f, 0.0f, 440.0},     {57, 0.0f, 0.0f, 220.0},         {60, 0.0f, 0.0f, hzOf(-9.0)},
        {69, 12.0f, 0.0f, 880.0},    {69, -7.0f, 0.0f, hzOf(-7.0)},   {69, 0.35f, 0.0f, hzOf(0.35)},
        {69, 0.0f, 0.5f, 880.0},     {69, 0.0f, -1.0f, 110.0},        {69, 0.0f, 1.0f, 1760.0},
        {45, 24.0f, 0.5f, 880.0},    {33, -5.0f, 0.25f, hzOf(-35.0)}, {100, 0.0f, -0.125f, hzOf(28.0)},
        {0, 0.0f, 0.0f, hzOf(-kA4)}, {127, -12.0f, 0.0f, hzOf(46.0)},
    };
    for (const auto& c : cases)
    {
        ASSERT_NEAR(c.hz,
                    hzOf(static_cast<double>(c.note - kA4) + c.tune + kSemitonesPerPitchMod * c.pitchMod),
                    1e-9 * c.hz)
            << "case table";
        Voice voice = playing(OscType::Sine, c.note);
        voice.tickOscillator(c.tune, c.pitchMod);
        EXPECT_NEAR(voice.phase, c.hz / kRate, 1e-6 * c.hz / kRate)
            << c.note << " " << c.tune << " " << c.pitchMod;
    }

    // The rate holds over many cycles: A4 for one second wraps 440 times.
    Voice voice = playing(OscType::RandomSteps, kA4);
    const auto x = run(voice, static_cast<int>(kRate));
    int changes = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        changes += x[i] != x[i - 1] ? 1 : 0;
    EXPECT_NEAR(changes, 440, 1);
}

TEST(VoiceOscillator, CyclesPerSampleAreHeldBetweenZeroAnd045)
{
    // 0.45 cycles per sample is 21.6 kHz at 48 kHz: 67.4 semitones above A4.
    struct Case
    {
        int note;
        float tune;
        float pitchMod;
        double cyclesPerSample;
    };
    const Case cases[] = {
        {127, 0.0f, 0.0f, hzOf(58.0) / kRate},    // 12.5 kHz: free
        {69, 67.0f, 0.0f, hzOf(67.0) / kRate},    // just below the hold
        {69, 68.0f, 0.0f, kMaxCyclesPerSample},   // just above it
        {127, 48.0f, 0.0f, kMaxCyclesPerSample},  //
        {69, 0.0f, 4.0f, kMaxCyclesPerSample},    // modulation past the top
        {0, -48.0f, -1.0f, hzOf(-141.0) / kRate}, // far down, still running
        {0, 0.0f, -200.0f, 0.0},                  // the rate rounds to 0: the phase stands
    };
    for (const auto& c : cases)
    {
        Voice voice = playing(OscType::Saw, c.note);
        voice.tickOscillator(c.tune, c.pitchMod);
        EXPECT_NEAR(voice.phase, c.cyclesPerSample, 1e-6 * c.cyclesPerSample)
            << c.note << " " << c.tune << " " << c.pitchMod;
        // Held at the top, 21 samples make 9.45 cycles: the ninth wrap drew the step.
        if (c.cyclesPerSample == kMaxCyclesPerSample)
        {
            voice.phase = 0.0;
            voice.rng.setSeed(3);
            Random48 reference;
            reference.setSeed(3);
            voice.type = OscType::RandomSteps;
            run(voice, 21, c.tune, c.pitchMod);
            for (int wrap = 1; wrap < 9; ++wrap)
                reference.nextFloat();
            EXPECT_EQ(voice.randomStep, reference.nextFloat() * 2.0f - 1.0f) << "nine wraps";
        }
    }
}

TEST(VoiceOscillator, BandLimitedEdgesAliasFarLessThanNaiveOnes)
{
    constexpr int kNote = 93; // 1760 Hz
    constexpr double kMinImprovementDb = 10.0;
    struct Case
    {
        int type;
        float (*naive)(double phase);
    };
    const Case cases[] = {
        {OscType::Saw,
         [](double x)
         {
             return static_cast<float>(2.0 * x - 1.0);
         }},
        {OscType::Ramp,
         [](double x)
         {
             return static_cast<float>(1.0 - 2.0 * x);
         }},
        {OscType::Square,
         [](double x)
         {
             return x < 0.5 ? 1.0f : -1.0f;
         }},
        {OscType::Pulse25,
         [](double x)
         {
             return x < 0.25 ? 1.5f : -0.5f;
         }},
        {OscType::Pulse10,
         [](double x)
         {
             return x < 0.1 ? 1.8f : -0.2f;
         }},
    };
    for (const auto& c : cases)
    {
        Voice voice = playing(c.type, kNote);
        const auto bandLimited = run(voice, static_cast<int>(kRate));
        std::vector<float> naive(bandLimited.size());
        double phase = 0.0;
        for (auto& v : naive)
        {
            v = c.naive(phase);
            phase += hzOf(kNote - kA4) / kRate;
            phase -= std::floor(phase);
        }
        const double naiveDb = 10.0 * std::log10(test::aliasToHarmonicRatio(naive, kRate));
        const double bandLimitedDb = 10.0 * std::log10(test::aliasToHarmonicRatio(bandLimited, kRate));
        EXPECT_LT(bandLimitedDb, naiveDb - kMinImprovementDb)
            << kOscTypes[static_cast<std::size_t>(c.type)].name << ": naive " << naiveDb
            << " dB, band-limited " << bandLimitedDb << " dB";
    }
}

TEST(VoiceOscillator, SuperSawPartnersRunDetunedAndSyncSawRestartsAtEachMasterWrap)
{
    // The partners start at 0.31 and 0.67 of a cycle and run 0.7 % fast and slow.
    {
        constexpr int kSamples = 1000;
        Voice voice = playing(OscType::SuperSaw, kA4, kAlignedRate);
        run(voice, kSamples);
        const double dt = 1.0 / kSamplesPerCycle;
        auto wrapped = [](double x)
        {
            return x - std::floor(x);
        };
        EXPECT_NEAR(voice.superPhase[0], wrapped(0.31 + kSamples * 1.007 * dt), 1e-5);
        EXPECT_NEAR(voice.superPhase[1], wrapped(0.67 + kSamples * 0.993 * dt), 1e-5);
        EXPECT_NEAR(voice.phase, wrapped(kSamples * dt), 1e-12);
    }
    // The slave ramp rises 2.7 times as fast as the master and starts again from −1 with it.
    {
        Voice voice = playing(OscType::SyncSaw, kA4, kAlignedRate);
        const auto x = run(voice, 4 * kSamplesPerCycle);
        const double slaveStep = 2.0 * 2.7 / kSamplesPerCycle;
        for (int cycle = 0; cycle < 4; ++cycle)
        {
            const int start = cycle * kSamplesPerCycle;
            EXPECT_EQ(x[static_cast<std::size_t>(start)], -1.0f) << cycle;
            int drops = 0;
            for (int i = start + 1; i < start + kSamplesPerCycle; ++i)
            {
                const double step = x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i - 1)];
                if (step < 0.0)
                    ++drops;
                else
                    ASSERT_NEAR(step, slaveStep, 1e-5) << i;
            }
            EXPECT_EQ(drops, 2) << "two slave wraps inside master cycle " << cycle;
            // 0.7 of a ramp when the master wraps: 2 x 0.7 - 1, less the step not yet taken.
            EXPECT_NEAR(x[static_cast<std::size_t>(start + kSamplesPerCycle - 1)], 0.4 - slaveStep, 1e-4);
        }
    }
}

//==============================================================================
TEST(VoiceEnvelope, BlockTimesSetTheCoefficientsAboveTheirFloors)
{
    struct Case
    {
        double rate;
        float attackS, releaseS;
        double attackUsedS, releaseUsedS;
    };
    const Case cases[] = {
        {48000.0, 0.01f, 0.1f, 0.01, 0.1},          {48000.0, 2.0f, 8.0f, 2.0, 8.0},
        {96000.0, 0.01f, 0.1f, 0.01, 0.1},          {48000.0, 0.0f, 0.0f, 0.0005, 0.001}, // the floors
        {48000.0, 0.0004f, 0.0009f, 0.0005, 0.001}, {48000.0, 0.0006f, 0.0011f, 0.0006, 0.0011},
        {44100.0, -1.0f, -1.0f, 0.0005, 0.001},
    };
    for (const auto& c : cases)
    {
        Voice voice;
        voice.sampleRate = c.rate;
        voice.setUpBlock(OscType::Parabola, c.attackS, c.releaseS);
        EXPECT_EQ(voice.type, OscType::Parabola);
        // A one-pole step covers 1 − e^(−1/(time · rate)) of the way to its target.
        EXPECT_FLOAT_EQ(voice.attackCoef, static_cast<float>(1.0 - std::exp(-1.0 / (c.attackUsedS * c.rate))))
            << c.attackS;
        EXPECT_FLOAT_EQ(voice.releaseCoef,
                        static_cast<float>(1.0 - std::exp(-1.0 / (c.releaseUsedS * c.rate))))
            << c.releaseS;
    }
}

TEST(VoiceEnvelope, AttackAimsPastOneAndHoldsThereAfterLn21TimeConstants)
{
    // From silence the level is 1.05 (1 − e^(−n/τ)) until that passes 1, which takes
    // ln 21 ≈ 3.04 time constants; from there it stays at exactly 1.
    for (const float attackS : {0.0f, 0.001f, 0.01f, 0.1f})
    {
        Voice voice = playing(OscType::Sine, 60, kRate, attackS, 0.1f);
        const double tau = std::max(static_cast<double>(attackS), 0.0005) * kRate;
        const double perSample = 1.0 - voice.attackCoef; // what is left of the way each sample
        const int full = static_cast<int>(std::ceil(std::log(1.0 / 21.0) / std::log(perSample))) - 1;
        EXPECT_NEAR(full, std::log(21.0) * tau - 1.0, 1.0) << attackS;
        for (int n = 0; n < full; ++n)
        {
            const float level = voice.tickEnvelope();
            ASSERT_NEAR(level, kOvershoot * (1.0 - std::pow(perSample, n + 1)), 1e-5)
                << attackS << " at " << n;
            ASSERT_LT(level, 1.0f) << attackS << " at " << n;
        }
        for (int n = 0; n < 4 * static_cast<int>(std::lround(tau)) + 100; ++n)
            ASSERT_EQ(voice.tickEnvelope(), 1.0f) << attackS << " at " << full + n;
    }
}

TEST(VoiceEnvelope, ReleaseFallsByItsTimeConstant)
{
    // From full level with the gate closed: (1 − c)^n, e^(−1) after one release time. Float
    // rounding drifts by a few parts in a million over the 96000 steps of the longest.
    constexpr double kFloatDrift = 2e-5;
    for (const float releaseS : {0.0f, 0.005f, 0.3f, 2.0f})
    {
        Voice voice = playing(OscType::Sine, 60, kRate, 0.001f, releaseS);
        voice.envelope = 1.0f;
        send(voice, noteOff(60));
        const double perSample = 1.0 - voice.releaseCoef;
        const auto releaseSamples =
            static_cast<int>(std::lround(std::max(static_cast<double>(releaseS), 0.001) * kRate));
        float level = 1.0f;
        for (int n = 1; n <= releaseSamples; ++n)
        {
            level = voice.tickEnvelope();
            ASSERT_NEAR(level, std::pow(perSample, n), kFloatDrift) << releaseS << " at " << n;
        }
        EXPECT_NEAR(level, std::exp(-1.0), 1e-4) << releaseS;
    }
}

TEST(VoiceEnvelope, ANoteOnDuringTheReleaseContinuesFromTheCurrentLevel)
{
    constexpr float kAttackS = 0.05f, kReleaseS = 0.1f;
    constexpr int kHeld = 8000, kReleased = 3000; // held past ln 21 attack times (7300 samples)
    Voice voice = playing(OscType::Sine, 60, kRate, kAttackS, kReleaseS);
    for (int i = 0; i < kHeld; ++i)
        voice.tickEnvelope();
    ASSERT_EQ(voice.envelope, 1.0f);
    send(voice, noteOff(60));
    float level = 0.0f;
    for (int i = 0; i < kReleased; ++i)
        level = voice.tickEnvelope();
    EXPECT_NEAR(level, std::exp(-kReleased / (kReleaseS * kRate)), 1e-3);

    send(voice, noteOn(60, 127));
    const float next = voice.tickEnvelope();
    EXPECT_NEAR(next, level + (kOvershoot - level) * voice.attackCoef, 1e-6) << "no restart from 0";
    EXPECT_GT(next, level);
}

TEST(VoiceEnvelope, LegatoChangesPitchWithoutRestartingEnvelopeOrPhase)
{
    constexpr int kSettle = 2000, kSamples = 300;
    auto cyclesPerSample = [](int note)
    {
        return hzOf(note - kA4) / kRate;
    };
    auto tick = [](Voice& v)
    {
        v.tickOscillator(0.0f, 0.0f);
        return v.tickEnvelope();
    };
    Voice voice = playing(OscType::Sine, 48, kRate, 0.01f, 0.1f);

    // A second note while the attack still rises: the rise goes on.
    for (int i = 0; i < 100; ++i)
        tick(voice);
    const float rising = voice.envelope;
    const double phaseAt52 = voice.phase;
    send(voice, noteOn(52, 100));
    EXPECT_EQ(voice.envelope, rising);
    EXPECT_EQ(voice.phase, phaseAt52);
    EXPECT_NEAR(tick(voice), rising + (kOvershoot - rising) * voice.attackCoef, 1e-6);
    EXPECT_NEAR(voice.phase, phaseAt52 + cyclesPerSample(52), 1e-6);
    send(voice, noteOff(52));

    // At full level: on to 52 and back to 48, the level held at 1 and the phase running on.
    for (int i = 0; i < kSettle; ++i)
        tick(voice);
    ASSERT_EQ(voice.envelope, 1.0f);
    struct Step
    {
        Message message;
        int note;
    };
    const Step steps[] = {
        {noteOn(52, 60), 52}, {noteOff(52), 48}, {noteOn(55, 60), 55}, {noteOn(52, 60), 52}};
    for (const auto& s : steps)
    {
        const double phase = voice.phase;
        send(voice, s.message);
        ASSERT_EQ(voice.currentNote, s.note);
        EXPECT_EQ(voice.phase, phase) << "the message alone leaves the phase";
        double expected = phase;
        for (int i = 0; i < kSamples; ++i)
        {
            ASSERT_EQ(tick(voice), 1.0f) << s.note << " at " << i;
            expected += cyclesPerSample(s.note);
        }
        EXPECT_NEAR(voice.phase, expected - std::floor(expected), 1e-5) << s.note;
    }

    // Only the last release closes the gate and starts the fall.
    send(voice, noteOff(52));
    send(voice, noteOff(55));
    EXPECT_TRUE(voice.gate);
    EXPECT_EQ(tick(voice), 1.0f);
    send(voice, noteOff(48));
    EXPECT_FALSE(voice.gate);
    EXPECT_FLOAT_EQ(tick(voice), 1.0f - voice.releaseCoef);
}
} // namespace
} // namespace znt
