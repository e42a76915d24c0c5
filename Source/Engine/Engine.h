// The whole signal path of one instance, in standard C++: the voice, the modulation
// sources and matrix, saturation, the two filter slots in their routing, the effect unit
// and the master section, run block by block on plain values, with taps for the display.
#pragma once

#include "../DSP/ChoiceTable.h"
#include "../DSP/FxUnit.h"
#include "../DSP/Oversampler.h"
#include "../DSP/Saturator.h"
#include "AnalyserRing.h"
#include "EnvelopeFollower.h"
#include "FilterSlot.h"
#include "Lfo.h"
#include "ModMatrix.h"
#include "Quality.h"
#include "Smoother.h"
#include "StepSequencer.h"
#include "Voice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace znt
{
// The small choice lists of the signal path, in their parameters' order (stored: append only).
namespace Mode
{
enum : int
{
    Effect = 0, // the input runs through; the oscillator adds to it
    Synth,      // the voice alone, played from MIDI
    Count
};
} // namespace Mode

namespace Routing
{
enum : int
{
    Serial12 = 0,
    Serial21,
    Parallel, // no gain compensation
    SplitLR,  // filter 1 on the left, filter 2 on the right
    Count
};
} // namespace Routing

namespace DistortionPosition
{
enum : int
{
    PreFilter = 0,
    PostFilter,
    Count
};
} // namespace DistortionPosition

struct EngineChoiceInfo
{
    int index;
    std::string_view name;
    std::string_view buttonName{}; // a button's text where the name is too long for one
};

inline constexpr std::array<EngineChoiceInfo, Mode::Count> kModes{
    {{Mode::Effect, "Effect"}, {Mode::Synth, "Synth"}}};
inline constexpr std::array<EngineChoiceInfo, Routing::Count> kRoutings{{
    {Routing::Serial12, "Serial 1 > 2"},
    {Routing::Serial21, "Serial 2 > 1"},
    {Routing::Parallel, "Parallel"},
    {Routing::SplitLR, "Split L / R"},
}};
inline constexpr std::array<EngineChoiceInfo, DistortionPosition::Count> kDistortionPositions{{
    {DistortionPosition::PreFilter, "Pre Filter", "Pre"},
    {DistortionPosition::PostFilter, "Post Filter", "Post"},
}};

static_assert(choicesInOrder(kModes, &EngineChoiceInfo::index),
              "kModes: each record at its index, with a name");
static_assert(choicesInOrder(kRoutings, &EngineChoiceInfo::index),
              "kRoutings: each record at its index, with a name");
// The page shows the positions as buttons side by side.
static_assert(choicesInOrder(kDistortionPositions, &EngineChoiceInfo::index,
                             [](const EngineChoiceInfo& position) { return !position.buttonName.empty(); }),
              "kDistortionPositions: each record at its index, with a name and a button name");

struct LfoSettings
{
    int shape{}; // an LfoShape index
    float rateHz{};
    bool synced{};
    int division{}; // a sync division index
    float stereoPhaseDeg{};
};

// Everything the engine reads from the parameters, once per block, in the parameters' units.
// Every member starts at zero: the parameters' defaults are defaultBlockValues()
// (Params/ParamTable.h), read from the parameters' own records.
struct BlockValues
{
    int mode{};
    int routing{};
    float inGainDb{};
    float outGainDb{};
    float mix{};
    std::array<FilterSlotSettings, 2> filter{};

    int oscType{};
    float oscTuneSemitones{};
    float oscLevel{};
    float oscAttackSeconds{};
    float oscReleaseSeconds{};

    std::array<LfoSettings, 2> lfo{};

    StepSequencer::Steps seqSteps{};
    int seqLength{};
    int seqDivision{};
    float seqGlide{};

    float envAttackMs{};
    float envReleaseMs{};
    float envGainDb{};

    std::array<int, kNumModSlots> modSource{};
    std::array<int, kNumModSlots> modDestination{};
    std::array<float, kNumModSlots> modAmount{};

    int distType{}; // a saturation type; 0 bypasses
    int distPosition{};
    float distDriveDb{};
    float distMix{};

    int fxType{}; // 0 off
    float fxTimeMs{};
    bool fxSynced{};
    int fxDivision{};
    float fxFeedback{};
    float fxTone{};
    float fxMix{};
};

// The host's transport, as far as the engine follows it.
struct HostPosition
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};

