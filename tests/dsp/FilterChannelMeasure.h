// What the filter channel tests share: a freshly prepared channel, a run of samples through
// one, its whole state flattened, and the analog frequency a prewarped section sees.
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
