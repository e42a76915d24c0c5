// The parameter layout built from the parameter table, the framework's parameter classes
// it is made of, and the choice lists built from the DSP objects' type tables.
#include "Params/Params.h"

#include <cmath>
#include <memory>
#include <string>

namespace znt
{
namespace
{
// Turns the records of kParams into the framework's parameter objects and answers questions about
// them afterwards. createParameterLayout walks the table and hands each record to makeParameter,
// which picks a parameter class by the record's type. Sliders carry a reference to their
// ValueFormat, so their texts, their parsing and valueFormatOf all draw on one record. kindOf and
// idsOfKind work from the class a parameter turned out to be, not from the table. The choice lists
// are filled from type tables on first use and keep table order, so a list index is also a row
// number.
constexpr int kVersionHint = 1;

// A skewed range needs its centre strictly between start and end, since the logarithms below break
// down at either limit. Its interval is not passed on: the range is continuous.
juce::NormalisableRange<float> makeRange(const ParamRange& r)
{
    if (!r.skewed)
        return {r.start, r.end, r.interval, 1.0f};

    // The skew that puts `centre` at the middle of the travel, in single precision.
    const float skew = std::log(0.5f) / std::log((r.centre - r.start) / (r.end - r.start));
    // JUCE maps a value to travel as proportion to the power of skew, so skew is log(0.5) /
    // log(proportion of centre). For 0 to 10 with centre 2.5 the proportion is 0.25 and the skew
    // 0.5, and 0.25 to the power 0.5 is the wanted 0.5.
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

    // A reference, not a copy: the record must outlive the parameter. makeParameter passes entries
    // of kValueFormats, which live as long as the program.
    const ValueFormat& format;
};

// The text functions are handed to the base constructor, which runs before the FormattedParameter
// part exists, so they capture the constructor's argument instead of the member. The ignored int
// is the host's maximum text length. FormattedParameter has to stay a public base, or the cast in
// valueFormatOf would give null.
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

// Works as FormattedFloat does, but converts at both ends: the value becomes a float for the
// shared text functions, and a parsed number is rounded, so a typed "2.6" reads as 3.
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
    // Changes the reading alone; the base class still stores what the host wrote. Though private
    // here, it is reached through the virtual call on the base class.
    float getValue() const override { return get() ? 1.0f : 0.0f; }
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

juce::StringArray choiceNames(const ChoiceList& list)
{
    juce::StringArray names;
    for (int i = 0; i < list.count; ++i)
        names.add(juce::String(std::string(list.name(i))));
    return names;
}

// Defaults in the table are plain values, not normalised ones: a choice default of 2.0 selects
// index 2. The integer casts drop any fraction, so choice and integer records need whole numbers.
std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParamRecord& r, bool effectVariant)
{
    // JUCE uses the version hint to keep Audio Unit parameters in a stable order when later
    // releases add more, so a parameter already released must keep its hint.
    const juce::ParameterID id{toString(r.id), kVersionHint};
    const auto name = toString(r.name);
    const float defaultValue = r.defaultFor(effectVariant);

    switch (r.type)
    {
    case ParamType::choice:
        return std::make_unique<juce::AudioParameterChoice>(id, name, choiceNames(r.choices),
                                                            static_cast<int>(defaultValue));
    case ParamType::toggle:
        return std::make_unique<SwitchParameter>(id, name, defaultValue > 0.5f);
    case ParamType::integer:
        return std::make_unique<FormattedInt>(id, name, static_cast<int>(r.range.start),
                                              static_cast<int>(r.range.end), static_cast<int>(defaultValue),
                                              valueFormat(r.format));
    // Leaves the switch for the final return, which also gives the function a result on every
    // path. A type without a case of its own would become a float slider too.
    case ParamType::real:
        break;
    }
    return std::make_unique<FormattedFloat>(id, name, makeRange(r.range), defaultValue,
                                            valueFormat(r.format));
}
} // namespace

//==============================================================================
namespace id
{
juce::String filter(int index, const char* suffix)
{
    return toString(groupedId(kFilterIdPrefix, index + 1, suffix));
}

juce::String lfo(int index, const char* suffix)
{
    return toString(groupedId(kLfoIdPrefix, index + 1, suffix));
}

juce::String mod(int index, const char* suffix)
{
    return toString(groupedId(kModIdPrefix, index + 1, suffix));
}

// Takes the index as it is, without the + 1 of the other groups, so step IDs count from zero.
juce::String step(int index)
{
    return toString(stepId(index));
}
} // namespace id

//==============================================================================
namespace choices
{
// The static local is filled on the first call, once even if several threads arrive together, and
// the returned reference stays valid until the program ends. The other lists here work the same
// way.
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
    // Matches SwitchParameter as well, since it derives from the framework's switch.
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return ParamKind::toggle;
    return ParamKind::slider;
}

// A cast sideways, from the framework's base to the unrelated FormattedParameter, which succeeds
// if the object has both. The result points into the format table, not into the parameter.
const ValueFormat* valueFormatOf(const juce::RangedAudioParameter& parameter)
{
    if (auto* formatted = dynamic_cast<const FormattedParameter*>(&parameter))
        return &formatted->format;
    return nullptr;
}

// A linear search for an exact, case-sensitive match, returning a pointer into kParams. The ID is
// converted once, ahead of the loop.
const ParamRecord* findParam(const juce::String& id)
{
    const auto text = id.toStdString();
    for (const auto& record : kParams)
        if (record.id.view() == text)
            return &record;
    return nullptr;
}

juce::String toString(const ParamText& text)
{
    // The length is passed explicitly, so the characters need no terminator. This JUCE constructor
    // expects plain ASCII, so record IDs and names must keep to it.
    return juce::String(text.chars.data(), text.length);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(bool effectVariant)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Table order becomes the processor's parameter order; the layout takes ownership of each
    // parameter.
    for (const auto& record : kParams)
        layout.add(makeParameter(record, effectVariant));
    return layout;
}

juce::StringArray idsOfKind(const juce::AudioProcessor& processor, ParamKind kind)
{
    juce::StringArray ids;
    // Parameters that are not ranged have no ID to offer here and are skipped; if nothing matches,
    // the list is empty.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            if (kindOf(*ranged) == kind)
                ids.add(ranged->getParameterID());
    return ids;
}
} // namespace znt
