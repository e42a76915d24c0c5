// MIDI learn: the CC table and learn handshake on their own, then bound to the real
// processor (CCs in the block, the hand-over to the host, the host state, presets, A/B,
// the default-mapping file and the audio thread's allocations). Runs in TestMain's
// temporary HOME.
#include "MidiLearn/MidiLearn.h"
#include "AllocationGuard.h"
#include "PluginProcessor.h"
#include "PresetFolderTest.h"
#include "Presets/PresetManager.h"
#include "ProcessorFixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using znt::MidiLearn;
using Kind = MidiLearn::Kind;

// -- the plain object ----------------------------------------------------------------

TEST(MidiLearnTable, CcValueGivesThePositionOfEachKindOfControl)
{
    // The parameter shape, the incoming CC value and the normalised position expected for it, so
    // one loop covers all three kinds of control.
    struct Case
    {
        // Kind first, then the number of choices, which is left at 0 for the continuous and toggle
        // rows.
        MidiLearn::Shape shape;
        int ccValue;
        float normalised;
    };
    // With two choices 63 / 127 = 0.496 rounds to 0 and 64 / 127 = 0.504 rounds to 1, so a two-way
    // choice flips at the same CC value as a toggle. With one choice the formula below would
    // divide by zero, so 0 is expected there. Values outside 0..127 are held to the ends.
    const Case cases[] = {
        {{Kind::continuous, 0}, 0, 0.0f},
        {{Kind::continuous, 0}, 127, 1.0f},
        {{Kind::continuous, 0}, 64, 64.0f / 127.0f},
        {{Kind::continuous, 0}, 200, 1.0f}, // clamped
        {{Kind::continuous, 0}, -5, 0.0f},
        // five choices: value -> round(value / 127 * 4) / 4
        {{Kind::choice, 5}, 0, 0.0f},
        {{Kind::choice, 5}, 15, 0.0f},   // 0.47 -> 0
        {{Kind::choice, 5}, 16, 0.25f},  // 0.50 -> 1
        {{Kind::choice, 5}, 64, 0.5f},   // 2.02 -> 2
        {{Kind::choice, 5}, 111, 0.75f}, // 3.496 -> 3
        {{Kind::choice, 5}, 127, 1.0f},
        {{Kind::choice, 2}, 63, 0.0f},
        {{Kind::choice, 2}, 64, 1.0f},
        {{Kind::choice, 1}, 127, 0.0f}, // a single choice stays put
        {{Kind::toggle, 0}, 0, 0.0f},
        {{Kind::toggle, 0}, 63, 0.0f},
        {{Kind::toggle, 0}, 64, 1.0f},
        {{Kind::toggle, 0}, 127, 1.0f},
    };
    // The shape and the value go into the message because the rows share one expectation, and the
    // line number alone would not tell which row failed.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MidiLearn::normalisedFor(c.shape, c.ccValue), c.normalised)
            << "kind " << static_cast<int>(c.shape.kind) << " choices " << c.shape.numChoices << " value "
            << c.ccValue;
}

class Table : public ::testing::Test
{
protected:
    // Four default shapes make 0..3 the valid parameter indices, so -1 and 4 are the nearest
    // invalid ones in the tests below.
    MidiLearn learn{std::vector<MidiLearn::Shape>(4)};
};

TEST_F(Table, LearningTakesTheNextCcAndAppliesNoneUntilItEnds)
{
    learn.startLearning(2);
    EXPECT_EQ(learn.learningParameter(), 2);
    // Completing too early must leave the learn armed: the CC sent next is still caught for
    // parameter 2.
    EXPECT_EQ(learn.completeLearning(), MidiLearn::kNone); // nothing arrived yet

    EXPECT_EQ(learn.controllerIn(74), MidiLearn::kNone); // caught, not applied
    // If a later CC replaced the caught one, completeLearning() would return 75 below and the
    // parameter would follow the wrong knob.
    EXPECT_EQ(learn.controllerIn(75), MidiLearn::kNone); // a second one is not caught
    // The mapping comes into force here, not when the CC arrives. The call returns the caught CC,
    // writes 74 -> 2 into the table and ends the learn, which is why the next controllerIn(74)
    // returns 2.
    EXPECT_EQ(learn.completeLearning(), 74);
    EXPECT_EQ(learn.learningParameter(), MidiLearn::kNone);
    EXPECT_EQ(learn.parameterOf(74), 2);
    EXPECT_EQ(learn.parameterOf(75), MidiLearn::kNone);
    EXPECT_EQ(learn.controllerIn(74), 2); // now applied
}

