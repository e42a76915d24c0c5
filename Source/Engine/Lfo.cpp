// One LFO: shapes, phase advance, host lock and the random pair.
#include "Lfo.h"

#include "DSP/FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
// The largest float below 1. A double phase just under 1 can round up to 1.0f; holding
// it here keeps "x in [0, 1)" true, so a lane without offset never reads the next cycle.
constexpr float kBelowOne = 0.99999994f;
constexpr float kExpDecayRate = 5.0f; // "Exp Decay" falls as e^(-5x) over one cycle
constexpr float kMaxRandomFloat = 0.9999999f;
} // namespace

float Lfo::randomValue(Random48& generator) noexcept
{
    return std::min(generator.nextFloat(), kMaxRandomFloat) * 2.0f - 1.0f;
}

void Lfo::reset() noexcept
{
    phase = 0.0;
    fromValue = randomValue(rng);
    toValue = randomValue(rng);
}

void Lfo::nextRandomPair() noexcept
{
    fromValue = toValue;
    toValue = randomValue(rng);
}

float Lfo::periodicShape(int shapeIndex, float x) noexcept
{
    switch (static_cast<LfoShape>(shapeIndex))
    {
    case LfoShape::Sine:
        return std::sin(kTwoPi * x);
    case LfoShape::Triangle: // -1 at the cycle start, +1 in the middle
        return 1.0f - 4.0f * std::abs(x - 0.5f);
    case LfoShape::SawUp:
        return 2.0f * x - 1.0f;
    case LfoShape::SawDown:
        return 1.0f - 2.0f * x;
    case LfoShape::Square:
        return x < 0.5f ? 1.0f : -1.0f;
    case LfoShape::ExpDecay:
        return 2.0f * std::exp(-kExpDecayRate * x) - 1.0f;
    case LfoShape::SampleAndHold:
    case LfoShape::SmoothRandom:
    case LfoShape::Count:
        break;
    }
    return 0.0f;
}

Lfo::Lanes Lfo::value() const noexcept
{
    const float x = std::min(static_cast<float>(phase), kBelowOne);
    switch (static_cast<LfoShape>(shape))
    {
    case LfoShape::SampleAndHold: // both lanes hold the same value: no phase offset
        return {fromValue, fromValue};
    case LfoShape::SmoothRandom: // a raised-cosine glide from one random value to the next
    {
        const float v = fromValue + (toValue - fromValue) * (0.5f - 0.5f * std::cos(kPi * x));
        return {v, v};
    }
    default:
    {
        const float left = periodicShape(shape, x);
        if (stereoOffset == 0.0f) // x < 1, so frac(x + 0) is x itself
            return {left, left};
        const float xRight = x + stereoOffset;
        return {left, periodicShape(shape, xRight - std::floor(xRight))};
    }
    }
}

void Lfo::advance(float rateModOctaves) noexcept
{
    double step = increment;
    if (!synced && rateModOctaves != 0.0f)
        step *= static_cast<double>(std::exp2(rateModOctaves));
    phase += step;
    if (phase >= 1.0)
    {
        phase -= std::floor(phase);
        nextRandomPair();
    }
}

void Lfo::lockTo(double cyclesPlayed) noexcept
{
    double p = cyclesPlayed - std::floor(cyclesPlayed);
    if (!(p < 1.0)) // a tiny negative position rounds up to 1; a huge one gives NaN
        p = 0.0;
    if (phase - 0.5 > p)
        nextRandomPair();
    phase = p;
}
} // namespace znt
