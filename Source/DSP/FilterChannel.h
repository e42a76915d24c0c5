#pragma once

#include "DelayLine.h"
#include "SVF.h"

#include <array>

namespace znt
{
// Filter type indices, in the order of the filter type choice list.
namespace FilterType
{
enum : int
{
    Bypass = 0,
    Lowpass6dB = 1,
    Lowpass12dB = 2,
    Lowpass18dB = 3,
    Lowpass24dB = 4,
    Lowpass36dB = 5,
    Lowpass48dB = 6,
    Highpass6dB = 7,
    Highpass12dB = 8,
    Highpass18dB = 9,
    Highpass24dB = 10,
    Highpass36dB = 11,
    Highpass48dB = 12,
    Bandpass6dB = 13,
    Bandpass12dB = 14,
    Bandpass24dB = 15,
    Peak = 16,
    Notch12dB = 17,
    Notch24dB = 18,
    Allpass12dB = 19,
    Allpass24dB = 20,
    FirstCharacter = 21, // types 21 to 57: character, EQ, modulated and lo-fi filters
    Last = 57,
    Count = 58
};
} // namespace FilterType

// One filter slot for one audio channel. The object holds the state of every filter type at
// once and the types share the state slots: changing the type clears nothing, and a type
// carries on from whatever another type left in the slots it uses. State is cleared only by
// prepare() and by the runaway guard in process().
class FilterChannel
{
public:
    static constexpr int kNumSVFs = 4;
    static constexpr int kNumStages = 12;
    static constexpr int kNumLadderStages = 4;
    static constexpr int kNumPhaserRows = 3;

    float sampleRate = 48000.0f;           // Hz; set by prepare()
    std::array<SVF, kNumSVFs> svf{};       // cascaded and parallel SVF sections, in cascade order
    std::array<float, kNumStages> stage{}; // one-pole and all-pass stage states
    std::array<float, kNumLadderStages> ladder{};
    DelayLine comb;              // comb types; sized by prepare()
    float combDamp = 0.0f;       // one-pole state in the damped comb's feedback
    float phaserFeedback = 0.0f; // last all-pass output of the phaser
    float carrierPhase = 0.0f;   // [0, 1) phase of the internal sine carrier
    float holdPhase = 1.0f;      // phase accumulator of the resample types
    float heldSample = 0.0f;     // sample held by the resample types
    // All-pass frequency multipliers of Phaser 4, 8 and 12, 1.18^(i − (n − 1)/2); only the
    // first n entries of a row are used.
    std::array<std::array<float, kNumStages>, kNumPhaserRows> phaserSpread{};

    // Allocates the comb buffer for the sample rate and clears all state.
    void prepare(double newSampleRate);

    // Runs one sample of filter type `type` (a FilterType index) and returns it.
    // Cutoff is limited to [10 Hz, 0.45·sampleRate], resonance to [0, 1]; drive is a linear
    // input gain (≥ 1) into the soft clipper. No allocation, lock or system call.
    float process(float input, int type, float cutoffHz, float resonance, float drive);

private:
    void clearState();
};
} // namespace znt
