// The oversampler's half-band design (Kaiser-windowed sinc), its polyphase stages and the
// 1×/2×/4× cascade.
#include "Oversampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

namespace znt
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Zeroth-order modified Bessel function of the first kind, by its power series (the terms
// fall fast enough for β up to ~20 well within the fixed count).
double besselI0(double x)
{
    constexpr int kTerms = 60;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < kTerms; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}
} // namespace

std::vector<double> halfBandImpulse(const HalfBandDesign& design)
{
    const int centre = (design.length - 1) / 2;
    std::vector<double> h(static_cast<std::size_t>(design.length), 0.0);
    double sideSum = 0.0;
    for (int j = 0; j < design.length; ++j)
    {
        const int offset = j - centre;
        if (offset % 2 == 0) // the centre, and the sinc's zeros at even distances
            continue;
        const double r = static_cast<double>(offset) / centre;
        const double window =
            besselI0(design.kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(design.kaiserBeta);
        h[static_cast<std::size_t>(j)] = std::sin(kPi * offset / 2.0) / (kPi * offset) * window;
        sideSum += h[static_cast<std::size_t>(j)];
    }
    // Side taps summing to exactly 0.5 give unit gain at DC and a zero at the higher rate's
    // Nyquist frequency, whatever the window did to the sinc.
    for (auto& tap : h)
        tap *= 0.5 / sideSum;
    h[static_cast<std::size_t>(centre)] = 0.5;
    return h;
}

void HalfBandStage::prepare(const HalfBandDesign& design, int maxLow)
{
    const std::vector<double> h = halfBandImpulse(design);
    sideTaps = (design.length + 1) / 2;
    maxLowSamples = std::max(1, maxLow);
    const auto distinct = static_cast<std::size_t>(sideTaps / 2);
    upTaps.resize(distinct);
    downTaps.resize(distinct);
    for (std::size_t i = 0; i < distinct; ++i)
    {
        downTaps[i] = static_cast<float>(h[2 * i]);
        upTaps[i] = 2.0f * downTaps[i]; // exact: the interpolator's gain of 2 for the zeros stuffed
    }
    const auto historySize = static_cast<std::size_t>(sideTaps - 1 + maxLowSamples);
    upHistory.assign(historySize, 0.0f);
    downEven.assign(historySize, 0.0f);
    downOdd.assign(historySize, 0.0f);
    upSums.assign(static_cast<std::size_t>(maxLowSamples), 0.0f);
}

void HalfBandStage::reset() noexcept
{
    std::fill(upHistory.begin(), upHistory.end(), 0.0f);
    std::fill(downEven.begin(), downEven.end(), 0.0f);
    std::fill(downOdd.begin(), downOdd.end(), 0.0f);
}

// Both directions run the folded FIR tap by tap over the whole call (the inner loop runs along
// the outputs, contiguous in memory, so it vectorises), and every output sums its terms in the
// same order whatever the call's length: chunked calls equal one long call bit for bit.
void HalfBandStage::up(const float* in, float* out, int numLow) noexcept
{
    assert(numLow <= maxLowSamples);
    const int held = sideTaps - 1;
    const int half = sideTaps / 2;
    float* x = upHistory.data();
    std::copy(in, in + numLow, x + held);
    float* sums = upSums.data();
    const float* taps = upTaps.data();
    // x[held + n] is x[n] of this call; the pair of tap i is x[n − i] and x[n − (K − 1 − i)].
    for (int n = 0; n < numLow; ++n)
        sums[n] = taps[0] * (x[held + n] + x[n]);
    for (int i = 1; i < half; ++i)
        for (int n = 0; n < numLow; ++n)
            sums[n] += taps[i] * (x[held + n - i] + x[n + i]);
    for (int n = 0; n < numLow; ++n)
    {
        out[2 * n] = sums[n];
        out[2 * n + 1] = x[n + half]; // x[n − m], the centre tap (0.5, times 2)
    }
    std::copy(x + numLow, x + numLow + held, x);
}

void HalfBandStage::down(const float* in, float* out, int numLow) noexcept
{
    assert(numLow <= maxLowSamples);
    const int held = sideTaps - 1;
    const int half = sideTaps / 2;
    float* even = downEven.data();
    float* odd = downOdd.data();
    for (int n = 0; n < numLow; ++n)
    {
        even[held + n] = in[2 * n];
        odd[held + n] = in[2 * n + 1];
    }
    const float* taps = downTaps.data();
    for (int n = 0; n < numLow; ++n)
        out[n] = taps[0] * (even[held + n] + even[n]);
    for (int i = 1; i < half; ++i)
        for (int n = 0; n < numLow; ++n)
            out[n] += taps[i] * (even[held + n - i] + even[n + i]);
    for (int n = 0; n < numLow; ++n)
        out[n] += 0.5f * odd[n + half - 1]; // u[2n − 2m − 1], the centre tap
    std::copy(even + numLow, even + numLow + held, even);
    std::copy(odd + numLow, odd + numLow + held, odd);
}

void Oversampler::prepare(int factor, int maxBase)
{
    if (factor != 1 && factor != 2 && factor != 4)
        throw std::invalid_argument("Oversampler: the factor is 1, 2 or 4");
    oversamplingFactor = factor;
    maxBaseSamples = std::max(1, maxBase);
    for (auto& channel : channels)
    {
        // Stage s runs between 2^s× and 2^(s+1)×, so its lower rate has 2^s samples per base sample.
        for (std::size_t s = 0; s < channel.stages.size(); ++s)
            channel.stages[s].prepare(kHalfBandStages[s], maxBaseSamples << s);
        channel.padSample = 0.0f;
    }
    middle.assign(static_cast<std::size_t>(2 * maxBaseSamples), 0.0f);
}

void Oversampler::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& stage : channel.stages)
            stage.reset();
        channel.padSample = 0.0f;
    }
}

