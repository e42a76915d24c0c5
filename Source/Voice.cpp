// The monophonic synth voice of RudoroVizazProcessor: MIDI note memory with
// last-note priority, the 15-waveform oscillator with polyBLEP band-limiting, and the
// overshooting one-pole amplitude envelope. Runs on the audio thread only.
#include "PluginProcessor.h"

#include "DSP/FastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using znt::kTwoPi;
constexpr float kMidiMax = 127.0f;
constexpr int kControllerModWheel = 1;
constexpr int kControllerAllSoundOff = 120;
constexpr int kControllerAllNotesOff = 123;
constexpr float kMaxPhaseIncrement = 0.45f; // cycles per sample
constexpr float kEnvelopeOvershoot = 1.05f; // the attack aims past 1 so it arrives in finite time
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

float whiteValue(znt::Random48& rng) noexcept
{
    return rng.nextFloat() * 2.0f - 1.0f;
}
} // namespace

void RudoroVizazProcessor::handleMidi(const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size < 1)
        return;

    const int status = data[0];
    const int kind = status & 0xF0; // the channel is ignored: the voice listens on all of them
    // Data bytes are 7-bit. Masking keeps a malformed message from naming a note above
    // 127, so the held list can never outgrow its 128 reserved entries.
    const int data1 = size > 1 ? (data[1] & 0x7F) : 0;
    const int data2 = size > 2 ? (data[2] & 0x7F) : 0;

    auto removeNote = [this](int note)
    {
        heldNotes.erase(std::remove(heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    };

    if (kind == 0x90 && data2 > 0)
    {
        // Each note at most once, so the list never outgrows its 128 reserved entries.
        removeNote(data1);
        heldNotes.push_back(data1);
        currentNote = data1;
        velocity = static_cast<float>(data2) / kMidiMax;
        gate = true;
    }
    else if (kind == 0x80 || kind == 0x90)
    {
        removeNote(data1);
        if (!heldNotes.empty())
            currentNote = heldNotes.back(); // last-note priority, legato: the gate stays open
        else
            gate = false;
    }
    else if (kind == 0xB0)
    {
        if (data1 == kControllerAllNotesOff || data1 == kControllerAllSoundOff)
        {
            heldNotes.clear();
            gate = false;
        }
        else if (data1 == kControllerModWheel)
        {
            modWheel = static_cast<float>(data2) / kMidiMax;
        }
    }
}

void RudoroVizazProcessor::resetOscillator()
{
    oscPhase = 0.0;
    superPhase = {0.31, 0.67};
    syncPhase = 0.0;
    pinkState = {};
    randomStep = 0.0f;
}

void RudoroVizazProcessor::setUpVoiceBlock()
{
    const double sr = currentSampleRate;
    const double attackSeconds = std::max(static_cast<double>(params.oscAttack->load()), kMinAttackSeconds);
    const double releaseSeconds =
        std::max(static_cast<double>(params.oscRelease->load()), kMinReleaseSeconds);
    attackRate = static_cast<float>(1.0 - std::exp(-1.0 / (attackSeconds * sr)));
    releaseRate = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * sr)));
}

float RudoroVizazProcessor::tickOscillator(float tuneSemitones) noexcept
{
    const float semitones = static_cast<float>(currentNote) - 69.0f + tuneSemitones + 24.0f * oscPitchMod;
    const float dt = std::clamp(440.0f * std::exp2(semitones / 12.0f) / static_cast<float>(currentSampleRate),
                                0.0f, kMaxPhaseIncrement);
    const float x = static_cast<float>(oscPhase);

    float sample = 0.0f;
    switch (block.oscType)
    {
    case 0: // Sine
        sample = std::sin(kTwoPi * x);
        break;
    case 1: // Triangle (not band-limited)
        sample = 1.0f - 4.0f * std::abs(x - 0.5f);
        break;
    case 2: // Saw
        sample = saw(x, dt);
        break;
    case 3: // Ramp
        sample = -saw(x, dt);
        break;
    case 4: // Square
        sample = (x < 0.5f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.5f), dt);
        break;
    case 5: // Pulse 25%, centred by its DC offset
        sample = (x < 0.25f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.75f), dt) + 0.5f;
        break;
    case 6: // Pulse 10%
        sample = (x < 0.1f ? 1.0f : -1.0f) + blep(x, dt) - blep(frac(x + 0.9f), dt) + 0.8f;
        break;
    case 7: // Super Saw: three detuned saws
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
    case 8: // Sine + Octave
        sample = 0.65f * std::sin(kTwoPi * x) + 0.35f * std::sin(2.0f * kTwoPi * x);
        break;
    case 9: // Half Sine, centred
        sample = 2.0f * std::max(std::sin(kTwoPi * x), 0.0f) - 0.64f;
        break;
    case 10: // Parabola
    {
        const float u = 2.0f * x - 1.0f;
        sample = 1.0f - 2.0f * u * u;
        break;
    }
    case 11: // Sync Saw: a slave ramp at 2.7 times the rate, restarted by the master's wrap
        sample = 2.0f * static_cast<float>(syncPhase) - 1.0f;
        syncPhase += kSyncSawRatio * dt;
        syncPhase -= std::floor(syncPhase);
        break;
    case 12: // White Noise
        sample = whiteValue(oscRng);
        break;
    case 13: // Pink Noise: three one-pole bands of white noise
    {
        const float w = whiteValue(oscRng);
        pinkState[0] = 0.99765f * pinkState[0] + 0.0990460f * w;
        pinkState[1] = 0.963f * pinkState[1] + 0.2965164f * w;
        pinkState[2] = 0.57f * pinkState[2] + 1.0526913f * w;
        sample = 0.25f * (pinkState[0] + pinkState[1] + pinkState[2] + 0.1848f * w);
        break;
    }
    case 14: // Random Steps
        sample = randomStep;
        break;
    default:
        sample = 0.0f;
        break;
    }

    oscPhase += dt;
    if (oscPhase >= 1.0)
    {
        oscPhase -= std::floor(oscPhase);
        syncPhase = 0.0;
        randomStep = whiteValue(oscRng);
    }
    return sample;
}

float RudoroVizazProcessor::tickAmpEnvelope() noexcept
{
    const float target = gate ? kEnvelopeOvershoot : 0.0f;
    const float rate = gate ? attackRate : releaseRate;
    ampEnv = std::min(ampEnv + (target - ampEnv) * rate, 1.0f);
    return ampEnv;
}
