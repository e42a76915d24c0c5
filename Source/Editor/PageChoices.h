// The choice facts the page reads from "getSettings": what each effect type's knobs mean,
// the choice indices with a meaning of their own, the step and slot counts and the
// distortion positions' button names, all read from the engine's and DSP's type tables.
#pragma once

#include <juce_core/juce_core.h>

namespace znt
{
// One record per effect type, in list order: [{"name", "kind" ("off", "delay",
// "modulation" or "reverb": what the time knob sets), "timeLabel", "feedbackLabel",
// "toneLabel"}, ...].
juce::var fxTypeRecords();
// {"routingSplit", "modeSynth", "distortionOff", "modSourceNone", "modDestinationNone"}:
// the index of each choice the page's rules name.
juce::var choiceIndexRecord();
// {"steps", "modSlots"}: the sequencer's steps and the modulation matrix's slots.
juce::var countRecord();
// The distortion positions' names on the page's buttons, in list order.
juce::var distortionPositionButtons();

// Adds the four above to a settings record as "fxTypes", "choiceIndices", "counts" and
// "distortionPositionButtons".
void addPageChoices(juce::DynamicObject& settings);
} // namespace znt
