// The editor's display-rate choices: one record per choice (name, frame rate, spectrum or not),
// the single source for the host state, "getFrame" and the page.
#pragma once

#include "DSP/ChoiceTable.h"

#include <array>
#include <string_view>

namespace znt
{
// Choice indices, in the order of the dropdown. The index is stored in the host state:
// append only.
namespace DisplayRate
{
enum : int
{
    Smooth = 0,
    Light = 1,
    SpectrumOff = 2,
    Count = 3,
    Default = Smooth
};
} // namespace DisplayRate

struct DisplayRateChoice
{
    int choice; // its DisplayRate index, checked below against its position
    std::string_view name;
    int framesPerSecond; // the most frames the page asks for per second
    bool spectrum;       // false: "getFrame" runs no analysis and sends no spectrum
};

inline constexpr std::array<DisplayRateChoice, DisplayRate::Count> kDisplayRateChoices{{
    {DisplayRate::Smooth, "Smooth", 30, true},
    {DisplayRate::Light, "Light", 15, true},
    {DisplayRate::SpectrumOff, "Spectrum off", 15, false},
}};

static_assert(choicesInOrder(kDisplayRateChoices, &DisplayRateChoice::choice,
                             [](const DisplayRateChoice& c) { return c.framesPerSecond > 0; }),
              "kDisplayRateChoices: each record at its DisplayRate index, with a name and a frame rate");

// Whether `choice` is one of the indices above.
constexpr bool isDisplayRateChoice(int choice) noexcept
{
    return isChoiceOf(kDisplayRateChoices, choice);
}
} // namespace znt
