// User preset files: where they go, what names become, saving, loading, deleting and
// listing, and how the reader treats files it did not write. Every test runs inside the
// temporary HOME that TestMain sets up.
#include "Presets/PresetManager.h"
#include "PluginProcessor.h"
#include "PresetFolderTest.h"
#include "Presets/HostStateProperties.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using znt::PresetManager;

// Each test gets a fresh object of this class, so the processor starts anew and no current name or
// parameter value carries over between tests. Tests drive the processor's own preset manager
// through p.presets() for save, load, rename and remove, and call the static functions for paths,
// listing and stars.
class PresetFiles : public znt::test::PresetFolderTest
{
protected:
    static juce::File folder() { return PresetManager::getUserFolder(); }

    // Writes text straight to disk without the preset manager, so a test can plant contents and
    // file names that save would refuse or could not produce. The parent folder is made first
    // because some names carry sub-folders, as "Sub/Inner.zantupreset" does. The check is an
    // EXPECT because the ASSERT macros do not compile in a function that returns a value.
    static juce::File writeUserFile(const juce::String& fileName, const juce::String& text)
    {
        const auto file = folder().getChildFile(fileName);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    float real(const juce::String& id) { return znt::test::real(p, id); }
    void set(const juce::String& id, float value) { znt::test::set(p, id, value); }

    // Every parameter to some value away from its default.
    std::vector<float> scramble()
    {
        std::vector<float> values;
        int k = 0;
        for (auto* param : p.getParameters())
        {
            // The fractional part of k times 0.618034 spreads neighbouring parameters apart, and
            // 0.3 scales it to between 0 and 0.3. A default below 0.5 gives a value from 0.65 up
            // to 0.95, any other default one from 0.05 up to 0.35, so each target is at least 0.15
            // away from the default. For k = 1 the spread is about 0.185, which gives 0.835 or
            // 0.235.
            const float spread = 0.3f * std::fmod(0.618034f * static_cast<float>(++k), 1.0f);
            param->setValueNotifyingHost(param->getDefaultValue() < 0.5f ? 0.65f + spread : 0.05f + spread);
            // The value is read back rather than computed, so the result holds what the parameter
            // reports and can later be compared exactly with values().
            values.push_back(param->getValue());
        }
        return values;
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* param : p.getParameters())
            v.push_back(param->getValue());
        return v;
    }

    // In the parameters' own units: a switch set to 0.7 is on, as a stored 1 is.
    std::vector<float> realValues()
    {
        std::vector<float> v;
        for (auto* param : p.getParameters())
        {
            // The cast result is used without a check, so this helper relies on every parameter of
            // the processor being a RangedAudioParameter. The same holds in
            // expectAllAtDefaultExcept.
            auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
            v.push_back(r->convertFrom0to1(r->getValue()));
        }
        return v;
    }

    // Compares in the normalised 0 to 1 scale, so one tolerance fits a cutoff in thousands as well
    // as a mix. An empty list of ids means that all parameters must be at their defaults.
    void expectAllAtDefaultExcept(const std::vector<juce::String>& ids)
    {
        for (auto* param : p.getParameters())
        {
            auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
            if (std::find(ids.begin(), ids.end(), r->paramID) == ids.end())
            {
                EXPECT_NEAR(r->getValue(), r->getDefaultValue(), 1e-6f) << r->paramID;
            }
        }
    }

    // Keeps the order of listPresets, so a comparison with this result checks the sorting as well
    // as the names.
    static std::vector<juce::String> userNames()
    {
        std::vector<juce::String> names;
        for (const auto& e : PresetManager::listPresets())
            if (!e.factory)
                names.push_back(e.name);
        return names;
    }

    // Looks at the top level of the folder but takes in files and directories of any extension, so
    // a temporary file left behind would show up. The order of a directory scan is not fixed,
    // hence the sort, which respects letter case.
    static juce::StringArray filesInFolder()
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    znt::RudoroVizazProcessor p;
};

