// The `curve` command of rudoroviz.
#pragma once

#include <juce_core/juce_core.h>

namespace znt::cli
{
// `rudoroviz curve --slot 1|2 [--rate SR] [sound options]`: the slot's 240-point
// response curve in dB (20 Hz to 20 kHz, log-spaced) as a JSON array on stdout.
int runCurve(const juce::StringArray& args);
} // namespace znt::cli
