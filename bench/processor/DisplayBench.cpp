// The editor's per-frame display work on the message thread: a filter-curve
// recomputation, a cached curve, and one spectrum step over 33 ms of new audio.
#include "PatchBench.h"

#include <vector>

namespace
{
constexpr double kDisplayRate = 44100.0;
constexpr int kFrameSamples = 1470; // 33 ms at 44.1 kHz, one polling period

std::unique_ptr<znt::RudoroVizazProcessor> makeDisplayProcessor()
{
    auto p = std::make_unique<znt::RudoroVizazProcessor>();
    p->setRateAndBufferSizeDetails(kDisplayRate, 512);
    p->prepareToPlay(kDisplayRate, 512);
    return p;
}

// state.range(0) is the filter type. The cache is emptied each time, so every read
// measures a fresh channel, the impulse response, the transform and the 240 points.
void BM_FilterCurveRecompute(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeDisplayProcessor();
    znt::bench::set(*p, "f1_type", static_cast<float>(state.range(0)));
    std::vector<float> curve;
    for (auto _ : state)
    {
        p->displayAnalyser().forgetCurves();
        p->readFilterCurve(0, curve);
        benchmark::DoNotOptimize(curve.data());
    }
}

void BM_FilterCurveCacheHit(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeDisplayProcessor();
    std::vector<float> curve;
    p->readFilterCurve(0, curve);
    for (auto _ : state)
    {
        p->readFilterCurve(0, curve);
        benchmark::DoNotOptimize(curve.data());
    }
}

void BM_SpectrumStep(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeDisplayProcessor();
    juce::Random rng(1);
    std::vector<float> frame(kFrameSamples);
    for (auto& v : frame)
        v = rng.nextFloat() - 0.5f;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (const float v : frame)
            p->engine.display.analyser.push(v);
        state.ResumeTiming();
        benchmark::DoNotOptimize(p->advanceSpectrum().data());
    }
}
} // namespace

// Lowpass 12dB, Moog LP 24dB, Formant A, Phaser 12, Comb+ (the comb buffer is the
// largest allocation).
BENCHMARK(BM_FilterCurveRecompute)->Arg(2)->Arg(21)->Arg(29)->Arg(41)->Arg(42)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterCurveCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumStep)->Unit(benchmark::kMicrosecond);
