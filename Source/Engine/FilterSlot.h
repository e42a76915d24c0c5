// One filter slot on both channels: its smoothed settings, the cutoff path from octaves to
// the channel's coefficient, the dry/wet mix, level and balance pan.
#pragma once

#include "../DSP/FilterChannel.h"
#include "../DSP/FilterPair.h"
#include "ModMatrix.h"
#include "Smoother.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace znt
{
// 10^(dB / 20) as exp(dB · ln(10) / 20), the gain law of the engine's levels.
inline float dbToGain(float db) noexcept
{
    constexpr float kDbToGain = 0.115129255f; // ln(10) / 20
    return std::exp(db * kDbToGain);
}

// A slot's settings as the parameters hold them.
struct FilterSlotSettings
{
    int type = 0; // a FilterType index; 0 bypasses
    float cutoffHz = 1000.0f;
    float resonance = 0.0f; // 0 to 1
    float driveDb = 0.0f;
    float mix = 1.0f; // 0 to 1
    float levelDb = 0.0f;
    float pan = 0.0f; // -1 to 1
    float fm = 0.0f;  // -1 to 1
};

// The modulation a slot reads for one channel.
struct FilterSlotMod
{
    float cutoff = 0.0f; // 1 = 5 octaves
    float resonance = 0.0f;
    float drive = 0.0f; // 1 = 24 dB
    float fm = 0.0f;
    float mix = 0.0f;
};

class FilterSlot
{
public:
    static constexpr float kMinCutoffOctaves = 3.3f; // 2^3.3 = 9.849155 Hz
    static constexpr float kMinCutoffHz = 9.849155f;
    static constexpr float kMaxCutoffOctaves = 14.5f; // 2^14.5, about 23170 Hz
    static constexpr float kCutoffModOctaves = 5.0f;  // full cutoff modulation = 5 octaves
    static constexpr float kFmOctaves = 4.0f;         // octaves per unit oscillator sample at FM 1
    static constexpr float kDriveModDb = 24.0f;
    static constexpr float kMaxDriveDb = 48.0f;

    // The smoothed quantities: cutoff in octaves (smoothing is linear in octaves), level as
    // linear gain, the rest as set.
    struct Values
    {
        float cutoffOctaves, resonance, driveDb, mix, levelGain, pan, fm;
    };

    std::array<FilterChannel, 2> channels; // left, right
    int type = 0;                          // fixed per block
    bool pairKernel = false;               // the type runs both channels on two SIMD lanes
    LinearSmoother cutoffOctaves, resonance, driveDb, mix, levelGain, pan, fm;
    Values values{};     // this sample's smoothed values
    bool ramping = true; // some smoother is on its way: step them all each sample

    void prepare(double sampleRate);
    void setRampLength(double sampleRate, double seconds) noexcept;
    // Every smoother straight to the settings (no ramp), or ramping towards them.
    void jumpTo(const FilterSlotSettings& s) noexcept { apply(s, true); }
    void setTargets(const FilterSlotSettings& s) noexcept { apply(s, false); }

    // Call at the start of each run of samples: smoothers at rest hold their targets
    // until the next block, so their values are set once here and not stepped.
    void startRun() noexcept
    {
        ramping = false;
        for (const auto* s : {&cutoffOctaves, &resonance, &driveDb, &mix, &levelGain, &pan, &fm})
            ramping = ramping || s->isRamping();
        if (!ramping)
            values = {cutoffOctaves.target, resonance.target, driveDb.target, mix.target,
                      levelGain.target,     pan.target,       fm.target};
    }

    // Steps every smoother once; call once per sample before processing.
    void advance() noexcept
    {
        if (!ramping)
            return;
        values = {cutoffOctaves.next(), resonance.next(), driveDb.next(), mix.next(),
                  levelGain.next(),     pan.next(),       fm.next()};
    }

    // One channel: the modulated cutoff (with FM from the raw oscillator), resonance and
    // drive, the filter, then the dry/wet mix. Level and pan are the caller's.
    [[gnu::always_inline]] float processChannel(int channel, const FilterSlotMod& mod, float osc,
                                                float input) noexcept;

    // Both channels of the pair (L, R) with their lanes of the slot's destinations at
    // `slot`'s stride, then level and balance pan: unity on both sides at the centre, the
    // far side silent at full pan.
    // Inlined into the engine's loop: as a call it measured 15 % slower on the default patch.
    [[gnu::always_inline]] void processPair(int slot, const ModOffsets& m, float osc, float& left,
                                            float& right) noexcept;

    // The lane `lane` (0 left, 1 right) of the slot's destinations as one channel reads them.
    static FilterSlotMod modFor(int slot, int lane, const ModOffsets& m) noexcept;

private:
    void apply(const FilterSlotSettings& s, bool jump) noexcept;
    // The channel's filter arguments: modulated cutoff (octaves to Hz), resonance and drive.
    FilterArgs argsFor(int channel, const FilterSlotMod& mod, float osc, float input) noexcept;
    // Both channels through one two-lane kernel (the same values as one by one), kept out of
    // line so the common path stays small.
    [[gnu::noinline]] void filterBothChannels(const FilterSlotMod& modL, const FilterSlotMod& modR, float osc,
                                              float& left, float& right) noexcept;
    // The dry/wet mix of one channel.
    float mixed(float input, float filtered, const FilterSlotMod& mod) const noexcept;

    // Last cutoff and drive arguments per channel and what they gave, so the exponentials
    // run only when the argument changes. NaN never equals anything, so the first sample
    // always computes.
    struct InputCache
    {
        float cutoffOctaves = std::numeric_limits<float>::quiet_NaN();
        float cutoffHz = 0.0f;
        float driveDb = std::numeric_limits<float>::quiet_NaN();
        float drive = 1.0f;
    };
    std::array<InputCache, 2> cache;
};
inline FilterArgs FilterSlot::argsFor(int channel, const FilterSlotMod& mod, float osc, float input) noexcept
{
    const auto& v = values;
    // Cutoff in octaves: smoothed cutoff, cutoff modulation, and FM from the raw oscillator.
    const float x = v.cutoffOctaves + kCutoffModOctaves * mod.cutoff + kFmOctaves * (v.fm + mod.fm) * osc;
    const float r = v.resonance + mod.resonance; // the channel clamps it
    const float d = v.driveDb + kDriveModDb * mod.drive;

    // The exponentials are recomputed only when their argument changes: a held cutoff or
    // drive costs nothing, and every value is the one the formula gives.
    // The right channel takes the left's result when both lanes move together.
    auto& c = cache[static_cast<std::size_t>(channel)];
    if (x != c.cutoffOctaves)
    {
        const auto& left = cache[0];
        c.cutoffOctaves = x;
        if (channel == 1 && x == left.cutoffOctaves)
            c.cutoffHz = left.cutoffHz;
        else
            c.cutoffHz = x < kMinCutoffOctaves ? kMinCutoffHz : std::exp2(std::min(x, kMaxCutoffOctaves));
    }
    if (d != c.driveDb)
    {
        c.driveDb = d;
        c.drive = d < 0.0f ? 1.0f : std::pow(10.0f, std::min(d, kMaxDriveDb) / 20.0f);
    }
    return {input, c.cutoffHz, r, c.drive};
}

inline float FilterSlot::mixed(float input, float filtered, const FilterSlotMod& mod) const noexcept
{
    const float wet = std::clamp(values.mix + mod.mix, 0.0f, 1.0f);
    return input + wet * (filtered - input);
}

inline float FilterSlot::processChannel(int channel, const FilterSlotMod& mod, float osc,
                                        float input) noexcept
{
    // Bypass returns its input unchanged, so its cutoff and drive are never needed.
    float y = input;
    if (type != 0)
    {
        const auto a = argsFor(channel, mod, osc, input);
        if (channel == 1)
            channels[1].adoptCoefficient(channels[0], a.cutoffHz);
        y = channels[static_cast<std::size_t>(channel)].process(input, type, a.cutoffHz, a.resonance,
                                                                a.drive);
    }
    return mixed(input, y, mod);
}

inline FilterSlotMod FilterSlot::modFor(int slot, int lane, const ModOffsets& m) noexcept
{
    const int base = moddst::slotStride * slot; // F2 destinations sit one stride after F1's
    auto at = [&](int dst)
    {
        const auto& pair = m[static_cast<std::size_t>(dst + base)];
        return lane == 0 ? pair.left : pair.right;
    };
    const auto& both = m[moddst::bothCutoffs];
    return {at(moddst::f1Cutoff) + (lane == 0 ? both.left : both.right), at(moddst::f1Resonance),
            at(moddst::f1Drive), at(moddst::f1Fm), at(moddst::f1Mix)};
}

inline void FilterSlot::processPair(int slot, const ModOffsets& m, float osc, float& left,
                                    float& right) noexcept
{
    const auto modL = modFor(slot, 0, m);
    const auto modR = modFor(slot, 1, m);
    if (pairKernel)
    {
        filterBothChannels(modL, modR, osc, left, right);
    }
    else
    {
        left = processChannel(0, modL, osc, left);
        right = processChannel(1, modR, osc, right);
    }

    // Balance pan: unity on both sides at the centre, the far side silent at full pan.
    const int base = moddst::slotStride * slot;
    const float p =
        std::clamp(values.pan + m[static_cast<std::size_t>(moddst::f1Pan + base)].left, -1.0f, 1.0f);
    const float gain =
        std::max(m[static_cast<std::size_t>(moddst::f1Level + base)].left + 1.0f, 0.0f) * values.levelGain;
    left = left * std::min(1.0f - p, 1.0f) * gain;
    right = right * std::min(1.0f + p, 1.0f) * gain;
}
} // namespace znt
