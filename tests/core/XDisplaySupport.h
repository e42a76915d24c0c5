// Window tests on a bare X server (Xvfb, no window manager).
//
// Atoms JUCE sets on its windows (such as WM_PROTOCOLS) may not exist there, and the
// server reports errors. The standalone program installs JUCE's handler that ignores
// them; a test process is not a standalone application and would get Xlib's default
// handler, which exits. So window tests install the same ignoring handler first.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace xtest
{
inline void ignoreXErrors()
{
    static const bool installed = []
    {
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (x11 == nullptr)
            x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (x11 == nullptr)
            return false;
        auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler([](void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused(installed);
}

// Empty when a window can be opened here (and X errors are then ignored), else the
// reason a window test is skipped.
inline juce::String windowUnavailableReason()
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return "no X display";
    ignoreXErrors();
    return {};
}
} // namespace xtest
