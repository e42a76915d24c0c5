// The effect unit measured from outside: echo positions and gains of the delays, the swept
// delays of the modulation effects, clearing on a type change, and the bounded loops.
#include "DSP/FxUnit.h"
#include "EffectMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace znt
{
namespace
{
using test::Echo;
using test::measureEcho;
using test::noise;

constexpr double kSampleRate = 48000.0;
constexpr double kTwoPi = test::kTwoPi;

struct Stereo
{
    std::vector<float> left, right;
};

FxUnit makeUnit(int type, float feedback, float tone, float timeMs, double sampleRate = kSampleRate)
{
    FxUnit unit;
    unit.prepare(sampleRate);
    unit.setBlockParams(type, feedback, tone, timeMs);
    return unit;
}

// Runs the inputs through compute() at a constant time; the outputs start at 0 each sample,
// as the processor zeroes them.
Stereo render(FxUnit& unit, const std::vector<float>& inL, const std::vector<float>& inR, float timeMs)
{
    Stereo out;
    for (std::size_t n = 0; n < inL.size(); ++n)
    {
        float l = 0.0f, r = 0.0f;
        unit.compute(inL[n], inR[n], timeMs, l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

std::vector<float> impulse(int length, float amplitude = 1.0f, int at = 0)
{
    std::vector<float> x(static_cast<std::size_t>(length), 0.0f);
    x[static_cast<std::size_t>(at)] = amplitude;
    return x;
}

std::vector<float> silence(int length)
{
    return std::vector<float>(static_cast<std::size_t>(length), 0.0f);
}

TEST(FxUnit, PrepareSizesTheLinesForFourPointTwoSeconds)
{
    const std::pair<double, std::size_t> cases[]{
        {22050.0, 131072u}, {44100.0, 262144u}, {48000.0, 262144u}, {96000.0, 524288u}};
    for (const auto& [rate, size] : cases)
    {
        FxUnit unit;
        unit.prepare(rate);
        EXPECT_EQ(unit.lines[0].buffer.size(), size) << rate;
        EXPECT_EQ(unit.lines[1].buffer.size(), size) << rate;
        EXPECT_EQ(unit.lastType, -1);
    }
}

// Feedback tone filter from 400 Hz at tone 0 up 5.6 octaves, limited to 0.45·fs.
TEST(FxUnit, ToneCoefficientFollowsTheToneControl)
{
    struct Case
    {
        double rate;
        float tone;
        float coef;
    };
    const Case cases[]{{48000.0, 0.0f, 0.05101271f}, {48000.0, 0.5f, 0.30556406f},
                       {48000.0, 1.0f, 0.92110264f}, {44100.0, 0.0f, 0.05539681f},
                       {44100.0, 1.0f, 0.93697341f}, {32000.0, 1.0f, 0.94083549f}};
    for (const auto& c : cases)
    {
        const FxUnit unit = makeUnit(FxType::StereoDelay, 0.4f, c.tone, 300.0f, c.rate);
        EXPECT_NEAR(unit.toneCoef, c.coef, 2e-6f) << c.rate << " Hz, tone " << c.tone;
        EXPECT_NEAR(unit.lowCutCoef, 1.0 - std::exp(-kTwoPi * 120.0 / c.rate), 1e-6);
    }
}

TEST(FxUnit, StereoDelayWithoutFeedbackDelaysByTheTime)
{
    struct Case
    {
        double rate;
        float timeMs;
        int delay;
    };
    const Case cases[]{
        {48000.0, 1.0f, 48}, {44100.0, 10.0f, 441}, {48000.0, 250.0f, 12000}, {48000.0, 0.01f, 1}};
    const auto inL = noise(20000, 1u);
    const auto inR = noise(20000, 2u);
    for (const auto& c : cases)
    {
        FxUnit unit = makeUnit(FxType::StereoDelay, 0.0f, 0.6f, c.timeMs, c.rate);
        const Stereo out = render(unit, inL, inR, c.timeMs);
        for (std::size_t n = 0; n < inL.size(); ++n)
        {
            const bool echoed = n >= static_cast<std::size_t>(c.delay);
            const float expectL = echoed ? inL[n - static_cast<std::size_t>(c.delay)] : 0.0f;
            const float expectR = echoed ? inR[n - static_cast<std::size_t>(c.delay)] : 0.0f;
            ASSERT_NEAR(out.left[n], expectL, 1e-4f) << c.timeMs << " ms, sample " << n;
            ASSERT_NEAR(out.right[n], expectR, 1e-4f) << c.timeMs << " ms, sample " << n;
        }
    }
}

struct ExpectedEcho
{
    int channel; // 0 left, 1 right
    double delay;
    double area; // 0: nothing there
    double centreTolerance;
};

struct EchoCase
{
    std::string name;
    int type;
    float feedback;
    float tone;
    float timeMs;
    float inL, inR; // impulse on each input
    std::vector<ExpectedEcho> echoes;
};

// Echoes of a unit impulse: where each lands and its gain (the window sum, which the
// DC-unity tone filter does not change).
TEST(FxUnit, EchoesLandWhereEachDelayTypePutsThem)
{
    const EchoCase cases[]{
        {"stereo delay: fb per pass",
         FxType::StereoDelay,
         0.5f,
         1.0f,
         100.0f,
         1.0f,
         0.0f,
         {{0, 4800, 1.0, 0.01}, {0, 9600, 0.5, 0.2}, {0, 14400, 0.25, 0.3}, {1, 4800, 0.0, 0}}},
        {"ping-pong: right input, first echo on the left",
         FxType::PingPong,
         0.5f,
         1.0f,
         100.0f,
         0.0f,
         1.0f,
         {{0, 4800, 0.5, 0.01},
          {1, 4800, 0.0, 0},
          {1, 9600, 0.25, 0.2},
          {0, 9600, 0.0, 0},
          {0, 14400, 0.125, 0.3}}},
        {"cross delay: right tap at 1.5 D, 70/30 feedback",
         FxType::CrossDelay,
         0.5f,
         1.0f,
         100.0f,
         1.0f,
         0.0f,
         {{0, 4800, 1.0, 0.01}, {1, 7200, 0.0, 0}, {0, 9600, 0.35, 0.2}, {1, 12000, 0.15, 0.2}}},
        {"cross delay: right input",
         FxType::CrossDelay,
         0.0f,
         1.0f,
         100.0f,
         0.0f,
         1.0f,
         {{1, 7200, 1.0, 0.01}, {0, 4800, 0.0, 0}}},
        {"multi-tap: left taps 0.45, 0.7, 1",
         FxType::MultiTap,
         0.0f,
         1.0f,
         90.0f,
         1.0f,
         0.0f,
         {{0, 1440, 0.45, 0.01}, {0, 2880, 0.7, 0.01}, {0, 4320, 1.0, 0.01}, {1, 2880, 0.0, 0}}},
        {"multi-tap: right taps mirrored",
         FxType::MultiTap,
         0.0f,
         1.0f,
         90.0f,
         0.0f,
         1.0f,
         {{1, 1440, 0.7, 0.01}, {1, 2880, 0.45, 0.01}, {1, 4320, 1.0, 0.01}}},
        {"multi-tap: only the full tap feeds back",
         FxType::MultiTap,
         0.5f,
         1.0f,
         90.0f,
         1.0f,
         0.0f,
         {{0, 4320 + 1440, 0.5 * 0.45, 0.2}, {0, 4320 + 2880, 0.5 * 0.7, 0.2}, {0, 8640, 0.5, 0.2}}},
        {"slapback: 100 ms at 1000 ms, right 1.07 times, 0.4 fb",
         FxType::Slapback,
         0.5f,
         1.0f,
         1000.0f,
         1.0f,
         1.0f,
         {{0, 4800, 1.0, 0.01}, {1, 5136, 1.0, 0.01}, {0, 9600, 0.2, 0.2}}},
        {"slapback: 160 ms at 4000 ms",
         FxType::Slapback,
         0.0f,
         1.0f,
         4000.0f,
         1.0f,
         1.0f,
         {{0, 7680, 1.0, 0.01}, {1, 8217.6, 1.0, 0.01}}},
        {"chorus feedback 0.7",
         FxType::Chorus,
         1.0f,
         0.0f,
         1.0f,
         1.0f,
         0.0f,
         {{0, 588, 1.0, 0.1}, {0, 1176, 0.7, 0.5}}},
        {"flanger feedback 0.92",
         FxType::Flanger,
         1.0f,
         1.0f,
         1.0f,
         1.0f,
         0.0f,
         {{0, 108, 1.0, 0.1}, {0, 216, 0.92, 0.5}}},
        {"doubler: crossed inputs, feedback 0.3",
         FxType::Doubler,
         1.0f,
         0.0f,
         1.0f,
         0.0f,
         1.0f,
         {{0, 864, 1.0, 0.1}, {0, 1728, 0.3, 0.5}, {1, 1296, 0.0, 0}}},
    };
    for (const auto& c : cases)
    {
        FxUnit unit = makeUnit(c.type, c.feedback, c.tone, c.timeMs);
        const int length = 16000;
        const Stereo out = render(unit, impulse(length, c.inL), impulse(length, c.inR), c.timeMs);
        // A moving tap reads the two samples of an echo at slightly different delays, which
        // changes its sum by the sweep's slope (Doppler): below 1e-3 here.
        const double areaTolerance = c.type >= FxType::Chorus ? 2e-3 : 1e-4;
        for (const auto& e : c.echoes)
        {
            const auto& y = e.channel == 0 ? out.left : out.right;
            const int centre = static_cast<int>(e.delay);
            const Echo echo = measureEcho(y, centre - 3, centre + 12);
            EXPECT_NEAR(echo.area, e.area, areaTolerance) << c.name << ": echo at " << e.delay;
            if (e.area != 0.0)
            {
                EXPECT_NEAR(echo.centre, e.delay, e.centreTolerance) << c.name << ": echo at " << e.delay;
            }
        }
    }
}

// The second echo of an impulse is the first one after a pass through the feedback path, so
// its waveform is the impulse response of that path: fb times the tone low-pass (Stereo),
// at 0.35 times the coefficient and quantised to 1/128 (Lo-Fi), and 1.1·fb times the low-pass
// at half the coefficient followed by the 120 Hz high-pass (Dub; small, so the clipper is
// linear). The expected responses run the one-pole recurrences in double precision.
TEST(FxUnit, SecondEchoIsTheFeedbackFilterResponse)
{
    constexpr float kTimeMs = 100.0f; // exactly 4800 samples
    constexpr std::size_t kDelay = 4800;
    constexpr float kFeedback = 0.5f;
    constexpr float kTone = 0.5f;
    const double c = 1.0 - std::exp(-kTwoPi * 400.0 * std::exp2(5.6 * kTone) / kSampleRate);
    const double lowCut = 1.0 - std::exp(-kTwoPi * 120.0 / kSampleRate);
    struct Case
    {
        std::string name;
        int type;
        float amplitude;
        double toneScale, gain;
        bool highPass;
        double tolerance;
    };
    const Case cases[]{{"stereo", FxType::StereoDelay, 1.0f, 1.0, 1.0, false, 1e-6},
                       {"lo-fi", FxType::LoFiDelay, 1.0f, 0.35, 1.0, false, 1.0 / 256.0 + 1e-6},
                       {"dub", FxType::DubDelay, 1e-3f, 0.5, 1.1, true, 1e-8}};
    for (const auto& cs : cases)
    {
        FxUnit unit = makeUnit(cs.type, kFeedback, kTone, kTimeMs);
        const Stereo out = render(unit, impulse(10000, cs.amplitude), silence(10000), kTimeMs);
        double tone = 0.0, low = 0.0;
        for (std::size_t k = 0; k < 200; ++k)
        {
            const double x = k == 0 ? 1.0 : 0.0;
            tone += (x - tone) * cs.toneScale * c;
            low += (tone - low) * lowCut;
            const double expected = cs.amplitude * cs.gain * kFeedback * (cs.highPass ? tone - low : tone);
            ASSERT_NEAR(out.left[2 * kDelay + k], expected, cs.tolerance) << cs.name << ", sample " << k;
        }
    }
}

// Delay of a swept tap when an impulse written at sample 0 comes out: the tap reads
// base + f(phase) with the phase advanced once per sample from `phase0`, so the echo lands
// at the d that solves d = base + f(phase0 + (d + 1)·rate/fs).
template <typename Sweep>
double sweptArrival(double phase0, double rateHz, Sweep&& delayAtPhase)
{
    double d = delayAtPhase(phase0);
    for (int i = 0; i < 4; ++i)
        d = delayAtPhase(phase0 + (d + 1.0) * rateHz / kSampleRate);
    return d;
}

// At an effect time of 1 ms the shared LFO runs at 0.05 Hz, so each echo shows the delay
// of its tap at one phase.
TEST(FxUnit, ModulationEffectsReadTheirSweptDelays)
{
    constexpr double ms = kSampleRate / 1000.0;
    constexpr double rate = 0.05;
    struct Case
    {
        std::string name;
        int type;
        float tone;
        double phase0;
        float inL, inR;
        std::vector<std::pair<int, double>> echoes; // channel, delay
    };
    auto oneSided = [](double base, double depth, double offset)
    {
        return [=](double phase)
        {
            return base + depth * (1.0 + std::sin(kTwoPi * (phase + offset))) / 2.0;
        };
    };
    std::vector<Case> cases;
    {
        const double base = 12 * ms, depth = 0.5 * ms;
        cases.push_back({"chorus",
                         FxType::Chorus,
                         0.0f,
                         0.0,
                         1.0f,
                         1.0f,
                         {{0, sweptArrival(0.0, rate, oneSided(base, depth, 0.0))},
                          {1, sweptArrival(0.0, rate, oneSided(base, depth, 0.25))}}});
    }
    {
        const double base = 0.4 * ms, depth = 3.7 * ms;
        cases.push_back({"flanger",
                         FxType::Flanger,
                         1.0f,
                         0.6,
                         1.0f,
                         1.0f,
                         {{0, sweptArrival(0.6, rate, oneSided(base, depth, 0.0))},
                          {1, sweptArrival(0.6, rate, oneSided(base, depth, 0.15))}}});
    }
    {
        const double base = 10 * ms, depth = 2.8 * ms;
        Case c{"ensemble", FxType::Ensemble, 1.0f, 0.1, 1.0f, 1.0f, {}};
        for (int k = 0; k < 3; ++k)
        {
            c.echoes.push_back({0, sweptArrival(0.1, rate, oneSided(base, depth, k / 3.0))});
            c.echoes.push_back({1, sweptArrival(0.1, rate, oneSided(base, depth, k / 3.0 + 1.0 / 6.0))});
        }
        cases.push_back(c);
    }
    {
        const double depth = 0.6 * ms; // tone 0.5
        cases.push_back(
            {"doubler",
             FxType::Doubler,
             0.5f,
             0.3,
             1.0f,
             1.0f,
             {{0, sweptArrival(0.3, rate, [=](double p) { return 18 * ms + depth * std::sin(kTwoPi * p); })},
              {1,
               sweptArrival(0.3, rate, [=](double p) { return 27 * ms + depth * std::cos(kTwoPi * p); })}}});
    }

    for (const auto& c : cases)
    {
        FxUnit unit = makeUnit(c.type, 0.0f, c.tone, 1.0f);
        unit.lfoPhase = static_cast<float>(c.phase0);
        const Stereo out = render(unit, impulse(2000, c.inL), impulse(2000, c.inR), 1.0f);
        const double gain = c.type == FxType::Ensemble ? 0.45 : 1.0;
        for (const auto& [channel, delay] : c.echoes)
        {
            const int at = static_cast<int>(delay);
            const Echo echo = measureEcho(channel == 0 ? out.left : out.right, at - 1, at + 2);
            EXPECT_NEAR(echo.centre, delay, 0.02) << c.name << " channel " << channel;
            EXPECT_NEAR(echo.area, gain, 1e-3 * gain) << c.name << " channel " << channel; // Doppler
        }
    }
}

TEST(FxUnit, DoublerMovesALeftOnlyInputToTheRightAfterAbout27Milliseconds)
{
    FxUnit unit = makeUnit(FxType::Doubler, 0.8f, 0.5f, 375.0f);
    const auto in = noise(9600, 3u);
    const Stereo out = render(unit, in, silence(9600), 375.0f);
    EXPECT_EQ(test::peakAbs(out.left), 0.0);
    EXPECT_EQ(test::peakAbs(out.right, 0, 1296 - 29), 0.0); // 27 ms minus the 0.6 ms sweep
    EXPECT_GT(test::rms(out.right, 1400, 9600), 0.4);
}

TEST(FxUnit, SlapbackIgnoresTheTimeBeyondTwoSeconds)
{
    const auto inL = noise(12000, 4u);
    const auto inR = noise(12000, 5u);
    FxUnit a = makeUnit(FxType::Slapback, 0.7f, 0.5f, 2000.0f);
    FxUnit b = makeUnit(FxType::Slapback, 0.7f, 0.5f, 4000.0f);
    const Stereo outA = render(a, inL, inR, 2000.0f);
    const Stereo outB = render(b, inL, inR, 4000.0f);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
    EXPECT_GT(test::rms(outA.left, 7680, 12000), 0.3);
}

// 250 ms at 48 kHz is exactly 12000 samples, so the echo is the stored sample itself.
TEST(FxUnit, LoFiDelayWritesItsInputQuantisedToOneOver128)
{
    FxUnit unit = makeUnit(FxType::LoFiDelay, 0.0f, 0.5f, 250.0f);
    const auto in = noise(14000, 6u);
    const Stereo out = render(unit, in, in, 250.0f);
    for (std::size_t n = 12000; n < in.size(); ++n)
    {
        const float y = out.left[n];
        ASSERT_EQ(128.0f * y, std::round(128.0f * y)) << n;
        ASSERT_LE(std::abs(y - in[n - 12000]), 1.0f / 256.0f) << n;
    }
}

// Tape Delay: the left tap sits at D·(1 + 0.0035·sin wow) + 0.2 ms·sin flutter, the right at
// 1.003 times that, and the line input passes the clipper.
TEST(FxUnit, TapeDelayWandersWithWowAndFlutter)
{
    constexpr float kTimeMs = 100.0f;
    constexpr int kLength = 60000;
    const int starts[]{0, 20000, 41000};
    std::vector<float> in(kLength, 0.0f);
    for (const int s : starts)
        in[static_cast<std::size_t>(s)] = 0.5f;
    FxUnit unit = makeUnit(FxType::TapeDelay, 0.0f, 0.5f, kTimeMs);
    const Stereo out = render(unit, in, in, kTimeMs);

    const double fs = kSampleRate;
    auto tapeDelay = [fs](double n) // the left delay read at sample n
    {
        const double wow = std::sin(kTwoPi * (n + 1.0) * 0.55 / fs);
        const double flutter = std::sin(kTwoPi * (n + 1.0) * 6.3 / fs);
        return 4800.0 * (1.0 + 0.0035 * wow) + 0.0002 * fs * flutter;
    };
    for (const int s : starts)
        for (const double ratio : {1.0, 1.003})
        {
            double d = 4800.0 * ratio;
            for (int i = 0; i < 4; ++i)
                d = ratio * tapeDelay(s + d);
            const int at = s + static_cast<int>(d);
            const Echo echo = measureEcho(ratio == 1.0 ? out.left : out.right, at - 1, at + 2);
            EXPECT_NEAR(echo.centre - s, d, 0.1) << "impulse at " << s << ", ratio " << ratio;
            // fastTanh(0.5), changed by at most the flutter's slope of 0.008 samples per sample
            EXPECT_NEAR(echo.area, 0.46581197, 0.01 * 0.46581197);
        }
}

// Tape (loop gain up to 1.02) and Dub (1.1) at full feedback keep repeating, held by the
// clipper in the loop; Dub's loop is band-limited, so no DC builds up.
TEST(FxUnit, TapeAndDubAtFullFeedbackStayBounded)
{
    for (const int type : {FxType::TapeDelay, FxType::DubDelay})
    {
        FxUnit unit = makeUnit(type, 1.0f, 1.0f, 180.0f);
        auto burst = noise(4800, 8u);
        for (auto& v : burst)
            v *= 2.0f;
        burst.resize(48000 * 30, 0.0f);
        const Stereo out = render(unit, burst, burst, 180.0f);
        EXPECT_LE(test::peakAbs(out.left), 1.0 + 1e-6) << type;
        EXPECT_LE(test::peakAbs(out.right), 1.0 + 1e-6) << type;
        const std::size_t lastSecond = out.left.size() - 48000;
        const double tail = test::rms(out.left, lastSecond, out.left.size());
        EXPECT_GT(tail, 0.05) << type << ": still repeating after 30 s";
        if (type == FxType::DubDelay)
        {
            double mean = 0.0;
            for (std::size_t n = lastSecond; n < out.left.size(); ++n)
                mean += out.left[n];
            EXPECT_LT(std::abs(mean / 48000.0), 0.01 * tail);
        }
    }
}

// The LFO rate maps the time logarithmically: 0.05·2^(7·min(1, ln t/ln 2000)) Hz.
TEST(FxUnit, ModulationLfoRateFollowsTheTimeOnALogScale)
{
    const std::pair<float, double> cases[]{{1.0f, 0.05},          {10.0f, 0.21742989}, {375.0f, 2.19837053},
                                           {1000.0f, 4.11166485}, {2000.0f, 6.4},      {4000.0f, 6.4}};
    for (const auto& [timeMs, rateHz] : cases)
    {
        EXPECT_NEAR(FxUnit::modulationRateHz(timeMs), rateHz, 1e-5 * rateHz) << timeMs;
        for (const int type : {FxType::Chorus, FxType::Flanger, FxType::Ensemble, FxType::Doubler})
        {
            FxUnit unit = makeUnit(type, 0.3f, 0.5f, timeMs);
            constexpr int kSamples = 7000; // below one cycle even at 6.4 Hz
            render(unit, silence(kSamples), silence(kSamples), timeMs);
            EXPECT_NEAR(unit.lfoPhase, kSamples * rateHz / kSampleRate, 5e-4)
                << timeMs << " ms, type " << type;
        }
    }
}

// A type change clears both lines and the filter states at the next block: no old echo
// survives, even when the type comes straight back. Keeping the type (and changing only
// the time) keeps them.
TEST(FxUnit, TypeChangeClearsOldEchoes)
{
    struct Case
    {
        std::string name;
        int first, second;
        float secondTimeMs;
        bool echoSurvives;
    };
    const Case cases[]{{"stereo to ping-pong and back", FxType::PingPong, FxType::StereoDelay, 100.0f, false},
                       {"stereo to chorus and back", FxType::Chorus, FxType::StereoDelay, 100.0f, false},
                       {"stereo to room and back", FxType::Room, FxType::StereoDelay, 100.0f, false},
                       {"same type, other time", FxType::StereoDelay, FxType::StereoDelay, 120.0f, true}};
    for (const auto& c : cases)
    {
        FxUnit unit = makeUnit(FxType::StereoDelay, 0.5f, 0.5f, 100.0f);
        render(unit, impulse(480, 1.0f, 0), impulse(480, 1.0f, 0), 100.0f); // 10 ms: before the echo
        unit.setBlockParams(c.first, 0.5f, 0.5f, 100.0f);
        render(unit, silence(480), silence(480), 100.0f);
        unit.setBlockParams(FxType::StereoDelay, 0.5f, 0.5f, c.secondTimeMs);
        const Stereo out = render(unit, silence(20000), silence(20000), c.secondTimeMs);
        const double peak = std::max(test::peakAbs(out.left), test::peakAbs(out.right));
        if (c.echoSurvives)
            EXPECT_GT(peak, 0.5) << c.name;
        else
            EXPECT_EQ(peak, 0.0) << c.name;
    }
}

TEST(FxUnit, OffAndUnknownTypesLeaveTheOutputsUntouched)
{
    for (const int type : {static_cast<int>(FxType::Off), 20, -3})
    {
        FxUnit unit = makeUnit(type, 0.5f, 0.5f, 100.0f);
        float l = 0.25f, r = -0.5f;
        unit.compute(1.0f, 1.0f, 100.0f, l, r);
        EXPECT_EQ(l, 0.25f) << type;
        EXPECT_EQ(r, -0.5f) << type;
    }
}
} // namespace
} // namespace znt
