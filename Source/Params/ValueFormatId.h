// The value format indices, apart from their texts so that the parameter table (standard
// C++) can name a parameter's format.
#pragma once

#include <cstdint>

namespace znt
{
// Format indices, in the order of kValueFormats (Params/ValueFormats.h).
enum class ValueFormatId : std::uint8_t
{
    percent,
    signedPercent,
    decibel,
    frequency,
    lfoRate,
    seconds,
    milliseconds,
    semitones,
    degrees,
    integer,
    Count
};
} // namespace znt
