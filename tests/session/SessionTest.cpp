// The editor session's parts on their own: the editor settings' clamp and choice checks, the
// sound quality's, and the A/B compare's switch between its two slots.
#include "PluginProcessor.h"
#include "ProcessorFixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
using znt::test::expectSameSound;
using znt::test::normalisedValues;
using znt::test::real;
using znt::test::set;

// A snapshot holds one child per parameter, found by its "id" property. If no child has that id,
// the invalid tree's empty value reads as 0, so a missing parameter looks like a stored zero.
float snapshotValue(const juce::ValueTree& snapshot, const juce::String& id)
{
    return static_cast<float>(snapshot.getChildWithProperty("id", id).getProperty("value"));
}

TEST(EditorSettings, UiScaleIsClampedToHalfAndTwiceTheDesignSize)
{
    struct Case
    {
        int requested;
        int stored;
    };
    const Case cases[] = {{100, 100}, {50, 50},   {200, 200},    {125, 125},
                          {49, 50},   {201, 200}, {INT_MIN, 50}, {INT_MAX, 200}};
    // The setter's return, the getter and the static clamp must give the same number, so 49 comes
    // out as 50 and 201 as 200 from the three of them. A new object per case keeps an earlier
    // value from passing for this one.
    for (const auto& c : cases)
    {
        znt::EditorSettings settings;
        EXPECT_EQ(settings.setUiScalePercent(c.requested), c.stored) << c.requested;
        EXPECT_EQ(settings.uiScalePercent(), c.stored) << c.requested;
        EXPECT_EQ(znt::EditorSettings::clampUiScale(c.requested), c.stored) << c.requested;
    }
}

TEST(EditorSettings, EveryOfferedWindowSizeIsStoredAsItIs)
{
    // Every step has to lie within the clamp's 50 to 200. One outside it would come back changed
    // and be stored as another size.
    for (const int step : znt::EditorSettings::kUiScaleStepsPercent)
    {
        znt::EditorSettings settings;
        EXPECT_EQ(settings.setUiScalePercent(step), step);
    }
}

TEST(EditorSettings, OnlyAChoiceOfItsTableIsStored)
{
    znt::EditorSettings settings;
    // Known values go in first, so that a refused call shows as the old value staying put.
    ASSERT_TRUE(settings.setReduceMotion(znt::ReduceMotion::On));
    ASSERT_TRUE(settings.setDisplayRate(znt::DisplayRate::Light));
    // Both setters get the whole list, so neither table's Count may be a valid index of the other.
    // With 3 choices in one and 4 in the other, 3 would be accepted by the larger.
    for (const int wrong : {-1, static_cast<int>(znt::ReduceMotion::Count),
                            static_cast<int>(znt::DisplayRate::Count), INT_MIN, INT_MAX})
    {
        EXPECT_FALSE(settings.setReduceMotion(wrong)) << wrong;
        EXPECT_EQ(settings.reduceMotion(), znt::ReduceMotion::On) << wrong;
        EXPECT_FALSE(settings.setDisplayRate(wrong)) << wrong;
        EXPECT_EQ(settings.displayRate(), znt::DisplayRate::Light) << wrong;
    }

    for (const auto& choice : znt::kReduceMotionChoices)
    {
        EXPECT_TRUE(settings.setReduceMotion(choice.choice)) << choice.name;
        EXPECT_EQ(settings.reduceMotion(), choice.choice) << choice.name;
    }
    // Whether frames carry a spectrum follows the stored choice's record.
    for (const auto& choice : znt::kDisplayRateChoices)
    {
        EXPECT_TRUE(settings.setDisplayRate(choice.choice)) << choice.name;
        EXPECT_EQ(settings.displayRate(), choice.choice) << choice.name;
        EXPECT_EQ(settings.displayHasSpectrum(), choice.spectrum) << choice.name;
    }
}

TEST(SoundQuality, OnlyAQualityIndexIsStored)
{
    struct Case
    {
        int requested;
        bool stored;
    };
    const Case cases[] = {{znt::Quality::Standard, true},
                          {znt::Quality::High, true},
                          {-1, false},
                          {static_cast<int>(znt::Quality::Count), false},
                          {INT_MIN, false},
                          {INT_MAX, false}};
    // From each starting choice, so that a setter storing anything at all shows.
    for (const auto& start : znt::kQualityChoices)
        for (const auto& c : cases)
        {
            // A new object per pair keeps the starting choice known: from High, a request for
            // Standard must end on Standard, while -1 must leave High in place.
            znt::SoundQuality quality;
            ASSERT_TRUE(quality.setChoice(start.choice)) << start.name;
            EXPECT_EQ(quality.setChoice(c.requested), c.stored) << start.name << " then " << c.requested;
            EXPECT_EQ(quality.choice(), c.stored ? c.requested : start.choice)
                << start.name << " then " << c.requested;
        }
    EXPECT_EQ(znt::SoundQuality().choice(), znt::Quality::Standard)
        << "a new instance plays as it always has";
}

