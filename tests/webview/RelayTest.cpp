// Relays and parameter attachments: what the page sees of a parameter and what page
// events do to it, on a small processor with one parameter of each kind.
#include "SilentProcessor.h"
#include "WebView/Bridge.h"
#include "WebView/WebParameterAttachments.h"
#include "WebView/WebRelays.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class TinyProcessor : public SilentProcessor
{
public:
    TinyProcessor()
    {
        // Interval 0 makes the range continuous, and skew 0.25 gives low frequencies most of the
        // travel: a normalised 0.5 becomes 0.5^4 = 0.0625 of the range, 20 + 19980 × 0.0625 =
        // 1268.75 Hz.
        addParameter(cutoff = new juce::AudioParameterFloat(
                         juce::ParameterID{"cutoff", 1}, "Cutoff",
                         juce::NormalisableRange<float>(20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f,
                         juce::AudioParameterFloatAttributes().withLabel("Hz")));
        // Three choices, so the indices 0, 1 and 2 have the normalised values 0, 0.5 and 1.
        addParameter(mode = new juce::AudioParameterChoice(juce::ParameterID{"mode", 1}, "Mode",
                                                           juce::StringArray{"Low", "Band", "High"}, 0));
        addParameter(bypass = new juce::AudioParameterBool(juce::ParameterID{"bypass", 1}, "Bypass", false));
        // The 10 characters repeated 15 times make a name of 150, long enough to show the cut at
        // 100.
        addParameter(steps = new juce::AudioParameterFloat(
                         juce::ParameterID{"steps", 1}, juce::String::repeatedString("Long name ", 15),
                         juce::NormalisableRange<float>(-5.0f, 10.0f, 0.5f), 0.0f));
    }

    // Not owned here: addParameter hands the objects to the processor, so these pointers are valid
    // as long as it lives.
    juce::AudioParameterFloat* cutoff;
    juce::AudioParameterChoice* mode;
    juce::AudioParameterBool* bypass;
    juce::AudioParameterFloat* steps;
};

// Counts what a host would be told.
struct HostListener : juce::AudioProcessorListener
{
    // Called on whichever thread sets the parameter. The counters are plain ints, so a test must
    // not read them while another thread is still changing values.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        lastIndex = index;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestureEnds; }

    // −1 means that no change has been reported yet, since real parameter indices start at 0.
    int changes = 0, gestureBegins = 0, gestureEnds = 0, lastIndex = -1;
};

void pump(int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// A page's view of the processor: relays, a bridge whose output is recorded, and the
// attachments, created in the order an editor creates them.
struct Page
{
    // The declaration order matters: processor and relays come before the bridge and the
    // attachments built from them, and frames before the bridge whose output writes to it.
    TinyProcessor processor;
    HostListener host;
    // Each name ends up in the event id of its relay, so "cutoff" on a slider relay gives
    // "__juce__slidercutoff".
    znt::web::WebSliderRelay cutoffRelay{"cutoff"}, stepsRelay{"steps"};
    znt::web::WebComboBoxRelay modeRelay{"mode"};
    znt::web::WebToggleButtonRelay bypassRelay{"bypass"};
    std::vector<std::string> frames;
    std::unique_ptr<znt::web::Bridge> bridge;
    std::unique_ptr<znt::web::WebSliderParameterAttachment> cutoffAttachment, stepsAttachment;
    std::unique_ptr<znt::web::WebComboBoxParameterAttachment> modeAttachment;
    std::unique_ptr<znt::web::WebToggleButtonParameterAttachment> bypassAttachment;

    Page()
    {
        bridge = std::make_unique<znt::web::Bridge>(znt::web::Options()
                                                        .withOptionsFrom(cutoffRelay)
                                                        .withOptionsFrom(stepsRelay)
                                                        .withOptionsFrom(modeRelay)
                                                        .withOptionsFrom(bypassRelay));
        // Must be set before the attachments are made: they send their properties and value on
        // creation, and without an output those frames would be lost.
        bridge->setOutput([this](std::string frame) { frames.push_back(std::move(frame)); });
        cutoffAttachment =
            std::make_unique<znt::web::WebSliderParameterAttachment>(*processor.cutoff, cutoffRelay);
        stepsAttachment =
            std::make_unique<znt::web::WebSliderParameterAttachment>(*processor.steps, stepsRelay);
        modeAttachment =
            std::make_unique<znt::web::WebComboBoxParameterAttachment>(*processor.mode, modeRelay);
        bypassAttachment =
            std::make_unique<znt::web::WebToggleButtonParameterAttachment>(*processor.bypass, bypassRelay);
        // Added last, so the counters start at zero for what the test itself does and not for the
        // set-up.
        processor.addListener(&host);
    }

    // The host listener goes first, as it is destroyed before the processor that points to it. The
    // attachments follow while the relays, parameters and bridge they work with still exist, and
    // the bridge goes last.
    ~Page()
    {
        processor.removeListener(&host);
        cutoffAttachment.reset();
        stepsAttachment.reset();
        modeAttachment.reset();
        bypassAttachment.reset();
        bridge.reset();
    }

    // Stands in for a page message: the frame goes straight to the bridge on the calling thread.
    // Both arguments are pasted in as they are, so payloadJson must be valid JSON.
    void send(const juce::String& eventId, const juce::String& payloadJson)
    {
        bridge->handleFrame("{\"eventId\":\"" + eventId + "\",\"payload\":" + payloadJson + "}");
    }

    // The payloads sent for one event id, in order.
    std::vector<juce::var> sentTo(const juce::String& eventId) const
    {
        std::vector<juce::var> payloads;
        for (const auto& frame : frames)
        {
            // Frames are parsed anew on every call, so the result reflects what has been sent up
            // to now, in sending order.
            const auto parsed = juce::JSON::parse(juce::String(frame));
            if (parsed["eventId"].toString() == eventId)
                payloads.push_back(parsed["payload"]);
        }
        return payloads;
    }

    // Keeps only the "valueChanged" payloads, so a resent set of properties does not count as a
    // value.
    std::vector<juce::var> valuesSentTo(const juce::String& eventId) const
    {
        std::vector<juce::var> values;
        for (const auto& payload : sentTo(eventId))
            if (payload["eventType"].toString() == "valueChanged")
                values.push_back(payload["value"]);
        return values;
    }
};

// getValue is normalised to 0..1; this turns it back into the parameter's own units: Hz for the
// cutoff, the index for the choice, 0 or 1 for the bool.
float realValue(const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getValue());
}
} // namespace

