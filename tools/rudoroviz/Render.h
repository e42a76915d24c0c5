// The render, frame, params and settings commands of rudoroviz.
#pragma once

#include <juce_core/juce_core.h>

namespace znt::cli
{
// `rudoroviz render ...`: renders the processor offline to a 32-bit float stereo WAV.
// `args` holds every argument after the word "render". Returns the exit status;
// throws znt::cli::Failure on bad input, before any output file exists.
int runRender(const juce::StringArray& args);

// `rudoroviz frame ...`: renders like `render` (every option but --out) and prints the
// display frame record at the end of the render as JSON on stdout.
int runFrame(const juce::StringArray& args);

// `rudoroviz params`: the parameter descriptions as a JSON array on stdout.
int runParams(const juce::StringArray& args);

// `rudoroviz settings`: the settings record the editor's page reads at start (parameters,
// filter groups and types, presets, version) as JSON on stdout.
int runSettings(const juce::StringArray& args);
} // namespace znt::cli
