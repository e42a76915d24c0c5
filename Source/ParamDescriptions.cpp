/*
 * Describes a processor's parameters as an array of property records. describeParameters walks the
 * processor's list and has describeParameter build one record each, with the range, default and
 * kind. Sliders also get a unit, which is not stored on the parameter but derived from the
 * spelling of its ID, so renaming an ID can change its unit. No state is kept between calls.
 */
#include "ParamDescriptions.h"

#include "Params.h"

namespace znt
{
namespace
{
constexpr int kMaxNameLength = 64;

enum class Match
{
    is,
    startsWith,
    endsWith
};

struct UnitRule
{
    Match match;
    const char* pattern;
    const char* unit;
};

// Checked in order; the first rule that matches decides.
constexpr UnitRule kUnitRules[] = {
    {Match::endsWith, "_cutoff", "Hz"}, {Match::is, "osc_level", "pct"},
    {Match::endsWith, "_drive", "dB"},  {Match::endsWith, "_level", "dB"},
    {Match::endsWith, "Gain", "dB"},    {Match::is, "env_gain", "dB"},
    {Match::endsWith, "_pan", "bipct"}, {Match::endsWith, "_fm", "bipct"},
    {Match::endsWith, "_amt", "bipct"}, {Match::startsWith, "seq_step", "bipct"},
    {Match::is, "osc_tune", "st"},      {Match::is, "osc_attack", "s"},
    {Match::is, "osc_release", "s"},    {Match::endsWith, "_rate", "lfoHz"},
    {Match::endsWith, "_phase", "deg"}, {Match::is, "seq_len", "int"},
    {Match::is, "env_attack", "ms"},    {Match::is, "env_release", "ms"},
    {Match::is, "fx_time", "ms"},
};

constexpr const char* kFallbackUnit = "pct";

// Comparisons are case-sensitive: "env_gain" does not end with "Gain", so it needs its own rule.
bool matches(const UnitRule& rule, const juce::String& id)
{
    switch (rule.match)
    {
    case Match::is:
        return id == rule.pattern;
    case Match::startsWith:
        return id.startsWith(rule.pattern);
    case Match::endsWith:
        return id.endsWith(rule.pattern);
    }
    // Reached only by a value outside the enum, since the switch returns for all three
    // enumerators.
    return false;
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
} // namespace

// Rule order matters: "osc_level" meets its exact rule before the "_level" suffix and gives "pct",
// while "sub_level" gives "dB". An ID that no rule matches gets kFallbackUnit.
juce::String unitForId(const juce::String& id)
{
    for (const auto& rule : kUnitRules)
        if (matches(rule, id))
            return rule.unit;
    return kFallbackUnit;
}

juce::var describeParameter(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto kind = kindOf(parameter);
    // getDefaultValue is normalised (0..1); converting it puts the default on the same scale as
    // min and max. On a linear 0 to 10 range, 0.5 becomes 5.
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

    // Toggles get neither choices nor a unit.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        record->setProperty("choices", choiceNames(choice->choices));
    else if (kind == ParamKind::slider)
        record->setProperty("unit", unitForId(parameter.getParameterID()));

    // The var takes shared ownership of the reference-counted record; a return before this point
    // would leak it.
    return juce::var(record);
}

juce::var describeParameters(const juce::AudioProcessor& processor)
{
    juce::Array<juce::var> records;
    // Parameters that are not ranged are skipped, so a record's position can differ from the
    // processor's parameter index; match records by id.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            records.add(describeParameter(*ranged));
    return records;
}
} // namespace znt
