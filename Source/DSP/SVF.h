// The trapezoidal state-variable filter: one step's band-pass and low-pass outputs, and the
// high-pass, notch and all-pass built from them.
#pragma once

namespace znt
{
// The two simultaneous outputs of one SVF step.
struct SVFOutput
{
    float bp = 0.0f;
    float lp = 0.0f;
};

// Trapezoidal (zero-delay-feedback) state-variable filter: the bilinear transform of
//   LP(s) = 1/(s² + k·s + 1),  BP(s) = s/(s² + k·s + 1),  HP(s) = s²/(s² + k·s + 1)
// with s normalised to the prewarped cutoff g = tan(π·fc/fs) and damping k = 1/Q.
// k·bp is the normalised band-pass, with unity gain at the centre frequency.
class SVF
{
public:
    float ic1eq = 0.0f; // band-pass integrator state
    float ic2eq = 0.0f; // low-pass integrator state

    // One sample. Solving the two trapezoidal integrators together gives
    //   a1 = 1/(1 + g·(g + k)), a2 = g·a1, a3 = g·a2, d = x − ic2eq,
    //   bp = a1·ic1eq + a2·d,   lp = ic2eq + a2·ic1eq + a3·d,
    // after which each integrator state becomes 2·output − state.
    SVFOutput tick(float x, float g, float k)
    {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float d = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * d;
        const float lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return {bp, lp};
    }

    // High-pass x − k·bp − lp.
    float hp(float x, float g, float k)
    {
        const SVFOutput out = tick(x, g, k);
        return x - k * out.bp - out.lp;
    }

    // Notch x − k·bp: (s² + 1)/(s² + k·s + 1), a zero on the unit circle at the cutoff.
    float notch(float x, float g, float k)
    {
        const SVFOutput out = tick(x, g, k);
        return x - k * out.bp;
    }

    // All-pass x − 2·k·bp: (s² − k·s + 1)/(s² + k·s + 1), unity magnitude everywhere.
    float ap(float x, float g, float k)
    {
        const SVFOutput out = tick(x, g, k);
        return x - 2.0f * k * out.bp;
    }

    void reset();
};
} // namespace znt