TEST_F(PresetFiles, RootAndFileNamesStayInsideTheUserFolder)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    EXPECT_EQ(PresetManager::getRootFolder(), home.getChildFile("Documents/Kestrune/RudoroVIZAZ"));
    // The fixture has already built its processor at this point, so this also shows that
    // constructing one leaves the disk alone.
    EXPECT_FALSE(PresetManager::getRootFolder().exists()) << "looking it up must not create it";

    // One row gives the name asked for and the relative path it must turn into. The same path,
    // less its extension, is the expected legal name.
    struct Case
    {
        const char* name;
        const char* path; // below the user folder, or nullptr: no file
    };
    // Names are split at "/" and each part is trimmed. Characters such as ":" and "\" are dropped,
    // so "a/b\c" becomes "a/bc" and not three parts. Parts that are empty or consist of dots alone
    // vanish instead of being resolved: "Bass/../../Out" gives "Bass/Out", not "Out". Dots beside
    // other characters stay, as in "Lead...". Eight folders plus a name are accepted, while a
    // ninth folder refuses the whole name.
    const Case cases[] = {
        {"My Bass", "My Bass.zantupreset"},
        {"  Warm Pad \t", "Warm Pad.zantupreset"},
        {"Bass: 2", "Bass 2.zantupreset"},
        {"Bass/My Bass", "Bass/My Bass.zantupreset"},
        {" Bass / Deep /  Sub ", "Bass/Deep/Sub.zantupreset"},
        {"a/b\\c", "a/bc.zantupreset"},
        {"a//b/", "a/b.zantupreset"},
        {"../../.bashrc", ".bashrc.zantupreset"},
        {"Bass/../../Out", "Bass/Out.zantupreset"},
        {"./x/./y", "x/y.zantupreset"},
        {"/etc/passwd", "etc/passwd.zantupreset"},
        {"~root", "~root.zantupreset"},
        {"~/x", "~/x.zantupreset"},
        {"~", "~.zantupreset"},
        {"A/.../b", "A/b.zantupreset"},
        {"Lead...", "Lead....zantupreset"},
        {"..Saved", "..Saved.zantupreset"},
        {"Lead.v2", "Lead.v2.zantupreset"},
        {"1/2/3/4/5/6/7/8/Deepest", "1/2/3/4/5/6/7/8/Deepest.zantupreset"},
        {"1/2/3/4/5/6/7/8/9/Too deep", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"...", nullptr},
        {"../..", nullptr},
        {" ?* ", nullptr},
        {"/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = PresetManager::fileForPreset(c.name);
        if (c.path == nullptr)
        {
            // A default-constructed File stands for "no file", so callers can tell a refused name
            // from a path. The legal name is empty in the same cases.
            EXPECT_EQ(file, juce::File());
            EXPECT_TRUE(PresetManager::legalName(c.name).isEmpty());
            continue;
        }
        // isAChildOf accepts any depth, so it states the containment rule by itself. The next
        // check then pins the exact place.
        EXPECT_TRUE(file.isAChildOf(folder()));
        EXPECT_EQ(file.getRelativePathFrom(folder()), juce::String(c.path));
        // The legal name is the path without the extension: what the list shows.
        EXPECT_EQ(PresetManager::legalName(c.name) + PresetManager::kFileExtension, juce::String(c.path));
    }
}

TEST_F(PresetFiles, SaveThenLoadRestoresEveryParameter)
{
    scramble();
    // Taken in the parameters' own units because a switch scrambled to 0.7 comes back as 1. The
    // two normalised values differ although the setting is the same.
    const auto saved = realValues();
    ASSERT_TRUE(p.presets().save("Round Trip"));
    EXPECT_EQ(p.presets().currentName, "Round Trip");

    // Loading Init in between moves the parameters off the scrambled values, so the later match
    // must come from the file and not from values that were left in place.
    ASSERT_TRUE(p.presets().load("Init"));
    ASSERT_TRUE(p.presets().load("Round Trip"));
    const auto loaded = realValues();
    ASSERT_EQ(loaded.size(), saved.size());
    // The tolerance grows with the value: 1e-6 for anything up to 1, but 0.005 for a cutoff of
    // 5000, where a float cannot hold an absolute 1e-6. The size check above keeps the index into
    // saved and into the parameter list in range.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(loaded[i], saved[i], 1e-6f * std::max(1.0f, std::abs(saved[i])))
            << p.getParameters()[static_cast<int>(i)]->getName(64);
    EXPECT_EQ(p.presets().currentName, "Round Trip");
}

TEST_F(PresetFiles, FileHoldsTheParameterTreeWithoutHostSettings)
{
    // A restored host state leaves its settings on the parameter tree; a preset must not
    // carry them.
    p.session().settings().setUiScalePercent(150);
    juce::MemoryBlock state;
    // Saving the host state and restoring it at once is what puts the settings on the parameter
    // tree. Setting the scale on the session alone is not relied on for that.
    p.getStateInformation(state);
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // Without this precondition the missing attributes below would prove nothing, since there
    // would have been nothing to leave out.
    ASSERT_TRUE(p.apvts.state.hasProperty("uiScale"));

    ASSERT_TRUE(p.presets().save("Plain"));
    const auto text = PresetManager::fileForPreset("Plain").loadFileAsString();
    // The exact header and the CRLF line ends are part of the expected file format, so a change to
    // how the XML is written shows up here.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(text.contains("\r\n  <PARAM"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "RUDOROVIZAZ");
    EXPECT_FALSE(xml->hasAttribute("uiScale"));
    EXPECT_FALSE(xml->hasAttribute("updateCheck"));
    EXPECT_FALSE(xml->hasAttribute("presetName"));
    EXPECT_TRUE(xml->hasAttribute("abSlot")) << "what the restore left is written as it is";
    // Walks the table of host properties itself, so an entry added there is covered without
    // touching this test. Each entry must be on the tree after the restore, and its
    // droppedFromPresets flag decides whether it may appear in the file.
    for (const auto& property : znt::hoststate::kAll)
    {
        // Built from pointer and length, so the name needs no terminating zero.
        const auto name = juce::String(property.name.data(), property.name.size());
        EXPECT_TRUE(p.apvts.state.hasProperty(name)) << name << " left on the tree by the restore";
        EXPECT_EQ(xml->hasAttribute(name), !property.droppedFromPresets) << name;
    }
    // The child count equals the number of parameters and each child's id must be known to the
    // processor, so neither an unknown entry nor an extra one can slip into the file.
    EXPECT_EQ(xml->getNumChildElements(), znt::kNumParameters);
    for (const auto* child : xml->getChildIterator())
        EXPECT_NE(p.apvts.getParameter(child->getStringAttribute("id")), nullptr);
}

