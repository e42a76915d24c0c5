// Loads a VST3 module as a host does and prints what its factory tells a host: the
// maker's name, home page and e-mail, and each class's category and name.
//
// Usage: rudoroviz-vst3-info <module.so>
// Prints "vendor=…", "url=…", "email=…" and one "class=CATEGORY|NAME" line per class;
// exit 1 when the module does not load or has no factory.
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdio>

namespace
{
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: rudoroviz-vst3-info <module.so>\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(module, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(module, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || !entry(module))
    {
        std::fprintf(stderr, "%s has no VST3 entry points\n", argv[1]);
        return 1;
    }
    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr)
    {
        std::fprintf(stderr, "%s returns no factory\n", argv[1]);
        return 1;
    }
    Steinberg::PFactoryInfo info{"", "", "", 0};
    factory->getFactoryInfo(&info);
    std::printf("vendor=%s\nurl=%s\nemail=%s\n", info.vendor, info.url, info.email);
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo{};
        if (factory->getClassInfo(i, &classInfo) == Steinberg::kResultOk)
            std::printf("class=%s|%s\n", classInfo.category, classInfo.name);
    }
    factory->release();
    exit();
    dlclose(module);
    return 0;
}