int Oversampler::latencySamplesFor(int factor) noexcept
{
    const int centre0 = (kHalfBandStages[0].length - 1) / 2;
    const int centre1 = (kHalfBandStages[1].length - 1) / 2;
    switch (factor)
    {
    case 2:
        return centre0; // 2·centre0 samples at 2×
    case 4:
        // 2·centre0 at 2×, 2·centre1 at 4× (odd half-band centres: a half base sample over)
        // and the one-sample pad at 2×: (4·centre0 + 2·centre1 + 2)/4.
        return centre0 + (centre1 + 1) / 2;
    default:
        return 0;
    }
}

void Oversampler::up(int channel, const float* in, float* out, int numBase) noexcept
{
    assert(channel >= 0 && channel < kMaxChannels);
    if (oversamplingFactor == 1)
    {
        if (in != out)
            std::copy(in, in + numBase, out);
        return;
    }
    auto& stages = channels[static_cast<std::size_t>(channel)].stages;
    while (numBase > 0)
    {
        const int count = std::min(numBase, maxBaseSamples);
        if (oversamplingFactor == 2)
            stages[0].up(in, out, count);
        else
        {
            stages[0].up(in, middle.data(), count);
            stages[1].up(middle.data(), out, 2 * count);
        }
        in += count;
        out += count * oversamplingFactor;
        numBase -= count;
    }
}

void Oversampler::down(int channel, const float* in, float* out, int numBase) noexcept
{
    assert(channel >= 0 && channel < kMaxChannels);
    if (oversamplingFactor == 1)
    {
        if (in != out)
            std::copy(in, in + numBase, out);
        return;
    }
    auto& ch = channels[static_cast<std::size_t>(channel)];
    while (numBase > 0)
    {
        const int count = std::min(numBase, maxBaseSamples);
        if (oversamplingFactor == 2)
            ch.stages[0].down(in, out, count);
        else
        {
            float* mid = middle.data();
            ch.stages[1].down(in, mid, 2 * count);
            float delayed = ch.padSample;
            for (int k = 0; k < 2 * count; ++k)
                std::swap(mid[k], delayed);
            ch.padSample = delayed;
            ch.stages[0].down(mid, out, count);
        }
        in += count * oversamplingFactor;
        out += count;
        numBase -= count;
    }
}
} // namespace znt
