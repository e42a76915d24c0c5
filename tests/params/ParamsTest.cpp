// The parameter layout: host order, IDs, names, kinds, ranges, defaults, choice lists,
// value formats and value texts.
#include "Params/Params.h"
#include "LayoutProcessor.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <vector>

namespace
{

using TextStyle = juce::String (*)(float);
using F = znt::ValueFormatId;

// Kept separate from znt::ParamKind, because integer and floating parameters share the slider kind
// but are built from different JUCE classes. hasType tells the classes apart, and kindOfType folds
// these values down to the kinds.
enum class Type
{
    floating,
    choice,
    toggle,
    integer
};

// One expected parameter in real units, not 0..1 positions. It is an aggregate filled by position
// in braces, so the order of the fields matters to the helpers below and to the "seq_len" row,
// which is written out directly. The last two fields have defaults so that rows without a choice
// list or value format can leave them out.
struct Row
{
    juce::String id;
    juce::String name;
    Type type;
    float start;
    float end;
    // Zero means a continuous range without steps. Choices, switches and integers use 1.
    float interval;
    // 1 is a linear range. Below 1, the low end of the range takes up more of the travel.
    float skew;
    // In the parameter's own unit: an index for a choice, 0 or 1 for a switch. The "mode" row has
    // 1, the second entry of its list, "Synth".
    float def;
    // Not owned. It points at one of the shared lists that the znt::choices functions return by
    // reference, which must outlive the row. Null for everything but choices.
    const juce::StringArray* choices = nullptr;
    // Set for floating and integer rows only. The layout test expects a parameter to have a value
    // format exactly when this has a value.
    std::optional<F> format = std::nullopt;
};

// The skews that put the stated centre at mid-travel.
constexpr float kCutoffSkew = 0.19959503f;     // 640 Hz
// The skew follows from JUCE's rule ln(0.5) / ln((centre - start) / (end - start)). For this range
// of 0.001 to 5 s, (0.2 - 0.001) / (5 - 0.001) is about 0.0398 and the result about 0.215. The
// layout test compares skews with exact equality, so a changed range or centre needs a constant
// recomputed to full float precision.
constexpr float kOscAttackSkew = 0.21501681f;  // 0.2 s
constexpr float kOscReleaseSkew = 0.23064294f; // 0.5 s
constexpr float kLfoRateSkew = 0.23101096f;    // 2 Hz
// Equal to the oscillator release skew because only proportions count: 0.1 to 200 with its centre
// at 10 is 0.005 to 10 with its centre at 0.5, all multiplied by 20.
constexpr float kEnvAttackSkew = 0.23064294f;  // 10 ms
constexpr float kEnvReleaseSkew = 0.29807654f; // 200 ms
// For 1 to 2000 ms, (300 - 1) / (2000 - 1) is about 0.1496, which gives a skew of about 0.365.
constexpr float kFxTimeSkew = 0.36482224f;     // 300 ms

// Start, end and default are in the unit the format shows, except that percentages are held as
// fractions: 0.3 stands for 30%.
Row floatRow(const juce::String& id, const juce::String& name, float start, float end, float interval,
             float skew, float def, F format)
{
    return {id, name, Type::floating, start, end, interval, skew, def, nullptr, format};
}

// The row keeps the address of the list, so pass only a list that lives on, never a temporary. The
// range runs over the indices in steps of 1: the four routings give 0 to 3, and the 58 filter
// types give 0 to 57.
Row choiceRow(const juce::String& id, const juce::String& name, const juce::StringArray& list, int def)
{
    return {id,
            name,
            Type::choice,
            0.0f,
            static_cast<float>(list.size() - 1),
            1.0f,
            1.0f,
            static_cast<float>(def),
            &list};
}

// Switches start off in every row, so there is no default to pass. The choice list and the format
// stay at their empty defaults.
Row toggleRow(const juce::String& id, const juce::String& name)
{
    return {id, name, Type::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
}

// The whole layout in host order, written independently of the code that builds it.
std::vector<Row> expectedRows()
{
    namespace c = znt::choices;
    using t = F;
    // Rows are pushed in host order and matched to the layout by position alone, so a row inserted
    // here shifts the expected index of each one after it.
    std::vector<Row> rows;

    // The defaults are those of the synth variant, which a default-constructed LayoutProcessor is
    // expected to have: "mode" at index 1, and further down "osc_level" at 0.8.
    rows.push_back(choiceRow("mode", "Mode", c::modes(), 1));
    rows.push_back(choiceRow("routing", "Routing", c::routings(), 0));
    rows.push_back(floatRow("inGain", "Input", -24, 24, 0.01f, 1, 0, t::decibel));
    rows.push_back(floatRow("outGain", "Output", -24, 24, 0.01f, 1, 0, t::decibel));
    rows.push_back(floatRow("mix", "Master Mix", 0, 1, 0, 1, 1, t::percent));

    // Per-filter defaults, read with n - 1 because the IDs count from 1. Index 21 is "Moog LP
    // 24dB" and index 0 is "Bypass", so the second filter starts without effect on its type while
    // still having its own cutoff of 3000 Hz.
    const int filterTypes[] = {21, 0};
    const float cutoffs[] = {1200, 3000};
    for (int n = 1; n <= 2; ++n)
    {
        const auto f = "f" + juce::String(n) + "_";
        const auto name = "Filter " + juce::String(n) + " ";
        rows.push_back(choiceRow(f + "type", name + "Type", c::filterTypes(), filterTypes[n - 1]));
        rows.push_back(
            floatRow(f + "cutoff", name + "Cutoff", 20, 20000, 0, kCutoffSkew, cutoffs[n - 1], t::frequency));
        rows.push_back(floatRow(f + "reso", name + "Resonance", 0, 1, 0, 1, 0.3f, t::percent));
        rows.push_back(floatRow(f + "drive", name + "Drive", 0, 36, 0.01f, 1, 0, t::decibel));
        rows.push_back(floatRow(f + "mix", name + "Mix", 0, 1, 0, 1, 1, t::percent));
        rows.push_back(floatRow(f + "level", name + "Level", -36, 12, 0.01f, 1, 0, t::decibel));
        rows.push_back(floatRow(f + "pan", name + "Pan", -1, 1, 0, 1, 0, t::signedPercent));
        rows.push_back(floatRow(f + "fm", name + "FM", -1, 1, 0, 1, 0, t::signedPercent));
    }

    rows.push_back(choiceRow("osc_type", "Osc Type", c::oscillatorTypes(), 2));
    rows.push_back(floatRow("osc_tune", "Osc Tune", -48, 48, 0.01f, 1, 0, t::semitones));
    rows.push_back(floatRow("osc_level", "Osc Level", 0, 1, 0, 1, 0.8f, t::percent));
    rows.push_back(floatRow("osc_attack", "Osc Attack", 0.001f, 5, 0, kOscAttackSkew, 0.005f, t::seconds));
    rows.push_back(floatRow("osc_release", "Osc Release", 0.005f, 10, 0, kOscReleaseSkew, 0.3f, t::seconds));

    // The two LFOs differ in their default rate only. Their shared default division, index 7, is
    // "1/4".
    const float lfoRates[] = {1, 0.25f};
    for (int n = 1; n <= 2; ++n)
    {
        const auto l = "lfo" + juce::String(n) + "_";
        const auto name = "LFO " + juce::String(n) + " ";
        rows.push_back(choiceRow(l + "shape", name + "Shape", c::lfoShapes(), 0));
        rows.push_back(
            floatRow(l + "rate", name + "Rate", 0.01f, 40, 0, kLfoRateSkew, lfoRates[n - 1], t::lfoRate));
        rows.push_back(toggleRow(l + "sync", name + "Sync"));
        rows.push_back(choiceRow(l + "div", name + "Division", c::divisions(), 7));
        rows.push_back(floatRow(l + "phase", name + "Stereo Phase", 0, 180, 0.1f, 1, 0, t::degrees));
    }

    // The ID counts from 0 and the name from 1, so "seq_step0" is shown as "Step 1" and
    // "seq_step15" as "Step 16".
    for (int step = 0; step < 16; ++step)
        rows.push_back(floatRow("seq_step" + juce::String(step), "Step " + juce::String(step + 1), -1, 1, 0,
                                1, 0, t::signedPercent));
    // The single integer row. It is written out because floatRow would mark it as floating; with
    // an interval of 1 it takes the whole numbers from 1 to 16.
    rows.push_back({"seq_len", "Seq Length", Type::integer, 1, 16, 1, 1, 16, nullptr, F::integer});
    rows.push_back(choiceRow("seq_div", "Seq Division", c::divisions(), 13));
    rows.push_back(floatRow("seq_glide", "Seq Glide", 0, 1, 0, 1, 0, t::percent));

    rows.push_back(floatRow("env_attack", "Env Attack", 0.1f, 200, 0, kEnvAttackSkew, 5, t::milliseconds));
    rows.push_back(floatRow("env_release", "Env Release", 5, 2000, 0, kEnvReleaseSkew, 150, t::milliseconds));
    rows.push_back(floatRow("env_gain", "Env Sensitivity", 0, 36, 0.01f, 1, 12, t::decibel));

    // Slots are interleaved: source, destination and amount of one slot come before the next
    // slot's source. Index 0 is "None" in both lists, so each slot starts unconnected.
    for (int n = 1; n <= 8; ++n)
    {
        const auto m = "mod" + juce::String(n) + "_";
        const auto name = "Mod " + juce::String(n) + " ";
        rows.push_back(choiceRow(m + "src", name + "Source", c::modSources(), 0));
        rows.push_back(choiceRow(m + "dst", name + "Destination", c::modDestinations(), 0));
        rows.push_back(floatRow(m + "amt", name + "Amount", -1, 1, 0, 1, 0, t::signedPercent));
    }

    rows.push_back(choiceRow("dist_type", "Dist Type", c::distortionTypes(), 0));
    rows.push_back(choiceRow("dist_pos", "Dist Position", c::distortionPositions(), 0));
    rows.push_back(floatRow("dist_drive", "Dist Drive", 0, 36, 0.01f, 1, 6, t::decibel));
    rows.push_back(floatRow("dist_mix", "Dist Mix", 0, 1, 0, 1, 1, t::percent));

    rows.push_back(choiceRow("fx_type", "FX Type", c::fxTypes(), 0));
    rows.push_back(floatRow("fx_time", "FX Time", 1, 2000, 0, kFxTimeSkew, 375, t::milliseconds));
    rows.push_back(toggleRow("fx_sync", "FX Sync"));
    rows.push_back(choiceRow("fx_div", "FX Division", c::divisions(), 9));
    rows.push_back(floatRow("fx_fb", "FX Feedback", 0, 1, 0, 1, 0.4f, t::percent));
    rows.push_back(floatRow("fx_tone", "FX Tone", 0, 1, 0, 1, 0.6f, t::percent));
    rows.push_back(floatRow("fx_mix", "FX Mix", 0, 1, 0, 1, 0.25f, t::percent));
    return rows;
}

bool hasType(const juce::AudioProcessorParameter& parameter, Type type)
{
    // The JUCE parameter classes tested here are siblings, none derived from another, so at most
    // one of these casts succeeds for a given parameter.
    switch (type)
    {
    case Type::floating:
        return dynamic_cast<const juce::AudioParameterFloat*>(&parameter) != nullptr;
    case Type::choice:
        return dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr;
    case Type::toggle:
        return dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr;
    case Type::integer:
        return dynamic_cast<const juce::AudioParameterInt*>(&parameter) != nullptr;
    }
    // Reached only by a value outside the enumerators, which then fails the check that called it.
    return false;
}

znt::ParamKind kindOfType(Type type)
{
    switch (type)
    {
    case Type::choice:
        return znt::ParamKind::combo;
    case Type::toggle:
        return znt::ParamKind::toggle;
    case Type::floating:
    // Integers share the slider kind with floating parameters, which is why "seq_len" is expected
    // among the slider IDs.
    case Type::integer:
        break;
    }
    return znt::ParamKind::slider;
}

// JUCE reports a default as a 0..1 position, so it has to go back through the range before it can
// be compared with a row. A skewed range can lose the last bits on the way, hence the tolerance
// where this is used.
float realDefault(const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}

// The text a parameter shows for a real value.
juce::String textAt(const juce::RangedAudioParameter& parameter, float value)
{
    // The value is in real units and is first turned into a position, so a value off the range's
    // grid is shown as the one the parameter would hold. The length argument of 0 is meant to
    // leave the text uncut; the expected texts are complete ones.
    return parameter.getText(parameter.convertTo0to1(value), 0);
}

std::string joined(const juce::StringArray& texts)
{
    // Comparing one string checks the count, order and spelling of a list at once, and a failure
    // prints both lists whole. The separator does not occur in the expected texts, so two
    // different lists cannot join to the same string by accident.
    return texts.joinIntoString("|").toStdString();
}

juce::StringArray toStringArray(std::initializer_list<const char*> texts)
{
    juce::StringArray array;
    for (auto* text : texts)
        array.add(text);
    return array;
}
} // namespace

//==============================================================================
TEST(ParameterLayout, MatchesTheTableInHostOrder)
{
    LayoutProcessor processor;
    const auto rows = expectedRows();
    const auto& parameters = processor.getParameters();

    // Both sizes must be right before the loop, which indexes both lists up to kNumParameters;
    // ASSERT leaves the test where EXPECT would run on past the end. The rows add up to 93: 5
    // global, 16 filter, 5 oscillator, 10 LFO, 19 sequencer, 3 envelope, 24 modulation, 4
    // distortion and 7 effect.
    ASSERT_EQ(rows.size(), static_cast<size_t>(znt::kNumParameters));
    ASSERT_EQ(parameters.size(), znt::kNumParameters);

    for (int index = 0; index < znt::kNumParameters; ++index)
    {
        const auto& row = rows[static_cast<size_t>(index)];
        SCOPED_TRACE("index " + std::to_string(index) + " " + row.id.toStdString());

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        // Must stay an ASSERT, since the lines below dereference the pointer.
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(1000), row.name);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_TRUE(hasType(*parameter, row.type));
        // The value texts carry their own units, as in "+6.0 dB", so a label would make a host
        // that appends it show the unit twice.
        EXPECT_EQ(parameter->getLabel(), juce::String());

        const auto& range = parameter->getNormalisableRange();
        // Start, end, interval and skew are compared exactly, as they should be the same float
        // constants on both sides. Only the default below needs a tolerance.
        EXPECT_EQ(range.start, row.start);
        EXPECT_EQ(range.end, row.end);
        EXPECT_EQ(range.interval, row.interval);
        EXPECT_EQ(range.skew, row.skew);
        EXPECT_FALSE(range.symmetricSkew);
        // The tolerance is relative, but never smaller than 1e-5: for the 375 ms default it is
        // 0.00375, and for a default of 0.3 it is 0.00001.
        EXPECT_NEAR(realDefault(*parameter), row.def, 1.0e-5f * std::max(1.0f, std::abs(row.def)));

        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
        // A parameter of the wrong class has already failed the hasType check above, which does
        // not stop the loop, so the cast may have given null here.
        if (row.choices != nullptr && choice != nullptr)
        {
            EXPECT_EQ(joined(choice->choices), joined(*row.choices));
        }

        // Each slider carries its row's value format and shows its texts across the range;
        // choices and switches have none.
        const auto* format = znt::valueFormatOf(*parameter);
        // ASSERT, because the block below calls through the format pointer whenever the row has a
        // format.
        ASSERT_EQ(format != nullptr, row.format.has_value());
        if (row.format)
        {
            EXPECT_EQ(format, &znt::valueFormat(*row.format));
            for (const float value : {row.start, row.def, row.end})
            {
                // The value makes the same trip through the 0..1 position as in textAt. Formatting
                // the raw row value instead could differ in the last bits, and so in the shown
                // digit when it sits on a rounding edge.
                const float shown = parameter->convertFrom0to1(parameter->convertTo0to1(value));
                EXPECT_EQ(textAt(*parameter, value), format->text(shown)) << "at " << value;
            }
        }
    }
}

