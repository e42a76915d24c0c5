// The editor's "Reduce motion" choices: one record per choice (its name in the settings
// dialog and what it does to the page), the single source for the host state and the page.
#pragma once

#include <array>
#include <cstddef>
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

// Every record sits at its own index, with a name and an effect.
constexpr bool reduceMotionChoicesInOrder()
{
    for (std::size_t i = 0; i < kReduceMotionChoices.size(); ++i)
        if (kReduceMotionChoices[i].choice != static_cast<int>(i) || kReduceMotionChoices[i].name.empty() ||
            kReduceMotionChoices[i].effect.empty())
            return false;
    return true;
}
static_assert(reduceMotionChoicesInOrder(),
              "kReduceMotionChoices: each record at its ReduceMotion index, with a name and an effect");
static_assert(kReduceMotionChoices.size() == ReduceMotion::Count);

// Whether `choice` is one of the indices above.
constexpr bool isReduceMotionChoice(int choice) noexcept
{
    return choice >= 0 && choice < ReduceMotion::Count;
}
} // namespace znt
