// The filter slot on its own: the settings path from octaves and decibels to the channel's
// cutoff and drive (with modulation, FM and limits), the dry/wet mix, bypass, level and
// balance pan; checked against a bare filter channel fed the expected values.
#include "Engine/FilterSlot.h"
#include "Params/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace znt
{
namespace
{
constexpr double kRate = 48000.0;

std::vector<float> testInput()
{
    std::vector<float> x(256);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] =
            0.6f * std::sin(0.05f * static_cast<float>(i)) + 0.2f * std::sin(0.31f * static_cast<float>(i));
    return x;
}

// Filter 1 at its parameters' defaults: full wet, unity level, centred, no FM.
constexpr FilterSlotSettings kDefaults = defaultBlockValues().filter[0];

// A slot's settings as a case writes them, in FilterSlotSettings' order: the fields it
// names, the rest at filter 1's parameter defaults.
struct Given
{
    int type = kDefaults.type;
    float cutoffHz = kDefaults.cutoffHz;
    float resonance = kDefaults.resonance;
    float driveDb = kDefaults.driveDb;
    float mix = kDefaults.mix;
    float levelDb = kDefaults.levelDb;
    float pan = kDefaults.pan;
    float fm = kDefaults.fm;

    FilterSlotSettings settings() const
    {
        return {type, cutoffHz, resonance, driveDb, mix, levelDb, pan, fm};
    }
};

FilterSlot slotAt(const Given& given)
{
    FilterSlot slot;
    slot.prepare(kRate);
    slot.setRampLength(kRate, 0.03);
    slot.jumpTo(given.settings());
    slot.advance();
    return slot;
}

// One sample through `channel` alone (the split path) with `mod` on that channel's lane of
// filter 1's destinations. At 0 dB and no level modulation the level is exactly unity.
float splitSample(FilterSlot& slot, int channel, const FilterSlotMod& mod, float osc, float in)
{
    ModOffsets m{};
    auto lane = [&](int dst) -> float&
    {
        auto& pair = m[static_cast<std::size_t>(dst)];
        return channel == 0 ? pair.left : pair.right;
    };
    lane(moddst::f1Cutoff) = mod.cutoff;
    lane(moddst::f1Resonance) = mod.resonance;
    lane(moddst::f1Drive) = mod.drive;
    lane(moddst::f1Fm) = mod.fm;
    lane(moddst::f1Mix) = mod.mix;
    float left = in, right = in;
    slot.processSplit(0, channel, {&m, &osc, &left, &right, 1});
    return channel == 0 ? left : right;
}

TEST(FilterSlot, CutoffDriveAndModulationReachTheChannelAsTheFormulaGives)
{
    struct Case
    {
        const char* name;
        Given settings;
        FilterSlotMod mod;
        float osc;
        float expectedCutoffHz;
        float expectedDrive;
        float expectedResonance;
    };
    const Case cases[] = {
        {"plain", {FilterType::Lowpass12dB, 1000.0f, 0.5f, 0.0f}, {}, 0.0f, 1000.0f, 1.0f, 0.5f},
        {"cutoff +0.2 is one octave",
         {FilterType::Lowpass12dB, 1000.0f, 0.5f},
         {0.2f},
         0.0f,
         2000.0f,
         1.0f,
         0.5f},
        {"FM 0.5 at osc 0.5 is one octave",
         {FilterType::Lowpass12dB, 500.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f},
         {},
         0.5f,
         1000.0f,
         1.0f,
         0.5f},
        {"FM modulation adds to FM",
         {FilterType::Lowpass12dB, 500.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f},
         {0.0f, 0.0f, 0.0f, 0.25f},
         0.5f,
         1000.0f,
         1.0f,
         0.5f},
        {"far below: 2^3.3 Hz", {FilterType::Lowpass12dB, 20.0f, 0.5f}, {-1.0f}, 0.0f, 9.849155f, 1.0f, 0.5f},
        {"far above: 2^14.5 Hz",
         {FilterType::Lowpass12dB, 20000.0f, 0.5f},
         {1.0f},
         0.0f,
         std::exp2(14.5f),
         1.0f,
         0.5f},
        {"drive 12 dB, +0.5 is 24 dB",
         {FilterType::MoogLp24dB, 800.0f, 0.3f, 12.0f},
         {0.0f, 0.0f, 0.5f},
         0.0f,
         800.0f,
         std::pow(10.0f, 24.0f / 20.0f),
         0.3f},
        {"drive below 0 dB is unity",
         {FilterType::MoogLp24dB, 800.0f, 0.3f, 3.0f},
         {0.0f, 0.0f, -1.0f},
         0.0f,
         800.0f,
         1.0f,
         0.3f},
        {"drive held to 48 dB",
         {FilterType::MoogLp24dB, 800.0f, 0.3f, 40.0f},
         {0.0f, 0.0f, 1.0f},
         0.0f,
         800.0f,
         std::pow(10.0f, 48.0f / 20.0f),
         0.3f},
        {"resonance modulation adds",
         {FilterType::Bandpass12dB, 800.0f, 0.3f},
         {0.0f, 0.4f},
         0.0f,
         800.0f,
         1.0f,
         0.7f},
    };
    const auto x = testInput();
    for (const auto& c : cases)
    {
        auto slot = slotAt(c.settings);
        FilterChannel reference;
        reference.prepare(kRate);
        for (const float in : x)
        {
            const float got = splitSample(slot, 0, c.mod, c.osc, in);
            const float want = reference.process(in, c.settings.type, c.expectedCutoffHz, c.expectedResonance,
                                                 c.expectedDrive);
            ASSERT_NEAR(got, want, 1e-5f * (1.0f + std::abs(want))) << c.name;
        }
    }
}

TEST(FilterSlot, MixBlendsDryAndWetAndBypassPassesTheInput)
{
    struct Case
    {
        int type;
        float mix;
        float mixMod;
        float wetShare; // of the filtered signal in the output
    };
    const Case cases[] = {{FilterType::Lowpass24dB, 1.0f, 0.0f, 1.0f},
                          {FilterType::Lowpass24dB, 0.5f, 0.0f, 0.5f},
                          {FilterType::Lowpass24dB, 0.5f, 0.8f, 1.0f}, // held to 1
                          {FilterType::Lowpass24dB, 0.5f, -0.9f, 0.0f},
                          {FilterType::Bypass, 1.0f, 0.0f, 0.0f}};
    const auto x = testInput();
    for (const auto& c : cases)
    {
        auto slot = slotAt({c.type, 300.0f, 0.2f, 0.0f, c.mix});
        FilterChannel reference;
        reference.prepare(kRate);
        for (const float in : x)
        {
            const float wet =
                c.type == FilterType::Bypass ? in : reference.process(in, c.type, 300.0f, 0.2f, 1.0f);
            const float got = splitSample(slot, 1, {0.0f, 0.0f, 0.0f, 0.0f, c.mixMod}, 0.0f, in);
            ASSERT_NEAR(got, in + c.wetShare * (wet - in), 1e-6f) << c.type << " mix " << c.mix;
        }
    }
}

TEST(FilterSlot, LevelAndBalancePanOnThePair)
{
    struct Case
    {
        float levelDb;
        float pan;
        float panMod;
        float levelMod;
        float left;
        float right;
    };
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},  {-6.0f, 0.0f, 0.0f, 0.0f, minus6, minus6},
        {0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f},  {0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.5f, 0.8f, 0.0f, 0.0f, 1.0f},  // pan held to 1
        {0.0f, 0.0f, 0.0f, -0.5f, 0.5f, 0.5f}, // level modulation scales
        {0.0f, 0.0f, 0.0f, -2.0f, 0.0f, 0.0f}, // and stops at silence
    };
    for (const auto& c : cases)
    {
        auto slot = slotAt({FilterType::Bypass, 1000.0f, 0.0f, 0.0f, 1.0f, c.levelDb, c.pan});
        ModOffsets m{};
        m[moddst::f2Pan] = {c.panMod, 0.0f}; // pan and level read the left lane
        m[moddst::f2Level] = {c.levelMod, 0.0f};
        float left = 1.0f, right = 1.0f, osc = 0.0f;
        slot.processPair(1, {&m, &osc, &left, &right, 1});
        EXPECT_NEAR(left, c.left, 1e-5f) << c.levelDb << " " << c.pan;
        EXPECT_NEAR(right, c.right, 1e-5f) << c.levelDb << " " << c.pan;
    }
}

