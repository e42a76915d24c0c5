// Handing a key the page did not use on to whatever holds the editor: the JUCE window
// around it (the standalone program), or the host window an X11 plug-in is embedded in.
// Message thread only.
#pragma once

#include "Editor/KeyHandOn.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace znt
{
// The key as the framework describes it to components (its own key codes and modifiers);
// an invalid KeyPress when the key is not one it knows.
juce::KeyPress keyPressFor(const PageKey& key);

// Offers the key to the parents of `editor`, innermost first, as the framework offers a
// typed key to a focused component's parents: a key going down changes their key state
// and is pressed, one coming up changes the key state only. True when a parent took it.
bool offerKeyToParents(juce::Component& editor, const PageKey& key);

// Sends the key as an X11 KeyPress or KeyRelease event to the window the editor's own
// window is embedded in. False when there is nothing to send it to (no X display, no
// window yet, a top-level window) or no key on this keyboard makes it.
bool sendKeyToHostWindow(juce::Component& editor, const PageKey& key);

// Hands the key on where it belongs: an editor inside one of the framework's own windows
// offers it to that window's components, any other goes to the X11 window holding it.
bool handKeyOn(juce::Component& editor, const PageKey& key);
} // namespace znt
