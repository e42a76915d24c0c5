// Undo and redo on the real processor: page gestures sent through the relays as the page
// sends them, preset loads and A/B switches through the native functions, host
// automation beside them, the step limit and the preset's "edited" state.
#include "Editor/NativeFunctions.h"
#include "PageCaller.h"
#include "PluginProcessor.h"
#include "ProcessorFixture.h"
#include "WebView/Bridge.h"
#include "WebView/WebParameterAttachments.h"
#include "WebView/WebRelays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using Values = std::vector<float>;

// The values are normalised and in the order of getParameters(). The two helpers below rely on
// that order when they turn an index back into a parameter.
Values allValues(const juce::AudioProcessor& p)
{
    return znt::normalisedValues(p);
}

// Bit for bit, with the parameters that differ named.
::testing::AssertionResult sameValues(const juce::AudioProcessor& p, const Values& a, const Values& b)
{
    // The loop indexes b by a's length, so unequal sizes have to be turned away first.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    // The differences are collected rather than ending at the first, so one failure shows every
    // parameter that is off.
    juce::StringArray differing;
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. An undo that is off
    // in the last bit fails here.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            differing.add(p.getParameters()[static_cast<int>(i)]->getName(32) + " " + juce::String(a[i], 9) +
                          " vs " + juce::String(b[i], 9));
    if (differing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing.joinIntoString(", ").toStdString();
}

// Uses the same byte comparison as sameValues but has no size check, so b must be at least as long
// as a. Parameters without an ID are skipped.
std::set<juce::String> changedIds(const juce::AudioProcessor& p, const Values& a, const Values& b)
{
    std::set<juce::String> ids;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(
                    p.getParameters()[static_cast<int>(i)]))
                ids.insert(withId->paramID);
    return ids;
}

// Counts what a host is told.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // A set counts a parameter once however often it is reported, so its size is the number of
        // different parameters touched.
        changed.insert(index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestureEnds; }

    std::set<int> changed;
    // These are totals over the parameters, so a test can compare them with the number of restored
    // ones and with each other.
    int gestureBegins = 0, gestureEnds = 0;
};

// The processor with the editor's relays, attachments and native functions, without a
// window: events and calls go in as the page sends them.
struct Page
{
    // Declared first, so it is built before the context that is made from it and destroyed after
    // the members that refer to it.
    znt::RudoroVizazProcessor processor;
    // The relays are held by pointer, so their addresses stay the same while the vectors grow. The
    // attachments are given them by reference.
    std::vector<std::unique_ptr<znt::web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<znt::web::WebComboBoxRelay>> comboRelays;
    std::vector<std::unique_ptr<znt::web::WebToggleButtonRelay>> toggleRelays;
    std::shared_ptr<znt::NativeContext> context =
        std::make_shared<znt::NativeContext>(znt::nativeContextFor(processor));
    std::unique_ptr<znt::web::Bridge> bridge;
    std::unique_ptr<znt::test::PageCaller> caller;
    std::vector<std::unique_ptr<znt::web::WebParameterAttachment>> attachments;

    Page()
    {
        processor.session().updateCheck().setOrigin({});
        // The options are built up by reassigning the result of each call. The native functions
        // and the relays all have to be in before the bridge is made from them.
        auto options = znt::addNativeFunctions(znt::web::Options(), context);
        for (const auto& id : znt::idsOfKind(processor, znt::ParamKind::slider))
            options = options.withOptionsFrom(
                *sliderRelays.emplace_back(std::make_unique<znt::web::WebSliderRelay>(id)));
        for (const auto& id : znt::idsOfKind(processor, znt::ParamKind::combo))
            options = options.withOptionsFrom(
                *comboRelays.emplace_back(std::make_unique<znt::web::WebComboBoxRelay>(id)));
        for (const auto& id : znt::idsOfKind(processor, znt::ParamKind::toggle))
            options = options.withOptionsFrom(
                *toggleRelays.emplace_back(std::make_unique<znt::web::WebToggleButtonRelay>(id)));
        bridge = std::make_unique<znt::web::Bridge>(options);
        caller = std::make_unique<znt::test::PageCaller>(*bridge);

        // The attachments share one history, so gestures on sliders, dropdowns and toggles land in
        // a single list of steps, in the order they were made.
        auto* history = &processor.session().editHistory();
        // A relay's name is the parameter's ID. The IDs come from this same processor, so the
        // lookup is dereferenced without a null check.
        for (auto& relay : sliderRelays)
            attachments.push_back(std::make_unique<znt::web::WebSliderParameterAttachment>(
                *processor.apvts.getParameter(relay->getName()), *relay, history));
        for (auto& relay : comboRelays)
            attachments.push_back(std::make_unique<znt::web::WebComboBoxParameterAttachment>(
                *processor.apvts.getParameter(relay->getName()), *relay, history));
        for (auto& relay : toggleRelays)
            attachments.push_back(std::make_unique<znt::web::WebToggleButtonParameterAttachment>(
                *processor.apvts.getParameter(relay->getName()), *relay, history));
    }

