// Shared DSP arithmetic: π, the filter frequency limits, the soft clipper and the prewarp.
#pragma once

#include <algorithm>
#include <cmath>

namespace znt
{
// π rounded to float. All phase and frequency-coefficient arithmetic is single precision.
inline constexpr float kPi = 3.14159274f;
inline constexpr float kTwoPi = 2.0f * kPi; // exact: doubling only moves the exponent

// Every filter frequency is limited to [kMinFilterHz, kMaxFilterRatio · sampleRate] before
// prewarping: the lower limit keeps the coefficients away from zero, the upper one keeps
// tan(π·f/fs) finite and the filters well conditioned near Nyquist.
inline constexpr float kMinFilterHz = 10.0f;
inline constexpr float kMaxFilterRatio = 0.45f;

// The soft clipper saturates to exactly ±1 (with zero slope) at this input magnitude.
inline constexpr float kFastTanhLimit = 3.0f;

// Rational soft clipper, the [3/2] Padé approximant of tanh:
//   y = u·(27 + u²) / (27 + 9·u²),  u clamped to [−3, 3].
// It is odd, monotonic, and exactly ±1 for |u| ≥ 3 (within 0.024 of tanh everywhere).
inline float fastTanh(float u)
{
    u = std::clamp(u, -kFastTanhLimit, kFastTanhLimit);
    const float u2 = u * u;
    return u * (27.0f + u2) / (27.0f + 9.0f * u2);
}

// Limits a frequency to the range the filters accept. A NaN frequency counts as too low,
// so a filter fed garbage still runs at a defined coefficient.
inline float limitFilterHz(float freqHz, float sampleRate)
{
    if (!(freqHz >= kMinFilterHz))
        return kMinFilterHz;
    return std::min(freqHz, kMaxFilterRatio * sampleRate);
}

// Frequency coefficient of the bilinear transform, g = tan(π·f/fs), which maps the analog
// cutoff f exactly onto the digital one. The frequency is limited first (see limitFilterHz).
inline float prewarp(float freqHz, float sampleRate)
{
    return std::tan(kPi * limitFilterHz(freqHz, sampleRate) / sampleRate);
}
} // namespace znt
