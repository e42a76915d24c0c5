// The factory bank: its shape, that every setting names a real parameter inside its
// range, what loading a factory preset does to every parameter, and table values.
#include "Presets/FactoryPresets.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace
{
using znt::factoryPresets;

// Looks up a parameter by id and throws when there is none, so a mistyped id in a test fails with
// its name instead of dereferencing null. The reference belongs to the processor and must not
// outlive it.
juce::RangedAudioParameter& parameter(znt::RudoroVizazProcessor& p, const juce::String& id)
{
    auto* r = p.apvts.getParameter(id);
    if (r == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *r;
}

// getValue gives the normalised 0 to 1 value; convertFrom0to1 turns it back into the parameter's
// own units, which are the units the preset tables are written in.
float realValue(znt::RudoroVizazProcessor& p, const juce::String& id)
{
    auto& r = parameter(p, id);
    return r.convertFrom0to1(r.getValue());
}

// Moves every parameter well away from its default, so that a load has to reset it.
void scramble(znt::RudoroVizazProcessor& p)
{
    int k = 0;
    for (auto* param : p.getParameters())
    {
        // The fractional part of multiples of 0.618034 gives neighbouring parameters different
        // offsets, and the same ones on each run. The first gets 0.3 * 0.618 = 0.185, the second
        // 0.3 * 0.236 = 0.071; the result stays below 0.3.
        const float spread = 0.3f * std::fmod(0.618034f * static_cast<float>(++k), 1.0f);
        // A default below 0.5 is sent to 0.65 or more and any other default to less than 0.35, so
        // the requested value is more than 0.15 away from the default on the normalised scale.
        param->setValueNotifyingHost(param->getDefaultValue() < 0.5f ? 0.65f + spread : 0.05f + spread);
    }
}

TEST(FactoryBank, HasFortyTwoPresetsWithUniqueNamesInFiveCategories)
{
    const auto& bank = factoryPresets();
    // This must stop the test on a wrong size, because front() and back() below are undefined on
    // an empty bank.
    ASSERT_EQ(bank.size(), 42u);
    EXPECT_EQ(bank.front().name, "Init");
    EXPECT_TRUE(bank.front().settings.empty());
    EXPECT_EQ(bank.back().name, "Ring Bell");

    std::set<juce::String> names;
    std::map<juce::String, int> perCategory;
    std::vector<int> basics;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_TRUE(names.insert(bank[i].name).second) << "duplicate " << bank[i].name;
        ++perCategory[bank[i].category];
        if (bank[i].category == "Basics")
            basics.push_back(static_cast<int>(i));
    }
    // The counts add up to the 42 presets. Comparing whole maps also catches a misspelt or
    // additional category, which would show up as an extra key.
    const std::map<juce::String, int> expected{
        {"Basics", 6}, {"Movement", 15}, {"Character", 9}, {"Space", 6}, {"Synth", 6}};
    EXPECT_EQ(perCategory, expected);
    // Positions matter as well as counts: a preset's index in the bank is its program number, so
    // inserting one earlier shifts the indices after it and fails here.
    EXPECT_EQ(basics, (std::vector<int>{0, 1, 11, 20, 28, 29}));
}

// Program names become LV2 preset labels inside Turtle string literals and user-visible
// menu entries: letters, digits, spaces and hyphens only, no outer blanks.
TEST(FactoryBank, NamesAreSafeAsLabelsAndFileNames)
{
    for (const auto& preset : factoryPresets())
    {
        // Needs its own check, since containsOnly below is also true for an empty string.
        EXPECT_TRUE(preset.name.isNotEmpty());
        EXPECT_EQ(preset.name, preset.name.trim());
        EXPECT_TRUE(
            preset.name.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -"))
            << preset.name;
        // legalName has to hand the name back unchanged, so a factory preset goes by the same name
        // wherever the manager applies its naming rule.
        EXPECT_EQ(znt::PresetManager::legalName(preset.name), preset.name);
    }
}

TEST(FactoryBank, EverySettingNamesAParameterOnceAndLiesInItsRange)
{
    znt::RudoroVizazProcessor p;
    for (const auto& preset : factoryPresets())
    {
        std::set<juce::String> seen;
        for (const auto& s : preset.settings)
        {
            SCOPED_TRACE((preset.name + " " + s.id).toStdString());
            // A repeated id would go unnoticed in the loading test, whose map keeps only the last
            // value for each id.
            EXPECT_TRUE(seen.insert(s.id).second) << "set twice";
            auto* r = p.apvts.getParameter(s.id);
            ASSERT_NE(r, nullptr);
            // The range is in the parameter's own units, like the setting's value, so the two
            // compare without conversion.
            const auto range = r->getNormalisableRange().getRange();
            EXPECT_GE(s.value, range.getStart());
            EXPECT_LE(s.value, range.getEnd());
            if (dynamic_cast<juce::AudioParameterChoice*>(r) != nullptr ||
                dynamic_cast<juce::AudioParameterBool*>(r) != nullptr ||
                dynamic_cast<juce::AudioParameterInt*>(r) != nullptr)
            {
                // For a choice the value is an index into its list, so something like 2.5 would
                // lie between two entries.
                EXPECT_EQ(s.value, std::round(s.value)) << "an index or switch must be whole";
            }
        }
    }
}

// Loading starts from the defaults: exactly the preset's settings differ afterwards,
// whatever the parameters held before.
TEST(FactoryBank, LoadingSetsExactlyItsSettingsAndDefaultsEverythingElse)
{
    // One processor serves the whole bank, so each load also follows another preset's load.
    // Scrambling before each one keeps the result from depending on what the previous preset left
    // behind.
    znt::RudoroVizazProcessor p;
    const auto& bank = factoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& preset = bank[i];
        SCOPED_TRACE(preset.name.toStdString());
        scramble(p);
        EXPECT_TRUE(p.presets().load(preset.name));
        EXPECT_EQ(p.presets().currentName, preset.name);
        EXPECT_EQ(p.getCurrentProgram(), static_cast<int>(i));

        std::map<juce::String, float> settings;
        for (const auto& s : preset.settings)
            settings[s.id] = s.value;
        for (auto* param : p.getParameters())
        {
            auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
            ASSERT_NE(r, nullptr);
            const auto it = settings.find(r->paramID);
            if (it == settings.end())
            {
                EXPECT_NEAR(r->getValue(), r->getDefaultValue(), 1e-6f)
                    << r->paramID << " not at its default";
            }
            else
            {
                // The comparison is made on the normalised scale, so one tolerance suits
                // parameters with wide and narrow ranges alike.
                EXPECT_NEAR(r->getValue(), r->convertTo0to1(it->second), 1e-6f) << r->paramID;
            }
        }
        // Holds for presets that don't list "mode" too: Init has no settings at all, so there the
        // value 1.0 has to come from the parameter's default.
        EXPECT_EQ(parameter(p, "mode").getValue(), 1.0f) << "every preset plays in Synth mode";
    }
}

// A value given either as a choice name (for choice parameters) or as a number in the
// parameter's own units.
struct Spot
{
    const char* preset;
    const char* id;
    const char* choiceName; // null for numbers
    // Read only when choiceName is null; rows that name a choice put 0 here.
    float value;
};

TEST(FactoryBank, TableValuesSpotChecks)
{
    const Spot spots[] = {
        {"Warm Ladder", "f1_type", "Moog LP 24dB", 0},
        {"Warm Ladder", "f1_reso", nullptr, 0.45f},
        {"Acid Squelch", "f1_type", "Diode LP 18dB", 0},
        {"Acid Squelch", "env_gain", nullptr, 18.0f},
        {"Acid Squelch", "mod1_src", "Env Follower", 0},
        {"Synced Wobble", "lfo1_sync", nullptr, 1.0f},
        {"Synced Wobble", "lfo1_div", "1/8", 0},
        {"Synced Wobble", "lfo1_rate", nullptr, 1.0f}, // untouched by lfoSync
        {"Synced Wobble", "dist_pos", "Post Filter", 0},
        {"Dual Peaks", "routing", "Parallel", 0},
        {"Dual Peaks", "lfo2_rate", nullptr, 0.13f},
        {"Dual Peaks", "mod2_src", "LFO 2", 0},
        {"Dual Peaks", "mod2_dst", "F2 Cutoff", 0},
        {"Dual Peaks", "mod2_amt", nullptr, -0.3f},
        {"Step Gate Filter", "seq_len", nullptr, 16.0f},
        {"Step Gate Filter", "seq_step15", nullptr, -1.0f},
        {"Step Gate Filter", "seq_div", "1/16", 0},
        {"Formant Sequencer", "seq_len", nullptr, 8.0f},
        {"Formant Sequencer", "seq_step7", nullptr, 0.5f},
        {"Formant Sequencer", "seq_step8", nullptr, 0.0f},
        {"Formant Sequencer", "seq_glide", nullptr, 0.4f},
        {"Tape Echo Filter", "fx_sync", nullptr, 1.0f},
        {"Tape Echo Filter", "fx_div", "1/8.", 0},
        {"Dub Space", "fx_div", "1/4.", 0},
        {"Dub Space", "f2_type", "Moog LP 24dB", 0},
        {"Wide Split", "routing", "Split L / R", 0},
        {"Wide Split", "mod1_dst", "Both Cutoffs", 0},
        {"Wide Split", "lfo1_phase", nullptr, 180.0f},
        {"Osc FM Sweep", "f1_fm", nullptr, 0.3f},
        {"Osc FM Sweep", "osc_tune", nullptr, -24.0f},
        {"Osc FM Sweep", "mod1_dst", "F1 FM", 0},
        {"Pump Gate", "f1_cutoff", nullptr, 20.0f},
        {"Pump Gate", "lfo1_shape", "Saw Up", 0},
        {"Pump Gate", "lfo1_div", "1/4", 0},
        {"Pump Gate", "mod1_dst", "F1 Level", 0},
        {"Jet Comb", "f1_mix", nullptr, 0.7f},
        {"Funky Ladder Wah", "env_release", nullptr, 90.0f},
        {"Bit Rhythm", "dist_type", "Bit Crush", 0},
        {"Bit Rhythm", "dist_mix", nullptr, 0.0f},
        {"Bit Rhythm", "mod1_dst", "Dist Mix", 0},
        {"Flanger Sweep", "f1_type", "Bypass", 0},
        {"Flanger Sweep", "fx_type", "Flanger", 0},
        {"Classic Bass", "mod1_src", "Velocity", 0},
        {"Classic Bass", "osc_attack", nullptr, 0.002f},
        {"Super Lead", "osc_type", "Super Saw", 0},
        {"Super Lead", "fx_type", "Ping-Pong", 0},
        {"Noise Sweep", "osc_type", "Pink Noise", 0},
        {"Noise Sweep", "f1_type", "Bandpass 24dB", 0},
        {"Noise Sweep", "fx_type", "Large Hall", 0},
        {"Ring Bell", "osc_tune", nullptr, 12.0f},
        {"Ring Bell", "osc_level", nullptr, 0.8f},
        {"Ring Bell", "fx_type", "Plate", 0},
        {"Ring Bells", "fx_type", "Hall", 0},
    };

    znt::RudoroVizazProcessor p;
    for (const auto& spot : spots)
    {
        SCOPED_TRACE(juce::String(spot.preset) + " " + spot.id);
        // Each row loads its preset again, so rows are independent and can be added or reordered
        // freely.
        ASSERT_TRUE(p.presets().load(spot.preset));
        if (spot.choiceName != nullptr)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&parameter(p, spot.id));
            ASSERT_NE(choice, nullptr);
            // Comparing the name rather than the index means that reordering a choice list, which
            // would silently change what a stored index selects, fails here.
            EXPECT_EQ(choice->getCurrentChoiceName(), juce::String(spot.choiceName));
        }
        else
        {
            // The tolerance grows with the expected value but never drops below 1e-4: 180 allows
            // 0.018, while 0.45 and 0 both allow 0.0001. A purely relative one would leave no room
            // at 0.
            EXPECT_NEAR(realValue(p, spot.id), spot.value, 1e-4f * std::max(1.0f, std::abs(spot.value)));
        }
    }
}