TEST(FilterSlot, BothChannelsEqualTwoPlainChannelsBitForBitWhetherTheLanesMoveTogetherOrApart)
{
    // The pair path shares the left channel's cutoff and coefficient with the right when the
    // lanes agree, and runs the phasers on two SIMD lanes: neither may change a bit.
    const int types[] = {FilterType::MoogLp24dB, FilterType::Lowpass12dB, FilterType::Phaser12,
                         FilterType::FormantA};
    for (const int type : types)
        for (const bool together : {true, false})
        {
            auto slot = slotAt({type, 700.0f, 0.6f, 6.0f});
            FilterChannel soloL, soloR;
            soloL.prepare(kRate);
            soloR.prepare(kRate);
            const auto x = testInput();
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                const float sweep = 0.3f * std::sin(0.02f * static_cast<float>(i));
                ModOffsets m{};
                m[moddst::f1Cutoff] = {sweep, together ? sweep : -sweep};
                float left = x[i], right = 0.5f * x[i], osc = 0.0f;
                slot.processPair(0, {&m, &osc, &left, &right, 1});

                auto hz = [](float mod)
                {
                    return std::exp2(std::log2(700.0f) + FilterSlot::kCutoffModOctaves * mod);
                };
                const float drive = std::pow(10.0f, 6.0f / 20.0f);
                const float wantL = soloL.process(x[i], type, hz(sweep), 0.6f, drive);
                const float wantR =
                    soloR.process(0.5f * x[i], type, hz(together ? sweep : -sweep), 0.6f, drive);
                // Mix 1 still goes through the blend: in + 1·(y − in).
                ASSERT_EQ(left, x[i] + 1.0f * (wantL - x[i])) << type << " sample " << i;
                ASSERT_EQ(right, 0.5f * x[i] + 1.0f * (wantR - 0.5f * x[i])) << type << " sample " << i;
            }
        }
}