TEST_F(PresetFiles, NamesAreTrimmedWhenSavedButKeptAsGivenWhenLoaded)
{
    set("f1_cutoff", 2345.0f);
    // Save stores the cleaned name both on disk and as the current name.
    ASSERT_TRUE(p.presets().save("  Lead  "));
    EXPECT_EQ(p.presets().currentName, "Lead");
    EXPECT_EQ(filesInFolder(), juce::StringArray{"Lead.zantupreset"});

    set("f1_cutoff", 100.0f);
    // Load finds the same file through the cleaned name, yet currentName takes the text as it was
    // passed, spaces included. Code that compares currentName with listed names depends on this
    // difference. The cutoff was moved to 100 beforehand, so 2345 can only come from the file.
    ASSERT_TRUE(p.presets().load("  Lead  "));
    EXPECT_NEAR(real("f1_cutoff"), 2345.0f, 0.01f);
    EXPECT_EQ(p.presets().currentName, "  Lead  ");
    ASSERT_TRUE(p.presets().load("Lead"));
    EXPECT_EQ(p.presets().currentName, "Lead");
}

TEST_F(PresetFiles, NamesWithNothingLegalLeftAreRefused)
{
    // A marker name: a refused save must leave it as it is.
    p.presets().currentName = "Before";
    for (const char* name : {"", "   ", "\\/:*?", " <> | "})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(p.presets().save(name));
        EXPECT_EQ(p.presets().currentName, "Before");
    }
    // Refusal comes before any disk work, so not even the user folder has been created.
    EXPECT_FALSE(folder().exists());
}

TEST_F(PresetFiles, FactoryNamesAreRefusedOnlyInTheirOwnCase)
{
    set("f1_cutoff", 5000.0f);
    p.presets().currentName = "Before";
    // The clash is tested on the trimmed name, so surrounding spaces do not get past it. The
    // refused save writes no file and leaves the current name.
    EXPECT_FALSE(p.presets().save("Warm Ladder"));
    EXPECT_FALSE(p.presets().save(" Warm Ladder "));
    EXPECT_EQ(p.presets().currentName, "Before");
    EXPECT_FALSE(PresetManager::fileForPreset("Warm Ladder").exists());

    // The factory check respects letter case, so this spelling is free for the user. The loads
    // that follow must then tell the two apart by exact spelling: 900 is the bank's cutoff, 5000
    // the user's.
    ASSERT_TRUE(p.presets().save("warm ladder"));
    EXPECT_EQ(userNames(), std::vector<juce::String>{"warm ladder"});
    ASSERT_TRUE(p.presets().load("Warm Ladder"));
    EXPECT_NEAR(real("f1_cutoff"), 900.0f, 0.01f);
    ASSERT_TRUE(p.presets().load("warm ladder"));
    EXPECT_NEAR(real("f1_cutoff"), 5000.0f, 0.01f);

    // A user file under a factory name is listed, but the factory preset wins and
    // cannot be deleted.
    writeUserFile("Init.zantupreset", "<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"5000\"/></RUDOROVIZAZ>");
    EXPECT_EQ(userNames(), (std::vector<juce::String>{"Init", "warm ladder"}));
    ASSERT_TRUE(p.presets().load("Init"));
    // The empty exception list includes f1_cutoff, which the planted file tries to set to 5000, so
    // nothing from that file may have been applied.
    expectAllAtDefaultExcept({});
    EXPECT_FALSE(p.presets().remove("Init"));
    EXPECT_TRUE(PresetManager::fileForPreset("Init").existsAsFile());
}

TEST_F(PresetFiles, ReaderTakesIdsAndValuesOfAnyChildAndDefaultsTheRest)
{
    // The root tag matches although its letter case differs from what save writes. The unknown id
    // f9_cutoff is skipped without rejecting the file. The remaining rows feed the number parser
    // values out of range, not finite, missing, or with exponents too long to read normally.
    writeUserFile("Partial.zantupreset", "<?xml version=\"1.0\"?>\n"
                                         "<rudorovizaz anything=\"at all\">\n"
                                         "  <PARAM id=\"f1_cutoff\" value=\"5000\"/>\n"
                                         "  <PARAM id=\"f9_cutoff\" value=\"100\"/>\n"
                                         "  <PARAM id=\"f1_reso\" value=\"7\"/>\n"
                                         "  <PARAM id=\"f1_drive\" value=\"-3\"/>\n"
                                         "  <Other id=\"fx_mix\" value=\"0.9\"/>\n"
                                         "  <PARAM id=\"f2_cutoff\" value=\"nan\"/>\n"
                                         "  <PARAM id=\"f2_reso\" value=\"inf\"/>\n"
                                         "  <PARAM id=\"f2_drive\" value=\"1e999\"/>\n"
                                         "  <PARAM id=\"mix\"/>\n"
                                         "  <PARAM id=\"fx_type\" value=\"1e30\"/>\n"
                                         "  <PARAM id=\"f2_mix\" value=\"0.5e5555555555555\"/>\n"
                                         "  <PARAM id=\"f1_mix\" value=\"7e-1234567890\"/>\n"
                                         "</rudorovizaz>\n");
    // Moves each parameter away from its default first, so a default found after the load was put
    // there by the load and was not simply left over.
    scramble();
    ASSERT_TRUE(p.presets().load("Partial"));
    EXPECT_NEAR(real("f1_cutoff"), 5000.0f, 0.01f);
    EXPECT_EQ(real("f1_reso"), 1.0f) << "clamped to the range";
    EXPECT_EQ(real("f1_drive"), 0.0f) << "clamped to the range";
    EXPECT_NEAR(real("fx_mix"), 0.9f, 1e-6f) << "element names do not matter";
    // 1e30 does not fit an integer, so it has to be clamped while still a floating-point number.
    // The result is the top of the range, 19.
    EXPECT_EQ(real("fx_type"), 19.0f) << "a huge number is clamped, not overflowed";
    EXPECT_EQ(real("f1_mix"), 0.0f) << "an exponent too long for the reader still means zero";
    // Not-a-number, infinite and missing values leave the parameter at its default.
    expectAllAtDefaultExcept({"f1_cutoff", "f1_reso", "f1_drive", "fx_mix", "fx_type", "f1_mix"});
    // The check before this skips the six ids the file did set, so this loop covers them for
    // not-a-number and infinity too.
    for (auto* param : p.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));
    EXPECT_EQ(p.presets().currentName, "Partial");
}

