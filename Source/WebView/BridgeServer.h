// A loopback HTTP + WebSocket server for one bridge (Boost.Beast on its own network
// thread).
//
// - Bound to 127.0.0.1 on a port the OS chooses; lives as long as this object.
// - Every URL starts with a fresh random secret of 128 bits or more (hex, from the OS's
//   cryptographic source), compared in constant time: http://127.0.0.1:PORT/SECRET/
//   serves the provider's "/", /SECRET/img/logo.png its "/img/logo.png". Anything else
//   is 404.
// - The Host header must be exactly "127.0.0.1:PORT"; a WebSocket upgrade must carry
//   Origin "http://127.0.0.1:PORT". Other requests are refused (403).
// - /SECRET/bridge is the WebSocket: text frames go to Bridge::handleFrame; frames over
//   1 MiB and non-text frames are dropped and the connection stays usable.
// - The network thread never touches the bridge: requests and frames are handed to the
//   message thread (juce::MessageManager::callAsync) and answers come back to the network
//   thread. Frames for the page are sent, in order, to every open WebSocket.
// - HTML answers get Bridge::initialisationScript() inserted at the start of <head>.
#pragma once

#include "Bridge.h"

#include <memory>

namespace znt::web
{
class BridgeServer
{
public:
    // Takes over the bridge's output (frames are dropped until start()); the bridge must
    // outlive the server. Does not start listening yet.
    explicit BridgeServer(Bridge& bridge);
    // Stops the network thread and closes every connection; blocks until it has.
    ~BridgeServer();

    // Binds and starts the network thread. False (with the reason in `error`) when the
    // socket could not be opened. Message thread.
    bool start(juce::String* error = nullptr);
    bool isRunning() const noexcept;

    int getPort() const noexcept;
    juce::String getSecret() const;
    // "http://127.0.0.1:PORT/SECRET/" once started, else empty.
    juce::String getRootUrl() const;
    // Open WebSocket connections now (for tests and the editor's state).
    int getNumConnections() const noexcept;

    static constexpr size_t kMaxFrameBytes = 1u << 20;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE(BridgeServer)
};
} // namespace znt::web
