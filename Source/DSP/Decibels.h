// Decibels and gains, the one home of the conversions every block uses.
#pragma once

#include <cmath>

namespace znt
{
// 10^(dB / 20): the saturator's and the filters' drive, the envelope follower's gain, the
// display's filter levels.
inline float dbToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

// The same law as exp(dB · ln(10) / 20): the engine's input, output and filter levels. It
// can differ from dbToGain in the last bit, and the recorded renders hold both, so both stay.
inline float dbToGainExp(float db) noexcept
{
    constexpr float kLn10Over20 = 0.115129255f;
    return std::exp(db * kLn10Over20);
}

// 20 · log10(gain); minus infinity at zero, so callers floor it.
inline float gainToDb(float gain) noexcept
{
    return 20.0f * std::log10(gain);
}
} // namespace znt
