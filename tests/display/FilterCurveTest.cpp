// The filter response curves the editor draws: measured from a private filter channel,
// checked against known responses and against the audio path itself, and cached until a
// setting they depend on changes.
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The display has 240 points, so the last index is 239.
constexpr int kPoints = znt::kDisplayPoints;
constexpr float kFloorDb = znt::DisplayAnalyser::kCurveFloorDb;

// Inverts pointHz: the points are spaced evenly in log frequency from 20 Hz at index 0 to 20 kHz
// at the last. For 1000 Hz, ln 50 / ln 1000 · 239 = 135.35, which rounds to point 135. Nothing is
// clamped, so hz must lie within 20 Hz to 20 kHz for the result to be a valid index.
int pointNearest(double hz)
{
    return static_cast<int>(std::lround(std::log(hz / 20.0) / std::log(1000.0) * (kPoints - 1)));
}

// The exact frequency of a point, which usually differs from the frequency passed to pointNearest:
// point 135, the nearest to 1 kHz, sits at about 989.9 Hz.
float pointHz(int point)
{
    return 20.0f * std::pow(1000.0f, static_cast<float>(point) / static_cast<float>(kPoints - 1));
}

// The settings a filter curve depends on, apart from the sample rate. The tests fill it by
// position, so the field order is part of its use.
struct SlotSettings
{
    int type = znt::FilterType::Bypass;
    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    float mix = 1.0f;
    float levelDb = 0.0f;
};

void apply(znt::RudoroVizazProcessor& p, int slot, const SlotSettings& s)
{
    znt::test::set(p, znt::id::filter(slot, "type"), static_cast<float>(s.type));
    znt::test::set(p, znt::id::filter(slot, "cutoff"), s.cutoffHz);
    znt::test::set(p, znt::id::filter(slot, "reso"), s.resonance);
    znt::test::set(p, znt::id::filter(slot, "mix"), s.mix);
    znt::test::set(p, znt::id::filter(slot, "level"), s.levelDb);
}

// Uses a fresh processor for each call, so no cached curve from an earlier call can be returned.
// The default rate matches the fixed one in audioGainDb, which the comparison of the two relies
// on.
std::vector<float> curveFor(const SlotSettings& s, double rate = 48000.0, int slot = 0)
{
    znt::RudoroVizazProcessor p;
    apply(p, slot, s);
    znt::test::prepare(p, rate);
    std::vector<float> c;
    p.readFilterCurve(slot, c);
    return c;
}

// Steady-state gain in dB of the processor's signal path for a sine at `hz`, filter 1
// set as given and filter 2 bypassed.
double audioGainDb(const SlotSettings& s, float hz)
{
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.1f;
    // Half a second is rendered and left out of the sums, so the filter's start-up transient does
    // not count; the next half second is measured.
    constexpr int settle = 24000;
    constexpr int measure = 24000;
    auto p = znt::test::makeEffectProcessor();
    apply(*p, 0, s);
    znt::test::prepare(*p, rate);
    // The same sine feeds both input channels, and only the left output is measured.
    const auto in = znt::test::sine(hz, amplitude, settle + measure, rate);
    const auto out = znt::test::process(*p, in, in, 512);
    double inPower = 0.0, outPower = 0.0;
    for (size_t i = settle; i < in.size(); ++i)
    {
        inPower += static_cast<double>(in[i]) * in[i];
        outPower += static_cast<double>(out[0][i]) * out[0][i];
    }
    // Both sums cover the same samples, so their ratio needs no division by the count and the
    // input amplitude cancels out. They are powers, hence the factor 10 and not 20.
    return 10.0 * std::log10(outPower / inPower);
}
} // namespace

