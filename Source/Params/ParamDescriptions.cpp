// The parameter description records: what the page and the command-line tool learn of
// each parameter, read from its record in the parameter table.
#include "Params/ParamDescriptions.h"

#include "Params/Params.h"

#include <string>

namespace znt
{
namespace
{
constexpr int kMaxNameLength = 64;

// A slider made outside the layout has no format of its own: it reads as a fraction.
constexpr ValueFormatId kFallbackFormat = ValueFormatId::percent;

// The unit of a slider: its record's format, or the fallback for a slider made outside the
// table.
juce::String unitOf(const ParamRecord* record)
{
    const auto& format = valueFormat(record != nullptr ? record->format : kFallbackFormat);
    return juce::String(std::string(format.unit));
}

const char* kindName(ParamKind kind)
{
    switch (kind)
    {
    case ParamKind::combo:
        return "combo";
    case ParamKind::toggle:
        return "toggle";
    case ParamKind::slider:
        break;
    }
    return "slider";
}

juce::var choiceNames(const juce::StringArray& names)
{
    juce::Array<juce::var> array;
    for (const auto& name : names)
        array.add(name);
    return array;
}

juce::var choiceNames(const ChoiceList& list)
{
    juce::Array<juce::var> array;
    for (int i = 0; i < list.count; ++i)
        array.add(juce::String(std::string(list.name(i))));
    return array;
}
} // namespace

juce::var describeParameter(const juce::RangedAudioParameter& parameter)
{
    // The kind, choices and unit come from the parameter's record; the range and the
    // default from the parameter, whose default is the variant's.
    const auto* tableRecord = findParam(parameter.getParameterID());
    const auto& range = parameter.getNormalisableRange();
    const auto kind = tableRecord != nullptr ? tableRecord->kind() : kindOf(parameter);
    const float defaultValue = parameter.convertFrom0to1(parameter.getDefaultValue());

    auto* record = new juce::DynamicObject();
    record->setProperty("id", parameter.getParameterID());
    record->setProperty("name", parameter.getName(kMaxNameLength));
    record->setProperty("min", static_cast<double>(range.start));
    record->setProperty("max", static_cast<double>(range.end));
    record->setProperty("skew", static_cast<double>(range.skew));

    // A choice's default is its index and a switch's is 0 or 1: both go out as integers.
    if (kind == ParamKind::slider)
        record->setProperty("def", static_cast<double>(defaultValue));
    else
        record->setProperty("def", juce::roundToInt(defaultValue));

    record->setProperty("kind", kindName(kind));

    if (tableRecord != nullptr && kind == ParamKind::combo)
        record->setProperty("choices", choiceNames(tableRecord->choices));
    else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        record->setProperty("choices", choiceNames(choice->choices));
    else if (kind == ParamKind::slider)
        record->setProperty("unit", unitOf(tableRecord));

    return juce::var(record);
}

juce::var describeParameters(const juce::AudioProcessor& processor)
{
    juce::Array<juce::var> records;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            records.add(describeParameter(*ranged));
    return records;
}
} // namespace znt
