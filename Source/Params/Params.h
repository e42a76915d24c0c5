// The processor's automatable parameters: their IDs, choice lists, value texts and
// the layout handed to the parameter tree.
#pragma once

#include "DSP/FilterTypes.h"
#include "DSP/FxUnit.h"
#include "DSP/Saturator.h"
#include "Engine/Engine.h"
#include "Engine/Lfo.h"
#include "Engine/ModMatrix.h"
#include "Engine/StepSequencer.h"
#include "Engine/SyncDivision.h"
#include "Engine/Voice.h"
#include "Params/ValueFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace znt
{
inline constexpr int kNumFilters = 2;
inline constexpr int kNumLfos = 2;
inline constexpr int kNumSteps = StepSequencer::kNumSteps;
inline constexpr int kNumParameters = 93;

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
// "f1_cutoff", lfo(1, "rate") is "lfo2_rate", mod(2, "amt") is "mod3_amt".
namespace id
{
juce::String filter(int index, const char* suffix);
juce::String lfo(int index, const char* suffix);
juce::String mod(int index, const char* suffix);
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

// The kind of control a parameter is bound to in the editor.
enum class ParamKind
{
    slider = 0,
    combo = 1,
    toggle = 2
};

// Choice parameters are combos, bool parameters toggles, everything else sliders.
ParamKind kindOf(const juce::RangedAudioParameter& parameter);

// The value format a slider of the layout was built with (its texts and the page's unit
// code); nullptr for choices, switches and parameters made elsewhere.
const ValueFormat* valueFormatOf(const juce::RangedAudioParameter& parameter);

// All 93 parameters in host order. The effect variant's layout differs in two defaults
// only: "mode" starts at "Effect" instead of "Synth", and "osc_level" at 0 instead of 0.8,
// so the effect at its defaults passes its input and adds no tone. IDs, ranges and choice
// lists are the same, so state and presets move freely between the variants.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(bool effectVariant = false);

// IDs of the processor's ranged parameters of one kind, in parameter order.
juce::StringArray idsOfKind(const juce::AudioProcessor& processor, ParamKind kind);
} // namespace znt
