// Descriptions of the processor's parameters, as sent to the page and printed by the
// command-line tool.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace znt
{
// One description record, an object with the keys "id", "name", "min", "max", "skew",
// "def", "kind" and then "choices" (combos) or "unit" (sliders), in that order. The unit is
// the code of the slider's value format (kValueFormats), by which the page formats it.
juce::var describeParameter(const juce::RangedAudioParameter& parameter);

// The records of every ranged parameter of the processor, in parameter order.
juce::var describeParameters(const juce::AudioProcessor& processor);
} // namespace znt
