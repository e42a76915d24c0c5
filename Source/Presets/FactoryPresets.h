// The factory preset bank: 42 named sounds, each an ordered list of parameter settings.
// A preset names only what differs from the defaults; loading resets everything else.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace znt
{
// One parameter value in the parameter's own units (Hz, dB, fraction, choice index,
// 0 or 1 for a switch).
struct PresetSetting
{
    juce::String id;
    float value = 0.0f;
};

struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<PresetSetting> settings;
};

// The bank in bank order (program numbers, list order and the search order of loading).
// Built on the first call, from any thread exactly once, and never changed afterwards.
const std::vector<FactoryPreset>& factoryPresets();

// The first factory preset whose name equals `name` exactly (case-sensitive), or null.
const FactoryPreset* findFactoryPreset(const juce::String& name);

// Its position in the bank, or -1.
int factoryIndexOf(const juce::String& name);
} // namespace znt
