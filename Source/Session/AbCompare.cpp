// The A/B compare's snapshots and the switch between them.
#include "Session/AbCompare.h"

#include <string>
#include <utility>

namespace znt
{
// Keeps two whole-sound snapshots and moves the live sound between them. A switch first saves the
// live parameters and preset name into the slot being left, then applies the entered slot or fills
// it if empty. The active slot's snapshot can therefore lag behind the live sound until the next
// store.
const juce::Identifier AbCompare::kPresetNameProperty{"abPresetName"};

AbCompare::AbCompare(juce::AudioProcessorValueTreeState& state, PresetManager& presets)
    : apvts(state)
    , presetManager(presets)
{
}

juce::String AbCompare::switchStepName(double requestedSlot)
{
    const auto& name = kAbSlots[static_cast<size_t>(slotForRequest(requestedSlot))].name;
    return "Switch to " + juce::String(std::string(name));
}

juce::ValueTree AbCompare::snapshot(int slot) const
{
    if (slot != 0 && slot != 1)
        return {};
    return snapshots[static_cast<size_t>(slot)];
}

bool AbCompare::holdsSound(const juce::ValueTree& snapshot)
{
    return snapshot.isValid() && snapshot.getNumChildren() > 0;
}

void AbCompare::storeCurrentInto(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    // The name goes on a detached copy, so the live parameter tree never gains this property.
    auto snapshot = apvts.copyState();
    snapshot.setProperty(kPresetNameProperty, presetManager.currentName, nullptr);
    snapshots[static_cast<size_t>(slot)] = snapshot;
}

int AbCompare::switchTo(double requestedSlot)
{
    const int wanted = slotForRequest(requestedSlot);
    if (wanted == active)
        return active;

    // Must run while `active` still names the slot being left; after the assignment, the live
    // sound would overwrite the snapshot about to be entered.
    storeCurrentInto(active);
    active = wanted;

    const auto snapshot = snapshots[static_cast<size_t>(wanted)];
    if (holdsSound(snapshot))
    {
        const auto storedName = snapshot.getProperty(kPresetNameProperty).toString();
        presetManager.applyValues(snapshot);
        if (storedName.isNotEmpty())
            presetManager.currentName = storedName;
    }
    else
    {
        // An empty slot starts as a copy of the other one: nothing audible changes.
        storeCurrentInto(wanted);
    }
    presetManager.rememberPresetValues();
    return active;
}

void AbCompare::returnTo(int slot) noexcept
{
    if (slot == 0 || slot == 1)
        active = slot;
}

void AbCompare::restore(std::array<juce::ValueTree, 2> stored, bool slotBWasActive)
{
    snapshots = std::move(stored);
    // With B live, {A, B} becomes {B, A}: the inactive sound lands in slot 1, and slot 0 is
    // overwritten below from the live state, which must already be restored.
    if (slotBWasActive)
        std::swap(snapshots[0], snapshots[1]);
    active = 0;
    storeCurrentInto(0);
}
} // namespace znt