TEST_F(Table, ChannelModeControllersAreNeverLearnedNorApplied)
{
    for (int cc = MidiLearn::kFirstChannelModeController; cc < MidiLearn::kNumControllers; ++cc)
    {
        // The learn is started again for each controller, so a refusal is tested while something
        // is really waiting for a CC.
        learn.startLearning(1);
        EXPECT_EQ(learn.controllerIn(cc), MidiLearn::kNone) << cc;
        EXPECT_EQ(learn.completeLearning(), MidiLearn::kNone) << cc;
        EXPECT_FALSE(learn.assign(cc, 1)) << cc;
    }
    // No CC was caught in the loop, so the last learn is still waiting and has to be cancelled
    // explicitly. The table must then be empty, which shows that the refused assign() calls left
    // no entry either.
    learn.cancelLearning();
    EXPECT_TRUE(learn.empty());
    // The mod wheel is an ordinary learnable controller.
    EXPECT_TRUE(MidiLearn::isLearnable(1));
    // Controllers run from 0 to 127, so -1 and 128 are the first numbers outside on either side.
    EXPECT_FALSE(MidiLearn::isLearnable(-1));
    EXPECT_FALSE(MidiLearn::isLearnable(128));
}

TEST_F(Table, CancelAndForget)
{
    learn.startLearning(0);
    learn.cancelLearning();
    EXPECT_EQ(learn.controllerIn(10), MidiLearn::kNone); // nothing to catch for, nothing mapped
    // A second learn of the same parameter would complete with 10 if the CC sent after the cancel
    // had been kept.
    learn.startLearning(0);
    EXPECT_EQ(learn.completeLearning(), MidiLearn::kNone); // the cancelled learn left nothing behind

    // The learn started above is still waiting, as completeLearning() returned kNone, so this call
    // has a real one to cancel. The later call with 4, one past the last index, tests that no
    // learn starts from idle.
    learn.startLearning(-1); // not a parameter: cancels
    EXPECT_EQ(learn.learningParameter(), MidiLearn::kNone);
    learn.startLearning(4);
    EXPECT_EQ(learn.learningParameter(), MidiLearn::kNone);

    ASSERT_TRUE(learn.assign(7, 3));
    // forget() returns the CC it released, or kNone when the parameter had none, so a second call
    // is harmless and tells the caller that nothing changed.
    EXPECT_EQ(learn.forget(3), 7);
    EXPECT_EQ(learn.forget(3), MidiLearn::kNone);
    EXPECT_EQ(learn.controllerIn(7), MidiLearn::kNone);
    EXPECT_TRUE(learn.empty());
}

TEST_F(Table, OneCcPerParameterAndOneParameterPerCc)
{
    // Both directions must stay unique. After 20 -> 1, 21 -> 1 and 21 -> 2, the single pair (21,
    // 2) is left: the second call drops CC 20, and the third takes CC 21 away from parameter 1.
    ASSERT_TRUE(learn.assign(20, 1));
    ASSERT_TRUE(learn.assign(21, 1)); // the parameter moves to its new CC
    EXPECT_EQ(learn.parameterOf(20), MidiLearn::kNone);
    EXPECT_EQ(learn.controllerOf(1), 21);
    ASSERT_TRUE(learn.assign(21, 2)); // the CC moves to its new parameter
    EXPECT_EQ(learn.controllerOf(1), MidiLearn::kNone);
    // Pairs are (CC, parameter). The extra parentheses keep the commas of the template arguments
    // from splitting the macro's arguments.
    EXPECT_EQ((learn.mappings()), (std::vector<std::pair<int, int>>{{21, 2}}));
    EXPECT_FALSE(learn.assign(22, 4)); // no such parameter
    EXPECT_FALSE(learn.assign(22, -1));
}

