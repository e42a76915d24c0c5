// The preset manager: reading stored XML safely, atomic preset file writes, and loading,
// saving, deleting and listing presets and keeping the favourites file.
#include "Presets/PresetManager.h"

#include "Guards/TextGuards.h"
#include "Presets/HostStateProperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace znt
{
namespace
{
constexpr int kUtf8BomBytes = 3;
const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValueProperty{"value"};

// Far more than any list of stars; a bigger favourites file is not ours.
constexpr juce::int64 kFavouritesFileLimit = 1 << 20;

// An attribute given twice makes a document that is not well-formed XML. The framework
// reads it anyway and keeps both: the parameter tree would then read one value while
// the state writer saves the other.
bool hasRepeatedAttribute(const juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    for (int i = 1; i < count; ++i)
        for (int j = 0; j < i; ++j)
            if (element.getAttributeName(i) == element.getAttributeName(j))
                return true;
    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute(*child))
            return true;
    return false;
}

// A file is written next to its final place under a name the preset list never matches,
// then renamed over it: rename() replaces the old file in one step, so a crash leaves
// either the old content or the new one, never a partial file.
bool writeAtomically(const juce::File& target, const std::function<void(juce::OutputStream&)>& write)
{
    auto& random = juce::Random::getSystemRandom();
    juce::File temp;
    do
        temp =
            target.getSiblingFile(".zantupreset-" + juce::String::toHexString(random.nextInt64()) + ".tmp");
    while (temp.exists());

    {
        juce::FileOutputStream out(temp);
        if (!out.openedOk())
            return false;
        write(out);
        out.flush();
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }
    if (!temp.replaceFileIn(target))
    {
        temp.deleteFile();
        return false;
    }
    return true;
}

bool writeAtomically(const juce::XmlElement& xml, const juce::File& target)
{
    return writeAtomically(target, [&xml](juce::OutputStream& out)
                           { xml.writeTo(out, juce::XmlElement::TextFormat()); });
}

bool writeFavourites(const std::vector<FavouriteKey>& keys)
{
    juce::Array<juce::var> list;
    for (const auto& key : keys)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", key.name);
        record->setProperty("factory", key.factory);
        list.add(juce::var(record));
    }
    return writeTextAtomically(PresetManager::getFavouritesFile(),
                               juce::JSON::toString(juce::var(list)) + "\n");
}
// Removes `from` and the folders above it while they are empty, up to (not including)
// `top`. A folder that still holds anything stays: rmdir refuses it.
void removeEmptyFolders(juce::File from, const juce::File& top)
{
    for (; from != top && from.isAChildOf(top) && from.isDirectory(); from = from.getParentDirectory())
        if (!from.deleteFile())
            break;
}

// The highest folder between `folder` and `top` (not included) that does not exist yet,
// or no file when every one exists: what creating `folder` will make.
juce::File highestMissingFolder(juce::File folder, const juce::File& top)
{
    juce::File missing;
    for (; folder != top && folder.isAChildOf(top) && !folder.exists(); folder = folder.getParentDirectory())
        missing = folder;
    return missing;
}

// Undoes a failed save's or move's folder creation: removes the folders from `deepest` up
// to `highest` (as `highestMissingFolder` gave it) that are there and empty. Creating a
// chain may stop halfway (a part too long for a file name), so missing ones are passed over.
void removeMadeFolders(juce::File deepest, const juce::File& highest)
{
    if (highest == juce::File())
        return;
    for (auto folder = deepest; folder == highest || folder.isAChildOf(highest);
         folder = folder.getParentDirectory())
        if (folder.isDirectory() && !folder.deleteFile())
            break;
}

// The names of the preset files in `folder` and, down to `depthLeft` more levels, its
// sub-folders, each as "Sub/Folder/Name". The depth bound also ends a walk that a link
// back up the tree would make endless.
void collectUserNames(const juce::File& folder, const juce::String& prefix, int depthLeft,
                      std::vector<juce::String>& names)
{
    const juce::String extension(PresetManager::kFileExtension);
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + extension))
    {
        const auto fileName = file.getFileName();
        const auto name = fileName.dropLastCharacters(extension.length());
        // A file called just ".zantupreset" has no name to show or load by.
        if (fileName.endsWith(extension) && name.isNotEmpty())
            names.push_back(prefix + name);
    }
    if (depthLeft > 0)
        for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
            collectUserNames(
                sub, prefix + sub.getFileName() + juce::String::charToString(PresetManager::kFolderSeparator),
                depthLeft - 1, names);
}
} // namespace

bool writeTextAtomically(const juce::File& target, const juce::String& text)
{
    return target.getParentDirectory().createDirectory().wasOk() &&
           writeAtomically(target,
                           [&text](juce::OutputStream& out) { out.writeText(text, false, false, nullptr); });
}