TEST_F(PresetFiles, FilesThatAreNotPresetsChangeNothing)
{
    // Well-formed XML with a valid parameter inside, refused because of its root tag alone. Most
    // files here carry f1_cutoff at 5000, so a reader that applied values before finishing its
    // checks would be caught.
    writeUserFile("Foreign.zantupreset",
                  "<OTHERPLUGIN><PARAM id=\"f1_cutoff\" value=\"5000\"/></OTHERPLUGIN>");
    // The closing root tag is missing, so the parameter is readable but the document is
    // incomplete.
    writeUserFile("Broken.zantupreset", "<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"5000\"/>");
    writeUserFile("Empty.zantupreset", "");
    folder().getChildFile("Folder.zantupreset").createDirectory();
    // What the framework's reader mishandles is refused: malformed UTF-8, a processing
    // instruction followed by text (it never returns), a document type declaration
    // (unbounded entity expansion), an attribute given twice.
    const char latin1[] = "<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"5000\"/><\xe9/></RUDOROVIZAZ>";
    // Written as raw bytes because the text helper would encode them as UTF-8. The size less one
    // leaves out the literal's terminating zero.
    folder().getChildFile("Latin1.zantupreset").replaceWithData(latin1, sizeof(latin1) - 1);
    // An overlong NUL: the framework's check takes it and its strings then overflow.
    const char overlong[] = "<?xml version=\"1.0\"?><RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"5000\"/>"
                            "<!-- \xc0\x80 --></RUDOROVIZAZ>";
    folder().getChildFile("Overlong.zantupreset").replaceWithData(overlong, sizeof(overlong) - 1);
    writeUserFile("Instruction.zantupreset", "<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"5000\"/><?"
                                             "?>x</RUDOROVIZAZ>");
    // The value reaches 5000 through the entity, so the file would load if the declaration were
    // accepted.
    writeUserFile("Doctype.zantupreset", "<!DOCTYPE R [<!ENTITY a \"5000\">]><RUDOROVIZAZ><PARAM "
                                         "id=\"f1_cutoff\" value=\"&a;\"/></RUDOROVIZAZ>");
    writeUserFile("Twice.zantupreset",
                  "<RUDOROVIZAZ><PARAM id=\"f1_cutoff\" value=\"50\" value=\"5000\"/></RUDOROVIZAZ>");

    // Keeps the exact values, so the comparison after each failed load needs no tolerance: a
    // refused file must not touch a single parameter.
    const auto before = scramble();
    p.presets().currentName = "Before";
    // "Missing" was not written above, so it covers a name without a file, and "Folder" a
    // directory that bears the preset extension.
    for (const char* name : {"Foreign", "Broken", "Empty", "Folder", "Missing", "Latin1", "Overlong",
                             "Instruction", "Doctype", "Twice"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(p.presets().load(name));
        EXPECT_EQ(values(), before);
        EXPECT_EQ(p.presets().currentName, "Before");
    }
    // Files are listed by name, whatever they hold; folders are not.
    EXPECT_EQ(userNames(), (std::vector<juce::String>{"Broken", "Doctype", "Empty", "Foreign", "Instruction",
                                                      "Latin1", "Overlong", "Twice"}));
}

TEST_F(PresetFiles, ByteOrderMarkCommentsAndNonAsciiNamesAreFine)
{
    // The three bytes at the start are the UTF-8 byte order mark. Comments stand both before the
    // root element and inside it, so the reader has to skip them in either place without taking
    // them for parameters.
    const char bom[] = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved by hand -->\n"
                       "<RUDOROVIZAZ><!-- x --><PARAM id=\"mix\" value=\"0.25\"/></RUDOROVIZAZ>";
    // This file does not go through writeUserFile, so its folder has to be made here.
    folder().createDirectory();
    ASSERT_TRUE(folder().getChildFile("Bom.zantupreset").replaceWithData(bom, sizeof(bom) - 1));
    ASSERT_TRUE(p.presets().load("Bom"));
    EXPECT_NEAR(real("mix"), 0.25f, 1e-6f);

    // fromUTF8 is needed because a juce::String built from a plain char pointer expects ASCII. The
    // name must survive as a file name, in the listing and on loading.
    const auto name = juce::String::fromUTF8("Basse \xc3\x89toile \xe2\x99\xab");
    ASSERT_TRUE(p.presets().save(name));
    EXPECT_EQ(userNames(), (std::vector<juce::String>{name, "Bom"}));
    EXPECT_TRUE(p.presets().load(name));
}

TEST_F(PresetFiles, DeletingTheCurrentPresetLeavesInitAndTheSound)
{
    set("f1_cutoff", 4321.0f);
    // The second save makes "Gone" current, so the test can remove first a preset that is not
    // current and then the one that is.
    ASSERT_TRUE(p.presets().save("Keep"));
    ASSERT_TRUE(p.presets().save("Gone"));
    const auto sound = values();

    EXPECT_TRUE(p.presets().remove("Keep"));
    EXPECT_EQ(p.presets().currentName, "Gone") << "deleting another preset keeps the name";
    EXPECT_TRUE(p.presets().remove("Gone"));
    EXPECT_EQ(p.presets().currentName, "Init");
    // Only the name falls back to Init. The parameters are not reset, so the user keeps hearing
    // what was playing when the file was deleted.
    EXPECT_EQ(values(), sound);
    EXPECT_TRUE(userNames().empty());

    EXPECT_FALSE(p.presets().remove("Gone")) << "a file that is not there";
    // Carries the preset extension, so the name maps to an existing path and the refusal must come
    // from its being a directory.
    folder().getChildFile("Dir.zantupreset").createDirectory();
    EXPECT_FALSE(p.presets().remove("Dir")) << "a folder is not a preset";
    EXPECT_TRUE(folder().getChildFile("Dir.zantupreset").isDirectory());
}

TEST_F(PresetFiles, ListShowsTheBankThenUserFilesSortedIgnoringCase)
{
    // Mixed case on purpose: sorted by character code, "Zulu" would come before "alpha 2", and
    // "Bass/Deep" before "bass/acid".
    for (const char* name : {"beta", "Alpha", "gamma", "alpha 2", "Zulu", "Bass/Deep", "bass/acid"})
        ASSERT_TRUE(p.presets().save(name));
    writeUserFile("notes.txt", "not a preset");
    writeUserFile("Sub/Inner.zantupreset", "<RUDOROVIZAZ/>");
    writeUserFile("Sub/notes.txt", "not a preset");
    writeUserFile("Empty/Nothing/readme.txt", "no presets below");
    // A bare extension leaves no name, so this file must not appear in the list.
    writeUserFile(".zantupreset", "<RUDOROVIZAZ/>");
    writeUserFile("1/2/3/4/5/6/7/8/Deepest.zantupreset", "<RUDOROVIZAZ/>");
    writeUserFile("1/2/3/4/5/6/7/8/9/Too deep.zantupreset", "<RUDOROVIZAZ/>");

    const auto list = PresetManager::listPresets();
    const auto& bank = znt::factoryPresets();
    // Nine user entries: the seven saved ones, "Sub/Inner" and the one eight folders deep. The
    // text files, the bare extension and the file nine folders deep are left out.
    ASSERT_EQ(list.size(), bank.size() + 9);
    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_EQ(list[i].name, bank[i].name);
        EXPECT_TRUE(list[i].factory);
        EXPECT_EQ(list[i].category, bank[i].category);
    }
    // User presets carry no category. Their folder is part of the name instead.
    for (size_t i = bank.size(); i < list.size(); ++i)
    {
        EXPECT_FALSE(list[i].factory);
        EXPECT_TRUE(list[i].category.isEmpty());
    }
    EXPECT_EQ(userNames(),
              (std::vector<juce::String>{"1/2/3/4/5/6/7/8/Deepest", "Alpha", "alpha 2", "bass/acid",
                                         "Bass/Deep", "beta", "gamma", "Sub/Inner", "Zulu"}));
}