TEST(Relay, RelaysEnterTheInitialisationData)
{
    Page page;
    const auto data = page.bridge->initialisationData();
    // The names follow the order in which the relays were passed to the options.
    EXPECT_EQ(juce::JSON::toString(data["__juce__sliders"], true), R"(["cutoff", "steps"])");
    EXPECT_EQ(juce::JSON::toString(data["__juce__comboBoxes"], true), R"(["mode"])");
    EXPECT_EQ(juce::JSON::toString(data["__juce__toggles"], true), R"(["bypass"])");
}

TEST(Relay, CreationSendsPropertiesThenValue)
{
    Page page;
    const auto& range = page.processor.cutoff->getNormalisableRange();

    const auto cutoff = page.sentTo("__juce__slidercutoff");
    // Exactly two frames, properties at index 0 and the value at index 1; the checks below use
    // these positions.
    ASSERT_EQ(cutoff.size(), 2u);
    EXPECT_EQ(cutoff[0]["eventType"].toString(), "propertiesChanged");
    EXPECT_DOUBLE_EQ(static_cast<double>(cutoff[0]["start"]), 20.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(cutoff[0]["end"]), 20000.0);
    // Narrowed back to float because the range stores its skew as one; comparing as doubles could
    // fail on digits a float never had.
    EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(cutoff[0]["skew"])), range.skew);
    EXPECT_EQ(cutoff[0]["name"].toString(), "Cutoff");
    EXPECT_EQ(cutoff[0]["label"].toString(), "Hz");
    // An interval of 0 means no steps, which is reported as INT_MAX.
    EXPECT_EQ(static_cast<int>(cutoff[0]["numSteps"]), INT_MAX);
    EXPECT_DOUBLE_EQ(static_cast<double>(cutoff[0]["interval"]), 0.0);
    EXPECT_EQ(static_cast<int>(cutoff[0]["parameterIndex"]), page.processor.cutoff->getParameterIndex());
    EXPECT_EQ(cutoff[1]["eventType"].toString(), "valueChanged");
    // The value goes through a skewed, normalised float and back, so it only comes close to 1000.
    EXPECT_NEAR(static_cast<double>(cutoff[1]["value"]), 1000.0, 0.01);

    // A stepped slider: (10 − (−5)) / 0.5 + 1 steps; a long name is cut to 100 characters.
    const auto steps = page.sentTo("__juce__slidersteps");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(static_cast<int>(steps[0]["numSteps"]), 31);
    EXPECT_DOUBLE_EQ(static_cast<double>(steps[0]["interval"]), 0.5);
    EXPECT_EQ(steps[0]["name"].toString(), page.processor.steps->name.substring(0, 100));
    EXPECT_EQ(steps[0]["name"].toString().length(), 100);

    const auto mode = page.sentTo("__juce__comboBoxmode");
    ASSERT_EQ(mode.size(), 2u);
    EXPECT_EQ(mode[0]["name"].toString(), "Mode");
    EXPECT_EQ(juce::JSON::toString(mode[0]["choices"], true), R"(["Low", "Band", "High"])");
    EXPECT_EQ(static_cast<int>(mode[0]["parameterIndex"]), page.processor.mode->getParameterIndex());
    // Combo box values travel normalised, not as an index; for the first choice both are 0.
    EXPECT_DOUBLE_EQ(static_cast<double>(mode[1]["value"]), 0.0);

    const auto bypass = page.sentTo("__juce__togglebypass");
    ASSERT_EQ(bypass.size(), 2u);
    EXPECT_EQ(bypass[0]["name"].toString(), "Bypass");
    // Asks for the property itself, since reading a missing one gives a void var, just as a null
    // would.
    EXPECT_FALSE(bypass[0].getDynamicObject()->hasProperty("choices"));
    // The type matters as well as the value: a toggle has to send a JSON boolean, not 0.
    ASSERT_TRUE(bypass[1]["value"].isBool());
    EXPECT_FALSE(static_cast<bool>(bypass[1]["value"]));
}

