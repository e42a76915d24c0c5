// MIDI learn bound to the processor's parameters: mapped CCs applied in the block, their
// values handed to the host from the message thread, the mapping kept in the host state
// and in the default-mapping file.
#pragma once

#include "MidiLearn/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace znt
{
class MidiLearnBinding : private juce::Timer
{
public:
    // The host state's child holding the mapping: one kEntryType child {cc, id} per CC.
    static const juce::Identifier kStateType;
    static const juce::Identifier kEntryType;
    // Beside the presets folder, in the program's documents folder.
    static constexpr const char* kDefaultFileName = "midi-mapping.json";
    // How often the message thread looks for CC values to hand to the host and for a
    // caught learn, while there is a mapping or a learn; otherwise the timer is stopped.
    static constexpr int kUpdateIntervalMs = 25;

    // Binds every ranged parameter of `state`'s processor and starts with the mapping of
    // the default-mapping file (none when it is missing or unreadable).
    explicit MidiLearnBinding(juce::AudioProcessorValueTreeState& state);
    ~MidiLearnBinding() override;

    // -- audio thread: no allocation, no lock, no system call -------------------------
    // Applies the block's mapped CCs (any channel) to the sound at once and leaves their
    // positions for the host; a learn in progress takes the first learnable CC instead.
    void processControllers(const juce::MidiBuffer& midi) noexcept;

    // -- message thread ---------------------------------------------------------------
    // Waits for the next CC to map it to that parameter; an empty or unknown ID cancels.
    void startLearning(const juce::String& parameterId);
    // The parameter waiting for a CC; empty when none.
    juce::String learningParameterId() const;
    // Drops the parameter's CC; false when it had none.
    bool forget(const juce::String& parameterId);
    // Maps a learnable CC (0–119) to a known parameter; false, changing nothing, otherwise.
    bool assign(int controller, const juce::String& parameterId);
    void clear();
    // {parameterId: cc, ...}
    juce::var mappingRecord() const;
    // Hands the waiting CC positions to the host as complete gestures and ends a learn
    // whose CC has arrived. The timer calls it; tests call it directly.
    void update();

    // The mapping as a kStateType tree.
    juce::ValueTree toValueTree() const;
    // Replaces the mapping with a kStateType tree's entries; unknown IDs, CCs that are
    // not learnable and malformed entries are skipped.
    void replaceFrom(const juce::ValueTree& tree);

    static juce::File getDefaultFile();
    // Writes the mapping to the default-mapping file: [{"cc": 74, "id": "f1_cutoff"}, ...].
    bool saveAsDefault() const;
    // Replaces the mapping with the default-mapping file's; a missing, oversized or
    // malformed file gives no mapping.
    void loadDefault();

    const MidiLearn& table() const noexcept { return learn; }

private:
    void timerCallback() override;
    // Runs the timer while there is anything for it to do.
    void keepTimerState();
    int indexOf(const juce::String& parameterId) const;
    // The raw value the parameter tree will hold once the parameter is set to `normalised`.
    float rawValueFor(int parameter, float normalised) const noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<juce::RangedAudioParameter*> parameters; // by parameter index
    std::vector<std::atomic<float>*> rawValues;          // by parameter index
    MidiLearn learn;
};
} // namespace znt
