// The page–processor message layer, independent of any transport: it decodes the JSON
// envelopes the page sends, runs native functions and event listeners on the message
// thread, and encodes what goes back. The server (or a test) feeds it text frames and
// takes the frames it produces.
//
// Envelope, both ways: {"eventId": <string>, "payload": <any JSON value>}.
// "__juce__invoke" {"name", "params": [...], "resultId"} calls a native function; its
// completion is sent as "__juce__complete" {"promiseId", "result"}.
#pragma once

#include "WebViewOptions.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace znt::web
{
class Bridge
{
public:
    // Tells every options builder (relay) about this bridge.
    explicit Bridge(Options options);
    // Tells the builders the bridge is gone; completions still pending are dropped.
    ~Bridge();

    // Where encoded frames for the page go (the server's send queue). Message thread.
    void setOutput(std::function<void(std::string frame)> output);
    // Whether the page is visible; emitEventIfBrowserIsVisible sends nothing otherwise.
    // Defaults to always visible.
    void setVisibility(std::function<bool()> isVisible);

    // One text frame from the page. Malformed JSON, a missing or non-string eventId and
    // ids nobody listens to are ignored. Message thread.
    void handleFrame(const juce::String& text);

    // Sends {"eventId": id, "payload": payload} while the page is visible; an undefined
    // payload is left out of the envelope. Returns whether it was sent. Message thread.
    bool emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& payload);

    // The page's file for a request path (see ResourceProvider). Message thread.
    std::optional<Resource> provideResource(const juce::String& path) const;

    // window.__JUCE__.initialisationData: "__juce__platform" (["linux"]),
    // "__juce__functions", and every array the options hold ("__juce__sliders", ...).
    juce::var initialisationData() const;
    // A <script> element that sets window.__JUCE__.initialisationData before any page
    // script runs; the server puts it at the start of every HTML page it serves.
    juce::String initialisationScript() const;

    const Options& getOptions() const noexcept { return options; }

private:
    void invoke(const juce::var& payload);
    void send(const juce::String& eventId, const juce::var& payload);

    Options options;
    std::function<void(std::string)> output;
    std::function<bool()> visible;
    // Tested by completions arriving from other threads after the bridge is gone.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool>(true);
    // Finished native calls waiting to be sent, in completion order; shared with the
    // completion functions, which may outlive the bridge.
    struct Completions;
    std::shared_ptr<Completions> completions;
    JUCE_DECLARE_NON_COPYABLE(Bridge)
};
} // namespace znt::web
