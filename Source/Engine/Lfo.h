// One LFO: eight shapes on a left and a right lane, free-running or locked to the host's
// tempo, with a random generator of its own for the random shapes.
#pragma once

#include "Random48.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace znt
{
// The LFO shape list, in the order of its choice parameter (stored: append only).
enum class LfoShape : int
{
    Sine = 0,
    Triangle,
    SawUp,
    SawDown,
    Square,
    SampleAndHold,
    SmoothRandom,
    ExpDecay,
    Count
};

struct LfoShapeInfo
{
    LfoShape shape;
    std::string_view name;
};

inline constexpr std::array<LfoShapeInfo, static_cast<std::size_t>(LfoShape::Count)> kLfoShapes{{
    {LfoShape::Sine, "Sine"},
    {LfoShape::Triangle, "Triangle"},
    {LfoShape::SawUp, "Saw Up"},
    {LfoShape::SawDown, "Saw Down"},
    {LfoShape::Square, "Square"},
    {LfoShape::SampleAndHold, "Sample & Hold"},
    {LfoShape::SmoothRandom, "Smooth Random"},
    {LfoShape::ExpDecay, "Exp Decay"},
}};

constexpr bool lfoShapesInOrder()
{
    for (std::size_t i = 0; i < kLfoShapes.size(); ++i)
        if (static_cast<std::size_t>(kLfoShapes[i].shape) != i || kLfoShapes[i].name.empty())
            return false;
    return true;
}
static_assert(lfoShapesInOrder(), "kLfoShapes: each record at its LfoShape index, with a name");

class Lfo
{
public:
    struct Lanes
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    double phase = 0.0;     // [0, 1) within the current cycle
    float fromValue = 0.0f; // random value the cycle starts from ("Sample & Hold")
    float toValue = 0.0f;   // random value the cycle ends on ("Smooth Random")
    Random48 rng;
    // Set per block.
    double increment = 0.0;    // cycles per sample, before rate modulation
    float stereoOffset = 0.0f; // right-lane phase offset in cycles (0 to 0.5)
    int shape = 0;             // an LfoShape index
    bool synced = false;       // tempo-synced: rate modulation does not apply

    // A random value in [−1, 0.9999998]: nextFloat limited to 0.9999999, times 2, minus 1.
    static float randomValue(Random48& generator) noexcept;

    // Phase to 0 and a fresh random pair.
    void reset() noexcept;

    // Both lanes at the current phase.
    Lanes value() const noexcept;

    // Advances one sample; a free LFO's rate moves `rateModOctaves` octaves (2^0 = 1
    // exactly, so an unmodulated LFO skips the exponential). A wrap draws the next random
    // value.
    void advance(float rateModOctaves) noexcept;

    // Locks the phase to the host: the position within the current cycle of
    // `cyclesPlayed` cycles. Landing more than half a cycle behind the running phase
    // means the lock crossed a cycle end, and the random pair moves on as at a wrap.
    void lockTo(double cyclesPlayed) noexcept;

    // The deterministic shapes at phase x in [0, 1); 0 for the random ones.
    static float periodicShape(int shape, float x) noexcept;

private:
    void nextRandomPair() noexcept;
};
} // namespace znt
