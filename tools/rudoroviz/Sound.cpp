// Reading the sound options and applying the preset and --set values to the processor.
#include "Sound.h"

#include "PluginProcessor.h"

#include <algorithm>

namespace znt::cli
{
// Returns false, without taking a value from the reader, when the option is not a sound option;
// the caller then reports it as unknown. The values are only stored here; applySound checks them
// against the processor.
bool parseSoundOption(const juce::String& option, ArgReader& reader, SoundOptions& sound)
{
    if (option == "--preset" || option == "--preset-file")
    {
        const auto value = reader.valueFor(option);
        // One preset source at most: this refuses the two options together and either one given
        // twice.
        if (sound.hasPresetName || sound.hasPresetFile)
            throw Failure("give one --preset or --preset-file, not several");
        if (option == "--preset")
        {
            sound.presetName = value;
            sound.hasPresetName = true;
        }
        else
        {
            sound.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            sound.hasPresetFile = true;
        }
        return true;
    }
    if (option == "--set")
    {
        const auto assignment = reader.valueFor(option);
        const int eq = assignment.indexOfChar('=');
        // The first '=' splits the text, so "cutoff=0.5" gives eq 6, the ID "cutoff" and the value
        // "0.5". A missing '=' gives -1 and an empty ID gives 0; both are refused.
        if (eq <= 0)
            throw Failure(("--set: '" + assignment + "' must be ID=VALUE").toStdString());
        sound.sets.emplace_back(assignment.substring(0, eq), assignment.substring(eq + 1));
        return true;
    }
    return false;
}

// The preset is loaded first and the --set values follow in command-line order, so they override
// the preset and a later value for the same ID wins. A Failure part-way leaves the earlier changes
// in the processor.
void applySound(RudoroVizazProcessor& processor, const SoundOptions& sound)
{
    // A render depends on its command line alone, not on the editor's default MIDI mapping.
    processor.session().midiLearn().clear();
    auto& presets = processor.presets();
    if (sound.hasPresetName && !presets.load(sound.presetName))
        throw Failure(("--preset: no factory or user preset named '" + sound.presetName + "'").toStdString());
    if (sound.hasPresetFile)
    {
        const auto& file = sound.presetFile;
        if (!file.existsAsFile())
            throw Failure(("--preset-file: cannot read '" + file.getFullPathName() + "'").toStdString());
        if (!presets.loadFile(file, file.getFileNameWithoutExtension()))
            throw Failure(("--preset-file: '" + file.getFullPathName() + "' is not a RudoroVIZAZ preset")
                              .toStdString());
    }

    for (const auto& [id, text] : sound.sets)
    {
        auto* parameter = processor.apvts.getParameter(id);
        if (parameter == nullptr)
            throw Failure(("--set: unknown parameter ID '" + id + "'").toStdString());
        const auto number = parseNumber(text);
        if (!number)
            throw Failure(("--set: '" + text + "' is not a number for " + id).toStdString());
        // A number outside the parameter's range is pulled to the nearer end, not refused: with a
        // range of 0 to 10, 12 becomes 10.
        const auto range = parameter->getNormalisableRange().getRange();
        const double clamped =
            std::clamp(*number, static_cast<double>(range.getStart()), static_cast<double>(range.getEnd()));
        // setValueNotifyingHost expects a normalised 0 to 1 value, so the number in the
        // parameter's own units is converted first; the 10 above goes in as 1.0.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(clamped)));
    }
}
} // namespace znt::cli
