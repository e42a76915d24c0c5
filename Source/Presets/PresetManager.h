// Finds the preset folder, names preset files, and loads, saves, deletes and lists
// presets: the factory bank first, then the user's XML files; keeps the starred ones.
#pragma once

#include "Presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace znt
{
// Parses the UTF-8 XML text of a preset file or a host state; null when it is not a
// document this program reads. The framework's XML reader runs past the end of
// malformed UTF-8, loops forever on a processing instruction followed by text inside an
// element, expands declared entities without limit and keeps an attribute given twice;
// so text that is not valid UTF-8, documents with a processing instruction after the
// XML declaration or with a document type declaration, and elements with a repeated
// attribute are refused. Nothing this program writes holds them. The text has no input
// source, so it cannot pull other files in.
std::unique_ptr<juce::XmlElement> parseStoredXml(const char* utf8, int numBytes);

// Every parameter's normalised value, in the processor's parameter order.
std::vector<float> normalisedValues(const juce::AudioProcessor& processor);
// Writes `text` as UTF-8 without byte-order mark into `target` (creating its folder) by
// way of a temporary file renamed over it, so a crash leaves the old content or the new,
// never part of it. False when it could not be written.
bool writeTextAtomically(const juce::File& target, const juce::String& text);

// One line of the preset list.
struct PresetEntry
{
    juce::String name;
    bool factory = false;
    juce::String category; // empty for user presets
};

// A starred preset. A factory and a user preset may share a name (the user's in another
// letter case, or a file put there by hand), so the key says which one is meant.
struct FavouriteKey
{
    juce::String name;
    bool factory = false;

    bool operator==(const FavouriteKey& other) const
    {
        return factory == other.factory && name == other.name;
    }
};

class PresetManager
{
public:
    static constexpr const char* kFileExtension = ".zantupreset";
    static constexpr const char* kInitName = "Init";

    explicit PresetManager(juce::AudioProcessorValueTreeState& state);

    // Documents folder / "Kestrune" / "RudoroVIZAZ"; not created here.
    static juce::File getRootFolder();
    // The root's "Presets" child, where user preset files live.
    static juce::File getUserFolder();
    // A user preset's name may hold folders: "Bass/My Bass" is the file "My Bass" in the
    // user folder's sub-folder "Bass". At most this many folders deep.
    static constexpr int kMaxFolderDepth = 8;
    static constexpr juce::juce_wchar kFolderSeparator = '/';

    // The name a preset is saved under. Split at "/", each part trimmed, stripped of
    // characters that are not legal in file names and trimmed again; parts left empty
    // or made only of dots ("..") are dropped, so no name climbs out of the user folder.
    // The parts are joined with "/". Empty when nothing usable is left or the name is
    // more than kMaxFolderDepth folders deep.
    static juce::String legalName(const juce::String& name);
    // The user folder's file legalName(name) + ".zantupreset", in the sub-folders the
    // name gives. Never anything outside the user folder: an empty File for a name with
    // nothing legal in it, or one that could lead elsewhere.
    static juce::File fileForPreset(const juce::String& name);

    // The factory preset of that name (exact case), else the user file fileForPreset(name).
    // Every parameter is reset to its default, then the preset's values are applied;
    // `currentName` becomes `name`. Returns false, changing nothing, when there is no
    // such factory preset and no readable preset file.
    bool load(const juce::String& name);
    // Loads a preset file from anywhere under the given current name; false, changing
    // nothing, when it is missing, a folder, not XML or not a RUDOROVIZAZ document.
    bool loadFile(const juce::File& file, const juce::String& name);

    // Writes the current parameter values as the user preset legalName(name), replacing
    // a file of that name. Refuses an empty name and factory names (exact case). On
    // success `currentName` becomes the saved name; on failure nothing changes.
    bool save(const juce::String& name);
    // Deletes the user preset file of that name, and the folders that held only it;
    // refuses factory names. Deleting the current preset makes "Init" current. False
    // when nothing was deleted.
    bool remove(const juce::String& name);
    // Renames the user preset `from` to legalName(to), moving its file within the user
    // folder (into another sub-folder when the new name says so) and its star with it.
    // `from` is a name as listPresets() gives it. Refuses factory names
    // on either side, a `from` with no file, a new name that is empty, unchanged or already a user preset.
    // Renaming the current preset makes the new name current. False, changing nothing, when refused.
    bool rename(const juce::String& from, const juce::String& to);

    // The factory bank in bank order, then the user files, those in sub-folders named
    // "Folder/Name", sorted ignoring case.
    static std::vector<PresetEntry> listPresets();

    // The user folder's "favourites.json": a JSON array of {"name", "factory"} records,
    // in the order they were starred.
    static constexpr const char* kFavouritesFileName = "favourites.json";
    static juce::File getFavouritesFile();
    // The stored keys, each once. A missing, oversized or unreadable file holds none, and
    // records that are not {"name": text, "factory": true/false} are skipped.
    static std::vector<FavouriteKey> readFavourites();
    // Stars (on) or unstars a preset and rewrites the file. Only an existing preset can be
    // starred: a factory preset of exactly that name, or a readable user preset file.
    // False when nothing changed or the file could not be written.
    static bool setFavourite(const juce::String& name, bool factory, bool on);
    // The entries of listPresets() that are starred, in list order.
    static std::vector<PresetEntry> favouritePresets();

    // Every ranged parameter to its default, in parameter order, notifying the host.
    void resetToDefaults();
    // For each child with an "id" naming a parameter: its "value" in the parameter's own
    // units, clamped to the range, set notifying the host. Other children are skipped,
    // and so are values that are not finite numbers.
    void applyValues(const juce::ValueTree& tree);

    // The values the current sound started from (normalised, in parameter order): taken
    // at construction, by every successful load and save, and by the processor after a
    // state restore or an A/B switch. The page shows the preset as edited while any
    // parameter differs from them.
    void rememberPresetValues();
    bool isEdited() const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::String currentName{kInitName};
    std::vector<float> presetValues;

private:
    void setParameter(const juce::String& id, float value);

    JUCE_DECLARE_NON_COPYABLE(PresetManager)
};
} // namespace znt