TEST_F(PresetFiles, WritesAreAtomicAndLeaveNoTemporaryFile)
{
    set("f1_cutoff", 1000.0f);
    ASSERT_TRUE(p.presets().save("Same"));
    set("f1_cutoff", 3000.0f);
    ASSERT_TRUE(p.presets().save("Same"));
    // One entry after two saves shows that the second replaced the first and that nothing used for
    // writing stayed behind.
    EXPECT_EQ(filesInFolder(), juce::StringArray{"Same.zantupreset"});
    set("f1_cutoff", 50.0f);
    ASSERT_TRUE(p.presets().load("Same"));
    EXPECT_NEAR(real("f1_cutoff"), 3000.0f, 0.01f) << "the second save replaced the first";

    // A target that cannot be replaced: the save fails cleanly, the name stays.
    folder().getChildFile("Blocked.zantupreset").getChildFile("inside").create();
    // The target path is now a directory with a file in it, which a file cannot replace. Besides
    // keeping the name, the failed save must clear up whatever it wrote on the way, as the folder
    // listing below checks.
    p.presets().currentName = "Before";
    EXPECT_FALSE(p.presets().save("Blocked"));
    EXPECT_EQ(p.presets().currentName, "Before");
    EXPECT_EQ(filesInFolder(), (juce::StringArray{"Blocked.zantupreset", "Same.zantupreset"}));
}

