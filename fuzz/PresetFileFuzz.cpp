// A preset name and a preset file from arbitrary bytes: the first line is the name, the
// rest the file's content. After every input:
//  - the file for that name is inside the user preset folder, at the path its legal name
//    gives ("Folder/Name" in a sub-folder), or there is none for a name with nothing legal;
//  - saving under that name writes exactly that file (or nothing, for a refused name),
//    the list shows it, deleting it removes it and the folders it made, and nothing
//    else is left behind;
//  - loading the content as a user preset either changes nothing (not a preset) or
//    leaves every parameter finite and in range with the name as given.
#include "FuzzSupport.h"
#include "Guards/TextGuards.h"

#include <cstdint>

namespace
{
using znt::PresetManager;

// Every file and folder below the user folder, by its path from there.
juce::StringArray folderContents()
{
    const auto folder = PresetManager::getUserFolder();
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
        names.add(f.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}

// Whether a save of that legal name cannot be written whatever the code does: a part
// longer than a file name may be (255 bytes, the last one with the extension), or a
// file standing where one of its folders would go.
bool cannotBeWritten(const juce::String& legal)
{
    constexpr int kMaxFileNameBytes = 255;
    juce::StringArray parts;
    parts.addTokens(legal, "/", {});
    auto path = PresetManager::getUserFolder();
    for (int i = 0; i < parts.size(); ++i)
    {
        const bool last = i == parts.size() - 1;
        const auto part = last ? parts[i] + PresetManager::kFileExtension : parts[i];
        if (static_cast<int>(part.getNumBytesAsUTF8()) > kMaxFileNameBytes)
            return true;
        path = juce::File(path.getFullPathName() + "/" + part);
        if (!last && path.existsAsFile())
            return true;
    }
    return false;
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
    const auto legal = PresetManager::legalName(name);
    if (legal.isEmpty())
        znt::fuzz::check(file == juce::File(), "a file for a name with nothing legal in it");
    else
    {
        znt::fuzz::check(file.isAChildOf(folder), "a preset file outside the user folder");
        znt::fuzz::check(file.getFullPathName() ==
                             folder.getFullPathName() + "/" + legal + PresetManager::kFileExtension,
                         "an unexpected file path");
    }

    const auto contentsBefore = folderContents();
    const bool refused = legal.isEmpty() || znt::findFactoryPreset(legal) != nullptr;
    if (!p.presets().save(name))
    {
        znt::fuzz::check(refused || cannotBeWritten(legal), "a usable name was not saved");
        znt::fuzz::check(folderContents() == contentsBefore, "a refused save left something behind");
        return;
    }
    znt::fuzz::check(!refused, "a refused name was saved");
    znt::fuzz::check(p.presets().currentName == legal, "the saved name is not current");
    znt::fuzz::check(file.existsAsFile(), "the saved file is missing");

    bool listed = false;
    for (const auto& entry : PresetManager::listPresets())
        listed = listed || (!entry.factory && entry.name == legal);
    znt::fuzz::check(listed, "a saved preset is not listed");

    // Deleting by the name as given removes the file and the folders the save made, and
    // the current preset (the saved one) becomes "Init".
    znt::fuzz::check(p.presets().remove(name), "a saved preset cannot be deleted");
    znt::fuzz::check(!file.exists(), "the deleted file is still there");
    znt::fuzz::check(folderContents() == contentsBefore, "deleting left a file or folder behind");
    znt::fuzz::check(p.presets().currentName == "Init",
                     "deleting the current preset did not make Init current");
}

void checkLoad(znt::RudoroVizazProcessor& p, const std::uint8_t* data, std::size_t size)
{
    const auto file = PresetManager::fileForPreset("Fuzz");
    PresetManager::getUserFolder().createDirectory();
    if (!file.replaceWithData(data, size))
        znt::fuzz::fail("cannot write the preset file");

    p.presets().currentName = "Before";
    const auto valuesBefore = znt::fuzz::parameterValues(p);
    if (p.presets().load("Fuzz"))
    {
        znt::fuzz::checkParametersUsable(p);
        znt::fuzz::check(p.presets().currentName == "Fuzz", "a loaded preset is not current");
    }
    else
    {
        znt::fuzz::check(znt::fuzz::parameterValues(p) == valuesBefore,
                         "a rejected file changed a parameter");
        znt::fuzz::check(p.presets().currentName == "Before", "a rejected file changed the name");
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
