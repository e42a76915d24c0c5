// The host state block (with the A/B compare slots it carries) and the factory bank as host
// programs.
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace
{
using znt::test::expectSameSound;
using znt::test::normalisedValues;
using znt::test::real;
using znt::test::realValues;
using znt::test::set;

using Bytes = std::vector<char>;

Bytes stateOf(znt::RudoroVizazProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const auto* data = static_cast<const char*>(block.getData());
    return Bytes(data, data + block.getSize());
}

void restore(znt::RudoroVizazProcessor& p, const Bytes& bytes)
{
    p.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

// A block in the framework's format around any bytes: magic, length, text, zero byte.
Bytes blockOfBytes(const std::string& utf8, juce::uint32 magic = 0x21324356u,
                   std::optional<juce::uint32> length = {})
{
    Bytes b(8 + utf8.size() + 1, '\0');
    const auto writeLe = [&b](size_t at, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xffu);
    };
    writeLe(0, magic);
    writeLe(4, length.value_or(static_cast<juce::uint32>(utf8.size() + 1)));
    for (size_t i = 0; i < utf8.size(); ++i)
        b[8 + i] = utf8[i];
    return b;
}

Bytes block(const juce::String& text, juce::uint32 magic = 0x21324356u,
            std::optional<juce::uint32> length = {})
{
    return blockOfBytes(text.toStdString(), magic, length);
}

juce::String textOf(const Bytes& b)
{
    return juce::String::fromUTF8(b.data() + 8, static_cast<int>(b.size()) - 9);
}

float snapshotValue(const juce::ValueTree& snapshot, const juce::String& id)
{
    return static_cast<float>(snapshot.getChildWithProperty("id", id).getProperty("value"));
}

TEST(State, RoundTripCarriesParametersAndSettings)
{
    znt::RudoroVizazProcessor a;
    int k = 0;
    for (auto* param : a.getParameters())
        param->setValueNotifyingHost(std::fmod(0.37f + 0.618034f * static_cast<float>(++k), 1.0f));
    a.session().settings().setUiScalePercent(150);
    a.session().updateCheck().setOn(false);
    a.session().settings().setReduceMotion(znt::ReduceMotion::Off);
    a.session().settings().setDisplayRate(znt::DisplayRate::Light);
    // Markup in a name is escaped by the writer, so the reader's refusals never apply.
    const juce::String name = "My <?Sound?> <!DOCTYPE & \"more\">";
    a.presets().currentName = name;

    znt::RudoroVizazProcessor b;
    restore(b, stateOf(a));
    expectSameSound(realValues(b), realValues(a));
    EXPECT_EQ(b.session().settings().uiScalePercent(), 150);
    EXPECT_FALSE(b.session().updateCheck().isOn());
    EXPECT_EQ(b.session().settings().reduceMotion(), znt::ReduceMotion::Off);
    EXPECT_EQ(b.session().settings().displayRate(), znt::DisplayRate::Light);
    EXPECT_EQ(b.presets().currentName, name);
    EXPECT_EQ(b.session().abCompare().activeSlot(), 0);
    // A holds the restored live sound, B is empty.
    ASSERT_TRUE(b.session().abCompare().snapshot(0).isValid());
    EXPECT_EQ(b.session().abCompare().snapshot(0).getProperty("abPresetName").toString(), name);
    EXPECT_NEAR(snapshotValue(b.session().abCompare().snapshot(0), "f1_cutoff"), real(b, "f1_cutoff"), 1e-3f);
    EXPECT_FALSE(b.session().abCompare().snapshot(1).isValid());
    EXPECT_EQ(stateOf(b), stateOf(a)) << "saving the restored state gives the same block";
}

// What a host hears through the processor's listener interface: (parameter index, value).
struct HostEar : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// A switch reads back exactly on or off whatever a host writes, so after a state restore
// a host reads what the state stores. The restore reports each parameter it changes, and
// only those: a switch written between its steps but already reading as the stored
// position is not reported.
TEST(State, SwitchesReadBackOnOrOffAndARestoreReportsExactlyWhatChanged)
{
    const char* const switches[] = {"lfo1_sync", "lfo2_sync", "fx_sync"};
    const float written[] = {0.0f, 0.35f, 0.65f, 1.0f};
    for (const auto* id : switches)
        for (const float saved : {0.0f, 1.0f})
            for (const float value : written)
            {
                SCOPED_TRACE(juce::String(id) + " saved " + juce::String(saved) + ", written " +
                             juce::String(value));
                znt::RudoroVizazProcessor p;
                auto* parameter = p.apvts.getParameter(id);
                const int index = parameter->getParameterIndex();
                parameter->setValueNotifyingHost(saved);
                const auto state = stateOf(p);

                // As a host writes a value through the plug-in wrappers: set, then the
                // parameter's listeners told (the processor's own, not the host).
                parameter->setValue(value);
                parameter->sendValueChangedMessageToListeners(value);
                const float reads = value >= 0.5f ? 1.0f : 0.0f;
                EXPECT_EQ(parameter->getValue(), reads);

                HostEar ear;
                p.addListener(&ear);
                restore(p, state);
                p.removeListener(&ear);

                EXPECT_EQ(parameter->getValue(), saved);
                if (reads == saved)
                    EXPECT_TRUE(ear.changes.empty()) << ear.changes.size() << " changes reported";
                else
                {
                    ASSERT_EQ(ear.changes.size(), 1u);
                    EXPECT_EQ(ear.changes[0].first, index);
                    EXPECT_EQ(ear.changes[0].second, saved);
                }
            }
}

// A restore reports every parameter whose value it changes, with its new value.
TEST(State, RestoreReportsEveryChangedParameterOnce)
{
    znt::RudoroVizazProcessor a;
    const auto defaults = stateOf(a);
    int k = 0;
    for (auto* param : a.getParameters())
        param->setValueNotifyingHost(std::fmod(0.37f + 0.618034f * static_cast<float>(++k), 1.0f));
    const auto before = normalisedValues(a);

    HostEar ear;
    a.addListener(&ear);
    restore(a, defaults);
    a.removeListener(&ear);
    const auto after = normalisedValues(a);

    std::vector<int> reported(before.size(), 0);
    for (const auto& [index, value] : ear.changes)
    {
        ++reported[static_cast<size_t>(index)];
        EXPECT_EQ(value, after[static_cast<size_t>(index)]) << "parameter " << index;
    }
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(reported[i], before[i] != after[i] ? 1 : 0) << "parameter " << i;
}

TEST(State, BlockIsMagicLengthOneLineOfXmlAndAZeroByte)
{
    znt::RudoroVizazProcessor p;
    p.session().updateCheck().setOn(true);
    const auto b = stateOf(p);
    ASSERT_GT(b.size(), 9u);
    EXPECT_EQ(std::string(b.data(), 4), "VC2!");
    juce::uint32 length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(b[static_cast<size_t>(4 + i)]);
    EXPECT_EQ(length, b.size() - 9);
    EXPECT_EQ(b.back(), '\0');

    const auto text = textOf(b);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.containsChar('\n'));
    EXPECT_TRUE(
        text.contains("<RUDOROVIZAZ uiScale=\"100\" updateCheck=\"1\" presetName=\"Init\" abSlot=\"0\" "
                      "reduceMotion=\"0\" displayRate=\"0\" quality=\"0\">"))
        << text.substring(0, 200);
    // One entry per parameter, then the MIDI mapping (empty here).
    const auto xml = juce::parseXML(text);
    ASSERT_EQ(xml->getNumChildElements(), znt::kNumParameters + 1);
    for (int i = 0; i < znt::kNumParameters; ++i)
        EXPECT_TRUE(xml->getChildElement(i)->hasTagName("PARAM")) << i;
    EXPECT_TRUE(xml->getChildElement(znt::kNumParameters)->hasTagName("MidiMapping"));
    EXPECT_EQ(xml->getChildElement(znt::kNumParameters)->getNumChildElements(), 0);
}

