// The value formats' texts, written as the page writes them, and texts read back as values.
#include "Params/ValueFormats.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace znt
{
namespace
{
constexpr double kThousand = 1000.0;
constexpr double kPercentPerUnit = 100.0;
constexpr double kKiloHzWithOneDecimalFrom = 10000.0;
constexpr double kHzWithOneDecimalBelow = 100.0;
constexpr double kMsWithOneDecimalBelow = 10.0;
constexpr double kSecondsAsMsBelow = 1.0;
constexpr double kLfoHzWithThreeDecimalsBelow = 1.0;
// A "+" only above these, so a value that shows as zero carries no sign.
constexpr double kPercentPlusAbove = 0.005;
constexpr double kDecibelPlusAbove = 0.05;
constexpr double kSemitonesPlusAbove = 0.005;
constexpr juce::juce_wchar kTypographicMinus = 0x2212;

// Number.prototype.toFixed for the magnitudes of parameter values: the decimal nearest to
// the double, where an exact tie goes away from zero (printf would break it to even).
std::string toFixed(double value, int decimals)
{
    constexpr double kScales[] = {1.0, 10.0, 100.0, 1000.0};
    const double scale = kScales[juce::jlimit(0, 3, decimals)];
    const double magnitude = std::abs(value);
    const double scaled = magnitude * scale;
    // A tie needs the scaled value to be exact; fma tells whether the product rounded.
    const bool exact = std::fma(magnitude, scale, -scaled) == 0.0;
    if (exact && scaled - std::floor(scaled) == 0.5)
        value = std::copysign((std::floor(scaled) + 1.0) / scale, value);

    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
    return buffer;
}

// Fixed decimals without a lone minus on a value that rounds to zero.
juce::String fixed(double value, int decimals)
{
    auto digits = toFixed(value, decimals);
    if (digits.front() == '-' && digits.find_first_not_of("0.", 1) == std::string::npos)
        digits.erase(0, 1);
    return juce::String(digits);
}

// Math.round: the nearest integer, halves towards +infinity; a rounded -0 prints as "0".
juce::String rounded(double value)
{
    double nearest = std::floor(value);
    if (value - nearest >= 0.5)
        nearest += 1.0;
    return juce::String(static_cast<juce::int64>(nearest));
}

juce::String plusAbove(double value, double threshold)
{
    return value > threshold ? "+" : "";
}

juce::String frequencyText(double hz)
{
    if (hz >= kKiloHzWithOneDecimalFrom)
        return fixed(hz / kThousand, 1) + " kHz";
    if (hz >= kThousand)
        return fixed(hz / kThousand, 2) + " kHz";
    return fixed(hz, hz < kHzWithOneDecimalBelow ? 1 : 0) + " Hz";
}

juce::String millisecondsText(double ms)
{
    if (ms >= kThousand)
        return fixed(ms / kThousand, 2) + " s";
    return fixed(ms, ms < kMsWithOneDecimalBelow ? 1 : 0) + " ms";
}
} // namespace

//==============================================================================
namespace text
{
juce::String percent(float fraction)
{
    return rounded(static_cast<double>(fraction) * kPercentPerUnit) + "%";
}

juce::String signedPercent(float fraction)
{
    const double v = fraction;
    return plusAbove(v, kPercentPlusAbove) + rounded(v * kPercentPerUnit) + "%";
}

juce::String decibel(float db)
{
    const double v = db;
    return plusAbove(v, kDecibelPlusAbove) + fixed(v, 1) + " dB";
}

juce::String frequency(float hz)
{
    return frequencyText(hz);
}

juce::String lfoRate(float hz)
{
    const double v = hz;
    return fixed(v, v < kLfoHzWithThreeDecimalsBelow ? 3 : 2) + " Hz";
}

juce::String seconds(float s)
{
    const double v = s;
    if (v < kSecondsAsMsBelow)
        return rounded(v * kThousand) + " ms";
    return fixed(v, 2) + " s";
}

juce::String milliseconds(float ms)
{
    return millisecondsText(ms);
}

juce::String semitones(float st)
{
    const double v = st;
    return plusAbove(v, kSemitonesPlusAbove) + fixed(v, 2) + " st";
}

juce::String degrees(float deg)
{
    return rounded(deg) + juce::String(juce::CharPointer_UTF8("\xc2\xb0"));
}

juce::String integer(float value)
{
    return rounded(value);
}
} // namespace text

//==============================================================================
double valueFromText(const ValueFormat& format, const juce::String& text)
{
    auto rest = text.trim().toLowerCase().replaceCharacter(',', '.');

    double sign = 1.0;
    const auto first = rest[0];
    if (first == '+' || first == '-' || first == kTypographicMinus)
    {
        sign = first == '+' ? 1.0 : -1.0;
        rest = rest.substring(1);
    }

    const auto number = rest.initialSectionContainingOnly("0123456789.");
    if (number.isEmpty())
        return 0.0;
    double value = sign * number.getDoubleValue();

    const auto unit = rest.substring(number.length()).trim();
    if (unit == "k" || unit == "khz")
        value *= kThousand;
    else if (format.unitsPerSecond > 0.0 && unit == "s")
        value *= format.unitsPerSecond;
    else if (format.unitsPerSecond > 0.0 && unit == "ms")
        value = value * format.unitsPerSecond / kThousand;

    return value / format.typedPerValue;
}
} // namespace znt
