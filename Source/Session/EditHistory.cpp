// The undo history: steps of changed parameters (and, for whole-sound changes, the
// session around them), how page edits open and close, and the exact restore of a value.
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
    using Session = EditHistory::Session;
    using Sessions = std::pair<Session, Session>; // before, after

    Step(std::vector<EditHistory::Change> changesToKeep, std::optional<Sessions> sessionsToKeep,
         const EditHistory::SessionAccess& sessionAccess)
        : changes(std::move(changesToKeep))
        , sessions(std::move(sessionsToKeep))
        , access(sessionAccess)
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
        if (sessions)
            access.restore(sessions->second, switchedSlot());
        return true;
    }

    bool undo() override
    {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            EditHistory::restoreValue(*it->parameter, it->before);
        if (sessions)
            access.restore(sessions->first, switchedSlot());
        return true;
    }

    // One unit per step, so that the manager's unit limit is a step limit.
    int getSizeInUnits() override { return 1; }

private:
    bool switchedSlot() const { return sessions && sessions->first.abSlot != sessions->second.abSlot; }

    std::vector<EditHistory::Change> changes;
    std::optional<Sessions> sessions;
    const EditHistory::SessionAccess& access;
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

EditHistory::EditHistory(juce::AudioProcessor& processor, SessionAccess sessionAccess)
    : session(std::move(sessionAccess))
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
    undoManager.perform(new Step(std::move(changes), std::nullopt, session));
}

void EditHistory::recordWholeSound(const juce::String& stepName, const std::function<void()>& change)
{
    closeOpenEdit();
    const auto valuesBefore = currentValues();
    auto sessionBefore = session.read();
    change();
    const auto valuesAfter = currentValues();
    auto sessionAfter = session.read();

    std::vector<Change> changes;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (!sameValue(valuesBefore[i], valuesAfter[i]))
            changes.push_back({parameters[i], valuesBefore[i], valuesAfter[i]});
    const bool sessionChanged =
        sessionBefore.presetName != sessionAfter.presetName || sessionBefore.abSlot != sessionAfter.abSlot;
    if (!changes.empty() || sessionChanged)
    {
        undoManager.beginNewTransaction(stepName);
        undoManager.perform(new Step(
            std::move(changes), std::make_pair(std::move(sessionBefore), std::move(sessionAfter)), session));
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
