// The native functions as the page calls them: through a bridge built from the
// registered options, with an "__juce__invoke" envelope. Every test runs inside the
// temporary HOME that TestMain sets up.
#include "Editor/NativeFunctions.h"
#include "PageCaller.h"
#include "PluginProcessor.h"
#include "PresetFolderTest.h"
#include "ProcessorFixture.h"
#include "WebView/Bridge.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using znt::PresetManager;
using znt::test::keysOf;
using znt::test::normalisedValues;
using znt::test::real;
using znt::test::set;

// Wraps one value as the argument list of a call. A value that is itself an array stays a single
// argument and is not spread out, which the array record in the handOnKey cases relies on.
juce::Array<juce::var> args(const juce::var& value)
{
    return juce::Array<juce::var>{value};
}

// Names of the files directly in the user preset folder. The search does not go into sub-folders,
// so a preset saved as "Pads/Renamed" is missing here and has to be looked up by its path. The
// names are sorted because the order of a directory listing is not fixed.
juce::StringArray userFiles()
{
    juce::StringArray names;
    for (const auto& file : PresetManager::getUserFolder().findChildFiles(juce::File::findFiles, false))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

// The home folder as JUCE sees it, which under the test's temporary HOME is a scratch folder.
// Report paths are built from it so that the files land there.
juce::String home()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();
}

// Fixture that drives the native functions the way the page does. A call goes through the page
// caller and the bridge to the registered function, which works on the processor through the
// context. Where a function would act on the editor's surroundings, by resizing it, opening a
// browser or handing on a key, the context holds a recorder, and the tests read the recorded
// lists. The other effects are read back from the processor, its session and the preset folder.
class NativeFunctions : public znt::test::PresetFolderTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since it prepares the preset folder. A fatal failure in
        // there returns from the base method alone, so it has to be asked for before going on.
        PresetFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ::unsetenv(znt::kViewReportVariable);
        processor.session().updateCheck().setOrigin({}); // whatever the build names, tests never reach it
    }

    void TearDown() override
    {
        // The variable is removed after each test too. Tests set it to their own report paths, and
        // the environment belongs to the whole process, so a left-over value would reach the tests
        // that run later.
        PresetFolderTest::TearDown();
        ::unsetenv(znt::kViewReportVariable);
    }

    // Calls a native function by name and returns its reply. A missing reply fails the test but
    // does not end it: the caller then gets a void value and its own checks fail in turn. So each
    // use of this helper also checks that the function answers.
    juce::var call(const juce::String& name, const juce::Array<juce::var>& params = {})
    {
        auto reply = page.call(name, params);
        EXPECT_TRUE(reply.has_value()) << "no reply from " << name;
        return reply.value_or(juce::var());
    }

    // Starts from the context the processor gives and replaces three hooks with recorders. The
    // rest stays as it was, among it applyQuality, so setQuality really reaches the processor and
    // its latency. The recorders hold a plain pointer to the fixture, so the context must not be
    // called after the fixture is gone.
    std::shared_ptr<znt::NativeContext> makeContext()
    {
        auto c = std::make_shared<znt::NativeContext>(znt::nativeContextFor(processor));
        c->applyUiScale = [this](int percent)
        {
            resizes.push_back(percent);
        };
        c->openInBrowser = [this](const juce::URL& url)
        {
            opened.add(url.toString(true));
        };
        c->handOnKey = [this](const znt::PageKey& key)
        {
            // Answers true, as a host that took the key would, so that a true result of handOnKey
            // means the record passed the checks and arrived here.
            handedOn.push_back(key);
            return true;
        };
        return c;
    }

    // The order of these members matters, as they are initialised from top to bottom: the context
    // is made from the processor, the bridge from the context and the page from the bridge. They
    // are destroyed the other way round, so the processor outlives everything that refers to it.
    znt::RudoroVizazProcessor processor;
    // Each percentage passed to applyUiScale, in order of the calls. The tests compare the whole
    // list, so a second resize for one call would show.
    std::vector<int> resizes;
    juce::StringArray opened;
    std::vector<znt::PageKey> handedOn;
    // Shared with the registered functions. A test can therefore change a hook or the alive flag
    // here after registration, and the next call through the bridge sees the change.
    std::shared_ptr<znt::NativeContext> context = makeContext();
    znt::web::Bridge bridge{znt::addNativeFunctions(znt::web::Options(), context)};
    znt::test::PageCaller page{bridge};
};

// Compares three views of one list: the names the program declares, the functions registered in
// the bridge's options and the names announced to the page. They must agree in order as well as in
// content.
TEST_F(NativeFunctions, RegisteredAndAnnouncedInTheOrderOfTheirList)
{
    const auto expected = znt::nativeFunctionNames();
    ASSERT_FALSE(expected.isEmpty());
    // Each name once and not empty: a second registration under a name would hide the first.
    auto distinct = expected;
    // The false makes the comparison sensitive to case, so two names that differ in case alone
    // count as distinct.
    distinct.removeDuplicates(false);
    distinct.removeEmptyStrings();
    EXPECT_EQ(distinct, expected);

    juce::StringArray names;
    for (const auto& function : bridge.getOptions().nativeFunctions)
        names.add(function.name);
    EXPECT_EQ(names, expected);

    // The page learns the same list from its initialisation data.
    juce::StringArray announced;
    // If the announced value were not an array, the loop would be skipped and the list left empty.
    // The comparison below then fails, because the expected list was asserted not to be empty.
    const auto data = bridge.initialisationData();
    if (const auto* list = data["__juce__functions"].getArray())
        for (const auto& name : *list)
            announced.add(name.toString());
    EXPECT_EQ(announced, expected);
}

// The scale is cut to a whole number and held between 50 and 200, and the stored value is also the
// reply and the size applied. For example 99.9 becomes 99, 30 becomes 50 and 250 becomes 200. Text
// is read as a number, so "150" gives 150. The value 1.0e12 does not fit an int and must still end
// at 200, so the limit has to be applied before narrowing.
TEST_F(NativeFunctions, UiScaleIsTruncatedClampedStoredAndApplied)
{
    struct Case
    {
        juce::var argument;
        int stored;
    };
    const Case cases[] = {
        {30, 50}, {50, 50},   {51, 51},     {125, 125},    {200, 200},           {250, 200},
        {-7, 50}, {99.9, 99}, {"150", 150}, {1.0e12, 200}, {"1e-1234567890", 50}}; // an exponent too long for
                                                                                   // the reader: zero
    for (const auto& c : cases)
    {
        resizes.clear();
        const auto result = call("setUIScale", args(c.argument));
        EXPECT_EQ(static_cast<int>(result), c.stored) << c.argument.toString();
        EXPECT_EQ(processor.session().settings().uiScalePercent(), c.stored) << c.argument.toString();
        // Exactly one resize per call, with the stored figure and not the one asked for: an
        // argument of 250 is applied as 200.
        EXPECT_EQ(resizes, std::vector<int>{c.stored}) << c.argument.toString();
    }
}

