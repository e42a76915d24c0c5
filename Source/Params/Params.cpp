// The parameter layout: every parameter's declaration with its range, default, choice list
// or value format, and the choice lists built from the DSP objects' type tables.
#include "Params/Params.h"

#include <cmath>
#include <memory>
#include <string>

namespace znt
{
namespace
{
constexpr int kVersionHint = 1;

// Ranges. Linear ranges are (start, end, interval); skewed ranges are continuous and
// put `centre` at the middle of the control's travel.
struct LinearRange
{
    float start;
    float end;
    float interval;
};

struct SkewedRange
{
    float start;
    float end;
    float centre;
};

constexpr LinearRange kGainDb{-24.0f, 24.0f, 0.01f};
constexpr LinearRange kDriveDb{0.0f, 36.0f, 0.01f};
constexpr LinearRange kFilterLevelDb{-36.0f, 12.0f, 0.01f};
constexpr LinearRange kUnit{0.0f, 1.0f, 0.0f};
constexpr LinearRange kBipolar{-1.0f, 1.0f, 0.0f};
constexpr LinearRange kTuneSemitones{-48.0f, 48.0f, 0.01f};
constexpr LinearRange kStereoPhaseDeg{0.0f, 180.0f, 0.1f};

constexpr SkewedRange kCutoffHz{20.0f, 20000.0f, 640.0f};
constexpr SkewedRange kOscAttackS{0.001f, 5.0f, 0.2f};
constexpr SkewedRange kOscReleaseS{0.005f, 10.0f, 0.5f};
constexpr SkewedRange kLfoRateHz{0.01f, 40.0f, 2.0f};
constexpr SkewedRange kEnvAttackMs{0.1f, 200.0f, 10.0f};
constexpr SkewedRange kEnvReleaseMs{5.0f, 2000.0f, 200.0f};
constexpr SkewedRange kFxTimeMs{1.0f, 2000.0f, 300.0f};

constexpr int kSeqLengthMin = 1;
constexpr int kSeqLengthMax = kNumSteps;

// Defaults that differ between the instances of a group, and named choice indices.
constexpr int kFilterDefaultTypes[kNumFilters] = {FilterType::MoogLp24dB, FilterType::Bypass};
constexpr float kFilterDefaultCutoffsHz[kNumFilters] = {1200.0f, 3000.0f};
constexpr float kLfoDefaultRatesHz[kNumLfos] = {1.0f, 0.25f};
constexpr int kOscSaw = OscType::Saw;
// "Effect" mode adds the free-running oscillator to the input: an effect inserted on a
// track at its defaults must add nothing of its own, so its oscillator starts silent.
constexpr float kSynthOscLevel = 0.8f;
constexpr float kEffectOscLevel = 0.0f;

juce::NormalisableRange<float> makeRange(const LinearRange& r)
{
    return {r.start, r.end, r.interval, 1.0f};
}

// The skew that puts `centre` at the middle of the travel, in single precision.
juce::NormalisableRange<float> makeRange(const SkewedRange& r)
{
    const float skew = std::log(0.5f) / std::log((r.centre - r.start) / (r.end - r.start));
    return {r.start, r.end, 0.0f, skew};
}

// A slider that knows its value format: the host's text and its parsing come from the
// format record, and so does the unit code the page receives.
class FormattedParameter
{
public:
    explicit FormattedParameter(const ValueFormat& formatToUse)
        : format(formatToUse)
    {
    }
    virtual ~FormattedParameter() = default;

