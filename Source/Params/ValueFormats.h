// The value formats of the parameters: one record per way a value reads as text, the single
// source of the host's texts, their parsing and the unit code the page formats by.
#pragma once

#include "Params/ValueFormatId.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace znt
{
// The host's value texts, one function per format. They are the page's texts
// (WebUI/page/format.js, formatValue) character for character: the page formats its own
// readouts, since a readout that follows a drag cannot wait for a round trip to the
// processor, and a host's automation lane must show what the editor shows.
namespace text
{
juce::String percent(float fraction);       // "50%"
juce::String signedPercent(float fraction); // "+50%", "-25%", "0%" inside ±0.005
juce::String decibel(float db);             // "+6.0 dB", "-24.0 dB", "0.0 dB" inside ±0.05
juce::String frequency(float hz);           // "99.9 Hz", "640 Hz", "1.20 kHz", "12.5 kHz"
juce::String lfoRate(float hz);             // "0.250 Hz", "1.00 Hz"
juce::String seconds(float s);              // "300 ms" below 1 s, else "2.00 s"
juce::String milliseconds(float ms);        // "5.0 ms", "375 ms", "1.50 s"
juce::String semitones(float st);           // "+7.00 st", "-12.00 st"
juce::String degrees(float deg);            // "90°"
juce::String integer(float value);          // "16"
} // namespace text

struct ValueFormat
{
    ValueFormatId id;                  // checked below against its position
    std::string_view unit;             // the page's unit code, sent in the parameter's description
    juce::String (*text)(float value); // the host's text
    double typedPerValue = 1.0;        // what a typed number means: 100 for "50" = 0.5
    double unitsPerSecond = 0.0;       // time formats: a typed "s" is this many units; else 0
};

inline constexpr std::array<ValueFormat, static_cast<std::size_t>(ValueFormatId::Count)> kValueFormats{{
    {ValueFormatId::percent, "pct", text::percent, 100.0},
    {ValueFormatId::signedPercent, "bipct", text::signedPercent, 100.0},
    {ValueFormatId::decibel, "dB", text::decibel},
    {ValueFormatId::frequency, "Hz", text::frequency},
    {ValueFormatId::lfoRate, "lfoHz", text::lfoRate},
    {ValueFormatId::seconds, "s", text::seconds, 1.0, 1.0},
    {ValueFormatId::milliseconds, "ms", text::milliseconds, 1.0, 1000.0},
    {ValueFormatId::semitones, "st", text::semitones},
    {ValueFormatId::degrees, "deg", text::degrees},
    {ValueFormatId::integer, "int", text::integer},
}};

// Every record sits at its own index and has a unit code. (That each has a text function
// is checked by the tests: GCC 12 does not always take a function's address as a constant
// here.)
constexpr bool valueFormatsInOrder()
{
    for (std::size_t i = 0; i < kValueFormats.size(); ++i)
        if (static_cast<std::size_t>(kValueFormats[i].id) != i || kValueFormats[i].unit.empty() ||
            kValueFormats[i].typedPerValue <= 0.0)
            return false;
    return true;
}
static_assert(valueFormatsInOrder(), "kValueFormats: each record at its ValueFormatId, with a unit");
static_assert(kValueFormats.size() == static_cast<std::size_t>(ValueFormatId::Count));

constexpr const ValueFormat& valueFormat(ValueFormatId id)
{
    return kValueFormats[static_cast<std::size_t>(id)];
}

// Reads a typed or shown text as a value of the format: an optional sign ("+", "-" or
// "\u2212"), a number with "." or "," and an optional unit. "k"/"kHz" multiply by 1000,
// "s" and "ms" convert to a time format's own unit, and a percent format reads "50",
// "50%" and "50 %" all as 0.5. Other units ("Hz", "dB", "st", "°", "deg") and anything
// after the number that is no unit are ignored; a text without a number reads as 0. The
// caller clamps to the parameter's range.
double valueFromText(const ValueFormat& format, const juce::String& text);
} // namespace znt
