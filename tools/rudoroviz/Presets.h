// The preset commands of rudoroviz: list, save and delete.
#pragma once

#include <juce_core/juce_core.h>

namespace znt::cli
{
// `rudoroviz presets [--search TEXT] [--favourites]`: the factory bank in bank order, then
// the user presets, as a JSON array of {"name", "factory", "category"} on stdout. --search
// keeps the presets the editor's search field keeps for TEXT; --favourites keeps the
// starred ones.
int runPresets(const juce::StringArray& args);

// `rudoroviz save-preset NAME [--preset NAME | --preset-file FILE] [--set ID=VALUE]...`:
// saves that sound (defaults first) as a user preset, exactly as the editor's Save
// does, and prints the file written.
int runSavePreset(const juce::StringArray& args);

// `rudoroviz delete-preset NAME`: deletes a user preset, as the editor's Delete does,
// and prints the file deleted.
int runDeletePreset(const juce::StringArray& args);
} // namespace znt::cli