// Puts the settings at known values, calls each changing function without an argument and with a
// void one, and expects the present value as the answer. Update check, reduced motion, display
// rate and quality are moved off their defaults first, so that a function that took a missing
// argument for zero or fell back to a default would be caught.
TEST_F(NativeFunctions, MissingArgumentsChangeNothingAndStillAnswer)
{
    set(processor, "f1_cutoff", 700.0f);
    ASSERT_TRUE(processor.presets().save("Mine"));
    processor.session().settings().setUiScalePercent(130);
    processor.session().updateCheck().setOn(false);
    processor.session().settings().setReduceMotion(znt::ReduceMotion::Off);
    processor.session().settings().setDisplayRate(znt::DisplayRate::Light);
    processor.setQuality(znt::Quality::High);
    // The processor's whole state is saved before and after the calls and compared byte by byte.
    // This catches a changed parameter or setting that no single reply would show.
    juce::MemoryBlock before;
    processor.getStateInformation(before);
    const auto filesBefore = userFiles();
    ::setenv(znt::kViewReportVariable, (home() + "/missing-argument-report.txt").toRawUTF8(), 1);

    // The two ways an argument can be missing: an empty list, and a list whose one entry is void.
    // Both have to be treated alike.
    for (const auto& params : {juce::Array<juce::var>{}, juce::Array<juce::var>{juce::var()}})
    {
        EXPECT_TRUE(static_cast<bool>(call("reportView", params)));
        EXPECT_EQ(static_cast<int>(call("setUIScale", params)), 130);
        EXPECT_EQ(static_cast<int>(call("abSetSlot", params)["slot"]), 0);
        EXPECT_FALSE(static_cast<bool>(call("setUpdateCheck", params)));
        EXPECT_EQ(static_cast<int>(call("setReduceMotion", params)), znt::ReduceMotion::Off);
        EXPECT_EQ(static_cast<int>(call("setDisplayRate", params)), znt::DisplayRate::Light);
        EXPECT_EQ(static_cast<int>(call("setQuality", params)), znt::Quality::High);
        // The preset functions answer with the preset record even when they do nothing, so an
        // unchanged "current" shows that none of them loaded, renamed or removed the preset.
        for (const char* name : {"loadPreset", "savePreset", "deletePreset", "renamePreset", "setFavourite"})
            EXPECT_EQ(call(name, params)["current"].toString(), "Mine") << name;
    }

    juce::MemoryBlock after;
    processor.getStateInformation(after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(userFiles(), filesBefore);
    EXPECT_TRUE(resizes.empty());
    EXPECT_FALSE(juce::File(home() + "/missing-argument-report.txt").exists());
}

// The argument is compared with 1 and not rounded: 0.99 is still A, while 5 counts as B and is not
// refused. Negative numbers give A.
TEST_F(NativeFunctions, AbSetSlotTakesOneOrMoreAsBAndAnythingElseAsA)
{
    struct Case
    {
        double argument;
        int slot;
    };
    // The cases run one after the other on the same processor, so the switch goes to B and back
    // several times, and also from B to B or A to A between neighbouring cases.
    const Case cases[] = {{5.0, 1}, {-1.0, 0}, {1.0, 1}, {0.99, 0}, {1.0, 1}, {0.0, 0}};
    for (const auto& c : cases)
    {
        // The reply carries the preset record beside the slot, because a switch can change the
        // current preset's name as well as the sound.
        const auto result = call("abSetSlot", args(c.argument));
        EXPECT_EQ(keysOf(result), juce::StringArray({"slot", "presets"}));
        EXPECT_EQ(static_cast<int>(result["slot"]), c.slot) << c.argument;
        EXPECT_EQ(processor.session().abCompare().activeSlot(), c.slot) << c.argument;
        EXPECT_EQ(keysOf(result["presets"]),
                  juce::StringArray({"current", "presets", "folder", "favourites", "edited"}));
    }
}

// Follows both slots through a round trip. A is set to 500 Hz and B starts with the same sound. B
// is then moved to 3000 Hz and given another name. Going back to A must bring back the 500 Hz and
// the first name, and returning to B the 3000 Hz and "Edited B", so neither the sound nor the name
// may be shared between the slots.
TEST_F(NativeFunctions, EmptyBStartsAsACopyOfAAndEachSlotKeepsItsSound)
{
    ASSERT_TRUE(processor.presets().load(znt::factoryPresets()[2].name));
    set(processor, "f1_cutoff", 500.0f);
    const auto nameA = processor.presets().currentName;
    const auto soundA = normalisedValues(processor);

    call("abSetSlot", args(1));
    EXPECT_EQ(normalisedValues(processor), soundA) << "switching to an empty B changes nothing audible";
    EXPECT_EQ(processor.presets().currentName, nameA);
    // The snapshot of B has content once B has been entered: the first switch filled the empty
    // slot from A.
    EXPECT_GT(processor.session().abCompare().snapshot(1).getNumChildren(), 0);

    set(processor, "f1_cutoff", 3000.0f);
    // The name is changed directly and no preset is saved, so the slot has to keep the name itself
    // and cannot find it again through a preset file.
    processor.presets().currentName = "Edited B";
    const auto soundB = normalisedValues(processor);

    call("abSetSlot", args(0));
    EXPECT_EQ(normalisedValues(processor), soundA);
    EXPECT_EQ(processor.presets().currentName, nameA);
    call("abSetSlot", args(1));
    EXPECT_EQ(normalisedValues(processor), soundB);
    EXPECT_EQ(processor.presets().currentName, "Edited B");
}

// With no audio waiting, each getFrame lowers every point by 1.5 dB and stops at -120 dB. The test
// keeps its own copy of the curve, applies the same fall to it and compares the two after each
// call, so the speed of the fall is checked and not just where it ends.
TEST_F(NativeFunctions, SpectrumFallsOneAndAHalfDbPerCallWithoutAudioDownToTheFloor)
{
    // The fall is only that of silence if no sample waits in the queue, so this must hold before
    // the first call.
    ASSERT_EQ(processor.engine.display.analyser.numReady(), 0);
    std::vector<double> expected;
    for (size_t i = 0; i < processor.displayAnalyser().spectrumDb.size(); ++i)
    {
        // Each point starts 0.49 dB below the one before it, so the points reach the floor at
        // different calls. A point at -3 dB is at -4.5 after one call and at -120 after 78.
        processor.displayAnalyser().spectrumDb[i] =
            -3.0f - 0.49f * static_cast<float>(i); // -3 dB down to about -120
        expected.push_back(processor.displayAnalyser().spectrumDb[i]);
    }

    constexpr double kFallDb = 1.5;
    constexpr double kFloorDb = -120.0;
    constexpr int kCallsToReachTheFloor = 80; // (120 - 3) / 1.5 = 78
    for (int n = 0; n < kCallsToReachTheFloor; ++n)
    {
        const auto frame = call("getFrame");
        const auto* spectrum = frame["spectrum"].getArray();
        ASSERT_NE(spectrum, nullptr);
        ASSERT_EQ(spectrum->size(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Follows the fall in double precision, while the analyser keeps floats. Small
            // rounding differences can add up over the 80 calls, hence the tolerance in the
            // comparison below.
            expected[i] = std::max(expected[i] - kFallDb, kFloorDb);
            ASSERT_NEAR(static_cast<double>((*spectrum)[static_cast<int>(i)]), expected[i], 1.0e-3)
                << "call " << n << ", point " << i;
        }
    }
    // Checks that the loop ran long enough: if a point of the test's own copy were still above the
    // floor, the comparisons would not have covered the stop at the floor.
    for (const double v : expected)
        EXPECT_EQ(v, kFloorDb);
}

// The keys are compared in order. The three curves must have the full number of display points and
// hold finite numbers even before any audio has been played.
TEST_F(NativeFunctions, FrameRecordKeysAndArrays)
{
    const auto frame = call("getFrame");
    EXPECT_EQ(keysOf(frame),
              juce::StringArray({"input", "output", "step", "lfo1", "lfo2", "spectrum", "curve1", "curve2"}));
    for (const char* key : {"spectrum", "curve1", "curve2"})
    {
        const auto* values = frame[key].getArray();
        ASSERT_NE(values, nullptr) << key;
        EXPECT_EQ(values->size(), znt::kDisplayPoints) << key;
        for (const auto& v : *values)
            ASSERT_TRUE(std::isfinite(static_cast<double>(v))) << key;
    }
}

// JSON has no way to write infinity or NaN, so arrayOf replaces them with -120, the floor of the
// display. Plus infinity becomes -120 too and not a large number. Finite values pass unchanged
// however large, as 1.0e30 shows.
TEST(ArrayOf, SendsEveryValueThatIsNotFiniteAsMinus120)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{0.0f, -3.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e30f};
    const std::vector<double> expected{0.0, -3.5, -120.0, -120.0, -120.0, static_cast<double>(1.0e30f)};
    const auto array = znt::arrayOf(values);
    ASSERT_TRUE(array.isArray());
    ASSERT_EQ(array.size(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The entries have to be doubles, also for a whole value such as 0.0. The comparison that
        // follows is exact, since a float converts to double without loss.
        EXPECT_TRUE(array[static_cast<int>(i)].isDouble()) << i;
        EXPECT_EQ(static_cast<double>(array[static_cast<int>(i)]), expected[i]) << i;
    }
}

TEST_F(NativeFunctions, SavingUnderAFactoryNameWritesNothing)
{
    const auto factoryName = znt::factoryPresets()[5].name;
    // Compared as text, because two JUCE object values are equal only when they refer to the same
    // object, and each call builds a new record.
    const auto before = juce::JSON::toString(znt::presetInfoFor(processor.presets()));
    const auto result = call("savePreset", args(factoryName));
    EXPECT_EQ(juce::JSON::toString(result), before);
    EXPECT_TRUE(userFiles().isEmpty());
}

// "  Night Drive  " is stored without the outer spaces, in the file name as well as in the current
// name. In the list the factory presets keep their order and the user's preset comes after the
// last of them, at index factoryCount.
TEST_F(NativeFunctions, SavingTrimsTheNameAndListsTheUserPresetAfterTheFactoryBank)
{
    const auto result = call("savePreset", args("  Night Drive  "));
    EXPECT_EQ(userFiles(), juce::StringArray({"Night Drive.zantupreset"}));
    EXPECT_EQ(result["current"].toString(), "Night Drive");
    EXPECT_EQ(result["folder"].toString(), PresetManager::getUserFolder().getFullPathName());

    const auto* list = result["presets"].getArray();
    ASSERT_NE(list, nullptr);
    const int factoryCount = static_cast<int>(znt::factoryPresets().size());
    ASSERT_EQ(list->size(), factoryCount + 1);
    for (int i = 0; i < factoryCount; ++i)
    {
        const auto& entry = list->getReference(i);
        EXPECT_EQ(entry["name"].toString(), znt::factoryPresets()[static_cast<size_t>(i)].name);
        EXPECT_TRUE(static_cast<bool>(entry["factory"]));
        EXPECT_EQ(entry["category"].toString(), znt::factoryPresets()[static_cast<size_t>(i)].category);
    }
    const auto& mine = list->getReference(factoryCount);
    EXPECT_EQ(keysOf(mine), juce::StringArray({"name", "factory", "category"}));
    EXPECT_EQ(mine["name"].toString(), "Night Drive");
    // The type is checked as well as the value, as a number 0 would also read as false.
    EXPECT_TRUE(mine["factory"].isBool());
    EXPECT_FALSE(static_cast<bool>(mine["factory"]));
    EXPECT_EQ(mine["category"].toString(), "");
}

// Of the two saved presets Beta is current, being saved last. Deleting Alpha leaves the current
// name alone, a factory name deletes nothing, and only deleting Beta itself makes "Init" current.
TEST_F(NativeFunctions, DeletingTheCurrentPresetMakesInitCurrentAndOthersLeaveIt)
{
    ASSERT_TRUE(processor.presets().save("Alpha"));
    ASSERT_TRUE(processor.presets().save("Beta"));

    auto result = call("deletePreset", args("Alpha"));
    EXPECT_EQ(result["current"].toString(), "Beta");
    EXPECT_EQ(userFiles(), juce::StringArray({"Beta.zantupreset"}));

    const auto factoryName = znt::factoryPresets()[0].name;
    result = call("deletePreset", args(factoryName));
    EXPECT_EQ(result["current"].toString(), "Beta");
    // Still the whole factory bank and Beta, so neither the factory preset nor the user preset has
    // gone from the list.
    EXPECT_EQ(result["presets"].size(), static_cast<int>(znt::factoryPresets().size()) + 1);

    result = call("deletePreset", args("Beta"));
    EXPECT_EQ(result["current"].toString(), "Init");
    EXPECT_TRUE(userFiles().isEmpty());
}

TEST_F(NativeFunctions, SetFavouriteTakesANameAndTwoBooleansAndAnswersWithTheStars)
{
    ASSERT_TRUE(processor.presets().save("Mine"));
    const auto factoryName = znt::factoryPresets()[3].name;
    // Turns the stars into one line each, with "(factory)" after factory names. This keeps a
    // factory preset and a user preset of the same name apart, and lets a single comparison cover
    // names, kinds and order.
    const auto stars = [](const juce::var& result)
    {
        juce::StringArray out;
        if (const auto* list = result["favourites"].getArray())
            for (const auto& star : *list)
                out.add(star["name"].toString() + (static_cast<bool>(star["factory"]) ? " (factory)" : ""));
        return out;
    };
    struct Case
    {
        juce::Array<juce::var> params;
        juce::StringArray expected;
    };
    // The cases build on each other: each starts with the stars the one before it left, so they
    // cannot be reordered or removed singly. The first two set a star each, the following six must
    // change nothing, and the last two take the stars away again. The arguments are the name,
    // whether it is a factory preset, and whether the star is set.
    const Case cases[] = {
        {{factoryName, true, true}, {factoryName + " (factory)"}},
        {{"Mine", false, true}, {factoryName + " (factory)", "Mine"}},
        // No such user preset, and no factory preset called "Mine".
        {{factoryName, false, true}, {factoryName + " (factory)", "Mine"}},
        {{"Mine", true, true}, {factoryName + " (factory)", "Mine"}},
        // Flags that are not booleans, a name that is not text, too few arguments.
        {{"Mine", 0, false}, {factoryName + " (factory)", "Mine"}},
        {{"Mine", false, "false"}, {factoryName + " (factory)", "Mine"}},
        {{1, false, false}, {factoryName + " (factory)", "Mine"}},
        {{juce::var("Mine"), juce::var(false)}, {factoryName + " (factory)", "Mine"}},
        {{factoryName, true, false}, {"Mine"}},
        {{"Mine", false, false}, {}},
    };
    for (const auto& c : cases)
    {
        const auto result = call("setFavourite", c.params);
        EXPECT_EQ(stars(result), c.expected) << juce::JSON::toString(juce::var(c.params), true);
        // Setting a star must not load the preset it belongs to, so the saved one stays current
        // throughout.
        EXPECT_EQ(result["current"].toString(), "Mine");
    }
}

TEST_F(NativeFunctions, RenamePresetTakesTwoTextsAndAnswersWithTheList)
{
    ASSERT_TRUE(processor.presets().save("Mine"));
    // Picks the user presets out of the list by their factory flag, so that the expected values
    // need not repeat the factory bank.
    const auto userNames = [](const juce::var& result)
    {
        juce::StringArray out;
        if (const auto* list = result["presets"].getArray())
            for (const auto& entry : *list)
                if (!static_cast<bool>(entry["factory"]))
                    out.add(entry["name"].toString());
        return out;
    };
    // Arguments that are not two texts change nothing.
    for (const auto& params : {juce::Array<juce::var>{"Mine"}, juce::Array<juce::var>{"Mine", 3},
                               juce::Array<juce::var>{juce::var(), "Other"}})
    {
        const auto result = call("renamePreset", params);
        EXPECT_EQ(userNames(result), juce::StringArray({"Mine"}));
        EXPECT_EQ(result["current"].toString(), "Mine");
    }
    // The spaces around the name and the step to the parent folder are both dropped: " ../Renamed
    // " ends up as "Renamed" inside the user folder. The file is renamed too, and the current name
    // follows because the renamed preset was the current one.
    auto result = call("renamePreset", {"Mine", " ../Renamed "});
    EXPECT_EQ(userNames(result), juce::StringArray({"Renamed"}));
    EXPECT_EQ(result["current"].toString(), "Renamed");
    EXPECT_EQ(userFiles(), juce::StringArray({"Renamed.zantupreset"}));
    // Into a sub-folder: the list and the current name give the folder.
    result = call("renamePreset", {"Renamed", "Pads/Renamed"});
    EXPECT_EQ(userNames(result), juce::StringArray({"Pads/Renamed"}));
    EXPECT_EQ(result["current"].toString(), "Pads/Renamed");
    // The file is looked up by its path, since userFiles lists the top folder alone.
    EXPECT_TRUE(PresetManager::getUserFolder().getChildFile("Pads/Renamed.zantupreset").existsAsFile());
}

TEST_F(NativeFunctions, LoadPresetLoadsFactoryAndUserPresets)
{
    const auto& factory = znt::factoryPresets()[7];
    // The test compares the first setting of the preset, so the preset chosen must have at least
    // one.
    ASSERT_FALSE(factory.settings.empty());
    auto result = call("loadPreset", args(factory.name));
    EXPECT_EQ(result["current"].toString(), factory.name);
    const auto& setting = factory.settings.front();
    // The tolerance grows with the value: 0.001 for a setting of 0 and about 1 for a setting of
    // 1000. Converting between the real and the normalised value of a parameter loses some
    // precision, and more in absolute terms for large values.
    EXPECT_NEAR(real(processor, setting.id), setting.value, 1.0e-3f * (1.0f + std::abs(setting.value)));

    set(processor, "f2_cutoff", 1234.0f);
    ASSERT_TRUE(processor.presets().save("Mine"));
    // A factory preset is loaded in between, so that the 1234 Hz found afterwards comes from the
    // user's file and not from what was set before saving.
    call("loadPreset", args(factory.name));
    result = call("loadPreset", args("Mine"));
    EXPECT_EQ(result["current"].toString(), "Mine");
    EXPECT_NEAR(real(processor, "f2_cutoff"), 1234.0f, 0.5f);

    // An unknown name is ignored: the reply still names the preset that was loaded before.
    result = call("loadPreset", args("No Such Preset"));
    EXPECT_EQ(result["current"].toString(), "Mine");
}

// Adds a sample text and the bytes expected in the report file. A lone line feed, a lone carriage
// return and the pair of both are all written as carriage return and line feed, and the accented
// letter is written as its two UTF-8 bytes.
class ViewReport : public NativeFunctions
{
protected:
    // Text with every kind of line break and a character outside ASCII.
    const juce::String text = juce::String::fromUTF8("{\"F1 Cutoff\": 0.5}\nsecond\r\nthird\rend \xc3\xa9\n");
    const std::string expectedBytes = "{\"F1 Cutoff\": 0.5}\r\nsecond\r\nthird\r\nend \xc3\xa9\r\n";

    // Reads the file as raw bytes. Reading it as text could hide which line breaks and which
    // encoding were written.
    static std::string bytesOf(const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }
};

// The report is written when the variable holds an absolute path or one that starts with the home
// sign. Unset, empty and relative values write nothing. The reply is true in each case, so the
// page cannot tell from it whether a file was written.
TEST_F(ViewReport, WritesOnlyToAnAbsoluteOrHomePath)
{
    const juce::File folder = juce::File(home()).getChildFile("reports");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File absolute = folder.getChildFile("absolute.txt");
    const juce::File inHome = juce::File(home()).getChildFile("home-report.txt");
    const juce::String relativeName = "rudoroviz-relative-report.txt";
    const juce::File relative = juce::File::getCurrentWorkingDirectory().getChildFile(relativeName);
    // The relative file would lie in the working directory, outside the temporary home. One left
    // there from before would make the later check fail for the wrong reason, so its absence is
    // asserted first.
    ASSERT_FALSE(relative.exists());

    struct Case
    {
        std::optional<juce::String> variable; // unset when empty
        juce::File written;                   // File() when nothing may be written
    };
    // Unset and empty are separate cases, as the environment can hold a variable with no text. The
    // last path is given with the home sign, while the expected file is the resolved one, so the
    // sign has to be expanded.
    const Case cases[] = {
        {std::nullopt, {}},
        {juce::String(), {}},
        {relativeName, {}},
        {absolute.getFullPathName(), absolute},
        {"~/home-report.txt", inHome},
    };
    for (const auto& c : cases)
    {
        // Both possible targets are removed before each case. Otherwise the file a former case
        // wrote would look like the result of a case that must write nothing.
        absolute.deleteFile();
        inHome.deleteFile();
        if (c.variable)
            ::setenv(znt::kViewReportVariable, c.variable->toRawUTF8(), 1);
        else
            ::unsetenv(znt::kViewReportVariable);

        // Longer old content: the file must be replaced, not overwritten in place.
        if (c.written != juce::File())
            ASSERT_TRUE(c.written.replaceWithText(juce::String::repeatedString("old content\n", 40)));

        const auto result = call("reportView", args(text));
        EXPECT_TRUE(result.isBool());
        EXPECT_TRUE(static_cast<bool>(result));
        if (c.written != juce::File())
            EXPECT_EQ(bytesOf(c.written), expectedBytes) << c.variable.value_or("(unset)");
        else
        {
            EXPECT_FALSE(absolute.exists());
            EXPECT_FALSE(inHome.exists());
            EXPECT_FALSE(relative.exists());
        }
    }
    relative.deleteFile();
}

// A page value that is an object and not text is turned into JSON. The file is parsed again and
// its keys and a value are compared, so the test does not depend on spacing or line breaks.
TEST_F(ViewReport, AnObjectArgumentIsWrittenAsJson)
{
    const juce::File target = juce::File(home()).getChildFile("object-report.txt");
    ::setenv(znt::kViewReportVariable, target.getFullPathName().toRawUTF8(), 1);
    // The var made from this pointer below takes a counted reference, which frees the object with
    // the last var that holds it.
    auto* values = new juce::DynamicObject();
    values->setProperty("F1 Cutoff", 0.25);
    values->setProperty("Mix", 1.0);
    call("reportView", args(juce::var(values)));

    const auto written = juce::JSON::parse(target.loadFileAsString());
    EXPECT_EQ(keysOf(written), juce::StringArray({"F1 Cutoff", "Mix"}));
    EXPECT_EQ(static_cast<double>(written["F1 Cutoff"]), 0.25);
    target.deleteFile();
}

// Checks the top level of the settings record: its keys in order, and that values changed
// beforehand show up in it. The scale, the update check and the slot are set first so that the
// record has to be read from the session and cannot be a fixed one.
TEST_F(NativeFunctions, SettingsRecordDescribesTheProgramInKeyOrder)
{
    processor.session().settings().setUiScalePercent(150);
    processor.session().updateCheck().setOn(false);
    call("abSetSlot", args(1));
    // Enters a newer version by hand, as if the check had found one. No request is made, and the
    // record must report this text under "update".
    processor.session().updateCheck().finding()->setNewerVersion("0.9.0");

    const auto settings = call("getSettings");
    // The session's and the parameters' keys, then the page's choice facts.
    auto expectedKeys = juce::StringArray({"synth", "params", "filterGroups", "abSlot", "uiScale",
                                           "updateCheck", "version", "update", "presets", "filterTypes",
                                           "midiMapping", "reduceMotion", "reduceMotionChoices",
                                           "displayRate", "displayRateChoices", "quality", "qualityChoices"});
    // Key order is part of the comparison, so a new key has to be added here at the place where
    // the record has it.
    expectedKeys.addArray(juce::StringArray(
        {"fxTypes", "choiceIndices", "counts", "distortionPositionButtons", "uiScaleSteps", "abSlotNames"}));
    EXPECT_EQ(keysOf(settings), expectedKeys);
    EXPECT_TRUE(settings["synth"].isBool());
    EXPECT_TRUE(static_cast<bool>(settings["synth"]));
    EXPECT_EQ(static_cast<int>(settings["abSlot"]), 1);
    EXPECT_EQ(static_cast<int>(settings["uiScale"]), 150);
    EXPECT_TRUE(settings["updateCheck"].isBool());
    EXPECT_FALSE(static_cast<bool>(settings["updateCheck"]));
    EXPECT_EQ(settings["version"].toString(), RUDOROVIZ_VERSION_STRING);
    EXPECT_EQ(settings["update"].toString(), "0.9.0");
    EXPECT_EQ(keysOf(settings["presets"]),
              juce::StringArray({"current", "presets", "folder", "favourites", "edited"}));
    EXPECT_EQ(settings["presets"]["current"].toString(), processor.presets().currentName);
}

// Walks through the processor's parameters and the records side by side: record i must describe
// ranged parameter i. The reported range, skew and default have to agree with the parameter
// itself, so nothing here needs changing when a parameter is added.
TEST_F(NativeFunctions, SettingsParamsDescribeEveryParameterInOrder)
{
    const auto settings = call("getSettings");
    const auto* params = settings["params"].getArray();
    ASSERT_NE(params, nullptr);

    // Parameters without a range are left out, as the records cover the ranged ones alone. The
    // sizes are compared before the loop, because it uses one index for both lists.
    juce::Array<juce::RangedAudioParameter*> ranged;
    for (auto* parameter : processor.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged.add(r);
    ASSERT_EQ(params->size(), ranged.size());

    for (int i = 0; i < ranged.size(); ++i)
    {
        const auto& record = params->getReference(i);
        const auto& parameter = *ranged[i];
        const auto& range = parameter.getNormalisableRange();
        const auto kind = znt::kindOf(parameter);
        const auto id = parameter.getParameterID();
        EXPECT_EQ(record["id"].toString(), id);
        EXPECT_EQ(record["name"].toString(), parameter.getName(64));
        EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(record["min"])), range.start) << id;
        EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(record["max"])), range.end) << id;
        EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(record["skew"])), range.skew) << id;
        // JUCE gives the default as a normalised value from 0 to 1, while the record holds it in
        // the parameter's own units, so it is converted before the comparison.
        EXPECT_NEAR(static_cast<double>(record["def"]),
                    parameter.convertFrom0to1(parameter.getDefaultValue()), 1.0e-4)
            << id;

        // Seven keys are common to all kinds. A slider adds "unit" and a combo "choices", while a
        // toggle adds nothing, so a key of the wrong kind makes the comparison fail.
        juce::StringArray expectedKeys{"id", "name", "min", "max", "skew", "def", "kind"};
        const char* expectedKind = kind == znt::ParamKind::slider  ? "slider"
                                   : kind == znt::ParamKind::combo ? "combo"
                                                                   : "toggle";
        if (kind == znt::ParamKind::slider)
            expectedKeys.add("unit");
        if (kind == znt::ParamKind::combo)
            expectedKeys.add("choices");
        EXPECT_EQ(keysOf(record), expectedKeys) << id;
        EXPECT_EQ(record["kind"].toString(), expectedKind) << id;
        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        {
            ASSERT_EQ(record["choices"].size(), choice->choices.size()) << id;
            for (int c = 0; c < choice->choices.size(); ++c)
                EXPECT_EQ(record["choices"][c].toString(), choice->choices[c]) << id;
        }
    }
}

