// The undo history of the editor's edits: page gestures, preset loads and A/B switches.
//
// A step keeps, for each parameter it changed, the normalised value before and after;
// undo sets the before values (host notified, each inside its own gesture), redo the
// after values. Only page edits and the processor's whole-sound changes make steps: host
// automation and MIDI controllers change parameters without passing through here, so
// they make none and no undo touches a parameter a step did not change.
//
// Page edits are bracketed by the parameter attachments (PageEditListener): the step
// opens with the first page gesture and closes when the last open gesture ends. A knob
// or amount drag is one gesture, and so is a turn of the wheel over one (the page ends it
// when the wheel rests); a combo, toggle or typed value is one complete gesture;
// a sequencer stroke opens one gesture per bar it crosses and ends them all when the
// pointer lifts, so the stroke is one step however many bars it drew into.
//
// Message thread only.
#pragma once

#include "WebView/WebParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

namespace znt
{
class EditHistory : public znt::web::PageEditListener, public juce::ChangeBroadcaster
{
public:
    // The most steps kept; the oldest goes when one more is recorded.
    static constexpr int kMaxSteps = 100;

    // What a whole-sound step keeps besides the values: the current preset name, the
    // values that preset set (what "edited" compares with) and the active A/B slot.
    struct SoundContext
    {
        juce::String presetName;
        std::vector<float> presetValues;
        int abSlot = 0;
    };
    struct SoundContextAccess
    {
        std::function<SoundContext()> read;
        // `slotToo`: the step switched the A/B slot, so undoing it switches back.
        std::function<void(const SoundContext&, bool slotToo)> restore;
    };

    EditHistory(juce::AudioProcessor& processor, SoundContextAccess contextAccess);

    // -- page gestures (PageEditListener) ------------------------------------------------
    void pageGestureBegan() override;
    void pageValueWillChange(juce::RangedAudioParameter& parameter) override;
    void pageGestureEnded() override;
    void parameterValueShown() override;

    // Runs `change` (a preset load, Init, an A/B switch) and records it as one step of
    // every parameter it changed with the sound context before and after, when it changed any
    // value, the preset name or the slot. An open page edit is closed into its own step
    // first.
    void recordWholeSound(const juce::String& stepName, const std::function<void()>& change);

    // Undoes / redoes one step; false when there is none. An open page edit is closed
    // into its own step first, so undo takes back what the page has done so far.
    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    juce::String undoName() const { return undoManager.getUndoDescription(); }
    juce::String redoName() const { return undoManager.getRedoDescription(); }
    int numUndoSteps() const { return undoManager.getUndoDescriptions().size(); }

    // Tells listeners (the editor) to read the edit state again: after a change that
    // does not go through here, such as a preset save taking a new reference.
    void stateMayHaveChanged() { sendChangeMessage(); }

    // The value normalised values are compared and restored by: a bit-for-bit match.
    static bool sameValue(float a, float b) noexcept;
    // Sets a parameter to a normalised value inside a gesture, notifying the host, so
    // that getValue() then reads exactly `value`; nothing happens when it already does.
    static void restoreValue(juce::RangedAudioParameter& parameter, float value);

    struct Change
    {
        juce::RangedAudioParameter* parameter;
        float before;
        float after;
    };

private:
    void closeOpenEdit();
    std::vector<float> currentValues() const;

    std::vector<juce::RangedAudioParameter*> parameters;
    SoundContextAccess context;
    // Steps are one action each, of one unit: at most kMaxSteps units means at most
    // kMaxSteps steps (the manager drops the oldest while it holds more units than that).
    juce::UndoManager undoManager{kMaxSteps, 1};

    int openGestures = 0;
    // The parameters the open page edit has touched, with their values before it.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> touched;

    JUCE_DECLARE_NON_COPYABLE(EditHistory)
};
} // namespace znt
