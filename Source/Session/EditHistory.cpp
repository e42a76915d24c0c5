// The undo history: steps of changed parameters (and, for whole-sound changes, the
// sound context around them), how page edits open and close, and the exact restore of a value.
#include "Session/EditHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace znt
{
namespace
{
// How many neighbouring inputs on each side restoreValue tries before settling.
constexpr int kMaxRestoreNudges = 8;
// Parameter names in step names are cut to this length.
constexpr int kStepNameLength = 64;

class Step final : public juce::UndoableAction
{
public:
    using SoundContext = EditHistory::SoundContext;
    using Contexts = std::pair<SoundContext, SoundContext>; // before, after

    Step(std::vector<EditHistory::Change> changesToKeep, std::optional<Contexts> contextsToKeep,
         const EditHistory::SoundContextAccess& contextAccess)
        : changes(std::move(changesToKeep))
        , contexts(std::move(contextsToKeep))
        , access(contextAccess)
    {
    }

    // The values are already in place when the step is recorded: only a redo sets them.
    bool perform() override
    {
        if (recorded)
        {
            recorded = false;
            return true;
        }
        for (const auto& change : changes)
            EditHistory::restoreValue(*change.parameter, change.after);
        if (contexts)
            access.restore(contexts->second, switchedSlot());
        return true;
    }

    bool undo() override
    {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            EditHistory::restoreValue(*it->parameter, it->before);
        if (contexts)
            access.restore(contexts->first, switchedSlot());
        return true;
    }

    // One unit per step, so that the manager's unit limit is a step limit.
    int getSizeInUnits() override { return 1; }

private:
    bool switchedSlot() const { return contexts && contexts->first.abSlot != contexts->second.abSlot; }

    std::vector<EditHistory::Change> changes;
    std::optional<Contexts> contexts;
    const EditHistory::SoundContextAccess& access;
    bool recorded = true;
};

// "Cutoff", or "Step 1 and 3 more" for an edit of several parameters.
juce::String pageStepName(const std::vector<EditHistory::Change>& changes)
{
    const auto first = changes.front().parameter->getName(kStepNameLength);
    if (changes.size() == 1)
        return first;
    return first + " and " + juce::String(static_cast<int>(changes.size()) - 1) + " more";
}
} // namespace

EditHistory::EditHistory(juce::AudioProcessor& processor, SoundContextAccess contextAccess)
    : context(std::move(contextAccess))
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            parameters.push_back(ranged);
}

bool EditHistory::sameValue(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

void EditHistory::restoreValue(juce::RangedAudioParameter& parameter, float value)
{
    if (sameValue(parameter.getValue(), value))
        return;
    parameter.beginChangeGesture();
    // The parameter keeps its value in its own units, and the trip there and back can
    // land a rounding step away; the nearest inputs around the wanted value are tried
    // (quietly) until one reads back exactly, and that one is sent.
    float input = value;
    parameter.setValue(input);
    for (int nudge = 1; nudge <= kMaxRestoreNudges && !sameValue(parameter.getValue(), value); ++nudge)
    {
        for (const float direction : {1.0f, -1.0f})
        {
            float candidate = value;
            for (int i = 0; i < nudge; ++i)
                candidate = std::nextafter(candidate, direction);
            candidate = std::clamp(candidate, 0.0f, 1.0f);
            parameter.setValue(candidate);
            if (sameValue(parameter.getValue(), value))
            {
                input = candidate;
                break;
            }
        }
    }
    if (!sameValue(parameter.getValue(), value))
    {
        input = value; // no exact input: the nearest the parameter can hold
        parameter.setValue(input);
    }
    parameter.sendValueChangedMessageToListeners(input);
    parameter.endChangeGesture();
}

std::vector<float> EditHistory::currentValues() const
{
    std::vector<float> values;
    values.reserve(parameters.size());
    for (const auto* parameter : parameters)
        values.push_back(parameter->getValue());
    return values;
}

void EditHistory::pageGestureBegan()
{
    ++openGestures;
}

void EditHistory::pageValueWillChange(juce::RangedAudioParameter& parameter)
{
    const bool known = std::any_of(touched.begin(), touched.end(),
                                   [&parameter](const auto& entry) { return entry.first == &parameter; });
    if (!known)
        touched.emplace_back(&parameter, parameter.getValue());
}

void EditHistory::pageGestureEnded()
{
    if (openGestures > 0 && --openGestures == 0)
        closeOpenEdit();
    sendChangeMessage();
}

void EditHistory::parameterValueShown()
{
    sendChangeMessage();
}

void EditHistory::closeOpenEdit()
{
    std::vector<Change> changes;
    for (const auto& [parameter, before] : touched)
        if (const float after = parameter->getValue(); !sameValue(before, after))
            changes.push_back({parameter, before, after});
    touched.clear();
    if (changes.empty())
        return;
    const auto name = pageStepName(changes);
    undoManager.beginNewTransaction(name);
    undoManager.perform(new Step(std::move(changes), std::nullopt, context));
}

void EditHistory::recordWholeSound(const juce::String& stepName, const std::function<void()>& change)
{
    closeOpenEdit();
    const auto valuesBefore = currentValues();
    auto contextBefore = context.read();
    change();
    const auto valuesAfter = currentValues();
    auto contextAfter = context.read();

    std::vector<Change> changes;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (!sameValue(valuesBefore[i], valuesAfter[i]))
            changes.push_back({parameters[i], valuesBefore[i], valuesAfter[i]});
    const bool contextChanged =
        contextBefore.presetName != contextAfter.presetName || contextBefore.abSlot != contextAfter.abSlot;
    if (!changes.empty() || contextChanged)
    {
        undoManager.beginNewTransaction(stepName);
        undoManager.perform(new Step(
            std::move(changes), std::make_pair(std::move(contextBefore), std::move(contextAfter)), context));
    }
    sendChangeMessage();
}

bool EditHistory::undo()
{
    closeOpenEdit();
    const bool done = undoManager.undo();
    sendChangeMessage();
    return done;
}

bool EditHistory::redo()
{
    closeOpenEdit();
    const bool done = undoManager.redo();
    sendChangeMessage();
    return done;
}
} // namespace znt