TEST(FilterSlot, TheParallelRoutingsTurnsEqualEachSlotOnItsOwnBitForBit)
{
    // Two slots taking turns sample by sample over runs longer than a piece must give what
    // each gives on its own, with the modulation moving every sample.
    const int typePairs[][2] = {{FilterType::Phaser12, FilterType::Phaser12},
                                {FilterType::MoogLp24dB, FilterType::Bypass},
                                {FilterType::FormantA, FilterType::Lowpass12dB}};
    const int n = 3 * FilterSlot::kMaxRun + 5;
    for (const auto& types : typePairs)
    {
        auto one = slotAt({types[0], 700.0f, 0.6f, 6.0f, 0.8f, -2.0f, 0.3f});
        auto two = slotAt({types[1], 300.0f, 0.9f, 0.0f, 1.0f, 3.0f, -0.5f});
        auto soloOne = one;
        auto soloTwo = two;
        std::vector<ModOffsets> mods(static_cast<std::size_t>(n));
        std::vector<float> osc(mods.size()), l1(mods.size()), r1(mods.size());
        for (std::size_t i = 0; i < mods.size(); ++i)
        {
            const float t = static_cast<float>(i);
            mods[i][moddst::f1Cutoff] = {0.3f * std::sin(0.02f * t), 0.3f * std::cos(0.02f * t)};
            mods[i][moddst::f2Cutoff] = {0.2f * std::sin(0.05f * t), 0.2f * std::sin(0.05f * t)};
            mods[i][moddst::f2Pan] = {0.5f * std::sin(0.01f * t), 0.0f};
            osc[i] = std::sin(0.3f * t);
            l1[i] = 0.6f * std::sin(0.05f * t);
            r1[i] = 0.5f * std::sin(0.07f * t);
        }
        auto l2 = l1, r2 = r1, soloL1 = l1, soloR1 = r1, soloL2 = l1, soloR2 = r1;
        FilterSlot::processParallel(one, two, {mods.data(), osc.data(), l1.data(), r1.data(), n},
                                    {mods.data(), osc.data(), l2.data(), r2.data(), n});
        soloOne.processPair(0, {mods.data(), osc.data(), soloL1.data(), soloR1.data(), n});
        soloTwo.processPair(1, {mods.data(), osc.data(), soloL2.data(), soloR2.data(), n});
        for (std::size_t i = 0; i < mods.size(); ++i)
        {
            ASSERT_EQ(l1[i], soloL1[i]) << types[0] << " sample " << i;
            ASSERT_EQ(r1[i], soloR1[i]) << types[0] << " sample " << i;
            ASSERT_EQ(l2[i], soloL2[i]) << types[1] << " sample " << i;
            ASSERT_EQ(r2[i], soloR2[i]) << types[1] << " sample " << i;
        }
    }
}

