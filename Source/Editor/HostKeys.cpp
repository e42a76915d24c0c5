// The framework's key presses for the page's keys, and X11 key events to an embedding host.
// The framework loads libX11 at run time and reaches it through X11Symbols; this file does
// the same, so a display-less machine (a plug-in scan, the LV2 build step) needs no X.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "Editor/HostKeys.h"

#include <dlfcn.h>

namespace znt
{
namespace
{
// X.h's KeyPress event type; the framework's headers undefine the name, which is its own
// class's.
constexpr int kXKeyPressEvent = 2;
static_assert(kXKeyPressEvent + 1 == KeyRelease);
static_assert(kXShiftMask == ShiftMask && kXControlMask == ControlMask && kXAltMask == Mod1Mask &&
              kXMetaMask == Mod4Mask);

// Xlib's own name lookup, for the keys our list does not name ("Cancel", "Undo"); 0 when
// libX11 is not loaded or does not know the name. The framework leaves it out of
// X11Symbols.
KeySym keysymByXName(const std::string& name)
{
    using Lookup = KeySym (*)(const char*);
    static const Lookup lookup = []() -> Lookup
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return x11 != nullptr ? reinterpret_cast<Lookup>(dlsym(x11, "XStringToKeysym")) : nullptr;
    }();
    if (lookup == nullptr || name.empty())
        return NoSymbol;
    return lookup(name.c_str());
}

// The framework's code for a key that types no character, as its X11 layer derives it.
int keyCodeForKeysym(std::uint32_t keysym)
{
    struct Entry
    {
        std::uint32_t keysym;
        const int& keyCode;
    };
    static const Entry kKeys[] = {
        {XK_Return, juce::KeyPress::returnKey},
        {XK_KP_Enter, juce::KeyPress::returnKey},
        {XK_Tab, juce::KeyPress::tabKey},
        {XK_Escape, juce::KeyPress::escapeKey},
        {XK_BackSpace, juce::KeyPress::backspaceKey},
        {XK_Delete, juce::KeyPress::deleteKey},
        {XK_Insert, juce::KeyPress::insertKey},
        {XK_Home, juce::KeyPress::homeKey},
        {XK_End, juce::KeyPress::endKey},
        {XK_Page_Up, juce::KeyPress::pageUpKey},
        {XK_Page_Down, juce::KeyPress::pageDownKey},
        {XK_Up, juce::KeyPress::upKey},
        {XK_Down, juce::KeyPress::downKey},
        {XK_Left, juce::KeyPress::leftKey},
        {XK_Right, juce::KeyPress::rightKey},
    };
    static_assert(std::size(kKeys) == 15);
    for (const auto& entry : kKeys)
        if (entry.keysym == keysym)
            return entry.keyCode;
    // The framework numbers its function keys in the same row as X11 does.
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return juce::KeyPress::F1Key + static_cast<int>(keysym - XK_F1);
    return 0;
}
} // namespace

juce::KeyPress keyPressFor(const PageKey& key)
{
    int modifiers = 0;
    if (key.shift)
        modifiers |= juce::ModifierKeys::shiftModifier;
    if (key.ctrl)
        modifiers |= juce::ModifierKeys::ctrlModifier;
    if (key.alt)
        modifiers |= juce::ModifierKeys::altModifier;
    // The framework has no Super modifier on X11: a key with it is passed without it.

    // A typed character is its own key code (space included), as on the framework's X11 layer.
    if (const auto c = characterOf(key.key); c >= U' ' && c != 0x7F)
        return juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(modifiers),
                              static_cast<juce::juce_wchar>(c));
    auto keyCode = keyCodeForKeysym(keysymOfName(key.key));
    if (keyCode == 0)
        keyCode = keyCodeForKeysym(keysymOfName(key.code));
    if (keyCode == 0)
        return {};
    return juce::KeyPress(keyCode, juce::ModifierKeys(modifiers), 0);
}

bool offerKeyToParents(juce::Component& editor, const PageKey& key)
{
    const bool down = key.type == PageKey::Type::down;
    // Each parent may close the window and with it the editor: stop when it goes.
    const juce::Component::SafePointer<juce::Component> safe(&editor);
    const auto offer = [&](auto&& takes)
    {
        for (auto* parent = editor.getParentComponent(); parent != nullptr;
             parent = safe != nullptr ? parent->getParentComponent() : nullptr)
            if (takes(*parent))
                return true;
        return false;
    };
    const bool stateTaken = offer([down](juce::Component& parent) { return parent.keyStateChanged(down); });
    const auto press = keyPressFor(key);
    if (!down || !press.isValid() || safe == nullptr)
        return stateTaken;
    return offer([&press](juce::Component& parent) { return parent.keyPressed(press); }) || stateTaken;
}

bool sendKeyToHostWindow(juce::Component& editor, const PageKey& key)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || !windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return false;
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto own = reinterpret_cast<::Window>(peer->getNativeHandle());

    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0;
    ::Window host = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    if (x11->xQueryTree(display, own, &root, &host, &children, &numChildren) == 0)
        return false;
    if (children != nullptr)
        x11->xFree(children);
    if (host == 0 || host == root)
        return false; // a window of its own: no host holds it

    // The keysym the key stands for, else the key at its place (a character the keyboard's
    // map lists under an older keysym), else what Xlib calls the key's name.
    ::KeyCode keycode = 0;
    for (const KeySym keysym : {static_cast<KeySym>(keysymFor(key)),
                                static_cast<KeySym>(keysymOfName(key.code)), keysymByXName(key.key)})
        if (keycode == 0 && keysym != NoSymbol)
            keycode = x11->xKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return false;

    const bool down = key.type == PageKey::Type::down;
    XEvent event{};
    auto& keyEvent = event.xkey;
    keyEvent.type = down ? kXKeyPressEvent : KeyRelease;
    keyEvent.display = display;
    keyEvent.window = host;
    keyEvent.root = root;
    keyEvent.subwindow = None;
    keyEvent.time = CurrentTime;
    keyEvent.state = modifierMaskFor(key);
    keyEvent.keycode = keycode;
    keyEvent.same_screen = True;
    // Propagating: when nobody listens on the host's window itself, its nearest ancestor
    // that does gets the key, as with a key typed into it.
    const auto sent = x11->xSendEvent(display, host, True, down ? KeyPressMask : KeyReleaseMask, &event);
    x11->xFlush(display);
    return sent != 0;
}

bool handKeyOn(juce::Component& editor, const PageKey& key)
{
    if (dynamic_cast<juce::TopLevelWindow*>(editor.getTopLevelComponent()) != nullptr)
        return offerKeyToParents(editor, key);
    return sendKeyToHostWindow(editor, key);
}
} // namespace znt