std::unique_ptr<juce::XmlElement> parseStoredXml(const char* utf8, int numBytes)
{
    if (utf8 == nullptr || numBytes <= 0 || !znt::isWellFormedUtf8(utf8, static_cast<std::size_t>(numBytes)))
        return {};
    const auto text = juce::String::fromUTF8(utf8, numBytes);

    auto body = text.trimStart();
    if (body.startsWith("<?xml"))
    {
        const int declarationEnd = body.indexOf("?>");
        if (declarationEnd < 0)
            return {};
        body = body.substring(declarationEnd + 2);
    }
    if (body.contains("<?") || body.containsIgnoreCase("<!DOCTYPE") || body.containsIgnoreCase("<!ENTITY"))
        return {};

    auto xml = juce::parseXML(text);
    if (xml == nullptr || hasRepeatedAttribute(*xml))
        return {};
    return xml;
}

std::vector<float> normalisedValues(const juce::AudioProcessor& processor)
{
    std::vector<float> values;
    values.reserve(static_cast<size_t>(processor.getParameters().size()));
    for (const auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& state)
    : apvts(state)
{
    rememberPresetValues();
}

juce::File PresetManager::getRootFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Kestrune")
        .getChildFile("RudoroVIZAZ");
}

juce::File PresetManager::getUserFolder()
{
    return getRootFolder().getChildFile("Presets");
}

juce::String PresetManager::legalName(const juce::String& name)
{
    juce::StringArray parts;
    parts.addTokens(name, juce::String::charToString(kFolderSeparator), {});
    juce::StringArray kept;
    for (const auto& part : parts)
    {
        const auto legal = juce::File::createLegalFileName(part.trim()).trim();
        // "." and ".." are path syntax, and the framework's directory listing skips every
        // name made only of dots, so a folder called "..." would hide its presets.
        if (legal.isNotEmpty() && !legal.containsOnly("."))
            kept.add(legal);
    }
    if (kept.size() > kMaxFolderDepth + 1)
        return {};
    return kept.joinIntoString(juce::String::charToString(kFolderSeparator));
}

juce::File PresetManager::fileForPreset(const juce::String& name)
{
    const auto legal = legalName(name);
    if (legal.isEmpty())
        return {};
    const auto folder = getUserFolder();
    // Joined as text rather than with getChildFile, which would read a leading "~" as a
    // home folder. No part of a legal name is "." or ".." or holds a separator but the
    // folder one; the check below makes sure the path is the one asked for all the same.
    const auto path = folder.getFullPathName() + juce::File::getSeparatorString() +
                      legal.replaceCharacter(kFolderSeparator, juce::File::getSeparatorChar()) +
                      kFileExtension;
    const juce::File file(path);
    if (file.getFullPathName() != path || !file.isAChildOf(folder))
        return {};
    return file;
}

bool PresetManager::load(const juce::String& name)
{
    if (const auto* preset = findFactoryPreset(name))
    {
        resetToDefaults();
        for (const auto& setting : preset->settings)
            setParameter(setting.id, setting.value);
        currentName = name;
        rememberPresetValues();
        return true;
    }
    return loadFile(fileForPreset(name), name);
}