TEST_F(Table, PendingPositionsKeepTheNewestPerParameter)
{
    EXPECT_FALSE(learn.hasPending());
    learn.publish(1, 0.25f);
    learn.publish(3, 0.5f);
    // Overwrites the 0.25 that has not been drained yet. The drain then reports parameter 1 once,
    // with 0.75, and still ahead of parameter 3 although its last publish came later.
    learn.publish(1, 0.75f);
    learn.publish(9, 0.5f); // no such parameter: ignored
    std::vector<std::pair<int, float>> seen;
    learn.drainPending([&seen](int p, float v) { seen.emplace_back(p, v); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, float>>{{1, 0.75f}, {3, 0.5f}}));
    seen.clear();
    // A drained position must not be delivered again, or the message thread would keep setting a
    // parameter that nobody moves.
    learn.drainPending([&seen](int p, float v) { seen.emplace_back(p, v); });
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(learn.hasPending());
}

// -- bound to the processor ------------------------------------------------------------

class MidiLearnProcessor : public znt::test::PresetFolderTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base class returns from that function alone, so the check after
        // it is needed to stop before a processor is made without its preset folder.
        PresetFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        // Made after the base set-up because a new processor reads the default mapping file while
        // it is constructed.
        p = std::make_unique<znt::RudoroVizazProcessor>();
        znt::test::prepare(*p, znt::test::kSampleRate, kBlock);
    }

    // One block with these controller events (channel, cc, value) at its start.
    void runControllers(const std::vector<std::array<int, 3>>& events)
    {
        // The events all sit at sample 0, and a MidiBuffer keeps events of equal time in the order
        // they were added. The order of the vector is therefore the order the processor sees, and
        // for a repeated CC the last value wins.
        juce::AudioBuffer<float> buffer(2, kBlock);
        // A newly sized AudioBuffer holds undefined samples, so it is cleared to give the
        // processor silence as input.
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [channel, cc, value] : events)
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, cc, value), 0);
        p->processBlock(buffer, midi);
    }

    // The value the sound side reads, in real units. It can run ahead of the parameter object
    // until update() has handed the CC value over.
    float raw(const juce::String& id) const { return p->apvts.getRawParameterValue(id)->load(); }
    float real(const juce::String& id) const
    {
        // The host's view: the parameter holds a normalised value, converted here to real units so
        // that it can be compared with raw().
        auto* r = p->apvts.getParameter(id);
        return r->convertFrom0to1(r->getValue());
    }
    float stored(const juce::String& id) const
    {
        // copyState() brings the tree up to date with the parameters before copying, so this reads
        // what a save at this moment would hold.
        return static_cast<float>(p->apvts.copyState().getChildWithProperty("id", id).getProperty("value"));
    }

    static juce::MemoryBlock stateOf(znt::RudoroVizazProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    static constexpr int kBlock = 64;
    std::unique_ptr<znt::RudoroVizazProcessor> p;
};

// Skewed range: start + (end - start) * n^(1/skew), the skew putting `centre` halfway.
float skewed(float start, float end, float centre, float n)
{
    // Solves ((centre - start) / (end - start))^skew = 0.5. For 20..20000 with centre 640 that is
    // log(0.5) / log(620 / 19980) = 0.1996, and CC value 64, n = 0.504, then gives about 665 Hz.
    // Worked out in double so that rounding here stays well below the test's tolerance.
    const double skew = std::log(0.5) / std::log((centre - start) / static_cast<double>(end - start));
    return static_cast<float>(start + (end - start) * std::pow(static_cast<double>(n), 1.0 / skew));
}