// Compares the units of selected sliders with fixed texts. The page receives these texts as they
// are, so changing one is a change to what the page has to understand.
TEST_F(NativeFunctions, SliderUnitsAreThoseOfTheirValueFormats)
{
    struct Case
    {
        const char* id;
        const char* unit;
    };
    // Units of every kind, as the page has always received them (each from the value format
    // the parameter is declared with).
    const Case cases[] = {
        {"f1_cutoff", "Hz"},    {"f2_cutoff", "Hz"},     {"osc_level", "pct"},  {"f1_drive", "dB"},
        {"dist_drive", "dB"},   {"f2_level", "dB"},      {"inGain", "dB"},      {"outGain", "dB"},
        {"env_gain", "dB"},     {"f1_pan", "bipct"},     {"f2_fm", "bipct"},    {"mod8_amt", "bipct"},
        {"seq_step0", "bipct"}, {"seq_step15", "bipct"}, {"osc_tune", "st"},    {"osc_attack", "s"},
        {"osc_release", "s"},   {"lfo1_rate", "lfoHz"},  {"lfo2_phase", "deg"}, {"seq_len", "int"},
        {"env_attack", "ms"},   {"env_release", "ms"},   {"fx_time", "ms"},     {"f1_reso", "pct"},
        {"mix", "pct"},         {"seq_glide", "pct"},    {"fx_fb", "pct"},      {"fx_mix", "pct"},
    };
    std::map<juce::String, juce::String> units;
    const auto settings = call("getSettings");
    for (const auto& record : *settings["params"].getArray())
        if (record["kind"].toString() == "slider")
            units[record["id"].toString()] = record["unit"].toString();

    for (const auto& c : cases)
    {
        // Looked up with count first, because the map's index operator would add an empty entry
        // for an unknown ID and the message would then speak of a wrong unit.
        ASSERT_EQ(units.count(c.id), 1u) << c.id << " is not a slider parameter";
        EXPECT_EQ(units[c.id], c.unit) << c.id;
    }
}