TEST_F(PresetFiles, SavingFailsWithoutChangeWhenTheFolderCannotBeMade)
{
    // The root is made so that a plain file can be put at the user folder's own path. That blocks
    // the folder from being created.
    PresetManager::getRootFolder().createDirectory();
    ASSERT_TRUE(folder().replaceWithText("a file where the folder should be"));
    p.presets().currentName = "Before";
    EXPECT_FALSE(p.presets().save("Anything"));
    EXPECT_EQ(p.presets().currentName, "Before");
    // Listing copes with the same situation by giving no user presets.
    EXPECT_TRUE(userNames().empty());
}
} // namespace

namespace
{
// Keeps the order in the favourites file, which is the order of starring, and marks factory
// entries so that two stars with similar names can be told apart.
std::vector<juce::String> starredNames()
{
    std::vector<juce::String> names;
    for (const auto& key : PresetManager::readFavourites())
        names.push_back(key.name + (key.factory ? " (factory)" : ""));
    return names;
}
} // namespace

TEST_F(PresetFiles, FavouritesAreKeptInAJsonFileBesideTheUserPresets)
{
    const auto& bank = znt::factoryPresets();
    const auto factoryName = bank[4].name;
    // A user preset that differs from the factory one only in letter case.
    const auto lookalike = factoryName.toLowerCase();
    // If the name had no capitals, both spellings would be equal and the save below would be
    // refused as a factory name.
    ASSERT_NE(lookalike, factoryName);
    ASSERT_TRUE(p.presets().save(lookalike));
    ASSERT_TRUE(p.presets().save("Zed"));
    EXPECT_TRUE(starredNames().empty());
    EXPECT_FALSE(PresetManager::getFavouritesFile().exists()) << "nothing is written before a star";

    // The arguments are name, whether it is a factory preset, and whether to star it. The result
    // is true when the stored list changed, so repeating a star, naming an unknown preset or
    // removing a star that is not there all give false.
    EXPECT_TRUE(PresetManager::setFavourite("Zed", false, true));
    EXPECT_TRUE(PresetManager::setFavourite(factoryName, true, true));
    EXPECT_FALSE(PresetManager::setFavourite(factoryName, true, true)) << "already starred";
    EXPECT_FALSE(PresetManager::setFavourite("Nobody", false, true)) << "no such user preset";
    EXPECT_FALSE(PresetManager::setFavourite("Zed", true, true)) << "no such factory preset";
    EXPECT_FALSE(PresetManager::setFavourite(lookalike, false, false)) << "not starred";
    EXPECT_EQ(starredNames(), (std::vector<juce::String>{"Zed", factoryName + " (factory)"}));

    // The file: beside the presets, a JSON array of {name, factory} in starring order.
    EXPECT_EQ(PresetManager::getFavouritesFile(), folder().getChildFile("favourites.json"));
    const auto stored = juce::JSON::parse(PresetManager::getFavouritesFile().loadFileAsString());
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["name"].toString(), "Zed");
    EXPECT_FALSE(static_cast<bool>(stored[0]["factory"]));
    EXPECT_EQ(stored[1]["name"].toString(), factoryName);
    EXPECT_TRUE(static_cast<bool>(stored[1]["factory"]));

    // The factory preset's star is not the look-alike user preset's, and the other way round.
    const auto starred = PresetManager::favouritePresets();
    // favouritePresets follows the preset list, not the file: "Zed" was starred first but comes
    // after the factory entry here.
    ASSERT_EQ(starred.size(), 2u);
    EXPECT_TRUE(starred[0].factory) << "list order: the bank first";
    EXPECT_EQ(starred[0].name, factoryName);
    EXPECT_EQ(starred[1].name, "Zed");
    EXPECT_TRUE(PresetManager::setFavourite(lookalike, false, true));
    EXPECT_TRUE(PresetManager::setFavourite(factoryName, true, false));
    EXPECT_EQ(starredNames(), (std::vector<juce::String>{"Zed", lookalike}));

    // Deleting a user preset takes its star with it; a new one of that name starts unstarred.
    ASSERT_TRUE(p.presets().remove("Zed"));
    EXPECT_EQ(starredNames(), (std::vector<juce::String>{lookalike}));
    ASSERT_TRUE(p.presets().save("Zed"));
    // The one star left is the look-alike's. Had the old record for "Zed" stayed in the file, the
    // new preset would have picked it up and the count would be 2.
    EXPECT_EQ(PresetManager::favouritePresets().size(), 1u);
    // The favourites file is not a preset, and the list never shows it.
    for (const auto& entry : PresetManager::listPresets())
        EXPECT_NE(entry.name, "favourites");
}

