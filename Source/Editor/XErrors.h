// Ignoring X errors in a program that shows windows without being a standalone app.
//
// Atoms JUCE sets on its windows (such as WM_PROTOCOLS) may not exist on a bare X server
// (Xvfb, no window manager), and the server reports errors. The standalone program
// installs JUCE's handler that ignores them; any other process (a test, the bridge host
// with a window) would get Xlib's default handler, which exits.
#pragma once

#include <dlfcn.h>

namespace znt
{
// Installs a handler that ignores X errors, once; false when libX11 cannot be found.
inline bool ignoreXErrors()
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
    return installed;
}
} // namespace znt
