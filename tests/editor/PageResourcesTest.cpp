// The page's files as the web view asks for them: the compiled-in table found by the last
// path component, and a development folder that is served first but never beyond itself.
#include "Editor/PageResources.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{
struct Expected
{
    std::string bytes;
    juce::String mimeType;
};

// Passes the length explicitly, so zero bytes inside an image are kept and do not end the string.
std::string bytesOf(const znt::web::Resource& resource)
{
    return std::string(reinterpret_cast<const char*>(resource.data.data()), resource.data.size());
}

// The compiled-in file of that exact name, read straight from the table.
std::optional<Expected> tableFile(const juce::String& fileName, const juce::String& mimeType)
{
    // The two name lists run in parallel: the original file name is matched at i, and the
    // identifier at the same i fetches the bytes.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (fileName == juce::String::fromUTF8(BinaryData::originalFilenames[i]))
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
            return Expected{std::string(data, static_cast<size_t>(size)), mimeType};
        }
    // Callers hand this result on as the expectation, where an empty optional means that nothing
    // may be served.
    return std::nullopt;
}

void expectResource(const juce::String& path, const juce::File& folder,
                    const std::optional<Expected>& expected)
{
    const auto resource = znt::providePageResource(path, folder);
    // Presence must agree before either optional is dereferenced. A failed ASSERT leaves only this
    // helper, so a caller's loop still goes on to its next path.
    ASSERT_EQ(resource.has_value(), expected.has_value()) << path;
    if (!expected)
        return;
    EXPECT_EQ(bytesOf(*resource), expected->bytes) << path;
    EXPECT_EQ(resource->mimeType, expected->mimeType) << path;
}

TEST(PageResources, RootIsIndexHtmlFromTheTable)
{
    const auto index = tableFile("index.html", "text/html");
    ASSERT_TRUE(index.has_value());
    // An empty File stands for no development folder, which leaves the table as the only source.
    expectResource("/", {}, index);
    expectResource("/?v=3", {}, index);
    expectResource("/index.html", {}, index);
}

TEST(PageResources, EveryTableFileIsFoundByItsLastPathComponentOnly)
{
    // An empty table would let the loop pass without checking a single file.
    ASSERT_GT(BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto name = juce::String::fromUTF8(BinaryData::originalFilenames[i]);
        // The extension is cut after the last dot, without the dot, as mimeForExtension expects:
        // "ui.js" gives "js". The mapping itself is checked in MimeTypesIgnoreCase.
        const auto expected =
            tableFile(name, znt::mimeForExtension(name.fromLastOccurrenceOf(".", false, false)));
        for (const auto& path : {"/" + name, "/img/" + name, "/fonts/deeper/" + name, "/" + name + "?v=3"})
            expectResource(path, {}, expected);

        // Names are compared exactly.
        if (name.toUpperCase() != name)
            expectResource("/" + name.toUpperCase(), {}, std::nullopt);
        // One letter too many must miss, so a match on the beginning of a name is not enough.
        expectResource("/" + name + "x", {}, std::nullopt);
    }
    expectResource("/no-such-file.js", {}, std::nullopt);
    // The path ends in a slash, so its last component is empty and names no file.
    expectResource("/img/", {}, std::nullopt);
}

class DevelopmentFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.getFullPathName().startsWith("/tmp/rudoroviz-test-home-"));
        // Removes what an interrupted run may have left, so that old files cannot affect the
        // outcome.
        base.deleteRecursively();
        ASSERT_TRUE(folder.getChildFile("img").createDirectory());
        write(folder.getChildFile("ui.js"), "// development ui.js");
        write(folder.getChildFile("index.html"), "<p>development index</p>");
        // The length is given because the bytes include a zero; without it the string would end
        // after 8 of the 11 bytes.
        write(folder.getChildFile("img/logo.png"), std::string("\x89PNG\r\n\x1a\n\0\x01\x02", 11));
        // The capitals show that the type is found whatever the case of the extension on disk.
        write(folder.getChildFile("Data.JSON"), "{}");
        write(folder.getChildFile("noext"), "plain");
        // Beside the folder, never to be served from disk: a file named like a table file,
        // and a sibling folder whose name starts with the development folder's name.
        write(base.getChildFile("index.html"), "secret beside the folder");
        write(base.getChildFile("secret.txt"), "secret");
        write(base.getChildFile("page-evil/x.js"), "secret in a sibling");
        ASSERT_TRUE(
            base.getChildFile("secret.txt").createSymbolicLink(folder.getChildFile("link.txt"), true));
        // The receiver is the target and the argument is the link, so "up" leads back to the
        // folder's own parent. "/up/secret.txt" thus looks like a path inside the folder but
        // resolves outside it.
        ASSERT_TRUE(base.createSymbolicLink(folder.getChildFile("up"), true));
    }

    // The tree holds a link to its own parent. deleteRecursively does not follow links by default,
    // so it removes the link and does not loop through it.
    void TearDown() override { base.deleteRecursively(); }

    static void write(const juce::File& file, const std::string& bytes)
    {
        // Parents are made on demand, as for "page-evil". A failure here returns only from write,
        // so SetUp goes on, but googletest then skips the test body because a fatal failure was
        // recorded.
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }

    const juce::File base =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("page-resources-test");
    // Built from base, so it must stay declared after it: members are initialised in declaration
    // order.
    const juce::File folder = base.getChildFile("page");
};