TEST_F(MidiLearnProcessor, CcMovesEachKindOfParameterAcrossItsRange)
{
    struct Case
    {
        const char* id;
        int ccValue;
        // Expected value in the parameter's own unit; for a choice that is the index, for a switch
        // 0 or 1.
        float real;
    };
    const Case cases[] = {
        {"f1_cutoff", 0, 20.0f}, // skewed: 20 Hz .. 20 kHz, 640 Hz halfway
        {"f1_cutoff", 127, 20000.0f},
        {"f1_cutoff", 64, skewed(20.0f, 20000.0f, 640.0f, 64.0f / 127.0f)},
        {"inGain", 0, -24.0f}, // linear, 0.01 dB steps
        {"inGain", 127, 24.0f},
        {"seq_len", 0, 1.0f}, // integers 1..16
        {"seq_len", 127, 16.0f},
        {"seq_len", 64, 9.0f},                                       // 1 + 15 * 0.504 = 8.56 -> 9
        {"f1_type", 127, static_cast<float>(znt::FilterType::Last)}, // the last filter type
        {"f1_type", 64,
         std::round(64.0f / 127.0f *
                    static_cast<float>(znt::FilterType::Last))}, // 64/127 of the last index, rounded
        {"f1_type", 1, 0.0f},                                    // 0.45
        {"mode", 63, 0.0f},                                      // two choices
        {"mode", 64, 1.0f},
        {"lfo1_sync", 63, 0.0f}, // a switch
        {"lfo1_sync", 64, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.ccValue);
        // The rows share CC 21. Assigning it again takes it from the previous row's parameter, so
        // one CC message moves one parameter at a time.
        ASSERT_TRUE(p->session().midiLearn().assign(21, c.id));
        runControllers({{1, 21, c.ccValue}});
        // The sound side follows in the block itself...
        EXPECT_NEAR(raw(c.id), c.real, std::abs(c.real) * 1.0e-5f + 1.0e-4f);
        p->session().midiLearn().update();
        // ...the parameter after the message thread's hand-over, at the same value.
        EXPECT_NEAR(real(c.id), c.real, std::abs(c.real) * 1.0e-5f + 1.0e-4f);
        // Compared exactly, unlike the checks against the worked-out value: a difference between
        // the two sides, however small, would make the sound step when the hand-over arrives.
        EXPECT_EQ(raw(c.id), real(c.id));
        EXPECT_EQ(stored(c.id), raw(c.id)); // and a saved state holds it
    }
}

// Listens as a host would and keeps the notifications in order, so a test can check how many there
// were and whether they were wrapped in a gesture.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        // The offset of -1 keeps begin and end apart for index 0 as well: its end is stored as -1,
        // where a plain minus sign would give 0 again.
        gestures.push_back(-1 - index);
    }
    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures; // index on begin, -1 - index on end
};

TEST_F(MidiLearnProcessor, HostHearsTheNewestValueAsAGestureOnlyAfterTheHandOver)
{
    auto* cutoff = p->apvts.getParameter("f1_cutoff");
    const int index = cutoff->getParameterIndex();
    const float before = cutoff->getValue();
    ASSERT_TRUE(p->session().midiLearn().assign(74, "f1_cutoff"));

    HostRecorder host;
    p->addListener(&host);
    // Two moves of the same CC in one block. The host must later hear one change, to 100 / 127,
    // and nothing of the 10 before it.
    runControllers({{3, 74, 10}, {16, 74, 100}}); // any channel
    EXPECT_TRUE(host.changes.empty());            // nothing from the audio thread
    EXPECT_EQ(cutoff->getValue(), before);

    // The message thread's step, called by hand here. It takes the pending position and sets the
    // parameter, and that is what notifies the listener.
    p->session().midiLearn().update();
    // The recorder is a local that is destroyed before the fixture's processor, so it must be
    // taken off the listener list before the test returns.
    p->removeListener(&host);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].first, index);
    EXPECT_FLOAT_EQ(host.changes[0].second, 100.0f / 127.0f);
    EXPECT_EQ(host.gestures, (std::vector<int>{index, -1 - index}));

    // An unmapped CC and a channel-mode message move nothing.
    const float now = raw("f1_cutoff");
    // CC 75 has no mapping and 123 is a channel-mode message. A value of 0 would pull the cutoff
    // down to 20 Hz if either one reached it.
    runControllers({{1, 75, 0}, {1, 123, 0}});
    p->session().midiLearn().update();
    EXPECT_EQ(raw("f1_cutoff"), now);
}

