// The display data: meters across blocks and re-prepares, the spectrum analyser fed
// through the queue, and the frame record the editor forwards to the page.
#include "Display/DisplayWake.h"
#include "Display/WakeWatcher.h"
#include "Editor/NativeFunctions.h"
#include "PageCaller.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int kN = znt::DisplayAnalyser::kFftSize;
constexpr int kPoints = znt::kDisplayPoints;
constexpr float kFloorDb = znt::DisplayAnalyser::kSpectrumFloorDb;

// Writes samples into the analyser queue as the audio thread would.
void feed(znt::RudoroVizazProcessor& p, const std::vector<float>& samples)
{
    for (const float s : samples)
        ASSERT_TRUE(p.engine.display.analyser.push(s));
}

std::vector<float> noise(int numSamples, int seed)
{
    juce::Random rng(seed);
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (auto& v : out)
        v = rng.nextFloat() * 2.0f - 1.0f;
    return out;
}

// Display point nearest to `hz` on the 20 Hz to 20 kHz log scale.
int pointNearest(double hz)
{
    return static_cast<int>(std::lround(std::log(hz / 20.0) / std::log(1000.0) * (kPoints - 1)));
}

float pointHz(int point)
{
    return 20.0f * std::pow(1000.0f, static_cast<float>(point) / static_cast<float>(kPoints - 1));
}
} // namespace

TEST(DisplayMeters, ReprepareKeepsTheDisplayStateAndAnEmptyBlockReadsTheFloor)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::prepare(*p);
    const auto loud = znt::test::sine(1000.0, 0.5f, 512);
    znt::test::process(*p, loud, loud, 512);
    const auto spectrum = p->advanceSpectrum();
    znt::test::process(*p, loud, loud, 512);
    EXPECT_NEAR(p->engine.display.outputLevelDb.load(), -6.02f, 0.05f);
    EXPECT_EQ(p->engine.display.analyser.numReady(), 512);

    // A re-prepare resets neither the meters, the queued samples nor the analysis.
    znt::test::prepare(*p, 44100.0, 256);
    EXPECT_NEAR(p->engine.display.outputLevelDb.load(), -6.02f, 0.05f);
    EXPECT_NEAR(p->engine.display.inputLevelDb.load(), -6.02f, 0.05f);
    EXPECT_EQ(p->engine.display.analyser.numReady(), 512);
    EXPECT_EQ(p->displayAnalyser().historyWrite, 512);
    EXPECT_EQ(p->displayAnalyser().spectrumDb, spectrum);

    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    p->processBlock(empty, midi);
    EXPECT_EQ(p->engine.display.inputLevelDb.load(), -100.0f);
    EXPECT_EQ(p->engine.display.outputLevelDb.load(), -100.0f);
}

TEST(DisplaySpectrum, StartsAtTheFloorAndAnalysisStateIsFresh)
{
    znt::RudoroVizazProcessor p;
    for (const float v : p.displayAnalyser().spectrumDb)
        EXPECT_EQ(v, kFloorDb);
    EXPECT_EQ(p.displayAnalyser().historyWrite, 0);
    ASSERT_EQ(p.displayAnalyser().history.size(), static_cast<size_t>(kN));
    EXPECT_EQ(p.displayAnalyser().fft.getSize(), kN);
}

TEST(DisplaySpectrum, SteadySinePeaksAtItsPointAtTheWindowNormalisedLevel)
{
    // At 40960 Hz the bins are 10 Hz wide and 1 kHz is bin 100 exactly: 100 whole cycles
    // in the window, so the normalised Hann puts A·2048 in bin 100 and A·1024 in its
    // neighbours. The point nearest 1 kHz sits between bins 99 and 100.
    constexpr double rate = 40960.0;
    constexpr float amplitude = 0.25f;
    auto p = znt::test::makeEffectProcessor();
    znt::test::prepare(*p, rate);
    const auto in = znt::test::sine(1000.0, amplitude, 3 * kN, rate);
    znt::test::process(*p, in, in, 512);
    const auto& db = p->advanceSpectrum();
    EXPECT_EQ(p->engine.display.analyser.numReady(), 0);

    const int peak = pointNearest(1000.0);
    int loudest = 0;
    for (int i = 1; i < kPoints; ++i)
        if (db[static_cast<size_t>(i)] > db[static_cast<size_t>(loudest)])
            loudest = i;
    EXPECT_EQ(loudest, peak);

    const double b = pointHz(peak) / 10.0; // fractional bin, between 99 and 100
    const double expected = 20.0 * std::log10(2.0 * amplitude * (0.5 + 0.5 * (b - 99.0)));
    EXPECT_NEAR(db[static_cast<size_t>(peak)], expected, 0.02);

    // Far from the tone the Hann sidelobes are deep.
    EXPECT_LT(db[static_cast<size_t>(pointNearest(100.0))], -90.0f);
    EXPECT_LT(db[static_cast<size_t>(pointNearest(10000.0))], -90.0f);
}

