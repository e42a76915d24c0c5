// What the filter channel tests share: a freshly prepared channel, its gain at a frequency, a
// run of samples through one, its whole state flattened, and the analog frequency a
// prewarped section sees.
#pragma once

#include "DSP/FilterChannel.h"
#include "DSP/SVF.h"
#include "SignalMeasure.h"

#include <cmath>
#include <complex>
#include <vector>

namespace znt::test
{
inline constexpr double kChannelTestRate = 48000.0;

inline FilterChannel freshChannel(double sampleRate = kChannelTestRate)
{
    FilterChannel channel;
    channel.prepare(sampleRate);
    return channel;
}

// A sine gain settles for a second, long enough for the most resonant sections to decay,
// and is measured over the next half second.
inline constexpr int kSettleSamples = 48000;
inline constexpr int kMeasureSamples = 24000;

// Steady-state gain of a fresh channel of `type` at freqHz and unity drive, for a sine of the
// given amplitude (a small one keeps the soft clippers in their linear region).
inline double gainOf(int type, float cutoffHz, float resonance, double freqHz, double amplitude = 1.0)
{
    FilterChannel channel = freshChannel();
    return sineGain(
        [&](float x)
        {
            const float in = static_cast<float>(amplitude * x);
            return static_cast<float>(channel.process(in, type, cutoffHz, resonance, 1.0f) / amplitude);
        },
        freqHz, kChannelTestRate, kSettleSamples, kMeasureSamples);
}

// `input` through `channel` at unity drive, the channel's state carried on from call to call.
inline std::vector<float> runThrough(FilterChannel& channel, const std::vector<float>& input, int type,
                                     float cutoffHz, float resonance)
{
    std::vector<float> out;
    out.reserve(input.size());
    for (const float x : input)
        out.push_back(channel.process(x, type, cutoffHz, resonance, 1.0f));
    return out;
}

// Every state member of a channel, flattened, for bit-exact comparison of whole states.
inline std::vector<float> stateOf(const FilterChannel& channel)
{
    std::vector<float> state;
    for (const SVF& s : channel.svf)
    {
        state.push_back(s.ic1eq);
        state.push_back(s.ic2eq);
    }
    state.insert(state.end(), channel.stage.begin(), channel.stage.end());
    state.insert(state.end(), channel.ladder.begin(), channel.ladder.end());
    state.insert(state.end(), channel.comb.buffer.begin(), channel.comb.buffer.end());
    state.push_back(static_cast<float>(channel.comb.mask));
    state.push_back(static_cast<float>(channel.comb.writePos));
    state.push_back(channel.combDamp);
    state.push_back(channel.phaserFeedback);
    state.push_back(channel.carrierPhase);
    state.push_back(channel.holdPhase);
    state.push_back(channel.heldSample);
    return state;
}

// The analog frequency s = j·Ω of freqHz for a section whose prewarped cutoff is cutoffHz.
inline std::complex<double> analogS(double freqHz, double cutoffHz, double sampleRate = kChannelTestRate)
{
    const double pi = kTwoPi / 2.0;
    return {0.0, std::tan(pi * freqHz / sampleRate) / std::tan(pi * cutoffHz / sampleRate)};
}
} // namespace znt::test
