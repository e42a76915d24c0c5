// Memoryless distortion curves with their antiderivatives, and the first-order
// antiderivative anti-aliasing step that runs a curve on the mean over each sample interval.
#pragma once

#include <algorithm>
#include <cmath>

namespace znt
{
// Each curve is a struct with two static functions in double precision:
//   value(u):    the curve f(u), as the saturator defines it;
//   integral(u): its antiderivative F(u), with F(0) = 0 so that F stays small where u is
//                small and the difference of two values keeps its precision.
// Outside a clamp the curve is constant, and F continues linearly with that constant slope.
namespace curves
{
inline constexpr double kPi = 3.14159265358979323846;

// The rational soft clipper u·(27 + u²)/(27 + 9u²) on [−3, 3], ±1 beyond (see fastTanh).
// Split as u/9 + (8/3)·u/(u² + 3), it integrates to u²/18 + (4/3)·ln(1 + u²/3).
struct SoftClip
{
    static constexpr double kLimit = 3.0;

    static double value(double u)
    {
        const double c = std::clamp(u, -kLimit, kLimit);
        return c * (27.0 + c * c) / (27.0 + 9.0 * c * c);
    }

    static double integral(double u)
    {
        const double c = std::clamp(u, -kLimit, kLimit);
        const double inside = c * c / 18.0 + 4.0 / 3.0 * std::log1p(c * c / 3.0);
        return inside + value(c) * (u - c);
    }
};

// clamp(u, −1, 1): u²/2 inside, |u| − 1/2 outside.
struct HardClip
{
    static double value(double u) { return std::clamp(u, -1.0, 1.0); }

    static double integral(double u)
    {
        const double c = std::clamp(u, -1.0, 1.0);
        return 0.5 * c * c + c * (u - c);
    }
};

// The tube's asymmetric exponential before its DC blocker: 1 − e^(−u) for u ≥ 0,
// (e^(1.4u) − 1)/1.4 below. F = u + (e^(−u) − 1) above zero, (e^(1.4u) − 1)/1.96 − u/1.4
// below; expm1 keeps both accurate near zero.
struct Tube
{
    static constexpr double kNegativeRate = 1.4;

    static double value(double u)
    {
        return u >= 0.0 ? -std::expm1(-u) : std::expm1(kNegativeRate * u) / kNegativeRate;
    }

    static double integral(double u)
    {
        if (u >= 0.0)
            return u + std::expm1(-u);
        return std::expm1(kNegativeRate * u) / (kNegativeRate * kNegativeRate) - u / kNegativeRate;
    }
};

// Folds u into [−1, 1). F = wrap(u)²/2 is periodic and continuous (1/2 on both sides of
// each jump), so the mean over any interval, however many folds it spans, stays exact.
struct WaveWrap
{
    static double value(double u) { return u - 2.0 * std::floor(0.5 * (u + 1.0)); }

    static double integral(double u)
    {
        const double w = value(u);
        return 0.5 * w * w;
    }
};

// sin(π/2·clamp(u, ±20)). F = (2/π)·(1 − cos(π/2·u)), written as (4/π)·sin²(π/4·u) so that it
// has no cancellation near zero; the curve ends at sin(±10π) = 0, so F is constant beyond.
struct WaveShape
{
    static constexpr double kLimit = 20.0;

    static double value(double u) { return std::sin(0.5 * kPi * std::clamp(u, -kLimit, kLimit)); }

    static double integral(double u)
    {
        const double c = std::clamp(u, -kLimit, kLimit);
        const double s = std::sin(0.25 * kPi * c);
        return 4.0 / kPi * s * s + value(c) * (u - c);
    }
};

// 1.5u − 0.5u³ on [−1, 1], ±1 beyond: F = 0.75u² − 0.125u⁴ inside.
struct Cubic
{
    static double value(double u)
    {
        const double c = std::clamp(u, -1.0, 1.0);
        return 1.5 * c - 0.5 * c * c * c;
    }

    static double integral(double u)
    {
        const double c = std::clamp(u, -1.0, 1.0);
        const double c2 = c * c;
        return 0.75 * c2 - 0.125 * c2 * c2 + value(c) * (u - c);
    }
};

// sign(t)·|t|^p for 0 < p ≤ 1: Square Shape's squaring after its tanh, with p set by the
// drive. F = |t|^(p+1)/(p+1), even and 0 at 0. An object, not static functions: p varies.
struct SignedPower
{
    double exponent = 1.0;

    double value(double t) const { return std::copysign(std::pow(std::abs(t), exponent), t); }

    double integral(double t) const { return std::pow(std::abs(t), exponent + 1.0) / (exponent + 1.0); }
};
} // namespace curves

// First-order antiderivative anti-aliasing of one curve instance. For the curve's input u[n]
//   y[n] = (F(u[n]) − F(u[n−1])) / (u[n] − u[n−1]),
// the mean of f over the step from u[n−1] to u[n]. It is band-limited better than f(u[n])
// and half a sample later. When the step is shorter than kMinStep the quotient loses its
// precision and f at the step's middle is used instead; it differs from the mean by at most
// step²/24·|f''| on a smooth curve and step/8 times the change of slope at a corner.
//
// Precision: u is a float widened to double, so a step is either 0 or at least 2^−24·|u|,
// and the rounding of F (about 1e−16·|F|, with |F| ≤ |u| + 3 for the bounded curves here)
// divided by the step stays below 1e−8 even for huge inputs. Near zero F is O(u²) and kMinStep
// bounds the quotient's error by about 1e−16/kMinStep ≈ 1e−10.
struct AntiAliasedCurve
{
    static constexpr double kMinStep = 1e-6;

    double previousInput = 0.0;    // u[n−1]
    double previousIntegral = 0.0; // F(u[n−1]); 0 matches previousInput = 0 for every curve

    void reset() noexcept
    {
        previousInput = 0.0;
        previousIntegral = 0.0;
    }

    // Starts the curve at `input`, as if the signal had rested there: the next sample of the
    // same input gives exactly f(input). For a curve taken up while the signal is running.
    template <typename C>
    void seed(float input) noexcept
    {
        previousInput = input;
        previousIntegral = C::integral(previousInput);
    }

    // One sample of curve C for the input u. A NaN input gives NaN for its own sample and the
    // next one; after that no trace of it is left in the state.
    template <typename C>
    float process(float input) noexcept
    {
        const double u = input;
        const double integral = C::integral(u);
        const double step = u - previousInput;
        const double y = std::abs(step) > kMinStep ? (integral - previousIntegral) / step
                                                   : C::value(0.5 * (u + previousInput));
        previousInput = u;
        previousIntegral = integral;
        return static_cast<float>(y);
    }

    // The same for a curve whose shape may change from one sample to the next (a member
    // value() and integral()): the step's mean is taken under this sample's shape, so the
    // previous input's integral is computed again with it.
    template <typename C>
    float process(const C& curve, float input) noexcept
    {
        const double u = input;
        const double integral = curve.integral(u);
        const double step = u - previousInput;
        const double y = std::abs(step) > kMinStep ? (integral - curve.integral(previousInput)) / step
                                                   : curve.value(0.5 * (u + previousInput));
        previousInput = u;
        previousIntegral = integral;
        return static_cast<float>(y);
    }
};
} // namespace znt
