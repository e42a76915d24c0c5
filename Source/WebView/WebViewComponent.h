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

    // Starts the server without any window and treats the page as always visible, for
    // the headless bridge host and tests. Returns the page URL, empty on failure.
    juce::String serveHeadless();

    Bridge& getBridge() noexcept { return bridge; }
    // The page URL once the server runs, else empty.
    juce::String getRootUrl() const;
    // What the component is showing: nothing yet, the embedded page, or the fallback.
    enum class State
    {
        notStarted,
        embedded,
        fallback
    };
    State getState() const noexcept { return state; }

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void startIfOnScreen();
    bool startServer();
    void showFallback(const juce::String& reason);

    Bridge bridge;
    std::unique_ptr<BridgeServer> server;
    bool headless = false;
    bool rootRequested = false;
    State state = State::notStarted;

    // Follows the parents' visibility and window peer, which don't reach our own callbacks.
    struct ScreenWatch;
    std::unique_ptr<ScreenWatch> screenWatch;
    struct HelperProcess;
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<juce::Component> embedded; // the XEmbedComponent, or the fallback panel
    JUCE_DECLARE_NON_COPYABLE(WebViewComponent)
};
} // namespace znt::web