// A processor with everything away from its start: parameters, settings, name and a
// sound stored in B.
std::unique_ptr<znt::RudoroVizazProcessor> busyProcessor()
{
    auto p = std::make_unique<znt::RudoroVizazProcessor>();
    set(*p, "f1_cutoff", 500.0f);
    p->session().abCompare().switchTo(1);
    set(*p, "f1_cutoff", 3000.0f);
    p->session().abCompare().switchTo(0);
    set(*p, "fx_mix", 0.77f);
    p->session().settings().setUiScalePercent(120);
    p->session().updateCheck().setOn(false);
    p->presets().currentName = "Busy";
    return p;
}

TEST(State, BadBlocksLeaveEverythingUnchanged)
{
    const juce::String valid = "<RUDOROVIZAZ uiScale=\"60\" presetName=\"X\"><PARAM id=\"f1_cutoff\" "
                               "value=\"20\"/></RUDOROVIZAZ>";
    auto eightBytes = block(valid);
    eightBytes.resize(8);
    auto nineBytes = block(valid);
    nineBytes.resize(9);
    auto latin1Block = block("<RUDOROVIZAZ uiScale=\"60\" presetName=\"Basse XXXX\"/>");
    const auto at = std::string(latin1Block.begin(), latin1Block.end()).find("XXXX");
    for (size_t i = at; i < at + 4; ++i)
        latin1Block[i] = static_cast<char>(0xff); // never valid in UTF-8

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"eight bytes", eightBytes},
        {"nine bytes, nothing to parse", nineBytes},
        {"wrong magic", block(valid, 0x21324357u)},
        {"zero length", block(valid, 0x21324356u, 0u)},
        {"negative length", block(valid, 0x21324356u, 0xffffffffu)},
        {"not XML", block("this is not xml")},
        {"foreign root",
         block("<OTHERPLUGIN uiScale=\"60\"><PARAM id=\"f1_cutoff\" value=\"20\"/></OTHERPLUGIN>")},
        // Documents the framework's reader mishandles: it reads past the end of malformed
        // UTF-8, never returns from a processing instruction followed by text, expands
        // declared entities without limit and keeps an attribute given twice.
        {"invalid UTF-8", latin1Block},
        // An overlong NUL passes the framework's UTF-8 check; its strings then copy the
        // text after it into a buffer sized up to it (a heap overflow, found by fuzzing).
        {"overlong NUL", blockOfBytes("<?xml version=\"1.0\"?><RUDOROVIZAZ presetName=\"X\xc0\x80 and a tail "
                                      "longer than the rounding\"/>")},
        {"instruction then text", block("<RUDOROVIZAZ uiScale=\"60\"><?"
                                        "?>x</RUDOROVIZAZ>")},
        {"document type", block("<!DOCTYPE R [<!ENTITY a \"b\">]><RUDOROVIZAZ presetName=\"&a;\"/>")},
        {"repeated attribute", block("<RUDOROVIZAZ uiScale=\"60\" uiScale=\"70\"/>")},
    };

    auto p = busyProcessor();
    const auto before = stateOf(*p);
    const auto snapshotB = p->session().abCompare().snapshot(1).createCopy();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        p->setStateInformation(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(stateOf(*p), before);
        EXPECT_EQ(p->session().settings().uiScalePercent(), 120);
        EXPECT_EQ(p->presets().currentName, "Busy");
        EXPECT_TRUE(p->session().abCompare().snapshot(1).isEquivalentTo(snapshotB));
    }
}