// What the editor shows, written by the audio thread once per block (the analyser ring
// once per sample), read by the message thread.
struct DisplayTaps
{
    static constexpr float kMeterFloorDb = -100.0f;
    static constexpr int kAnalyserSize = 16384;

    std::atomic<float> inputLevelDb{kMeterFloorDb}; // raw input peak, before the input gain
    std::atomic<float> outputLevelDb{kMeterFloorDb};
    std::atomic<int> step{0};
    std::atomic<float> lfo1{0.0f}; // both LFOs' left lanes at the block's first sample
    std::atomic<float> lfo2{0.0f};
    AnalyserRing analyser{kAnalyserSize}; // the mono sum of the output
};

// One block's audio: input channels (either may be null: silence; a mono input feeds both)
// and output channels (right null: the mono sum goes to the left; both null: nothing out).
struct AudioIo
{
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    int numSamples = 0;
};

class Engine
{
public:
    static constexpr float kOutputLimit = 4.0f;
    static constexpr int kMaxMidiBytes = 8; // longer messages (SysEx) mean nothing to the voice

    Engine();

    // Prepares every block for `sampleRate` and sets every smoother to `values` (no ramp).
    // Allocates; call before the first block and whenever the rate changes.
    void prepare(double sampleRate, const BlockValues& values);

    // Seeds the three random generators (LFO 1, LFO 2, the voice's noise) from `seed`,
    // seed + 1 and seed + 2, so that a render can be repeated exactly.
    void seedRandomGenerators(std::int64_t seed) noexcept;

    // Every smoother straight to `values`, no ramp.
    void setSmoothersTo(const BlockValues& values) noexcept;

    // The sound quality, a Quality index (Quality.h), from the next block on; anything else
    // changes nothing. Never allocates: prepare() sizes what every choice needs.
    void setQuality(int choice) noexcept
    {
        if (isQualityChoice(choice))
            requestedQuality = choice;
    }
    int quality() const noexcept { return requestedQuality; }
    // How many samples the output lags the input at the requested quality (0 at Standard),
    // to report to the host; the dry input of the master mix is delayed by as much.
    int latencySamples() const noexcept { return latencySamplesFor(requestedQuality); }
    // The same for any Quality index (0 for an unknown one), e.g. before switching to it.
    static int latencySamplesFor(int choice) noexcept;

    // One block. `events` is a range of MIDI events in time order, each with
    // `samplePosition`, `data` and `numBytes`: an event acts before the sample at its
    // position, one at or past the end after the last sample.
    template <typename Events>
    void process(const BlockValues& values, const HostPosition& host, const AudioIo& io, const Events& events)
    {
        beginBlock(values, host, io);
        int done = 0;
        for (const auto& event : events)
        {
            const int at = std::clamp(static_cast<int>(event.samplePosition), 0, io.numSamples);
            if (at > done)
            {
                render(io, done, at);
                done = at;
            }
            if (event.numBytes <= kMaxMidiBytes)
                voice.handleMidi(event.data, event.numBytes);
        }
        render(io, done, io.numSamples);
        endBlock(io);
    }

    double sampleRate = 44100.0;
    Voice voice;
    std::array<Lfo, 2> lfos;
    StepSequencer sequencer;
    EnvelopeFollower follower;
    ModMatrix matrix;
    std::array<FilterSlot, 2> slots;
    std::array<Saturator, 2> saturators; // left, right
    FxUnit fxUnit;
    DisplayTaps display;

private:
    static constexpr double kSmoothingSeconds = 0.03; // every linear smoother
    static constexpr double kFxTimeSmoothingSeconds = 0.25;

