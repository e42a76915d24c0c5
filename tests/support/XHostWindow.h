// A plain X11 window on a connection of the test's own, standing for a host's window that
// embeds a plug-in's editor, and the key events it receives. No X header leaks out of
// here: its names clash with the framework's and the test library's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace znt::test
{
class XHostWindow
{
public:
    // Opens the window on $DISPLAY; isOpen() says whether that worked.
    XHostWindow();
    ~XHostWindow();

    bool isOpen() const;
    // The window, as juce::Component::addToDesktop takes a native parent.
    void* handle() const;
    unsigned long id() const;
    // The server's keycode for a keysym, 0 when its keyboard has none.
    unsigned keycodeOf(std::uint32_t keysym) const;

    struct KeyEvent
    {
        bool released; // a KeyRelease, else a KeyPress
        unsigned long window;
        unsigned keycode;
        unsigned state;
        bool sent; // came from XSendEvent
    };
    // The next key event for the window, waiting for it at most `timeoutMs`.
    std::optional<KeyEvent> nextKeyEvent(int timeoutMs);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
// Maps or unmaps a window of the framework's own (a peer's native handle) behind the
// framework's back, as a host or another program shows or hides it; waits until the
// server has done it.
void setWindowMapped(void* nativeHandle, bool mapped);
} // namespace znt::test
