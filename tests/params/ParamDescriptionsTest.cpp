// The parameter description records sent to the page.
#include "Params/ParamDescriptions.h"
#include "LayoutProcessor.h"
#include "Params/Params.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <string>
#include <utility>

namespace
{

// The records of all parameters, by ID.
class Records
{
public:
    // Describes the processor's parameters once and keeps the result, so the references handed out
    // by the lookup stay valid as long as this object lives.
    explicit Records(const juce::AudioProcessor& processor)
        : all(znt::describeParameters(processor))
    {
    }

    const juce::var& operator[](const juce::String& id) const
    {
        // Searches from the start on each lookup, which is fine for a test. It relies on the
        // description being an array, as getArray() returns null for anything else.
        for (const auto& record : *all.getArray())
            if (record["id"].toString() == id)
                return record;
        // Static because the function returns a reference, which must outlive the call. An unknown
        // ID is recorded as a failure and the test carries on with an empty value instead of
        // stopping.
        static const juce::var none;
        ADD_FAILURE() << "no record for " << id;
        return none;
    }

    juce::var all;
};

std::string keysOf(const juce::var& record)
{
    // Properties come out in the order they were added, so comparing this string checks the order
    // of the keys as well as which ones are present. A value that is not an object gives an empty
    // string.
    juce::StringArray keys;
    if (auto* object = record.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add(property.name.toString());
    return keys.joinIntoString(",").toStdString();
}
} // namespace

//==============================================================================
// The unit code of every slider, as the page has always received it (these once followed
// from ID patterns: "_cutoff" Hz, "_drive"/"_level"/"Gain" dB, "_pan"/"_fm"/"_amt"/"seq_step"
// bipct, "_rate" lfoHz, "_phase" deg, the times and the rest pct). Now each comes from the
// value format the parameter is declared with.
TEST(ParameterUnits, EverySliderKeepsItsUnitCode)
{
    // The 18 sliders with names of their own. The loops below add 14 for the two filters, 4 for
    // the LFOs, 16 steps and 8 modulation amounts, 60 in all.
    std::map<juce::String, juce::String> expected{
        {"inGain", "dB"},     {"outGain", "dB"},    {"mix", "pct"},        {"osc_tune", "st"},
        {"osc_level", "pct"}, {"osc_attack", "s"},  {"osc_release", "s"},  {"seq_len", "int"},
        {"seq_glide", "pct"}, {"env_attack", "ms"}, {"env_release", "ms"}, {"env_gain", "dB"},
        {"dist_drive", "dB"}, {"dist_mix", "pct"},  {"fx_time", "ms"},     {"fx_fb", "pct"},
        {"fx_tone", "pct"},   {"fx_mix", "pct"},
    };
    for (const auto* f : {"f1_", "f2_"})
    {
        const std::pair<const char*, const char*> filterUnits[] = {
            {"cutoff", "Hz"}, {"reso", "pct"},  {"drive", "dB"}, {"mix", "pct"},
            {"level", "dB"},  {"pan", "bipct"}, {"fm", "bipct"},
        };
        for (const auto& [suffix, unit] : filterUnits)
            expected[juce::String(f) + suffix] = unit;
    }
    for (const auto* l : {"lfo1_", "lfo2_"})
    {
        expected[juce::String(l) + "rate"] = "lfoHz";
        expected[juce::String(l) + "phase"] = "deg";
    }
    // Step IDs count from 0 to 15, while the modulation slots in the next loop count from 1 to 8.
    for (int step = 0; step < 16; ++step)
        expected["seq_step" + juce::String(step)] = "bipct";
    for (int slot = 1; slot <= 8; ++slot)
        expected["mod" + juce::String(slot) + "_amt"] = "bipct";

    LayoutProcessor processor;
    std::map<juce::String, juce::String> actual;
    const auto records = znt::describeParameters(processor);
    // Combos and toggles carry no unit, so they are left out of the comparison.
    for (const auto& record : *records.getArray())
        if (record["kind"].toString() == "slider")
            actual[record["id"].toString()] = record["unit"].toString();

    // The loop below walks the expected IDs and would not notice an extra slider; the equal size
    // rules that out. It has to be checked first, because actual[id] inserts an empty entry for a
    // missing ID.
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, unit] : expected)
        EXPECT_EQ(actual[id], unit) << id;
}