TEST_F(NativeFunctions, FilterGroupsDivideTheTypeList)
{
    // A section of the type list. It runs from its first index up to the one before the next
    // section's: Lowpass starts at 1 and Highpass at 7, so types 1 to 6 are the lowpass ones.
    struct Group
    {
        int first;
        const char* name;
    };
    // These indices move when a filter type is inserted. A type added to the lowpass ones, for
    // instance, shifts each section after them by one.
    const Group expected[] = {
        {0, "Off"},
        {1, "Lowpass"},
        {7, "Highpass"},
        {13, "Bandpass"},
        {17, "Notch / Allpass"},
        {21, "Analog"},
        {27, "Resonator / Vocal"},
        {35, "Multi-Peak"},
        {39, "Phaser / Comb"},
        {45, "EQ"},
        {49, "FM / AM / Lo-Fi"},
        {55, "Special"},
    };
    const auto groups = call("getSettings")["filterGroups"];
    ASSERT_EQ(groups.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < groups.size(); ++i)
    {
        EXPECT_EQ(keysOf(groups[i]), juce::StringArray({"first", "name"}));
        EXPECT_EQ(static_cast<int>(groups[i]["first"]), expected[i].first);
        EXPECT_EQ(groups[i]["name"].toString(), expected[i].name);
        EXPECT_LT(expected[i].first, znt::kNumFilterTypes);
    }
}