TEST(FilterCurve, BinPositionsOfTheDisplayPoints)
{
    struct Case
    {
        double rate;
        int point;
        float bin;
        float tolerance;
    };
    // The expected bin is hz · 4096 / rate. At 40960 Hz a bin is 10 Hz wide, so 20 Hz lands on 2
    // and 20 kHz on 2000; at 96 kHz the first point falls below bin 1.
    const Case cases[] = {
        {44100.0, 239, 1857.6f, 0.05f}, {44100.0, 0, 1.8576f, 1e-4f}, {48000.0, 239, 1706.67f, 0.01f},
        {40960.0, 239, 2000.0f, 1e-3f}, {40960.0, 0, 2.0f, 1e-6f},    {96000.0, 0, 0.8533f, 1e-4f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(znt::DisplayAnalyser::binPosition(c.point, c.rate), c.bin, c.tolerance)
            << c.rate << " point " << c.point;
    // The highest point is at bin 1857.6 at this rate; a lower rate would move it up.
    for (int j = 0; j < kPoints; ++j)
        EXPECT_LT(znt::DisplayAnalyser::binPosition(j, 44100.0), 2046.0f);
}

TEST(FilterCurve, FlatLinesForBypassAndForNoWetSignal)
{
    // Bypass at any mix, and any type at mix 0, leave only the impulse: a flat line at
    // the level.
    struct Case
    {
        int type;
        float mix;
        float levelDb;
    };
    const Case cases[] = {
        {znt::FilterType::Bypass, 1.0f, 0.0f},    {znt::FilterType::Bypass, 0.3f, 0.0f},
        {znt::FilterType::Bypass, 1.0f, -6.0f},   {znt::FilterType::Lowpass12dB, 0.0f, -6.0f},
        {znt::FilterType::Notch24dB, 0.0f, 0.0f}, {znt::FilterType::CombMinus, 0.0f, 6.0f},
        {znt::FilterType::RingMod, 0.0f, -12.0f}, {znt::FilterType::SaturatedBandpass, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // Cutoff and resonance are set to values that would bend a wet curve, so a flat result
        // shows that the dry path alone is left.
        const auto curve = curveFor({c.type, 500.0f, 0.7f, c.mix, c.levelDb});
        ASSERT_EQ(curve.size(), static_cast<size_t>(kPoints));
        for (int j = 0; j < kPoints; ++j)
            ASSERT_NEAR(curve[static_cast<size_t>(j)], c.levelDb, 1e-3f)
                << "type " << c.type << " mix " << c.mix << " point " << j;
    }
}

TEST(FilterCurve, LevelShiftsTheWholeCurve)
{
    const auto at0 = curveFor({znt::FilterType::Lowpass12dB, 1000.0f, 0.4f, 1.0f, 0.0f});
    const auto atMinus6 = curveFor({znt::FilterType::Lowpass12dB, 1000.0f, 0.4f, 1.0f, -6.0f});
    // Takes −6 dB to a gain and back in single precision, giving −6 within rounding.
    const float shift = 20.0f * std::log10(std::pow(10.0f, -6.0f / 20.0f));
    for (int j = 0; j < kPoints; ++j)
    {
        // Points near the floor are skipped because clamping there would hide part of the shift.
        // The 10 dB margin is larger than the 6 dB drop, so the lowered curve is still at least
        // about 4 dB above the floor.
        if (at0[static_cast<size_t>(j)] > kFloorDb + 10.0f)
        {
            EXPECT_NEAR(atMinus6[static_cast<size_t>(j)] - at0[static_cast<size_t>(j)], shift, 1e-3f) << j;
        }
    }
}

TEST(FilterCurve, Lowpass12dBIsDownThreeDecibelsAtCutoffAndFallsTwelvePerOctave)
{
    // At 96 kHz the highest frequency read, 8 kHz, is far below the 48 kHz Nyquist limit.
    const auto curve = curveFor({znt::FilterType::Lowpass12dB, 1000.0f, 0.0f, 1.0f, 0.0f}, 96000.0);
    const auto at = [&](double hz)
    {
        return curve[static_cast<size_t>(pointNearest(hz))];
    };
    EXPECT_NEAR(at(1000.0), -3.0f, 0.3f);
    EXPECT_NEAR(at(50.0), 0.0f, 0.05f);
    // The point grid is not exactly an octave apart; compare on the points' own frequencies.
    for (const double hz : {2000.0, 4000.0})
    {
        // Both octaves tested span 24 points, for example 159 to 183 for 2 to 4 kHz, which is
        // 1.0007 octaves.
        const int a = pointNearest(hz);
        const int b = pointNearest(2.0 * hz);
        const double octaves = std::log2(pointHz(b) / pointHz(a));
        const double slope = (curve[static_cast<size_t>(b)] - curve[static_cast<size_t>(a)]) / octaves;
        EXPECT_NEAR(slope, -12.0, 1.0) << hz;
    }
}

TEST(FilterCurve, NotchCentreReadsTheFloorAndNothingGoesBelowIt)
{
    // A sample rate that puts the display point near 1 kHz on bin 100 exactly, and the
    // notch on that point: its magnitude there is rounding noise.
    const int j = pointNearest(1000.0);
    const float centreHz = pointHz(j);
    // Solves bin = hz · size / rate for bin 100, giving a rate of about 40.5 kHz.
    const double rate = static_cast<double>(centreHz) * znt::DisplayAnalyser::kFftSize / 100.0;
    const auto curve = curveFor({znt::FilterType::Notch12dB, centreHz, 0.0f, 1.0f, 0.0f}, rate);
    // Exact equality works because a clamped value is the floor constant itself.
    EXPECT_EQ(curve[static_cast<size_t>(j)], kFloorDb);
    // Twenty points lower is about 555 Hz, where the curve has already recovered, so the floor
    // reading belongs to the notch and not to the whole curve.
    EXPECT_GT(curve[static_cast<size_t>(j - 20)], -10.0f);

    // Every type, at two rates: 240 finite values, none below the floor.
    for (const double r : {44100.0, 96000.0})
        for (int type = 0; type < znt::FilterType::Count; ++type)
        {
            const auto c = curveFor({type, 800.0f, 0.8f, 1.0f, 0.0f}, r);
            ASSERT_EQ(c.size(), static_cast<size_t>(kPoints));
            for (const float v : c)
            {
                // Needed beside the floor check, which positive infinity would pass.
                ASSERT_TRUE(std::isfinite(v)) << "type " << type;
                ASSERT_GE(v, kFloorDb) << "type " << type;
            }
        }
}

TEST(FilterCurve, MatchesTheSteadyStateGainOfTheAudioPath)
{
    struct Case
    {
        SlotSettings slot;
        double hz;
    };
    // The cases read on both sides of the cutoff and at it, and some add a partial mix or a level,
    // so those stages are compared as well.
    const Case cases[] = {
        {{znt::FilterType::Lowpass12dB, 1000.0f, 0.5f, 1.0f, 0.0f}, 500.0},
        {{znt::FilterType::Lowpass12dB, 1000.0f, 0.5f, 1.0f, 0.0f}, 4000.0},
        {{znt::FilterType::Highpass24dB, 2000.0f, 0.3f, 1.0f, -3.0f}, 1000.0},
        {{znt::FilterType::Bandpass12dB, 800.0f, 0.6f, 0.5f, 0.0f}, 3000.0},
        {{znt::FilterType::Peak, 1500.0f, 0.8f, 1.0f, 0.0f}, 1500.0},
        {{znt::FilterType::EqLowShelf, 300.0f, 0.5f, 0.7f, 4.0f}, 100.0},
    };
    for (const auto& c : cases)
    {
        const int j = pointNearest(c.hz);
        const auto curve = curveFor(c.slot);
        // The sine is played at the point's own frequency, not at the requested one; on a steep
        // slope the difference between them would show up as a gain error.
        EXPECT_NEAR(curve[static_cast<size_t>(j)], audioGainDb(c.slot, pointHz(j)), 0.3)
            << "type " << c.slot.type << " at " << pointHz(j) << " Hz";
    }
}

TEST(FilterCurve, CachedUntilACurveSettingOrTheRateChanges)
{
    struct Change
    {
        const char* param;
        float value;
        bool recomputes;
    };
    // Each value differs from what apply sets below, so a curve setting really changes. Drive, pan
    // and fm must leave the cached curve valid.
    const Change changes[] = {
        {"drive", 12.0f, false},  {"pan", -0.5f, false}, {"fm", 0.7f, false}, {"type", 8.0f, true},
        {"cutoff", 700.0f, true}, {"reso", 0.9f, true},  {"mix", 0.5f, true}, {"level", -3.0f, true},
    };
    // A level in dB that no computed curve is expected to reach, so finding it means the cache was
    // returned.
    constexpr float marker = 123.0f;
    for (const int slot : {0, 1})
        for (const auto& change : changes)
        {
            znt::RudoroVizazProcessor p;
            apply(p, slot, {znt::FilterType::Lowpass24dB, 1000.0f, 0.2f, 1.0f, 0.0f});
            znt::test::prepare(p);
            std::vector<float> c;
            // The first read fills the cache. Without it the later read would compute the curve
            // for the first time, whatever had changed.
            p.readFilterCurve(slot, c);
            // Mark the cache: a recomputation overwrites it, a hit returns it.
            p.displayAnalyser().curves[static_cast<size_t>(slot)][5] = marker;
            znt::test::set(p, znt::id::filter(slot, change.param), change.value);
            p.readFilterCurve(slot, c);
            EXPECT_EQ(c[5] != marker, change.recomputes) << "slot " << slot << " " << change.param;
        }

    znt::RudoroVizazProcessor p;
    znt::test::prepare(p, 48000.0);
    std::vector<float> c;
    p.readFilterCurve(0, c);
    p.displayAnalyser().curves[0][5] = marker;
    znt::test::prepare(p, 48000.0); // same rate: still cached
    p.readFilterCurve(0, c);
    EXPECT_EQ(c[5], marker);
    // Only the rate differs from the previous prepare, so the marker can disappear for no other
    // reason.
    znt::test::prepare(p, 44100.0);
    p.readFilterCurve(0, c);
    EXPECT_NE(c[5], marker);

    // The copy is the cached curve; a bad slot gives an empty result.
    p.readFilterCurve(1, c);
    const auto& cached = p.displayAnalyser().curves[1];
    EXPECT_EQ(c, std::vector<float>(cached.begin(), cached.end()));
    // The vector still holds slot 1's curve here, so an empty result shows that old contents are
    // removed, not left in place.
    p.readFilterCurve(2, c);
    EXPECT_TRUE(c.empty());
}
