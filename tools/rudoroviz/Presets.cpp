// The `presets`, `save-preset` and `delete-preset` commands.
#include "Presets.h"

#include "CommandLine.h"
#include "PluginProcessor.h"
#include "Presets/PresetManager.h"
#include "Presets/PresetSearch.h"
#include "Sound.h"

#include <iostream>

namespace znt::cli
{
namespace
{
// The first argument is the preset name; an option in its place means it is missing.
juce::String requireName(const juce::String& command, const juce::StringArray& args)
{
    // A name that begins with two dashes is refused too: `save-preset --set cutoff=1` reports a
    // missing name rather than saving a preset called "--set".
    if (args.isEmpty() || args[0].startsWith("--"))
        throw Failure((command + ": a preset name is required").toStdString());
    return args[0];
}
} // namespace

// Every option is read before the presets are listed, so a bad option throws with nothing yet on
// stdout. If --search is repeated, the last text wins.
int runPresets(const juce::StringArray& args)
{
    bool favouritesOnly = false;
    juce::String search;
    ArgReader reader(args, 0);
    while (!reader.done())
    {
        const auto option = reader.next();
        if (option == "--favourites")
            favouritesOnly = true;
        else if (option == "--search")
            search = reader.valueFor(option);
        else
            throw Failure(("presets: unknown option '" + option + "'").toStdString());
    }

    juce::Array<juce::var> list;
    // The search below runs on whichever list is chosen here, so --favourites with --search prints
    // only the presets that pass both.
    const auto entries =
        favouritesOnly ? znt::PresetManager::favouritePresets() : znt::PresetManager::listPresets();
    for (const auto& entry : entries)
    {
        if (!znt::matchesSearch(entry, search))
            continue;
        // The juce::var made from this pointer below shares ownership by reference count, so there
        // is no delete here.
        auto* object = new juce::DynamicObject();
        object->setProperty("name", entry.name);
        object->setProperty("factory", entry.factory);
        object->setProperty("category", entry.category);
        list.add(juce::var(object));
    }
    // When no preset matches, this prints an empty JSON array and the command still returns 0.
    std::cout << juce::JSON::toString(juce::var(list)).toStdString() << std::endl;
    return 0;
}

int runSavePreset(const juce::StringArray& args)
{
    const auto name = requireName("save-preset", args);
    SoundOptions sound;
    // Reading starts at index 1 because args[0] is the name that requireName has already accepted.
    ArgReader reader(args, 1);
    while (!reader.done())
    {
        const auto option = reader.next();
        if (!parseSoundOption(option, reader, sound))
            throw Failure(("save-preset: unknown option '" + option + "'").toStdString());
    }

    // The name is checked before the processor is built, so a bad one fails early. The legal form
    // serves the checks, the messages and the printed path, while save() receives the name as
    // typed.
    const auto legal = znt::PresetManager::legalName(name);
    if (legal.isEmpty())
        throw Failure(("save-preset: '" + name + "' leaves no usable file name, or has more than " +
                       juce::String(znt::PresetManager::kMaxFolderDepth) + " folders")
                          .toStdString());
    // Compares the legal form, since that is the one the file path is built from.
    if (znt::findFactoryPreset(legal) != nullptr)
        throw Failure(("save-preset: '" + legal + "' is a factory preset name").toStdString());

    RudoroVizazProcessor processor;
    // applySound throws on a bad preset or --set, which happens before save(), so a mistaken
    // option writes no preset.
    applySound(processor, sound);
    if (!processor.presets().save(name))
        throw Failure(
            ("save-preset: cannot write '" + znt::PresetManager::fileForPreset(legal).getFullPathName() + "'")
                .toStdString());
    std::cout << znt::PresetManager::fileForPreset(legal).getFullPathName() << std::endl;
    return 0;
}

int runDeletePreset(const juce::StringArray& args)
{
    const auto name = requireName("delete-preset", args);
    // Catches a name with spaces left unquoted: `delete-preset Warm Pad` arrives as two arguments
    // and stops at 'Pad' instead of deleting a preset called 'Warm'.
    if (args.size() > 1)
        throw Failure(("delete-preset: unexpected argument '" + args[1] + "'").toStdString());
    // Tested before the file lookup so that a factory name gets its own message, not "no user
    // preset".
    if (znt::findFactoryPreset(name) != nullptr)
        throw Failure(
            ("delete-preset: '" + name + "' is a factory preset and cannot be deleted").toStdString());

    const auto file = znt::PresetManager::fileForPreset(name);
    if (!file.existsAsFile())
        throw Failure(("delete-preset: no user preset named '" + name + "'").toStdString());

    RudoroVizazProcessor processor;
    if (!processor.presets().remove(name))
        throw Failure(("delete-preset: cannot delete '" + file.getFullPathName() + "'").toStdString());
    std::cout << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace znt::cli