TEST_F(DevelopmentFolder, ServesItsFilesFirstAndNothingOutsideIt)
{
    const auto tableIndex = tableFile("index.html", "text/html");
    ASSERT_TRUE(tableIndex.has_value());
    // The development files' bytes differ from the table's index, so the comparison also tells
    // which source answered.
    const Expected devIndex{"<p>development index</p>", "text/html"};
    const Expected devUi{"// development ui.js", "text/javascript"};
    const Expected devLogo{std::string("\x89PNG\r\n\x1a\n\0\x01\x02", 11), "image/png"};

    struct Case
    {
        juce::String path;
        std::optional<Expected> expected;
    };
    // On disk the whole path counts, not just its last component: logo.png is found under "/img/"
    // only, and in its exact case. "/../index.html" ends in a table name and gets the table's
    // bytes, while "/../secret.txt" matches no table name and gets nothing.
    const Case cases[] = {
        {"/", devIndex},
        {"/ui.js?v=3", devUi},
        {"/img/../ui.js", devUi},
        {"/img/logo.png", devLogo},
        {"/LOGO.PNG", std::nullopt},
        {"/img/LOGO.PNG", std::nullopt},
        {"/Data.JSON", Expected{"{}", "application/json"}},
        {"/noext", Expected{"plain", "application/octet-stream"}},
        // A folder is not a file.
        {"/img", std::nullopt},
        {"/img/", std::nullopt},
        // Climbing out, by "..", by an absolute path, or through links, reaches nothing
        // on disk; a table file of the same name is served instead.
        {"/../secret.txt", std::nullopt},
        {"/img/../../secret.txt", std::nullopt},
        {"/../page-evil/x.js", std::nullopt},
        {"/" + base.getChildFile("secret.txt").getFullPathName(), std::nullopt},
        {"/link.txt", std::nullopt},
        {"/up/secret.txt", std::nullopt},
        {"/../index.html", tableIndex},
        {"/up/index.html", tableIndex},
        {"/" + base.getChildFile("index.html").getFullPathName(), tableIndex},
    };
    for (const auto& c : cases)
        expectResource(c.path, folder, c.expected);
}

TEST_F(DevelopmentFolder, AMissingFolderFallsBackToTheTable)
{
    expectResource("/", folder.getChildFile("not-there"), tableFile("index.html", "text/html"));
    // Here the folder argument exists but is itself a file, so it can contain nothing and the
    // table answers.
    expectResource("/ui.js", folder.getChildFile("ui.js"), tableFile("ui.js", "text/javascript"));
}

TEST(PageResources, EveryPageModuleIsCompiledInAsWritten)
{
    // A module missing from the table breaks every import of it, and the page with it.
    const juce::File modules(juce::String(RUDOROVIZ_WEBUI_DIR) + "/page");
    // The search is not recursive: only modules directly in this directory are checked.
    const auto files = modules.findChildFiles(juce::File::findFiles, false, "*.js");
    // A wrong directory would give an empty list, and the loop would then pass without checking
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files)
    {
        // Adds the module's name to a failure inside the loop, since the checks below do not print
        // it.
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto resource = znt::providePageResource("/page/" + file.getFileName(), {});
        ASSERT_TRUE(resource.has_value());
        EXPECT_EQ(bytesOf(*resource), file.loadFileAsString().toStdString());
    }
}

TEST(PageResources, MimeTypesIgnoreCase)
{
    struct Case
    {
        const char* extension;
        const char* mimeType;
    };
    // The extension is expected bare: ".html" with its dot and "html " with a trailing space are
    // not trimmed and fall back to the general type, as unknown and empty ones do.
    const Case cases[] = {
        {"html", "text/html"},
        {"HTM", "text/html"},
        {"Css", "text/css"},
        {"js", "text/javascript"},
        {"JS", "text/javascript"},
        {"png", "image/png"},
        {"PNG", "image/png"},
        {"jpg", "image/jpeg"},
        {"JPEG", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"TTF", "font/ttf"},
        {"json", "application/json"},
        {"txt", "application/octet-stream"},
        {"", "application/octet-stream"},
        {".html", "application/octet-stream"},
        {"html ", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::mimeForExtension(c.extension), c.mimeType) << c.extension;
}
} // namespace