    ~Page()
    {
        // Teardown runs from user to used: the attachments go while their relays and parameters
        // still exist, and the caller goes before the bridge it was given by reference.
        attachments.clear();
        caller.reset();
        bridge.reset();
    }

    // The frame is put together as text with nothing escaped. The payload must already be valid
    // JSON, and the event ID must not contain quotes.
    void send(const juce::String& eventId, const juce::String& payloadJson)
    {
        bridge->handleFrame("{\"eventId\":\"" + eventId + "\",\"payload\":" + payloadJson + "}");
    }
    // The number is written with nine decimals, so 0.5 goes out as 0.500000000. Sliders send it in
    // the parameter's own units, dropdowns as a position from 0 to 1.
    void value(const juce::String& eventId, double v)
    {
        send(eventId, "{\"eventType\":\"valueChanged\",\"value\":" + juce::String(v, 9) + "}");
    }

    // The page's gestures.
    void dragStart(const juce::String& id)
    {
        send("__juce__slider" + id, R"({"eventType":"sliderDragStarted"})");
    }
    void dragEnd(const juce::String& id)
    {
        send("__juce__slider" + id, R"({"eventType":"sliderDragEnded"})");
    }
    // With an empty list the drag is just a start and an end, which is what a click on a knob
    // sends.
    void drag(const juce::String& id, const std::vector<double>& reals)
    {
        dragStart(id);
        for (const double v : reals)
            value("__juce__slider" + id, v);
        dragEnd(id);
    }
    // A typed value arrives with no drag start or end around it, so the attachment has to make it
    // a complete step by itself.
    void type(const juce::String& id, double real) { value("__juce__slider" + id, real); }
    // A dropdown sends its place between the first and the last choice: index 2 of 5 goes out as 2
    // / 4 = 0.5. The parameter needs at least two choices, and the reference cast throws if it is
    // not a choice parameter.
    void choose(const juce::String& id, int index)
    {
        const auto& choice = dynamic_cast<juce::AudioParameterChoice&>(*processor.apvts.getParameter(id));
        value("__juce__comboBox" + id, static_cast<double>(index) / (choice.choices.size() - 1));
    }
    // A toggle's payload carries a JSON true or false rather than a number, so it cannot go
    // through value().
    void toggle(const juce::String& id, bool on)
    {
        send("__juce__toggle" + id,
             juce::String("{\"eventType\":\"valueChanged\",\"value\":") + (on ? "true" : "false") + "}");
    }
    // A sequencer stroke as the page draws it: each bar's gesture opens when the stroke
    // first reaches it, and all of them end when the pointer lifts.
    void stroke(const std::vector<std::pair<int, double>>& points)
    {
        std::vector<juce::String> opened;
        for (const auto& [step, v] : points)
        {
            const auto id = "seq_step" + juce::String(step);
            // Going back over a bar must not start its gesture a second time; it just sends
            // another value.
            if (std::find(opened.begin(), opened.end(), id) == opened.end())
            {
                opened.push_back(id);
                dragStart(id);
            }
            value("__juce__slider" + id, v);
        }
        // The ends come after the last value, so the gestures overlap. That overlap marks the bars
        // as one stroke, which the history must turn into one step.
        for (const auto& id : opened)
            dragEnd(id);
    }

