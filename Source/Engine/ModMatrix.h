// The modulation matrix: its source and destination lists (the single source of their
// names and order), and the per-sample sum of eight slots, source × amount into a
// destination, one value per stereo lane.
#pragma once

#include "Smoother.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace znt
{
inline constexpr int kNumModSlots = 8;

// One modulation value per stereo lane. The lanes differ only where an LFO runs with a
// stereo phase offset.
struct ModPair
{
    float left = 0.0f;
    float right = 0.0f;
};

// Source indices, in the order of the choice list (stored in host state and presets:
// append only).
namespace modsrc
{
enum : int
{
    none = 0,
    lfo1,
    lfo2,
    stepSeq,
    envFollower,
    oscillator,
    modWheel,
    velocity,
    note,
    count
};
} // namespace modsrc

// Destination indices, in the order of the choice list (stored: append only).
namespace moddst
{
enum : int
{
    none = 0,
    f1Cutoff = 1,
    f1Resonance,
    f1Drive,
    f1Mix,
    f1Level,
    f1Pan,
    f1Fm,
    f2Cutoff,
    f2Resonance,
    f2Drive,
    f2Mix,
    f2Level,
    f2Pan,
    f2Fm,
    bothCutoffs,
    distDrive,
    distMix,
    fxMix,
    fxTime,
    lfo1Rate,
    lfo2Rate,
    oscPitch,
    output,
    count
};
// Offset of a filter-slot destination from that slot's cutoff destination.
constexpr int slotStride = f2Cutoff - f1Cutoff;
} // namespace moddst

struct ModChoiceInfo
{
    int index;
    std::string_view name;
};

inline constexpr std::array<ModChoiceInfo, modsrc::count> kModSources{{
    {modsrc::none, "None"},
    {modsrc::lfo1, "LFO 1"},
    {modsrc::lfo2, "LFO 2"},
    {modsrc::stepSeq, "Step Seq"},
    {modsrc::envFollower, "Env Follower"},
    {modsrc::oscillator, "Oscillator"},
    {modsrc::modWheel, "Mod Wheel"},
    {modsrc::velocity, "Velocity"},
    {modsrc::note, "Note (Key)"},
}};

inline constexpr std::array<ModChoiceInfo, moddst::count> kModDestinations{{
    {moddst::none, "None"},
    {moddst::f1Cutoff, "F1 Cutoff"},
    {moddst::f1Resonance, "F1 Resonance"},
    {moddst::f1Drive, "F1 Drive"},
    {moddst::f1Mix, "F1 Mix"},
    {moddst::f1Level, "F1 Level"},
    {moddst::f1Pan, "F1 Pan"},
    {moddst::f1Fm, "F1 FM"},
    {moddst::f2Cutoff, "F2 Cutoff"},
    {moddst::f2Resonance, "F2 Resonance"},
    {moddst::f2Drive, "F2 Drive"},
    {moddst::f2Mix, "F2 Mix"},
    {moddst::f2Level, "F2 Level"},
    {moddst::f2Pan, "F2 Pan"},
    {moddst::f2Fm, "F2 FM"},
    {moddst::bothCutoffs, "Both Cutoffs"},
    {moddst::distDrive, "Dist Drive"},
    {moddst::distMix, "Dist Mix"},
    {moddst::fxMix, "FX Mix"},
    {moddst::fxTime, "FX Time"},
    {moddst::lfo1Rate, "LFO 1 Rate"},
    {moddst::lfo2Rate, "LFO 2 Rate"},
    {moddst::oscPitch, "Osc Pitch"},
    {moddst::output, "Output"},
}};

template <std::size_t N>
constexpr bool choicesInOrder(const std::array<ModChoiceInfo, N>& list)
{
    for (std::size_t i = 0; i < N; ++i)
        if (list[i].index != static_cast<int>(i) || list[i].name.empty())
            return false;
    return true;
}
static_assert(choicesInOrder(kModSources), "kModSources: each record at its index, with a name");
static_assert(choicesInOrder(kModDestinations), "kModDestinations: each record at its index, with a name");

// Matrix input: one pair per source index. Output: one pair per destination index.
using ModSources = std::array<ModPair, modsrc::count>;
using ModOffsets = std::array<ModPair, moddst::count>;

class ModMatrix
{
public:
    std::array<int, kNumModSlots> source{};
    std::array<int, kNumModSlots> destination{};
    std::array<LinearSmoother, kNumModSlots> amount; // smoothed slot amounts, -1 to 1
    std::array<float, kNumModSlots> amounts{};       // this sample's amounts
    bool amountsRamping = true;                      // some amount is still on its way

    // The slots with a source and a destination in range, fixed per block: the others
    // add nothing and are not visited.
    std::array<int, kNumModSlots> activeSlots{};
    int numActiveSlots = 0;

    // The block's routing. Slots naming "None" or an index out of range are left out.
    // Call after setting the amounts' targets for the block.
    void setUpBlock(const std::array<int, kNumModSlots>& sources,
                    const std::array<int, kNumModSlots>& destinations) noexcept
    {
        source = sources;
        destination = destinations;
        // An amount at rest stays at its target all block: it is read, not stepped.
        amountsRamping = false;
        for (std::size_t k = 0; k < amounts.size(); ++k)
        {
            amounts[k] = amount[k].target;
            amountsRamping = amountsRamping || amount[k].isRamping();
        }
        numActiveSlots = 0;
        for (int k = 0; k < kNumModSlots; ++k)
        {
            const int src = source[static_cast<std::size_t>(k)];
            const int dst = destination[static_cast<std::size_t>(k)];
            if (src < 1 || src >= modsrc::count || dst < 1 || dst >= moddst::count)
                continue;
            activeSlots[static_cast<std::size_t>(numActiveSlots++)] = k;
        }
    }

    // Whether an active slot reads `src` this block.
    bool reads(int src) const noexcept
    {
        for (int j = 0; j < numActiveSlots; ++j)
            if (source[static_cast<std::size_t>(activeSlots[static_cast<std::size_t>(j)])] == src)
                return true;
        return false;
    }

    // One sample: every amount smoother steps (read or not, so a slot switched on later
    // starts from the right value), then the active slots add source × amount, in slot
    // order, into their destinations.
    //
    // `out` must hold zeros at the block's start; only the destinations of active slots
    // are written after that (the same ones all block), so the rest stay 0.
    void process(const ModSources& sources, ModOffsets& out) noexcept
    {
        if (amountsRamping)
        {
            amountsRamping = false;
            for (std::size_t k = 0; k < amounts.size(); ++k)
            {
                amounts[k] = amount[k].next();
                amountsRamping = amountsRamping || amount[k].isRamping();
            }
        }
        for (int j = 0; j < numActiveSlots; ++j)
            out[static_cast<std::size_t>(
                destination[static_cast<std::size_t>(activeSlots[static_cast<std::size_t>(j)])])] = {};
        for (int j = 0; j < numActiveSlots; ++j)
        {
            const auto k = static_cast<std::size_t>(activeSlots[static_cast<std::size_t>(j)]);
            const auto& s = sources[static_cast<std::size_t>(source[k])];
            auto& d = out[static_cast<std::size_t>(destination[k])];
            d.left += s.left * amounts[k];
            d.right += s.right * amounts[k];
        }
    }
};
} // namespace znt
