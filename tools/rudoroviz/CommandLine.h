// Command-line plumbing of rudoroviz: the usage error, number parsing and the argument reader.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>

namespace znt::cli
{
// A usage or input error: printed as one line to stderr, exit status 2.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The whole text must be a finite number.
std::optional<double> parseNumber(const juce::String& text);
double requireNumber(const juce::String& option, const juce::String& text);
int requireInt(const juce::String& option, const juce::String& text, int minValue, int maxValue);

// Walks the arguments after the command word.
class ArgReader
{
public:
    ArgReader(const juce::StringArray& args, int first)
        : args(args)
        , index(first)
    {
    }

    bool done() const { return index >= args.size(); }
    juce::String next() { return args[index++]; }
    // The value after an option; fails when it is missing.
    juce::String valueFor(const juce::String& option);

private:
    const juce::StringArray& args;
    int index;
};
} // namespace znt::cli