// Lists a preset's setting ids in stored order. An unknown name gives an empty list, so the
// caller's comparison fails instead of crashing.
std::vector<juce::String> idsOf(const juce::String& presetName)
{
    std::vector<juce::String> ids;
    if (const auto* preset = znt::findFactoryPreset(presetName))
        for (const auto& s : preset->settings)
            ids.push_back(s.id);
    return ids;
}

// The builder appends in a fixed order per method, and the bank keeps the call order.
TEST(FactoryBank, SettingsKeepTheBuilderOrder)
{
    EXPECT_EQ(idsOf("Super Lead"),
              (std::vector<juce::String>{"mode", "osc_type", "osc_level", "osc_attack", "osc_release",
                                         "osc_tune", "f1_type", "f1_cutoff", "f1_reso", "f1_drive", "fx_type",
                                         "fx_time", "fx_fb", "fx_tone", "fx_mix", "fx_sync", "fx_div"}));
    // There is no lfo1_rate here although the LFO is synced, which is why the spot check above
    // finds that rate at 1.0, its default.
    EXPECT_EQ(idsOf("Synced Wobble"),
              (std::vector<juce::String>{"f1_type", "f1_cutoff", "f1_reso", "f1_drive", "lfo1_shape",
                                         "lfo1_sync", "lfo1_div", "lfo1_phase", "mod1_src", "mod1_dst",
                                         "mod1_amt", "dist_type", "dist_drive", "dist_mix", "dist_pos"}));
    // The dist ids come before the f1 ids here and after them in Synced Wobble, so the two lists
    // together show that groups follow call order and not a fixed order of sections.
    EXPECT_EQ(idsOf("Crunch Box"),
              (std::vector<juce::String>{"dist_type", "dist_drive", "dist_mix", "dist_pos", "f1_type",
                                         "f1_cutoff", "f1_reso", "f1_drive"}));
    const auto acid = idsOf("Acid Line");
    // The sum is the group sizes in order, 24 ids in all. The first two groups fill indices 0 to
    // 9, the eight steps 10 to 17 and the next three ids 18 to 20. A wrong size has to stop the
    // test before the indexing below.
    ASSERT_EQ(acid.size(), 6u + 4u + 8u + 3u + 3u);
    EXPECT_EQ(acid[10], "seq_step0");
    EXPECT_EQ(acid[17], "seq_step7");
    EXPECT_EQ(acid[18], "seq_len");
    EXPECT_EQ(acid[19], "seq_div");
    EXPECT_EQ(acid[20], "seq_glide");
}

TEST(FactoryBank, NamesAreFoundExactlyAndBuiltOnce)
{
    // One of these names is the beginning of the other, so a prefix match would confuse them. The
    // lookup is also case-sensitive, gives -1 when nothing matches, and does not trim blanks, as
    // the two checks after these show.
    EXPECT_EQ(znt::factoryIndexOf("Ring Bells"), 13);
    EXPECT_EQ(znt::factoryIndexOf("Ring Bell"), 41);
    EXPECT_EQ(znt::factoryIndexOf("ring bell"), -1);
    EXPECT_EQ(znt::findFactoryPreset("Init "), nullptr);
    // Equal addresses mean both calls return the same bank object, so references and pointers into
    // it stay usable across calls.
    EXPECT_EQ(&factoryPresets(), &factoryPresets());
}
} // namespace
