// The trapezoidal one-pole filter: low-pass and high-pass steps on a state the caller owns.
#pragma once

namespace znt
{
// Trapezoidal one-pole filter, the bilinear transform of LP(s) = 1/(1 + s) and
// HP(s) = s/(1 + s) with s normalised to the prewarped cutoff g = tan(π·fc/fs).
// It works on a state float owned by the caller, so a block can keep its one-pole
// states wherever they belong (an array of stages, a damping state, ...). Per sample:
//   G = g/(1 + g),  v = (x − s)·G,  y = s + v,  s ← y + v.
// y is the low-pass output and x − y the (complementary) high-pass output.
struct OnePole
{
    static float lowpass(float& state, float x, float g)
    {
        const float gain = g / (1.0f + g);
        const float v = (x - state) * gain;
        const float y = state + v;
        state = y + v;
        return y;
    }

    static float highpass(float& state, float x, float g) { return x - lowpass(state, x, g); }
};
} // namespace znt
