// The choice facts the page reads from "getSettings": what each effect type's knobs mean,
// the choice indices with a meaning of their own, the counts, the distortion positions'
// button names, the window sizes and the A/B slots' names, read from the tables that own them.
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
// {"steps", "modSlots", "filters", "lfos"}: the sequencer's steps, the modulation matrix's
// slots, the filters and the LFOs.
juce::var countRecord();
// The distortion positions' names on the page's buttons, in list order.
juce::var distortionPositionButtons();
// The window sizes the settings dialog offers, in percent, smallest first.
juce::var uiScaleSteps();
// The A/B slots' names, in slot order.
juce::var abSlotNames();

// Adds the six above to a settings record as "fxTypes", "choiceIndices", "counts",
// "distortionPositionButtons", "uiScaleSteps" and "abSlotNames".
void addPageChoices(juce::DynamicObject& settings);
} // namespace znt