    // A missing reply is recorded as a failure but does not stop the test. The caller then gets an
    // empty value, whose fields read as false, 0 or an empty string.
    juce::var call(const juce::String& name, const juce::Array<juce::var>& params = {})
    {
        auto reply = caller->call(name, params);
        EXPECT_TRUE(reply.has_value()) << "no reply from " << name;
        return reply.value_or(juce::var());
    }
    // Gives the value in the parameter's own units, unlike allValues, which is normalised.
    float real(const juce::String& id) { return znt::test::real(processor, id); }
    // Host automation: a value set outside any page gesture.
    void automate(const juce::String& id, float real) { znt::test::set(processor, id, real); }
    // The count is read straight from the history, while edited() goes through the native function
    // and so sees what the page is told.
    int steps() const { return processor.session().editHistory().numUndoSteps(); }
    bool edited() { return static_cast<bool>(call("getEditState")["edited"]); }
};

class Undo : public ::testing::Test
{
protected:
    // The whole preset folder is deleted before and after each test. A preset saved by one test,
    // such as "Mine", is then not there for the next, even if a run was cut short.
    void SetUp() override { znt::PresetManager::getRootFolder().deleteRecursively(); }
    void TearDown() override { znt::PresetManager::getRootFolder().deleteRecursively(); }
};
} // namespace

TEST_F(Undo, EachPageGestureIsOneStepThatUndoesAndRedoesBitForBit)
{
    struct Case
    {
        const char* what;
        std::function<void(Page&)> gesture;
        // The exact set of parameters the gesture may change; one too many fails as well as one
        // too few.
        std::set<juce::String> changed;
        const char* undoName;
    };
    const Case cases[] = {
        {"knob drag through several values",
         [](Page& p) {
             // Four values in one drag must still be one step: undo goes back to the value before
             // 300, and redo goes to 1234.5, not to a value in between.
             p.drag("f1_cutoff", {300.0, 451.5, 812.25, 1234.5});
         },
         {"f1_cutoff"},
         "Filter 1 Cutoff"},
        {"typed value", [](Page& p) { p.type("fx_time", 512.0); }, {"fx_time"}, "FX Time"},
        {"dropdown", [](Page& p) { p.choose("f2_type", 7); }, {"f2_type"}, "Filter 2 Type"},
        {"toggle", [](Page& p) { p.toggle("lfo1_sync", true); }, {"lfo1_sync"}, "LFO 1 Sync"},
        {"sequencer stroke across four bars, back over one",
         [](Page& p) {
             // Bar 4 is drawn twice, but four bars change, and redo must bring back its last
             // value, 0.1. The step is named after the first bar plus a count of the rest; IDs
             // count from 0, so seq_step2 is shown as Step 3.
             p.stroke({{2, 0.5}, {3, -0.25}, {4, 0.75}, {5, 1.0}, {4, 0.1}});
         },
         {"seq_step2", "seq_step3", "seq_step4", "seq_step5"},
         "Step 3 and 3 more"},
        {"matrix amount drag",
         [](Page& p) {
             p.drag("mod1_amt", {0.1, 0.2, 0.35, -0.4});
         },
         {"mod1_amt"},
         "Mod 1 Amount"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new page per case starts with an empty history, so the step count of 1 belongs to this
        // gesture.
        Page page;
        HostListener host;
        const auto before = allValues(page.processor);
        c.gesture(page);
        const auto after = allValues(page.processor);
        // Stops the case if the gesture did not change what it should, because the undo checks
        // would then say little.
        ASSERT_EQ(changedIds(page.processor, before, after), c.changed);
        EXPECT_EQ(page.steps(), 1);

        const auto state = page.call("getEditState");
        EXPECT_TRUE(static_cast<bool>(state["canUndo"]));
        EXPECT_FALSE(static_cast<bool>(state["canRedo"]));
        EXPECT_EQ(state["undoName"].toString(), c.undoName);

        // The listener is added after the gesture, so what it counts comes from the undo alone.
        // The counts are checked before the redo adds to them.
        page.processor.addListener(&host);
        // The reply to undo carries the new edit state, so the page does not have to ask for it
        // separately.
        const auto undone = page.call("undo");
        EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), before));
        EXPECT_FALSE(static_cast<bool>(undone["canUndo"]));
        EXPECT_TRUE(static_cast<bool>(undone["canRedo"]));
        EXPECT_EQ(undone["redoName"].toString(), c.undoName);
        // The host is told of each restored parameter, each inside a gesture.
        EXPECT_EQ(host.changed.size(), c.changed.size());
        EXPECT_EQ(host.gestureBegins, static_cast<int>(c.changed.size()));
        EXPECT_EQ(host.gestureEnds, host.gestureBegins);

        page.call("redo");
        EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), after));
        // The host object is destroyed before the page, so it has to be removed before the
        // processor is left with a pointer to it.
        page.processor.removeListener(&host);
        // Redo puts the same step back on the undo side; it must not record a new one.
        EXPECT_EQ(page.steps(), 1);
    }
}