TEST_F(MidiLearnProcessor, LearnThroughTheBlockThenForget)
{
    const float before = raw("f1_reso");
    p->session().midiLearn().startLearning("f1_reso");
    EXPECT_EQ(p->session().midiLearn().learningParameterId(), "f1_reso");
    // 121 comes first to show that it is passed over while the learn keeps waiting. The 127 on CC
    // 16 would push the resonance to its top if the learning move were applied.
    runControllers({{5, 121, 0}, {5, 16, 127}}); // 121 is never learned; 16 is
    EXPECT_EQ(raw("f1_reso"), before);           // the learning CC is not applied
    // Completes the learn: the block caught CC 16, and this call writes it into the table and
    // clears the learning ID.
    p->session().midiLearn().update();
    EXPECT_EQ(p->session().midiLearn().learningParameterId(), "");
    EXPECT_EQ(
        p->session().midiLearn().table().controllerOf(p->apvts.getParameter("f1_reso")->getParameterIndex()),
        16);
    // The record is keyed by parameter ID with the CC as its value, unlike the table, which works
    // with indices.
    EXPECT_EQ(juce::JSON::toString(p->session().midiLearn().mappingRecord(), true), "{\"f1_reso\": 16}");

    runControllers({{1, 16, 127}});
    EXPECT_FLOAT_EQ(raw("f1_reso"), 1.0f);

    EXPECT_TRUE(p->session().midiLearn().forget("f1_reso"));
    EXPECT_FALSE(p->session().midiLearn().forget("f1_reso"));
    // With the mapping gone, 0 must not pull the resonance down from the 1.0 that the last CC set.
    runControllers({{1, 16, 0}});
    EXPECT_FLOAT_EQ(raw("f1_reso"), 1.0f);

    p->session().midiLearn().startLearning("f1_reso");
    // The empty ID cancels, so CC 17 in the next block finds no learn to complete and the table
    // stays empty.
    p->session().midiLearn().startLearning(""); // cancels
    runControllers({{1, 17, 0}});
    p->session().midiLearn().update();
    EXPECT_TRUE(p->session().midiLearn().table().empty());
    p->session().midiLearn().startLearning("no_such_parameter");
    EXPECT_EQ(p->session().midiLearn().learningParameterId(), "");
}

TEST_F(MidiLearnProcessor, ModWheelStillPlaysWhenLearned)
{
    ASSERT_TRUE(p->session().midiLearn().assign(1, "f1_drive"));
    // One event serves both uses: it sets the mod wheel and moves the mapped parameter.
    runControllers({{1, 1, 127}});
    EXPECT_FLOAT_EQ(p->getModWheel(), 1.0f);
    EXPECT_FLOAT_EQ(raw("f1_drive"), p->apvts.getParameter("f1_drive")->convertFrom0to1(1.0f));
}

