// The display analyser on its own: the frame record, the page's reading of it, the curve caches.
#include "Display/DisplayAnalyser.h"
#include "Editor/NativeFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr double kRate = 40960.0; // 10 Hz bins
constexpr int kN = znt::DisplayAnalyser::kFftSize;
constexpr float kFloorDb = znt::DisplayAnalyser::kSpectrumFloorDb;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void feedSine(znt::AnalyserRing& ring, double hz, float amplitude, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        ASSERT_TRUE(ring.push(amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate))));
}

const std::array<znt::CurveSettings, 2> kSlots{{
    {znt::FilterType::Lowpass24dB, 1000.0f, 0.2f, 1.0f, 0.0f},
    {znt::FilterType::Highpass12dB, 300.0f, 0.5f, 0.8f, -3.0f},
}};
} // namespace

// The record holds the taps exactly as read; only the page's reading of it replaces what
// is not finite: meters by the meter floor, LFO values by 0, array values by -120.
TEST(DisplayAnalyser, FrameCarriesTheTapsAsReadAndThePageRecordReplacesWhatIsNotFinite)
{
    struct Case
    {
        float inputDb, outputDb, lfo1, lfo2;
        double pageInput, pageOutput, pageLfo1, pageLfo2;
    };
    const Case cases[] = {
        {-12.5f, -3.0f, 0.25f, -1.0f, -12.5, -3.0, 0.25, -1.0},
        {kNaN, kInf, -kInf, kNaN, -100.0, -100.0, 0.0, 0.0},
        {-kInf, -150.0f, kInf, 0.5f, -100.0, -150.0, 0.0, 0.5},
    };
    for (const auto& c : cases)
    {
        znt::DisplayTaps taps;
        taps.inputLevelDb = c.inputDb;
        taps.outputLevelDb = c.outputDb;
        taps.step = 11;
        taps.lfo1 = c.lfo1;
        taps.lfo2 = c.lfo2;
        feedSine(taps.analyser, 1000.0, 0.5f, 1000);

        znt::DisplayAnalyser analyser;
        const auto frame = analyser.nextFrame(taps, kSlots, kRate);
        const auto same = [](float a, float b)
        {
            return a == b || (std::isnan(a) && std::isnan(b));
        };
        EXPECT_TRUE(same(frame.inputDb, c.inputDb));
        EXPECT_TRUE(same(frame.outputDb, c.outputDb));
        EXPECT_TRUE(same(frame.lfo1, c.lfo1));
        EXPECT_TRUE(same(frame.lfo2, c.lfo2));
        EXPECT_EQ(frame.step, 11);
        EXPECT_EQ(taps.analyser.numReady(), 0) << "the frame drained the queue";
        EXPECT_EQ(frame.spectrum, analyser.spectrumDb);
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(frame.curves[static_cast<size_t>(s)], analyser.curves[static_cast<size_t>(s)]) << s;
        EXPECT_NE(frame.curves[0], frame.curves[1]) << "each slot with its own settings";

        auto withBrokenArrays = frame;
        withBrokenArrays.spectrum[1] = kInf;
        withBrokenArrays.curves[1][2] = kNaN;
        const auto page = znt::frameRecord(withBrokenArrays);
        EXPECT_EQ(static_cast<double>(page["input"]), c.pageInput);
        EXPECT_EQ(static_cast<double>(page["output"]), c.pageOutput);
        EXPECT_EQ(static_cast<double>(page["lfo1"]), c.pageLfo1);
        EXPECT_EQ(static_cast<double>(page["lfo2"]), c.pageLfo2);
        EXPECT_EQ(static_cast<int>(page["step"]), 11);
        EXPECT_EQ(static_cast<double>(page["spectrum"][1]), -120.0);
        EXPECT_EQ(static_cast<double>(page["curve2"][2]), -120.0);
        EXPECT_EQ(static_cast<double>(page["spectrum"][0]), static_cast<double>(frame.spectrum[0]));
        EXPECT_EQ(static_cast<double>(page["curve1"][9]), static_cast<double>(frame.curves[0][9]));
    }
}

// Each row is one frame after the previous rows: a full window of a sine at `amplitude`,
// or nothing queued. A point rises to the new level at once, falls a quarter of the way
// to it, and with nothing queued sinks 1.5 dB, never below the floor.
TEST(DisplayAnalyser, EachFrameSpectrumRisesAtOnceFallsAQuarterAndSinksWhenIdle)
{
    const std::optional<float> rows[] = {0.5f, 0.05f, std::nullopt, 0.5f, std::nullopt, 0.001f, 0.25f};
    znt::DisplayTaps taps;
    znt::DisplayAnalyser analyser;
    znt::DisplayCurve previous;
    previous.fill(kFloorDb);
    int row = 0;
    for (const auto& amplitude : rows)
    {
        // What a fresh analyser makes of the same window: the level this frame moves to.
        std::optional<znt::DisplayCurve> level;
        if (amplitude)
        {
            znt::AnalyserRing fresh(znt::DisplayTaps::kAnalyserSize);
            feedSine(fresh, 1000.0, *amplitude, kN);
            level = znt::DisplayAnalyser().advanceSpectrum(fresh, kRate);
            feedSine(taps.analyser, 1000.0, *amplitude, kN);
        }
        const auto frame = analyser.nextFrame(taps, kSlots, kRate);
        for (size_t i = 0; i < previous.size(); ++i)
        {
            float expected = std::max(previous[i] - 1.5f, kFloorDb);
            if (level)
                expected = (*level)[i] > previous[i] ? (*level)[i]
                                                     : previous[i] + ((*level)[i] - previous[i]) * 0.25f;
            ASSERT_NEAR(frame.spectrum[i], expected, 1e-3f) << "row " << row << ", point " << i;
        }
        previous = frame.spectrum;
        ++row;
    }
}

