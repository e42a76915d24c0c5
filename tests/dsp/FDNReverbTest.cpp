// The reverb: buffer sizes, the configuration a type and the FX controls produce, the
// Hadamard butterfly against the plain matrix, the measured decay time, the mid/side entry,
// clearing on a type change and stability at the longest decay.
#include "DSP/FDNReverb.h"
#include "DSP/FxUnit.h"
#include "EffectMeasure.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace znt
{
namespace
{
using test::noise;

constexpr double kSampleRate = 48000.0;

TEST(FDNReverb, PrepareSizesEveryBufferForTheRate)
{
    struct Case
    {
        double rate;
        std::size_t line, diffuser, preDelay;
    };
    const Case cases[]{{22050.0, 8192u, 512u, 8192u},
                       {44100.0, 16384u, 1024u, 16384u},
                       {48000.0, 16384u, 1024u, 16384u},
                       {96000.0, 32768u, 2048u, 32768u}};
    for (const auto& c : cases)
    {
        FDNReverb reverb;
        reverb.prepare(c.rate);
        for (const auto& line : reverb.lines)
            EXPECT_EQ(line.buffer.size(), c.line) << c.rate;
        for (const auto& line : reverb.diffusers)
            EXPECT_EQ(line.buffer.size(), c.diffuser) << c.rate;
        EXPECT_EQ(reverb.preDelayLine.buffer.size(), c.preDelay) << c.rate;
    }
}

// Room at 48 kHz with Feedback 0.4: T60 = 1.5·(0.25 + 1.75·0.4) = 1.425 s = 68400 samples.
TEST(FDNReverb, RoomConfigurationFromTheEffectControls)
{
    FxUnit unit;
    unit.prepare(kSampleRate);
    unit.setBlockParams(FxType::Room, 0.4f, 0.0f, 375.0f);
    const FDNReverb& r = unit.reverb;

    EXPECT_NEAR(r.lengths[0], 1141.2f, 1e-3f); // 31.7 ms · 0.75 · 48
    EXPECT_NEAR(r.gains[0], 0.891143f, 1e-5f);
    for (std::size_t i = 0; i < r.lengths.size(); ++i)
    {
        EXPECT_NEAR(r.lengths[i], FDNReverb::kLineMs[i] * 0.75 * 48.0, 1e-3) << i;
        // Every line loses 60 dB over the same T60: −3·length/log10(gain).
        EXPECT_NEAR(-3.0 * r.lengths[i] / std::log10(r.gains[i]), 68400.0, 1.0) << i;
    }
    EXPECT_NEAR(r.apLengths[0], 200.34f, 1e-3f); // 4.77 ms · (0.5 + 0.5·0.75) · 48
    EXPECT_NEAR(r.apLengths[7], 1.91 * 0.875 * 48.0, 1e-3);
    EXPECT_EQ(r.diffusion, 0.7f);
    EXPECT_NEAR(r.preDelay, 1800.0f, 1e-3f);   // a tenth of 375 ms
    EXPECT_NEAR(r.dampCoef, 0.178275f, 1e-5f); // 1.5 kHz at tone 0

    unit.setBlockParams(FxType::Room, 0.4f, 1.0f, 375.0f);
    EXPECT_NEAR(unit.reverb.dampCoef, 0.922056f, 1e-5f); // 19.5 kHz at tone 1
}

TEST(FDNReverb, DecayTimeAndPreDelayLimits)
{
    struct Case
    {
        std::string name;
        int type;
        float feedback;
        float timeMs;
        double t60Samples;
        float preDelay;
        double firstAllpass; // 4.77 ms · (0.5 + 0.5·min(1.5, size))
    };
    const Case cases[]{
        {"ambience, feedback 0", FxType::Ambience, 0.0f, 1.0f, 0.125 * 48000, 4.8f, 4.77 * 0.675 * 48},
        {"cathedral, feedback 1", FxType::Cathedral, 1.0f, 4000.0f, 18.0 * 48000, 16381.0f, 4.77 * 1.25 * 48},
        {"plate", FxType::Plate, 0.6f, 2000.0f, 2.5 * 1.3 * 48000, 9600.0f, 4.77 * 0.775 * 48},
        {"large hall, shortest time", FxType::LargeHall, 0.2f, 0.5f, 5.0 * 0.6 * 48000, 2.4f,
         4.77 * 1.25 * 48}};
    for (const auto& c : cases)
    {
        FxUnit unit;
        unit.prepare(kSampleRate);
        unit.setBlockParams(c.type, c.feedback, 0.5f, c.timeMs);
        const FDNReverb& r = unit.reverb;
        for (std::size_t i = 0; i < r.gains.size(); ++i)
        {
            EXPECT_LT(r.gains[i], 1.0f);
            EXPECT_NEAR(-3.0 * r.lengths[i] / std::log10(r.gains[i]), c.t60Samples, 1e-5 * c.t60Samples)
                << c.name << " line " << i;
        }
        EXPECT_NEAR(r.preDelay, c.preDelay, 1e-3f) << c.name;
        EXPECT_NEAR(r.apLengths[0], c.firstAllpass, 1e-3) << c.name;
    }
}

TEST(FDNReverb, ButterflyEqualsTheNormalisedHadamardMatrix)
{
    const auto values = noise(8 * 64, 99u);
    for (std::size_t v = 0; v < 64; ++v)
    {
        std::array<float, FDNReverb::kNumLines> x{};
        for (std::size_t j = 0; j < x.size(); ++j)
            x[j] = 3.0f * values[8 * v + j];

        std::array<float, FDNReverb::kNumLines> plain{};
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            float sum = 0.0f;
            for (std::size_t j = 0; j < x.size(); ++j)
                sum += (std::popcount(i & j) % 2 == 0 ? 1.0f : -1.0f) * x[j];
            plain[i] = 0.353553385f * sum;
        }

        auto fast = x;
        FDNReverb::hadamard(fast);
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(fast[i], plain[i], 4e-6f) << "vector " << v << " row " << i;

        // Orthogonal and symmetric: applying it twice gives the input back.
        FDNReverb::hadamard(fast);
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(fast[i], x[i], 4e-6f) << "vector " << v << " row " << i;
    }
}

// The network written the plain way: every tap through DelayLine::read at its delay and the
// feedback as the full 8×8 matrix product. It takes its configuration from a configured
// reverb, so the comparison below checks only how the reverb computes, not what it is set to.
struct PlainReverb
{
    const FDNReverb& config;
    std::array<DelayLine, 8> lines, diffusers;
    DelayLine preDelayLine;
    std::array<float, 8> damp{};
    float lfoPhase = 0.0f;

    explicit PlainReverb(const FDNReverb& configured)
        : config(configured)
    {
        for (std::size_t i = 0; i < 8; ++i)
        {
            lines[i].prepare(static_cast<int>(configured.lines[i].buffer.size()));
            diffusers[i].prepare(static_cast<int>(configured.diffusers[i].buffer.size()));
        }
        preDelayLine.prepare(static_cast<int>(configured.preDelayLine.buffer.size()));
    }

    void process(float inL, float inR, float& outL, float& outR)
    {
        const float mid = preDelayLine.read(config.preDelay);
        preDelayLine.write((inL + inR) / 2.0f);
        const float side = (inL - inR) * 0.25f;
        float e[2] = {mid + side, mid - side};
        for (std::size_t chain = 0; chain < 2; ++chain)
            for (std::size_t k = 4 * chain; k < 4 * chain + 4; ++k)
            {
                const float y = diffusers[k].read(config.apLengths[k]);
                const float v = config.diffusion * y + e[chain];
                diffusers[k].write(v);
                e[chain] = y - config.diffusion * v;
            }
        lfoPhase += 0.7f / config.sampleRate;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float twoPi = 2.0f * 3.14159274f;
        std::array<float, 8> a{};
        for (std::size_t i = 0; i < 8; ++i)
        {
            float delay = config.lengths[i];
            if (i == 0)
                delay += 0.0006f * config.sampleRate * std::sin(twoPi * lfoPhase);
            if (i == 5)
                delay += 0.0005f * config.sampleRate * std::cos(twoPi * 1.3f * lfoPhase);
            damp[i] += (lines[i].read(delay) - damp[i]) * config.dampCoef;
            a[i] = config.gains[i] * damp[i];
        }
        outL = 0.4f * (a[0] + a[2] + a[4] + a[6]);
        outR = 0.4f * (a[1] + a[3] + a[5] + a[7]);
        for (std::size_t i = 0; i < 8; ++i)
        {
            float sum = 0.0f;
            for (std::size_t j = 0; j < 8; ++j)
                sum += (std::popcount(i & j) % 2 == 0 ? 1.0f : -1.0f) * a[j];
            lines[i].write(0.353553385f * sum + 0.5f * e[i % 2]);
        }
    }
};

// The reverb reads its fixed taps from positions worked out once per block and runs the
// feedback matrix as a butterfly; both must leave the output as the plain form gives it,
// within float rounding, also at the longest decay where rounding differences recirculate,
// and after a prepare for another rate that changes the read limits.
TEST(FDNReverb, MatchesThePlainFormWithinRounding)
{
    struct Case
    {
        std::string name;
        int character; // index into kCharacters
        float feedback, tone, timeMs;
        double configuredRate, preparedRate;
    };
    const Case cases[]{
        {"room", 2, 0.4f, 0.6f, 375.0f, kSampleRate, kSampleRate},
        {"plate, long pre-delay", 3, 0.8f, 0.2f, 3300.0f, kSampleRate, kSampleRate},
        {"cathedral, full feedback", 6, 1.0f, 1.0f, 60.0f, kSampleRate, kSampleRate},
        {"hall, prepared again at a lower rate", 4, 0.5f, 0.5f, 2000.0f, 96000.0, kSampleRate}};
    const auto inL = noise(96000, 21u);
    const auto inR = noise(96000, 22u);
    for (const auto& c : cases)
    {
        FDNReverb reverb;
        reverb.prepare(c.configuredRate);
        reverb.configure(FDNReverb::kCharacters[static_cast<std::size_t>(c.character)], c.feedback, c.tone,
                         c.timeMs);
        if (c.preparedRate != c.configuredRate)
            reverb.prepare(c.preparedRate);
        PlainReverb plain(reverb);
        double worst = 0.0, energy = 0.0;
        for (std::size_t n = 0; n < inL.size(); ++n)
        {
            float l = 0.0f, r = 0.0f, pl = 0.0f, pr = 0.0f;
            reverb.process(inL[n], inR[n], l, r);
            plain.process(inL[n], inR[n], pl, pr);
            worst = std::max(
                {worst, std::abs(static_cast<double>(l) - pl), std::abs(static_cast<double>(r) - pr)});
            energy += static_cast<double>(pl) * pl;
        }
        const double level = std::sqrt(energy / static_cast<double>(inL.size()));
        EXPECT_GT(level, 0.05) << c.name;
        EXPECT_LT(worst, 1e-5 * level) << c.name;
    }
}

struct Response
{
    std::vector<float> left, right;
};

Response impulseResponse(int type, float feedback, float tone, float timeMs, float inL, float inR, int length)
{
    FxUnit unit;
    unit.prepare(kSampleRate);
    unit.setBlockParams(type, feedback, tone, timeMs);
    Response out;
    for (int n = 0; n < length; ++n)
    {
        float l = 0.0f, r = 0.0f;
        unit.compute(n == 0 ? inL : 0.0f, n == 0 ? inR : 0.0f, timeMs, l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// Schroeder's energy decay of the rendered tail against the configured T60. Tone 1 keeps
// the damping corner at 19.5 kHz, so the broadband decay follows the line gains.
TEST(FDNReverb, MeasuredDecayTimeMatchesTheConfiguredOne)
{
    struct Case
    {
        std::string name;
        int type;
        float feedback;
        double t60Seconds;
    };
    const Case cases[]{{"room", FxType::Room, 0.4f, 1.425}, {"hall", FxType::Hall, 0.2f, 3.0 * 0.6}};
    for (const auto& c : cases)
    {
        const int length = static_cast<int>(1.2 * c.t60Seconds * kSampleRate);
        const Response ir = impulseResponse(c.type, c.feedback, 1.0f, 20.0f, 1.0f, 1.0f, length);
        for (const auto* y : {&ir.left, &ir.right})
        {
            const double t60 = test::energyDecayT60(*y, kSampleRate, -5.0, -35.0);
            EXPECT_NEAR(t60, c.t60Seconds, 0.15 * c.t60Seconds) << c.name;
        }
    }
}

// The side, (L − R)/4, enters both diffusers at once, with opposite signs; only the mid
// waits for the pre-delay. So before the pre-delay has passed, a mono input gives nothing,
// and left-only and right-only inputs give outputs of opposite sign.
TEST(FDNReverb, SideEntersAtOnceAndMidAfterThePreDelay)
{
    constexpr float kTimeMs = 2000.0f; // pre-delay 200 ms
    constexpr int kPreDelay = 9600;
    constexpr int kLength = 3 * kPreDelay;
    const Response mono = impulseResponse(FxType::Hall, 0.5f, 0.5f, kTimeMs, 1.0f, 1.0f, kLength);
    const Response left = impulseResponse(FxType::Hall, 0.5f, 0.5f, kTimeMs, 1.0f, 0.0f, kLength);
    const Response right = impulseResponse(FxType::Hall, 0.5f, 0.5f, kTimeMs, 0.0f, 1.0f, kLength);

    EXPECT_EQ(test::peakAbs(mono.left, 0, kPreDelay), 0.0);
    EXPECT_EQ(test::peakAbs(mono.right, 0, kPreDelay), 0.0);
    EXPECT_GT(test::peakAbs(mono.left, kPreDelay, kLength), 0.01);
    EXPECT_GT(test::peakAbs(left.left, 0, kPreDelay), 1e-3);
    EXPECT_GT(test::peakAbs(left.right, 0, kPreDelay), 1e-3);
    for (std::size_t n = 0; n < static_cast<std::size_t>(kPreDelay); ++n)
    {
        ASSERT_EQ(left.left[n], -right.left[n]) << n;
        ASSERT_EQ(left.right[n], -right.right[n]) << n;
    }
    // The network is linear: the two one-sided responses add up to the mono one.
    for (std::size_t n = 0; n < static_cast<std::size_t>(kLength); ++n)
    {
        ASSERT_NEAR(left.left[n] + right.left[n], mono.left[n], 1e-6f) << n;
        ASSERT_NEAR(left.right[n] + right.right[n], mono.right[n], 1e-6f) << n;
    }
}

// The first arrival of each line, before anything the diffusers spread (their shortest stage
// is 73 samples in Room) comes out. An impulse leaves each 4-stage all-pass chain first as
// c⁴·u (c = 0.7), enters the even lines as 0.5·e1 and the odd ones as 0.5·e2, and comes out
// as 0.4·gain·(that), even lines on the left, odd on the right. e1 = mid + side and
// e2 = mid − side with side = (L − R)/4 at once and mid = (L + R)/2 after the pre-delay.
TEST(FDNReverb, FirstArrivalsShowTheEntryGainsAndThePreDelayedMid)
{
    constexpr float kTimeMs = 5.0f; // pre-delay 0.5 ms = 24 samples
    constexpr double kPreDelay = 24.0;
    constexpr double kDiffused = 0.7 * 0.7 * 0.7 * 0.7;
    FxUnit unit;
    unit.prepare(kSampleRate);
    unit.setBlockParams(FxType::Room, 0.4f, 1.0f, kTimeMs);
    const auto gains = unit.reverb.gains;
    const double dampDelay = (1.0 - unit.reverb.dampCoef) / unit.reverb.dampCoef;
    const double line1 = unit.reverb.lengths[1];
    // Line 0 sweeps by ±0.6 ms with sin(2π·0.7 Hz·t); early on it is still close to its length.
    auto line0Arrival = [&](double extraDelay)
    {
        double d = unit.reverb.lengths[0];
        for (int i = 0; i < 4; ++i)
            d = unit.reverb.lengths[0] +
                0.0006 * kSampleRate * std::sin(test::kTwoPi * (d + extraDelay + 1.0) * 0.7 / kSampleRate);
        return d + extraDelay;
    };

    struct Case
    {
        float inL, inR;
        double sideFactor, midFactor; // of the left output; the right output sees −side
    };
    const Case cases[]{{1.0f, 0.0f, 0.25, 0.5}, {0.0f, 1.0f, -0.25, 0.5}, {2.0f, 2.0f, 0.0, 2.0}};
    for (const auto& c : cases)
    {
        const Response ir = impulseResponse(FxType::Room, 0.4f, 1.0f, kTimeMs, c.inL, c.inR, 3000);
        struct Arrival
        {
            const std::vector<float>* y;
            double delay, area;
        };
        const double leftScale = 0.4 * 0.5 * kDiffused * gains[0];
        const double rightScale = 0.4 * 0.5 * kDiffused * gains[1];
        const Arrival arrivals[]{{&ir.left, line0Arrival(0.0), leftScale * c.sideFactor},
                                 {&ir.left, line0Arrival(kPreDelay), leftScale * c.midFactor},
                                 {&ir.right, line1, -rightScale * c.sideFactor},
                                 {&ir.right, line1 + kPreDelay, rightScale * c.midFactor}};
        for (const auto& a : arrivals)
        {
            const int at = static_cast<int>(a.delay);
            const test::Echo echo = test::measureEcho(*a.y, at - 2, at + 8);
            EXPECT_NEAR(echo.area, a.area, 5e-3 * std::abs(a.area) + 1e-9)
                << "input " << c.inL << "/" << c.inR << ", arrival at " << a.delay;
            // The damping low-pass delays the centre by its group delay at DC, (1 − c)/c.
            if (a.area != 0.0)
            {
                EXPECT_NEAR(echo.centre, a.delay + dampDelay, 0.01) << "input " << c.inL << "/" << c.inR;
            }
        }
        // Nothing before the first arrival.
        EXPECT_EQ(test::peakAbs(ir.left, 0, 1140), 0.0);
        EXPECT_EQ(test::peakAbs(ir.right, 0, static_cast<std::size_t>(line1) - 1), 0.0);
    }
}

// With diffusion 0 each all-pass stage is a plain delay, so an impulse reaches the network as
// one impulse after the chain's total length, and every line's first arrival stands alone:
// lines 0 and 5 at their swept delays (±0.6 ms sine and ±0.5 ms cosine at 1.3 times the
// 0.7 Hz phase), the others at their lengths.
TEST(FDNReverb, EveryLineArrivesAtItsOwnDelayWithoutDiffusion)
{
    FDNReverb reverb;
    reverb.prepare(kSampleRate);
    reverb.configure({0.75f, 1.5f, 0.0f}, 0.4f, 1.0f, 5.0f);
    const double dampDelay = (1.0 - reverb.dampCoef) / reverb.dampCoef;
    std::vector<float> left, right;
    for (int n = 0; n < 3300; ++n)
    {
        float l = 0.0f, r = 0.0f;
        reverb.process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        left.push_back(l);
        right.push_back(r);
    }

    const double chain = (4.77 + 3.59 + 2.73 + 1.73) * 0.875 * 48.0; // both chains: 12.82 ms
    const double entry = reverb.preDelay + chain;
    for (std::size_t i = 0; i < FDNReverb::kNumLines; ++i)
    {
        auto delayAt = [&](double n)
        {
            const double phase = (n + 1.0) * 0.7 / kSampleRate;
            if (i == 0)
                return reverb.lengths[0] + 0.0006 * kSampleRate * std::sin(test::kTwoPi * phase);
            if (i == 5)
                return reverb.lengths[5] + 0.0005 * kSampleRate * std::cos(test::kTwoPi * 1.3 * phase);
            return static_cast<double>(reverb.lengths[i]);
        };
        double arrival = entry + reverb.lengths[i];
        for (int k = 0; k < 4; ++k)
            arrival = entry + delayAt(arrival);
        const int at = static_cast<int>(arrival);
        const test::Echo echo = test::measureEcho(i % 2 == 0 ? left : right, at - 4, at + 10);
        EXPECT_NEAR(echo.centre, arrival + dampDelay, 0.02) << "line " << i;
        EXPECT_NEAR(echo.area, 0.4 * 0.5 * reverb.gains[i], 5e-3 * 0.2 * reverb.gains[i])
            << "line " << i; // Doppler on 0, 5
    }
}

TEST(FDNReverb, ResetClearsTheTailAndKeepsTheConfiguration)
{
    FxUnit unit;
    unit.prepare(kSampleRate);
    unit.setBlockParams(FxType::Plate, 0.5f, 0.5f, 100.0f);
    const auto in = noise(4800, 12u);
    float l = 0.0f, r = 0.0f;
    for (const float x : in)
        unit.compute(x, -x, 100.0f, l, r);
    const auto lengths = unit.reverb.lengths;
    const auto gains = unit.reverb.gains;

    unit.reverb.reset();
    EXPECT_EQ(unit.reverb.lengths, lengths);
    EXPECT_EQ(unit.reverb.gains, gains);
    EXPECT_EQ(unit.reverb.lfoPhase, 0.0f);
    for (int n = 0; n < 48000; ++n)
    {
        unit.compute(0.0f, 0.0f, 100.0f, l, r);
        ASSERT_EQ(l, 0.0f) << n;
        ASSERT_EQ(r, 0.0f) << n;
    }
}

// Switching the type, also between two reverbs, silences the old tail at once; a change of
// feedback, tone or time within the type keeps it.
TEST(FDNReverb, TypeChangeSilencesTheOldTailAtOnce)
{
    struct Case
    {
        std::string name;
        int from, to;
        bool tailSurvives;
    };
    const Case cases[]{{"hall to plate", FxType::Hall, FxType::Plate, false},
                       {"plate to hall", FxType::Plate, FxType::Hall, false},
                       {"cathedral to stereo delay", FxType::Cathedral, FxType::StereoDelay, false},
                       {"hall, other controls", FxType::Hall, FxType::Hall, true}};
    const auto in = noise(24000, 13u);
    for (const auto& c : cases)
    {
        FxUnit unit;
        unit.prepare(kSampleRate);
        unit.setBlockParams(c.from, 0.7f, 0.6f, 300.0f);
        float l = 0.0f, r = 0.0f;
        for (const float x : in)
            unit.compute(x, 0.5f * x, 300.0f, l, r);

        unit.setBlockParams(c.to, 0.3f, 0.2f, 200.0f);
        double peak = 0.0;
        for (int n = 0; n < 4800; ++n)
        {
            l = r = 0.0f;
            unit.compute(0.0f, 0.0f, 200.0f, l, r);
            peak = std::max({peak, std::abs(static_cast<double>(l)), std::abs(static_cast<double>(r))});
        }
        if (c.tailSurvives)
            EXPECT_GT(peak, 0.01) << c.name;
        else
            EXPECT_EQ(peak, 0.0) << c.name;
    }
}

// The longest decay (18 s) under a minute of full-scale noise settles at a steady level.
TEST(FDNReverb, CathedralAtFullFeedbackStaysBoundedOverAMinute)
{
    FxUnit unit;
    unit.prepare(kSampleRate);
    unit.setBlockParams(FxType::Cathedral, 1.0f, 1.0f, 2000.0f);
    const auto in = noise(48000, 14u);
    constexpr int kSeconds = 60;
    std::vector<double> secondRms;
    double peak = 0.0;
    for (int s = 0; s < kSeconds; ++s)
    {
        double sum = 0.0;
        for (std::size_t n = 0; n < in.size(); ++n)
        {
            float l = 0.0f, r = 0.0f;
            unit.compute(in[n], in[(n + 7919) % in.size()], 2000.0f, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            sum += static_cast<double>(l) * l + static_cast<double>(r) * r;
            peak = std::max({peak, std::abs(static_cast<double>(l)), std::abs(static_cast<double>(r))});
        }
        secondRms.push_back(std::sqrt(sum / (2.0 * in.size())));
    }
    const double settled = secondRms[30];
    for (int s = 31; s < kSeconds; ++s)
        EXPECT_NEAR(secondRms[static_cast<std::size_t>(s)], settled, 0.2 * settled) << "second " << s;
    EXPECT_LT(peak, 20.0 * settled);
}
} // namespace
} // namespace znt
