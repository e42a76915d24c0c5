#pragma once

#include <cmath>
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