TEST_F(Undo, GesturesThatChangeNothingMakeNoStep)
{
    Page page;
    page.drag("f1_cutoff", {});                 // a click on a knob
    page.type("f1_reso", page.real("f1_reso")); // the value it already has
    // In its own units a choice parameter's value is its index, which choose() turns back into a
    // position.
    page.choose("f1_type", static_cast<int>(page.real("f1_type")));
    // The value does change on the way, to 500, but a step is judged by its start and end, which
    // are equal here.
    page.drag("f2_cutoff", {500.0, page.real("f2_cutoff")}); // there and back
    EXPECT_EQ(page.steps(), 0);
    EXPECT_FALSE(static_cast<bool>(page.call("undo")["canUndo"]));
}

TEST_F(Undo, EveryParameterComesBackBitForBit)
{
    // One typed value per slider parameter, one choice per dropdown, each undone: the
    // skewed ranges are where the trip through the parameter's own units could round.
    Page page;
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random(20261217);
    const auto start = allValues(page.processor);
    const auto sliders = znt::idsOfKind(page.processor, znt::ParamKind::slider);
    const auto combos = znt::idsOfKind(page.processor, znt::ParamKind::combo);
    for (const auto& id : sliders)
    {
        const auto range = page.processor.apvts.getParameter(id)->getNormalisableRange();
        // The value is picked evenly in the parameter's own units. The trip through its skewed
        // range and back is what the test puts under strain.
        page.type(id, range.start + (range.end - range.start) * random.nextDouble());
    }
    for (const auto& id : combos)
    {
        const auto& choice =
            dynamic_cast<juce::AudioParameterChoice&>(*page.processor.apvts.getParameter(id));
        // Takes the next choice and wraps from the last to the first, so a dropdown with two or
        // more choices does change.
        page.choose(id, (choice.getIndex() + 1) % choice.choices.size());
    }
    const auto edited = allValues(page.processor);
    // A random value can land on the one a stepped parameter had; every other one moved.
    const int gestures = static_cast<int>(changedIds(page.processor, start, edited).size());
    // Up to two sliders may have landed on the value they already had. More than that would mean
    // that gestures are getting lost.
    ASSERT_GE(gestures, sliders.size() + combos.size() - 2);
    // One step per changed parameter. The total also has to stay within the history's limit, or
    // the oldest steps would be dropped and the undos below could not get back to the start.
    ASSERT_EQ(page.steps(), gestures);

    for (int i = 0; i < gestures; ++i)
        page.call("undo");
    EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), start));
    for (int i = 0; i < gestures; ++i)
        page.call("redo");
    EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), edited));
}