TEST(FilterSlot, EachLaneReadsItsSlotsDestinationsAndBothCutoffs)
{
    ModOffsets m{};
    m[moddst::f2Cutoff] = {0.1f, 0.2f};
    m[moddst::bothCutoffs] = {0.01f, 0.02f};
    m[moddst::f2Resonance] = {0.3f, 0.4f};
    m[moddst::f1Resonance] = {9.0f, 9.0f}; // filter 1's, not read for slot 2
    const auto left = FilterSlot::modFor(1, 0, m);
    const auto right = FilterSlot::modFor(1, 1, m);
    EXPECT_FLOAT_EQ(left.cutoff, 0.11f);
    EXPECT_FLOAT_EQ(right.cutoff, 0.22f);
    EXPECT_FLOAT_EQ(left.resonance, 0.3f);
    EXPECT_FLOAT_EQ(right.resonance, 0.4f);
}
} // namespace
} // namespace znt

namespace znt
{
namespace
{
// With antiAliasedDrive (the oversampled path's slots) the slot drives the kernel's input
// through the drive clipper's antiderivative: on a slow signal that is the kernel's own drive
// within the step's averaging, on the pair and on a split channel; the dry share stays the
// undriven input (mix 0 passes it exactly), and at 0 dB nothing is driven at all.
TEST(FilterSlot, AntiAliasedDriveFollowsTheKernelsDriveOnSlowSignals)
{
    constexpr double kHighRate = 192000.0;
    struct Case
    {
        float driveDb;
        float mix;
        bool midpoints;  // the plain slot gets the midpoints of the input's steps
        float tolerance; // steps of at most 0.0023 times the drive's gain: 0.009 at 12 dB, 0.14 at 36
    };
    const Case cases[] = {{0.0f, 1.0f, false, 0.0f},
                          {12.0f, 1.0f, true, 1e-4f},
                          {36.0f, 1.0f, true, 2e-3f},
                          {36.0f, 0.0f, false, 0.0f}};
    std::vector<float> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.7f * static_cast<float>(
                          std::sin(2.0 * 3.141592653589793 * 100.0 * static_cast<double>(i) / kHighRate));
    for (const auto& c : cases)
        for (const bool split : {false, true})
        {
            FilterSlot plain, smoothed;
            for (auto* slot : {&plain, &smoothed})
            {
                slot->prepare(kHighRate);
                slot->setRampLength(kHighRate, 0.03);
                slot->jumpTo({FilterType::Lowpass12dB, 8000.0f, 0.3f, c.driveDb, c.mix, 0.0f, 0.0f, 0.0f});
            }
            smoothed.antiAliasedDrive = true;
            std::vector<ModOffsets> mods(x.size());
            std::vector<float> osc(x.size(), 0.0f);
            auto l1 = x, r1 = x, l2 = x, r2 = x;
            if (c.midpoints)
                for (std::size_t i = 1; i < x.size(); ++i)
                    l1[i] = r1[i] = 0.5f * (x[i] + x[i - 1]);
            if (split)
            {
                plain.processSplit(
                    0, 0, {mods.data(), osc.data(), l1.data(), r1.data(), static_cast<int>(x.size())});
                smoothed.processSplit(
                    0, 0, {mods.data(), osc.data(), l2.data(), r2.data(), static_cast<int>(x.size())});
            }
            else
            {
                plain.processPair(
                    0, {mods.data(), osc.data(), l1.data(), r1.data(), static_cast<int>(x.size())});
                smoothed.processPair(
                    0, {mods.data(), osc.data(), l2.data(), r2.data(), static_cast<int>(x.size())});
            }
            float worst = 0.0f;
            for (std::size_t i = 0; i < x.size(); ++i)
                worst = std::max({worst, std::abs(l1[i] - l2[i]), split ? 0.0f : std::abs(r1[i] - r2[i])});
            if (c.tolerance == 0.0f)
                EXPECT_EQ(worst, 0.0f) << c.driveDb << " dB, mix " << c.mix << (split ? ", split" : ", pair");
            else
                EXPECT_LT(worst, c.tolerance) << c.driveDb << " dB" << (split ? ", split" : ", pair");
        }
}
} // namespace
} // namespace znt