    const ValueFormat& format;
};

class FormattedFloat final : public juce::AudioParameterFloat, public FormattedParameter
{
public:
    FormattedFloat(const juce::ParameterID& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue, const ValueFormat& valueFormat)
        : juce::AudioParameterFloat(id, name, range, defaultValue,
                                    juce::AudioParameterFloatAttributes()
                                        .withStringFromValueFunction([&valueFormat](float value, int)
                                                                     { return valueFormat.text(value); })
                                        .withValueFromStringFunction(
                                            [&valueFormat](const juce::String& text)
                                            { return static_cast<float>(valueFromText(valueFormat, text)); }))
        , FormattedParameter(valueFormat)
    {
    }
};

class FormattedInt final : public juce::AudioParameterInt, public FormattedParameter
{
public:
    FormattedInt(const juce::ParameterID& id, const juce::String& name, int minimum, int maximum,
                 int defaultValue, const ValueFormat& valueFormat)
        : juce::AudioParameterInt(
              id, name, minimum, maximum, defaultValue,
              juce::AudioParameterIntAttributes()
                  .withStringFromValueFunction([&valueFormat](int value, int)
                                               { return valueFormat.text(static_cast<float>(value)); })
                  .withValueFromStringFunction(
                      [&valueFormat](const juce::String& text)
                      { return juce::roundToInt(valueFromText(valueFormat, text)); }))
        , FormattedParameter(valueFormat)
    {
    }
};

// A switch that reads back exactly on or off. The framework's switch keeps whatever
// in-between value a host writes (0.35 means "off" but reads back as 0.35), while the
// state stores only on or off: a host comparing its values after a state restore would
// see a difference, and a restore that leaves on/off as it was would tell it nothing.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

using F = ValueFormatId;

class LayoutBuilder
{
public:
    explicit LayoutBuilder(juce::AudioProcessorValueTreeState::ParameterLayout& target)
        : layout(target)
    {
    }

    template <typename Range>
    void addFloat(const juce::String& id, const juce::String& name, const Range& range, float defaultValue,
                  ValueFormatId format)
    {
        layout.add(std::make_unique<FormattedFloat>(juce::ParameterID{id, kVersionHint}, name,
                                                    makeRange(range), defaultValue, valueFormat(format)));
    }

    void addChoice(const juce::String& id, const juce::String& name, const juce::StringArray& list,
                   int defaultIndex)
    {
        layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, kVersionHint}, name,
                                                                list, defaultIndex));
    }

    void addSwitch(const juce::String& id, const juce::String& name)
    {
        layout.add(std::make_unique<SwitchParameter>(juce::ParameterID{id, kVersionHint}, name, false));
    }

    void addInt(const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue,
                ValueFormatId format)
    {
        layout.add(std::make_unique<FormattedInt>(juce::ParameterID{id, kVersionHint}, name, minimum, maximum,
                                                  defaultValue, valueFormat(format)));
    }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout& layout;
};

// A choice list from a type table, in table order.
template <typename Table>
juce::StringArray namesOf(const Table& table)
{
    juce::StringArray names;
    for (const auto& record : table)
        names.add(juce::String(std::string(record.name)));
    return names;
}

juce::String groupedId(const char* prefix, const juce::String& number, const char* suffix)
{
    return juce::String(prefix) + number + "_" + suffix;
}

juce::String groupedName(const char* group, int index, const char* element)
{
    return juce::String(group) + " " + juce::String(index + 1) + " " + element;
}

juce::String singleDigit(int index)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>('1' + index));
}

void addMaster(LayoutBuilder& b, bool effectVariant)
{
    b.addChoice("mode", "Mode", choices::modes(), effectVariant ? Mode::Effect : Mode::Synth);
    b.addChoice("routing", "Routing", choices::routings(), Routing::Serial12);
    b.addFloat("inGain", "Input", kGainDb, 0.0f, F::decibel);
    b.addFloat("outGain", "Output", kGainDb, 0.0f, F::decibel);
    b.addFloat("mix", "Master Mix", kUnit, 1.0f, F::percent);
}

