// Test measurements of single-sample processors: sine gain, impulse and frequency
// response, response peaks, sine fits, tone power and aliasing, and deterministic noise.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace znt::test
{
inline constexpr double kTwoPi = 6.283185307179586476925;

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Steady-state gain of a linear single-sample processor at freqHz: feed it a unit sine,
// skip settleSamples, then least-squares fit A·cos(ωn) + B·sin(ωn) to the remaining output
// and return √(A² + B²). The fit is exact for any number of periods, and the rounding noise
// of the processor averages out over the window.
template <typename Process>
double sineGain(Process&& process, double freqHz, double sampleRate, int settleSamples, int measureSamples)
{
    const double omega = kTwoPi * freqHz / sampleRate;
    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
    for (int n = 0; n < settleSamples + measureSamples; ++n)
    {
        const double phase = omega * n;
        const double s = std::sin(phase);
        const double y = static_cast<double>(process(static_cast<float>(s)));
        if (n < settleSamples)
            continue;
        const double c = std::cos(phase);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    return std::hypot(a, b);
}

// Impulse response of a single-sample processor, scaled back to a unit impulse: the processor
// gets `amplitude` at n = 0 and silence after it. A small amplitude keeps a soft clipper in
// its linear region.
template <typename Process>
std::vector<double> impulseResponse(Process&& process, int length, double amplitude = 1.0)
{
    std::vector<double> h(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
    {
        const float x = n == 0 ? static_cast<float>(amplitude) : 0.0f;
        h[static_cast<std::size_t>(n)] = static_cast<double>(process(x)) / amplitude;
    }
    return h;
}

// Frequency response Σ h[n]·e^(−jωn) of an impulse response at freqHz. The response must have
// decayed within h for this to be the filter's steady-state response.
inline std::complex<double> responseAt(const std::vector<double>& h, double freqHz, double sampleRate)
{
    const double omega = kTwoPi * freqHz / sampleRate;
    const std::complex<double> step = std::polar(1.0, -omega);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        if ((n & 1023u) == 1023u) // renormalise the rotating phasor against drift
            phasor = std::polar(1.0, -omega * static_cast<double>(n + 1));
    }
    return sum;
}

struct Peak
{
    double freqHz;
    double gain;
};

// Local maxima of |H| between loHz and hiHz: found on a grid of 1/32 octave, then refined by
// golden-section search between the neighbouring grid points. Maxima below minGain are left out.
inline std::vector<Peak> responsePeaks(const std::vector<double>& h, double sampleRate, double loHz,
                                       double hiHz, double minGain = 0.0)
{
    const double ratio = std::exp2(1.0 / 32.0);
    std::vector<double> freqs;
    for (double f = loHz; f <= hiHz; f *= ratio)
        freqs.push_back(f);
    std::vector<double> gains;
    gains.reserve(freqs.size());
    for (const double f : freqs)
        gains.push_back(std::abs(responseAt(h, f, sampleRate)));

    const auto gainAt = [&](double f)
    {
        return std::abs(responseAt(h, f, sampleRate));
    };
    std::vector<Peak> peaks;
    for (std::size_t i = 1; i + 1 < freqs.size(); ++i)
    {
        if (!(gains[i] > gains[i - 1] && gains[i] >= gains[i + 1]) || gains[i] < minGain)
            continue;
        // Golden-section search on log frequency.
        const double invPhi = (std::sqrt(5.0) - 1.0) / 2.0;
        double a = std::log(freqs[i - 1]);
        double b = std::log(freqs[i + 1]);
        double c = b - invPhi * (b - a);
        double d = a + invPhi * (b - a);
        double gc = gainAt(std::exp(c));
        double gd = gainAt(std::exp(d));
        for (int iteration = 0; iteration < 24; ++iteration)
        {
            if (gc > gd)
            {
                b = d;
                d = c;
                gd = gc;
                c = b - invPhi * (b - a);
                gc = gainAt(std::exp(c));
            }
            else
            {
                a = c;
                c = d;
                gc = gd;
                d = a + invPhi * (b - a);
                gd = gainAt(std::exp(d));
            }
        }
        const double f = std::exp((a + b) / 2.0);
        peaks.push_back({f, gainAt(f)});
    }
    return peaks;
}

struct SineFit
{
    double amplitude;
    double offset;      // the constant part
    double residualRms; // what the sine and the constant do not explain
};

// Least-squares fit of offset + A·cos(ωn) + B·sin(ωn) to a signal, n counted from 0.
inline SineFit fitSine(const std::vector<float>& y, double freqHz, double sampleRate)
{
    const double omega = kTwoPi * freqHz / sampleRate;
    // Normal equations M·p = v for p = (offset, A, B).
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t n = 0; n < y.size(); ++n)
    {
        const double basis[3] = {1.0, std::cos(omega * static_cast<double>(n)),
                                 std::sin(omega * static_cast<double>(n))};
        for (int i = 0; i < 3; ++i)
        {
            v[i] += basis[i] * static_cast<double>(y[n]);
            for (int j = 0; j < 3; ++j)
                m[i][j] += basis[i] * basis[j];
        }
    }
    const auto det3 = [](const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    double p[3];
    for (int k = 0; k < 3; ++k) // Cramer's rule
    {
        double mk[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mk[i][j] = j == k ? v[i] : m[i][j];
        p[k] = det3(mk) / det;
    }
    double residual = 0.0;
    for (std::size_t n = 0; n < y.size(); ++n)
    {
        const double fitted = p[0] + p[1] * std::cos(omega * static_cast<double>(n)) +
                              p[2] * std::sin(omega * static_cast<double>(n));
        residual += (static_cast<double>(y[n]) - fitted) * (static_cast<double>(y[n]) - fitted);
    }
    return {std::hypot(p[1], p[2]), p[0], std::sqrt(residual / static_cast<double>(y.size()))};
}

// Power of x at freqHz, by the Goertzel recursion.
inline double powerAt(const std::vector<double>& x, double freqHz, double sampleRate)
{
    const double coeff = 2.0 * std::cos(kTwoPi * freqHz / sampleRate);
    double s1 = 0.0, s2 = 0.0;
    for (const double v : x)
    {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Energy at aliased frequencies over energy at the harmonics of a 1760 Hz tone, one second
// at `sampleRate` Hann-windowed: every harmonic and every alias falls on a multiple of 160 Hz.
inline double aliasToHarmonicRatio(const std::vector<float>& tone, double sampleRate)
{
    constexpr int kGridHz = 160, kHarmonicSpacing = 11; // 1760 = 11 x 160
    const std::size_t n = tone.size();
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] =
            tone[i] * (0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n)));
    double harmonics = 0.0, aliases = 0.0;
    for (int k = 1; k * kGridHz < sampleRate / 2.0; ++k)
        (k % kHarmonicSpacing == 0 ? harmonics : aliases) += powerAt(windowed, k * kGridHz, sampleRate);
    return aliases / harmonics;
}

// Deterministic white noise in [−1, 1) for time-domain comparisons.
inline std::vector<float> noise(int length, std::uint32_t seed = 12345u)
{
    std::vector<float> out(static_cast<std::size_t>(length));
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return out;
}
} // namespace znt::test