TEST_F(PresetFiles, FavouritesFilesThatCannotBeReadListNoStars)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<juce::String> expected;
    };
    // A file that cannot be read as a whole gives no stars, whereas a bad record is skipped on its
    // own: of the six wrong-kind records only "C" has a text name and a real boolean. "C" is
    // returned although no such preset exists, so reading does not check the records against the
    // disk. The last file holds 2,097,152 spaces between its brackets.
    const Case cases[] = {
        {"empty", "", {}},
        {"not JSON", "favourite: Acid", {}},
        {"an object", R"({"name": "A", "factory": false})", {}},
        {"invalid UTF-8", "[{\"name\": \"\xff\", \"factory\": false}]", {}},
        {"records of the wrong kinds",
         R"([{"name": "A", "factory": "false"}, {"name": 3, "factory": false}, {"factory": true}, {"name": "",
            "factory": false}, "B", {"name": "C", "factory": false}])",
         {"C"}},
        {"repeated", R"([{"name": "C", "factory": false}, {"name": "C", "factory": false}])", {"C"}},
        {"too big", "[" + std::string(2 << 20, ' ') + "]", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder().createDirectory();
        // Written by pointer and length so that the invalid byte reaches the file unchanged.
        ASSERT_TRUE(PresetManager::getFavouritesFile().replaceWithData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(starredNames(), c.expected);
    }
}

TEST_F(PresetFiles, RenamingMovesTheFileInsideTheFolderAndKeepsTheStar)
{
    const auto factoryName = znt::factoryPresets()[2].name;
    struct Case
    {
        const char* from;
        const char* to;
        const char* fileAfter; // the renamed file, or nullptr when refused
    };
    // The new name goes through the same cleaning as in save, so "Sub/../../Name" ends as
    // "Sub/Name". The old name does not: "../Old" would clean to "Old", but rename refuses it,
    // unlike remove, which accepts other spellings.
    const Case cases[] = {
        {"Old", "New", "New.zantupreset"},
        {"Old", "  Padded\t", "Padded.zantupreset"},
        {"Old", "old", "old.zantupreset"}, // letter case only
        {"Old", "../../Escape", "Escape.zantupreset"},
        {"Old", "/etc/passwd", "etc/passwd.zantupreset"},
        {"Old", "Sub/Name", "Sub/Name.zantupreset"},
        {"Old", "Sub/../../Name", "Sub/Name.zantupreset"},
        {"Old", "~", "~.zantupreset"},
        {"Old", "Old", nullptr},   // unchanged
        {"Old", " ?* ", nullptr},  // nothing legal left
        {"Old", "Taken", nullptr}, // another user preset
        {"Missing", "Anything", nullptr},
        {"../Old", "Anything", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " -> " + c.to);
        // Starts each case from nothing. The favourites file lies in the same folder, so the stars
        // are cleared as well.
        folder().deleteRecursively();
        ASSERT_TRUE(p.presets().save("Old"));
        ASSERT_TRUE(p.presets().save("Taken"));
        // Saving "Taken" made it the current preset, so "Old" is loaded again to check that the
        // current name follows the rename.
        ASSERT_TRUE(p.presets().load("Old"));
        ASSERT_TRUE(PresetManager::setFavourite("Taken", false, true));
        ASSERT_TRUE(PresetManager::setFavourite("Old", false, true));
        // Three files: the two presets and the favourites file. The count must hold whether the
        // rename succeeds or not, so a lost or a doubled file is noticed.
        const auto before = folder().findChildFiles(juce::File::findFiles, true).size();

        EXPECT_EQ(p.presets().rename(c.from, c.to), c.fileAfter != nullptr);
        // Whatever the name, no file appears outside the folder or goes missing.
        EXPECT_EQ(folder().findChildFiles(juce::File::findFiles, true).size(), before);
        // Looks one level above the user folder, where a name with ".." could have put something.
        EXPECT_EQ(folder().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false),
                  juce::Array<juce::File>{folder()});
        if (c.fileAfter == nullptr)
        {
            // A refused rename must leave the file, the current name and both stars as they were.
            EXPECT_TRUE(PresetManager::fileForPreset("Old").existsAsFile());
            EXPECT_EQ(p.presets().currentName, "Old");
            EXPECT_EQ(starredNames(), (std::vector<juce::String>{"Taken", "Old"}));
            continue;
        }
        // Joined as text: getChildFile would read "~..." as the home folder.
        const juce::File moved(folder().getFullPathName() + "/" + c.fileAfter);
        EXPECT_TRUE(moved.existsAsFile());
        EXPECT_TRUE(moved.isAChildOf(folder()));
        // Strips the twelve characters of the extension, so "New.zantupreset" gives "New", the
        // form used for currentName and for stars.
        const auto newName =
            juce::String(c.fileAfter).dropLastCharacters(juce::String(".zantupreset").length());
        EXPECT_EQ(p.presets().currentName, newName) << "the current preset follows its file";
        EXPECT_EQ(starredNames(), (std::vector<juce::String>{"Taken", newName}))
            << "the star moves, in place";
        // Left out for the change of letter case, because on a file system that ignores case "Old"
        // still finds the renamed file.
        if (juce::String(c.to).trim() != "old")
            EXPECT_FALSE(PresetManager::fileForPreset("Old").exists());
    }

    // Factory presets are neither renamed nor taken as a new name.
    folder().deleteRecursively();
    ASSERT_TRUE(p.presets().save("Mine"));
    EXPECT_FALSE(p.presets().rename(factoryName, "Other"));
    // A factory name is refused as the target too, since a user preset under it could not be
    // loaded: the bank wins.
    EXPECT_FALSE(p.presets().rename("Mine", factoryName));
    EXPECT_TRUE(PresetManager::fileForPreset("Mine").existsAsFile());
    // Renaming a preset that is not current leaves the current name alone.
    ASSERT_TRUE(p.presets().load(factoryName));
    EXPECT_TRUE(p.presets().rename("Mine", "Yours"));
    EXPECT_EQ(p.presets().currentName, factoryName);
}