TEST_F(Undo, PresetLoadInitAndABSwitchAreOneStepEach)
{
    struct Case
    {
        const char* what;
        // Brings the page to the state the undo must return to. Its own steps are left out by
        // counting them before the call under test.
        std::function<void(Page&)> prepare;
        juce::String function;
        juce::var argument;
        juce::String undoName;
    };
    const Case cases[] = {
        {"factory preset over an edited Init", [](Page& p) { p.type("f1_cutoff", 440.0); }, "loadPreset",
         "Acid Line", "Load Acid Line"},
        {"Init over a preset", [](Page& p) { p.call("loadPreset", {"Acid Line"}); }, "loadPreset", "Init",
         "Load Init"},
        {"A/B switch back to A",
         [](Page& p)
         {
             // A gets Acid Line, B gets Classic Bass plus a typed cutoff. The switch back to A
             // therefore changes sound, name and slot at once, and its undo has to restore the
             // three together.
             p.call("loadPreset", {"Acid Line"});
             p.call("abSetSlot", {1});
             p.call("loadPreset", {"Classic Bass"});
             p.type("f2_cutoff", 700.0);
         },
         "abSetSlot", 0, "Switch to A"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Page page;
        c.prepare(page);
        // In the first case the typed cutoff has already made one step, so the load must bring the
        // count to 2.
        const int stepsBefore = page.steps();
        const auto before = allValues(page.processor);
        const auto nameBefore = page.processor.presets().currentName;
        const int slotBefore = page.processor.session().abCompare().activeSlot();
        const bool editedBefore = page.edited();

        page.call(c.function, {c.argument});
        const auto after = allValues(page.processor);
        const auto nameAfter = page.processor.presets().currentName;
        const int slotAfter = page.processor.session().abCompare().activeSlot();
        // The call must change the sound, or restoring it would prove nothing.
        ASSERT_FALSE(changedIds(page.processor, before, after).empty());
        EXPECT_EQ(page.steps(), stepsBefore + 1);
        // A loaded preset or an entered slot becomes the reference, so the sound counts as
        // unedited right after the call.
        EXPECT_FALSE(page.edited());

        const auto undone = page.call("undo");
        EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), before));
        // Name and slot are checked both in the processor and in the reply, since the page shows
        // what the reply says.
        EXPECT_EQ(page.processor.presets().currentName, nameBefore);
        EXPECT_EQ(undone["current"].toString(), nameBefore);
        EXPECT_EQ(page.processor.session().abCompare().activeSlot(), slotBefore);
        EXPECT_EQ(static_cast<int>(undone["abSlot"]), slotBefore);
        // Compared with the flag from before the call rather than a fixed value, because the cases
        // differ in whether a value was typed after the last load.
        EXPECT_EQ(static_cast<bool>(undone["edited"]), editedBefore);
        EXPECT_EQ(undone["redoName"].toString(), c.undoName);

        page.call("redo");
        EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), after));
        EXPECT_EQ(page.processor.presets().currentName, nameAfter);
        EXPECT_EQ(page.processor.session().abCompare().activeSlot(), slotAfter);
        EXPECT_FALSE(page.edited());
    }
}

TEST_F(Undo, AnUndoneABSwitchLeavesBothSlotsTheirSounds)
{
    Page page;
    page.call("loadPreset", {"Acid Line"});
    page.call("abSetSlot", {1});
    page.call("loadPreset", {"Classic Bass"});
    const auto soundB = allValues(page.processor);
    page.call("abSetSlot", {0});
    const auto soundA = allValues(page.processor);
    // The two sounds must differ, or the checks below could not tell the slots apart.
    ASSERT_FALSE(sameValues(page.processor, soundA, soundB));

    page.call("undo"); // back on B with B's sound
    ASSERT_EQ(page.processor.session().abCompare().activeSlot(), 1);
    ASSERT_TRUE(sameValues(page.processor, allValues(page.processor), soundB));
    // Switching by hand from here stores B and brings A's sound back.
    page.call("abSetSlot", {0});
    EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), soundA));
    EXPECT_EQ(page.processor.presets().currentName, "Acid Line");
    page.call("abSetSlot", {1});
    EXPECT_TRUE(sameValues(page.processor, allValues(page.processor), soundB));
    EXPECT_EQ(page.processor.presets().currentName, "Classic Bass");
}