TEST(AbCompare, SwitchStoresLeavesAndEntersSlots)
{
    znt::RudoroVizazProcessor p;
    auto& ab = p.session().abCompare();
    // The first switch stores A, and B starts as a copy: nothing changes.
    set(p, "f1_cutoff", 500.0f);
    const auto soundA = normalisedValues(p);
    // A request above 1 counts as slot 1, so 5 enters B.
    EXPECT_EQ(ab.switchTo(5), 1);
    EXPECT_EQ(normalisedValues(p), soundA);
    ASSERT_TRUE(ab.snapshot(1).isValid());
    EXPECT_TRUE(ab.snapshot(0).isEquivalentTo(ab.snapshot(1)));

    // Asking for the active slot does nothing, not even store.
    set(p, "f1_cutoff", 3000.0f);
    const auto soundB = normalisedValues(p);
    // 1.5 is slot 1 again, which is already active. The snapshot still has the 500 it was created
    // with, though the live cutoff is 3000; a store here would make it 3000.
    EXPECT_EQ(ab.switchTo(1.5), 1);
    EXPECT_NEAR(snapshotValue(ab.snapshot(1), "f1_cutoff"), 500.0f, 0.01f);

    struct Step
    {
        double request;
        int slot;
        const std::vector<float>* sound;
    };
    // The order matters, as each step starts from the slot the last one left. The first leaves B,
    // which stores the live 3000 as soundB; 0.5 asks for A while on A; 1.0 needs that stored B.
    // NaN counts as A.
    const Step steps[] = {{-1.0, 0, &soundA},
                          {0.5, 0, &soundA},
                          {1.0, 1, &soundB},
                          {std::numeric_limits<double>::quiet_NaN(), 0, &soundA},
                          {2.0, 1, &soundB}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.request);
        EXPECT_EQ(ab.switchTo(step.request), step.slot);
        EXPECT_EQ(ab.activeSlot(), step.slot);
        expectSameSound(normalisedValues(p), *step.sound);
    }
}

TEST(AbCompare, EachSlotBringsBackItsPresetNameAndCountsAsUnedited)
{
    znt::RudoroVizazProcessor p;
    auto& ab = p.session().abCompare();
    // The name is set without loading a preset, so that the switch alone has to store it with slot
    // A and bring it back.
    p.presets().currentName = "Sound A";
    ab.switchTo(1);
    set(p, "f1_cutoff", 3000.0f);
    p.presets().currentName = "Sound B";
    // The flag must be up before the switch, or finding it down afterwards would prove nothing.
    ASSERT_TRUE(p.presets().isEdited());

    ab.switchTo(0);
    EXPECT_EQ(p.presets().currentName, "Sound A");
    EXPECT_FALSE(p.presets().isEdited()) << "the entered slot's sound is its reference";
    // B was edited when it was left. It still comes back unedited, with its 3000, because entering
    // a slot makes its sound the new reference.
    ab.switchTo(1);
    EXPECT_EQ(p.presets().currentName, "Sound B");
    EXPECT_NEAR(real(p, "f1_cutoff"), 3000.0f, 0.01f);
    EXPECT_FALSE(p.presets().isEdited());
}

TEST(AbCompare, SwitchKeepsTheNameWhenTheSnapshotHasNone)
{
    znt::RudoroVizazProcessor p;
    // Leaving A is what fills slot 0, so there is a snapshot to take the name from.
    p.session().abCompare().switchTo(1);
    // This relies on the returned tree sharing its data with the slot, as copies of a ValueTree
    // do. Taken from a deep copy, the name would still be in the slot.
    p.session().abCompare().snapshot(0).removeProperty(znt::AbCompare::kPresetNameProperty, nullptr);
    p.presets().currentName = "Current";
    p.session().abCompare().switchTo(0);
    EXPECT_EQ(p.presets().currentName, "Current");
}

TEST(AbCompare, TheSwitchStepIsNamedAfterTheSlotEntered)
{
    struct Case
    {
        double requested;
        const char* name;
    };
    // The boundary is 1.0 with no rounding: 0.99 is still A.
    const Case cases[] = {{0.0, "Switch to A"},
                          {-3.0, "Switch to A"},
                          {0.99, "Switch to A"},
                          {1.0, "Switch to B"},
                          {7.0, "Switch to B"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(znt::AbCompare::switchStepName(c.requested), c.name) << c.requested;
        // A new processor is on A, so the requests for A are no switch at all, yet the returned
        // slot must still agree with slotForRequest.
        znt::RudoroVizazProcessor p;
        EXPECT_EQ(p.session().abCompare().switchTo(c.requested), znt::AbCompare::slotForRequest(c.requested))
            << c.requested;
    }
}

TEST(AbCompare, SlotsOtherThanAAndBAreNeitherReadNorWritten)
{
    znt::RudoroVizazProcessor p;
    auto& ab = p.session().abCompare();
    // Starting from B makes a fallback to slot 0 visible in the active slot check below.
    ab.switchTo(1);
    for (const int slot : {-1, 2, INT_MAX})
    {
        EXPECT_FALSE(ab.snapshot(slot).isValid()) << slot;
        ab.storeCurrentInto(slot);
        ab.returnTo(slot);
        EXPECT_EQ(ab.activeSlot(), 1) << slot;
    }
    // An undo returns to a slot without storing or applying anything.
    set(p, "f1_cutoff", 3000.0f);
    const auto sound = normalisedValues(p);
    // This moves the active slot marker alone. The live sound keeps its 3000, and A keeps the
    // cutoff it stored before the change.
    ab.returnTo(0);
    EXPECT_EQ(ab.activeSlot(), 0);
    EXPECT_EQ(normalisedValues(p), sound);
    EXPECT_GT(std::abs(snapshotValue(ab.snapshot(0), "f1_cutoff") - 3000.0f), 1.0f) << "slot A was stored";
}
} // namespace
