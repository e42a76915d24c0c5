// The stereo reverb: a pre-delay, all-pass diffusers and an eight-line feedback delay network.
#pragma once

#include "DelayLine.h"

#include <array>

namespace znt
{
// Stereo reverb: a mono pre-delay, two four-stage all-pass diffusers (fed by mid + side and
// mid − side) and an eight-line feedback delay network with a normalised Hadamard matrix,
// per-line damping and two slowly modulated lines. Even lines feed the left output, odd
// lines the right one.
class FDNReverb
{
public:
    static constexpr int kNumLines = 8;
    static constexpr int kNumDiffusers = 8; // two chains of four: 0-3 and 4-7
    static constexpr int kStagesPerChain = 4;

    // What distinguishes the reverb types: a size that scales every length, a decay time
    // that the feedback control scales by 0.25 to 2, and the all-pass coefficient.
    struct Character
    {
        float size;
        float decaySeconds;
        float diffusion;
    };

    // Ambience, Small Room, Room, Plate, Hall, Large Hall, Cathedral.
    static constexpr int kNumCharacters = 7;
    static constexpr std::array<Character, kNumCharacters> kCharacters{{{0.35f, 0.5f, 0.6f},
                                                                        {0.5f, 0.9f, 0.65f},
                                                                        {0.75f, 1.5f, 0.7f},
                                                                        {0.55f, 2.5f, 0.78f},
                                                                        {1.2f, 3.0f, 0.7f},
                                                                        {1.6f, 5.0f, 0.7f},
                                                                        {2.2f, 9.0f, 0.72f}}};

    // Base lengths in ms at size 1; unequal and incommensurate, so the echoes do not pile up.
    static constexpr std::array<float, kNumLines> kLineMs{31.7f, 37.3f, 41.9f, 47.3f,
                                                          53.1f, 59.3f, 67.1f, 73.7f};
    static constexpr std::array<float, kNumDiffusers> kDiffuserMs{4.77f, 3.59f, 2.73f, 1.73f,
                                                                  4.53f, 3.77f, 2.61f, 1.91f};

    float sampleRate = 44100.0f;
    float dampCoef = 0.5f;  // one-pole coefficient of the per-line damping low-pass
    float preDelay = 1.0f;  // samples
    float diffusion = 0.7f; // all-pass coefficient of the diffusers
    float lfoPhase = 0.0f;  // line-modulation LFO phase in [0, 1)
    std::array<DelayLine, kNumLines> lines;
    std::array<DelayLine, kNumDiffusers> diffusers;
    std::array<float, kNumLines> lineDamp{};
    DelayLine preDelayLine;
    // Set by configure(), which also works out the read positions process() uses for the
    // fixed taps (preDelay, lengths other than lines 0 and 5, apLengths) from them.
    std::array<float, kNumLines> lengths{};       // samples
    std::array<float, kNumLines> gains{};         // per-pass decay gains
    std::array<float, kNumDiffusers> apLengths{}; // samples, in `diffusers` order

    // Sizes every buffer for the rate and clears the state (reset()).
    void prepare(double newSampleRate);

    // Zeroes every buffer, write position, damping state and the LFO phase; keeps the
    // configuration (coefficients, lengths, gains).
    void reset();

    // Block-rate configuration from a type's character and the effect controls: feedback
    // (0 to 1) scales the decay time by 0.25 to 2, tone (0 to 1) sets the damping corner from
    // 1.5 kHz up, and one tenth of timeMs is the pre-delay.
    void configure(const Character& character, float feedback, float tone, float timeMs);

    // One stereo sample; writes the wet output.
    void process(float inL, float inR, float& outL, float& outR);

    // x ← H·x/√8 in place, with the 8×8 Sylvester Hadamard matrix h_ij = (−1)^popcount(i & j),
    // as a three-stage butterfly (24 additions): pairs 1, 2 and 4 apart. Written out on
    // locals so the values stay in registers between the stages.
    static void hadamard(std::array<float, kNumLines>& x)
    {
        const float a0 = x[0] + x[1], a1 = x[0] - x[1], a2 = x[2] + x[3], a3 = x[2] - x[3];
        const float a4 = x[4] + x[5], a5 = x[4] - x[5], a6 = x[6] + x[7], a7 = x[6] - x[7];
        const float b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
        const float b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
        x[0] = (b0 + b4) * kHadamardScale;
        x[4] = (b0 - b4) * kHadamardScale;
        x[1] = (b1 + b5) * kHadamardScale;
        x[5] = (b1 - b5) * kHadamardScale;
        x[2] = (b2 + b6) * kHadamardScale;
        x[6] = (b2 - b6) * kHadamardScale;
        x[3] = (b3 + b7) * kHadamardScale;
        x[7] = (b3 - b7) * kHadamardScale;
    }

    static constexpr float kHadamardScale = 0.353553385f; // 1/√8: makes the matrix orthogonal

private:
    // A read position fixed for the block: DelayLine::read's clamp, truncation and fraction
    // done once in configure(), so a per-sample read is two loads and the interpolation,
    // with the same result as DelayLine::read at that delay.
    struct Tap
    {
        int whole = 1;
        float fraction = 0.0f;
    };

    static Tap tapFor(const DelayLine& line, float delaySamples);
    static float read(const DelayLine& line, Tap tap)
    {
        const float a = line.buffer[static_cast<std::size_t>((line.writePos - tap.whole) & line.mask)];
        const float b = line.buffer[static_cast<std::size_t>((line.writePos - tap.whole - 1) & line.mask)];
        return a + (b - a) * tap.fraction;
    }
    // Recomputes the taps from lengths, apLengths and preDelay (after configure or prepare).
    void updateTaps();

    std::array<Tap, kNumLines> lineTaps{};
    std::array<Tap, kNumDiffusers> diffuserTaps{};
    Tap preDelayTap{};
};
} // namespace znt