// The effect variant's layout starts "mode" at "Effect" and its oscillator silent; nothing
// else differs.
TEST(ParameterLayout, EffectVariantChangesOnlyTheModeAndOscLevelDefaults)
{
    LayoutProcessor plain(false);
    // The argument selects the effect variant.
    LayoutProcessor other(true);
    ASSERT_EQ(plain.getParameters().size(), other.getParameters().size());

    for (int index = 0; index < plain.getParameters().size(); ++index)
    {
        auto* a = dynamic_cast<juce::RangedAudioParameter*>(plain.getParameters()[index]);
        auto* b = dynamic_cast<juce::RangedAudioParameter*>(other.getParameters()[index]);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(a->getParameterID(), b->getParameterID());
        // IDs, skews and defaults are compared here, position by position. The start and end of
        // both variants' ranges are checked by LayoutOfEachVariantIsTheTable.
        EXPECT_EQ(a->getNormalisableRange().skew, b->getNormalisableRange().skew);
        if (a->getParameterID() == "mode")
        {
            // "Effect" is index 0 and "Synth" index 1 of a list of two, so the positions 0 and 1
            // are also the indices.
            EXPECT_EQ(a->getText(a->getDefaultValue(), 64), "Synth");
            EXPECT_EQ(b->getText(b->getDefaultValue(), 64), "Effect");
        }
        else if (a->getParameterID() == "osc_level")
        {
            // Exact equality holds because this range is a linear 0 to 1, where position and value
            // are the same number.
            EXPECT_EQ(a->convertFrom0to1(a->getDefaultValue()), 0.8f);
            EXPECT_EQ(b->convertFrom0to1(b->getDefaultValue()), 0.0f);
        }
        else
        {
            EXPECT_EQ(a->getDefaultValue(), b->getDefaultValue()) << a->getParameterID();
        }
    }
}