TEST_F(PresetFiles, PresetsInSubFoldersSaveLoadRenameAndDeleteThere)
{
    set("f1_cutoff", 777.0f);
    // Spaces around each part are removed, not just those at the ends of the whole name.
    ASSERT_TRUE(p.presets().save(" Bass / My Bass "));
    EXPECT_EQ(p.presets().currentName, "Bass/My Bass");
    EXPECT_TRUE(folder().getChildFile("Bass/My Bass.zantupreset").existsAsFile());

    set("f1_cutoff", 100.0f);
    ASSERT_TRUE(p.presets().load("Bass/My Bass"));
    EXPECT_NEAR(real("f1_cutoff"), 777.0f, 0.01f);

    // A star follows the preset into another folder; the emptied folder goes.
    ASSERT_TRUE(PresetManager::setFavourite("Bass/My Bass", false, true));
    // Rename has to create both target folders before it moves the file, and then removes "Bass",
    // which is empty afterwards.
    ASSERT_TRUE(p.presets().rename("Bass/My Bass", "Leads/Sharp/My Lead"));
    EXPECT_EQ(p.presets().currentName, "Leads/Sharp/My Lead");
    EXPECT_TRUE(folder().getChildFile("Leads/Sharp/My Lead.zantupreset").existsAsFile());
    EXPECT_FALSE(folder().getChildFile("Bass").exists()) << "an emptied folder is removed";
    EXPECT_EQ(starredNames(), std::vector<juce::String>{"Leads/Sharp/My Lead"});

    // Deleting removes the folders it empties, and only those.
    ASSERT_TRUE(p.presets().save("Leads/Other"));
    // "Leads/Sharp" is empty after this and goes, but "Leads" still holds "Other", so the clean-up
    // has to stop there.
    ASSERT_TRUE(p.presets().remove("Leads/Sharp/My Lead"));
    EXPECT_FALSE(folder().getChildFile("Leads/Sharp").exists());
    EXPECT_TRUE(folder().getChildFile("Leads/Other.zantupreset").existsAsFile());
    EXPECT_TRUE(starredNames().empty());
    ASSERT_TRUE(p.presets().remove("Leads/Other"));
    EXPECT_FALSE(folder().getChildFile("Leads").exists());
    EXPECT_TRUE(folder().isDirectory()) << "the user folder itself stays";

    // Another spelling of a listed name deletes that preset, with its star and current name.
    ASSERT_TRUE(p.presets().save("Pads/Soft"));
    ASSERT_TRUE(PresetManager::setFavourite("Pads/Soft", false, true));
    // The parts are "Pads", ".." and "Soft". The middle one is dropped, which leaves "Pads/Soft".
    // The star and the current name must be matched with that cleaned name, not with the text
    // passed in.
    ASSERT_TRUE(p.presets().remove(" Pads /../ Soft "));
    EXPECT_EQ(p.presets().currentName, PresetManager::kInitName);
    EXPECT_TRUE(starredNames().empty());
    EXPECT_FALSE(folder().getChildFile("Pads").exists());

    // A file where a folder should be: refused, nothing left behind.
    writeUserFile("Blocked", "a file, not a folder");
    p.presets().currentName = "Before";
    // The folder chain cannot be made because "Blocked" is a file. It has no preset extension
    // either, so the user list stays empty.
    EXPECT_FALSE(p.presets().save("Blocked/Inside"));
    EXPECT_EQ(p.presets().currentName, "Before");
    EXPECT_TRUE(userNames().empty());

    // A folder part too long for a file name (128 two-byte characters) stops the folder
    // chain halfway: the folders made before it go again, a folder that was there stays.
    const auto tooLong = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xbf"), 200);
    ASSERT_TRUE(folder().getChildFile("Kept").createDirectory().wasOk());
    // The first name starts a chain with nothing in place, the second one inside a folder that
    // already exists. "Kept" is empty yet has to stay, so the clean-up after a failure must go by
    // which folders this save made, not by which are empty.
    for (const auto& name : {"Made/" + tooLong + "/Name", "Kept/Made/" + tooLong + "/Name"})
    {
        // Shortened because the full name has hundreds of characters.
        SCOPED_TRACE(name.substring(0, 20));
        EXPECT_FALSE(p.presets().save(name));
        EXPECT_FALSE(folder().getChildFile("Made").exists());
        EXPECT_FALSE(folder().getChildFile("Kept/Made").exists());
        EXPECT_TRUE(folder().getChildFile("Kept").isDirectory());
    }
    ASSERT_TRUE(p.presets().save("Short"));
    // Rename builds its target folders too and must undo them in the same way, with the preset
    // still under its old name.
    EXPECT_FALSE(p.presets().rename("Short", "Made/" + tooLong + "/Name"));
    EXPECT_FALSE(folder().getChildFile("Made").exists());
    EXPECT_EQ(userNames(), std::vector<juce::String>{"Short"});
}
