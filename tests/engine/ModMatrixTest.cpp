// The modulation matrix on its own: which slots take part, how slots add into their
// destinations lane by lane, the amount ramp, and the choice tables' order.
#include "Engine/ModMatrix.h"

#include <gtest/gtest.h>

namespace znt
{
namespace
{
// Source and destination are plain ints so that a case can also pass values outside the tables,
// such as modsrc::count.
struct Slot
{
    int source;
    int destination;
    float amount;
};

// A matrix with `slots` in the first positions (the rest "None"), amounts at rest.
ModMatrix matrixWith(std::initializer_list<Slot> slots)
{
    ModMatrix m;
    // Zero-filled, so a position the list leaves out reads as None. The list must hold at most
    // kNumModSlots entries, since nothing here checks k.
    std::array<int, kNumModSlots> sources{}, destinations{};
    int k = 0;
    for (const auto& s : slots)
    {
        sources[static_cast<std::size_t>(k)] = s.source;
        destinations[static_cast<std::size_t>(k)] = s.destination;
        // Sets current and target together, so no ramp is pending and the first processed sample
        // already uses the full amount.
        m.amount[static_cast<std::size_t>(k)].setCurrentAndTarget(s.amount);
        ++k;
    }
    // Comes after both arrays are filled, because the active slots are worked out from them here.
    m.setUpBlock(sources, destinations);
    return m;
}

ModSources distinctSources()
{
    ModSources s{};
    // Index 3, for example, gets 0.3 left and -0.15 right, so a wrong source or swapped lanes
    // changes the result. Index 0, None, stays at zero.
    for (int i = 1; i < modsrc::count; ++i)
        s[static_cast<std::size_t>(i)] = {0.1f * static_cast<float>(i), -0.05f * static_cast<float>(i)};
    return s;
}

TEST(ModMatrix, SlotsAddSourceTimesAmountIntoTheirDestinationOnEachLane)
{
    struct Case
    {
        const char* name;
        std::initializer_list<Slot> slots;
        int destination;
        ModPair expected;
    };
    const auto src = distinctSources();
    const float lfo1L = src[modsrc::lfo1].left, lfo1R = src[modsrc::lfo1].right;
    const float seq = src[modsrc::stepSeq].left;
    const Case cases[] = {
        {"one slot",
         {{modsrc::lfo1, moddst::f1Cutoff, 0.5f}},
         moddst::f1Cutoff,
         {0.5f * lfo1L, 0.5f * lfo1R}},
        {"two slots add, unlimited",
         {{modsrc::lfo1, moddst::output, 1.0f}, {modsrc::stepSeq, moddst::output, 1.0f}},
         moddst::output,
         {lfo1L + seq, lfo1R + src[modsrc::stepSeq].right}},
        {"opposite amounts cancel",
         {{modsrc::lfo1, moddst::fxMix, 0.7f}, {modsrc::lfo1, moddst::fxMix, -0.7f}},
         moddst::fxMix,
         {0.0f, 0.0f}},
        {"source None adds nothing", {{modsrc::none, moddst::f2Pan, 1.0f}}, moddst::f2Pan, {0.0f, 0.0f}},
        {"out-of-range source is skipped",
         {{modsrc::count, moddst::f2Pan, 1.0f}},
         moddst::f2Pan,
         {0.0f, 0.0f}},
        {"other destinations stay 0",
         {{modsrc::lfo1, moddst::f1Cutoff, 1.0f}},
         moddst::f2Cutoff,
         {0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        auto m = matrixWith(c.slots);
        ModOffsets out{};
        m.process(src, out);
        // Reuses out without clearing it: if offsets piled up across samples, the "one slot" case
        // would give lfo1L instead of half of it.
        m.process(src, out); // each sample starts its destinations from 0
        const auto& d = out[static_cast<std::size_t>(c.destination)];
        EXPECT_FLOAT_EQ(d.left, c.expected.left) << c.name;
        EXPECT_FLOAT_EQ(d.right, c.expected.right) << c.name;
        EXPECT_EQ(out[moddst::none].left, 0.0f) << c.name;
    }
}

TEST(ModMatrix, OnlySlotsWithSourceAndDestinationTakePartAndTheyAreRead)
{
    // Slot 0 lacks a destination, slot 2 a source, and slot 3's destination is one past the last,
    // which leaves slot 1 alone.
    auto m = matrixWith({{modsrc::lfo2, moddst::none, 1.0f},
                         {modsrc::lfo1, moddst::output, 1.0f},
                         {modsrc::none, moddst::output, 1.0f},
                         {modsrc::envFollower, moddst::count, 1.0f}});
    EXPECT_EQ(m.numActiveSlots, 1);
    // The list holds slot numbers packed from the front, so its first entry is 1, not 0.
    EXPECT_EQ(m.activeSlots[0], 1);
    EXPECT_TRUE(m.reads(modsrc::lfo1));
    EXPECT_FALSE(m.reads(modsrc::lfo2)); // its destination is None
    EXPECT_FALSE(m.reads(modsrc::envFollower));
}

TEST(ModMatrix, AnAmountRampsLinearlyAndEverySlotStepsWhetherActiveOrNot)
{
    auto m = matrixWith({{modsrc::lfo1, moddst::output, 0.0f}});
    for (auto& a : m.amount)
        a.setRampLength(1000.0, 0.01); // 10 steps
    m.amount[0].setTarget(1.0f);
    m.amount[5].setTarget(1.0f); // an inactive slot
    m.setUpBlock(m.source, m.destination);
    ModSources src{};
    // With the source at 1 the output equals the amount itself, so the ramp can be read straight
    // from it.
    src[modsrc::lfo1] = {1.0f, 1.0f};
    ModOffsets out{};
    // Counts from 1 because the amount steps before it is used: the first sample gives 0.1, not 0.
    for (int i = 1; i <= 10; ++i)
    {
        m.process(src, out);
        EXPECT_NEAR(out[moddst::output].left, 0.1f * static_cast<float>(i), 1e-6f) << i;
    }
    // Compared exactly, unlike the steps above: summing 0.1f ten times may leave a rounding error,
    // which the end of the ramp must not keep.
    EXPECT_EQ(out[moddst::output].left, 1.0f); // the last step lands on the target
    EXPECT_FALSE(m.amount[5].isRamping());
    EXPECT_EQ(m.amount[5].current, 1.0f);
}

TEST(ModMatrix, ChoiceTablesFollowTheRoutingConstants)
{
    EXPECT_EQ(kModSources[modsrc::note].name, "Note (Key)");
    EXPECT_EQ(kModDestinations[moddst::output].name, "Output");
    // Filter 2's destinations sit one stride after filter 1's, name for name.
    for (int d = moddst::f1Cutoff; d < moddst::f2Cutoff; ++d)
    {
        auto f1 = std::string(kModDestinations[static_cast<std::size_t>(d)].name);
        auto f2 = std::string(kModDestinations[static_cast<std::size_t>(d + moddst::slotStride)].name);
        // Asserted before the prefix is cut off, which also ensures that substr(2) stays within
        // the name.
        ASSERT_EQ(f1.substr(0, 2), "F1");
        EXPECT_EQ("F2" + f1.substr(2), f2);
    }
}
} // namespace
} // namespace znt