TEST_F(Undo, AFailedPresetLoadMakesNoStep)
{
    Page page;
    // The page still gets a reply for an unknown name; call() would record a failure otherwise.
    page.call("loadPreset", {"No Such Preset"});
    page.call("loadPreset", {"Init"}); // Init over Init: nothing changes
    EXPECT_EQ(page.steps(), 0);
}

TEST_F(Undo, HostAutomationMakesNoStepAndIsNotUndone)
{
    Page page;
    page.drag("f1_cutoff", {900.0, 1500.0});
    // Automation sets the parameter directly, with no relay event, so the history must not take it
    // for a page gesture.
    page.automate("f2_cutoff", 3210.0);
    page.automate("f1_reso", 0.8f);
    // Automation inside a page gesture of another parameter does not join its step.
    page.dragStart("fx_mix");
    page.value("__juce__sliderfx_mix", 0.5);
    // This change falls between the drag's start and end. The step must hold just fx_mix, the
    // parameter whose gesture is open.
    page.automate("fx_fb", 0.9f);
    page.dragEnd("fx_mix");
    const auto automated = allValues(page.processor);
    // One step for the f1_cutoff drag and one for the fx_mix drag; the three automated values add
    // none.
    EXPECT_EQ(page.steps(), 2);

    page.call("undo");
    page.call("undo");
    // Compared with the state after the automation, the two undos may change just the two dragged
    // parameters. An automated value that was put back would show up as a further ID.
    EXPECT_EQ(changedIds(page.processor, automated, allValues(page.processor)),
              (std::set<juce::String>{"f1_cutoff", "fx_mix"}));
    EXPECT_NEAR(page.real("f2_cutoff"), 3210.0f, 0.5f);
    EXPECT_NEAR(page.real("f1_reso"), 0.8f, 1e-6f);
    EXPECT_NEAR(page.real("fx_fb"), 0.9f, 1e-6f);
}

TEST_F(Undo, ANewChangeAfterUndoCutsTheRedoBranch)
{
    Page page;
    page.type("inGain", 3.0);
    page.type("inGain", 6.0);
    // Goes back from 6 to 3 and leaves the step to 6 open for redo.
    page.call("undo");
    EXPECT_TRUE(static_cast<bool>(page.call("getEditState")["canRedo"]));
    // The new step touches another parameter, yet it must still drop the redo to 6, which belonged
    // to a history that has now gone another way.
    page.type("outGain", -4.0);
    const auto state = page.call("getEditState");
    EXPECT_FALSE(static_cast<bool>(state["canRedo"]));
    EXPECT_EQ(state["redoName"].toString(), "");
    // Redo with nothing to redo still replies and must leave the values alone.
    EXPECT_FALSE(static_cast<bool>(page.call("redo")["canRedo"]));
    EXPECT_NEAR(page.real("inGain"), 3.0f, 1e-4f); // the redo did nothing
    // The two steps left are undone from the newest back: outGain from -4 to 0, then inGain from 3
    // to 0.
    page.call("undo");
    page.call("undo");
    EXPECT_NEAR(page.real("inGain"), 0.0f, 1e-6f);
    EXPECT_NEAR(page.real("outGain"), 0.0f, 1e-6f);
}

TEST_F(Undo, TheHundredAndFirstStepDropsTheOldest)
{
    Page page;
    const auto& range = page.processor.apvts.getParameter("fx_time")->getNormalisableRange();
    std::vector<float> stepValues; // the value after each step
    // The <= makes one step more than the limit. The values go up by 7 from 10 above the range's
    // start, and they have to stay within the range: a value clamped to its end would repeat, and
    // a repeat makes no step.
    for (int i = 0; i <= znt::EditHistory::kMaxSteps; ++i)
    {
        page.type("fx_time", range.start + 10.0 + 7.0 * i);
        // Read back from the parameter rather than calculated, so that the exact comparison at the
        // end includes its rounding.
        stepValues.push_back(page.real("fx_time"));
    }
    EXPECT_EQ(page.steps(), znt::EditHistory::kMaxSteps);
    for (int i = 0; i < znt::EditHistory::kMaxSteps; ++i)
        page.call("undo");
    EXPECT_FALSE(static_cast<bool>(page.call("getEditState")["canUndo"]));
    // Undoing as many steps as the history holds ends at the value the dropped step had set, not
    // at the parameter's default.
    EXPECT_EQ(page.real("fx_time"), stepValues.front()); // the first step can no longer be undone
}