TEST(Relay, PageValuesSetTheParameterAsOneGestureWithoutEcho)
{
    struct Case
    {
        const char* eventId;
        const char* value;
        // A function instead of a pointer to the parameter, because each case makes its own
        // processor, which does not exist yet when the table is filled.
        juce::RangedAudioParameter* (*parameter)(TinyProcessor&);
        float expected;
    };
    // Slider values are in real units: 1e9 is clamped to 20000, and 3.3 lies (3.3 + 5) / 0.5 =
    // 16.6 steps up, which rounds to step 17, or 3.5. Combo box values are normalised, so 0.5
    // selects index 0.5 × 2 = 1.
    const Case cases[] = {
        {"__juce__slidercutoff", "2500",
         [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.cutoff; }, 2500.0f},
        {"__juce__slidercutoff", "1e9",
         [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.cutoff; }, 20000.0f},
        {"__juce__slidersteps", "3.3",
         [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.steps; }, 3.5f},
        {"__juce__comboBoxmode", "0.5",
         [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.mode; }, 1.0f},
        {"__juce__comboBoxmode", "1", [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.mode; },
         2.0f},
        {"__juce__togglebypass", "true",
         [](TinyProcessor& p) -> juce::RangedAudioParameter* { return p.bypass; }, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.eventId) + " " + c.value);
        Page page;
        auto& parameter = *c.parameter(page.processor);
        // Drops the frames sent on creation, so that anything found later is an echo.
        page.frames.clear();

        page.send(c.eventId, juce::String("{\"eventType\":\"valueChanged\",\"value\":") + c.value + "}");
        pump();

        // The tolerance scales with the value: 0.01 percent, or 0.25 Hz at 2500 Hz.
        EXPECT_NEAR(realValue(parameter), c.expected, c.expected * 1e-4f);
        EXPECT_EQ(page.host.changes, 1);
        EXPECT_EQ(page.host.lastIndex, parameter.getParameterIndex());
        // With no drag open, a lone value must bring its own begin and end.
        EXPECT_EQ(page.host.gestureBegins, 1);
        EXPECT_EQ(page.host.gestureEnds, 1);
        // front() is evaluated only if the check fails, and then the vector is not empty.
        EXPECT_TRUE(page.frames.empty()) << page.frames.front();

        // The same value again changes nothing and tells the host nothing.
        page.send(c.eventId, juce::String("{\"eventType\":\"valueChanged\",\"value\":") + c.value + "}");
        // The comparison has to be made after clamping and snapping: 1e9 arrives again but becomes
        // 20000, which the parameter already has.
        pump();
        EXPECT_EQ(page.host.changes, 1);
        EXPECT_EQ(page.host.gestureBegins, 1);
    }
}

