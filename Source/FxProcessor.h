// "RudoroVIZAZ FX": the same processor with a stereo input, for use as an insert effect.
//
// Parameters, state and preset files are those of the synth, so either variant reads what
// the other wrote. Only the default of "mode" differs ("Effect" here). State and user
// preset files carry "mode" explicitly and load alike in both; a factory preset that sets
// no mode leaves it at the variant's default, so the filter and effect presets process the
// input here, and the synth presets, which set "Synth", play the voice in both.
#pragma once

#include "PluginProcessor.h"

namespace znt
{
class RudoroVizazFxProcessor : public RudoroVizazProcessor
{
public:
    // One stereo input bus "Input" and one stereo output bus "Output", and the parameter
    // layout that starts in "Effect" mode.
    RudoroVizazFxProcessor();

    const juce::String getName() const override;
    // Input and output enabled and alike, mono or stereo; nothing else.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    // The page hides the synth marker; the Mode switch and MIDI still work.
    bool isSynthVariant() const override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RudoroVizazFxProcessor)
};
} // namespace znt
