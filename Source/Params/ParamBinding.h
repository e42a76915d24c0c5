// The processor's hold on its parameter values: one raw value per record of the parameter
// table, read once per block into the engine's block values.
#pragma once

#include "Params/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace znt
{
class ParamBinding
{
public:
    // Finds every record's parameter in `state`, in table order. Call once, before the
    // first read; `state` must outlive this object.
    void bind(juce::AudioProcessorValueTreeState& state);

    // Every parameter's current value applied by its record, as the engine reads it for a
    // block. Lock-free and allocation-free: one relaxed load per parameter.
    BlockValues read() const noexcept;

private:
    std::array<std::atomic<float>*, kParams.size()> values{};
};
} // namespace znt