TEST(State, RootNameIsComparedIgnoringCaseAndLengthIsCappedByTheBlock)
{
    znt::RudoroVizazProcessor p;
    restore(p,
            block("<rudorovizaz presetName=\"Lower\"><PARAM id=\"f1_cutoff\" value=\"700\"/></rudorovizaz>"));
    EXPECT_EQ(p.presets().currentName, "Lower");
    EXPECT_NEAR(real(p, "f1_cutoff"), 700.0f, 0.01f);

    restore(p, block("<RUDOROVIZAZ presetName=\"Long\"/>", 0x21324356u, 1000000u));
    EXPECT_EQ(p.presets().currentName, "Long");

    // What the writer never produces but XML allows is still read: a declaration,
    // comments, non-ASCII UTF-8 text.
    restore(p, blockOfBytes(
                   "<?xml version=\"1.0\"?><!-- c --><RUDOROVIZAZ presetName=\"Basse \xc3\x89toile\"><!-- c "
                   "--><PARAM id=\"f1_cutoff\" value=\"900\"/></RUDOROVIZAZ>"));
    EXPECT_EQ(p.presets().currentName, juce::String::fromUTF8("Basse \xc3\x89toile"));
    EXPECT_NEAR(real(p, "f1_cutoff"), 900.0f, 0.01f);
}