TEST(DisplaySpectrum, RisesAtOnceFallsAQuarterPerCallAndSinksWhenIdle)
{
    znt::RudoroVizazProcessor p;
    znt::test::prepare(p, 40960.0);
    const int tone = pointNearest(1000.0);

    feed(p, znt::test::sine(1000.0, 0.5f, kN, 40960.0));
    const auto loud = p.advanceSpectrum();

    // Half the amplitude: every point moves a quarter of the way to a level 6 dB lower.
    feed(p, znt::test::sine(1000.0, 0.25f, kN, 40960.0));
    const auto quieter = p.advanceSpectrum();
    const float lower = 20.0f * std::log10(0.5f);
    EXPECT_NEAR(quieter[static_cast<size_t>(tone)] - loud[static_cast<size_t>(tone)], 0.25f * lower, 0.01f);

    // Back to full level: taken at once.
    feed(p, znt::test::sine(1000.0, 0.5f, kN, 40960.0));
    const auto again = p.advanceSpectrum();
    EXPECT_NEAR(again[static_cast<size_t>(tone)], loud[static_cast<size_t>(tone)], 1e-3f);

    // Nothing queued: 1.5 dB per call, never below the floor.
    const auto before = p.advanceSpectrum();
    for (int i = 0; i < kPoints; ++i)
        EXPECT_FLOAT_EQ(before[static_cast<size_t>(i)],
                        std::max(again[static_cast<size_t>(i)] - 1.5f, kFloorDb));
    for (int call = 0; call < 200; ++call)
        p.advanceSpectrum();
    for (const float v : p.displayAnalyser().spectrumDb)
        EXPECT_EQ(v, kFloorDb);
}

