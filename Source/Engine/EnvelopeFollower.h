// The envelope follower: a one-pole peak follower on the mid of the input, with its own
// attack and release times and an output gain, limited to 1.
#pragma once

#include <algorithm>
#include <cmath>

namespace znt
{
class EnvelopeFollower
{
public:
    float level = 0.0f;
    // Set per block.
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float gain = 1.0f;

    void reset() noexcept { level = 0.0f; }

    // Times in ms (at least 0.05 ms attack and 1 ms release): coefficient e^(−1/(t·sr));
    // gain in dB.
    void setUpBlock(float attackMs, float releaseMs, float gainDb, double sampleRate) noexcept;

    // One sample of the input pair; returns min(level × gain, 1).
    float tick(float left, float right) noexcept
    {
        const float x = std::abs(left + right) * 0.5f;
        const float c = level < x ? attackCoef : releaseCoef; // the attack coefficient while rising
        level = c * level + (1.0f - c) * x;
        return std::min(level * gain, 1.0f);
    }
};
} // namespace znt
