// processBlock of the whole processor, measured as a real-time factor: seconds of
// audio rendered per second of CPU time (higher is better; 1 means exactly real time).
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
constexpr double kSampleRate = 48000.0;

void setParameter(RudoroVizazProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The default patch with one note held, so the voice and both filter slots are busy.
void runPatch(benchmark::State& state, void (*configure)(RudoroVizazProcessor&))
{
    const int blockSize = static_cast<int>(state.range(0));
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<RudoroVizazProcessor>();
    configure(*processor);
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
    // Seconds of audio per second of CPU time.
    state.counters["realtime_x"] = benchmark::Counter(samples / kSampleRate, benchmark::Counter::kIsRate);
}

void BM_ProcessBlockDefaultPatch(benchmark::State& state)
{
    runPatch(state, [](RudoroVizazProcessor&) {});
}

void BM_ProcessBlockBothSlotsActive(benchmark::State& state)
{
    runPatch(state,
             [](RudoroVizazProcessor& p)
             {
                 setParameter(p, "f2_type", 10.0f); // Highpass 24dB after the ladder
                 setParameter(p, "routing", 2.0f);  // Parallel
             });
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaultPatch)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBlockBothSlotsActive)->Arg(512)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
