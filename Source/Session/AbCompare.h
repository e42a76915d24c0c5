// The A/B compare: two stored sounds, which of them is live, and the switch between them.
#pragma once

#include "DSP/ChoiceTable.h"
#include "Presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>

namespace znt
{
// The A/B slots in slot order: the name on the page's button and in the undo list.
struct AbSlot
{
    int slot;
    std::string_view name;
};

inline constexpr std::array<AbSlot, 2> kAbSlots{{{0, "A"}, {1, "B"}}};

static_assert(choicesInOrder(kAbSlots, &AbSlot::slot), "kAbSlots: one named record per slot, in slot order");

// Message thread only. A slot's snapshot is a copy of the parameter tree plus the preset
// name it was stored with; it is invalid (empty) until something is stored.
class AbCompare
{
public:
    // The snapshot's property holding the preset name it was stored with.
    static const juce::Identifier kPresetNameProperty;

    AbCompare(juce::AudioProcessorValueTreeState& state, PresetManager& presets);

    // 0 is A, 1 is B.
    int activeSlot() const noexcept { return active; }
    // Slot `slot`'s snapshot (the stored tree itself, not a copy); invalid for an empty
    // slot or any other index.
    juce::ValueTree snapshot(int slot) const;
    // Whether a snapshot holds a sound: a tree with at least one child.
    static bool holdsSound(const juce::ValueTree& snapshot);

    // The slot a switch request enters: 1 for a request of 1 or more, else 0.
    static int slotForRequest(double requestedSlot) noexcept { return requestedSlot >= 1.0 ? 1 : 0; }
    // The undo step's name for a switch request: "Switch to " and the entered slot's name.
    static juce::String switchStepName(double requestedSlot);

    // Stores the live parameters and the current preset name as the snapshot of `slot`.
    void storeCurrentInto(int slot);
    // Switches to slot 1 for a request of 1 or more, else to slot 0: stores the live sound
    // into the slot left, then applies the entered slot's snapshot (host notified) with its
    // preset name, or, when that slot is empty, stores the live sound there too. Returns
    // the active slot.
    int switchTo(double requestedSlot);
    // Makes `slot` (0 or 1) the active one without storing or applying anything: an undo
    // puts the values back itself.
    void returnTo(int slot) noexcept;
    // After a host state: `stored` as the two snapshots (swapped when B was live at saving
    // time, so that whatever was live comes back in A), then A active with the live sound.
    void restore(std::array<juce::ValueTree, 2> stored, bool slotBWasActive);

private:
    juce::AudioProcessorValueTreeState& apvts;
    PresetManager& presetManager;
    int active = 0;
    std::array<juce::ValueTree, kAbSlots.size()> snapshots;
};
} // namespace znt