// Pins a few positions as plain numbers, so an insertion or removal in front of them fails here
// even if the parameter table and expectedRows were changed together.
TEST(ParameterLayout, LandmarksOfHostOrder)
{
    LayoutProcessor processor;
    const auto& parameters = processor.getParameters();
    // 36 parameters come before the first step: 5 global, 2 x 8 filter, 5 oscillator and 2 x 5
    // LFO. The 16 steps end at 51, six sequencer and envelope parameters follow at 52 to 57, and
    // the 24 modulation parameters end at 81.
    auto* step0 = dynamic_cast<juce::RangedAudioParameter*>(parameters[36]);
    auto* step15 = dynamic_cast<juce::RangedAudioParameter*>(parameters[51]);
    auto* lastModAmount = dynamic_cast<juce::RangedAudioParameter*>(parameters[81]);
    ASSERT_TRUE(step0 != nullptr && step15 != nullptr && lastModAmount != nullptr);

    EXPECT_EQ(step0->getParameterID(), "seq_step0");
    EXPECT_EQ(step0->getName(64), "Step 1");
    EXPECT_EQ(step15->getParameterID(), "seq_step15");
    EXPECT_EQ(step15->getName(64), "Step 16");
    EXPECT_EQ(lastModAmount->getParameterID(), "mod8_amt");
}