TEST_F(MidiLearnProcessor, MappingTravelsInTheHostStateNotInPresetsAndSurvivesPresetsAndAb)
{
    ASSERT_TRUE(p->session().midiLearn().assign(74, "f1_cutoff"));
    // CC 0 is a valid controller and must not be taken for "none". It also comes first in the
    // saved element, ahead of 74, although it was assigned second.
    ASSERT_TRUE(p->session().midiLearn().assign(0, "fx_type"));
    const auto expected = p->session().midiLearn().table().mappings();

    const auto state = stateOf(*p);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(xml, nullptr);
    const auto* mapping = xml->getChildByName("MidiMapping");
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->getNumChildElements(), 2);
    EXPECT_EQ(mapping->getChildElement(0)->getStringAttribute("id"), "fx_type"); // IDs, not indices
    EXPECT_EQ(mapping->getChildElement(0)->getIntAttribute("cc"), 0);

    znt::RudoroVizazProcessor other;
    other.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(other.session().midiLearn().table().mappings(), expected);
    // Restoring twice does not pile mappings up in the parameter tree or the next state.
    other.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // If the mapping element stayed in the parameter tree, the next save would write it again
    // beside the one made from the table, and the state would grow with every restore.
    EXPECT_FALSE(other.apvts.state.getChildWithName("MidiMapping").isValid());
    const auto again = stateOf(other);
    const auto againXml =
        juce::AudioProcessor::getXmlFromBinary(again.getData(), static_cast<int>(again.getSize()));
    int count = 0;
    // Counts all matching children, because getChildByName() would find the first one and hide a
    // duplicate.
    for (const auto* child : againXml->getChildIterator())
        count += child->hasTagName("MidiMapping") ? 1 : 0;
    EXPECT_EQ(count, 1);

    // Presets neither carry nor clear it.
    ASSERT_TRUE(p->presets().save("Mapped"));
    EXPECT_FALSE(znt::PresetManager::fileForPreset("Mapped").loadFileAsString().contains("MidiMapping"));
    ASSERT_TRUE(p->presets().load("Acid Line"));
    EXPECT_EQ(p->session().midiLearn().table().mappings(), expected);
    // To the other slot and back. Each switch replaces parameter values, and the CC table must
    // come through both unchanged.
    p->session().abCompare().switchTo(1);
    p->session().abCompare().switchTo(0);
    EXPECT_EQ(p->session().midiLearn().table().mappings(), expected);

    // A state that holds an empty mapping clears it.
    znt::RudoroVizazProcessor empty;
    const auto emptyState = stateOf(empty);
    // A restore replaces the mapping as a whole, it does not merge. An empty mapping element
    // therefore clears the table, while a state without the element leaves it alone, as the
    // default-file test checks.
    p->setStateInformation(emptyState.getData(), static_cast<int>(emptyState.getSize()));
    EXPECT_TRUE(p->session().midiLearn().table().empty());
}

TEST_F(MidiLearnProcessor, StateEntriesThatNameNothingAreSkipped)
{
    // The first entry is the one that must survive. A CC of "x", a missing one and an empty one
    // would all become 0 if simply read as integers, and would map CC 0 by mistake. The last entry
    // has a usable CC and ID but the wrong tag name.
    const juce::String text = "<RUDOROVIZAZ><MidiMapping>"
                              "<Map cc=\"74\" id=\"f1_cutoff\"/>"
                              "<Map cc=\"75\" id=\"gone_parameter\"/>"
                              "<Map cc=\"123\" id=\"f1_reso\"/>"
                              "<Map cc=\"-1\" id=\"f1_drive\"/>"
                              "<Map cc=\"x\" id=\"f1_mix\"/>"
                              "<Map id=\"f1_level\"/>"
                              "<Map cc=\"\" id=\"f1_fm\"/>"
                              "<Other cc=\"2\" id=\"f1_pan\"/>"
                              "</MidiMapping></RUDOROVIZAZ>";
    juce::MemoryBlock block;
    // Wraps the XML in the binary form that setStateInformation() expects from a host. The text
    // has to be well formed, since parseXML() returns null otherwise and is dereferenced here.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), block);
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(juce::JSON::toString(p->session().midiLearn().mappingRecord(), true), "{\"f1_cutoff\": 74}");
}