TEST(DisplaySpectrum, RingIsReadOldestFirstAndKeepsOnlyTheNewest4096)
{
    const auto signal = noise(kN, 7);

    znt::RudoroVizazProcessor reference;
    feed(reference, signal);
    const auto expected = reference.advanceSpectrum();

    // Silence first moves the write index without raising anything; the signal then
    // wraps around the ring and must still be analysed in time order.
    znt::RudoroVizazProcessor wrapped;
    feed(wrapped, std::vector<float>(1000, 0.0f));
    wrapped.advanceSpectrum();
    EXPECT_EQ(wrapped.displayAnalyser().historyWrite, 1000);
    feed(wrapped, signal);
    const auto got = wrapped.advanceSpectrum();

    // More than 4096 samples at once: only the newest 4096 count.
    znt::RudoroVizazProcessor flooded;
    auto longer = noise(5000, 99);
    longer.insert(longer.end(), signal.begin(), signal.end());
    feed(flooded, longer);
    const auto newest = flooded.advanceSpectrum();

    for (int i = 0; i < kPoints; ++i)
    {
        EXPECT_NEAR(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-4f) << i;
        EXPECT_NEAR(newest[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-4f) << i;
    }
}

TEST(DisplayFrame, RecordHasItsKeysInOrderAndSendsNonFiniteValuesAsFloor)
{
    auto p = znt::test::makeEffectProcessor();
    znt::test::set(*p, "seq_len", 5.0f);
    znt::test::prepare(*p);
    const auto in = znt::test::sine(440.0, 0.5f, 2048);
    znt::test::process(*p, in, in, 512);

    // A broken value in the spectrum and in a cached curve must not reach the page.
    p->displayAnalyser().spectrumDb[3] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> c;
    p->readFilterCurve(0, c);
    p->displayAnalyser().curves[0][7] = std::numeric_limits<float>::infinity();

    const auto frame = znt::frameRecord(p->nextDisplayFrame());
    auto* object = frame.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& props = object->getProperties();
    const char* const keys[] = {"input", "output", "step", "lfo1", "lfo2", "spectrum", "curve1", "curve2"};
    ASSERT_EQ(props.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(props.getName(i).toString(), juce::String(keys[i]));

    EXPECT_NEAR(static_cast<double>(frame["input"]), -6.02, 0.05);
    EXPECT_NEAR(static_cast<double>(frame["output"]), -6.02, 0.05);
    EXPECT_TRUE(frame["step"].isInt());
    EXPECT_EQ(static_cast<int>(frame["step"]), p->engine.display.step.load());
    EXPECT_TRUE(frame["lfo1"].isDouble());

    for (const char* key : {"spectrum", "curve1", "curve2"})
    {
        const auto* values = frame[key].getArray();
        ASSERT_NE(values, nullptr) << key;
        ASSERT_EQ(values->size(), kPoints) << key;
        for (const auto& v : *values)
        {
            EXPECT_TRUE(v.isDouble()) << key;
            EXPECT_TRUE(std::isfinite(static_cast<double>(v))) << key;
        }
    }
    EXPECT_EQ(static_cast<double>(frame["spectrum"][3]), -120.0);
    EXPECT_EQ(static_cast<double>(frame["curve1"][7]), -120.0);
    // The 440 Hz tone shows in the spectrum that the frame advanced.
    EXPECT_GT(static_cast<double>(frame["spectrum"][pointNearest(440.0)]), -20.0);
    EXPECT_EQ(p->engine.display.analyser.numReady(), 0);
}

// With a display-rate choice that has no spectrum, each frame drops what was queued
// without analysing it and forgets the spectrum; switched back on, the spectrum is what a
// fresh analyser makes of the sound that follows, with nothing left from before.
TEST(DisplayFrame, WithTheSpectrumOffTheQueueIsDroppedAndTheSpectrumStartsAfreshWhenOn)
{
    znt::RudoroVizazProcessor p;
    ASSERT_FALSE(znt::kDisplayRateChoices[znt::DisplayRate::SpectrumOff].spectrum);
    ASSERT_TRUE(znt::kDisplayRateChoices[znt::DisplayRate::Default].spectrum);
    feed(p, noise(kN, 3));
    const auto playing = p.nextDisplayFrame();
    ASSERT_TRUE(playing.hasSpectrum);
    ASSERT_GT(*std::max_element(playing.spectrum.begin(), playing.spectrum.end()), -60.0f);

    p.session().settings().setDisplayRate(znt::DisplayRate::SpectrumOff);
    for (const int queued : {1500, 0, 2900})
    {
        SCOPED_TRACE(queued);
        feed(p, noise(queued, queued));
        const auto off = p.nextDisplayFrame();
        EXPECT_FALSE(off.hasSpectrum);
        EXPECT_EQ(p.engine.display.analyser.numReady(), 0) << "the queue is drained all the same";
        EXPECT_TRUE(std::all_of(p.displayAnalyser().history.begin(), p.displayAnalyser().history.end(),
                                [](float v) { return v == 0.0f; }))
            << "no queued sample reached the analysis";
        EXPECT_EQ(p.displayAnalyser().historyWrite, 0);
        EXPECT_TRUE(std::all_of(p.displayAnalyser().spectrumDb.begin(), p.displayAnalyser().spectrumDb.end(),
                                [](float v) { return v == kFloorDb; }));
        EXPECT_EQ(off.curves, playing.curves) << "the curves are read as always";

        const auto record = znt::frameRecord(off);
        EXPECT_EQ(znt::test::keysOf(record), znt::test::keysOf(znt::frameRecord(playing)));
        ASSERT_NE(record["spectrum"].getArray(), nullptr);
        EXPECT_TRUE(record["spectrum"].getArray()->isEmpty());
        EXPECT_EQ(record["curve1"].getArray()->size(), kPoints);
    }

    // Queued while off, then taken by the first frame back on.
    const auto after = noise(kN / 2, 17);
    feed(p, noise(1000, 5));
    p.nextDisplayFrame();
    p.session().settings().setDisplayRate(znt::DisplayRate::Smooth);
    feed(p, after);
    const auto on = p.nextDisplayFrame();
    znt::RudoroVizazProcessor fresh;
    feed(fresh, after);
    EXPECT_TRUE(on.hasSpectrum);
    EXPECT_EQ(on.spectrum, fresh.nextDisplayFrame().spectrum);
}

// When the editor wakes the page's display: each row is one check after the previous
// rows (input dB, output dB, step) and the reasons it gives.
TEST(DisplayWake, WakesWhenSoundStartsAndTellsEachStepMove)
{
    struct Row
    {
        float inputDb, outputDb;
        int step;
        bool sound, stepMoved;
    };
    constexpr float kFloor = znt::RudoroVizazProcessor::kMeterFloorDb;
    const Row rows[] = {
        {kFloor, kFloor, 3, false, false},  // the first check learns the step
        {kFloor, kFloor, 3, false, false},  // silence stays silent
        {kFloor, -40.0f, 3, true, false},   // the output leaves silence
        {kFloor, -30.0f, 3, false, false},  // and goes on sounding: no more wake-ups
        {kFloor, -30.0f, 4, false, true},   // the step moves
        {kFloor, -30.0f, 4, false, false},  //
        {kFloor, kFloor, 4, false, false},  // silence again
        {-20.0f, kFloor, 5, true, true},    // the input leaves silence as the step moves
        {-20.0f, -6.0f, 5, true, false},    // the output starts while the input sounds
        {-99.9f, -99.9f, 0, false, true},   // quiet but not silent; the pattern wraps
        {-101.0f, kFloor, 0, false, false}, // below the floor is silence
        {kFloor, -99.0f, 0, true, false},
    };
    znt::DisplayWake wake(kFloor);
    int index = 0;
    for (const auto& row : rows)
    {
        const auto reasons = wake.check(row.inputDb, row.outputDb, row.step);
        EXPECT_EQ(reasons.sound, row.sound) << "row " << index;
        EXPECT_EQ(reasons.step, row.stepMoved) << "row " << index;
        ++index;
    }
}

// The watcher's thread: it reports each change once, nothing while stopped, what changed
// meanwhile after a restart, and ends promptly when stopped or destroyed.
TEST(DisplayWake, TheWatcherReportsChangesFromItsOwnThreadOnlyWhileRunning)
{
    constexpr float kFloor = znt::RudoroVizazProcessor::kMeterFloorDb;
    std::atomic<float> outputDb{kFloor};
    std::atomic<int> step{0};
    std::mutex heardMutex;
    std::vector<std::pair<bool, int>> heard; // (sound, step) for each notification with a step or sound
    std::atomic<int> checks{0};
    znt::WakeWatcher watcher(
        kFloor, std::chrono::milliseconds(5),
        [&]
        {
            ++checks;
            return znt::WakeWatcher::Reading{kFloor, outputDb.load(), step.load()};
        },
        [&](znt::DisplayWake::Reasons reasons, int stepNow)
        {
            const std::lock_guard<std::mutex> lock(heardMutex);
            heard.emplace_back(reasons.sound, reasons.step ? stepNow : -1);
        });
    const auto heardSoFar = [&]
    {
        const std::lock_guard<std::mutex> lock(heardMutex);
        return heard;
    };
    // Waits (at most 10 s) until `count` checks more than `from` have run.
    const auto waitForChecks = [&](int from, int count)
    {
        for (int i = 0; i < 2000 && checks.load() < from + count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return checks.load() >= from + count;
    };

    watcher.start();
    watcher.start(); // already running: no second thread
    ASSERT_TRUE(waitForChecks(0, 1));
    step = 3;
    ASSERT_TRUE(waitForChecks(checks.load(), 2));
    outputDb = -20.0f;
    ASSERT_TRUE(waitForChecks(checks.load(), 2));
    EXPECT_EQ(heardSoFar(), (std::vector<std::pair<bool, int>>{{false, 3}, {true, -1}}));

    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    const int checksWhenStopped = checks.load();
    step = 4;
    outputDb = kFloor;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(checks.load(), checksWhenStopped) << "no checks while stopped";

    outputDb = -10.0f; // silence came and went while stopped; the watcher last saw sound: no wake-up
    watcher.start();
    ASSERT_TRUE(waitForChecks(checksWhenStopped, 2));
    EXPECT_EQ(heardSoFar(), (std::vector<std::pair<bool, int>>{{false, 3}, {true, -1}, {false, 4}}))
        << "the step that moved meanwhile, once";
    watcher.stop();
    watcher.stop();  // stopped already: nothing to do
    watcher.start(); // and the destructor stops a running watcher
}
