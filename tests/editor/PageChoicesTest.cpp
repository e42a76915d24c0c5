// The choice facts the page reads from "getSettings", against the parameter layout a host
// sees: each named index picks the choice it names, the counts are the layout's, the
// effect types' kinds and labels follow their kinds.
#include "Editor/PageChoices.h"
#include "LayoutProcessor.h"
#include "Session/AbCompare.h"
#include "Session/EditorSettings.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
// Hands back a reference, so the list must outlive the call: it is either the parameter's own,
// good for as long as the caller's layout, or a static one. An ID whose parameter is not a choice
// is reported here, and the caller carries on with an empty list.
const juce::StringArray& choicesOf(LayoutProcessor& layout, const char* id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&layout.parameter(id));
    EXPECT_NE(choice, nullptr) << id;
    static const juce::StringArray none;
    // Both arms are const objects of one type, so the conditional yields a reference. If one were
    // a temporary, the function would return a dangling reference.
    return choice != nullptr ? choice->choices : none;
}

// How many parameters of the layout have an ID with that prefix and suffix.
int countOf(LayoutProcessor& layout, const juce::String& prefix, const juce::String& suffix)
{
    int count = 0;
    // Prefix and suffix must both match on the same ID, with case respected. Parameters that carry
    // no ID are passed over.
    for (auto* parameter : layout.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (withId->paramID.startsWith(prefix) && withId->paramID.endsWith(suffix))
                ++count;
    return count;
}
} // namespace