void addFilter(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("Filter", i, element);
    };
    b.addChoice(id::filter(i, "type"), name("Type"), choices::filterTypes(), kFilterDefaultTypes[i]);
    b.addFloat(id::filter(i, "cutoff"), name("Cutoff"), kCutoffHz, kFilterDefaultCutoffsHz[i], F::frequency);
    b.addFloat(id::filter(i, "reso"), name("Resonance"), kUnit, 0.3f, F::percent);
    b.addFloat(id::filter(i, "drive"), name("Drive"), kDriveDb, 0.0f, F::decibel);
    b.addFloat(id::filter(i, "mix"), name("Mix"), kUnit, 1.0f, F::percent);
    b.addFloat(id::filter(i, "level"), name("Level"), kFilterLevelDb, 0.0f, F::decibel);
    b.addFloat(id::filter(i, "pan"), name("Pan"), kBipolar, 0.0f, F::signedPercent);
    b.addFloat(id::filter(i, "fm"), name("FM"), kBipolar, 0.0f, F::signedPercent);
}

void addOscillator(LayoutBuilder& b, bool effectVariant)
{
    b.addChoice("osc_type", "Osc Type", choices::oscillatorTypes(), kOscSaw);
    b.addFloat("osc_tune", "Osc Tune", kTuneSemitones, 0.0f, F::semitones);
    b.addFloat("osc_level", "Osc Level", kUnit, effectVariant ? kEffectOscLevel : kSynthOscLevel, F::percent);
    b.addFloat("osc_attack", "Osc Attack", kOscAttackS, 0.005f, F::seconds);
    b.addFloat("osc_release", "Osc Release", kOscReleaseS, 0.3f, F::seconds);
}

void addLfo(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("LFO", i, element);
    };
    b.addChoice(id::lfo(i, "shape"), name("Shape"), choices::lfoShapes(), 0);
    b.addFloat(id::lfo(i, "rate"), name("Rate"), kLfoRateHz, kLfoDefaultRatesHz[i], F::lfoRate);
    b.addSwitch(id::lfo(i, "sync"), name("Sync"));
    b.addChoice(id::lfo(i, "div"), name("Division"), choices::divisions(), SyncDivision::Quarter);
    b.addFloat(id::lfo(i, "phase"), name("Stereo Phase"), kStereoPhaseDeg, 0.0f, F::degrees);
}

void addSequencer(LayoutBuilder& b)
{
    // The steps are the only zero-based IDs; their names count from 1.
    for (int step = 0; step < kNumSteps; ++step)
        b.addFloat("seq_step" + juce::String(step), "Step " + juce::String(step + 1), kBipolar, 0.0f,
                   F::signedPercent);

    b.addInt("seq_len", "Seq Length", kSeqLengthMin, kSeqLengthMax, kSeqLengthMax, F::integer);
    b.addChoice("seq_div", "Seq Division", choices::divisions(), SyncDivision::Sixteenth);
    b.addFloat("seq_glide", "Seq Glide", kUnit, 0.0f, F::percent);
}

void addEnvelopeFollower(LayoutBuilder& b)
{
    b.addFloat("env_attack", "Env Attack", kEnvAttackMs, 5.0f, F::milliseconds);
    b.addFloat("env_release", "Env Release", kEnvReleaseMs, 150.0f, F::milliseconds);
    b.addFloat("env_gain", "Env Sensitivity", kDriveDb, 12.0f, F::decibel);
}

void addModSlot(LayoutBuilder& b, int i)
{
    const auto name = [i](const char* element)
    {
        return groupedName("Mod", i, element);
    };
    b.addChoice(id::mod(i, "src"), name("Source"), choices::modSources(), 0);
    b.addChoice(id::mod(i, "dst"), name("Destination"), choices::modDestinations(), 0);
    b.addFloat(id::mod(i, "amt"), name("Amount"), kBipolar, 0.0f, F::signedPercent);
}

void addDistortion(LayoutBuilder& b)
{
    b.addChoice("dist_type", "Dist Type", choices::distortionTypes(), DistortionType::Bypass);
    b.addChoice("dist_pos", "Dist Position", choices::distortionPositions(), DistortionPosition::PreFilter);
    b.addFloat("dist_drive", "Dist Drive", kDriveDb, 6.0f, F::decibel);
    b.addFloat("dist_mix", "Dist Mix", kUnit, 1.0f, F::percent);
}