// The filter type table reaches the page whole: one record per choice of the type
// parameters, each naming its group, and the sections of "filterGroups" agree with the
// records' groups.
TEST_F(NativeFunctions, SettingsFilterTypesDescribeEveryChoiceOfTheTypeParameters)
{
    const auto settings = call("getSettings");
    const auto types = settings["filterTypes"];
    const auto choices = znt::choices::filterTypes();
    ASSERT_EQ(types.size(), choices.size());
    const auto groups = settings["filterGroups"];
    // Index of the section the current type lies in, moving forward with the types. It starts
    // before the first section; type 0 moves it to 0 ("Off"), type 1 to 1 and type 7 to 2. As it
    // never moves back, the sections have to be in ascending order.
    int section = -1;
    for (int i = 0; i < types.size(); ++i)
    {
        const auto& record = types[i];
        EXPECT_EQ(keysOf(record), juce::StringArray({"name", "group", "bypass", "resonance", "resonanceLabel",
                                                     "cutoffLabel"}));
        EXPECT_EQ(record["name"].toString(), choices[i]);
        while (section + 1 < groups.size() && static_cast<int>(groups[section + 1]["first"]) <= i)
            ++section;
        ASSERT_GE(section, 0);
        EXPECT_EQ(record["group"].toString(), groups[section]["name"].toString()) << choices[i];
        EXPECT_EQ(static_cast<bool>(record["bypass"]), choices[i] == "Bypass");
    }
    // What the knobs mean, for the types that differ from the usual.
    const auto typeNamed = [&](const char* name)
    {
        return types[choices.indexOf(name)];
    };
    struct Meaning
    {
        const char* type;
        bool resonance;
        const char* resonanceLabel;
        const char* cutoffLabel;
    };
    // Three things vary here. The 6 dB types report no use for resonance but keep the usual label,
    // the EQ types use that knob as a gain, and "Ring Mod" and "Resample" rename both knobs.
    // "Resample LP" is listed to show that it keeps the usual names although "Resample" does not.
    const Meaning meanings[] = {
        {"Lowpass 6dB", false, "Resonance", "Cutoff"},
        {"Highpass 6dB", false, "Resonance", "Cutoff"},
        {"Bandpass 6dB", false, "Resonance", "Cutoff"},
        {"Lowpass 12dB", true, "Resonance", "Cutoff"},
        {"EQ Peak", true, "Gain", "Cutoff"},
        {"EQ Tilt", true, "Gain", "Cutoff"},
        {"Ring Mod", true, "AM Blend", "Carrier"},
        {"Resample", true, "Bits", "Rate"},
        {"Resample LP", true, "Resonance", "Cutoff"},
    };
    for (const auto& m : meanings)
    {
        const auto record = typeNamed(m.type);
        EXPECT_EQ(static_cast<bool>(record["resonance"]), m.resonance) << m.type;
        EXPECT_EQ(record["resonanceLabel"].toString(), m.resonanceLabel) << m.type;
        EXPECT_EQ(record["cutoffLabel"].toString(), m.cutoffLabel) << m.type;
    }
}

