// The choice facts of the settings record, read from the engine's, DSP's and session's tables.
#include "Editor/PageChoices.h"

#include "DSP/FxUnit.h"
#include "DSP/Saturator.h"
#include "Engine/Engine.h"
#include "Engine/ModMatrix.h"
#include "Engine/StepSequencer.h"
#include "Params/ParamTable.h"
#include "Session/AbCompare.h"
#include "Session/EditorSettings.h"

#include <array>
#include <string_view>

namespace znt
{
namespace
{
// What the effect knobs mean for each kind of effect type, by FxKind.
struct FxKindInfo
{
    FxKind kind;
    std::string_view name;
    std::string_view timeLabel;
    std::string_view feedbackLabel;
    std::string_view toneLabel;
};

constexpr std::array<FxKindInfo, 4> kFxKinds{{
    {FxKind::Off, "off", "Time", "Feedback", "Tone"},
    {FxKind::Delay, "delay", "Time", "Feedback", "Tone"},
    {FxKind::Modulation, "modulation", "Speed", "Feedback", "Depth"}, // time sets the rate
    {FxKind::Reverb, "reverb", "Pre-Delay", "Decay", "Tone"},
}};

// Each record at its kind's position, and every kind an effect type uses has one.
constexpr bool fxKindsComplete()
{
    for (std::size_t i = 0; i < kFxKinds.size(); ++i)
        if (static_cast<std::size_t>(kFxKinds[i].kind) != i || kFxKinds[i].name.empty())
            return false;
    for (const auto& type : kFxTypes)
        if (static_cast<std::size_t>(type.kind) >= kFxKinds.size())
            return false;
    return true;
}
static_assert(fxKindsComplete(), "kFxKinds: one record per FxKind, in FxKind order");

// The choices the page's rules name: split routing frees the pans, only the synth mode
// plays notes, and an "off" or "none" choice leaves its stage's other controls without
// meaning.
struct NamedIndex
{
    std::string_view name;
    int index;
};

constexpr std::array<NamedIndex, 5> kNamedIndices{{
    {"routingSplit", kRoutings[Routing::SplitLR].index},
    {"modeSynth", kModes[Mode::Synth].index},
    {"distortionOff", kDistortionTypes[DistortionType::Bypass].type},
    {"modSourceNone", kModSources[modsrc::none].index},
    {"modDestinationNone", kModDestinations[moddst::none].index},
}};

juce::String text(std::string_view s)
{
    return juce::String(std::string(s));
}
} // namespace

juce::var fxTypeRecords()
{
    juce::Array<juce::var> types;
    for (const auto& info : kFxTypes)
    {
        const auto& kind = kFxKinds[static_cast<std::size_t>(info.kind)];
        auto* record = new juce::DynamicObject();
        record->setProperty("name", text(info.name));
        record->setProperty("kind", text(kind.name));
        record->setProperty("timeLabel", text(kind.timeLabel));
        record->setProperty("feedbackLabel", text(kind.feedbackLabel));
        record->setProperty("toneLabel", text(kind.toneLabel));
        types.add(juce::var(record));
    }
    return types;
}

juce::var choiceIndexRecord()
{
    auto* record = new juce::DynamicObject();
    for (const auto& named : kNamedIndices)
        record->setProperty(juce::Identifier(text(named.name)), named.index);
    return juce::var(record);
}

juce::var countRecord()
{
    auto* record = new juce::DynamicObject();
    record->setProperty("steps", StepSequencer::kNumSteps);
    record->setProperty("modSlots", kNumModSlots);
    record->setProperty("filters", kNumFilters);
    record->setProperty("lfos", kNumLfos);
    return juce::var(record);
}

juce::var distortionPositionButtons()
{
    juce::Array<juce::var> names;
    for (const auto& position : kDistortionPositions)
        names.add(text(position.buttonName));
    return names;
}

juce::var uiScaleSteps()
{
    juce::Array<juce::var> steps;
    for (const int percent : EditorSettings::kUiScaleStepsPercent)
        steps.add(percent);
    return steps;
}

juce::var abSlotNames()
{
    juce::Array<juce::var> names;
    for (const auto& slot : kAbSlots)
        names.add(text(slot.name));
    return names;
}

void addPageChoices(juce::DynamicObject& settings)
{
    settings.setProperty("fxTypes", fxTypeRecords());
    settings.setProperty("choiceIndices", choiceIndexRecord());
    settings.setProperty("counts", countRecord());
    settings.setProperty("distortionPositionButtons", distortionPositionButtons());
    settings.setProperty("uiScaleSteps", uiScaleSteps());
    settings.setProperty("abSlotNames", abSlotNames());
}
} // namespace znt