// Reads the current value of a fresh processor, which is its default, and so also checks that the
// defaults come out in the right text form: 1200 Hz as "1.20 kHz", and 0.25 Hz with the three
// decimals used below 1 Hz.
TEST(ParameterLayout, FiltersAndLfosDifferOnlyInDefaults)
{
    LayoutProcessor processor;
    EXPECT_EQ(processor.parameter("f1_type").getCurrentValueAsText(), "Moog LP 24dB");
    EXPECT_EQ(processor.parameter("f2_type").getCurrentValueAsText(), "Bypass");
    EXPECT_EQ(processor.parameter("f1_cutoff").getCurrentValueAsText(), "1.20 kHz");
    EXPECT_EQ(processor.parameter("f2_cutoff").getCurrentValueAsText(), "3.00 kHz");
    EXPECT_EQ(processor.parameter("lfo1_rate").getCurrentValueAsText(), "1.00 Hz");
    EXPECT_EQ(processor.parameter("lfo2_rate").getCurrentValueAsText(), "0.250 Hz");
}

//==============================================================================
TEST(ParameterIds, GroupedIdsFromZeroBasedIndices)
{
    // The ID functions take indices from 0. Filter, LFO and modulation IDs add 1, so mod(7, "dst")
    // gives "mod8_dst", while step IDs use the index as it is, so step(15) gives "seq_step15".
    struct Case
    {
        juce::String actual;
        const char* expected;
    };
    const Case cases[] = {
        {znt::id::filter(0, "cutoff"), "f1_cutoff"}, {znt::id::filter(1, "fm"), "f2_fm"},
        {znt::id::lfo(0, "sync"), "lfo1_sync"},      {znt::id::lfo(1, "rate"), "lfo2_rate"},
        {znt::id::mod(0, "src"), "mod1_src"},        {znt::id::mod(2, "amt"), "mod3_amt"},
        {znt::id::mod(7, "dst"), "mod8_dst"},        {znt::id::step(0), "seq_step0"},
        {znt::id::step(15), "seq_step15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Ties the ID functions to the real layout: getParameter returns null for an ID it does not know,
// so a misspelt suffix or a group count larger than the layout's fails here.
TEST(ParameterIds, EveryGroupedIdExistsInTheLayout)
{
    LayoutProcessor processor;
    const char* filterSuffixes[] = {"type", "cutoff", "reso", "drive", "mix", "level", "pan", "fm"};
    const char* lfoSuffixes[] = {"shape", "rate", "sync", "div", "phase"};
    const char* modSuffixes[] = {"src", "dst", "amt"};

    for (int i = 0; i < znt::kNumFilters; ++i)
        for (auto* suffix : filterSuffixes)
            EXPECT_NE(processor.state.getParameter(znt::id::filter(i, suffix)), nullptr);
    for (int i = 0; i < znt::kNumLfos; ++i)
        for (auto* suffix : lfoSuffixes)
            EXPECT_NE(processor.state.getParameter(znt::id::lfo(i, suffix)), nullptr);
    for (int i = 0; i < znt::kNumModSlots; ++i)
        for (auto* suffix : modSuffixes)
            EXPECT_NE(processor.state.getParameter(znt::id::mod(i, suffix)), nullptr);
}

//==============================================================================
TEST(ChoiceLists, ExactTextsInIndexOrder)
{
    namespace lists = znt::choices;
    // The list is held as a function and not as its result, so that the test can call it twice and
    // compare the addresses.
    struct Case
    {
        const char* name;
        const juce::StringArray& (*list)();
        // Checked against the number of expected texts. As the list is checked against the same
        // texts, the constant and the list must agree too.
        int count;
        juce::StringArray texts;
    };
    // A choice parameter's value is an index into its list, so the order matters as much as the
    // spelling. An entry inserted in the middle changes what a stored index means: index 21 of the
    // filter types is "Moog LP 24dB", the default of the first filter, and one more entry before
    // it would make 21 pick "Allpass 24dB".
    const Case cases[] = {
        {"modes", lists::modes, znt::kNumModes, toStringArray({"Effect", "Synth"})},
        {"routings", lists::routings, znt::kNumRoutings,
         toStringArray({"Serial 1 > 2", "Serial 2 > 1", "Parallel", "Split L / R"})},
        {"filterTypes", lists::filterTypes, znt::kNumFilterTypes,
         toStringArray({"Bypass",        "Lowpass 6dB",   "Lowpass 12dB",  "Lowpass 18dB",   "Lowpass 24dB",
                        "Lowpass 36dB",  "Lowpass 48dB",  "Highpass 6dB",  "Highpass 12dB",  "Highpass 18dB",
                        "Highpass 24dB", "Highpass 36dB", "Highpass 48dB", "Bandpass 6dB",   "Bandpass 12dB",
                        "Bandpass 24dB", "Peak",          "Notch 12dB",    "Notch 24dB",     "Allpass 12dB",
                        "Allpass 24dB",  "Moog LP 24dB",  "Moog LP 12dB",  "Moog BP",        "Moog HP",
                        "Diode LP 18dB", "Drive LP 12dB", "Resonator",     "Resonator Duo",  "Formant A",
                        "Formant E",     "Formant I",     "Formant O",     "Formant U",      "Vocal Morph",
                        "M-Shape",       "W-Shape",       "Octave Peaks",  "Octave Notches", "Phaser 4",
                        "Phaser 8",      "Phaser 12",     "Comb +",        "Comb -",         "Comb Damped",
                        "EQ Peak",       "EQ Low Shelf",  "EQ High Shelf", "EQ Tilt",        "FM Lowpass",
                        "FM Bandpass",   "Ring Mod",      "AM Lowpass",    "Resample",       "Resample LP",
                        "Elliptic LP",   "Elliptic HP",   "Saturated BP"})},
        {"oscillatorTypes", lists::oscillatorTypes, znt::kNumOscTypes,
         toStringArray({"Sine", "Triangle", "Saw", "Ramp", "Square", "Pulse 25%", "Pulse 10%", "Super Saw",
                        "Sine + Octave", "Half Sine", "Parabola", "Sync Saw", "White Noise", "Pink Noise",
                        "Random Steps"})},
        {"lfoShapes", lists::lfoShapes, znt::kNumLfoShapes,
         toStringArray({"Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Sample & Hold", "Smooth Random",
                        "Exp Decay"})},
        {"divisions", lists::divisions, znt::kNumDivisions,
         toStringArray({"8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/2T", "1/4.", "1/4", "1/4T", "1/8.",
                        "1/8", "1/8T", "1/16.", "1/16", "1/16T", "1/32"})},
        {"modSources", lists::modSources, znt::kNumModSources,
         toStringArray({"None", "LFO 1", "LFO 2", "Step Seq", "Env Follower", "Oscillator", "Mod Wheel",
                        "Velocity", "Note (Key)"})},
        {"modDestinations", lists::modDestinations, znt::kNumModDestinations,
         toStringArray({"None",     "F1 Cutoff", "F1 Resonance", "F1 Drive",     "F1 Mix",     "F1 Level",
                        "F1 Pan",   "F1 FM",     "F2 Cutoff",    "F2 Resonance", "F2 Drive",   "F2 Mix",
                        "F2 Level", "F2 Pan",    "F2 FM",        "Both Cutoffs", "Dist Drive", "Dist Mix",
                        "FX Mix",   "FX Time",   "LFO 1 Rate",   "LFO 2 Rate",   "Osc Pitch",  "Output"})},
        {"distortionTypes", lists::distortionTypes, znt::kNumDistTypes,
         toStringArray({"Bypass", "Soft Clip", "Hard Clip", "Tube", "Presence", "Wave Wrap", "Wave Shape",
                        "Bit Crush", "Square Shape", "Cubic", "Compressor", "Warble"})},
        {"distortionPositions", lists::distortionPositions, znt::kNumDistPositions,
         toStringArray({"Pre Filter", "Post Filter"})},
        {"fxTypes", lists::fxTypes, znt::kNumFxTypes,
         toStringArray({"Off",       "Stereo Delay", "Ping-Pong", "Cross Delay", "Tape Delay",
                        "Dub Delay", "Multi-Tap",    "Slapback",  "Lo-Fi Delay", "Chorus",
                        "Flanger",   "Ensemble",     "Doubler",   "Ambience",    "Small Room",
                        "Room",      "Plate",        "Hall",      "Large Hall",  "Cathedral"})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texts.size(), c.count);
        EXPECT_EQ(joined(c.list()), joined(c.texts));
        EXPECT_EQ(&c.list(), &c.list()); // built once, then shared
    }
}

//==============================================================================
// The choice lists of the DSP objects' type tables are the choices of every parameter that
// picks from them, in table order.
TEST(ChoiceLists, TypeTablesAreTheChoicesOfTheirParameters)
{
    // Generic, since the tables hold different record types. All it needs is a table that can be
    // iterated and records with a name from which a std::string can be built.
    const auto names = [](const auto& table)
    {
        juce::StringArray list;
        for (const auto& record : table)
            list.add(juce::String(std::string(record.name)));
        return list;
    };
    struct Case
    {
        const char* id;
        juce::StringArray names;
    };
    // A table used by several parameters is listed once for each, so that a parameter built from
    // another list is found by its ID. The sync divisions serve four parameters.
    const Case cases[] = {
        {"f1_type", names(znt::kFilterTypes)},       {"f2_type", names(znt::kFilterTypes)},
        {"dist_type", names(znt::kDistortionTypes)}, {"fx_type", names(znt::kFxTypes)},
        {"lfo1_div", names(znt::kSyncDivisions)},    {"lfo2_div", names(znt::kSyncDivisions)},
        {"seq_div", names(znt::kSyncDivisions)},     {"fx_div", names(znt::kSyncDivisions)},
    };
    LayoutProcessor processor;
    for (const auto& c : cases)
    {
        // Casting a pointer gives null on a wrong class, which the ASSERT reports with the ID;
        // casting the reference would throw instead.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&processor.parameter(c.id));
        ASSERT_NE(choice, nullptr) << c.id;
        EXPECT_EQ(joined(choice->choices), joined(c.names)) << c.id;
    }

    // The enums name the entries the presets and the engine mean.
    EXPECT_EQ(znt::choices::divisions()[znt::SyncDivision::Quarter], "1/4");
    // The constants serve directly as list indices, so they must move with the table. By the
    // expected lists, EighthDotted has to be 9 and SixteenthTriplet 14, while Warble is 11,
    // Doubler 12 and FirstReverb 13, right behind it. An index past the end gives an empty string
    // in JUCE, and so a failed comparison.
    EXPECT_EQ(znt::choices::divisions()[znt::SyncDivision::EighthDotted], "1/8.");
    EXPECT_EQ(znt::choices::divisions()[znt::SyncDivision::SixteenthTriplet], "1/16T");
    EXPECT_EQ(znt::choices::distortionTypes()[znt::DistortionType::Warble], "Warble");
    EXPECT_EQ(znt::choices::fxTypes()[znt::FxType::FirstReverb], "Ambience");
    EXPECT_EQ(znt::choices::fxTypes()[znt::FxType::Doubler], "Doubler");
}

//==============================================================================
TEST(ValueText, FormatsFollowTheirRules)
{
    namespace t = znt::text;
    struct Case
    {
        // Called directly, without a parameter, so the value reaches the formatter unchanged by
        // any range or snapping.
        TextStyle style;
        float value;
        const char* expected; // UTF-8
    };
    // Many values sit on an edge. Unit and decimals follow from the unrounded value: 999.9 stays
    // in hertz and rounds to "1000 Hz", and 9999 keeps two decimals as "10.00 kHz" while 10000
    // shows "10.0 kHz". Halves go up towards positive, so 0.125 gives "13%" but -0.125 gives
    // "-12%". Such cases work only with numbers a float holds exactly, like 0.125 or 20.25; a
    // decimal like 0.015 is stored slightly off and falls to one side.
    const Case cases[] = {
        // Frequency: kHz from exactly 1000 with two decimals, one from 10 kHz; below 1000
        // whole hertz, one decimal under 100. Exact halves round up, as the page's do.
        {t::frequency, 1200.0f, "1.20 kHz"},
        {t::frequency, 1000.0f, "1.00 kHz"},
        {t::frequency, 9999.0f, "10.00 kHz"},
        {t::frequency, 10000.0f, "10.0 kHz"},
        {t::frequency, 20000.0f, "20.0 kHz"},
        {t::frequency, 999.9f, "1000 Hz"},
        {t::frequency, 998.5f, "999 Hz"},
        {t::frequency, 640.0f, "640 Hz"},
        {t::frequency, 523.25f, "523 Hz"},
        {t::frequency, 100.0f, "100 Hz"},
        {t::frequency, 99.0f, "99.0 Hz"},
        {t::frequency, 99.94f, "99.9 Hz"},
        {t::frequency, 20.25f, "20.3 Hz"},
        {t::frequency, 20.0f, "20.0 Hz"},
        // Percent: rounded, halves up.
        {t::percent, 0.3f, "30%"},
        {t::percent, 0.0f, "0%"},
        {t::percent, 1.0f, "100%"},
        {t::percent, 0.125f, "13%"},
        {t::percent, 0.375f, "38%"},
        {t::percent, 0.015f, "1%"}, // 0.015f lies just below 0.015, its percentage below 1.5
        {t::percent, 0.005f, "0%"},
        // Signed percent: a plus above 0.005 only, and no minus on a value that shows 0.
        {t::signedPercent, 0.5f, "+50%"},
        {t::signedPercent, -0.25f, "-25%"},
        {t::signedPercent, 0.0f, "0%"},
        {t::signedPercent, 0.001f, "0%"},
        {t::signedPercent, -0.001f, "0%"},
        {t::signedPercent, -0.005f, "0%"},
        {t::signedPercent, 0.006f, "+1%"},
        {t::signedPercent, -0.006f, "-1%"},
        {t::signedPercent, -0.125f, "-12%"},
        {t::signedPercent, -1.0f, "-100%"},
        {t::signedPercent, 1.0f, "+100%"},
        // Decibel: one decimal, a plus above 0.05 dB.
        {t::decibel, 6.0f, "+6.0 dB"},
        {t::decibel, -24.0f, "-24.0 dB"},
        {t::decibel, 0.0f, "0.0 dB"},
        {t::decibel, 0.04f, "0.0 dB"},
        {t::decibel, -0.04f, "0.0 dB"},
        {t::decibel, 0.06f, "+0.1 dB"},
        {t::decibel, -0.05f, "-0.1 dB"}, // -0.05f lies just below -0.05
        {t::decibel, 12.25f, "+12.3 dB"},
        // Milliseconds: one decimal below 10, whole up to 1000, then seconds.
        {t::milliseconds, 375.0f, "375 ms"},
        {t::milliseconds, 0.25f, "0.3 ms"},
        {t::milliseconds, 5.0f, "5.0 ms"},
        {t::milliseconds, 9.5f, "9.5 ms"},
        {t::milliseconds, 10.0f, "10 ms"},
        {t::milliseconds, 523.25f, "523 ms"},
        {t::milliseconds, 999.0f, "999 ms"},
        {t::milliseconds, 1000.0f, "1.00 s"},
        {t::milliseconds, 1500.0f, "1.50 s"},
        // Seconds: whole milliseconds below one second.
        {t::seconds, 0.005f, "5 ms"},
        {t::seconds, 0.0125f, "13 ms"},
        {t::seconds, 0.3f, "300 ms"},
        {t::seconds, 0.999f, "999 ms"},
        {t::seconds, 1.0f, "1.00 s"},
        {t::seconds, 1.125f, "1.13 s"},
        {t::seconds, 2.0f, "2.00 s"},
        // Semitones: two decimals, a plus above 0.005.
        {t::semitones, 7.0f, "+7.00 st"},
        {t::semitones, -12.0f, "-12.00 st"},
        {t::semitones, 0.004f, "0.00 st"},
        {t::semitones, -0.004f, "0.00 st"},
        {t::semitones, 0.006f, "+0.01 st"},
        // LFO rate: three decimals below 1 Hz.
        {t::lfoRate, 0.25f, "0.250 Hz"},
        {t::lfoRate, 0.0125f, "0.013 Hz"},
        {t::lfoRate, 0.999f, "0.999 Hz"},
        {t::lfoRate, 1.0f, "1.00 Hz"},
        {t::lfoRate, 40.0f, "40.00 Hz"},
        // Degrees: rounded, halves up.
        {t::degrees, 90.0f, "90\xc2\xb0"},
        {t::degrees, 0.5f, "1\xc2\xb0"},
        {t::degrees, 1.5f, "2\xc2\xb0"},
        {t::degrees, 2.5f, "3\xc2\xb0"},
        {t::degrees, 179.9f, "180\xc2\xb0"},
        // Integer.
        {t::integer, 16.0f, "16"},
        {t::integer, 1.0f, "1"},
    };

    // The expected text is decoded as UTF-8 because the degree sign takes two bytes, which JUCE's
    // plain char constructor does not accept.
    for (const auto& c : cases)
        EXPECT_EQ(c.style(c.value), juce::String::fromUTF8(c.expected)) << "value " << c.value;
}

// Unlike the test above, this goes through the parameters, so it also shows that each one was
// given the right format and that the trip through the 0..1 position does not spoil the text.
TEST(ValueText, ParametersShowTheirTexts)
{
    LayoutProcessor processor;
    struct Case
    {
        const char* id;
        // In real units. For a choice it is the index, as with 21 for "Moog LP 24dB", and for a
        // switch 0 or 1.
        float value;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {"f1_cutoff", 1200.0f, "1.20 kHz"},
        {"f2_cutoff", 50.0f, "50.0 Hz"},
        {"f1_reso", 0.3f, "30%"},
        {"f1_pan", 0.5f, "+50%"},
        {"f2_fm", -0.25f, "-25%"},
        {"mod3_amt", 0.0f, "0%"},
        {"seq_step7", 0.001f, "0%"},
        {"inGain", 6.0f, "+6.0 dB"},
        {"outGain", -24.0f, "-24.0 dB"},
        {"fx_time", 375.0f, "375 ms"},
        {"env_attack", 5.0f, "5.0 ms"},
        {"fx_time", 1500.0f, "1.50 s"},
        {"osc_attack", 0.005f, "5 ms"},
        {"osc_release", 0.3f, "300 ms"},
        {"osc_release", 2.0f, "2.00 s"},
        {"osc_tune", 7.0f, "+7.00 st"},
        {"lfo1_rate", 0.25f, "0.250 Hz"},
        {"lfo2_rate", 1.0f, "1.00 Hz"},
        {"lfo1_phase", 90.0f, "90\xc2\xb0"},
        {"seq_len", 16.0f, "16"},
        // Choices and switches keep the framework's texts.
        {"f1_type", 21.0f, "Moog LP 24dB"},
        {"fx_div", 9.0f, "1/8."},
        {"lfo1_sync", 0.0f, "Off"},
        {"fx_sync", 1.0f, "On"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(textAt(processor.parameter(c.id), c.value), juce::String::fromUTF8(c.expected))
            << c.id << " at " << c.value;
}

// What a host shows reads back as the value it shows, in the texts of today and of
// earlier versions ("50 %", "12 deg"), and loosely typed forms read as the page reads them.
TEST(ValueText, ShownAndTypedTextsReadAsTheirValues)
{
    LayoutProcessor processor;
    struct Case
    {
        const char* id;
        const char* text; // UTF-8
        // In the parameter's own unit, which need not be the unit typed: "300 ms" is 0.3 for a
        // parameter in seconds, and "1.50 s" is 1500 for one in milliseconds.
        float expected;
    };
    // A number without a unit counts in the unit of its parameter: "2" is 2 s for "osc_attack",
    // "375" is 375 ms for "fx_time" and "50" is 0.5 for a percentage. A comma works as a decimal
    // point, and text without a number gives 0 for "inGain". The literal with the typographic
    // minus is split in two because a hex escape takes in all hex digits that follow, and would
    // swallow the "100" of "100%".
    const Case cases[] = {
        {"f1_cutoff", "1.20 kHz", 1200.0f},
        {"f1_cutoff", "12.5 kHz", 12500.0f},
        {"f1_cutoff", "2.5k", 2500.0f},
        {"f1_cutoff", "1,5 kHz", 1500.0f},
        {"f1_cutoff", "440 Hz", 440.0f},
        {"f1_cutoff", "440", 440.0f},
        {"f1_cutoff", "50k", 20000.0f}, // pulled into the range
        {"f1_reso", "50%", 0.5f},
        {"f1_reso", "50 %", 0.5f},
        {"f1_reso", "50", 0.5f},
        {"f1_pan", "+25%", 0.25f},
        {"f1_pan", "-25 %", -0.25f},
        {"f1_pan",
         "\xe2\x88\x92"
         "100%",
         -1.0f},
        {"inGain", "+6.0 dB", 6.0f},
        {"inGain", "6.0 dB", 6.0f},
        {"inGain", "-6.5 dB", -6.5f},
        {"inGain", "no number", 0.0f},
        {"osc_attack", "300 ms", 0.3f},
        {"osc_attack", "1.50 s", 1.5f},
        {"osc_attack", "2", 2.0f},
        {"fx_time", "1.50 s", 1500.0f},
        {"fx_time", "375 ms", 375.0f},
        {"fx_time", "375", 375.0f},
        {"osc_tune", "+7.00 st", 7.0f},
        {"osc_tune", "-12.00 st", -12.0f},
        {"lfo1_rate", "0.250 Hz", 0.25f},
        {"lfo1_phase", "90\xc2\xb0", 90.0f},
        {"lfo1_phase", "12 deg", 12.0f},
        {"seq_len", "12", 12.0f},
    };
    for (const auto& c : cases)
    {
        auto& parameter = processor.parameter(c.id);
        // getValueForText returns a 0..1 position, so it is converted back to real units before
        // the comparison. That trip is the reason for the relative tolerance below, which is 0.2
        // at 20000 Hz.
        const float read =
            parameter.convertFrom0to1(parameter.getValueForText(juce::String::fromUTF8(c.text)));
        EXPECT_NEAR(read, c.expected, 1.0e-5f * std::max(1.0f, std::abs(c.expected)))
            << c.id << " " << c.text;
    }
}

// Every slider's text, across its range, reads back as a value showing the same text.
TEST(ValueText, EverySlidersTextReadsBackToTheSameText)
{
    constexpr int kSteps = 200;
    LayoutProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(parameter, nullptr);
        // Choices and switches have no value format and are skipped, which leaves the sliders,
        // including the integer one.
        if (znt::valueFormatOf(*parameter) == nullptr)
            continue;
        // The default is added because it need not fall on one of the evenly spaced positions.
        std::vector<float> normalised{parameter->getDefaultValue()};
        // Both ends are included, giving 201 positions. They are even in travel, not in value, so
        // a skewed range is sampled more densely at its low end. The cast has to come before the
        // division, as integer division would give 0 for every k below kSteps.
        for (int k = 0; k <= kSteps; ++k)
            normalised.push_back(static_cast<float>(k) / kSteps);
        for (const float n : normalised)
        {
            // Texts are compared, not values, because showing a value rounds it: a cutoff of 1234
            // Hz shows "1.23 kHz", which reads back as 1230 Hz and shows "1.23 kHz" again.
            const auto text = parameter->getText(n, 0);
            EXPECT_EQ(parameter->getText(parameter->getValueForText(text), 0), text)
                << parameter->getParameterID() << " at " << parameter->convertFrom0to1(n);
        }
    }
}

//==============================================================================
TEST(ParameterKinds, IdsOfEachKindInHostOrder)
{
    LayoutProcessor processor;
    // Indexed by the numeric value of ParamKind, so the three kinds must have the values 0 to 2; a
    // further kind needs a larger array.
    juce::StringArray expected[3];
    for (const auto& row : expectedRows())
        expected[static_cast<int>(kindOfType(row.type))].add(row.id);

    struct Case
    {
        znt::ParamKind kind;
        int count;
    };
    // The counts add up to the 93 parameters of the layout. They are written as numbers so that
    // they hold independently of expectedRows. The 30 combos are 16 modulation sources and
    // destinations plus 14 others.
    const Case cases[] = {
        {znt::ParamKind::slider, 60},
        {znt::ParamKind::combo, 30},
        {znt::ParamKind::toggle, 3},
    };
    for (const auto& c : cases)
    {
        // Joined before comparing, so the IDs must also come in host order, not just be the same
        // set.
        const auto ids = znt::idsOfKind(processor, c.kind);
        EXPECT_EQ(ids.size(), c.count);
        EXPECT_EQ(joined(ids), joined(expected[static_cast<int>(c.kind)]));
    }

    // Spelt out to catch a mistake in kindOfType, which the comparison above relies on for its
    // expected lists.
    EXPECT_EQ(joined(znt::idsOfKind(processor, znt::ParamKind::toggle)), "lfo1_sync|lfo2_sync|fx_sync");
    EXPECT_TRUE(znt::idsOfKind(processor, znt::ParamKind::slider).contains("seq_len"));
}