void addFx(LayoutBuilder& b)
{
    b.addChoice("fx_type", "FX Type", choices::fxTypes(), FxType::Off);
    b.addFloat("fx_time", "FX Time", kFxTimeMs, 375.0f, F::milliseconds);
    b.addSwitch("fx_sync", "FX Sync");
    b.addChoice("fx_div", "FX Division", choices::divisions(), SyncDivision::EighthDotted);
    b.addFloat("fx_fb", "FX Feedback", kUnit, 0.4f, F::percent);
    b.addFloat("fx_tone", "FX Tone", kUnit, 0.6f, F::percent);
    b.addFloat("fx_mix", "FX Mix", kUnit, 0.25f, F::percent);
}
} // namespace

//==============================================================================
namespace id
{
juce::String filter(int index, const char* suffix)
{
    return groupedId("f", singleDigit(index), suffix);
}

juce::String lfo(int index, const char* suffix)
{
    return groupedId("lfo", singleDigit(index), suffix);
}

juce::String mod(int index, const char* suffix)
{
    return groupedId("mod", juce::String(index + 1), suffix);
}
} // namespace id

//==============================================================================
namespace choices
{
const juce::StringArray& modes()
{
    static const juce::StringArray list = namesOf(kModes);
    return list;
}

const juce::StringArray& routings()
{
    static const juce::StringArray list = namesOf(kRoutings);
    return list;
}

const juce::StringArray& filterTypes()
{
    static const juce::StringArray list = namesOf(kFilterTypes);
    return list;
}

const juce::StringArray& oscillatorTypes()
{
    static const juce::StringArray list = namesOf(kOscTypes);
    return list;
}

const juce::StringArray& lfoShapes()
{
    static const juce::StringArray list = namesOf(kLfoShapes);
    return list;
}

const juce::StringArray& divisions()
{
    static const juce::StringArray list = namesOf(kSyncDivisions);
    return list;
}

const juce::StringArray& modSources()
{
    static const juce::StringArray list = namesOf(kModSources);
    return list;
}

const juce::StringArray& modDestinations()
{
    static const juce::StringArray list = namesOf(kModDestinations);
    return list;
}

const juce::StringArray& distortionTypes()
{
    static const juce::StringArray list = namesOf(kDistortionTypes);
    return list;
}

const juce::StringArray& distortionPositions()
{
    static const juce::StringArray list = namesOf(kDistortionPositions);
    return list;
}

const juce::StringArray& fxTypes()
{
    static const juce::StringArray list = namesOf(kFxTypes);
    return list;
}
} // namespace choices

//==============================================================================
ParamKind kindOf(const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        return ParamKind::combo;
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return ParamKind::toggle;
    return ParamKind::slider;
}

const ValueFormat* valueFormatOf(const juce::RangedAudioParameter& parameter)
{
    if (auto* formatted = dynamic_cast<const FormattedParameter*>(&parameter))
        return &formatted->format;
    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(bool effectVariant)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    LayoutBuilder builder(layout);

    addMaster(builder, effectVariant);
    for (int i = 0; i < kNumFilters; ++i)
        addFilter(builder, i);
    addOscillator(builder, effectVariant);
    for (int i = 0; i < kNumLfos; ++i)
        addLfo(builder, i);
    addSequencer(builder);
    addEnvelopeFollower(builder);
    for (int i = 0; i < kNumModSlots; ++i)
        addModSlot(builder, i);
    addDistortion(builder);
    addFx(builder);

    return layout;
}

juce::StringArray idsOfKind(const juce::AudioProcessor& processor, ParamKind kind)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            if (kindOf(*ranged) == kind)
                ids.add(ranged->getParameterID());
    return ids;
}
} // namespace znt
