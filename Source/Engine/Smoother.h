// Parameter smoothers: a linear ramp and a geometric one over a fixed number of samples,
// stepping towards a target that may change at any time.
#pragma once

#include <cmath>

namespace znt
{
enum class RampShape
{
    linear,    // equal steps: value += (target - start) / n
    geometric, // equal ratios: value *= (target / start)^(1/n); never start at or aim for 0
};

// A new target starts a ramp of `rampSamples` steps from the current value; each
// next() makes one step and the last one lands exactly on the target. A value at rest
// costs one comparison.
template <RampShape Shape>
class Smoother
{
public:
    float current = Shape == RampShape::linear ? 0.0f : 1.0f;
    float target = current;
    float step = 0.0f;   // added (linear) or multiplied (geometric) per sample
    int remaining = 0;   // steps left in the current ramp
    int rampSamples = 0; // length of a ramp; 0 jumps straight to each new target

    Smoother() = default;
    explicit Smoother(float initial) noexcept
        : current(initial)
        , target(initial)
    {
    }

    // Ramps take floor(seconds × sampleRate) samples from now on; a ramp under way ends.
    void setRampLength(double sampleRate, double seconds) noexcept
    {
        rampSamples = static_cast<int>(std::floor(seconds * sampleRate));
        setCurrentAndTarget(target);
    }

    void setCurrentAndTarget(float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    void setTarget(float value) noexcept
    {
        if (value == target)
            return;
        if (rampSamples <= 0)
        {
            setCurrentAndTarget(value);
            return;
        }
        target = value;
        remaining = rampSamples;
        if constexpr (Shape == RampShape::linear)
            step = (target - current) / static_cast<float>(remaining);
        else
            step = std::exp((std::log(std::abs(target)) - std::log(std::abs(current))) /
                            static_cast<float>(remaining));
    }

    bool isRamping() const noexcept { return remaining > 0; }

    float next() noexcept
    {
        if (remaining <= 0)
            return target;
        if (--remaining > 0)
        {
            if constexpr (Shape == RampShape::linear)
                current += step;
            else
                current *= step;
        }
        else
        {
            current = target;
        }
        return current;
    }
};

using LinearSmoother = Smoother<RampShape::linear>;
using GeometricSmoother = Smoother<RampShape::geometric>;
} // namespace znt
