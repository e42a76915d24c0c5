// What the editor session keeps beside the parameters: the editor's settings, the sound
// quality, the update check, the A/B compare, the undo history and the MIDI learn binding. The processor owns
// it, so that all of it outlasts a closed editor; the native functions work on it.
#pragma once

#include "MidiLearn/MidiLearnBinding.h"
#include "Presets/PresetManager.h"
#include "Session/AbCompare.h"
#include "Session/EditHistory.h"
#include "Session/EditorSettings.h"
#include "Session/SoundQuality.h"
#include "Session/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace znt
{
class Session
{
public:
    // `processor` and `state` are the parameters the undo history and MIDI learn act on,
    // `presets` the preset name and values the A/B compare and undo steps keep.
    Session(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
            PresetManager& presets);

    // Saved with the host state (PluginState.cpp).
    EditorSettings& settings() noexcept { return editorSettings; }
    const EditorSettings& settings() const noexcept { return editorSettings; }
    // Saved with the host state, not in presets, and not part of an A/B slot. Change it
    // through the processor's setQuality, which also tells the host the latency.
    SoundQuality& quality() noexcept { return soundQuality; }
    const SoundQuality& quality() const noexcept { return soundQuality; }
    // Its on/off switch is saved with the host state; what it found is not.
    UpdateCheck& updateCheck() noexcept { return update; }
    const UpdateCheck& updateCheck() const noexcept { return update; }
    // The active slot and the inactive slot's sound are saved with the host state.
    AbCompare& abCompare() noexcept { return ab; }
    const AbCompare& abCompare() const noexcept { return ab; }
    // Not part of the host state.
    EditHistory& editHistory() noexcept { return history; }
    const EditHistory& editHistory() const noexcept { return history; }
    // CCs from any channel mapped to parameters; the audio thread applies them. Travels in
    // the host state, not in presets; a new session starts with the default-mapping file's.
    MidiLearnBinding& midiLearn() noexcept { return midiLearnBinding; }
    const MidiLearnBinding& midiLearn() const noexcept { return midiLearnBinding; }

private:
    EditorSettings editorSettings;
    SoundQuality soundQuality;
    UpdateCheck update;
    AbCompare ab;
    MidiLearnBinding midiLearnBinding;
    EditHistory history;

    JUCE_DECLARE_NON_COPYABLE(Session)
};
} // namespace znt
