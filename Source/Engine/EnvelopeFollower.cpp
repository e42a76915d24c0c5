// The envelope follower's coefficients, worked out once per block.
#include "EnvelopeFollower.h"

#include "../DSP/Decibels.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// Turns two times and a decibel gain into the values tick() reads, leaving level alone so the
// envelope carries on across blocks.
constexpr double kMinAttackMs = 0.05;
constexpr double kMinReleaseMs = 1.0;
constexpr double kSecondsPerMs = 0.001;
} // namespace

void EnvelopeFollower::setUpBlock(float attackMs, float releaseMs, float gainDb, double sampleRate) noexcept
{
    // The floors keep the divisor above zero: an attack of 0 ms at 48000 Hz becomes 2.4 samples, a
    // coefficient of about 0.66.
    const double attack = std::max(static_cast<double>(attackMs), kMinAttackMs);
    const double release = std::max(static_cast<double>(releaseMs), kMinReleaseMs);
    attackCoef = static_cast<float>(std::exp(-1.0 / (attack * kSecondsPerMs * sampleRate)));
    releaseCoef = static_cast<float>(std::exp(-1.0 / (release * kSecondsPerMs * sampleRate)));
    gain = dbToGain(gainDb);
}
} // namespace znt
