// The parameter table against itself (unique IDs, defaults inside their ranges), against the
// layout built from it (both variants), and the binding's block values against its records.
#include "Params/ParamTable.h"
#include "LayoutProcessor.h"
#include "Params/ParamBinding.h"
#include "Params/Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
using znt::BlockValues;
using znt::kParams;
using znt::ParamKind;
using znt::ParamRecord;
using znt::ParamType;

constexpr bool kVariants[] = {false, true};

std::string idOf(const ParamRecord& record)
{
    return std::string(record.id.view());
}

// Every field of the block values, in a fixed order, so two of them compare field by field
// and a difference names its position.
std::vector<float> fieldsOf(const BlockValues& v)
{
    std::vector<float> f{static_cast<float>(v.mode), static_cast<float>(v.routing), v.inGainDb, v.outGainDb,
                         v.mix};
    for (const auto& s : v.filter)
        f.insert(f.end(), {static_cast<float>(s.type), s.cutoffHz, s.resonance, s.driveDb, s.mix, s.levelDb,
                           s.pan, s.fm});
    f.insert(f.end(), {static_cast<float>(v.oscType), v.oscTuneSemitones, v.oscLevel, v.oscAttackSeconds,
                       v.oscReleaseSeconds});
    for (const auto& l : v.lfo)
        f.insert(f.end(), {static_cast<float>(l.shape), l.rateHz, l.synced ? 1.0f : 0.0f,
                           static_cast<float>(l.division), l.stereoPhaseDeg});
    f.insert(f.end(), v.seqSteps.begin(), v.seqSteps.end());
    f.insert(f.end(), {static_cast<float>(v.seqLength), static_cast<float>(v.seqDivision), v.seqGlide,
                       v.envAttackMs, v.envReleaseMs, v.envGainDb});
    for (std::size_t k = 0; k < v.modSource.size(); ++k)
        f.insert(f.end(), {static_cast<float>(v.modSource[k]), static_cast<float>(v.modDestination[k]),
                           v.modAmount[k]});
    f.insert(f.end(), {static_cast<float>(v.distType), static_cast<float>(v.distPosition), v.distDriveDb,
                       v.distMix, static_cast<float>(v.fxType), v.fxTimeMs, v.fxSynced ? 1.0f : 0.0f,
                       static_cast<float>(v.fxDivision), v.fxFeedback, v.fxTone, v.fxMix});
    return f;
}

// The tree keeps a value as its 0..1 position and gives back the position's value, which
// for a skewed range can differ from the record's value in the last bits.
void expectSameValues(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0e-5f * std::max(1.0f, std::abs(expected[i]))) << "field " << i;
}

bool onGrid(float value, const znt::ParamRange& range)
{
    if (range.interval <= 0.0f)
        return true;
    const float steps = (value - range.start) / range.interval;
    return std::abs(steps - std::round(steps)) < 1.0e-3f;
}

juce::RangedAudioParameter& parameterAt(juce::AudioProcessor& processor, std::size_t index)
{
    auto* parameter =
        dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[static_cast<int>(index)]);
    jassert(parameter != nullptr);
    return *parameter;
}

// A value of the record's range other than its default: the end, or the start when the
// default is the end.
float otherThanDefault(const ParamRecord& record)
{
    return record.defaultValue == record.range.end ? record.range.start : record.range.end;
}
} // namespace

//==============================================================================
TEST(ParamTable, IdsAndNamesAreUniqueAndEveryRecordIsComplete)
{
    std::set<std::string> ids, names;
    for (const auto& record : kParams)
    {
        SCOPED_TRACE(idOf(record));
        EXPECT_FALSE(record.id.view().empty());
        EXPECT_FALSE(record.name.view().empty());
        EXPECT_TRUE(ids.insert(idOf(record)).second) << "ID twice";
        EXPECT_TRUE(names.insert(std::string(record.name.view())).second) << "name twice";
        EXPECT_NE(record.apply, nullptr);
        EXPECT_LT(record.range.start, record.range.end);
        if (record.range.skewed)
        {
            EXPECT_GT(record.range.centre, record.range.start);
            EXPECT_LT(record.range.centre, record.range.end);
        }
        // Choices name each index of their range, and only choices have a list.
        EXPECT_EQ(record.type == ParamType::choice, record.choices.count > 0);
        if (record.type == ParamType::choice)
        {
            EXPECT_EQ(record.range.end, static_cast<float>(record.choices.count - 1));
            for (int i = 0; i < record.choices.count; ++i)
                EXPECT_FALSE(record.choices.name(i).empty()) << "choice " << i;
        }
    }
}

TEST(ParamTable, DefaultsOfBothVariantsLieInTheirRangesOnTheirGrid)
{
    for (const bool effect : kVariants)
        for (const auto& record : kParams)
        {
            SCOPED_TRACE(idOf(record) + (effect ? " (effect)" : " (synth)"));
            const float value = record.defaultFor(effect);
            EXPECT_GE(value, record.range.start);
            EXPECT_LE(value, record.range.end);
            EXPECT_TRUE(onGrid(value, record.range)) << value;
        }
}