TEST_F(Undo, UndoDuringAnOpenDragTakesBackWhatItDidSoFar)
{
    Page page;
    const float start = page.real("f1_cutoff");
    page.dragStart("f1_cutoff");
    page.value("__juce__sliderf1_cutoff", 2000.0);
    // The gesture has no end yet, so the undo must first treat the move to 2000 as finished and
    // then take it back.
    page.call("undo");
    EXPECT_EQ(page.real("f1_cutoff"), start);
    // The drag goes on: what it does from here is a step of its own.
    page.value("__juce__sliderf1_cutoff", 2500.0);
    page.dragEnd("f1_cutoff");
    EXPECT_TRUE(static_cast<bool>(page.call("getEditState")["canUndo"]));
    // The second part of the drag counts from the value the undo restored. Undoing it gives the
    // start again, not the 2000 from before.
    page.call("undo");
    EXPECT_EQ(page.real("f1_cutoff"), start);
}

TEST_F(Undo, EditedFollowsTheValuesThePresetSet)
{
    Page page;
    page.call("loadPreset", {"Acid Line"});
    EXPECT_FALSE(page.edited());
    page.drag("f1_cutoff", {250.0, 260.0});
    EXPECT_TRUE(page.edited());
    // The reload puts the preset's cutoff back in place of 260, which changes the sound and so
    // makes a step of its own.
    EXPECT_FALSE(static_cast<bool>(page.call("loadPreset", {"Acid Line"})["edited"]));
    page.call("undo"); // the reload
    EXPECT_TRUE(page.edited());
    page.call("undo"); // the drag: every value is the preset's again
    // The flag comes from comparing values, not from having touched a knob, so it goes down again
    // once they match.
    EXPECT_FALSE(page.edited());
    EXPECT_EQ(page.call("getEditState")["current"].toString(), "Acid Line");

    // Host automation is an edit too; a save takes the new values as the preset's.
    page.automate("f2_reso", 0.66f);
    // The automation makes no undo step, but the edited flag looks at the values and does not ask
    // who set them.
    EXPECT_TRUE(page.edited());
    // The save writes into the folder the fixture clears. It changes the name and the reference
    // but none of the values.
    const auto saved = page.call("savePreset", {"Mine"});
    EXPECT_FALSE(static_cast<bool>(saved["edited"]));
    EXPECT_EQ(page.call("getEditState")["current"].toString(), "Mine");
    EXPECT_FALSE(page.edited());
}

TEST(EditHistoryRestore, AnyValueAParameterCanHoldIsRestoredExactly)
{
    // Values reached through the host's 0..1 interface, then restored from elsewhere.
    znt::RudoroVizazProcessor processor;
    juce::Random random(7);
    for (auto* parameter : processor.getParameters())
    {
        // The reference cast throws if a parameter has no range, so such a parameter would fail
        // the test instead of being passed over.
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&>(*parameter);
        for (int i = 0; i < 200; ++i)
        {
            ranged.setValue(random.nextFloat());
            // What the parameter holds may differ from the random number, since a stepped one
            // snaps to its nearest step. The held value is the one to restore.
            const float held = ranged.getValue();
            // Moves the parameter elsewhere, so that the restore has something to do. A stepped
            // parameter may land on the same value in some of the 200 rounds.
            ranged.setValue(random.nextFloat());
            znt::EditHistory::restoreValue(ranged, held);
            const float restored = ranged.getValue();
            // The bytes must match, as the other undo tests compare sounds the same way. The
            // assert stops at the first miss and names the parameter.
            ASSERT_EQ(std::memcmp(&restored, &held, sizeof(float)), 0)
                << ranged.paramID << ": " << held << " came back as " << restored;
        }
    }
}
