// The tempo-sync divisions: one record per division (its name in the choice list and its
// length in beats), the single source for the parameters, the presets and the engine.
#pragma once

#include "../DSP/ChoiceTable.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace znt
{
// Division indices, in the order of the choice list. The order is stored in host state and
// preset files: append only.
namespace SyncDivision
{
enum : int
{
    EightBars = 0,
    FourBars = 1,
    TwoBars = 2,
    OneBar = 3,
    Half = 4,
    HalfTriplet = 5,
    QuarterDotted = 6,
    Quarter = 7,
    QuarterTriplet = 8,
    EighthDotted = 9,
    Eighth = 10,
    EighthTriplet = 11,
    SixteenthDotted = 12,
    Sixteenth = 13,
    SixteenthTriplet = 14,
    ThirtySecond = 15,
    Last = 15,
    Count = 16
};
} // namespace SyncDivision

struct SyncDivisionInfo
{
    int division; // its SyncDivision index, checked below against its position
    std::string_view name;
    double beats; // quarter-note beats; a bar is four whatever the host's time signature
};

inline constexpr std::array<SyncDivisionInfo, SyncDivision::Count> kSyncDivisions{{
    {SyncDivision::EightBars, "8 Bars", 32.0},
    {SyncDivision::FourBars, "4 Bars", 16.0},
    {SyncDivision::TwoBars, "2 Bars", 8.0},
    {SyncDivision::OneBar, "1 Bar", 4.0},
    {SyncDivision::Half, "1/2", 2.0},
    {SyncDivision::HalfTriplet, "1/2T", 4.0 / 3.0},
    {SyncDivision::QuarterDotted, "1/4.", 1.5},
    {SyncDivision::Quarter, "1/4", 1.0},
    {SyncDivision::QuarterTriplet, "1/4T", 2.0 / 3.0},
    {SyncDivision::EighthDotted, "1/8.", 0.75},
    {SyncDivision::Eighth, "1/8", 0.5},
    {SyncDivision::EighthTriplet, "1/8T", 1.0 / 3.0},
    {SyncDivision::SixteenthDotted, "1/16.", 0.375},
    {SyncDivision::Sixteenth, "1/16", 0.25},
    {SyncDivision::SixteenthTriplet, "1/16T", 1.0 / 6.0},
    {SyncDivision::ThirtySecond, "1/32", 0.125},
}};

// Every record sits at its own index, with a name and a length.
static_assert(choicesInOrder(kSyncDivisions, &SyncDivisionInfo::division,
                             [](const SyncDivisionInfo& info) { return info.beats > 0.0; }),
              "kSyncDivisions: each record at its SyncDivision index, with a name and beats");
static_assert(kSyncDivisions.size() == SyncDivision::Count);

// The length in beats of division `index`, clamped to the list first.
double syncDivisionBeats(int index) noexcept;
} // namespace znt