//==============================================================================
TEST(ParameterDescriptions, OneRecordPerParameterInOrder)
{
    LayoutProcessor processor;
    const auto records = znt::describeParameters(processor);
    ASSERT_TRUE(records.isArray());
    // Fatal, because the loop indexes the records up to this count.
    ASSERT_EQ(records.size(), znt::kNumParameters);

    for (int index = 0; index < znt::kNumParameters; ++index)
    {
        // The record at an index must describe the processor's parameter at the same index. The
        // cast is needed to reach the ID and the range, which the base parameter type does not
        // offer.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
        ASSERT_NE(parameter, nullptr);
        const auto& record = records[index];
        const auto id = parameter->getParameterID();
        SCOPED_TRACE(id.toStdString());

        EXPECT_EQ(record["id"].toString(), id);
        EXPECT_EQ(record["name"].toString(), parameter->getName(64));

        const auto& range = parameter->getNormalisableRange();
        // Exact comparison works because a float converts to double without loss, so the record
        // must hold the very value of the range, not a rounded one.
        EXPECT_EQ(static_cast<double>(record["min"]), static_cast<double>(range.start));
        EXPECT_EQ(static_cast<double>(record["max"]), static_cast<double>(range.end));
        EXPECT_EQ(static_cast<double>(record["skew"]), static_cast<double>(range.skew));

        // Choices only for combos, a unit only for sliders, neither for toggles.
        const auto kind = znt::kindOf(*parameter);
        // The keys shared by all three kinds, in order. A combo adds "choices" and a slider adds
        // "unit" at the end; a toggle has just these.
        const juce::String keys = "id,name,min,max,skew,def,kind";
        if (kind == znt::ParamKind::combo)
        {
            EXPECT_EQ(record["kind"].toString(), "combo");
            EXPECT_EQ(keysOf(record), keys + ",choices");
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
            ASSERT_NE(choice, nullptr);
            ASSERT_TRUE(record["choices"].isArray());
            // Stops here on a different count, so the loop does not index past the end of the
            // record's list.
            ASSERT_EQ(record["choices"].size(), choice->choices.size());
            for (int i = 0; i < choice->choices.size(); ++i)
                EXPECT_EQ(record["choices"][i].toString(), choice->choices[i]);
        }
        else if (kind == znt::ParamKind::toggle)
        {
            EXPECT_EQ(record["kind"].toString(), "toggle");
            EXPECT_EQ(keysOf(record), keys);
        }
        else
        {
            EXPECT_EQ(record["kind"].toString(), "slider");
            EXPECT_EQ(keysOf(record), keys + ",unit");
            // Sliders from the layout must have a value format of their own. The last test covers
            // a parameter without one, which falls back to "pct".
            const auto* format = znt::valueFormatOf(*parameter);
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(record["unit"].toString(), juce::String(std::string(format->unit)));
        }
    }
}

TEST(ParameterDescriptions, DefaultsAndRangesInRealUnits)
{
    LayoutProcessor processor;
    const Records records(processor);
    struct Case
    {
        const char* id;
        const char* key;
        double expected;
    };
    // Defaults are real values, not normalised ones: 1200 is in Hz, 375 in ms and 0.005 in
    // seconds. For a combo the number is the index of the choice, so f1_type starts at 21 of
    // 0..57.
    const Case cases[] = {
        {"f1_type", "def", 21.0},   {"f1_type", "min", 0.0},       {"f1_type", "max", 57.0},
        {"mode", "def", 1.0},       {"f2_cutoff", "def", 3000.0},  {"f1_cutoff", "def", 1200.0},
        {"f1_cutoff", "min", 20.0}, {"f1_cutoff", "max", 20000.0}, {"fx_div", "def", 9.0},
        {"lfo1_sync", "def", 0.0},  {"lfo1_sync", "max", 1.0},     {"seq_len", "def", 16.0},
        {"seq_len", "min", 1.0},    {"seq_len", "max", 16.0},      {"lfo2_rate", "def", 0.25},
        {"fx_time", "def", 375.0},  {"osc_attack", "def", 0.005},  {"env_gain", "def", 12.0},
        {"inGain", "min", -24.0},   {"inGain", "skew", 1.0},
    };
    // The tolerance grows with the value, 0.2 for 20000, because the parameters are floats. The
    // lower bound of 1.0 keeps it at 0.00001 for small values and stops it from going negative for
    // -24.
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(records[c.id][c.key]), c.expected, 1.0e-5 * std::max(1.0, c.expected))
            << c.id << " " << c.key;

    // The skew that puts 640 Hz halfway along 20 Hz to 20 kHz: log(0.5) / log(620 / 19980) =
    // 0.1996. It is compared exactly, as the float widened to double.
    EXPECT_EQ(static_cast<double>(records["f1_cutoff"]["skew"]), static_cast<double>(0.19959503f));
    EXPECT_EQ(static_cast<double>(records["fx_time"]["skew"]), static_cast<double>(0.36482224f));
    EXPECT_EQ(records["f1_cutoff"]["name"].toString(), "Filter 1 Cutoff");
    // IDs count steps from 0 but the displayed names count from 1.
    EXPECT_EQ(records["seq_step0"]["name"].toString(), "Step 1");
}

TEST(ParameterDescriptions, JsonKeepsKeyOrder)
{
    LayoutProcessor processor;
    const Records records(processor);

    // Compares the whole text on one line, so number formatting counts too: a slider's default is
    // written as a fraction, while a toggle's or combo's is the integer 0, although their min and
    // max still print as 0.0 and 1.0.
    EXPECT_EQ(juce::JSON::toString(records["fx_mix"], true),
              R"({"id": "fx_mix", "name": "FX Mix", "min": 0.0, "max": 1.0, "skew": 1.0, "def": 0.25, )"
              R"("kind": "slider", "unit": "pct"})");
    EXPECT_EQ(juce::JSON::toString(records["fx_sync"], true),
              R"({"id": "fx_sync", "name": "FX Sync", "min": 0.0, "max": 1.0, "skew": 1.0, "def": 0, )"
              R"("kind": "toggle"})");
    EXPECT_EQ(juce::JSON::toString(records["dist_pos"], true),
              R"({"id": "dist_pos", "name": "Dist Position", "min": 0.0, "max": 1.0, "skew": 1.0, "def": 0, )"
              R"("kind": "combo", "choices": ["Pre Filter", "Post Filter"]})");
}

// A slider made outside the layout has no value format: it reads as a fraction.
TEST(ParameterDescriptions, NameIsLimitedTo64Characters)
{
    // 100 characters, so the record must end after six full repeats and "abcd".
    const auto longName = juce::String::repeatedString("abcdefghij", 10);
    // Stands alone, outside any processor or layout, which is why it has no value format and its
    // unit comes from the fallback.
    juce::AudioParameterFloat parameter(juce::ParameterID{"long", 1}, longName,
                                        juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f);

    const auto record = znt::describeParameter(parameter);
    EXPECT_EQ(record["name"].toString(), longName.substring(0, 64));
    EXPECT_EQ(record["unit"].toString(), "pct");
}
