// Serves the page's files: from the development folder when it holds the file, else from the
// table compiled into the program, each with its MIME type.
#include "Editor/PageResources.h"

#include "BinaryData.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace znt
{
namespace
{
// Stands in for the path "/" and is then looked up like any other name, in the folder first and
// the compiled table second.
constexpr const char* kRootFile = "index.html";
constexpr const char* kUnknownMime = "application/octet-stream";

// The size check keeps memcpy from being handed a null pointer for an empty file, which is
// undefined even for zero bytes.
std::vector<std::byte> copyBytes(const void* data, size_t size)
{
    std::vector<std::byte> bytes(size);
    if (size > 0)
        std::memcpy(bytes.data(), data, size);
    return bytes;
}

// Only the last dot counts: "app.min.js" gives "js". A name without a dot, or ending in one, gives
// "", which mimeForExtension maps to kUnknownMime.
juce::String extensionOf(const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar('.');
    return dot < 0 ? juce::String() : fileName.substring(dot + 1);
}

// True when `inner` lies below `folder`, comparing whole path components; both are
// already canonical, so ".." and links are resolved.
bool isStrictlyInside(const std::filesystem::path& inner, const std::filesystem::path& folder)
{
    auto i = inner.begin();
    // Going component by component keeps "/page2/a.js" out of "/page", which a plain text prefix
    // test would let in.
    for (auto f = folder.begin(); f != folder.end(); ++f, ++i)
    {
        // A trailing separator of the folder shows up as an empty last component.
        if (f->empty() && std::next(f) == folder.end())
            break;
        if (i == inner.end() || *i != *f)
            return false;
    }
    // The folder itself is refused: something must be left of `inner` once the folder's components
    // are used up.
    return i != inner.end();
}

// Every failure returns nothing rather than an error, so that providePageResource goes on to the
// compiled table.
std::optional<znt::web::Resource> fromSourceFolder(const juce::String& wanted, const juce::File& sourceFolder)
{
    if (sourceFolder == juce::File() || !sourceFolder.isDirectory() || wanted.isEmpty())
        return std::nullopt;

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::canonical(sourceFolder.getFullPathName().toStdString(), error);
    if (error)
        return std::nullopt;
    // An absolute `wanted` replaces the folder here; the containment check refuses it.
    const fs::path file = fs::canonical(folder / fs::path(wanted.toStdString()), error);
    // canonical reports an error for a path that does not exist, so a missing file ends here, as
    // does a directory.
    if (error || !isStrictlyInside(file, folder) || !fs::is_regular_file(file, error) || error)
        return std::nullopt;

    const juce::File resolved(juce::String(file.string()));
    // Taken before the read, so that a file read only in part, or changing size meanwhile, is not
    // served.
    const auto expectedSize = resolved.getSize();
    juce::MemoryBlock bytes;
    if (!resolved.loadFileAsData(bytes) || static_cast<juce::int64>(bytes.getSize()) != expectedSize)
        return std::nullopt;

    return znt::web::Resource{copyBytes(bytes.getData(), bytes.getSize()),
                              mimeForExtension(extensionOf(wanted.fromLastOccurrenceOf("/", false, false)))};
}

// Matches on the bare file name: "css/main.css" and "main.css" find the same entry, and the first
// match in the table wins.
std::optional<znt::web::Resource> fromCompiledTable(const juce::String& wanted)
{
    const auto fileName = wanted.fromLastOccurrenceOf("/", false, false);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (juce::String::fromUTF8(BinaryData::originalFilenames[i]) != fileName)
            continue;
        int size = 0;
        // The two name lists run in parallel, so index i leads from the original file name to the
        // resource name this lookup needs.
        const char* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
        if (data == nullptr)
            return std::nullopt;
        return znt::web::Resource{copyBytes(data, static_cast<size_t>(size)),
                                  mimeForExtension(extensionOf(fileName))};
    }
    return std::nullopt;
}
} // namespace

juce::String mimeForExtension(const juce::String& extension)
{
    static const std::map<juce::String, juce::String> table{
        {"html", "text/html"},        {"htm", "text/html"},     {"css", "text/css"},
        {"js", "text/javascript"},    {"png", "image/png"},     {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"svg", "image/svg+xml"}, {"ttf", "font/ttf"},
        {"json", "application/json"},
    };
    // The keys are lower case, so "PNG" is found as "png".
    const auto found = table.find(extension.toLowerCase());
    return found != table.end() ? found->second : juce::String(kUnknownMime);
}

std::optional<znt::web::Resource> providePageResource(const juce::String& path,
                                                      const juce::File& sourceFolder)
{
    const auto withoutQuery = path.upToFirstOccurrenceOf("?", false, false);
    // "/js/app.js?v=2" becomes "js/app.js", and "/?v=2" becomes kRootFile. A path without any
    // slash becomes empty, which fromSourceFolder refuses.
    const juce::String wanted =
        withoutQuery == "/" ? juce::String(kRootFile) : withoutQuery.fromFirstOccurrenceOf("/", false, false);

    if (auto resource = fromSourceFolder(wanted, sourceFolder))
        return resource;
    return fromCompiledTable(wanted);
}
} // namespace znt