TEST(Relay, SliderDragIsOneHostGesture)
{
    Page page;
    page.frames.clear();
    page.send("__juce__slidercutoff", R"({"eventType":"sliderDragStarted"})");
    EXPECT_EQ(page.host.gestureBegins, 1);
    page.send("__juce__slidercutoff", R"({"eventType":"valueChanged","value":300})");
    page.send("__juce__slidercutoff", R"({"eventType":"valueChanged","value":400})");
    // Both values reach the host, yet inside the gesture opened by the drag, so the begin count
    // stays at 1 instead of rising to 3.
    EXPECT_EQ(page.host.changes, 2);
    EXPECT_EQ(page.host.gestureBegins, 1);
    EXPECT_EQ(page.host.gestureEnds, 0);
    page.send("__juce__slidercutoff", R"({"eventType":"sliderDragEnded"})");
    // The repeated end must be ignored: a host should not see a gesture end that never began.
    page.send("__juce__slidercutoff", R"({"eventType":"sliderDragEnded"})");
    EXPECT_EQ(page.host.gestureEnds, 1);
    EXPECT_NEAR(realValue(*page.processor.cutoff), 400.0f, 0.05f);
    EXPECT_TRUE(page.frames.empty());

    // Drag events mean nothing to a combo box.
    page.send("__juce__comboBoxmode", R"({"eventType":"sliderDragStarted"})");
    // Still the 1 from the slider drag above.
    EXPECT_EQ(page.host.gestureBegins, 1);
}

