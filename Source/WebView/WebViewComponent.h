// The web view: a component that shows the page of its bridge.
//
// Nothing network- or window-related happens in the constructor (plug-in scanners and
// the LV2 build step construct editors on machines without a display). The first time
// the component is on screen with a native window peer it starts the bridge's server and
// the helper program `rudoroviz-webview` (GTK 3 + WebKitGTK 4.1), which loads the page and
// prints the X11 window id of its GtkPlug; that window is embedded with
// juce::XEmbedComponent and fills the component. The helper is found next to the binary
// holding this code (dladdr), or at $RUDOROVIZ_WEBVIEW_HELPER. It ends when this
// component goes away, and by itself when its parent process dies.
//
// A page hidden for long (the host unmapped the editor's window or one of its parents)
// ends its helper and WebKit with it: a hidden page costs little, but not nothing, and a
// host may keep a hidden editor for hours. While the helper is gone the component looks
// at its own window's X state once a second; seen again, it starts the helper, and the
// page boots afresh and reads everything from the processor. The loopback server stays:
// with nobody connected it sleeps in the kernel. While the page is hidden and the window
// cannot be seen, the framework's repaint timer of the window is stopped as well.
//
// If the helper cannot start (missing, no WebKitGTK, no X11 display), a small native
// panel takes its place with a button that opens the same page in the default browser.
#pragma once

#include "Bridge.h"
#include "BridgeServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace znt::web
{
class WebViewComponent : public juce::Component
{
public:
    explicit WebViewComponent(Options options);
    ~WebViewComponent() override;

    // Remembers that the page root is to be shown; it is loaded once the view starts.
    void goToResourceProviderRoot();
    // Sends while the component is showing (or while serving headless).
    bool emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& payload);

    // The page says whether it is hidden. Hidden for the rest delay while the window
    // cannot be seen, the helper ends (state resting) until the window is seen again.
    void setPageHidden(bool hidden);
    // Whether the page now showing has said so yet (it does once it draws).
    bool hasPageToldVisibility() const noexcept { return pageToldVisibility; }
    // The delay between the page hiding and its helper ending: the default is where a
    // restart (about 2.1 CPU-seconds, measured) costs what the hidden helper and WebKit
    // cost over that time (about 0.36 % of a core), so a host that shows the window again
    // soon after pays no restart, and one that never does pays at most twice the least.
    // $RUDOROVIZ_HIDDEN_HELPER_END_SECONDS overrides it for every view; this for one.
    static constexpr int kDefaultRestDelayMs = 10 * 60 * 1000;
    static int restDelayFromEnvironmentMs();
    void setRestDelayMs(int delayMs) noexcept { restDelayMs = delayMs; }
    int getRestDelayMs() const noexcept { return restDelayMs; }
    // How often the window's X state is looked at while the helper rests.
    static constexpr int kRestingCheckMs = 1000;

    // Starts the server without any window and treats the page as always visible, for
    // the headless bridge host and tests. Returns the page URL, empty on failure.
    juce::String serveHeadless();

    Bridge& getBridge() noexcept { return bridge; }
    // The page URL once the server runs, else empty.
    juce::String getRootUrl() const;
    // What the component is showing: nothing yet, the embedded page, the fallback, or
    // nothing because the helper ended while the page was hidden.
    enum class State
    {
        notStarted,
        embedded,
        fallback,
        resting
    };
    State getState() const noexcept { return state; }

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void startIfOnScreen();
    bool startServer();
    void showFallback(const juce::String& reason);
    // The rest timer: after the delay, ends the helper; while resting, looks for the
    // window being seen again.
    void restTimerFired();
    void endHelperToRest();
    // Whether the X server shows this component's window (it and every ancestor mapped).
    bool windowIsViewable() const;
    // Stops or restarts the framework's repaint timer of this component's window, which
    // would otherwise wake the program at the display's rate while nothing is drawn.
    void setWindowFramesRunning(bool running);

    Bridge bridge;
    std::unique_ptr<BridgeServer> server;
    bool headless = false;
    bool rootRequested = false;
    State state = State::notStarted;
    bool pageHidden = false;
    bool pageToldVisibility = false;
    // The window whose repaint timer is stopped, if any (compared, never used).
    const juce::ComponentPeer* framesStoppedOn = nullptr;
    int restDelayMs = restDelayFromEnvironmentMs();
    std::unique_ptr<juce::Timer> restTimer;

    // Follows the parents' visibility and window peer, which don't reach our own callbacks.
    struct ScreenWatch;
    std::unique_ptr<ScreenWatch> screenWatch;
    struct HelperProcess;
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<juce::Component> embedded; // the XEmbedComponent, or the fallback panel
    JUCE_DECLARE_NON_COPYABLE(WebViewComponent)
};
} // namespace znt::web