// The development view's copy of the settings (WebUI/params.json, which the page's own
// tests read too) says what the program says: regenerate it with
// scripts/make-dev-params.sh after changing a choice list.
// Where two JSON values differ (numbers within float precision count as equal), or "".
std::string jsonDifference(const juce::var& a, const juce::var& b, const std::string& path)
{
    if (a.isArray() && b.isArray())
    {
        if (a.size() != b.size())
            return path + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " entries";
        for (int i = 0; i < a.size(); ++i)
            if (auto d = jsonDifference(a[i], b[i], path + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return {};
    }
    if (a.isObject() && b.isObject())
    {
        if (keysOf(a) != keysOf(b))
            return path + ": keys " + keysOf(a).joinIntoString(",").toStdString() + " vs " +
                   keysOf(b).joinIntoString(",").toStdString();
        for (const auto& key : keysOf(a))
            if (auto d = jsonDifference(a[juce::Identifier(key)], b[juce::Identifier(key)],
                                        path + "." + key.toStdString());
                !d.empty())
                return d;
        return {};
    }
    // Whole numbers and doubles count as one kind here, because JSON text does not keep them apart
    // reliably: a 1 in the file may stand against a 1.0 in the program.
    const bool numbers =
        (a.isDouble() || a.isInt() || a.isInt64()) && (b.isDouble() || b.isInt() || b.isInt64());
    if (numbers)
    {
        const double x = a, y = b;
        // The tolerance is relative for large numbers and fixed for small ones: 0.02 at 20000, and
        // 0.000001 for anything up to 1.
        return std::abs(x - y) <= 1.0e-6 * std::max(1.0, std::abs(x))
                   ? std::string()
                   : path + ": " + std::to_string(x) + " vs " + std::to_string(y);
    }
    // JUCE compares values of different types by converting them, so true would equal 1. Asking
    // whether both are booleans keeps such a pair from passing as equal.
    return a == b && a.isBool() == b.isBool()
               ? std::string()
               : path + ": " + a.toString().toStdString() + " vs " + b.toString().toStdString();
}

TEST_F(NativeFunctions, TheDevelopmentViewsSettingsMatchTheProgram)
{
    const auto file = juce::File(RUDOROVIZ_WEBUI_DIR).getChildFile("params.json");
    const auto copy = juce::JSON::parse(file);
    ASSERT_TRUE(copy.isObject()) << file.getFullPathName();
    const auto settings = call("getSettings");
    // Only these keys are compared. Values that depend on the session, such as the slot, the scale
    // or the presets, would differ without the file being out of date.
    for (const auto* key : {"params", "filterGroups", "filterTypes", "fxTypes", "choiceIndices", "counts",
                            "distortionPositionButtons", "reduceMotionChoices", "displayRateChoices"})
        EXPECT_EQ(jsonDifference(copy[key], settings[key], key), "") << "run scripts/make-dev-params.sh";
}

TEST(SettingsRecord, AVariantWithoutTheSynthPartsSaysSo)
{
    // Overrides the one question that tells the variants apart. The record is built directly from
    // each processor's context, without a bridge, so the fixture is not needed.
    struct EffectVariant : znt::RudoroVizazProcessor
    {
        bool isSynthVariant() const override { return false; }
    };
    EffectVariant effect;
    znt::RudoroVizazProcessor synth;
    EXPECT_FALSE(static_cast<bool>(znt::settingsRecord(znt::nativeContextFor(effect))["synth"]));
    EXPECT_TRUE(static_cast<bool>(znt::settingsRecord(znt::nativeContextFor(synth))["synth"]));
}

// This setting is lenient: numbers and the texts "false" and "true" are converted to a boolean.
// That differs from setFavourite, which ignores flags that are not booleans.
TEST_F(NativeFunctions, UpdateCheckSettingIsStoredAndReturned)
{
    struct Case
    {
        juce::var argument;
        bool stored;
    };
    const Case cases[] = {{false, false}, {true, true},     {0, false},
                          {1, true},      {"false", false}, {"true", true}};
    for (const auto& c : cases)
    {
        const auto result = call("setUpdateCheck", args(c.argument));
        EXPECT_TRUE(result.isBool());
        EXPECT_EQ(static_cast<bool>(result), c.stored) << c.argument.toString();
        EXPECT_EQ(processor.session().updateCheck().isOn(), c.stored) << c.argument.toString();
    }
}

// Values out of range are refused and not moved to the nearest choice: 3 and 1.0e12 both keep
// "On", which is 1. A double is accepted when it is whole, so 2.0 stores 2 and 0.5 changes
// nothing. The text "0" and the boolean false are refused although both could be read as 0.
TEST_F(NativeFunctions, ReduceMotionTakesOnlyAChoiceIndexAndTheSettingsListTheChoices)
{
    struct Case
    {
        juce::var argument;
        int stored;
    };
    // Each case starts from "On"; anything but a whole number naming a choice keeps it.
    const Case cases[] = {{0, 0},   {2, 2},   {2.0, 2},   {3, 1},           {-1, 1},
                          {0.5, 1}, {"0", 1}, {false, 1}, {juce::var(), 1}, {1.0e12, 1}};
    for (const auto& c : cases)
    {
        // Set again for each case. Starting from the middle choice makes a wrong fall to 0 and a
        // wrong limit to 2 both visible.
        processor.session().settings().setReduceMotion(znt::ReduceMotion::On);
        const auto result = call("setReduceMotion", args(c.argument));
        EXPECT_EQ(static_cast<int>(result), c.stored) << juce::JSON::toString(c.argument);
        EXPECT_EQ(processor.session().settings().reduceMotion(), c.stored)
            << juce::JSON::toString(c.argument);
        EXPECT_EQ(static_cast<int>(call("getSettings")["reduceMotion"]), c.stored);
    }

    // The dropdown's choices, in index order, with what each does to the page.
    const auto settings = call("getSettings");
    const auto* choices = settings["reduceMotionChoices"].getArray();
    ASSERT_NE(choices, nullptr);
    juce::StringArray shown;
    for (const auto& choice : *choices)
    {
        EXPECT_EQ(keysOf(choice), juce::StringArray({"name", "effect"}));
        shown.add(choice["name"].toString() + ":" + choice["effect"].toString());
    }
    // The position in this list is the index that setReduceMotion takes, so the order is as
    // binding as the names: 0 follows the desktop, 1 is on and 2 is off.
    EXPECT_EQ(shown, juce::StringArray({"Follow the desktop:desktop", "On:reduce", "Off:full"}));
}

TEST_F(NativeFunctions, DisplayRateTakesOnlyAChoiceIndexAndTheSettingsListTheChoices)
{
    struct Case
    {
        juce::var argument;
        int stored;
    };
    // Each case starts from "Light"; anything but a whole number naming a choice keeps it.
    const Case cases[] = {{0, 0},   {2, 2},    {2.0, 2},   {3, 1},           {-1, 1},     {0.5, 1},
                          {"0", 1}, {true, 1}, {false, 1}, {juce::var(), 1}, {1.0e12, 1}, {-0.0, 0}};
    for (const auto& c : cases)
    {
        processor.session().settings().setDisplayRate(znt::DisplayRate::Light);
        const auto result = call("setDisplayRate", args(c.argument));
        // The reply is an int even when the argument was a double such as 2.0 or was refused, so
        // the page gets one type back in each case.
        EXPECT_TRUE(result.isInt()) << juce::JSON::toString(c.argument);
        EXPECT_EQ(static_cast<int>(result), c.stored) << juce::JSON::toString(c.argument);
        EXPECT_EQ(processor.session().settings().displayRate(), c.stored) << juce::JSON::toString(c.argument);
        EXPECT_EQ(static_cast<int>(call("getSettings")["displayRate"]), c.stored);
    }

    // The dropdown's choices, in index order, with the page's polling rate and whether
    // frames carry a spectrum.
    const auto settings = call("getSettings");
    const auto* choices = settings["displayRateChoices"].getArray();
    ASSERT_NE(choices, nullptr);
    juce::StringArray shown;
    for (const auto& choice : *choices)
    {
        EXPECT_EQ(keysOf(choice), juce::StringArray({"name", "framesPerSecond", "spectrum"}));
        EXPECT_TRUE(choice["framesPerSecond"].isInt());
        EXPECT_TRUE(choice["spectrum"].isBool());
        shown.add(choice["name"].toString() + ":" + choice["framesPerSecond"].toString() + ":" +
                  (static_cast<bool>(choice["spectrum"]) ? "spectrum" : "none"));
    }
    // Each line is name, frames per second and whether a spectrum is sent. The last two choices
    // share the rate of 15 and differ in the spectrum alone.
    EXPECT_EQ(shown, juce::StringArray({"Smooth:30:spectrum", "Light:15:spectrum", "Spectrum off:15:none"}));
}

// Beyond the index rules of the other choices, a taken quality must also update the latency the
// host is told, and a refused one must leave it alone. The stale figure tells these apart: after 0
// the latency is the one the engine gives for choice 0, after "0" it is still 12345.
TEST_F(NativeFunctions, QualityTakesOnlyAChoiceIndexTellsTheHostItsLatencyAndTheSettingsListTheChoices)
{
    // A figure no quality has, so that a latency left as it was shows.
    constexpr int kStaleLatency = 12345;
    constexpr int kStart = znt::Quality::High;
    struct Case
    {
        // Kept apart from the stored value: for a refused argument the stored choice is the
        // starting one, which alone does not show whether the latency was touched.
        juce::var argument;
        bool taken;
        int stored;
    };
    // Each case starts from High; anything but a whole number naming a choice keeps it, and
    // leaves the latency the host has alone.
    const Case cases[] = {{0, true, 0},
                          {1, true, 1},
                          {0.0, true, 0},
                          {-0.0, true, 0},
                          {static_cast<int>(znt::Quality::Count), false, kStart},
                          {-1, false, kStart},
                          {0.5, false, kStart},
                          {"0", false, kStart},
                          {"standard", false, kStart},
                          {true, false, kStart},
                          {false, false, kStart},
                          {juce::var(), false, kStart},
                          {1.0e12, false, kStart},
                          {std::numeric_limits<double>::quiet_NaN(), false, kStart}};
    for (const auto& c : cases)
    {
        const auto text = juce::JSON::toString(c.argument);
        ASSERT_TRUE(processor.setQuality(kStart));
        // Has to come after setQuality, since choosing a quality sets the latency and would
        // overwrite the stale figure.
        processor.setLatencySamples(kStaleLatency);
        const auto result = call("setQuality", args(c.argument));
        EXPECT_TRUE(result.isInt()) << text;
        EXPECT_EQ(static_cast<int>(result), c.stored) << text;
        EXPECT_EQ(processor.session().quality().choice(), c.stored) << text;
        EXPECT_EQ(static_cast<int>(call("getSettings")["quality"]), c.stored) << text;
        EXPECT_EQ(processor.getLatencySamples(),
                  c.taken ? znt::Engine::latencySamplesFor(c.stored) : kStaleLatency)
            << text;
    }

    // Without the processor's setter, the choice is still stored.
    context->applyQuality = nullptr;
    EXPECT_EQ(static_cast<int>(call("setQuality", args(znt::Quality::Standard))), znt::Quality::Standard);
    EXPECT_EQ(processor.session().quality().choice(), znt::Quality::Standard);

    // The dropdown's choices, in index order, each as the table has it, with a note.
    const auto settings = call("getSettings");
    const auto* choices = settings["qualityChoices"].getArray();
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->size(), static_cast<int>(znt::kQualityChoices.size()));
    for (const auto& choice : znt::kQualityChoices)
    {
        // The record is fetched by the choice's own number and not by loop position, so the list
        // sent to the page has to be in the order of those numbers.
        const auto& record = choices->getReference(choice.choice);
        EXPECT_EQ(keysOf(record), juce::StringArray({"name", "oversampling", "note"}));
        EXPECT_EQ(record["name"].toString(), juce::String(std::string(choice.name)));
        EXPECT_TRUE(record["oversampling"].isInt());
        EXPECT_EQ(static_cast<int>(record["oversampling"]), choice.oversampling);
        EXPECT_TRUE(record["note"].isString());
        EXPECT_TRUE(record["note"].toString().isNotEmpty()) << choice.name;
    }
    EXPECT_NE(choices->getReference(0)["note"], choices->getReference(1)["note"]);
}

// "getFrame" under each choice: the same keys, a spectrum only where the choice has one,
// and the queue drained either way. Every value the page reads back is the analyser's
// float exactly, though the bridge writes each in its shortest text.
TEST_F(NativeFunctions, FrameOfEachDisplayRateDrainsTheQueueAndSendsASpectrumOnlyWhenItHasOne)
{
    // A fixed seed gives the same samples in each run, so a failure can be repeated.
    juce::Random rng(5);
    for (const auto& choice : znt::kDisplayRateChoices)
    {
        SCOPED_TRACE(std::string(choice.name));
        ASSERT_EQ(static_cast<int>(call("setDisplayRate", args(choice.choice))), choice.choice);
        // The samples lie between -0.5 and 0.5. Each push must succeed, so the queue, which the
        // call for the former choice emptied, has to have room for all 3000.
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(processor.engine.display.analyser.push(rng.nextFloat() - 0.5f));
        const auto frame = call("getFrame");
        EXPECT_EQ(keysOf(frame), juce::StringArray({"input", "output", "step", "lfo1", "lfo2", "spectrum",
                                                    "curve1", "curve2"}));
        // The queue is emptied even when no spectrum is sent. If it were left, it would fill up
        // while the spectrum is off and old samples would be shown once it is turned on again.
        EXPECT_EQ(processor.engine.display.analyser.numReady(), 0);
        // With the spectrum off the key still holds an array, an empty one, so the page can read
        // its length without asking whether it is there.
        ASSERT_NE(frame["spectrum"].getArray(), nullptr);
        EXPECT_EQ(frame["spectrum"].getArray()->size(), choice.spectrum ? znt::kDisplayPoints : 0);
        ASSERT_EQ(frame["curve2"].getArray()->size(), znt::kDisplayPoints);

        const auto& analyser = processor.displayAnalyser();
        const auto readBack = [&frame](const char* key, int i)
        {
            return static_cast<float>(static_cast<double>(frame[key][i]));
        };
        // Runs over the length received, so it does nothing for the choice that sends no spectrum.
        for (int i = 0; i < frame["spectrum"].getArray()->size(); ++i)
            ASSERT_EQ(readBack("spectrum", i), analyser.spectrumDb[static_cast<size_t>(i)]) << i;
        for (int i = 0; i < znt::kDisplayPoints; ++i)
            ASSERT_EQ(readBack("curve2", i), analyser.curves[1][static_cast<size_t>(i)]) << i;
    }
}

// The fixture clears the origin, so the first call has nothing to open and opens nothing, yet it
// answers true like the second. Once an origin is set, the page's path is added to it and the
// address is handed to the recorder.
TEST_F(NativeFunctions, AccountPageOpensOnlyWithAnOrigin)
{
    EXPECT_TRUE(static_cast<bool>(call("openAccountPage")));
    EXPECT_TRUE(opened.isEmpty());

    processor.session().updateCheck().setOrigin("https://updates.example.com");
    EXPECT_TRUE(static_cast<bool>(call("openAccountPage")));
    EXPECT_EQ(opened, juce::StringArray({"https://updates.example.com/account.php"}));
}

// Goes through a whole MIDI learn: start it for a parameter, cancel it, let a controller complete
// it, save the mapping and forget it. The state is read through the calls the page uses.
TEST_F(NativeFunctions, MidiLearnStartsCancelsCompletesForgetsAndSaves)
{
    const auto mappingText = [](const juce::var& record)
    {
        return juce::JSON::toString(record["mapping"], true);
    };
    auto state = call("midiLearn", args("f1_cutoff"));
    EXPECT_EQ(keysOf(state), juce::StringArray({"learning", "mapping"}));
    EXPECT_EQ(state["learning"].toString(), "f1_cutoff");
    EXPECT_EQ(call("midiLearnStatus")["learning"].toString(), "f1_cutoff");

    // Anything but a known ID cancels.
    for (const auto& argument : {juce::var(""), juce::var("no_such_id"), juce::var(7), juce::var()})
    {
        // Learning is started anew before each argument, as otherwise an empty "learning" could be
        // left from the case before and prove nothing.
        call("midiLearn", args("f1_cutoff"));
        EXPECT_EQ(call("midiLearn", args(argument))["learning"].toString(), "") << argument.toString();
    }
    call("midiLearn", args("f1_cutoff"));
    EXPECT_EQ(call("midiLearn")["learning"].toString(), "");

    // The audio thread catches a CC; the message thread completes the mapping.
    call("midiLearn", args("f1_reso"));
    juce::MidiBuffer midi;
    // Controller 30 on channel 9 with value 64. The mapping keeps the controller number, so
    // f1_reso is mapped to 30.
    midi.addEvent(juce::MidiMessage::controllerEvent(9, 30, 64), 0);
    processor.session().midiLearn().processControllers(midi);
    EXPECT_EQ(call("midiLearnStatus")["learning"].toString(), "f1_reso"); // not before the hand-over
    // Catching the controller and completing the mapping are two steps. Until this one runs, the
    // status still reports f1_reso as being learned, so a page that polls sees the change only
    // afterwards.
    processor.session().midiLearn().update();
    state = call("midiLearnStatus");
    EXPECT_EQ(state["learning"].toString(), "");
    EXPECT_EQ(mappingText(state), "{\"f1_reso\": 30}");
    EXPECT_EQ(juce::JSON::toString(call("getSettings")["midiMapping"], true), "{\"f1_reso\": 30}");

    EXPECT_TRUE(static_cast<bool>(call("saveMidiMapping")));
    EXPECT_TRUE(znt::MidiLearnBinding::getDefaultFile().existsAsFile());

    EXPECT_EQ(mappingText(call("midiForget", args("f1_cutoff"))), "{\"f1_reso\": 30}"); // not mapped
    EXPECT_EQ(mappingText(call("midiForget", args(3))), "{\"f1_reso\": 30}");
    // Forgetting changes the mapping in memory and leaves the saved file alone, which is why the
    // new instance below still starts with controller 30 although this one has no mapping left.
    EXPECT_EQ(mappingText(call("midiForget", args("f1_reso"))), "{}");

    // The saved file is what a new instance starts with.
    znt::RudoroVizazProcessor fresh;
    EXPECT_EQ(juce::JSON::toString(fresh.session().midiLearn().mappingRecord(), true), "{\"f1_reso\": 30}");
}

// Gives the call key records as the page would and checks which reach the hook, and with what
// content. A record needs the type "down" or "up" and a key or a code that is not empty. A missing
// key or code is accepted, but one that is present must be text, and a key of 34 characters is
// refused as too long.
TEST_F(NativeFunctions, HandOnKeyPassesWellFormedKeyRecordsOnly)
{
    using Type = znt::PageKey::Type;
    struct Case
    {
        // The refused cases give just the record and false. The remaining fields are then zero or
        // empty and are not read, because the loop goes on to the next case before comparing them.
        const char* record; // JSON
        bool passed;
        Type type;
        std::string key, code;
        bool shift, ctrl, alt, meta;
    };
    const Case cases[] = {
        {R"({"type": "down", "key": " ", "code": "Space", "keyCode": 32, "shift": false, "ctrl": false,
             "alt": false, "meta": false})",
         true, Type::down, " ", "Space", false, false, false, false},
        {R"({"type": "up", "key": "S", "code": "KeyS", "shift": true, "ctrl": true, "alt": true, "meta": true})",
         true, Type::up, "S", "KeyS", true, true, true, true},
        {R"({"type": "down", "key": "é", "code": "Digit2"})", true, Type::down, "Ã©", "Digit2", false, false,
         false, false},
        // A missing place or name reads as empty; only a JSON true sets a modifier.
        {R"({"type": "down", "key": "F5", "shift": 1, "ctrl": "true", "alt": null})", true, Type::down, "F5",
         "", false, false, false, false},
        {R"({"type": "down", "code": "KeyQ", "meta": true})", true, Type::down, "", "KeyQ", false, false,
         false, true},
        // Refused.
        {R"({"key": " ", "code": "Space"})", false},
        {R"({"type": "press", "key": " ", "code": "Space"})", false},
        {R"({"type": 1, "key": " ", "code": "Space"})", false},
        {R"({"type": "down"})", false},
        {R"({"type": "down", "key": "", "code": ""})", false},
        {R"({"type": "down", "key": 32, "code": "Space"})", false},
        {R"({"type": "down", "key": " ", "code": ["Space"]})", false},
        {R"({"type": "down", "key": "0123456789012345678901234567890123", "code": ""})", false},
        {R"(["down", " ", "Space"])", false},
        {R"(" ")", false},
    };
    for (const auto& c : cases)
    {
        handedOn.clear();
        const auto result = call("handOnKey", args(juce::JSON::parse(c.record)));
        EXPECT_EQ(static_cast<bool>(result), c.passed) << c.record;
        // Asserted and not merely expected, because the first entry is read right after it. For a
        // refused record it also shows that the hook was not called at all.
        ASSERT_EQ(handedOn.size(), c.passed ? 1u : 0u) << c.record;
        if (!c.passed)
            continue;
        const auto& key = handedOn.front();
        EXPECT_EQ(key.type, c.type) << c.record;
        EXPECT_EQ(key.key, c.key) << c.record;
        EXPECT_EQ(key.code, c.code) << c.record;
        EXPECT_EQ((std::vector<bool>{key.shift, key.ctrl, key.alt, key.meta}),
                  (std::vector<bool>{c.shift, c.ctrl, c.alt, c.meta}))
            << c.record;
    }

    // No argument, and no window to hand keys on from.
    handedOn.clear();
    EXPECT_FALSE(static_cast<bool>(call("handOnKey")));
    // Without the hook a well-formed key has nowhere to go, and the answer must be false and not a
    // call through an empty function.
    context->handOnKey = nullptr;
    EXPECT_FALSE(
        static_cast<bool>(call("handOnKey", args(juce::JSON::parse(R"({"type": "down", "key": "a"})")))));
    EXPECT_TRUE(handedOn.empty());
}

