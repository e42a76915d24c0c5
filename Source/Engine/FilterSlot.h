// One filter slot on both channels: its smoothed settings, the cutoff path from octaves to
// the channel's coefficient, the dry/wet mix, level and balance pan.
#pragma once

#include "../DSP/AntiAliasedCurves.h"
#include "../DSP/Decibels.h"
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
// A slot's settings as the parameters hold them. Every member starts at zero, as the block
// values' do: the parameters' defaults are defaultBlockValues() (Params/ParamTable.h).
struct FilterSlotSettings
{
    int type{}; // a FilterType index; 0 bypasses
    float cutoffHz{};
    float resonance{}; // 0 to 1
    float driveDb{};
    float mix{}; // 0 to 1
    float levelDb{};
    float pan{}; // -1 to 1
    float fm{};  // -1 to 1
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

    // Samples per pass through the slot's scratch buffers; longer runs go in pieces.
    static constexpr int kMaxRun = 64;

    // A run of samples through the slot: each sample's modulation offsets and raw
    // oscillator, and the audio, filtered in place.
    struct Run
    {
        const ModOffsets* mods;
        const float* osc;
        float* left;
        float* right;
        int numSamples;
    };

    std::array<FilterChannel, 2> channels; // left, right
    int type = 0;                          // fixed per block
    // The type's kernels, picked when the type is set (once per block): both channels, or one.
    PairKernel pairKernel = pairKernelFor(0);
    FilterChannel::Kernel kernel = FilterChannel::kernelFor(0);
    LinearSmoother cutoffOctaves, resonance, driveDb, mix, levelGain, pan, fm;
    Values values{};     // this sample's smoothed values
    bool ramping = true; // some smoother is on its way: step them all each sample

    void prepare(double sampleRate);
    // Clears both channels' state and the input caches, allocating nothing.
    void reset() noexcept
    {
        for (auto& channel : channels)
            channel.reset();
        cache = {};
        for (auto& curve : driveCurves)
            curve.reset();
        driveWasLinear = {true, true};
    }

    // On, the slot drives the kernel's input itself, through the drive's soft clipper's
    // antiderivative (set on slots that run oversampled), and hands the kernel a drive of 1;
    // the dry share of the mix stays the undriven input. Off, the kernel drives, as always.
    bool antiAliasedDrive = false;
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

    // Steps every smoother once; the runs call it once per sample.
    void advance() noexcept
    {
        if (!ramping)
            return;
        values = {cutoffOctaves.next(), resonance.next(), driveDb.next(), mix.next(),
                  levelGain.next(),     pan.next(),       fm.next()};
    }

    // Both channels (L, R) with their lanes of slot `slot`'s destinations, then level and
    // balance pan: unity on both sides at the centre, the far side silent at full pan.
    void processPair(int slot, const Run& run) noexcept;

    // The parallel routing: slot 1 (`one`) on `runOne` and slot 2 (`two`) on `runTwo`, the
    // same as processPair on each. The two slots' filters take turns every kParallelTurn
    // samples, so the processor overlaps their chains, as it cannot when one runs after
    // the other.
    static void processParallel(FilterSlot& one, FilterSlot& two, const Run& runOne,
                                const Run& runTwo) noexcept;
    static constexpr int kParallelTurn = 1;

    // Channel `channel` alone on its own lane of slot `slot`'s destinations (the split
    // routing: filter 1 on the left, filter 2 on the right), then level; pan does not apply.
    // The other side of `run` is left as it is.
    void processSplit(int slot, int channel, const Run& run) noexcept;

    // The lane `lane` (0 left, 1 right) of the slot's destinations as one channel reads them.
    static FilterSlotMod modFor(int slot, int lane, const ModOffsets& m) noexcept;

private:
    void apply(const FilterSlotSettings& s, bool jump) noexcept;
    // The channel's filter arguments: modulated cutoff (octaves to Hz), resonance and drive.
    struct ChannelArgs
    {
        float cutoffHz, resonance, drive;
    };
    ChannelArgs argsFor(int channel, const FilterSlotMod& mod, float osc) noexcept;
    // The dry/wet mix of one channel.
    float mixed(float input, float filtered, float wet) const noexcept
    {
        return input + wet * (filtered - input);
    }
    float wetFor(const FilterSlotMod& mod) const noexcept
    {
        return std::clamp(values.mix + mod.mix, 0.0f, 1.0f);
    }

    // One piece of at most kMaxRun samples.
    void pairPiece(int slot, const Run& run) noexcept;
    // A pair piece in three steps: arguments, wet share and gains; the filter over samples
    // [begin, end); the mix, pan and level.
    void beginPair(int slot, const Run& run) noexcept;
    void filterPair(const Run& run, int begin, int end) noexcept;
    void endPair(const Run& run) noexcept;
    void splitPiece(int slot, int channel, const Run& run) noexcept;
    // Per-sample arguments for `channel`'s filter kernel over one piece.
    [[gnu::always_inline]] void storeArgs(int channel, int i, const FilterSlotMod& mod, float osc) noexcept
    {
        const auto a = argsFor(channel, mod, osc);
        auto& sc = scratch[static_cast<std::size_t>(channel)];
        const auto at = static_cast<std::size_t>(i);
        sc.cutoffHz[at] = a.cutoffHz;
        sc.resonance[at] = a.resonance;
        sc.drive[at] = a.drive;
    }
    // Runs `channel`'s kernel over the piece's stored arguments into its scratch output.
    void runKernel(int channel, const float* input, int numSamples) noexcept;
    // With antiAliasedDrive: samples [begin, end) of `input` through the drive into the
    // channel's drivenInput, as the kernel would drive them (linear at a drive up to
    // FilterChannel::kDriveThreshold), and the kernel's drive set to 1. Returns the driven input.
    const float* driveInput(int channel, const float* input, int begin, int end) noexcept;
    std::array<AntiAliasedCurve, 2> driveCurves{};
    std::array<bool, 2> driveWasLinear{true, true}; // the last sample passed undriven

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

    // One piece's per-sample values for one channel.
    struct Scratch
    {
        std::array<float, kMaxRun> cutoffHz, resonance, drive;     // the kernel's arguments
        std::array<float, kMaxRun> output, limitedHz, coefficient; // and what it gives
        std::array<float, kMaxRun> wet;                            // dry/wet share
        std::array<float, kMaxRun> drivenInput;                    // with antiAliasedDrive
        // The mixed sample is multiplied by firstGain, then by secondGain: pan then level
        // on the pair (the level in the left channel's entry), level then its modulation
        // on a split channel.
        std::array<float, kMaxRun> firstGain, secondGain;
    };
    std::array<Scratch, 2> scratch{};
};

inline FilterSlot::ChannelArgs FilterSlot::argsFor(int channel, const FilterSlotMod& mod, float osc) noexcept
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
        c.drive = d < 0.0f ? 1.0f : dbToGain(std::min(d, kMaxDriveDb));
    }
    return {c.cutoffHz, r, c.drive};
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

} // namespace znt
