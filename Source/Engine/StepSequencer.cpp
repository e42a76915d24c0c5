// The step sequencer: block set-up (length, rate, glide, host lock) and the per-sample step.
#include "StepSequencer.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
constexpr double kWrapSteps = 4096.0;      // the free-running position stays below this
constexpr double kLockCycles = 64.0;       // the host lock keeps the position below len × 64 steps
constexpr float kGlideOff = 0.0001f;       // glide at or below this jumps straight to the step
constexpr double kGlideStepFraction = 0.5; // glide 1: the time constant is half a step
constexpr double kMinGlideSeconds = 0.0005;
constexpr double kSecondsPerMinute = 60.0;
} // namespace

int StepSequencer::stepAt(double at, int len) noexcept
{
    const int step = static_cast<int>(std::floor(at)) % len;
    return step < 0 ? step + len : step;
}

void StepSequencer::setUpBlock(int newLength, double stepBeats, double beatsPerSample, float glide,
                               double bpm, double sampleRate, bool hostPlaying, double hostPpq) noexcept
{
    length = std::clamp(newLength, 1, kNumSteps);
    increment = beatsPerSample / stepBeats;
    const double hostSteps = hostPpq / stepBeats;
    if (hostPlaying && std::isfinite(hostSteps))
        position = std::fmod(hostSteps, length * kLockCycles);

    if (glide <= kGlideOff)
    {
        glideCoef = 1.0f;
        return;
    }
    // Time constant T = step length × glide × 0.5; coefficient 1 − e^(−1/(T·sr)).
    const double stepSeconds = stepBeats * kSecondsPerMinute / bpm;
    const double seconds = std::max(stepSeconds * glide * kGlideStepFraction, kMinGlideSeconds);
    glideCoef = static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}

float StepSequencer::tick(const Steps& steps) noexcept
{
    // floor(position) = heldFrom exactly when heldFrom ≤ position < heldFrom + 1 (false for NaN).
    if (length != heldLength || !(position >= heldFrom && position < heldFrom + 1.0))
    {
        heldFrom = std::floor(position);
        heldLength = length;
        heldStep = stepAt(position, length);
    }
    value += (steps[static_cast<std::size_t>(heldStep)] - value) * glideCoef;
    const float out = value;

    position += increment;
    if (position >= kWrapSteps)
    {
        // Wrap by the largest whole number of patterns below 4096 steps (4096 itself for
        // lengths that divide it), so the step order runs on unbroken through the wrap.
        const double wrap = kWrapSteps - std::fmod(kWrapSteps, static_cast<double>(length));
        position = std::fmod(position, wrap);
    }
    return out;
}
} // namespace znt
