// The processor's automatable parameters as the framework sees them: the layout built from
// the parameter table, grouped IDs, choice lists and value formats.
#pragma once

#include "Params/ParamTable.h"
#include "Params/ValueFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace znt
{
inline constexpr int kNumModes = Mode::Count;
inline constexpr int kNumRoutings = Routing::Count;
inline constexpr int kNumFilterTypes = FilterType::Count;
inline constexpr int kNumOscTypes = OscType::Count;
inline constexpr int kNumLfoShapes = static_cast<int>(LfoShape::Count);
inline constexpr int kNumDivisions = SyncDivision::Count;
inline constexpr int kNumModSources = modsrc::count;
inline constexpr int kNumModDestinations = moddst::count;
inline constexpr int kNumDistTypes = DistortionType::Count;
inline constexpr int kNumDistPositions = DistortionPosition::Count;
inline constexpr int kNumFxTypes = FxType::Count;

// IDs of the grouped parameters, from zero-based indices: filter(0, "cutoff") is
// "f1_cutoff", lfo(1, "rate") is "lfo2_rate", mod(2, "amt") is "mod3_amt", step(0) is
// "seq_step0".
namespace id
{
juce::String filter(int index, const char* suffix);
juce::String lfo(int index, const char* suffix);
juce::String mod(int index, const char* suffix);
juce::String step(int index);
} // namespace id

// The choice lists, built once per process and shared by every parameter using them.
// Their order is part of the stored format (choices are stored as indices).
namespace choices
{
const juce::StringArray& modes();
const juce::StringArray& routings();
const juce::StringArray& filterTypes();
const juce::StringArray& oscillatorTypes();
const juce::StringArray& lfoShapes();
const juce::StringArray& divisions();
const juce::StringArray& modSources();
const juce::StringArray& modDestinations();
const juce::StringArray& distortionTypes();
const juce::StringArray& distortionPositions();
const juce::StringArray& fxTypes();
} // namespace choices

// The record of the parameter with this ID, or null.
const ParamRecord* findParam(const juce::String& id);

// A record's text as a framework string.
juce::String toString(const ParamText& text);

// Choice parameters are combos, bool parameters toggles, everything else sliders.
ParamKind kindOf(const juce::RangedAudioParameter& parameter);

// The value format a slider of the layout was built with (its texts and the page's unit
// code); nullptr for choices, switches and parameters made elsewhere.
const ValueFormat* valueFormatOf(const juce::RangedAudioParameter& parameter);

// One parameter per record of the parameter table, in table order. The effect variant's
// layout takes the records' effect defaults, which differ in two parameters only: "mode"
// starts at "Effect" instead of "Synth", and "osc_level" at 0 instead of 0.8, so the effect
// at its defaults passes its input and adds no tone. IDs, ranges and choice lists are the
// same, so state and presets move freely between the variants.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(bool effectVariant = false);

// IDs of the processor's ranged parameters of one kind, in parameter order.
juce::StringArray idsOfKind(const juce::AudioProcessor& processor, ParamKind kind);
} // namespace znt
