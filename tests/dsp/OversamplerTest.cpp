// The oversampler: the half-band design, the up→down path as a pure delay with a flat pass
// band, image and alias rejection, the polyphase form against direct convolution, chunked
// calls, channel independence, reset, and 1×.
#include "DSP/Oversampler.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace znt
{
namespace
{
using test::kTwoPi;

constexpr double kBaseRateHz = 48000.0;
constexpr int kChunk = 64; // the most base samples the engine hands over at once
constexpr double kPassbandEdgeHz = 20000.0;
constexpr double kPassbandToleranceDb = 0.05;
constexpr double kRejectionDb = 90.0;
// Images and aliases must be gone from (base rate − pass band edge) upwards.
constexpr double kStopbandEdgeHz = kBaseRateHz - kPassbandEdgeHz;
constexpr int kFactors[] = {2, 4};

double gainOfDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

std::vector<float> sine(int length, double freqHz, double sampleRate, double amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        x[static_cast<std::size_t>(n)] =
            static_cast<float>(amplitude * std::sin(kTwoPi * freqHz * n / sampleRate));
    return x;
}

// Runs `in` (base rate) through up() in calls whose sizes cycle through `chunks`.
std::vector<float> upInChunks(Oversampler& os, int channel, const std::vector<float>& in,
                              const std::vector<int>& chunks)
{
    std::vector<float> out(in.size() * static_cast<std::size_t>(os.factor()));
    std::size_t done = 0;
    for (std::size_t c = 0; done < in.size(); ++c)
    {
        const auto count = std::min(in.size() - done, static_cast<std::size_t>(chunks[c % chunks.size()]));
        os.up(channel, in.data() + done, out.data() + done * static_cast<std::size_t>(os.factor()),
              static_cast<int>(count));
        done += count;
    }
    return out;
}

// Runs `in` (high rate) through down() in calls of base-rate sizes cycling through `chunks`.
std::vector<float> downInChunks(Oversampler& os, int channel, const std::vector<float>& in,
                                const std::vector<int>& chunks)
{
    const auto factor = static_cast<std::size_t>(os.factor());
    std::vector<float> out(in.size() / factor);
    std::size_t done = 0;
    for (std::size_t c = 0; done < out.size(); ++c)
    {
        const auto count = std::min(out.size() - done, static_cast<std::size_t>(chunks[c % chunks.size()]));
        os.down(channel, in.data() + done * factor, out.data() + done, static_cast<int>(count));
        done += count;
    }
    return out;
}

std::vector<float> upDown(Oversampler& os, int channel, const std::vector<float>& in)
{
    return downInChunks(os, channel, upInChunks(os, channel, in, {kChunk}), {kChunk});
}

TEST(Oversampler, HalfBandDesignsAreSymmetricHalfBandsWithUnitGain)
{
    for (std::size_t s = 0; s < kHalfBandStages.size(); ++s)
    {
        SCOPED_TRACE(testing::Message() << "stage " << s);
        const std::vector<double> h = halfBandImpulse(kHalfBandStages[s]);
        ASSERT_EQ(h.size(), static_cast<std::size_t>(kHalfBandStages[s].length));
        const int centre = (kHalfBandStages[s].length - 1) / 2;
        double sum = 0.0;
        for (int j = 0; j < static_cast<int>(h.size()); ++j)
        {
            const double tap = h[static_cast<std::size_t>(j)];
            sum += tap;
            EXPECT_EQ(tap, h[h.size() - 1 - static_cast<std::size_t>(j)]) << j;
            const int offset = j - centre;
            if (offset == 0)
                EXPECT_EQ(tap, 0.5);
            else if (offset % 2 == 0)
                EXPECT_EQ(tap, 0.0) << j;
            else
                EXPECT_NE(tap, 0.0) << j;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(Oversampler, PrepareAcceptsOneTwoFourOnly)
{
    Oversampler os;
    for (const int factor : {0, -2, 3, 8})
        EXPECT_THROW(os.prepare(factor, kChunk), std::invalid_argument) << factor;
    for (const int factor : {1, 2, 4})
    {
        os.prepare(factor, kChunk);
        EXPECT_EQ(os.factor(), factor);
        EXPECT_EQ(Oversampler::latencySamplesFor(factor), os.latencySamples()) << factor;
    }
    EXPECT_EQ(Oversampler::latencySamplesFor(3), 0);
}

TEST(Oversampler, OneTimesCopiesWithoutLatency)
{
    Oversampler os;
    os.prepare(1, kChunk);
    EXPECT_EQ(os.latencySamples(), 0);
    const std::vector<float> x = test::noise(300);
    const std::vector<float> high = upInChunks(os, 0, x, {kChunk});
    EXPECT_EQ(high, x);
    EXPECT_EQ(downInChunks(os, 1, high, {kChunk}), x);
}

// A sine anywhere in the pass band comes out of up→down as itself, delayed by the reported
// latency: amplitude within the pass band tolerance, and every sample after the start-up
// within that tolerance of the delayed input (a delay one sample off misses by far more, even
// at 100 Hz).
TEST(Oversampler, SineThroughUpAndDownIsTheInputDelayedByTheLatency)
{
    constexpr double kAmplitude = 0.5;
    constexpr int kLength = 4800;
    constexpr int kSettle = 256; // longer than either design's response, at the base rate
    const double sampleTolerance = kAmplitude * (gainOfDb(kPassbandToleranceDb) - 1.0);
    for (const int factor : kFactors)
        for (const double freqHz : {100.0, 1000.0, 10000.0, 19900.0})
        {
            SCOPED_TRACE(testing::Message() << factor << "x, " << freqHz << " Hz");
            Oversampler os;
            os.prepare(factor, kChunk);
            const int latency = os.latencySamples();
            const std::vector<float> x = sine(kLength, freqHz, kBaseRateHz, kAmplitude);
            const std::vector<float> y = upDown(os, 0, x);

            double worst = 0.0;
            for (int n = latency + kSettle; n < kLength; ++n)
                worst = std::max(worst, std::abs(static_cast<double>(y[static_cast<std::size_t>(n)]) -
                                                 x[static_cast<std::size_t>(n - latency)]));
            EXPECT_LE(worst, sampleTolerance);

            const std::vector<float> steady(y.begin() + latency + kSettle, y.end());
            const double gainDb =
                test::toDb(test::fitSine(steady, freqHz, kBaseRateHz).amplitude / kAmplitude);
            EXPECT_LE(std::abs(gainDb), kPassbandToleranceDb);
        }
}

// The whole up→down path is linear and time-invariant at the base rate: its impulse response
// peaks exactly at the latency, is symmetric about it (linear phase), and its gain is flat
// over the pass band.
TEST(Oversampler, UpDownImpulsePeaksAtTheLatencyWithAFlatPassband)
{
    constexpr int kLength = 512;
    constexpr double kGridHz = 25.0;
    for (const int factor : kFactors)
    {
        SCOPED_TRACE(testing::Message() << factor << "x");
        Oversampler os;
        os.prepare(factor, kChunk);
        std::vector<float> impulse(kLength, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> y = upDown(os, 0, impulse);
        const std::vector<double> h(y.begin(), y.end());

        const int latency = os.latencySamples();
        const auto peak = std::max_element(h.begin(), h.end(),
                                           [](double a, double b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(peak - h.begin(), latency);
        for (int k = 1; k <= latency; ++k)
            EXPECT_NEAR(h[static_cast<std::size_t>(latency - k)], h[static_cast<std::size_t>(latency + k)],
                        1e-7)
                << k;
        for (int n = 2 * latency + 1; n < kLength; ++n)
            EXPECT_EQ(h[static_cast<std::size_t>(n)], 0.0) << n;

        for (double f = 0.0; f <= kPassbandEdgeHz; f += kGridHz)
            EXPECT_LE(std::abs(test::toDb(std::abs(test::responseAt(h, f, kBaseRateHz)))),
                      kPassbandToleranceDb)
                << f << " Hz";
    }
}

// up() is zero stuffing followed by a filter at the high rate (the polyphase test checks it),
// so its impulse response shows every image: for every pass band frequency on a fine grid,
// each of its images up to the high rate's Nyquist frequency is at least 90 dB below it.
TEST(Oversampler, UpResponseAtEveryImageOfThePassbandIs90DbDown)
{
    constexpr int kLengthBase = 128; // longer than either design's response
    constexpr double kGridHz = 20.0;
    for (const int factor : kFactors)
    {
        SCOPED_TRACE(testing::Message() << factor << "x");
        Oversampler os;
        os.prepare(factor, kChunk);
        std::vector<float> impulse(kLengthBase, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> high = upInChunks(os, 0, impulse, {kChunk});
        const std::vector<double> h(high.begin(), high.end());
        const double highRateHz = kBaseRateHz * factor;
        double worstDb = -1000.0, worstHz = 0.0;
        for (double f = kGridHz; f <= kPassbandEdgeHz; f += kGridHz)
        {
            const double passGain = std::abs(test::responseAt(h, f, highRateHz));
            for (int k = 1; k <= factor / 2; ++k)
                for (const double imageHz : {k * kBaseRateHz - f, k * kBaseRateHz + f})
                {
                    if (imageHz > highRateHz / 2.0)
                        continue;
                    const double levelDb =
                        test::toDb(std::abs(test::responseAt(h, imageHz, highRateHz)) / passGain);
                    if (levelDb > worstDb)
                    {
                        worstDb = levelDb;
                        worstHz = imageHz;
                    }
                }
        }
        EXPECT_LE(worstDb, -kRejectionDb) << "at " << worstHz << " Hz";
    }
}

// |X[k]| of x at bins k ∈ [first, last] (rectangular window): the plain DFT sum.
std::vector<double> dftMagnitudes(const std::vector<float>& x, int first, int last)
{
    const auto size = x.size();
    std::vector<double> magnitudes;
    for (int k = first; k <= last; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < size; ++n)
        {
            // k·n reduced modulo the size keeps the phase exact for long transforms.
            const auto turn = static_cast<double>((static_cast<std::size_t>(k) * n) % size);
            sum += static_cast<double>(x[n]) * std::polar(1.0, -kTwoPi * turn / static_cast<double>(size));
        }
        magnitudes.push_back(std::abs(sum));
    }
    return magnitudes;
}

// After up(), a sine leaves no image from (base rate − 20 kHz) to the high rate's Nyquist
// frequency within 90 dB of itself. Every test tone is a multiple of kBinHz, and so is each of
// its images, so a DFT over one period of kBinHz needs no window: no leakage, and the floor
// is the float rounding.
TEST(Oversampler, UpLeavesNoImageWithin90DbAboveTheStopbandEdge)
{
    constexpr double kBinHz = 100.0;
    constexpr int kPeriodBase = static_cast<int>(kBaseRateHz / kBinHz);
    constexpr int kSettlePeriods = 2;
    for (const int factor : kFactors)
        for (const double freqHz : {100.0, 1000.0, 10000.0, 19900.0})
        {
            SCOPED_TRACE(testing::Message() << factor << "x, " << freqHz << " Hz");
            Oversampler os;
            os.prepare(factor, kChunk);
            const std::vector<float> x = sine((kSettlePeriods + 1) * kPeriodBase, freqHz, kBaseRateHz, 0.5);
            const std::vector<float> high = upInChunks(os, 0, x, {kChunk});
            const std::vector<float> lastPeriod(high.end() - kPeriodBase * factor, high.end());

            const int toneBin = static_cast<int>(freqHz / kBinHz);
            const int firstImageBin = static_cast<int>(std::ceil(kStopbandEdgeHz / kBinHz));
            const int nyquistBin = kPeriodBase * factor / 2;
            const double tone = dftMagnitudes(lastPeriod, toneBin, toneBin)[0];
            const std::vector<double> images = dftMagnitudes(lastPeriod, firstImageBin, nyquistBin);
            const auto worst = std::max_element(images.begin(), images.end());
            EXPECT_LE(test::toDb(*worst / tone), -kRejectionDb)
                << "at " << (firstImageBin + (worst - images.begin())) * kBinHz << " Hz";
        }
}

// A high-rate tone that down() would fold into the pass band comes out at least 90 dB down.
// The tones sweep every stop band on a fine grid, so a side lobe of either stage cannot hide
// between them.
TEST(Oversampler, DownRejectsTonesThatWouldAliasIntoThePassband)
{
    struct Band
    {
        int factor;
        double fromHz, toHz; // at the high rate
    };
    // At 4× the tones from 48 to 68 kHz fall in the second stage's transition band, fold to 28
    // to 48 kHz at 2×, and there the first stage has to reject them.
    constexpr Band kBands[] = {{2, kStopbandEdgeHz, 48000.0},
                               {4, kStopbandEdgeHz, 2.0 * kBaseRateHz - kStopbandEdgeHz},
                               {4, 2.0 * kBaseRateHz - kPassbandEdgeHz, 96000.0}};
    constexpr double kStepHz = 137.0; // not a divisor of the rates: the tones fall all over the lobes
    constexpr int kLengthBase = 1200;
    constexpr int kSettle = 256;
    constexpr double kAmplitude = 0.5;
    for (const auto& [factor, fromHz, toHz] : kBands)
    {
        SCOPED_TRACE(testing::Message() << factor << "x, " << fromHz << " to " << toHz << " Hz");
        Oversampler os;
        os.prepare(factor, kChunk);
        double worstDb = -1000.0, worstHz = 0.0;
        for (double toneHz = fromHz; toneHz <= toHz; toneHz += kStepHz)
        {
            os.reset();
            const std::vector<float> high =
                sine(kLengthBase * factor, toneHz, kBaseRateHz * factor, kAmplitude);
            const std::vector<float> y = downInChunks(os, 0, high, {kChunk});
            // What is left is one folded sine: its amplitude is √2 times its RMS.
            double power = 0.0;
            for (int n = kSettle; n < kLengthBase; ++n)
                power += static_cast<double>(y[static_cast<std::size_t>(n)]) * y[static_cast<std::size_t>(n)];
            const double amplitude = std::sqrt(2.0 * power / (kLengthBase - kSettle));
            const double levelDb = test::toDb(amplitude / kAmplitude);
            if (levelDb > worstDb)
            {
                worstDb = levelDb;
                worstHz = toneHz;
            }
        }
        EXPECT_LE(worstDb, -kRejectionDb) << "at " << worstHz << " Hz";
    }
}

// The reference forms, in double precision: zero stuffing and the full impulse response.
std::vector<double> interpolateDirect(const std::vector<double>& x, const std::vector<double>& h)
{
    std::vector<double> y(2 * x.size(), 0.0);
    for (std::size_t k = 0; k < y.size(); ++k)
        for (std::size_t j = 0; j < h.size() && j <= k; ++j)
            if ((k - j) % 2 == 0)
                y[k] += 2.0 * h[j] * x[(k - j) / 2];
    return y;
}

std::vector<double> decimateDirect(const std::vector<double>& u, const std::vector<double>& h)
{
    std::vector<double> z(u.size() / 2, 0.0);
    for (std::size_t n = 0; n < z.size(); ++n)
        for (std::size_t j = 0; j < h.size() && j <= 2 * n; ++j)
            z[n] += h[j] * u[2 * n - j];
    return z;
}

// The polyphase stages, the cascade and the pad equal zero stuffing, convolving with the full
// half-band responses and dropping samples, within float rounding.
TEST(Oversampler, PolyphaseFormEqualsDirectConvolution)
{
    constexpr int kLength = 700;
    constexpr double kTolerance = 2e-6; // float rounding of taps and sums, for signals within ±1
    const std::vector<double> h0 = halfBandImpulse(kHalfBandStages[0]);
    const std::vector<double> h1 = halfBandImpulse(kHalfBandStages[1]);
    const std::vector<float> x = test::noise(kLength, 99u);
    const std::vector<float> u = test::noise(kLength * 4, 7u);
    for (const int factor : kFactors)
    {
        SCOPED_TRACE(testing::Message() << factor << "x");
        Oversampler os;
        os.prepare(factor, kChunk);

        std::vector<double> expectedUp = interpolateDirect(std::vector<double>(x.begin(), x.end()), h0);
        if (factor == 4)
            expectedUp = interpolateDirect(expectedUp, h1);
        const std::vector<float> up = upInChunks(os, 0, x, {kChunk});
        ASSERT_EQ(up.size(), expectedUp.size());
        for (std::size_t k = 0; k < up.size(); ++k)
            ASSERT_NEAR(up[k], expectedUp[k], kTolerance) << k;

        const std::vector<float> high(u.begin(), u.begin() + kLength * factor);
        std::vector<double> expectedDown(high.begin(), high.end());
        if (factor == 4)
        {
            expectedDown = decimateDirect(expectedDown, h1);
            expectedDown.insert(expectedDown.begin(), 0.0); // the one-sample pad at 2×
            expectedDown.pop_back();
        }
        expectedDown = decimateDirect(expectedDown, h0);
        const std::vector<float> down = downInChunks(os, 0, high, {kChunk});
        ASSERT_EQ(down.size(), expectedDown.size());
        for (std::size_t n = 0; n < down.size(); ++n)
            ASSERT_NEAR(down[n], expectedDown[n], kTolerance) << n;
    }
}

// Calls of any size (odd ones, single samples, and ones longer than prepare allowed, which
// are split) give the same samples as one call over the whole signal, bit for bit; so does
// down() with its output over its input.
TEST(Oversampler, ChunkedCallsEqualOneLongCallBitForBit)
{
    constexpr int kLength = 1000;
    const std::vector<std::vector<int>> patterns{{kChunk}, {1}, {7, 13, 64, 3, 29, 1, 50}, {63, 2}, {150}};
    const std::vector<float> x = test::noise(kLength, 5u);
    const std::vector<float> u = test::noise(kLength * 4, 11u);
    for (const int factor : kFactors)
    {
        Oversampler whole;
        whole.prepare(factor, kLength);
        const std::vector<float> high(u.begin(), u.begin() + kLength * factor);
        const std::vector<float> upWhole = upInChunks(whole, 0, x, {kLength});
        const std::vector<float> downWhole = downInChunks(whole, 1, high, {kLength});
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE(testing::Message() << factor << "x, first call " << pattern[0]);
            Oversampler chunked;
            chunked.prepare(factor, kChunk);
            EXPECT_EQ(upInChunks(chunked, 0, x, pattern), upWhole);
            EXPECT_EQ(downInChunks(chunked, 1, high, pattern), downWhole);
        }
        // down() in place, in one call that is split internally.
        Oversampler inPlace;
        inPlace.prepare(factor, kChunk);
        std::vector<float> buffer = high;
        inPlace.down(0, buffer.data(), buffer.data(), kLength);
        EXPECT_EQ(std::vector<float>(buffer.begin(), buffer.begin() + kLength), downWhole)
            << factor << "x in place";
    }
}

// A channel's output depends on its own input only, and reset() (or a new prepare) brings
// back the fresh state: what follows equals a fresh oversampler's output.
TEST(Oversampler, ChannelsAreIndependentAndResetRestoresTheFreshState)
{
    constexpr int kLength = 640;
    const std::vector<float> a = test::noise(kLength, 1u);
    const std::vector<float> b = test::noise(kLength, 2u);
    for (const int factor : kFactors)
    {
        SCOPED_TRACE(testing::Message() << factor << "x");
        Oversampler fresh;
        fresh.prepare(factor, kChunk);
        const std::vector<float> expected = upDown(fresh, 1, b);

        Oversampler both;
        both.prepare(factor, kChunk);
        std::vector<float> high(kLength * static_cast<std::size_t>(factor));
        std::vector<float> y0(kLength), y1(kLength);
        for (int n = 0; n < kLength; n += kChunk) // interleaved calls, as the engine makes them
        {
            both.up(0, a.data() + n, high.data(), kChunk);
            both.down(0, high.data(), y0.data() + n, kChunk);
            both.up(1, b.data() + n, high.data(), kChunk);
            both.down(1, high.data(), y1.data() + n, kChunk);
        }
        EXPECT_EQ(y1, expected);

        both.reset();
        EXPECT_EQ(upDown(both, 1, b), expected);
        upDown(both, 1, a);
        both.prepare(factor, kChunk);
        EXPECT_EQ(upDown(both, 1, b), expected);
    }
}
} // namespace
} // namespace znt
