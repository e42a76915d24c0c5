// The test's stand-in host window, through the framework's X11 symbols (libX11 loaded at
// run time, as in the program).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XHostWindow.h"

#include <poll.h>

namespace znt::test
{
namespace
{
constexpr unsigned kWindowSize = 400;
// X.h's KeyPress event type; the framework's headers undefine the name.
constexpr int kKeyPressEvent = 2;
} // namespace

// Both members keep their zero values when opening fails, and isOpen() and the destructor rely on
// that.
struct XHostWindow::Connection
{
    juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
    ::Display* display = nullptr;
    ::Window window = 0;
};

XHostWindow::XHostWindow()
    : connection(std::make_unique<Connection>())
{
    auto& c = *connection;
    // The framework's window system loads libX11 into the symbols; until then they do nothing.
    if (auto* windowSystem = juce::XWindowSystem::getInstance(); !windowSystem->isX11Available())
        return;
    c.display = c.x11->xOpenDisplay(nullptr);
    if (c.display == nullptr)
        return;
    XSetWindowAttributes attributes{};
    // The server reports only the event kinds selected here, so without this mask nextKeyEvent()
    // would get no real key presses or releases.
    attributes.event_mask = KeyPressMask | KeyReleaseMask;
    c.window =
        c.x11->xCreateWindow(c.display, c.x11->xDefaultRootWindow(c.display), 0, 0, kWindowSize, kWindowSize,
                             0, CopyFromParent, InputOutput, nullptr, CWEventMask, &attributes);
    c.x11->xMapWindow(c.display, c.window);
    // Waits until the server has handled the create and map requests, so another connection can
    // use the window's id as soon as the constructor returns.
    c.x11->xSync(c.display, False);
}

XHostWindow::~XHostWindow()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return;
    // The window has to go first, because the request travels over the connection that is closed
    // next.
    if (c.window != 0)
        c.x11->xDestroyWindow(c.display, c.window);
    c.x11->xCloseDisplay(c.display);
}

bool XHostWindow::isOpen() const
{
    return connection->display != nullptr && connection->window != 0;
}

void* XHostWindow::handle() const
{
    // Null when no window was opened, since the id is then 0.
    return reinterpret_cast<void*>(connection->window);
}

unsigned long XHostWindow::id() const
{
    return connection->window;
}

unsigned XHostWindow::keycodeOf(std::uint32_t keysym) const
{
    // Needs an open display, so check isOpen() first.
    return connection->x11->xKeysymToKeycode(connection->display, keysym);
}

std::optional<XHostWindow::KeyEvent> XHostWindow::nextKeyEvent(int timeoutMs)
{
    auto& c = *connection;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        // Empties the queue before sleeping: events the library has already read from the socket
        // would not wake poll(). Other event types are dropped on the way.
        while (c.x11->xPending(c.display) > 0)
        {
            XEvent event{};
            c.x11->xNextEvent(c.display, &event);
            if (event.type == kKeyPressEvent || event.type == KeyRelease)
                return KeyEvent{event.type == KeyRelease, event.xkey.window, event.xkey.keycode,
                                event.xkey.state, event.xkey.send_event != False};
        }
        const auto now = juce::Time::getMillisecondCounter();
        // Leaving here when the time is up also keeps the unsigned `deadline - now` below from
        // wrapping round.
        if (now >= deadline)
            return std::nullopt;
        // Sleeps until the server writes to this connection, or the time is up.
        pollfd fd{c.x11->xConnectionNumber(c.display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(deadline - now));
    }
}
void setWindowMapped(void* nativeHandle, bool mapped)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(nativeHandle));
    // The display is the framework's own connection, shared with its other users, so the requests
    // are made under its lock.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (mapped)
        x11->xMapWindow(display, window);
    else
        x11->xUnmapWindow(display, window);
    x11->xSync(display, False);
}
} // namespace znt::test