TEST(State, SettingsAreClampedAndMissingOnesKept)
{
    struct Case
    {
        const char* attribute;
        int uiScale;
    };
    const Case cases[] = {
        {"30", 50},
        {"50", 50},
        {"51", 51},
        {"200", 200},
        {"500", 200},
        {"75.9", 75},
        {"abc", 50},
        {"-2147483648", 50},
        {"99999999999", 200},
        {"nan", 50},
        {"1e1234567890", 200},
        {"1e-1234567890", 50}, // exponents too long for the reader
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        znt::RudoroVizazProcessor p;
        restore(p, block(juce::String("<RUDOROVIZAZ uiScale=\"") + c.attribute + "\"/>"));
        EXPECT_EQ(p.session().settings().uiScalePercent(), c.uiScale);
    }

    znt::RudoroVizazProcessor p;
    p.session().settings().setUiScalePercent(120);
    p.session().updateCheck().setOn(false);
    p.presets().currentName = "Kept";
    restore(p, block("<RUDOROVIZAZ/>"));
    EXPECT_EQ(p.session().settings().uiScalePercent(), 120);
    EXPECT_FALSE(p.session().updateCheck().isOn());
    EXPECT_EQ(p.presets().currentName, "Kept");

    for (const auto& [text, expected] : {std::pair{"1", true},
                                         {"0", false},
                                         {"true", true},
                                         {"TRUE", true},
                                         {"no", false},
                                         {"-2147483648", true},
                                         {"7", true}})
    {
        SCOPED_TRACE(text);
        p.session().updateCheck().setOn(!expected);
        restore(p, block(juce::String("<RUDOROVIZAZ updateCheck=\"") + text + "\"/>"));
        EXPECT_EQ(p.session().updateCheck().isOn(), expected);
    }
}

TEST(State, ReduceMotionRoundTripsAndOldOrUnknownChoicesFollowTheDesktop)
{
    // Every choice comes back from the host state.
    for (int choice = 0; choice < znt::ReduceMotion::Count; ++choice)
    {
        znt::RudoroVizazProcessor a;
        a.session().settings().setReduceMotion(choice);
        znt::RudoroVizazProcessor b;
        b.session().settings().setReduceMotion((choice + 1) % znt::ReduceMotion::Count);
        restore(b, stateOf(a));
        EXPECT_EQ(b.session().settings().reduceMotion(), choice);
    }

    // A state saved before the setting existed, or holding a choice this version does
    // not know, follows the desktop, whatever the instance held before.
    for (const char* state :
         {"<RUDOROVIZAZ/>", "<RUDOROVIZAZ reduceMotion=\"3\"/>", "<RUDOROVIZAZ reduceMotion=\"-1\"/>",
          "<RUDOROVIZAZ reduceMotion=\"on\"/>", "<RUDOROVIZAZ uiScale=\"90\" updateCheck=\"0\"/>"})
    {
        SCOPED_TRACE(state);
        znt::RudoroVizazProcessor p;
        p.session().settings().setReduceMotion(znt::ReduceMotion::Off);
        restore(p, block(state));
        EXPECT_EQ(p.session().settings().reduceMotion(), znt::ReduceMotion::FollowDesktop);
    }

    // The choice is the instance's, not the sound's: a saved preset does not carry it.
    znt::RudoroVizazProcessor p;
    restore(p, block("<RUDOROVIZAZ reduceMotion=\"1\"/>"));
    ASSERT_EQ(p.session().settings().reduceMotion(), znt::ReduceMotion::On);
    ASSERT_TRUE(p.presets().save("Still"));
    const auto saved =
        znt::PresetManager::getUserFolder().getChildFile("Still.zantupreset").loadFileAsString();
    EXPECT_TRUE(saved.contains("PARAM")) << saved.substring(0, 200);
    EXPECT_FALSE(saved.contains("reduceMotion")) << saved.substring(0, 200);
}