TEST(Relay, WrongValueTypesAreRejected)
{
    struct Case
    {
        const char* eventId;
        const char* payload;
    };
    // The parameters start at false, 1000 Hz and index 0, so reading 1 or "true" as a boolean, or
    // "5000" as a number, would show up as a change.
    const Case cases[] = {
        {"__juce__togglebypass", R"({"eventType":"valueChanged","value":1})"},
        {"__juce__togglebypass", R"({"eventType":"valueChanged","value":"true"})"},
        {"__juce__togglebypass", R"({"eventType":"valueChanged","value":null})"},
        {"__juce__togglebypass", R"({"eventType":"valueChanged"})"},
        {"__juce__togglebypass", R"({"eventType":"valueChanged","value":[true]})"},
        {"__juce__slidercutoff", R"({"eventType":"valueChanged","value":"5000"})"},
        {"__juce__slidercutoff", R"({"eventType":"valueChanged","value":true})"},
        {"__juce__slidercutoff", R"({"eventType":"valueChanged","value":{}})"},
        {"__juce__comboBoxmode", R"({"eventType":"valueChanged","value":"1"})"},
        {"__juce__comboBoxmode", R"({"eventType":"valueChanged","value":false})"},
        {"__juce__slidercutoff", R"({"eventType":"ValueChanged","value":5000})"},
        {"__juce__slidercutoff", R"({"value":5000})"},
        {"__juce__slidercutoff", R"("valueChanged")"},
        {"__juce__slidercutoff", R"({"eventType":7,"value":5000})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.eventId) + " " + c.payload);
        Page page;
        page.frames.clear();
        // A copy of the pointer list, not of the parameters, so the comparison below reads their
        // current values.
        const auto before = page.processor.getParameters();
        std::vector<float> values;
        for (auto* p : before)
            values.push_back(p->getValue());

        page.send(c.eventId, c.payload);
        pump();

        // Exact comparison is right here, as a rejected event must leave the stored float
        // untouched.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(before[static_cast<int>(i)]->getValue(), values[i]);
        // The counters also catch a rejected value that was written back unchanged, which
        // comparing values alone would miss.
        EXPECT_EQ(page.host.changes, 0);
        EXPECT_EQ(page.host.gestureBegins, 0);
        EXPECT_TRUE(page.frames.empty());
    }
}

TEST(Relay, MessageThreadChangeIsSentAtOnce)
{
    Page page;
    page.frames.clear();
    page.processor.mode->setValueNotifyingHost(page.processor.mode->convertTo0to1(2.0f));
    // Read without pumping: on the message thread the frame has to be out before
    // setValueNotifyingHost returns.
    const auto values = page.valuesSentTo("__juce__comboBoxmode");
    ASSERT_EQ(values.size(), 1u);
    // Index 2 of three choices is 1.0 in normalised form.
    EXPECT_DOUBLE_EQ(static_cast<double>(values[0]), 1.0);

    *page.processor.bypass = true;
    // Assigning a bool to the parameter notifies its listeners as well, so the toggle frame is
    // expected at once.
    const auto toggles = page.valuesSentTo("__juce__togglebypass");
    ASSERT_EQ(toggles.size(), 1u);
    ASSERT_TRUE(toggles[0].isBool());
    EXPECT_TRUE(static_cast<bool>(toggles[0]));
}

TEST(Relay, ChangesFromAnotherThreadArriveOnceWithTheNewestValue)
{
    Page page;
    page.frames.clear();
    std::thread automation(
        [&]
        {
            for (const float hz : {200.0f, 3000.0f, 12000.0f})
                page.processor.cutoff->setValueNotifyingHost(page.processor.cutoff->convertTo0to1(hz));
        });
    // Joined before frames is read, so the check cannot run alongside the changes.
    automation.join();
    // The message loop has not run since the changes, so nothing may have been sent yet; a frame
    // here would have come from the wrong thread.
    EXPECT_TRUE(page.frames.empty()) << "sent from the automation thread";
    pump(60);

    const auto values = page.valuesSentTo("__juce__slidercutoff");
    // Three changes made before the loop ran collapse into one frame. It carries 12000, the value
    // at the time of sending, and not 200 or 3000.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(static_cast<double>(values[0]), 12000.0, 0.5);
}

TEST(Relay, RequestInitialUpdateResendsPropertiesAndValue)
{
    Page page;
    const auto initial = page.sentTo("__juce__comboBoxmode");
    // Moves the value away from its initial 0, so the answer below shows whether the current value
    // is sent. The frame this causes is cleared before the request.
    page.processor.mode->setValueNotifyingHost(page.processor.mode->convertTo0to1(1.0f));
    page.frames.clear();

    page.send("__juce__comboBoxmode", R"({"eventType":"requestInitialUpdate"})");

    const auto again = page.sentTo("__juce__comboBoxmode");
    ASSERT_EQ(again.size(), 2u);
    // Index 0 again holds the properties, which a change of value does not affect.
    EXPECT_EQ(juce::JSON::toString(again[0], true), juce::JSON::toString(initial[0], true));
    EXPECT_EQ(again[1]["eventType"].toString(), "valueChanged");
    // The current value: index 1 of three choices, or 0.5.
    EXPECT_DOUBLE_EQ(static_cast<double>(again[1]["value"]), 0.5);
    EXPECT_EQ(page.frames.size(), 2u) << "other relays answered too";
}
