// A preset name and a preset file from arbitrary bytes: the first line is the name, the
// rest the file's content. After every input:
//  - the file for that name is nowhere but directly inside the user preset folder;
//  - saving under that name writes exactly that file (or nothing, for a refused name),
//    the list shows it, deleting it removes it, and no other file is left behind;
//  - loading the content as a user preset either changes nothing (not a preset) or
//    leaves every parameter finite and in range with the name as given.
#include "FuzzSupport.h"
#include "TextGuards.h"

#include <cstdint>

namespace
{
using znt::PresetManager;

juce::StringArray folderContents()
{
    juce::StringArray names;
    for (const auto& f :
         PresetManager::getUserFolder().findChildFiles(juce::File::findFilesAndDirectories, false))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// Names reach the program as valid text (the page's JSON, checked command-line
// arguments): bytes that are not valid UTF-8 are read as Latin-1 instead.
juce::String nameFrom(const std::uint8_t* data, std::size_t length)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (znt::isWellFormedUtf8(text, length))
        return juce::String::fromUTF8(text, static_cast<int>(length));
    juce::String name;
    for (std::size_t i = 0; i < length && data[i] != 0; ++i)
        name += juce::String::charToString(static_cast<juce::juce_wchar>(data[i]));
    return name;
}

void checkName(znt::RudoroVizazProcessor& p, const juce::String& name)
{
    const auto folder = PresetManager::getUserFolder();
    const auto file = PresetManager::fileForPreset(name);
    znt::fuzz::check(file.getParentDirectory() == folder, "a preset file outside the user folder");
    znt::fuzz::check(file.getFileName() == PresetManager::legalName(name) + ".zantupreset",
                     "an unexpected file name");

    const auto contentsBefore = folderContents();
    const auto legal = PresetManager::legalName(name);
    const bool refused = legal.isEmpty() || znt::findFactoryPreset(legal) != nullptr;
    if (!p.presetManager.save(name))
    {
        // A file name is at most 255 bytes: a longer one cannot be written either.
        constexpr size_t kMaxFileNameBytes = 255;
        const bool tooLong =
            legal.getNumBytesAsUTF8() + juce::String(".zantupreset").length() > kMaxFileNameBytes;
        znt::fuzz::check(refused || tooLong, "a usable name was not saved");
        znt::fuzz::check(folderContents() == contentsBefore, "a refused save left something behind");
        return;
    }
    znt::fuzz::check(!refused, "a refused name was saved");
    znt::fuzz::check(p.presetManager.currentName == legal, "the saved name is not current");
    znt::fuzz::check(file.existsAsFile(), "the saved file is missing");

    bool listed = false;
    for (const auto& entry : PresetManager::listPresets())
        listed = listed || (!entry.factory && entry.name == legal);
    znt::fuzz::check(listed, "a saved preset is not listed");

    znt::fuzz::check(p.presetManager.remove(name), "a saved preset cannot be deleted");
    znt::fuzz::check(!file.exists(), "the deleted file is still there");
    // The name is compared as given: deleting " X " leaves "X" current.
    znt::fuzz::check(p.presetManager.currentName == (legal == name ? juce::String("Init") : legal),
                     "deleting changed the current name wrongly");
}

void checkLoad(znt::RudoroVizazProcessor& p, const std::uint8_t* data, std::size_t size)
{
    const auto file = PresetManager::fileForPreset("Fuzz");
    PresetManager::getUserFolder().createDirectory();
    if (!file.replaceWithData(data, size))
        znt::fuzz::fail("cannot write the preset file");

    p.presetManager.currentName = "Before";
    const auto valuesBefore = znt::fuzz::parameterValues(p);
    if (p.presetManager.load("Fuzz"))
    {
        znt::fuzz::checkParametersUsable(p);
        znt::fuzz::check(p.presetManager.currentName == "Fuzz", "a loaded preset is not current");
    }
    else
    {
        znt::fuzz::check(znt::fuzz::parameterValues(p) == valuesBefore,
                         "a rejected file changed a parameter");
        znt::fuzz::check(p.presetManager.currentName == "Before", "a rejected file changed the name");
    }
    file.deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    znt::fuzz::useTemporaryHome();
    znt::fuzz::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = znt::fuzz::processor();
    std::size_t nameLength = 0;
    while (nameLength < size && data[nameLength] != '\n')
        ++nameLength;
    const auto name = nameFrom(data, nameLength);
    const std::size_t contentStart = nameLength < size ? nameLength + 1 : size;

    checkName(p, name);
    checkLoad(p, data + contentStart, size - contentStart);
    return 0;
}
