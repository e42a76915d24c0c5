// The host's share of each display-rate choice: one "getFrame" per polling period, as the page asks for it.
//
// BM_FrameHostShare/<choice>: the processor has played a held note for a second; before each
// frame, one polling period of its output (1600 samples at 30 frames a second, 3200 at 15)
// waits in the analyser queue. The frame is the page's call taken whole on the message
// thread: the bridge reads the "__juce__invoke" text, "getFrame" takes the display frame
// (spectrum step or queue dropped, cached curves, taps) and its record, and the bridge writes
// the "__juce__complete" text it would send. Only the socket is left out.
//
// Timed in this thread's CPU time (other programs on the machine do not count). Counters:
// core_percent, that time at the choice's frame rate as a percentage of one core;
// reply_bytes, the JSON text sent per frame.
#include "Editor/NativeFunctions.h"
#include "PatchBench.h"
#include "WebView/Bridge.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlockSize = 512;
constexpr double kWarmUpSeconds = 1.0;
constexpr double kPercent = 100.0;
constexpr int kNote = 48;
constexpr juce::uint8 kVelocity = 100;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

void BM_FrameHostShare(benchmark::State& state)
{
    const auto& choice = znt::kDisplayRateChoices.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(std::string(choice.name));
    const double rateHz = znt::bench::kSampleRate;
    const int periodSamples = static_cast<int>(std::lround(rateHz / choice.framesPerSecond));

    juce::ScopedJuceInitialiser_GUI juceInit;
    znt::RudoroVizazProcessor processor;
    processor.setRateAndBufferSizeDetails(rateHz, kBlockSize);
    processor.prepareToPlay(rateHz, kBlockSize);
    processor.session().settings().setDisplayRate(choice.choice);

    // A second of the held note, polled as the page polls; then one period of what the
    // audio thread queues, replayed before every frame.
    juce::AudioBuffer<float> buffer(2, kBlockSize);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, kNote, kVelocity), 0);
    auto& queue = processor.engine.display.analyser;
    const int warmUpBlocks = static_cast<int>(kWarmUpSeconds * rateHz / kBlockSize);
    for (int block = 0; block < warmUpBlocks; ++block)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        midi.clear();
        if (queue.numReady() >= periodSamples)
            processor.nextDisplayFrame();
    }
    processor.nextDisplayFrame();
    std::vector<float> period;
    while (static_cast<int>(period.size()) < periodSamples)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        queue.drain(queue.size(), [&period](float sample) { period.push_back(sample); });
    }
    period.resize(static_cast<size_t>(periodSamples));

    auto context = std::make_shared<znt::NativeContext>(znt::nativeContextFor(processor));
    znt::web::Bridge bridge{znt::addNativeFunctions(znt::web::Options(), context)};
    size_t replyBytes = 0;
    bridge.setOutput([&replyBytes](std::string frame) { replyBytes = frame.size(); });
    const juce::String call =
        R"({"eventId":"__juce__invoke","payload":{"name":"getFrame","params":[],"resultId":1}})";

    double total = 0.0;
    for (auto _ : state)
    {
        for (const float sample : period)
            queue.push(sample);
        replyBytes = 0;
        const double start = threadCpuSeconds();
        bridge.handleFrame(call);
        const double seconds = threadCpuSeconds() - start;
        if (replyBytes == 0)
        {
            state.SkipWithError("the frame was not sent");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }

    const double perFrame = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["core_percent"] = perFrame * choice.framesPerSecond * kPercent;
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
    processor.releaseResources();
}
} // namespace

BENCHMARK(BM_FrameHostShare)
    ->DenseRange(0, znt::DisplayRate::Count - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