// Each row changes one thing after both curves were read; a cache hit returns the marked
// value, a measurement overwrites it. Settings that print alike share a curve.
TEST(DisplayAnalyser, EachSlotKeepsItsCurveUntilItsOwnSettingsOrTheRatePrintDifferently)
{
    struct Row
    {
        const char* change;
        void (*apply)(std::array<znt::CurveSettings, 2>&, double& rate, znt::DisplayAnalyser&);
        bool remeasures0, remeasures1;
    };
    const Row rows[] = {
        {"nothing", [](auto&, double&, auto&) {}, false, false},
        {"slot 2 cutoff", [](auto& s, double&, auto&) { s[1].cutoffHz = 700.0f; }, false, true},
        {"slot 1 type", [](auto& s, double&, auto&) { s[0].type = znt::FilterType::Bandpass12dB; }, true,
         false},
        {"slot 1 level", [](auto& s, double&, auto&) { s[0].levelDb = -6.0f; }, true, false},
        {"slot 2 mix", [](auto& s, double&, auto&) { s[1].mix = 0.5f; }, false, true},
        {"slot 1 resonance", [](auto& s, double&, auto&) { s[0].resonance = 0.9f; }, true, false},
        {"slot 1 cutoff below print precision", [](auto& s, double&, auto&) { s[0].cutoffHz = 1000.0001f; },
         false, false},
        {"rate", [](auto&, double& rate, auto&) { rate = 44100.0; }, true, true},
        {"forgotten", [](auto&, double&, auto& a) { a.forgetCurves(); }, true, true},
    };
    constexpr float marker = 123.0f;
    for (const auto& row : rows)
    {
        auto slots = kSlots;
        double rate = 48000.0;
        znt::DisplayAnalyser analyser;
        for (int s = 0; s < 2; ++s)
            analyser.filterCurve(s, slots[static_cast<size_t>(s)], rate);
        for (auto& curve : analyser.curves)
            curve[5] = marker;
        row.apply(slots, rate, analyser);
        for (int s = 0; s < 2; ++s)
        {
            const auto& curve = analyser.filterCurve(s, slots[static_cast<size_t>(s)], rate);
            EXPECT_EQ(&curve, &analyser.curves[static_cast<size_t>(s)]);
            EXPECT_EQ(curve[5] != marker, s == 0 ? row.remeasures0 : row.remeasures1)
                << row.change << ", slot " << s + 1;
        }
    }
}

// A slot that runs oversampled is drawn as it runs: its curve is the filter's response at
// that many times the rate. A low-pass near the top of the range keeps more of 20 kHz at
// four times 48 kHz than at 48 kHz, where its response falls to nothing at 24 kHz; in the
// low range the two agree. Each factor is cached on its own.
TEST(DisplayAnalyser, AnOversampledSlotsCurveIsTheFiltersResponseAtItsRate)
{
    constexpr double kHostRate = 48000.0;
    constexpr int kLowPoint = 80;  // 20·1000^(80/239) ≈ 202 Hz
    constexpr int kTopPoint = 239; // 20 kHz
    znt::CurveSettings lowpass{znt::FilterType::Lowpass24dB, 12000.0f, 0.2f, 1.0f, 0.0f};
    znt::DisplayAnalyser analyser;
    const auto host = analyser.filterCurve(0, lowpass, kHostRate);
    lowpass.oversampling = 4;
    const auto oversampled = analyser.filterCurve(0, lowpass, kHostRate);
    EXPECT_NEAR(oversampled[kLowPoint], host[kLowPoint], 0.01f);
    EXPECT_GT(oversampled[kTopPoint], host[kTopPoint] + 3.0f);

    // The same as a host whose rate is four times as high draws it, at the points both
    // resolve (the larger transform keeps the host's bin width).
    znt::CurveSettings atHighRate = lowpass;
    atHighRate.oversampling = 1;
    znt::DisplayAnalyser other;
    const auto direct = other.filterCurve(0, atHighRate, 4.0 * kHostRate);
    for (const int point : {160, 200, 239}) // 2 kHz and up
        EXPECT_NEAR(oversampled[static_cast<size_t>(point)], direct[static_cast<size_t>(point)], 0.05f)
            << point;

    lowpass.oversampling = 1;
    EXPECT_EQ(analyser.filterCurve(0, lowpass, kHostRate), host);
}