TEST(State, DisplayRateRoundTripsOldOrUnknownChoicesReadSmoothAndNeitherPresetsNorAbTouchIt)
{
    // Every choice comes back from the host state.
    for (int choice = 0; choice < znt::DisplayRate::Count; ++choice)
    {
        znt::RudoroVizazProcessor a;
        a.session().settings().setDisplayRate(choice);
        znt::RudoroVizazProcessor b;
        b.session().settings().setDisplayRate((choice + 1) % znt::DisplayRate::Count);
        restore(b, stateOf(a));
        EXPECT_EQ(b.session().settings().displayRate(), choice);
    }

    // A state saved before the setting existed, or holding a choice this version does
    // not know, reads "Smooth", whatever the instance held before.
    for (const char* state :
         {"<RUDOROVIZAZ/>", "<RUDOROVIZAZ displayRate=\"3\"/>", "<RUDOROVIZAZ displayRate=\"-1\"/>",
          "<RUDOROVIZAZ displayRate=\"99999999999\"/>", "<RUDOROVIZAZ displayRate=\"light\"/>",
          "<RUDOROVIZAZ uiScale=\"90\" reduceMotion=\"2\"/>"})
    {
        SCOPED_TRACE(state);
        znt::RudoroVizazProcessor p;
        p.session().settings().setDisplayRate(znt::DisplayRate::SpectrumOff);
        restore(p, block(state));
        EXPECT_EQ(p.session().settings().displayRate(), znt::DisplayRate::Smooth);
    }

    // The choice is the instance's, not the sound's. The restored tree's attribute rides
    // along in the live parameter tree, so a preset saved, a preset loaded and an A/B
    // round trip must all leave the choice made since alone.
    znt::RudoroVizazProcessor p;
    restore(p, block("<RUDOROVIZAZ displayRate=\"2\"/>"));
    ASSERT_EQ(p.session().settings().displayRate(), znt::DisplayRate::SpectrumOff);
    p.session().settings().setDisplayRate(znt::DisplayRate::Light);
    ASSERT_TRUE(p.presets().save("Calm"));
    const auto saved =
        znt::PresetManager::getUserFolder().getChildFile("Calm.zantupreset").loadFileAsString();
    EXPECT_TRUE(saved.contains("PARAM")) << saved.substring(0, 200);
    EXPECT_FALSE(saved.contains("displayRate")) << saved.substring(0, 200);
    set(p, "f1_cutoff", 300.0f);
    p.session().abCompare().switchTo(1);
    set(p, "f1_cutoff", 900.0f);
    p.session().abCompare().switchTo(0);
    ASSERT_TRUE(p.presets().load("Calm"));
    EXPECT_EQ(p.session().settings().displayRate(), znt::DisplayRate::Light);
    znt::RudoroVizazProcessor q;
    restore(q, stateOf(p));
    EXPECT_EQ(q.session().settings().displayRate(), znt::DisplayRate::Light);
}

TEST(State, QualityRoundTripsOldOrUnknownChoicesReadStandardAndNeitherPresetsNorAbTouchIt)
{
    // A figure no quality has, so that a restore that leaves the latency alone shows.
    constexpr int kStaleLatency = 12345;

    // Every choice comes back from the host state, and the host hears its latency.
    for (const auto& choice : znt::kQualityChoices)
    {
        SCOPED_TRACE(std::string(choice.name));
        znt::RudoroVizazProcessor a;
        ASSERT_TRUE(a.setQuality(choice.choice));
        znt::RudoroVizazProcessor b;
        b.setQuality((choice.choice + 1) % znt::Quality::Count);
        b.setLatencySamples(kStaleLatency);
        restore(b, stateOf(a));
        EXPECT_EQ(b.session().quality().choice(), choice.choice);
        EXPECT_EQ(b.getLatencySamples(), znt::Engine::latencySamplesFor(choice.choice));
    }

    // A state saved before the setting existed, or holding a choice this version does
    // not know, reads Standard, whatever the instance held before.
    for (const char* state :
         {"<RUDOROVIZAZ/>", "<RUDOROVIZAZ quality=\"2\"/>", "<RUDOROVIZAZ quality=\"-1\"/>",
          "<RUDOROVIZAZ quality=\"99999999999\"/>", "<RUDOROVIZAZ quality=\"high\"/>",
          "<RUDOROVIZAZ quality=\"\"/>", "<RUDOROVIZAZ uiScale=\"90\" displayRate=\"1\"/>"})
    {
        SCOPED_TRACE(state);
        znt::RudoroVizazProcessor p;
        ASSERT_TRUE(p.setQuality(znt::Quality::High));
        p.setLatencySamples(kStaleLatency);
        restore(p, block(state));
        EXPECT_EQ(p.session().quality().choice(), znt::Quality::Standard);
        EXPECT_EQ(p.getLatencySamples(), znt::Engine::latencySamplesFor(znt::Quality::Standard));
    }

    // The choice is the instance's, not the sound's: a preset saved, a preset loaded and an
    // A/B round trip leave the choice made since the restore alone.
    znt::RudoroVizazProcessor p;
    restore(p, block("<RUDOROVIZAZ quality=\"1\"/>"));
    ASSERT_EQ(p.session().quality().choice(), znt::Quality::High);
    p.setQuality(znt::Quality::Standard);
    ASSERT_TRUE(p.presets().save("Steady"));
    const auto saved =
        znt::PresetManager::getUserFolder().getChildFile("Steady.zantupreset").loadFileAsString();
    EXPECT_TRUE(saved.contains("PARAM")) << saved.substring(0, 200);
    EXPECT_FALSE(saved.contains("quality")) << saved.substring(0, 200);
    p.setQuality(znt::Quality::High);
    set(p, "f1_cutoff", 300.0f);
    p.session().abCompare().switchTo(1);
    set(p, "f1_cutoff", 900.0f);
    p.session().abCompare().switchTo(0);
    ASSERT_TRUE(p.presets().load("Steady"));
    EXPECT_EQ(p.session().quality().choice(), znt::Quality::High);
    znt::RudoroVizazProcessor q;
    restore(q, stateOf(p));
    EXPECT_EQ(q.session().quality().choice(), znt::Quality::High);
}

