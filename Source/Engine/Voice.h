// The monophonic synth voice: MIDI note memory with last-note priority, the 15-waveform
// oscillator with polyBLEP band-limiting, and the overshooting one-pole amplitude envelope.
#pragma once

#include "../DSP/ChoiceTable.h"
#include "Random48.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace znt
{
// Oscillator waveforms, in the order of the choice list (stored: append only).
namespace OscType
{
enum : int
{
    Sine = 0,
    Triangle,
    Saw,
    Ramp,
    Square,
    Pulse25,
    Pulse10,
    SuperSaw,
    SineOctave,
    HalfSine,
    Parabola,
    SyncSaw,
    WhiteNoise,
    PinkNoise,
    RandomSteps,
    Count
};
} // namespace OscType

struct OscTypeInfo
{
    int type;
    std::string_view name;
};

inline constexpr std::array<OscTypeInfo, OscType::Count> kOscTypes{{
    {OscType::Sine, "Sine"},
    {OscType::Triangle, "Triangle"},
    {OscType::Saw, "Saw"},
    {OscType::Ramp, "Ramp"},
    {OscType::Square, "Square"},
    {OscType::Pulse25, "Pulse 25%"},
    {OscType::Pulse10, "Pulse 10%"},
    {OscType::SuperSaw, "Super Saw"},
    {OscType::SineOctave, "Sine + Octave"},
    {OscType::HalfSine, "Half Sine"},
    {OscType::Parabola, "Parabola"},
    {OscType::SyncSaw, "Sync Saw"},
    {OscType::WhiteNoise, "White Noise"},
    {OscType::PinkNoise, "Pink Noise"},
    {OscType::RandomSteps, "Random Steps"},
}};

static_assert(choicesInOrder(kOscTypes, &OscTypeInfo::type),
              "kOscTypes: each record at its OscType index, with a name");

class Voice
{
public:
    static constexpr int kMaxHeldNotes = 128;

    // Note memory, written by MIDI.
    std::array<int, kMaxHeldNotes> heldNotes{}; // oldest first; each note at most once
    int numHeldNotes = 0;
    int currentNote = 48;
    float velocity = 1.0f; // 0 to 1
    float modWheel = 0.0f; // 0 to 1
    bool gate = false;

    // Oscillator state.
    double phase = 0.0;
    std::array<double, 2> superPhase{0.31, 0.67}; // the two detuned Super Saw partners
    double syncPhase = 0.0;                       // the Sync Saw's slave ramp
    std::array<float, 3> pinkState{};
    float randomStep = 0.0f; // the "Random Steps" value, redrawn at every wrap
    Random48 rng;            // the noise shapes and random steps

    // Amplitude envelope.
    float envelope = 0.0f;

    // Set per block.
    double sampleRate = 44100.0;
    int type{}; // an OscType index, set by setUpBlock before any sample is rendered
    float attackCoef = 0.01f;
    float releaseCoef = 0.001f;

    // Acts on one MIDI message: note on/off (any channel), all notes / sound off, the mod
    // wheel. Other messages are ignored.
    void handleMidi(const std::uint8_t* data, int size) noexcept;

    std::span<const int> notesHeld() const noexcept
    {
        return {heldNotes.data(), static_cast<std::size_t>(numHeldNotes)};
    }

    // Oscillator and envelope to their start; the notes held are forgotten.
    void reset() noexcept;

    // The block's waveform and envelope times (seconds; held to 0.5 ms and 1 ms at least).
    void setUpBlock(int oscType, float attackSeconds, float releaseSeconds) noexcept;

    // One oscillator sample at the current note plus `tuneSemitones` and `pitchMod`
    // (±1 = ±24 semitones), band-limited where the waveform jumps.
    float tickOscillator(float tuneSemitones, float pitchMod) noexcept;

    // One envelope sample: towards 1.05 while the gate is open (held to 1), else 0.
    float tickEnvelope() noexcept
    {
        const float target = gate ? kEnvelopeOvershoot : 0.0f;
        const float rate = gate ? attackCoef : releaseCoef;
        envelope = std::min(envelope + (target - envelope) * rate, 1.0f);
        return envelope;
    }

private:
    static constexpr float kEnvelopeOvershoot = 1.05f; // the attack aims past 1 to arrive in finite time
    void removeNote(int note) noexcept;
};
} // namespace znt
