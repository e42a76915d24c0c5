// The editor: its size from the stored scale, the host's resizing, one relay per
// parameter wired to the page, the native functions and page files behind its web view,
// teardown while a "shown" notice is still pending, and a long-hidden editor's return.
#include <juce_gui_basics/juce_gui_basics.h>

#include "Editor/NativeFunctions.h"
#include "Editor/PluginEditor.h"
#include "PageCaller.h"
#include "PluginProcessor.h"
#include "ProcessTree.h"
#include "XDisplaySupport.h"
#include "XHostWindow.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{
using znt::test::PageCaller;

// The processor with no update server, whatever the build names: opening editors in
// tests must not reach the network.
struct OfflineProcessor : znt::RudoroVizazProcessor
{
    OfflineProcessor() { session().updateCheck().setOrigin({}); }
};

// Why a native window cannot be tested here, or empty when it can. The framework's windows
// need an X display whose window-manager atoms exist (any window manager, or a client
// that interned them, provides them).
TEST(Editor, OpensAtTheStoredScale)
{
    struct Case
    {
        int uiScale;
        int width, height;
    };
    const Case cases[] = {
        {100, 1360, 960}, {50, 680, 480}, {200, 2720, 1920}, {125, 1700, 1200}, {75, 1020, 720}};
    for (const auto& c : cases)
    {
        OfflineProcessor p;
        p.session().settings().setUiScalePercent(c.uiScale);
        znt::RudoroVizazEditor editor(p);
        EXPECT_EQ(editor.getWidth(), c.width) << c.uiScale;
        EXPECT_EQ(editor.getHeight(), c.height) << c.uiScale;
        EXPECT_EQ(editor.getWebView().getBounds(), juce::Rectangle<int>(0, 0, c.width, c.height))
            << c.uiScale;
    }
}

TEST(Editor, ResizableWithinHalfAndTwiceTheDesignAtAFixedAspect)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    EXPECT_TRUE(editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 680);
    EXPECT_EQ(constrainer->getMinimumHeight(), 480);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2720);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1920);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1360.0 / 960.0);

    // What a host drag of the corner would be allowed to make of a few sizes.
    struct Case
    {
        juce::Rectangle<int> asked;
        int width, height;
    };
    const Case cases[] = {
        {{0, 0, 300, 200}, 680, 480}, {{0, 0, 4000, 3000}, 2720, 1920}, {{0, 0, 1700, 1200}, 1700, 1200}};
    for (const auto& c : cases)
    {
        auto bounds = c.asked;
        constrainer->checkBounds(bounds, editor.getBounds(), {}, false, false, true, true);
        EXPECT_EQ(bounds.getWidth(), c.width) << c.asked.toString();
        EXPECT_EQ(bounds.getHeight(), c.height) << c.asked.toString();
    }
}

TEST(Editor, HostResizeMovesTheWebViewAndReopeningRestoresTheStoredScale)
{
    OfflineProcessor p;
    p.session().settings().setUiScalePercent(100);
    {
        znt::RudoroVizazEditor editor(p);
        editor.setSize(1000, 706);
        EXPECT_EQ(editor.getWebView().getBounds(), juce::Rectangle<int>(0, 0, 1000, 706));
    }
    EXPECT_EQ(p.session().settings().uiScalePercent(), 100)
        << "a host resize does not change the stored scale";
    znt::RudoroVizazEditor reopened(p);
    EXPECT_EQ(reopened.getWidth(), 1360);
    EXPECT_EQ(reopened.getHeight(), 960);
}

TEST(Editor, NeitherEditorNorWebViewWantsKeyboardFocus)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    EXPECT_FALSE(editor.getWantsKeyboardFocus());
    EXPECT_FALSE(editor.getWebView().getWantsKeyboardFocus());
    EXPECT_TRUE(editor.getWebView().isVisible());
    EXPECT_EQ(editor.getWebView().getParentComponent(), &editor);
}

