// The shared driver of the processor benchmarks: a parameter setter and the timed block loop.
#pragma once

// Runs processBlock on a configured patch and reports a real-time factor: seconds of
// audio rendered per second of CPU time (counter "realtime_x"; 1 means exactly real time).
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace znt::bench
{
constexpr double kSampleRate = 48000.0;

// Sets a parameter from a value in its own units (Hz, dB, choice index, 0/1).
inline void set(znt::RudoroVizazProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A choice parameter by its index, named by a table's enumerator.
template <typename Enum>
requires std::is_enum_v<Enum>
inline void set(znt::RudoroVizazProcessor& processor, const char* id, Enum index)
{
    set(processor, id, static_cast<float>(static_cast<int>(index)));
}

// state.range(0) is the block size; `quality` a Quality index (Engine/Quality.h). One note is
// held from the start, so the voice and everything that follows it are busy.
inline void run(benchmark::State& state, const std::function<void(znt::RudoroVizazProcessor&)>& configure,
                int quality = 0)
{
    const int blockSize = static_cast<int>(state.range(0));
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<znt::RudoroVizazProcessor>();
    configure(*processor);
    processor->setQuality(quality);
    processor->setRateAndBufferSizeDetails(kSampleRate, blockSize);
    processor->prepareToPlay(kSampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)), 0);
    processor->processBlock(buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["realtime_x"] = benchmark::Counter(samples / kSampleRate, benchmark::Counter::kIsRate);
}
} // namespace znt::bench
