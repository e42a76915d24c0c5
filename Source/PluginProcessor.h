// The audio processor: the parameter tree, the engine it runs every block, presets, the
// editor session (A/B compare, MIDI learn, editor settings, update check, undo history) and
// the display analysis.
#pragma once

#include "Display/DisplayAnalyser.h"
#include "Display/DisplayRate.h"
#include "Engine/Engine.h"
#include "Params/ParamBinding.h"
#include "Params/Params.h"
#include "Presets/PresetManager.h"
#include "Session/Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace znt
{
inline constexpr int kNumSeqSteps = StepSequencer::kNumSteps;

class RudoroVizazProcessor : public juce::AudioProcessor
{
public:
    // Re-exported so a variant or a test can name other buses.
    using BusesProperties = juce::AudioProcessor::BusesProperties;

    RudoroVizazProcessor();
    // Lets a variant (or a test) declare other buses; the signal path reads whatever
    // input channels the processor ends up with. `effectVariant` picks the parameter
    // layout whose "mode" starts at "Effect"; it has to be an argument because the
    // parameter tree is built in the member initialisers, before a derived class exists.
    explicit RudoroVizazProcessor(const BusesProperties& buses, bool effectVariant = false);
    ~RudoroVizazProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Acts on one MIDI event; called by processBlock at the event's sample position.
    void handleMidi(const juce::MidiMessage& message);

    // Seeds the three random generators (LFO 1, LFO 2, the oscillator's noise) from
    // `seed`, seed + 1 and seed + 2, so that an offline render can be repeated exactly;
    // construction seeds them from the system's random source. Call before prepareToPlay,
    // which draws the LFOs' first random values.
    void seedRandomGenerators(juce::int64 seed);

    static constexpr double kTailSeconds = 12.0;
    static constexpr float kMeterFloorDb = znt::DisplayTaps::kMeterFloorDb;
    static constexpr int kAnalyserSize = znt::DisplayTaps::kAnalyserSize;
    static constexpr float kOutputLimit = znt::Engine::kOutputLimit;

    // 1. The parameter tree.
    juce::AudioProcessorValueTreeState apvts;

    // 2. The signal path. Its display taps (meters, step, LFO values, the analyser ring)
    // are written by the audio thread and read by the editor.
    znt::Engine engine;

    // 3. Presets (message thread).
    znt::PresetManager& presets() noexcept { return presetManager; }
    const znt::PresetManager& presets() const noexcept { return presetManager; }

    // What the editor session keeps (Session.h); it outlasts a closed editor.
    znt::Session& session() noexcept { return editorSession; }
    const znt::Session& session() const noexcept { return editorSession; }

    // The sound quality, a Quality index (Engine/Quality.h), kept in the session: stores it
    // and tells the host the latency that comes with it. Anything else changes nothing.
    // Message thread; the audio thread hands the choice to the engine at the next block.
    // True when stored.
    bool setQuality(int choice);
    // Tells the host the latency of the session's quality choice (the host compensates for
    // it). Message thread: setQuality, prepareToPlay and a state restore call it.
    void updateLatency();

    // Whether the oscillator, the Mode switch and MIDI play belong to this program (the
    // settings record's "synth"). A variant without them overrides this.
    virtual bool isSynthVariant() const { return true; }

    // Read access for the display and for checks.
    double getCurrentSampleRate() const noexcept { return engine.sampleRate; }
    bool isGateOpen() const noexcept { return engine.voice.gate; }
    int getCurrentNote() const noexcept { return engine.voice.currentNote; }
    float getVelocity() const noexcept { return engine.voice.velocity; }
    float getModWheel() const noexcept { return engine.voice.modWheel; }
    std::vector<int> getHeldNotes() const
    {
        const auto held = engine.voice.notesHeld();
        return {held.begin(), held.end()};
    }
    double getLfoPhase(int index) const noexcept { return engine.lfos[static_cast<size_t>(index & 1)].phase; }
    double getSequencerPosition() const noexcept { return engine.sequencer.position; }

    // -- display, message thread only (PluginDisplay.cpp) -----------------------------
    znt::DisplayAnalyser& displayAnalyser() noexcept { return analyser; }

    // Filter slot `slot`'s (0 or 1) curve settings as its parameters hold them now.
    znt::CurveSettings curveSettings(int slot) const noexcept;
    // One display frame: advances the spectrum, reads both curves and the taps. Under a
    // display-rate choice without a spectrum the waiting samples are dropped instead and the
    // frame has no spectrum (DisplayAnalyser::nextFrame).
    znt::DisplayFrame nextDisplayFrame();
    // One spectrum step over whatever the audio thread queued since the last.
    const znt::DisplayCurve& advanceSpectrum();
    // Copies filter slot `slot`'s response curve (0 or 1) at the current rate into `out`;
    // any other slot leaves `out` empty.
    void readFilterCurve(int slot, std::vector<float>& out);

private:
    // The parameters' current values, as the engine reads them for a block.
    znt::BlockValues readBlockValues() const noexcept;
    znt::HostPosition readHostPosition();

    // One raw value per parameter, read once per block.
    znt::ParamBinding params;

    znt::PresetManager presetManager{apvts};
    // After presetManager, which its A/B compare and undo history keep references to.
    znt::Session editorSession{*this, apvts, presetManager};
    znt::DisplayAnalyser analyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RudoroVizazProcessor)
};
} // namespace znt
