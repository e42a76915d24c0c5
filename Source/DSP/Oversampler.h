// The oversampler: per-channel 1×, 2× or 4× up- and down-sampling through linear-phase
// polyphase half-band FIR stages, with a whole number of base-rate samples of latency.
#pragma once

#include <array>
#include <vector>

namespace znt
{
// A linear-phase half-band low-pass: cut-off at a quarter of its (higher) rate, the centre tap
// 0.5 and every other tap at an even distance from it zero. Designed as a Kaiser-windowed sinc
// rather than taken from a stored equiripple table: the design is one formula that runs in
// prepare, needs no outside tool to regenerate, and the window's β is the stop-band depth
// directly; an equiripple design would save about a tenth of the taps.
struct HalfBandDesign
{
    int length;        // taps, 4k + 3: the outermost taps are non-zero and the centre is odd
    double kaiserBeta; // the window's shape, chosen for the stop-band depth below
};

// The stages from the base rate up: stage 0 between the base rate and 2×, stage 1 between 2×
// and 4×. Each is the shortest Kaiser design that keeps everything from (base rate − 20 kHz)
// at a 48 kHz base rate at least 90 dB down, with its coefficients rounded to float.
inline constexpr std::array<HalfBandDesign, 2> kHalfBandStages{{
    {71, 9.15},  // at 96 kHz: passes to 20 kHz, 91 dB down from 28 kHz (36 non-zero side taps)
    {23, 10.15}, // at 192 kHz: passes to 20 kHz, 96 dB down from 76 kHz (12 non-zero side taps)
}};

constexpr bool halfBandLengthsValid()
{
    for (const auto& stage : kHalfBandStages)
        if (stage.length < 3 || stage.length % 4 != 3)
            return false;
    return true;
}
static_assert(halfBandLengthsValid(), "kHalfBandStages: every length is 4k + 3");

// The full impulse response of a half-band stage (`length` taps, centre 0.5, unit gain at DC),
// in double precision.
std::vector<double> halfBandImpulse(const HalfBandDesign& design);

// One half-band stage of one channel in polyphase form, both directions. Only the non-zero
// side taps are multiplied, each symmetric pair once; the centre tap is a pure delay. With
// K side taps (K = (length + 1)/2, K = 2m + 2) and h the impulse response:
//   up:   y[2n] = Σ 2·h[2i]·x[n − i] (i < K),  y[2n + 1] = x[n − m]
//   down: z[n]  = Σ h[2i]·u[2n − 2i] (i < K) + 0.5·u[2n − 2m − 1]
// Both delay by the centre, (length − 1)/2 samples at the higher rate. Inputs are copied into
// the histories before any output is written, so `out` may be `in`.
class HalfBandStage
{
public:
    int sideTaps = 0;            // K
    int maxLowSamples = 0;       // the most lower-rate samples one call handles
    std::vector<float> upTaps;   // 2·h[2i] for i < K/2, outermost first (the rest mirror them)
    std::vector<float> downTaps; // h[2i] for i < K/2, outermost first
    // Each history holds the last K − 1 lower-rate samples, then room for one call's input.
    std::vector<float> upHistory;
    std::vector<float> downEven; // the even input samples u[2k]
    std::vector<float> downOdd;  // the odd input samples u[2k + 1]
    std::vector<float> upSums;   // one call's filtered outputs, before interleaving

    // Designs the taps and sizes the buffers (allocates), then clears the state.
    void prepare(const HalfBandDesign& design, int maxLow);
    void reset() noexcept;

    // The delay of up or of down alone, in samples at the higher rate.
    int centre() const noexcept { return sideTaps - 1; }

    // numLow ≤ maxLowSamples lower-rate samples in, 2·numLow out.
    void up(const float* in, float* out, int numLow) noexcept;
    // 2·numLow higher-rate samples in, numLow ≤ maxLowSamples out.
    void down(const float* in, float* out, int numLow) noexcept;
};

// Per-channel up/down sampler by 1, 2 or 4, for running a nonlinear part at a higher rate:
// up() to the high rate, process, down() back. 4× is two 2× stages in cascade; down at 4×
// adds one sample of pure delay at 2× so that up and down together delay by a whole number
// of base-rate samples. 1× copies. Calls longer than maxBaseSamples are split internally.
class Oversampler
{
public:
    static constexpr int kMaxChannels = 2;

    struct Channel
    {
        std::array<HalfBandStage, kHalfBandStages.size()> stages;
        float padSample = 0.0f; // the one-sample delay at 2× on the way down at 4×
    };

    int oversamplingFactor = 1;
    int maxBaseSamples = 0;
    std::array<Channel, kMaxChannels> channels;
    std::vector<float> middle; // 2× samples between the stages at 4×, shared by the calls

    // factor 1, 2 or 4 (anything else throws std::invalid_argument); allocates, clears state.
    void prepare(int factor, int maxBase);
    // Clears the filter states only.
    void reset() noexcept;

    int factor() const noexcept { return oversamplingFactor; }
    // Base-rate samples by which up() followed by down() delays a signal.
    int latencySamples() const noexcept { return latencySamplesFor(oversamplingFactor); }
    // The same for any factor (0 for one not offered), before preparing for it.
    static int latencySamplesFor(int factor) noexcept;

    // out: numBase·factor samples, not overlapping in.
    void up(int channel, const float* in, float* out, int numBase) noexcept;
    // in: numBase·factor samples, out: numBase. out may be in.
    void down(int channel, const float* in, float* out, int numBase) noexcept;
};
} // namespace znt
