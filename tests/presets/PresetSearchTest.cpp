// The preset search of the command-line tool: folding and matching, and the same folding
// as the page's search field (WebUI/page/presetList.js, run by node at test time) for
// every accented Latin letter.
#include "Presets/PresetSearch.h"
#include "PageModuleRunner.h"

#include <gtest/gtest.h>

namespace
{

// Folds each string of the input file with the page's foldText and writes the results, or
// the error, as JSON.
constexpr const char* kPageScript = R"js(
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
const [modulePath, inputPath, outputPath] = process.argv.slice(2);
try {
    const page = await import(pathToFileURL(modulePath).href);
    const texts = JSON.parse(readFileSync(inputPath, "utf8"));
    writeFileSync(outputPath, JSON.stringify({ folded: texts.map((t) => page.foldText(t)) }));
} catch (error) {
    writeFileSync(outputPath, JSON.stringify({ error: String(error?.stack ?? error) }));
}
)js";

// Passes the texts as one JSON array and returns the script's answer: an object with "folded", in
// the order of the input, or with "error". The caller must check which one it got before it
// indexes the result.
juce::var foldOnThePage(const juce::StringArray& texts)
{
    juce::Array<juce::var> list;
    for (const auto& t : texts)
        list.add(t);
    return znt::test::runPageModule(kPageScript, "page/presetList.js",
                                    juce::JSON::toString(juce::var(list), true));
}

// A juce::String made directly from a char pointer expects ASCII, so accented literals have to be
// decoded explicitly.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TEST(PresetSearch, FoldingDropsCaseAndTheAccentsOfLatinLetters)
{
    struct Case
    {
        const char* text;
        const char* folded;
    };
    // Letters that are not a base letter plus an accent keep their shape: ß, æ and ø stay, and Ł
    // merely becomes ł while the ó and ź beside it lose their marks, giving "łodz". An accent
    // stored as a separate character after its letter is dropped as well.
    const Case cases[] = {
        {"Acid Line", "acid line"},
        {"Crème Brûlée", "creme brulee"},
        {"ÅNGSTRÖM", "angstrom"},
        {"Ça Ŝuffit ŽŹŻ", "ca suffit zzz"},
        {"e\xcc\x81te\xcc\x81", "ete"}, // decomposed accents
        {"Straße Æther Øre Łódź", "straße æther øre łodz"},
        {"İ", "i"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::foldForSearch(utf8(c.text)), utf8(c.folded)) << c.text;
}

TEST(PresetSearch, EveryWordMustAppearInTheNameOrTheCategory)
{
    const znt::PresetEntry factory{utf8("Crème Sweep"), true, "Movement"};
    const znt::PresetEntry user{"Bass/Deep", false, {}};
    struct Case
    {
        const char* query;
        bool factory;
        bool user;
    };
    // Words may match in any order and inside longer words, so "move sweep" finds "move" in the
    // category and "sweep" in the name. It does not work the other way: "movements" is longer than
    // "Movement" and fails. A blank query has no words and matches everything, and "/" is ordinary
    // text.
    const Case cases[] = {
        {"", true, true},
        {"   ", true, true},
        {"creme", true, false},
        {"CRÈME movement", true, false},
        {"move sweep", true, false},
        {"deep", false, true},
        {"bass/", false, true},
        {"creme deep", false, false},
        {"movements", false, false},
        {"\t SWEEP \n", true, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(znt::matchesSearch(factory, utf8(c.query)), c.factory) << c.query;
        EXPECT_EQ(znt::matchesSearch(user, utf8(c.query)), c.user) << c.query;
    }
}

TEST(PresetSearch, FoldsEveryLatinLetterAsThePageDoes)
{
    if (juce::String(RUDOROVIZ_NODE).isEmpty())
        GTEST_SKIP() << "node was not found when the build was configured";
    // Beyond Latin Extended-A (U+017F) the page folds more than the tool does.
    juce::StringArray texts;
    // Leaves out the control characters from U+007F to U+009F.
    for (juce::juce_wchar c = 0x20; c < 0x180; ++c)
        if (c < 0x7f || c >= 0xa0)
            texts.add(juce::String::charToString(c));
    // Each combining mark follows an "o", so it is folded as an accent on a letter. As the last
    // character, it is also the one named in the failure message.
    for (juce::juce_wchar mark = 0x300; mark <= 0x36f; ++mark)
        texts.add("o" + juce::String::charToString(mark));
    const auto answer = foldOnThePage(texts);
    ASSERT_TRUE(answer.isObject()) << "node gave no answer";
    ASSERT_FALSE(answer.hasProperty("error")) << answer["error"].toString();
    const auto* folded = answer["folded"].getArray();
    ASSERT_NE(folded, nullptr);
    // The loop indexes both lists together, so their lengths must agree first.
    ASSERT_EQ(folded->size(), texts.size());
    int differences = 0;
    for (int i = 0; i < texts.size(); ++i)
    {
        const auto ours = znt::foldForSearch(texts[i]);
        const auto page = folded->getReference(i).toString();
        // The counter goes up for each difference but only the first ten are printed. The check
        // after the loop still reports the full number.
        if (ours != page && ++differences <= 10)
            ADD_FAILURE() << "U+" << juce::String::toHexString(static_cast<int>(texts[i].getLastCharacter()))
                          << ": tool \"" << ours << "\", page \"" << page << "\"";
    }
    EXPECT_EQ(differences, 0);
}
