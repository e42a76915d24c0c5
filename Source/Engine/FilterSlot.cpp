// The filter slot's settings path (smoothers, octaves to Hz, dB to gain) and its channels.
#include "FilterSlot.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
constexpr float kDbToGain = 0.115129255f; // ln(10) / 20: exp(dB * this) = 10^(dB / 20)

float dbToGain(float db) noexcept
{
    return std::exp(db * kDbToGain);
}
} // namespace

void FilterSlot::prepare(double sampleRate)
{
    for (auto& channel : channels)
        channel.prepare(sampleRate);
    cache = {};
}

void FilterSlot::setRampLength(double sampleRate, double seconds) noexcept
{
    for (auto* s : {&cutoffOctaves, &resonance, &driveDb, &mix, &levelGain, &pan, &fm})
        s->setRampLength(sampleRate, seconds);
}

void FilterSlot::jumpTo(const FilterSlotSettings& s) noexcept
{
    type = s.type;
    cutoffOctaves.setCurrentAndTarget(std::log2(s.cutoffHz));
    resonance.setCurrentAndTarget(s.resonance);
    driveDb.setCurrentAndTarget(s.driveDb);
    mix.setCurrentAndTarget(s.mix);
    levelGain.setCurrentAndTarget(dbToGain(s.levelDb));
    pan.setCurrentAndTarget(s.pan);
    fm.setCurrentAndTarget(s.fm);
}

void FilterSlot::setTargets(const FilterSlotSettings& s) noexcept
{
    type = s.type;
    cutoffOctaves.setTarget(std::log2(s.cutoffHz));
    resonance.setTarget(s.resonance);
    driveDb.setTarget(s.driveDb);
    mix.setTarget(s.mix);
    levelGain.setTarget(dbToGain(s.levelDb));
    pan.setTarget(s.pan);
    fm.setTarget(s.fm);
}

float FilterSlot::processChannel(int channel, const FilterSlotMod& mod, float osc, float input) noexcept
{
    const auto& v = values;
    // Bypass returns its input unchanged, so its cutoff and drive are never needed.
    float y = input;
    if (type != 0)
    {
        // Cutoff in octaves: smoothed cutoff, cutoff modulation, and FM from the raw oscillator.
        const float x = v.cutoffOctaves + kCutoffModOctaves * mod.cutoff + kFmOctaves * (v.fm + mod.fm) * osc;
        const float r = v.resonance + mod.resonance; // the channel clamps it
        const float d = v.driveDb + kDriveModDb * mod.drive;

        // The exponentials are recomputed only when their argument changes: a held
        // cutoff or drive costs nothing, and every value is the one the formula gives.
        auto& c = cache[static_cast<std::size_t>(channel)];
        if (x != c.cutoffOctaves)
        {
            c.cutoffOctaves = x;
            c.cutoffHz = x < kMinCutoffOctaves ? kMinCutoffHz : std::exp2(std::min(x, kMaxCutoffOctaves));
        }
        if (d != c.driveDb)
        {
            c.driveDb = d;
            c.drive = d < 0.0f ? 1.0f : std::pow(10.0f, std::min(d, kMaxDriveDb) / 20.0f);
        }
        y = channels[static_cast<std::size_t>(channel)].process(input, type, c.cutoffHz, r, c.drive);
    }

    const float wet = std::clamp(v.mix + mod.mix, 0.0f, 1.0f);
    return input + wet * (y - input);
}

FilterSlotMod FilterSlot::modFor(int slot, int lane, const ModOffsets& m) noexcept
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

void FilterSlot::processPair(int slot, const ModOffsets& m, float osc, float& left, float& right) noexcept
{
    left = processChannel(0, modFor(slot, 0, m), osc, left);
    right = processChannel(1, modFor(slot, 1, m), osc, right);

    const int base = moddst::slotStride * slot;
    const float p =
        std::clamp(values.pan + m[static_cast<std::size_t>(moddst::f1Pan + base)].left, -1.0f, 1.0f);
    const float gain =
        std::max(m[static_cast<std::size_t>(moddst::f1Level + base)].left + 1.0f, 0.0f) * values.levelGain;
    left = left * std::min(1.0f - p, 1.0f) * gain;
    right = right * std::min(1.0f + p, 1.0f) * gain;
}
} // namespace znt
