// The session's parts, and how the undo history reads and restores the preset name, its
// values and the A/B slot around a whole-sound step.
#include "Session/Session.h"

namespace znt
{
namespace
{
EditHistory::SoundContextAccess accessFor(PresetManager& presets, AbCompare& ab)
{
    return {[&presets, &ab] {
                return EditHistory::SoundContext{presets.currentName, presets.presetValues, ab.activeSlot()};
            },
            [&presets, &ab](const EditHistory::SoundContext& context, bool slotToo)
            {
                presets.currentName = context.presetName;
                presets.presetValues = context.presetValues;
                // The slot left is not stored: the step being undone stored it already,
                // and the live sound is the slot's again.
                if (slotToo)
                    ab.returnTo(context.abSlot);
            }};
}
} // namespace

Session::Session(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                 PresetManager& presets)
    : ab(state, presets)
    , midiLearnBinding(state)
    , history(processor, accessFor(presets, ab))
{
}
} // namespace znt