// Clearing the alive flag stands for the editor being closed while calls from the page are still
// arriving. Each function must then leave settings, presets and hooks alone. It still has to
// answer, since the call helper fails without a reply.
TEST_F(NativeFunctions, NothingHappensOnceTheEditorIsGone)
{
    context->alive->store(false);
    call("setUIScale", args(150));
    call("savePreset", args("Late"));
    call("setUpdateCheck", args(false));
    call("setReduceMotion", args(znt::ReduceMotion::On));
    // The values compared from here on are the defaults of a new processor, each different from
    // what the call before asked for, so a call that got through would show.
    EXPECT_EQ(processor.session().settings().reduceMotion(), znt::ReduceMotion::FollowDesktop);
    call("setDisplayRate", args(znt::DisplayRate::SpectrumOff));
    EXPECT_EQ(processor.session().settings().displayRate(), znt::DisplayRate::Smooth);
    call("setQuality", args(znt::Quality::High));
    EXPECT_EQ(processor.session().quality().choice(), znt::Quality::Standard);
    call("handOnKey", args(juce::JSON::parse(R"({"type": "down", "key": " ", "code": "Space"})")));
    EXPECT_EQ(processor.session().settings().uiScalePercent(), znt::EditorSettings::kDefaultUiScalePercent);
    EXPECT_TRUE(resizes.empty());
    EXPECT_TRUE(handedOn.empty());
    EXPECT_TRUE(userFiles().isEmpty());
    EXPECT_TRUE(processor.session().updateCheck().isOn());
}
} // namespace
