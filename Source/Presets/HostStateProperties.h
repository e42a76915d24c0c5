// The host state's properties beside the parameters, one named record each: the name stored
// in the state tree and whether a saved preset drops it.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace znt
{
struct HostStateProperty
{
    std::string_view name;
    // A restored host state leaves its properties on the parameter tree, and a saved preset
    // is that tree: the instance's settings and the current name are taken off it; the active
    // A/B slot is written as the restore left it.
    bool droppedFromPresets;
};

namespace hoststate
{
inline constexpr HostStateProperty uiScale{"uiScale", true};
inline constexpr HostStateProperty updateCheck{"updateCheck", true};
inline constexpr HostStateProperty presetName{"presetName", true};
inline constexpr HostStateProperty abSlot{"abSlot", false};
inline constexpr HostStateProperty reduceMotion{"reduceMotion", true};
inline constexpr HostStateProperty displayRate{"displayRate", true};
inline constexpr HostStateProperty quality{"quality", true};

// Every one of them, in the order the state is written.
inline constexpr std::array kAll{uiScale,      updateCheck, presetName, abSlot,
                                 reduceMotion, displayRate, quality};

constexpr bool namesDiffer()
{
    for (std::size_t i = 0; i < kAll.size(); ++i)
    {
        if (kAll[i].name.empty())
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kAll[i].name == kAll[j].name)
                return false;
    }
    return true;
}
static_assert(namesDiffer(), "hoststate::kAll: each property named, and once");
} // namespace hoststate

// The property's name in the state tree.
inline juce::Identifier identifierOf(const HostStateProperty& property)
{
    return juce::Identifier(juce::String(property.name.data(), property.name.size()));
}
} // namespace znt
