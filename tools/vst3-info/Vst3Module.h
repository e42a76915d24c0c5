// A VST3 module opened as a host opens it: loaded, entered and its factory fetched; left
// and unloaded again when the object goes.
#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdio>

namespace znt
{
class Vst3Module
{
public:
    // Prints why to stderr and leaves factory() null when the module cannot be used.
    explicit Vst3Module(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
            return;
        }
        auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, "ModuleEntry"));
        exitFunction = reinterpret_cast<ExitFunction>(dlsym(handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
        if (entry == nullptr || exitFunction == nullptr || getFactory == nullptr || !entry(handle))
        {
            std::fprintf(stderr, "%s has no VST3 entry points\n", path);
            exitFunction = nullptr;
            return;
        }
        entered = true;
        pluginFactory = getFactory();
        if (pluginFactory == nullptr)
            std::fprintf(stderr, "%s returns no factory\n", path);
    }

    ~Vst3Module()
    {
        if (pluginFactory != nullptr)
            pluginFactory->release();
        if (entered)
            exitFunction();
        if (handle != nullptr)
            dlclose(handle);
    }

    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }

private:
    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

    void* handle = nullptr;
    ExitFunction exitFunction = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};
} // namespace znt
