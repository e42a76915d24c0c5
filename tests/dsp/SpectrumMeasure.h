// Test spectra: a radix-2 FFT, the Blackman-Harris window, the level of a tone's component and
// of the largest component that is not a harmonic of the tone (its aliases).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace znt::test
{
// In-place iterative radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -6.283185307179586476925 / static_cast<double>(length);
        for (std::size_t start = 0; start < n; start += length)
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                // Twiddles straight from sin/cos, not by recurrence, so that rounding does not
                // build up a floor above the quiet components measured here.
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
            }
    }
}

// Magnitudes of the first half of the spectrum of x under the 4-term Blackman-Harris window
// (side lobes below −92 dB, main lobe ±4 bins).
inline std::vector<double> blackmanHarrisMagnitudes(const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double p = 6.283185307179586476925 * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2.0 * p) - 0.01168 * std::cos(3.0 * p);
        a[i] = w * static_cast<double>(x[i]);
    }
    fft(a);
    std::vector<double> magnitude(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        magnitude[k] = std::abs(a[k]);
    return magnitude;
}

struct Spectrum
{
    std::vector<double> magnitude; // Blackman-Harris windowed, bins 0 to half the size
    double binHz;
};

inline Spectrum spectrumOf(const std::vector<float>& x, double sampleRate)
{
    return {blackmanHarrisMagnitudes(x), sampleRate / static_cast<double>(x.size())};
}

// The largest magnitude within guardBins of hz, in dB. Only differences between such levels at
// the same frequency are meaningful (the window's gain and scalloping cancel in them).
inline double componentDb(const Spectrum& s, double hz, int guardBins = 8)
{
    const auto centre = static_cast<long>(std::lround(hz / s.binHz));
    double largest = 0.0;
    for (long k = centre - guardBins; k <= centre + guardBins; ++k)
        largest = std::max(largest, s.magnitude[static_cast<std::size_t>(k)]);
    return 20.0 * std::log10(std::max(largest, 1e-300));
}

// The largest component between loHz and hiHz that is not within guardBins of a harmonic of
// toneHz below half the sample rate, in dB relative to the fundamental. The spectrum is that of
// a power-of-two number of samples of a steady signal.
inline double aliasLevelDb(const Spectrum& s, double toneHz, double loHz = 20.0, double hiHz = 20000.0,
                           int guardBins = 8)
{
    const auto binOf = [&](double hz)
    {
        return static_cast<long>(std::lround(hz / s.binHz));
    };
    const double nyquistHz = s.binHz * static_cast<double>(s.magnitude.size());
    std::vector<bool> harmonic(s.magnitude.size(), false);
    for (double h = toneHz; h < nyquistHz; h += toneHz)
        for (long k = binOf(h) - guardBins; k <= binOf(h) + guardBins; ++k)
            if (k >= 0 && k < static_cast<long>(harmonic.size()))
                harmonic[static_cast<std::size_t>(k)] = true;

    double largest = 0.0;
    for (long k = binOf(loHz); k <= binOf(hiHz); ++k)
        if (!harmonic[static_cast<std::size_t>(k)])
            largest = std::max(largest, s.magnitude[static_cast<std::size_t>(k)]);
    return 20.0 * std::log10(std::max(largest, 1e-300)) - componentDb(s, toneHz, guardBins);
}
// The same from the samples themselves.
inline double aliasLevelDb(const std::vector<float>& x, double toneHz, double sampleRate, double loHz = 20.0,
                           double hiHz = 20000.0, int guardBins = 8)
{
    return aliasLevelDb(spectrumOf(x, sampleRate), toneHz, loHz, hiHz, guardBins);
}
} // namespace znt::test
