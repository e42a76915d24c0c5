// The editor's settings kept with the host state: its size (UI scale), the "Reduce motion"
// choice and the display-rate choice.
#pragma once

#include "Display/DisplayRate.h"
#include "Session/ReduceMotion.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace znt
{
// Each setting is an atomic: the editor, the display and the host's state calls read them
// from whichever thread they run on. A setter stores only what the setting can hold.
class EditorSettings
{
public:
    static constexpr int kDefaultUiScalePercent = 100;
    static constexpr int kMinUiScalePercent = 50;
    static constexpr int kMaxUiScalePercent = 200;
    // The window sizes the settings dialog offers, smallest first.
    static constexpr std::array<int, 6> kUiScaleStepsPercent{70, 80, 90, 100, 110, 120};

    static int clampUiScale(int percent) noexcept
    {
        return std::clamp(percent, kMinUiScalePercent, kMaxUiScalePercent);
    }

    // The editor's size in percent of its design size.
    int uiScalePercent() const noexcept { return uiScale.load(); }
    // Stores `percent` clamped to 50..200; returns what was stored.
    int setUiScalePercent(int percent) noexcept
    {
        const int stored = clampUiScale(percent);
        uiScale.store(stored);
        return stored;
    }

    // A ReduceMotion index (ReduceMotion.h).
    int reduceMotion() const noexcept { return motion.load(); }
    // Stores a ReduceMotion index; anything else changes nothing. True when stored.
    bool setReduceMotion(int choice) noexcept
    {
        if (!isReduceMotionChoice(choice))
            return false;
        motion.store(choice);
        return true;
    }

    // A DisplayRate index (DisplayRate.h).
    int displayRate() const noexcept { return rate.load(); }
    // Stores a DisplayRate index; anything else changes nothing. True when stored.
    bool setDisplayRate(int choice) noexcept
    {
        if (!isDisplayRateChoice(choice))
            return false;
        rate.store(choice);
        return true;
    }
    // Whether display frames under the current display-rate choice carry a spectrum.
    bool displayHasSpectrum() const noexcept
    {
        const int choice = rate.load();
        return !isDisplayRateChoice(choice) || kDisplayRateChoices[static_cast<std::size_t>(choice)].spectrum;
    }

private:
    std::atomic<int> uiScale{kDefaultUiScalePercent};
    std::atomic<int> motion{ReduceMotion::Default};
    std::atomic<int> rate{DisplayRate::Default};
};

// Every offered size is one the setter keeps as it is, smallest first, and the default is
// one of them (so the dialog shows a fresh editor's size).
constexpr bool uiScaleStepsValid()
{
    bool holdsDefault = false;
    int previous = 0;
    for (const int step : EditorSettings::kUiScaleStepsPercent)
    {
        if (step < EditorSettings::kMinUiScalePercent || step > EditorSettings::kMaxUiScalePercent ||
            step <= previous)
            return false;
        holdsDefault = holdsDefault || step == EditorSettings::kDefaultUiScalePercent;
        previous = step;
    }
    return holdsDefault;
}
static_assert(uiScaleStepsValid(), "kUiScaleStepsPercent: within 50..200, rising, the default among them");
} // namespace znt
