#pragma once

namespace znt
{
// The stereo time-based effect (delays, modulation effects, reverbs).
//
// The effect algorithms are built separately; until then the unit's wet output is
// its input, which the processor's FX mix turns into an unchanged signal.
class FxUnit
{
public:
    double sampleRate = 44100.0;
    int lastType = -1; // forgotten at prepare, so the first block reconfigures the unit

    void prepare(double newSampleRate);

    // Once per block, before the sample loop: type, feedback and tone as raw parameter
    // values, and the block's target delay time in ms.
    void setBlockParams(int type, float feedback, float tone, float timeMs);

    // One stereo sample; writes the fully wet output.
    void compute(float inL, float inR, float timeMs, float& outL, float& outR);
};
} // namespace znt
