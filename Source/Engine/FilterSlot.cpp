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
    pairKernel = hasPairKernel(type);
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
    pairKernel = hasPairKernel(type);
    cutoffOctaves.setTarget(std::log2(s.cutoffHz));
    resonance.setTarget(s.resonance);
    driveDb.setTarget(s.driveDb);
    mix.setTarget(s.mix);
    levelGain.setTarget(dbToGain(s.levelDb));
    pan.setTarget(s.pan);
    fm.setTarget(s.fm);
}

void FilterSlot::filterBothChannels(const FilterSlotMod& modL, const FilterSlotMod& modR, float osc,
                                    float& left, float& right) noexcept
{
    const auto a = argsFor(0, modL, osc, left);
    const auto b = argsFor(1, modR, osc, right);
    float yL = 0.0f, yR = 0.0f;
    processFilterPair(channels[0], channels[1], type, a, b, yL, yR);
    left = mixed(left, yL, modL);
    right = mixed(right, yR, modR);
}
} // namespace znt