bool PresetManager::loadFile(const juce::File& file, const juce::String& name)
{
    if (file == juce::File() || !file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    auto* text = static_cast<const char*>(bytes.getData());
    auto size =
        static_cast<int>(std::min(bytes.getSize(), static_cast<size_t>(std::numeric_limits<int>::max())));
    if (size >= kUtf8BomBytes && juce::CharPointer_UTF8::isByteOrderMark(text))
    {
        text += kUtf8BomBytes;
        size -= kUtf8BomBytes;
    }
    const auto xml = parseStoredXml(text, size);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return false;

    const auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;

    resetToDefaults();
    applyValues(tree);
    currentName = name;
    rememberPresetValues();
    return true;
}

bool PresetManager::save(const juce::String& name)
{
    const auto legal = legalName(name);
    if (legal.isEmpty() || findFactoryPreset(legal) != nullptr)
        return false;
    const auto file = fileForPreset(legal);
    if (file == juce::File())
        return false;

    auto state = apvts.copyState();
    for (const auto& property : hoststate::kAll)
        if (property.droppedFromPresets)
            state.removeProperty(identifierOf(property), nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return false;
    const auto parent = file.getParentDirectory();
    const auto made = highestMissingFolder(parent, getUserFolder());
    if (parent.createDirectory().failed() || !writeAtomically(*xml, file))
    {
        removeMadeFolders(parent, made);
        return false;
    }

    currentName = legal;
    rememberPresetValues();
    return true;
}

bool PresetManager::remove(const juce::String& name)
{
    if (findFactoryPreset(name) != nullptr)
        return false;
    const auto file = fileForPreset(name);
    // deleteFile() reports success for a file that is not there, and would remove an
    // empty folder of that name: only an existing file counts.
    if (file == juce::File() || !file.existsAsFile() || !file.deleteFile())
        return false;
    removeEmptyFolders(file.getParentDirectory(), getUserFolder());
    // The name as the list gives it, which is how the current name and the star hold it
    // (a name given as " Lead " or "../Lead" deletes the file "Lead").
    const auto listed = legalName(name);
    if (currentName == name || currentName == listed)
        currentName = kInitName;
    // A later preset of the same name starts without the old one's star.
    setFavourite(listed, false, false);
    return true;
}

std::vector<PresetEntry> PresetManager::listPresets()
{
    std::vector<PresetEntry> entries;
    for (const auto& preset : factoryPresets())
        entries.push_back({preset.name, true, preset.category});

    std::vector<juce::String> names;
    const auto folder = getUserFolder();
    if (folder.isDirectory())
        collectUserNames(folder, {}, kMaxFolderDepth, names);

    // Ignoring case; names equal but for case keep a fixed order.
    std::sort(names.begin(), names.end(),
              [](const juce::String& a, const juce::String& b)
              {
                  const int c = a.compareIgnoreCase(b);
                  return c != 0 ? c < 0 : a.compare(b) < 0;
              });
    for (const auto& name : names)
        entries.push_back({name, false, {}});
    return entries;
}

bool PresetManager::rename(const juce::String& from, const juce::String& to)
{
    const auto legal = legalName(to);
    // `from` must be a name as the list gives it: another spelling of the same file
    // ("../Old" for "Old") would move the file but leave its star and current name behind.
    if (findFactoryPreset(from) != nullptr || legalName(from) != from || legal.isEmpty() || legal == from ||
        findFactoryPreset(legal) != nullptr)
        return false;
    const auto source = fileForPreset(from);
    const auto target = fileForPreset(legal);
    if (source == juce::File() || target == juce::File() || !source.existsAsFile() || target.exists())
        return false;
    const auto targetFolder = target.getParentDirectory();
    const auto made = highestMissingFolder(targetFolder, getUserFolder());
    if (targetFolder.createDirectory().failed() || !source.moveFileTo(target))
    {
        removeMadeFolders(targetFolder, made);
        return false;
    }
    removeEmptyFolders(source.getParentDirectory(), getUserFolder());
    if (currentName == from)
        currentName = legal;

    // The star stays where it was in the starring order.
    auto keys = readFavourites();
    for (auto& key : keys)
        if (!key.factory && key.name == from)
        {
            key.name = legal;
            writeFavourites(keys);
            break;
        }
    return true;
}

juce::File PresetManager::getFavouritesFile()
{
    return getUserFolder().getChildFile(kFavouritesFileName);
}

std::vector<FavouriteKey> PresetManager::readFavourites()
{
    std::vector<FavouriteKey> keys;
    const auto file = getFavouritesFile();
    if (!file.existsAsFile() || file.getSize() > kFavouritesFileLimit)
        return keys;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.isEmpty() ||
        !znt::isWellFormedUtf8(static_cast<const char*>(bytes.getData()), bytes.getSize()))
        return keys;
    const auto parsed = juce::JSON::parse(bytes.toString());
    if (const auto* list = parsed.getArray())
        for (const auto& record : *list)
        {
            const auto& name = record["name"];
            const auto& factory = record["factory"];
            if (!name.isString() || !factory.isBool() || name.toString().isEmpty())
                continue;
            FavouriteKey key{name.toString(), static_cast<bool>(factory)};
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
    return keys;
}

bool PresetManager::setFavourite(const juce::String& name, bool factory, bool on)
{
    auto keys = readFavourites();
    const FavouriteKey key{name, factory};
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (on)
    {
        const bool exists = factory ? findFactoryPreset(name) != nullptr : fileForPreset(name).existsAsFile();
        if (found != keys.end() || !exists)
            return false;
        keys.push_back(key);
    }
    else
    {
        if (found == keys.end())
            return false;
        keys.erase(found);
    }
    return writeFavourites(keys);
}

std::vector<PresetEntry> PresetManager::favouritePresets()
{
    const auto keys = readFavourites();
    std::vector<PresetEntry> starred;
    for (const auto& entry : listPresets())
        if (std::find(keys.begin(), keys.end(), FavouriteKey{entry.name, entry.factory}) != keys.end())
            starred.push_back(entry);
    return starred;
}

void PresetManager::rememberPresetValues()
{
    presetValues = normalisedValues(apvts.processor);
}

bool PresetManager::isEdited() const
{
    const auto now = normalisedValues(apvts.processor);
    // Compared bit for bit: undo restores exactly, and anything else is an edit.
    return now.size() != presetValues.size() ||
           std::memcmp(now.data(), presetValues.data(), now.size() * sizeof(float)) != 0;
}

void PresetManager::resetToDefaults()
{
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
}

void PresetManager::applyValues(const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        auto* parameter = apvts.getParameter(child.getProperty(kIdProperty).toString());
        if (parameter == nullptr || !child.hasProperty(kValueProperty))
            continue;
        const auto value = znt::numberFromVar(child.getProperty(kValueProperty));
        if (!std::isfinite(value))
            continue;
        // Clamped while still in double precision: a huge number has no float.
        const auto range = parameter->getNormalisableRange().getRange();
        const auto clamped =
            std::clamp(value, static_cast<double>(range.getStart()), static_cast<double>(range.getEnd()));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(clamped)));
    }
}

void PresetManager::setParameter(const juce::String& id, float value)
{
    if (auto* parameter = apvts.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace znt
