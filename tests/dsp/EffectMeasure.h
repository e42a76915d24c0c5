// Test measurements of effect output: echoes, peak and RMS level, and the decay time.
#pragma once

// Measurements on rendered effect output: echo positions and sizes, level and decay time.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace znt::test
{
// One echo of a unit impulse, found in a window of the output. A fractional delay d spreads
// the impulse over the samples floor(d) and floor(d) + 1 with weights that sum to the echo's
// gain, so the centroid of the window is d itself and its sum is the echo's gain (also after
// a DC-unity low-pass in the loop, which only smears the echo within the window).
struct Echo
{
    double centre = 0.0; // samples after the impulse
    double area = 0.0;   // sum of the samples: the echo's gain
};

inline Echo measureEcho(const std::vector<float>& y, int first, int last)
{
    Echo echo;
    double weighted = 0.0;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(y.size()) - 1);
    for (int n = first; n <= last; ++n)
    {
        const double v = y[static_cast<std::size_t>(n)];
        echo.area += v;
        weighted += v * n;
    }
    echo.centre = echo.area != 0.0 ? weighted / echo.area : 0.0;
    return echo;
}

inline double peakAbs(const std::vector<float>& y, std::size_t first = 0, std::size_t last = SIZE_MAX)
{
    double peak = 0.0;
    last = std::min(last, y.size());
    for (std::size_t n = first; n < last; ++n)
        peak = std::max(peak, static_cast<double>(std::abs(y[n])));
    return peak;
}

inline double rms(const std::vector<float>& y, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    last = std::min(last, y.size());
    for (std::size_t n = first; n < last; ++n)
        sum += static_cast<double>(y[n]) * y[n];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// Decay time from an impulse response by Schroeder's backward integration: the energy
// decay curve EDC(n) = Σ_{k≥n} y²(k) in dB, a least-squares line through the part of it
// between fromDb and toDb below its start, extrapolated to −60 dB. Returns seconds.
inline double energyDecayT60(const std::vector<float>& y, double sampleRate, double fromDb = -5.0,
                             double toDb = -35.0)
{
    std::vector<double> edc(y.size() + 1, 0.0);
    for (std::size_t n = y.size(); n-- > 0;)
        edc[n] = edc[n + 1] + static_cast<double>(y[n]) * y[n];
    const double total = edc[0];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, count = 0.0;
    for (std::size_t n = 0; n < y.size(); ++n)
    {
        if (edc[n] <= 0.0)
            break;
        const double db = 10.0 * std::log10(edc[n] / total);
        if (db > fromDb)
            continue;
        if (db < toDb)
            break;
        const double t = static_cast<double>(n) / sampleRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1.0;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}
} // namespace znt::test
