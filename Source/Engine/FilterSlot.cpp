// The filter slot's settings path (smoothers, octaves to Hz, dB to gain) and its channels.
#include "FilterSlot.h"

#include <algorithm>
#include <cmath>

namespace znt
{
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

void FilterSlot::apply(const FilterSlotSettings& s, bool jump) noexcept
{
    type = s.type;
    pairKernel = hasPairKernel(type);
    auto set = [jump](LinearSmoother& smoother, float value)
    {
        if (jump)
            smoother.setCurrentAndTarget(value);
        else
            smoother.setTarget(value);
    };
    set(cutoffOctaves, std::log2(s.cutoffHz)); // smoothing is linear in octaves
    set(resonance, s.resonance);
    set(driveDb, s.driveDb);
    set(mix, s.mix);
    set(levelGain, dbToGain(s.levelDb));
    set(pan, s.pan);
    set(fm, s.fm);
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
