// The sound quality choices: one record per choice (its name, how many times the host rate the
// saturator and the filters run at, whether the static curves are anti-aliased), the single
// source for the engine, the host state, the command line and the page.
#pragma once

#include "../DSP/ChoiceTable.h"

#include <array>
#include <string_view>

namespace znt
{
// Choice indices, in the order of the dropdown. The index is stored in the host state:
// append only.
namespace Quality
{
enum : int
{
    Standard = 0, // the sound at the host's rate, sample for sample as it has always been
    High = 1,     // the nonlinear stages oversampled, without audible aliasing
    Count = 2,
    Default = Standard
};
} // namespace Quality

struct QualityChoice
{
    int choice; // its Quality index, checked below against its position
    std::string_view name;
    std::string_view key;   // the command line's name for it ("standard", "high")
    int oversampling;       // the saturator and filters run at this many times the host rate
    bool antiAliasedCurves; // the saturator's static curves through their anti-derivatives
};

inline constexpr std::array<QualityChoice, Quality::Count> kQualityChoices{{
    {Quality::Standard, "Standard", "standard", 1, false},
    {Quality::High, "High", "high", 4, true},
}};

static_assert(
    choicesInOrder(kQualityChoices, &QualityChoice::choice,
                   [](const QualityChoice& c) {
                       return !c.key.empty() &&
                              (c.oversampling == 1 || c.oversampling == 2 || c.oversampling == 4);
                   }),
    "kQualityChoices: each record at its Quality index, with a name, a key and a factor of 1, 2 or 4");
static_assert(kQualityChoices[Quality::Standard].oversampling == 1 &&
                  !kQualityChoices[Quality::Standard].antiAliasedCurves,
              "Standard is the sound at the host's rate");

// Whether `choice` is one of the indices above.
constexpr bool isQualityChoice(int choice) noexcept
{
    return isChoiceOf(kQualityChoices, choice);
}
} // namespace znt