TEST(State, ValuesThatAreNotFiniteRestoreAsDefaults)
{
    znt::RudoroVizazProcessor p;
    set(p, "f1_cutoff", 300.0f);
    set(p, "f1_reso", 0.9f);
    set(p, "mix", 0.2f);
    set(p, "f2_mix", 0.2f);
    set(p, "f1_mix", 0.2f);
    // An exponent of ten or more digits is the infinity or zero it means, not whatever an
    // overflowed integer in the framework's reader would make of it.
    restore(p, block("<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"nan\"/><PARAM id=\"f1_reso\" "
                     "value=\"-inf\"/><PARAM id=\"mix\" value=\"1e999\"/><PARAM id=\"f2_mix\" "
                     "value=\"0.5e5555555555555\"/><PARAM id=\"f1_mix\" value=\"0.5e-5555555555555\"/>"
                     "</RUDOROVIZAZ>"));
    EXPECT_NEAR(real(p, "f1_cutoff"), 1200.0f, 0.01f);
    EXPECT_NEAR(real(p, "f1_reso"), 0.3f, 1e-6f);
    EXPECT_NEAR(real(p, "mix"), 1.0f, 1e-6f);
    EXPECT_NEAR(real(p, "f2_mix"), 1.0f, 1e-6f) << "infinite: the default";
    EXPECT_EQ(real(p, "f1_mix"), 0.0f) << "a zero";
    for (auto* param : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
        EXPECT_TRUE(std::isfinite(p.apvts.getRawParameterValue(r->paramID)->load())) << r->paramID;
    }
}

bool hasChild(const Bytes& b, const char* type)
{
    return juce::parseXML(textOf(b))->getChildByName(type) != nullptr;
}

TEST(State, OnlyTheInactiveSlotIsSavedAndOnlyWhenItHoldsASound)
{
    znt::RudoroVizazProcessor p;
    auto b = stateOf(p);
    EXPECT_FALSE(hasChild(b, "abSlot0"));
    EXPECT_FALSE(hasChild(b, "abSlot1"));

    p.session().abCompare().switchTo(1);
    p.session().abCompare().switchTo(0);
    b = stateOf(p);
    EXPECT_FALSE(hasChild(b, "abSlot0"));
    ASSERT_TRUE(hasChild(b, "abSlot1"));
    const auto document = juce::parseXML(textOf(b));
    const auto* holder = document->getChildByName("abSlot1");
    ASSERT_EQ(holder->getNumChildElements(), 1);
    EXPECT_EQ(holder->getChildElement(0)->getTagName(), "RUDOROVIZAZ");
    EXPECT_EQ(holder->getChildElement(0)->getStringAttribute("abPresetName"), "Init");

    p.session().abCompare().switchTo(1);
    b = stateOf(p);
    EXPECT_TRUE(hasChild(b, "abSlot0"));
    EXPECT_FALSE(hasChild(b, "abSlot1"));
}

