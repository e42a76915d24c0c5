// The command line's number parsing and the option values read by ArgReader.
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace znt::cli
{
// Turns option text into checked values. requireInt builds on requireNumber, which builds on
// parseNumber; parseNumber reports bad text as an empty optional, while the other two throw a
// Failure that names the option and quotes the text.
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(utf8.c_str(), &end);
    // The end pointer refuses trailing text such as "12x"; ERANGE and isfinite refuse "1e999",
    // "inf" and "nan", which strtod itself accepts.
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double requireNumber(const juce::String& option, const juce::String& text)
{
    if (auto value = parseNumber(text))
        return *value;
    throw Failure((option + ": '" + text + "' is not a number").toStdString());
}

int requireInt(const juce::String& option, const juce::String& text, int minValue, int maxValue)
{
    const double value = requireNumber(option, text);
    // The range is checked while the value is still a double, so the cast cannot overflow. "2.0"
    // and "1e3" pass as whole numbers.
    if (value != std::floor(value) || value < minValue || value > maxValue)
        throw Failure((option + ": '" + text + "' must be a whole number from " + juce::String(minValue) +
                       " to " + juce::String(maxValue))
                          .toStdString());
    return static_cast<int>(value);
}

juce::String ArgReader::valueFor(const juce::String& option)
{
    if (done())
        throw Failure((option + " needs a value").toStdString());
    return next();
}
} // namespace znt::cli