TEST(PageChoices, EachNamedIndexPicksTheChoiceItNames)
{
    LayoutProcessor layout;
    const auto indices = znt::choiceIndexRecord();
    struct Case
    {
        const char* name;
        const char* parameterId;
        const char* choice;
    };
    // Each row ties a record entry to a parameter and the text expected at that index, so
    // reordering the parameter's choices without updating the index fails.
    const Case cases[] = {
        {"routingSplit", "routing", "Split L / R"}, {"modeSynth", "mode", "Synth"},
        {"distortionOff", "dist_type", "Bypass"},   {"modSourceNone", "mod1_src", "None"},
        {"modDestinationNone", "mod1_dst", "None"},
    };
    // Keeps the table complete: an index added to the record without a row here fails by count.
    ASSERT_EQ(indices.getDynamicObject()->getProperties().size(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases)
    {
        // A missing property would read as a void var, which converts to 0 and could pass for a
        // valid first choice. The test therefore stops here.
        ASSERT_TRUE(indices.hasProperty(c.name)) << c.name;
        const auto& choices = choicesOf(layout, c.parameterId);
        // StringArray's operator[] gives an empty string for an index out of range, so a wrong
        // index fails the comparison and never reads past the list.
        EXPECT_EQ(choices[static_cast<int>(indices[c.name])], c.choice) << c.name;
    }
}

TEST(PageChoices, CountsAreTheLayoutsStepsAndSlots)
{
    LayoutProcessor layout;
    const auto counts = znt::countRecord();
    EXPECT_EQ(static_cast<int>(counts["steps"]), countOf(layout, "seq_step", ""));
    // Counting by one suffix takes each slot once: "mod1_amt" counts, while "mod1_src" and
    // "mod1_dst" share the prefix but not the suffix.
    EXPECT_EQ(static_cast<int>(counts["modSlots"]), countOf(layout, "mod", "_amt"));
    EXPECT_EQ(static_cast<int>(counts["filters"]), countOf(layout, "f", "_cutoff"));
    EXPECT_EQ(static_cast<int>(counts["lfos"]), countOf(layout, "lfo", "_rate"));
    // The comparisons above would also hold if both sides were 0, for instance after the IDs were
    // renamed.
    for (const char* name : {"steps", "modSlots", "filters", "lfos"})
        EXPECT_GT(static_cast<int>(counts[name]), 0) << name;
}

TEST(PageChoices, WindowSizesRiseAndHoldTheDefault)
{
    const auto steps = znt::uiScaleSteps();
    ASSERT_TRUE(steps.isArray());
    // With a single step the check that the sizes rise would never run.
    ASSERT_GT(steps.size(), 1);
    bool holdsDefault = false;
    for (int i = 0; i < steps.size(); ++i)
    {
        const int percent = steps[i];
        // A step that the clamp would change could be offered by the page but not kept by the
        // settings, so each one must pass through unaltered.
        EXPECT_EQ(percent, znt::EditorSettings::clampUiScale(percent)) << percent;
        if (i > 0)
            EXPECT_GT(percent, static_cast<int>(steps[i - 1])) << percent;
        holdsDefault = holdsDefault || percent == znt::EditorSettings::kDefaultUiScalePercent;
    }
    EXPECT_TRUE(holdsDefault);
}

TEST(PageChoices, SlotNamesAreTheSwitchStepsNames)
{
    const auto names = znt::abSlotNames();
    ASSERT_EQ(names.size(), 2);
    std::set<juce::String> seen;
    for (int slot = 0; slot < names.size(); ++slot)
    {
        const auto name = names[slot].toString();
        // insert().second is false for a name already seen, so this rejects duplicates as well as
        // blanks.
        EXPECT_TRUE(name.isNotEmpty() && seen.insert(name).second) << slot;
        // The step name is built from the same slot name, so renaming a slot in only one of the
        // two places fails.
        EXPECT_EQ(znt::AbCompare::switchStepName(slot), "Switch to " + name) << slot;
    }
}

TEST(PageChoices, EachDistortionPositionButtonShortensItsChoice)
{
    LayoutProcessor layout;
    const auto buttons = znt::distortionPositionButtons();
    const auto& choices = choicesOf(layout, "dist_pos");
    // The loop reads both lists with one index, so their lengths must agree first.
    ASSERT_EQ(buttons.size(), choices.size());
    std::set<juce::String> seen;
    for (int i = 0; i < choices.size(); ++i)
    {
        const auto button = buttons[i].toString();
        EXPECT_TRUE(button.isNotEmpty() && choices[i].startsWith(button)) << button << " / " << choices[i];
        // The prefix check alone is not enough: two choices that begin alike could both be
        // shortened to the same letters and each still pass.
        EXPECT_TRUE(seen.insert(button).second) << button;
    }
}

TEST(PageChoices, EffectTypesCarryTheirKindsAndWhatTheKnobsMean)
{
    LayoutProcessor layout;
    const auto records = znt::fxTypeRecords();
    const auto& names = choicesOf(layout, "fx_type");
    ASSERT_EQ(records.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(records[i]["name"].toString(), names[i]);

    // One set of labels per kind, whatever type carries it.
    struct Meaning
    {
        const char* kind;
        const char* time;
        const char* feedback;
        const char* tone;
    };
    // Keyed by the type's name, not its position, so reordering the types does not disturb it.
    // Types not listed are held only to the labels of their kind.
    const std::map<juce::String, Meaning> meanings{
        {"Off", {"off", "Time", "Feedback", "Tone"}},
        {"Stereo Delay", {"delay", "Time", "Feedback", "Tone"}},
        {"Lo-Fi Delay", {"delay", "Time", "Feedback", "Tone"}},
        {"Chorus", {"modulation", "Speed", "Feedback", "Depth"}},
        {"Doubler", {"modulation", "Speed", "Feedback", "Depth"}},
        {"Ambience", {"reverb", "Pre-Delay", "Decay", "Tone"}},
        {"Cathedral", {"reverb", "Pre-Delay", "Decay", "Tone"}},
    };
    std::map<juce::String, juce::String> labelsOfKind;
    for (int i = 0; i < records.size(); ++i)
    {
        const auto& record = records[i];
        // Joins the three labels so they compare as one value, such as "Time|Feedback|Tone".
        const auto labels = record["timeLabel"].toString() + "|" + record["feedbackLabel"].toString() + "|" +
                            record["toneLabel"].toString();
        // emplace leaves an existing entry alone. The first type of a kind sets its labels, and
        // later types of that kind are compared with them.
        const auto [entry, added] = labelsOfKind.emplace(record["kind"].toString(), labels);
        EXPECT_EQ(entry->second, labels) << names[i];
        if (const auto m = meanings.find(names[i]); m != meanings.end())
        {
            EXPECT_EQ(record["kind"].toString(), m->second.kind) << names[i];
            EXPECT_EQ(record["timeLabel"].toString(), m->second.time) << names[i];
            EXPECT_EQ(record["feedbackLabel"].toString(), m->second.feedback) << names[i];
            EXPECT_EQ(record["toneLabel"].toString(), m->second.tone) << names[i];
        }
    }
    // The kinds are off, delay, modulation and reverb; a misspelt kind would add a fifth entry.
    EXPECT_EQ(labelsOfKind.size(), 4u);
}

TEST(PageChoices, TheSettingsRecordCarriesThem)
{
    auto* settings = new juce::DynamicObject();
    // The var takes a counted reference to the object and frees it at the end, so the raw pointer
    // stays usable while this record lives.
    const juce::var record(settings);
    znt::addPageChoices(*settings);
    const std::pair<const char*, juce::var> expected[] = {
        {"fxTypes", znt::fxTypeRecords()},
        {"choiceIndices", znt::choiceIndexRecord()},
        {"counts", znt::countRecord()},
        {"distortionPositionButtons", znt::distortionPositionButtons()},
        {"uiScaleSteps", znt::uiScaleSteps()},
        {"abSlotNames", znt::abSlotNames()},
    };
    EXPECT_EQ(settings->getProperties().size(), static_cast<int>(std::size(expected)));
    // Compared as JSON text because vars that hold objects are equal only when they point to the
    // same object, and each call here may build new ones.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(juce::JSON::toString(record[key]), juce::JSON::toString(value)) << key;
}
