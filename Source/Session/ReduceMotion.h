// The editor's "Reduce motion" choices: one record per choice (its name in the settings
// dialog and what it does to the page), the single source for the host state and the page.
#pragma once

#include "DSP/ChoiceTable.h"

#include <array>
#include <string_view>

namespace znt
{
// Choice indices, in the order of the dropdown. The index is stored in the host state:
// append only.
namespace ReduceMotion
{
enum : int
{
    FollowDesktop = 0,
    On = 1,
    Off = 2,
    Count = 3,
    Default = FollowDesktop
};
} // namespace ReduceMotion

struct ReduceMotionChoice
{
    int choice; // its ReduceMotion index, checked below against its position
    std::string_view name;
    // What the page does with it: "desktop" follows the desktop's reduced-motion
    // preference, "reduce" always stills the page, "full" never does.
    std::string_view effect;
};

inline constexpr std::array<ReduceMotionChoice, ReduceMotion::Count> kReduceMotionChoices{{
    {ReduceMotion::FollowDesktop, "Follow the desktop", "desktop"},
    {ReduceMotion::On, "On", "reduce"},
    {ReduceMotion::Off, "Off", "full"},
}};

static_assert(choicesInOrder(kReduceMotionChoices, &ReduceMotionChoice::choice,
                             [](const ReduceMotionChoice& c) { return !c.effect.empty(); }),
              "kReduceMotionChoices: each record at its ReduceMotion index, with a name and an effect");

// Whether `choice` is one of the indices above.
constexpr bool isReduceMotionChoice(int choice) noexcept
{
    return isChoiceOf(kReduceMotionChoices, choice);
}
} // namespace znt