TEST_F(MidiLearnProcessor, DefaultFileStartsNewInstancesAndStatesWithoutAMappingKeepIt)
{
    ASSERT_TRUE(p->session().midiLearn().assign(74, "f1_cutoff"));
    ASSERT_TRUE(p->session().midiLearn().assign(1, "lfo1_sync"));
    ASSERT_TRUE(p->session().midiLearn().saveAsDefault());
    const auto file = znt::MidiLearnBinding::getDefaultFile();
    EXPECT_EQ(file.getParentDirectory(), znt::PresetManager::getRootFolder());
    // The file holds an array of records with "cc" and "id", not the object keyed by ID that
    // mappingRecord() returns.
    EXPECT_TRUE(juce::JSON::parse(file.loadFileAsString()).isArray());

    // Constructed after the save, because the file is read when a processor is made; an existing
    // instance would not show it.
    znt::RudoroVizazProcessor fresh;
    EXPECT_EQ(fresh.session().midiLearn().table().mappings(), p->session().midiLearn().table().mappings());

    // A state from before MIDI learn: the parameters load, the instance keeps its mapping.
    auto oldState = fresh.apvts.copyState();
    // Gives the state a known value to look for, so the test can tell that the parameters were
    // loaded while the mapping was left alone. The null pointer means no undo manager.
    oldState.getChildWithProperty("id", "f1_reso").setProperty("value", 0.5f, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*oldState.createXml(), block);
    fresh.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_FLOAT_EQ(fresh.apvts.getRawParameterValue("f1_reso")->load(), 0.5f);
    EXPECT_EQ(fresh.session().midiLearn().table().mappings(), p->session().midiLearn().table().mappings());
}

TEST_F(MidiLearnProcessor, UnreadableDefaultFilesGiveNoMapping)
{
    const auto file = znt::MidiLearnBinding::getDefaultFile();
    // Each text fails at a different stage: parsing, the outer type, the record's field types, or
    // the CC and ID themselves. 74.5 must not be cut to 74, nor "74" converted, and 120 is a
    // channel-mode controller.
    const char* texts[] = {
        "",
        "not json",
        "{\"cc\": 74, \"id\": \"f1_cutoff\"}",       // not an array
        "[{\"cc\": 74, \"id\": \"f1_cutoff\"",       // cut short
        "[{\"cc\": \"74\", \"id\": \"f1_cutoff\"}]", // cc as text
        "[{\"cc\": 74.5, \"id\": \"f1_cutoff\"}]",
        "[{\"cc\": 120, \"id\": \"f1_cutoff\"}]",
        "[{\"cc\": 74, \"id\": 3}]",
        "[{\"cc\": 74, \"id\": \"unknown\"}]",
        "[null, 4, [], {}]",
        "\xff\xfe[]",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE(text);
        file.getParentDirectory().createDirectory();
        // Written as raw bytes, so that the last text, which is not valid UTF-8, reaches the file
        // unchanged. strlen() is enough because no text contains a zero byte.
        ASSERT_TRUE(file.replaceWithData(text, std::strlen(text)));
        // A new processor for each text, since the file is read during construction.
        znt::RudoroVizazProcessor fresh;
        EXPECT_TRUE(fresh.session().midiLearn().table().empty());
    }

    // One good record among bad ones is kept; an oversized file is not read at all.
    ASSERT_TRUE(file.replaceWithText("[{\"cc\": 120, \"id\": \"f1_reso\"}, {\"cc\": 7, \"id\": \"mix\"}]"));
    {
        znt::RudoroVizazProcessor fresh;
        EXPECT_EQ(juce::JSON::toString(fresh.session().midiLearn().mappingRecord(), true), "{\"mix\": 7}");
    }
    juce::String big = "[{\"cc\": 7, \"id\": \"mix\"}";
    // Each record adds 28 characters until the text has at least 131072. It stays valid JSON, and
    // its CC 7 record is the one accepted just above, so an empty table can only come from the
    // size.
    while (big.length() < (1 << 17))
        big << ", {\"cc\": 8, \"id\": \"f1_reso\"}";
    ASSERT_TRUE(file.replaceWithText(big + "]"));
    znt::RudoroVizazProcessor fresh;
    EXPECT_TRUE(fresh.session().midiLearn().table().empty());
}