TEST(State, SavedWithBActiveComesBackWithTheLettersSwapped)
{
    znt::RudoroVizazProcessor a;
    set(a, "f1_cutoff", 500.0f);
    a.presets().currentName = "Sound A";
    a.session().abCompare().switchTo(1);
    set(a, "f1_cutoff", 3000.0f);
    a.presets().currentName = "Sound B";
    const auto saved = stateOf(a);
    EXPECT_TRUE(textOf(saved).contains("abSlot=\"1\""));

    znt::RudoroVizazProcessor b;
    restore(b, saved);
    EXPECT_EQ(b.session().abCompare().activeSlot(), 0);
    EXPECT_NEAR(real(b, "f1_cutoff"), 3000.0f, 0.01f) << "the live sound is what was B";
    EXPECT_EQ(b.presets().currentName, "Sound B");
    EXPECT_NEAR(snapshotValue(b.session().abCompare().snapshot(0), "f1_cutoff"), 3000.0f, 0.01f);
    EXPECT_NEAR(snapshotValue(b.session().abCompare().snapshot(1), "f1_cutoff"), 500.0f, 0.01f);
    EXPECT_EQ(b.session().abCompare().snapshot(1).getProperty("abPresetName").toString(), "Sound A");

    // Switching brings back the stored sound with its preset name.
    EXPECT_EQ(b.session().abCompare().switchTo(1), 1);
    EXPECT_NEAR(real(b, "f1_cutoff"), 500.0f, 0.01f);
    EXPECT_EQ(b.presets().currentName, "Sound A");
    EXPECT_EQ(b.session().abCompare().switchTo(0), 0);
    EXPECT_NEAR(real(b, "f1_cutoff"), 3000.0f, 0.01f);
    EXPECT_EQ(b.presets().currentName, "Sound B");
}

TEST(State, AfterARestoreWithoutSlotsBIsEmptyAndSwitchingChangesNothing)
{
    znt::RudoroVizazProcessor p;
    set(p, "f1_cutoff", 500.0f);
    p.session().abCompare().switchTo(1);
    restore(p, block("<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"800\"/></RUDOROVIZAZ>"));
    EXPECT_FALSE(p.session().abCompare().snapshot(1).isValid());
    const auto sound = normalisedValues(p);
    EXPECT_EQ(p.session().abCompare().switchTo(1), 1);
    EXPECT_EQ(normalisedValues(p), sound);
    EXPECT_NEAR(snapshotValue(p.session().abCompare().snapshot(1), "f1_cutoff"), 800.0f, 0.01f);
}

TEST(Programs, AreTheFactoryBank)
{
    znt::RudoroVizazProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 42);
    EXPECT_EQ(p.getProgramName(0), "Init");
    EXPECT_EQ(p.getProgramName(13), "Ring Bells");
    EXPECT_EQ(p.getProgramName(41), "Ring Bell");
    EXPECT_EQ(p.getProgramName(-1), "");
    EXPECT_EQ(p.getProgramName(42), "");
    EXPECT_EQ(p.getCurrentProgram(), 0);

    p.setCurrentProgram(41);
    EXPECT_EQ(p.presets().currentName, "Ring Bell");
    EXPECT_EQ(p.getCurrentProgram(), 41);
    p.setCurrentProgram(13);
    EXPECT_EQ(p.getCurrentProgram(), 13);
    EXPECT_NEAR(real(p, "f1_cutoff"), 440.0f, 0.01f);

    const auto before = normalisedValues(p);
    p.setCurrentProgram(-1);
    p.setCurrentProgram(42);
    EXPECT_EQ(p.getCurrentProgram(), 13);
    EXPECT_EQ(normalisedValues(p), before);

    p.changeProgramName(13, "Renamed");
    EXPECT_EQ(p.getProgramName(13), "Ring Bells");

    p.presets().currentName = "My User Preset";
    EXPECT_EQ(p.getCurrentProgram(), 0);
    p.presets().currentName = "ring bells";
    EXPECT_EQ(p.getCurrentProgram(), 0);
}
} // namespace
