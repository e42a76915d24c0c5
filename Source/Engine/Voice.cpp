// The synth voice: note memory, the oscillator's waveforms and the envelope's block set-up.
#include "Voice.h"

#include "../DSP/FastMath.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
constexpr float kMidiMax = 127.0f;
constexpr int kControllerModWheel = 1;
constexpr int kControllerAllSoundOff = 120;
constexpr int kControllerAllNotesOff = 123;
constexpr float kMaxPhaseIncrement = 0.45f; // cycles per sample
constexpr double kMinAttackSeconds = 0.0005;
constexpr double kMinReleaseSeconds = 0.001;
constexpr float kSuperSawDetuneUp = 1.007f;
constexpr float kSuperSawDetuneDown = 0.993f;
constexpr float kSyncSawRatio = 2.7f;

// Two-sample polynomial step correction around a wrap at phase 0.
float blep(float t, float dt) noexcept
{
    if (dt <= 0.0f)
        return 0.0f;
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

float saw(float t, float dt) noexcept
{
    return 2.0f * t - 1.0f - blep(t, dt);
}

float frac(float x) noexcept
{
    return x - std::floor(x);
}

float whiteValue(Random48& rng) noexcept
{
    return rng.nextFloat() * 2.0f - 1.0f;
}
} // namespace

void Voice::removeNote(int note) noexcept
{
    int kept = 0;
    for (int i = 0; i < numHeldNotes; ++i)
        if (heldNotes[static_cast<std::size_t>(i)] != note)
            heldNotes[static_cast<std::size_t>(kept++)] = heldNotes[static_cast<std::size_t>(i)];
    numHeldNotes = kept;
}

void Voice::handleMidi(const std::uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    const int status = data[0];
    const int kind = status & 0xF0; // the channel is ignored: the voice listens on all of them
    // Data bytes are 7-bit. Masking keeps a malformed message from naming a note above
    // 127, so the held list can never outgrow its 128 entries.
    const int data1 = size > 1 ? (data[1] & 0x7F) : 0;
    const int data2 = size > 2 ? (data[2] & 0x7F) : 0;

    if (kind == 0x90 && data2 > 0)
    {
        // Each note at most once, so the list never outgrows its 128 entries.
        removeNote(data1);
        heldNotes[static_cast<std::size_t>(numHeldNotes++)] = data1;
        currentNote = data1;
        velocity = static_cast<float>(data2) / kMidiMax;
        gate = true;
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        removeNote(data1);
        if (numHeldNotes > 0)
            currentNote = heldNotes[static_cast<std::size_t>(numHeldNotes - 1)]; // last-note priority, legato
        else
            gate = false;
    }
    else if (kind == 0xB0)
    {
        if (data1 == kControllerAllNotesOff || data1 == kControllerAllSoundOff)
        {
            numHeldNotes = 0;
            gate = false;
        }
        else if (data1 == kControllerModWheel)
        {
            modWheel = static_cast<float>(data2) / kMidiMax;
        }
    }
}

void Voice::reset() noexcept
{
    phase = 0.0;
    superPhase = {0.31, 0.67};
    syncPhase = 0.0;
    pinkState = {};
    randomStep = 0.0f;
    envelope = 0.0f;
    numHeldNotes = 0;
}

void Voice::setUpBlock(int oscType, float attackSeconds, float releaseSeconds) noexcept
{
    type = oscType;
    const double sr = sampleRate;
    const double attack = std::max(static_cast<double>(attackSeconds), kMinAttackSeconds);
    const double release = std::max(static_cast<double>(releaseSeconds), kMinReleaseSeconds);
    attackCoef = static_cast<float>(1.0 - std::exp(-1.0 / (attack * sr)));
    releaseCoef = static_cast<float>(1.0 - std::exp(-1.0 / (release * sr)));
}

float Voice::tickOscillator(float tuneSemitones, float pitchMod) noexcept
{
    const float semitones = static_cast<float>(currentNote) - 69.0f + tuneSemitones + 24.0f * pitchMod;
    const float dt = std::clamp(440.0f * std::exp2(semitones / 12.0f) / static_cast<float>(sampleRate), 0.0f,
                                kMaxPhaseIncrement);
    const float x = static_cast<float>(phase);

    float sample = 0.0f;
    switch (type)
    {
    case OscType::Sine: // Sine
        sample = std::sin(kTwoPi * x);
        break;
    case OscType::Triangle: // Triangle (not band-limited)
        sample = 1.0f - 4.0f * std::abs(x - 0.5f);
        break;
    case OscType::Saw: // Saw
        sample = saw(x, dt);
        break;
    case OscType::Ramp: // Ramp
        sample = -saw(x, dt);
        break;
    case OscType::Square: // Square
        sample = (x < 0.5f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.5f), dt);
        break;
    case OscType::Pulse25: // Pulse 25%, centred by its DC offset
        sample = (x < 0.25f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.75f), dt) + 0.5f;
        break;
    case OscType::Pulse10: // Pulse 10%
        sample = (x < 0.1f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.9f), dt) + 0.8f;
        break;
    case OscType::SuperSaw: // Super Saw: three detuned saws
    {
        const float dtUp = kSuperSawDetuneUp * dt;
        const float dtDown = kSuperSawDetuneDown * dt;
        sample = 0.4f * (saw(x, dt) + saw(static_cast<float>(superPhase[0]), dtUp) +
                         saw(static_cast<float>(superPhase[1]), dtDown));
        superPhase[0] += dtUp;
        superPhase[0] -= std::floor(superPhase[0]);
        superPhase[1] += dtDown;
        superPhase[1] -= std::floor(superPhase[1]);
        break;
    }
    case OscType::SineOctave: // Sine + Octave
        sample = 0.65f * std::sin(kTwoPi * x) + 0.35f * std::sin(2.0f * kTwoPi * x);
        break;
    case OscType::HalfSine: // Half Sine, centred
        sample = 2.0f * std::max(std::sin(kTwoPi * x), 0.0f) - 0.64f;
        break;
    case OscType::Parabola: // Parabola
    {
        const float u = 2.0f * x - 1.0f;
        sample = 1.0f - 2.0f * u * u;
        break;
    }
    case OscType::SyncSaw: // Sync Saw: a slave ramp at 2.7 times the rate, restarted by the master's wrap
        sample = 2.0f * static_cast<float>(syncPhase) - 1.0f;
        syncPhase += kSyncSawRatio * dt;
        syncPhase -= std::floor(syncPhase);
        break;
    case OscType::WhiteNoise: // White Noise
        sample = whiteValue(rng);
        break;
    case OscType::PinkNoise: // Pink Noise: three one-pole bands of white noise
    {
        const float w = whiteValue(rng);
        pinkState[0] = 0.99765f * pinkState[0] + 0.0990460f * w;
        pinkState[1] = 0.963f * pinkState[1] + 0.2965164f * w;
        pinkState[2] = 0.57f * pinkState[2] + 1.0526913f * w;
        sample = 0.25f * (pinkState[0] + pinkState[1] + pinkState[2] + 0.1848f * w);
        break;
    }
    case OscType::RandomSteps: // Random Steps
        sample = randomStep;
        break;
    default:
        sample = 0.0f;
        break;
    }

    phase += dt;
    if (phase >= 1.0)
    {
        phase -= std::floor(phase);
        syncPhase = 0.0;
        randomStep = whiteValue(rng);
    }
    return sample;
}
} // namespace znt
