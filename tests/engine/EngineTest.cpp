// The engine on its own, without the framework: MIDI events act at their sample within a
// block, the mono and missing-output cases, the display taps and the safety clamp.
#include "Engine/Engine.h"
#include "Params/ParamTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace znt
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// Points to the message bytes without owning them, so they must stay alive until process returns.
struct Event
{
    int samplePosition;
    const std::uint8_t* data;
    int numBytes;
};

const std::uint8_t kNoteOn[] = {0x90, 60, 100};
const std::uint8_t kNoteOff[] = {0x80, 60, 0};

// The synth's defaults with an instant envelope, filters bypassed, no effect.
BlockValues synthValues()
{
    auto v = defaultBlockValues();
    v.mode = Mode::Synth;
    v.oscType = OscType::Triangle; // not 0 at phase 0, so the first sound shows
    // With no attack time the note sounds from its very first sample, which lets a test read the
    // event's position from the output.
    v.oscAttackSeconds = 0.0f;
    v.oscReleaseSeconds = 0.0f;
    v.filter[0].type = FilterType::Bypass;
    v.filter[1].type = FilterType::Bypass;
    v.fxType = 0;
    return v;
}

struct Rendered
{
    std::vector<float> left, right;
};

Rendered render(Engine& engine, const BlockValues& v, const std::vector<Event>& events)
{
    Rendered r{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    AudioIo io;
    io.outLeft = r.left.data();
    io.outRight = r.right.data();
    io.numSamples = kBlock;
    engine.process(v, HostPosition{}, io, events);
    return r;
}

// Compares with exactly 0, so the silence before a note must be true zeros; even a tiny residue
// would count as sound.
int firstSound(const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int>(i);
    return -1;
}

TEST(Engine, MidiEventsActBeforeTheSampleAtTheirPosition)
{
    struct Case
    {
        int position;
        int firstSoundAt; // -1: silent block
        bool gateAfter;
    };
    // A negative position acts at sample 0. Positions at or past the block's end make no sound in
    // this block, yet the gate is open afterwards, so such events are still applied and not
    // dropped.
    const Case cases[] = {{0, 0, true},       {-5, 0, true},
                          {100, 100, true},   {kBlock - 1, kBlock - 1, true},
                          {kBlock, -1, true}, {kBlock + 40, -1, true}};
    for (const auto& c : cases)
    {
        // A new engine per case, so that no held note or oscillator phase carries over.
        Engine engine;
        engine.prepare(kRate, synthValues());
        const auto out = render(engine, synthValues(), {{c.position, kNoteOn, 3}});
        EXPECT_EQ(firstSound(out.left), c.firstSoundAt) << c.position;
        EXPECT_EQ(out.left, out.right) << c.position;
        EXPECT_EQ(engine.voice.gate, c.gateAfter) << c.position;
    }
}

TEST(Engine, EventsAtOneSampleActInTheirOrderAndLongMessagesAreIgnored)
{
    Engine engine;
    engine.prepare(kRate, synthValues());
    std::vector<std::uint8_t> sysex(12, 0x00);
    sysex.front() = 0xF0;
    sysex[1] = 0x90; // would read as a note-on if it were taken for one
    sysex.back() = 0xF7;
    // Note-on and note-off share sample 10. Taken in the other order, the note would still be held
    // at the end and the gate open.
    render(engine, synthValues(),
           {{10, kNoteOn, 3}, {10, kNoteOff, 3}, {20, sysex.data(), static_cast<int>(sysex.size())}});
    EXPECT_FALSE(engine.voice.gate);
    EXPECT_EQ(engine.voice.numHeldNotes, 0);
}

TEST(Engine, MonoOutputGetsTheMidAndNoOutputStillRunsAndMeters)
{
    Engine engine;
    auto v = synthValues();
    // Panning makes the channels differ. Equal channels would have a mid identical to either one,
    // and the mono check could not tell them apart.
    v.filter[0] = {FilterType::Bypass, 1000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}; // panned: L silent
    v.filter[1].type = FilterType::Bypass;
    engine.prepare(kRate, v);
    // Filled with 7 so that a sample the engine failed to write would show.
    std::vector<float> mono(kBlock, 7.0f);
    AudioIo io;
    io.outLeft = mono.data();
    io.numSamples = kBlock;
    const std::vector<Event> on{{0, kNoteOn, 3}};
    engine.process(v, HostPosition{}, io, on);

    // A second engine with the same values and event starts from the same state, so its stereo
    // output can be compared exactly with the first engine's mono.
    Engine stereoEngine;
    stereoEngine.prepare(kRate, v);
    const auto stereo = render(stereoEngine, v, on);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(mono[static_cast<std::size_t>(i)],
                  (stereo.left[static_cast<std::size_t>(i)] + stereo.right[static_cast<std::size_t>(i)]) *
                      0.5f);
    // Confirms that the pan really silences the left, so the mono samples above are half of the
    // right channel.
    EXPECT_EQ(stereo.left[10], 0.0f);

    AudioIo none;
    none.numSamples = kBlock;
    const auto before = engine.display.analyser.numReady();
    engine.process(v, HostPosition{}, none, std::vector<Event>{});
    // Nothing has drained the ring since the first block, so the count must grow by a whole block
    // of 256.
    EXPECT_EQ(engine.display.analyser.numReady(), before + kBlock); // the analyser still hears it
    EXPECT_EQ(engine.display.outputLevelDb.load(), DisplayTaps::kMeterFloorDb);
}

TEST(Engine, InputMeterReadsTheRawInputAndTheOutputIsClamped)
{
    Engine engine;
    auto v = synthValues();
    v.mode = 0; // the input runs through
    v.oscLevel = 0.0f;
    v.inGainDb = 24.0f;
    engine.prepare(kRate, v);
    std::vector<float> in(kBlock, 0.5f), outL(kBlock), outR(kBlock);
    AudioIo io{in.data(), in.data(), outL.data(), outR.data(), kBlock};
    engine.process(v, HostPosition{}, io, std::vector<Event>{});
    // About -6 dB, the level of 0.5 before the 24 dB input gain is applied.
    EXPECT_NEAR(engine.display.inputLevelDb.load(), 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_EQ(outL[5], Engine::kOutputLimit); // 0.5 × 24 dB = 7.9, held to 4
    // About 12 dB for the limit of 4, so the meter reads the signal after the clamp; the unclamped
    // 7.9 would show about 18 dB.
    EXPECT_NEAR(engine.display.outputLevelDb.load(), 20.0f * std::log10(Engine::kOutputLimit), 1e-4f);
}
} // namespace
} // namespace znt