TEST(Editor, OneRelayPerParameterNamedByItsId)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);

    const auto sliders = znt::idsOfKind(p, znt::ParamKind::slider);
    const auto combos = znt::idsOfKind(p, znt::ParamKind::combo);
    const auto toggles = znt::idsOfKind(p, znt::ParamKind::toggle);
    EXPECT_EQ(sliders.size() + combos.size() + toggles.size(), p.getParameters().size());

    auto namesOf = [](const auto& relays)
    {
        juce::StringArray names;
        for (const auto& relay : relays)
            names.add(relay->getName());
        return names;
    };
    EXPECT_EQ(namesOf(editor.getSliderRelays()), sliders);
    EXPECT_EQ(namesOf(editor.getComboRelays()), combos);
    EXPECT_EQ(namesOf(editor.getToggleRelays()), toggles);
    ASSERT_FALSE(editor.getToggleRelays().empty());
    EXPECT_EQ(editor.getSliderRelays().front()->getEventId(), "__juce__slider" + sliders[0]);
    EXPECT_EQ(editor.getComboRelays().front()->getEventId(), "__juce__comboBox" + combos[0]);
    EXPECT_EQ(editor.getToggleRelays().front()->getEventId(), "__juce__toggle" + toggles[0]);

    // The page learns the relays in the same order, from the options they were added to.
    const auto data = editor.getWebView().getBridge().initialisationData();
    auto listed = [&](const char* key)
    {
        juce::StringArray names;
        if (const auto* list = data[key].getArray())
            for (const auto& name : *list)
                names.add(name.toString());
        return names;
    };
    EXPECT_EQ(listed("__juce__sliders"), sliders);
    EXPECT_EQ(listed("__juce__comboBoxes"), combos);
    EXPECT_EQ(listed("__juce__toggles"), toggles);
}

TEST(Editor, ParameterChangesReachThePageThroughTheAttachments)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    PageCaller page(editor.getWebView().getBridge());
    // As if the page were showing (the web view sends nothing to a hidden page).
    editor.getWebView().getBridge().setVisibility([] { return true; });

    struct Case
    {
        const char* id;
        const char* eventId;
        float normalised;
    };
    const Case cases[] = {{"f1_cutoff", "__juce__sliderf1_cutoff", 0.25f},
                          {"f2_type", "__juce__comboBoxf2_type", 1.0f},
                          {"lfo1_sync", "__juce__togglelfo1_sync", 1.0f}};
    for (const auto& c : cases)
    {
        page.frames.clear();
        p.apvts.getParameter(c.id)->setValueNotifyingHost(c.normalised);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        bool sent = false;
        for (const auto& frame : page.frames)
        {
            const auto message = juce::JSON::parse(frame);
            sent = sent || (message["eventId"].toString() == c.eventId &&
                            message["payload"]["eventType"].toString() == "valueChanged");
        }
        EXPECT_TRUE(sent) << c.id;
    }
}

TEST(Editor, NativeFunctionsAndPageFilesSitBehindTheWebView)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    auto& bridge = editor.getWebView().getBridge();

    juce::StringArray names;
    for (const auto& function : bridge.getOptions().nativeFunctions)
        names.add(function.name);
    EXPECT_EQ(names, znt::nativeFunctionNames());

    const auto index = bridge.provideResource("/");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->mimeType, "text/html");
    EXPECT_FALSE(index->data.empty());
}

TEST(Editor, SetUIScaleFromThePageResizesTheEditor)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    PageCaller page(editor.getWebView().getBridge());

    struct Case
    {
        int argument, stored, width, height;
    };
    const Case cases[] = {
        {125, 125, 1700, 1200}, {30, 50, 680, 480}, {250, 200, 2720, 1920}, {100, 100, 1360, 960}};
    for (const auto& c : cases)
    {
        const auto result = page.call("setUIScale", juce::Array<juce::var>{c.argument});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(static_cast<int>(*result), c.stored);
        EXPECT_EQ(p.session().settings().uiScalePercent(), c.stored);
        EXPECT_EQ(editor.getWidth(), c.width) << c.argument;
        EXPECT_EQ(editor.getHeight(), c.height) << c.argument;
        EXPECT_EQ(editor.getWebView().getBounds(), editor.getLocalBounds());
    }
}

TEST(Editor, TeardownWithAPendingShownNoticeIsSafe)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    OfflineProcessor p;
    p.session().settings().setUiScalePercent(50);
    for (int round = 0; round < 3; ++round)
    {
        auto editor = std::make_unique<znt::RudoroVizazEditor>(p);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        ASSERT_NE(editor->getPeer(), nullptr);
        editor.reset(); // the 150 ms timer is still pending
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2 * znt::RudoroVizazEditor::kShownDelayMs);
    }
}

TEST(Editor, ThePageHearsShownOnceTheWindowHasAPeer)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    OfflineProcessor p;
    p.session().settings().setUiScalePercent(50);
    znt::RudoroVizazEditor editor(p);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    // Listen where the page would, in place of the server the web view may have started.
    PageCaller page(editor.getWebView().getBridge());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * znt::RudoroVizazEditor::kShownDelayMs);

    int shown = 0;
    for (const auto& frame : page.frames)
        if (juce::JSON::parse(frame)["eventId"].toString() == "shown")
        {
            ++shown;
            EXPECT_FALSE(juce::JSON::parse(frame).hasProperty("payload")) << "the notice carries no value";
        }
    // One per hierarchy change that left the editor with a peer; gaining the window is at least one.
    EXPECT_GE(shown, 1);
}