    void setRampLengths() noexcept;
    // Every linear smoother (slots, gains, mixes, matrix amounts) straight to `v`, or towards it.
    void applySmoothed(const BlockValues& v, bool jump) noexcept;
    void beginBlock(const BlockValues& v, const HostPosition& host, const AudioIo& io) noexcept;
    void setUpModulation(const BlockValues& v, const HostPosition& host) noexcept;
    // Samples [begin, end) of the block, a chunk at a time, in stages: modulation and voice
    // sample by sample, then saturation, each filter slot over the whole chunk, and the
    // effect and master section. Nothing later feeds back into an earlier stage, so every
    // sample equals what a sample-by-sample loop gives.
    void render(const AudioIo& io, int begin, int end) noexcept;
    // Stages 2 to 4 (saturation, the filters by routing, saturation) over the chunk's first
    // n samples at the host's rate, or through the high-rate path.
    // While a switch fades, both paths run and fadeGain holds each sample's share of the new one.
    void shapeChunk(int n, bool preSaturation, bool postSaturation) noexcept;
    // Stages 2 to 4 of one quality's path over n host-rate samples of `left` and `right`.
    void shapePath(int quality, float* left, float* right, int n, bool preSaturation,
                   bool postSaturation) noexcept;
    // The saturation stage with the given pair of saturators over n samples, each sample's
    // drive, mix and modulation read from the arrays.
    void saturate(std::array<Saturator, 2>& pair, bool antiAliased, const ModOffsets* mods,
                  const float* driveDb, const float* mix, float* left, float* right, int n) noexcept;
    // The filters by routing over one run, with the given slots (left2/right2: the parallel
    // routing's second signal).
    void filterRun(std::array<FilterSlot, 2>& pair, const FilterSlot::Run& run, float* left2,
                   float* right2) noexcept;
    // Starts the path of `choice` from a clean state, with its smoothers at `v`, and fades over
    // to it.
    void switchQuality(int choice, const BlockValues& v) noexcept;
    // The most times the host rate any quality runs at, and the path that runs at it.
    static int highRateFactor() noexcept;
    void prepareHighRate(double hostSampleRate);
    // The dry input `latency` samples ago.
    float delayedDry(const std::vector<float>& ring, int latency) const noexcept;
    void endBlock(const AudioIo& io) noexcept;

    static constexpr int kChunk = FilterSlot::kMaxRun;
    // What the stages hand on, per sample of the chunk: the matrix output, the gained input,
    // the oscillator, the signal (a second pair for the parallel routing's slot 2) and the
    // smoothed values the later stages read.
    struct Chunk
    {
        std::array<ModOffsets, kChunk> mods{}; // only destinations the matrix writes are non-zero
        std::array<float, kChunk> inLeft{}, inRight{}, osc{}, left{}, right{}, left2{}, right2{};
        std::array<float, kChunk> distDriveDb{}, distMix{}, fxMix{}, fxTimeMs{}, masterMix{}, outputGain{};
    };
    Chunk chunk;

    // The high-rate path of the qualities that oversample: the saturator and both filter
    // slots at `factor` times the rate, between an up- and a down-sampler. Its slots get the
    // same settings as the host-rate ones every block; prepare() sizes everything, so a
    // switch allocates nothing.
    struct HighRate
    {
        int factor = 1;
        Oversampler audio;      // left and right
        Oversampler oscillator; // the raw oscillator (channel 0), which the FM types read
        std::array<FilterSlot, 2> slots;
        std::array<Saturator, 2> saturators;
        std::vector<ModOffsets> mods; // each host-rate sample's offsets, held for `factor` samples
        std::vector<float> osc, left, right, left2, right2, distDriveDb, distMix;
    };
    HighRate high;
    // The dry input the master mix reads, delayed by the latency of the path in use: written
    // every sample whatever the quality, so a switch finds it full.
    std::vector<float> dryLeft, dryRight;
    int dryWrite = 0;
    // Which path renders (the quality last switched to), and the crossfade after a switch:
    // the path left behind keeps running until the fade is over.
    int activeQuality = Quality::Default;
    int fadingFromQuality = Quality::Default;
    int fadeRemaining = 0;
    bool fadingChunk = false; // the chunk in hand is part of a fade (fadeGain holds its shares)
    int activeLatency = 0;    // latencySamplesFor(activeQuality)
    int fadingFromLatency = 0;
    static constexpr int kFadeSamples = 1024;
    std::array<float, kChunk> fadeLeft{}, fadeRight{}; // the old path's copy of the chunk
    std::array<float, kChunk> fadeGain{};              // each sample's share of the new path

    // Global smoothers (levels and gains as linear gain).
    LinearSmoother inputGain, outputGain, masterMix, oscLevel, oscTune, distDrive, distMix, fxMix;
    GeometricSmoother fxTimeMs{1.0f}; // a geometric ramp must never start at 0

    // Fixed per block, copied from the block values before any sample is rendered.
    int mode{};
    int routing{};
    int distType{};
    int distPosition{};
    int fxType{};
    StepSequencer::Steps seqSteps{};
    std::array<bool, 2> lfoRouted{true, true}; // some matrix slot reads the LFO this block
    bool firstSampleDue = true;                // the block's first sample shows both LFOs
    int requestedQuality = Quality::Default;

    ModSources sources{};
    // Offsets that act one sample late: the LFO rates and the oscillator pitch.
    std::array<float, 2> lfoRateMod{};
    float oscPitchMod = 0.0f;
};
} // namespace znt
