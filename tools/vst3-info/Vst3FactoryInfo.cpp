// Loads a VST3 module as a host does and prints what its factory tells a host: the
// maker's name, home page and e-mail, and each class's category and name.
//
// Usage: rudoroviz-vst3-info <module.so>
// Prints "vendor=…", "url=…", "email=…" and one "class=CATEGORY|NAME" line per class;
// exit 1 when the module does not load or has no factory.
#include "Vst3Module.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: rudoroviz-vst3-info <module.so>\n");
        return 2;
    }
    const znt::Vst3Module module(argv[1]);
    Steinberg::IPluginFactory* factory = module.factory();
    if (factory == nullptr)
        return 1;
    Steinberg::PFactoryInfo info{"", "", "", 0};
    factory->getFactoryInfo(&info);
    std::printf("vendor=%s\nurl=%s\nemail=%s\n", info.vendor, info.url, info.email);
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo{};
        if (factory->getClassInfo(i, &classInfo) == Steinberg::kResultOk)
            std::printf("class=%s|%s\n", classInfo.category, classInfo.name);
    }
    return 0;
}
