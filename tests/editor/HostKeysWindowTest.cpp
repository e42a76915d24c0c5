// Keys handed on to an X11 host: a plain window of the test's own stands for the host's
// window, a component (or the whole editor) is embedded in it, and the window must receive
// the key event with the keycode and modifier state the page's key makes.
//
// Needs an X display: the "host_keys_window" CTest entry runs these under Xvfb; without a
// display they are skipped.
#include "Editor/HostKeys.h"
#include "Editor/PluginEditor.h"
#include "PageCaller.h"
#include "PluginProcessor.h"
#include "XDisplaySupport.h"
#include "XHostWindow.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace
{
using znt::PageKey;
using znt::test::XHostWindow;

// Far beyond the few milliseconds a local X server takes, for a loaded machine.
constexpr int kEventWaitMs = 10000;
// One turn of the message loop while waiting for the editor.
constexpr int kDispatchTurnMs = 20;

struct Modifiers
{
    bool shift = false, ctrl = false, alt = false, meta = false;
};

PageKey pageKey(std::string key, std::string code, Modifiers m = {}, PageKey::Type type = PageKey::Type::down)
{
    return PageKey{type, std::move(key), std::move(code), m.shift, m.ctrl, m.alt, m.meta};
}

struct Embedded : juce::Component
{
};

TEST(HostKeysWindow, TheHostWindowGetsEachKeyWithItsKeycodeAndState)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    XHostWindow host;
    ASSERT_TRUE(host.isOpen());
    Embedded editor;
    editor.setSize(200, 100);
    editor.addToDesktop(0, host.handle());
    ASSERT_NE(editor.getPeer(), nullptr);

    // X.h's Shift, Control, Mod1 and Mod4 state bits.
    constexpr unsigned kShift = 1u << 0, kControl = 1u << 2, kMod1 = 1u << 3, kMod4 = 1u << 6;
    struct Case
    {
        PageKey key;
        bool released;
        std::uint32_t keysym;
        unsigned state;
    };
    const Case cases[] = {
        {pageKey(" ", "Space"), false, XK_space, 0},
        {pageKey(" ", "Space", {}, PageKey::Type::up), true, XK_space, 0},
        {pageKey("A", "KeyA", {.shift = true}), false, XK_a, kShift},
        {pageKey("s", "KeyS", {.ctrl = true}, PageKey::Type::up), true, XK_s, kControl},
        {pageKey("F5", "F5", {.alt = true}), false, XK_F5, kMod1},
        {pageKey("ArrowLeft", "ArrowLeft", {.meta = true}), false, XK_Left, kMod4},
        {pageKey("Enter", "NumpadEnter"), false, XK_KP_Enter, 0},
        {pageKey("Escape", "Escape", {true, true, false, false}), false, XK_Escape, kShift | kControl},
        // A character the keyboard's map does not list: the key at its place.
        {pageKey("\xE2\x82\xAC", "KeyE"), false, XK_e, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(host.keycodeOf(c.keysym), 0) << "the server's keyboard has no key for " << c.key.key;
        EXPECT_TRUE(znt::sendKeyToHostWindow(editor, c.key)) << c.key.key;
        const auto event = host.nextKeyEvent(kEventWaitMs);
        ASSERT_TRUE(event.has_value()) << "no key event for " << c.key.key;
        EXPECT_EQ(event->released, c.released) << c.key.key;
        EXPECT_EQ(event->window, host.id()) << c.key.key;
        EXPECT_EQ(event->keycode, host.keycodeOf(c.keysym)) << c.key.key;
        EXPECT_EQ(event->state, c.state) << c.key.key;
        EXPECT_TRUE(event->sent) << c.key.key;
    }

    // A key no keyboard makes is not sent: the next event the host gets is the next key.
    EXPECT_FALSE(znt::sendKeyToHostWindow(editor, pageKey("BrowserFavorites", "")));
    EXPECT_TRUE(znt::sendKeyToHostWindow(editor, pageKey("q", "KeyQ")));
    const auto next = host.nextKeyEvent(kEventWaitMs);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->keycode, host.keycodeOf(XK_q));
}

TEST(HostKeysWindow, AWindowOfItsOwnOrNoneHandsNothingOn)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    Embedded offScreen;
    EXPECT_FALSE(znt::sendKeyToHostWindow(offScreen, pageKey(" ", "Space")));

    // On a bare server a top-level window's parent is the root window: no host holds it.
    Embedded topLevel;
    topLevel.setSize(200, 100);
    topLevel.addToDesktop(0);
    ASSERT_NE(topLevel.getPeer(), nullptr);
    EXPECT_FALSE(znt::sendKeyToHostWindow(topLevel, pageKey(" ", "Space")));
}

// The processor with no update server: opening an editor must not reach the network.
struct OfflineProcessor : znt::RudoroVizazProcessor
{
    OfflineProcessor() { session().updateCheck().setOrigin({}); }
};

TEST(HostKeysWindow, ThePagesKeyReachesTheWindowTheEditorIsEmbeddedIn)
{
    if (const auto reason = znt::test::windowUnavailableReason(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    XHostWindow host;
    ASSERT_TRUE(host.isOpen());
    OfflineProcessor processor;
    processor.session().settings().setUiScalePercent(50);
    znt::RudoroVizazEditor editor(processor);
    // As a plug-in wrapper embeds it in the host's window and shows it.
    editor.addToDesktop(0, host.handle());
    editor.setVisible(true);
    znt::test::PageCaller page(editor.getWebView().getBridge());
    // The editor tells the page it is shown a moment after gaining its window: once it
    // has, no timer of the editor is left for the end of the run.
    const auto shown = [&page]
    {
        for (const auto& frame : page.frames)
            if (juce::JSON::parse(frame)["eventId"].toString() == "shown")
                return true;
        return false;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(kEventWaitMs);
    while (!shown() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kDispatchTurnMs);
    ASSERT_TRUE(shown());

    const auto record = juce::JSON::parse(R"({"type": "down", "key": " ", "code": "Space", "keyCode": 32,
                                              "shift": false, "ctrl": true, "alt": false, "meta": false})");
    const auto result = page.call("handOnKey", juce::Array<juce::var>{record});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(static_cast<bool>(*result));
    const auto event = host.nextKeyEvent(kEventWaitMs);
    ASSERT_TRUE(event.has_value());
    EXPECT_FALSE(event->released);
    EXPECT_EQ(event->keycode, host.keycodeOf(XK_space));
    EXPECT_EQ(event->state, 1u << 2) << "Control";
}
} // namespace
