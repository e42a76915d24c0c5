// The 16-step sequencer: a position in steps that follows the tempo (and the host's play
// head while it plays), the value of the step it stands on, and the glide towards it.
#pragma once

#include <array>

namespace znt
{
class StepSequencer
{
public:
    static constexpr int kNumSteps = 16;
    using Steps = std::array<float, kNumSteps>;

    double position = 0.0; // in steps; below 4096 while free-running
    float value = 0.0f;    // the glided output
    // Set per block.
    double increment = 0.0; // steps per sample
    float glideCoef = 1.0f; // one-pole coefficient towards the step value; 1 jumps
    int length = kNumSteps;
    // The step last looked up, for the whole step [heldFrom, heldFrom + 1) at heldLength: a
    // position still inside it stands on the same step without the division.
    double heldFrom = 0.0;
    int heldLength = 0; // 0: nothing held yet
    int heldStep = 0;

    void reset() noexcept
    {
        position = 0.0;
        value = 0.0f;
    }

    // The block's settings: `newLength` steps (clamped to 1..16), each `stepBeats` beats
    // long at `bpm`; `glide` 0 to 1 sets the time constant to glide × half a step (at least
    // 0.5 ms; at or below 0.0001 the value jumps). While the host plays, the position locks
    // to its quarter-note position `hostPpq`.
    void setUpBlock(int newLength, double stepBeats, double beatsPerSample, float glide, double bpm,
                    double sampleRate, bool hostPlaying, double hostPpq) noexcept;

    // One sample: glides towards the current step's value, returns it and moves on.
    float tick(const Steps& steps) noexcept;

    // The step the position stands on.
    int currentStep() const noexcept { return stepAt(position, length); }

    // floor(position) modulo len, always in 0..len-1. A negative (pre-roll) position counts
    // backwards from the last step, so the pattern runs on seamlessly through position 0.
    // The position always lies within ±4096 steps, so the int conversion is safe.
    static int stepAt(double position, int len) noexcept;
};
} // namespace znt
