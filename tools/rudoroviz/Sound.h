// The sound options of rudoroviz: a preset or preset file, then single parameter values.
#pragma once

#include "CommandLine.h"

#include <utility>
#include <vector>

class RudoroVizazProcessor;

namespace znt::cli
{
// Where a rendered or saved sound comes from: at most one preset (a factory or user
// preset by name, or a preset file), then single parameter values on top of it.
struct SoundOptions
{
    juce::String presetName;
    bool hasPresetName = false;
    juce::File presetFile;
    bool hasPresetFile = false;
    std::vector<std::pair<juce::String, juce::String>> sets; // ID, value text
};

// Takes --preset NAME, --preset-file FILE or --set ID=VALUE (reading its value from
// `reader`); returns false for any other option.
bool parseSoundOption(const juce::String& option, ArgReader& reader, SoundOptions& sound);

// Loads the preset, if any, then applies the --set values in the order given, each in
// the parameter's own units and clamped to its range. Throws Failure on an unknown
// preset, an unreadable preset file, an unknown ID or a value that is not a number.
void applySound(RudoroVizazProcessor& processor, const SoundOptions& sound);
} // namespace znt::cli