// The page's "pageVisibility" event: while the page is hidden the editor's checks stop
// (no "step" for a step that moves), and shown again the next check tells the step as
// it is now. A payload that is not an object counts as shown.
TEST(Editor, AHiddenPageStopsTheWakeUpChecksUntilItIsShownAgain)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    auto& bridge = editor.getWebView().getBridge();
    ASSERT_TRUE(editor.getWebView().serveHeadless().isNotEmpty()); // headless: the page counts as visible
    PageCaller page(bridge);
    auto stepsSent = [&page]
    {
        std::vector<int> steps;
        for (const auto& frame : page.frames)
            if (const auto message = juce::JSON::parse(frame); message["eventId"].toString() == "step")
                steps.push_back(static_cast<int>(message["payload"]));
        return steps;
    };
    // Runs the message loop until the page has heard `step` last, or for at most 10 s.
    auto waitForStep = [&stepsSent](int step)
    {
        for (int turn = 0; turn < 1000; ++turn)
        {
            if (const auto steps = stepsSent(); !steps.empty() && steps.back() == step)
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        return false;
    };
    auto pageSays = [&bridge](const juce::String& payloadJson)
    {
        bridge.handleFrame(R"({"eventId":"pageVisibility","payload":)" + payloadJson + "}");
    };

    // The first check only learns the step: move it until the page hears a move.
    int step = 0;
    while (stepsSent().empty() && step < 50)
    {
        p.engine.display.step.store(++step);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * znt::RudoroVizazEditor::kWakeCheckMs);
    }
    ASSERT_TRUE(waitForStep(step));
    const auto heardBeforeHiding = stepsSent().size();

    pageSays(R"({"hidden":true})");
    p.engine.display.step.store(++step);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(8 * znt::RudoroVizazEditor::kWakeCheckMs);
    EXPECT_EQ(stepsSent().size(), heardBeforeHiding) << "no checks while hidden";

    pageSays(R"({"hidden":false})");
    EXPECT_TRUE(waitForStep(step)) << "shown again, the step as it is now";

    pageSays(R"({"hidden":true})");
    pageSays("null");
    p.engine.display.step.store(++step);
    EXPECT_TRUE(waitForStep(step)) << "a payload without \"hidden\" means shown";
}
} // namespace