TEST(ParamTable, ConstantsReadTheTable)
{
    EXPECT_EQ(znt::kNumParameters, static_cast<int>(kParams.size()));
    EXPECT_EQ(&znt::param("fx_time"), &kParams[static_cast<std::size_t>(znt::paramIndex("fx_time"))]);
    EXPECT_EQ(znt::param("fx_time").id.view(), "fx_time");
    EXPECT_EQ(znt::findParam("f2_cutoff"), &znt::param("f2_cutoff"));
    EXPECT_EQ(znt::findParam("f3_cutoff"), nullptr);
    EXPECT_EQ(znt::findParam(""), nullptr);
}

//==============================================================================
// The layout is the table, record for record, in each variant: IDs, names, order, kinds,
// stored types, ranges, defaults, choice lists and value formats.
TEST(ParamTable, LayoutOfEachVariantIsTheTable)
{
    for (const bool effect : kVariants)
    {
        LayoutProcessor processor(effect);
        ASSERT_EQ(processor.getParameters().size(), znt::kNumParameters);

        for (std::size_t i = 0; i < kParams.size(); ++i)
        {
            const auto& record = kParams[i];
            SCOPED_TRACE(idOf(record) + (effect ? " (effect)" : " (synth)"));
            auto& parameter = parameterAt(processor, i);

            EXPECT_EQ(parameter.getParameterID(), znt::toString(record.id));
            EXPECT_EQ(parameter.getName(1000), znt::toString(record.name));
            EXPECT_EQ(znt::kindOf(parameter), record.kind());

            const bool isChoice = dynamic_cast<juce::AudioParameterChoice*>(&parameter) != nullptr;
            const bool isSwitch = dynamic_cast<juce::AudioParameterBool*>(&parameter) != nullptr;
            const bool isInt = dynamic_cast<juce::AudioParameterInt*>(&parameter) != nullptr;
            EXPECT_EQ(isChoice, record.type == ParamType::choice);
            EXPECT_EQ(isSwitch, record.type == ParamType::toggle);
            EXPECT_EQ(isInt, record.type == ParamType::integer);

            const auto& range = parameter.getNormalisableRange();
            EXPECT_EQ(range.start, record.range.start);
            EXPECT_EQ(range.end, record.range.end);
            if (record.range.skewed)
                EXPECT_NEAR(range.convertFrom0to1(0.5f), record.range.centre, record.range.centre * 1.0e-5f);
            else
                EXPECT_EQ(range.skew, 1.0f);
            if (record.type == ParamType::real)
                EXPECT_EQ(range.interval, record.range.interval);

            const float defaultValue = parameter.convertFrom0to1(parameter.getDefaultValue());
            const float expected = record.defaultFor(effect);
            EXPECT_NEAR(defaultValue, expected, 1.0e-5f * std::max(1.0f, std::abs(expected)));

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter))
            {
                ASSERT_EQ(choice->choices.size(), record.choices.count);
                for (int c = 0; c < record.choices.count; ++c)
                    EXPECT_EQ(choice->choices[c].toStdString(), std::string(record.choices.name(c)));
            }

            const auto* format = znt::valueFormatOf(parameter);
            if (record.kind() == ParamKind::slider)
                EXPECT_EQ(format, &znt::valueFormat(record.format));
            else
                EXPECT_EQ(format, nullptr);
        }
    }
}

//==============================================================================
// A tree at its defaults reads as the table's default block values, in each variant.
TEST(ParamBinding, DefaultsReadAsTheTablesDefaultBlockValues)
{
    for (const bool effect : kVariants)
    {
        SCOPED_TRACE(effect ? "effect" : "synth");
        LayoutProcessor processor(effect);
        znt::ParamBinding binding;
        binding.bind(processor.state);
        expectSameValues(fieldsOf(binding.read()), fieldsOf(znt::defaultBlockValues(effect)));
    }
    EXPECT_NE(fieldsOf(znt::defaultBlockValues(false)), fieldsOf(znt::defaultBlockValues(true)));
}

// Each parameter moved on its own lands in its own field and nowhere else: what the
// binding reads equals the defaults with that one record applied, and differs from what it
// read at the defaults (a record writing another's field, or none, fails one of the two).
TEST(ParamBinding, EachParameterLandsInItsOwnField)
{
    LayoutProcessor processor;
    znt::ParamBinding binding;
    binding.bind(processor.state);
    const auto atDefaults = fieldsOf(binding.read());

    for (std::size_t i = 0; i < kParams.size(); ++i)
    {
        const auto& record = kParams[i];
        SCOPED_TRACE(idOf(record));
        auto& parameter = parameterAt(processor, i);
        const float value = otherThanDefault(record);

        parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
        auto expected = znt::defaultBlockValues();
        record.apply(expected, record.instance, value);
        const auto read = fieldsOf(binding.read());
        expectSameValues(read, fieldsOf(expected));
        EXPECT_NE(read, atDefaults);

        parameter.setValueNotifyingHost(parameter.getDefaultValue());
    }
    EXPECT_EQ(fieldsOf(binding.read()), atDefaults);
}
