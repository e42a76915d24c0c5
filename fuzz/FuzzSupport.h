// Shared set-up of the fuzz targets: a private temporary HOME, one framework
// initialiser and one processor for the whole run, and the checks every input must pass.
#pragma once

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace znt::fuzz
{
// Prints what went wrong and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// HOME and the XDG folders point into a fresh temporary folder (under $TMPDIR, else
// /tmp), removed at a normal exit, so the preset folder the targets touch is never the
// user's.
inline void useTemporaryHome()
{
    static std::string home;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rudoroviz-fuzz-home-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("cannot create a temporary HOME");
    home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    std::atexit([] { juce::File(home).deleteRecursively(); });
}

// Built once and never destroyed: the framework's statics may already be gone when
// libFuzzer exits, and a processor outliving them would crash in its destructor.
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    znt::RudoroVizazProcessor processor;
};

inline znt::RudoroVizazProcessor& processor()
{
    static auto* harness = new Harness();
    return harness->processor;
}

inline std::vector<float> parameterValues(znt::RudoroVizazProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// What the audio thread reads must always be a finite value inside the range.
inline void checkParametersUsable(znt::RudoroVizazProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        check(ranged != nullptr, "a parameter without a range");
        const float raw = p.apvts.getRawParameterValue(ranged->paramID)->load();
        const auto range = ranged->getNormalisableRange().getRange();
        check(std::isfinite(raw), "a parameter value that is not finite");
        check(raw >= range.getStart() && raw <= range.getEnd(), "a parameter value outside its range");
    }
}
} // namespace znt::fuzz