TEST_F(MidiLearnProcessor, AudioThreadAllocatesNothingWithMappedCcsOrALearn)
{
    // One mapping of each kind, continuous, choice and toggle, so each way of turning a CC value
    // into a position runs under the guard.
    ASSERT_TRUE(p->session().midiLearn().assign(74, "f1_cutoff"));
    ASSERT_TRUE(p->session().midiLearn().assign(75, "f1_type"));
    ASSERT_TRUE(p->session().midiLearn().assign(76, "lfo1_sync"));
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);

    long total = 0;
    for (int block = 0; block < 64; ++block)
    {
        // The first 32 blocks run with mappings alone, the rest with a learn begun. It is started
        // before the guard exists, so the count leaves out this message-thread call.
        if (block == 32)
            p->session().midiLearn().startLearning("f1_reso");
        midi.clear();
        // CCs 74 to 76 are mapped and 77 is not, so the unmapped path runs too. The channel goes
        // through 1 to 16 and the position moves one sample per block; in block 5 CC 74 carries
        // (65 + 74) % 128 = 11.
        for (int cc = 74; cc <= 77; ++cc)
            midi.addEvent(juce::MidiMessage::controllerEvent(1 + block % 16, cc, (block * 13 + cc) % 128),
                          block % kBlock);
        buffer.clear();
        // Made after the buffers are filled, so that allocations by the test's own set-up are not
        // counted against processBlock().
        znt::test::allocation::Guard guard;
        p->processBlock(buffer, midi);
        total += guard.count();
    }
    EXPECT_EQ(total, 0);
    // Left until after the loop, so blocks 32 to 63 run with the learn caught but not completed.
    // CC 74 is the first event of block 32, so it is the one learned, and it moves from the cutoff
    // to the resonance.
    p->session().midiLearn().update();
    EXPECT_EQ(
        p->session().midiLearn().table().controllerOf(p->apvts.getParameter("f1_reso")->getParameterIndex()),
        74);
}
} // namespace

// CC moves are played, not edited: they make no undo step, and undoing an edit of another
// parameter leaves the value a CC set.
TEST_F(MidiLearnProcessor, MappedCcsMakeNoUndoStepAndUndoLeavesTheirValues)
{
    auto& history = p->session().editHistory();
    auto* reso = p->apvts.getParameter("f1_reso");
    auto* cutoff = p->apvts.getParameter("f1_cutoff");
    const float resoBefore = reso->getValue();
    // A page edit of the resonance, as the attachments report it: one step.
    history.pageGestureBegan();
    // Reported before the value is set, while the parameter still holds the old value that undo
    // has to bring back.
    history.pageValueWillChange(*reso);
    // Picks the side away from the current value, so the edit is a change of at least 0.3 whatever
    // the default is.
    reso->setValueNotifyingHost(resoBefore < 0.5f ? 0.8f : 0.2f);
    history.pageGestureEnded();
    ASSERT_EQ(history.numUndoSteps(), 1);

    ASSERT_TRUE(p->session().midiLearn().assign(74, "f1_cutoff"));
    runControllers({{1, 74, 100}});
    p->session().midiLearn().update();
    EXPECT_FLOAT_EQ(cutoff->getValue(), 100.0f / 127.0f);
    EXPECT_EQ(history.numUndoSteps(), 1) << "a CC makes no step";

    // Takes back the page edit although the CC move came later. If the CC had made a step, this
    // would undo the cutoff instead and leave the resonance changed.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(reso->getValue(), resoBefore);
    EXPECT_FLOAT_EQ(cutoff->getValue(), 100.0f / 127.0f) << "undo leaves what the CC set";
    EXPECT_FALSE(history.canUndo());
}