// The "editState" event: sent when what the undo buttons and the preset bar show changes,
// and only then.
TEST(Editor, ThePageHearsTheEditStateWhenItChanges)
{
    OfflineProcessor p;
    znt::RudoroVizazEditor editor(p);
    auto& bridge = editor.getWebView().getBridge();
    bridge.setVisibility([] { return true; });
    PageCaller page(bridge);
    auto editStates = [&page]
    {
        std::vector<juce::var> states;
        for (const auto& frame : page.frames)
            if (const auto message = juce::JSON::parse(frame); message["eventId"].toString() == "editState")
                states.push_back(message["payload"]);
        return states;
    };
    // Runs the message loop until `count` states were sent, for at most 5 s.
    auto waitForStates = [&editStates](size_t count)
    {
        for (int turn = 0; turn < 500 && editStates().size() < count; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return editStates().size() >= count;
    };

    bridge.handleFrame(
        R"({"eventId":"__juce__togglelfo1_sync","payload":{"eventType":"valueChanged","value":true}})");
    ASSERT_TRUE(waitForStates(1));
    auto state = editStates().back();
    EXPECT_TRUE(static_cast<bool>(state["canUndo"]));
    EXPECT_EQ(state["undoName"].toString(), "LFO 1 Sync");
    EXPECT_TRUE(static_cast<bool>(state["edited"]));
    EXPECT_EQ(state["current"].toString(), "Init");

    // Automation of another parameter changes nothing the page shows: no new state.
    p.apvts.getParameter("f2_reso")->setValueNotifyingHost(0.9f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(editStates().size(), 1u);

    // Undoing the toggle leaves automation's change: still edited, nothing to undo.
    page.call("undo");
    ASSERT_TRUE(waitForStates(2));
    state = editStates().back();
    EXPECT_FALSE(static_cast<bool>(state["canUndo"]));
    EXPECT_TRUE(static_cast<bool>(state["canRedo"]));
    EXPECT_TRUE(static_cast<bool>(state["edited"]));
    EXPECT_EQ(editStates().size(), 2u) << "the automation sent a state of its own";
}

// A host hides the editor's window for longer than the rest delay: the helper and its
// WebKit processes end; a parameter the host changes meanwhile; shown again, the page
// comes back by itself (no fallback on the way) and shows the value as it is now, as
// its view report says.
TEST(Editor, ALongHiddenEditorEndsItsHelperAndComesBackWithTheValues)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    const char* builtHelper = std::getenv("RUDOROVIZ_TEST_WEBVIEW_HELPER");
    if (builtHelper == nullptr || !juce::File(juce::String::fromUTF8(builtHelper)).existsAsFile())
        GTEST_SKIP() << "RUDOROVIZ_TEST_WEBVIEW_HELPER does not name the built helper";
    using State = znt::web::WebViewComponent::State;
    // Bounds for a loaded machine: the page boots in a second or two normally.
    constexpr int kPageWaitMs = 60000;
    constexpr int kProcessEndWaitMs = 10000;
    constexpr int kRestDelayMs = 500;
    constexpr int kTurnMs = 20;
    constexpr float kHiddenCutoff = 0.25f;
    constexpr double kReportTolerance = 1.0e-3;

    const auto report =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("view-report.json");
    report.deleteFile();
    ::setenv("RUDOROVIZ_WEBVIEW_HELPER", builtHelper, 1);
    ::setenv(znt::kViewReportVariable, report.getFullPathName().toRawUTF8(), 1);
    struct Unset
    {
        ~Unset()
        {
            ::unsetenv("RUDOROVIZ_WEBVIEW_HELPER");
            ::unsetenv(znt::kViewReportVariable);
        }
    } unsetAtEnd;

    OfflineProcessor p;
    p.session().settings().setUiScalePercent(50);
    auto editor = std::make_unique<znt::RudoroVizazEditor>(p);
    auto& view = editor->getWebView();
    view.setRestDelayMs(kRestDelayMs);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // Unmapped and mapped behind the framework's back, as a host hides a window it keeps.
    auto setMapped = [&editor](bool mapped)
    {
        znt::test::setWindowMapped(editor->getPeer()->getNativeHandle(), mapped);
    };
    // Mapped now, whatever the framework still holds back, so the page boots on screen.
    setMapped(true);

    std::vector<State> seen;
    auto pumpUntil = [&](auto done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        for (;;)
        {
            if (seen.empty() || seen.back() != view.getState())
                seen.push_back(view.getState());
            if (done())
                return true;
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kTurnMs);
        }
    };
    auto helperPid = [&]
    {
        for (const auto& child : znt::test::descendantsOf(static_cast<int>(getpid())))
            if (juce::String("rudoroviz-webview").startsWith(child.name) && child.state != 'Z')
                return child.pid;
        return 0;
    };
    auto reportedValue = [&](const juce::String& id)
    {
        const auto* parameter = p.apvts.getParameter(id);
        const auto record = juce::JSON::parse(report.loadFileAsString());
        return record.getProperty(parameter->getName(1024), juce::var());
    };

    // The page tells its visibility once it draws, after its report.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return report.existsAsFile() && view.getState() == State::embedded &&
                   view.hasPageToldVisibility();
        },
        kPageWaitMs))
        << "the page never reported its view";
    const int firstHelper = helperPid();
    ASSERT_NE(firstHelper, 0);
    const auto webkit = znt::test::descendantsOf(firstHelper);
    EXPECT_FALSE(webkit.empty()) << "the page runs in WebKit processes under the helper";
    EXPECT_NEAR(static_cast<double>(reportedValue("f1_cutoff")),
                p.apvts.getParameter("f1_cutoff")->getValue(), kReportTolerance);

    // The host hides the window: the page says so, and after the delay everything ends.
    setMapped(false);
    ASSERT_TRUE(pumpUntil([&] { return view.getState() == State::resting; }, kPageWaitMs));
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            if (!znt::test::hasEnded(firstHelper))
                return false;
            for (const auto& process : webkit)
                if (!znt::test::hasEnded(process.pid))
                    return false;
            return true;
        },
        kProcessEndWaitMs))
        << "the helper or a WebKit process outlived the rest";

    // Meanwhile the host moves a parameter.
    report.deleteFile();
    p.apvts.getParameter("f1_cutoff")->setValueNotifyingHost(kHiddenCutoff);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(kRestDelayMs);
    EXPECT_EQ(helperPid(), 0);

    // Shown again: a new helper, a page that reports the value as it is now.
    setMapped(true);
    ASSERT_TRUE(
        pumpUntil([&] { return report.existsAsFile() && view.getState() == State::embedded; }, kPageWaitMs))
        << "the page did not come back";
    EXPECT_NE(helperPid(), 0);
    EXPECT_NE(helperPid(), firstHelper);
    EXPECT_NEAR(static_cast<double>(reportedValue("f1_cutoff")), kHiddenCutoff, kReportTolerance);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), State::fallback), 0) << "no fallback on the way";
    editor.reset();
}
