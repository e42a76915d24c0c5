// The data the editor polls for its display: the filter response curves, the output
// spectrum and the frame record that carries them with the meters. Message thread only;
// the audio thread's share (meters, step, LFO values, analyser queue) is in
// PluginProcessor.cpp.
#include "PluginProcessor.h"

#include "NativeFunctions.h" // arrayOf: the page's rule for values that are not finite

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLowestDisplayHz = 20.0f;
constexpr float kDisplayDecades = 1000.0f;                             // 20 Hz to 20 kHz
constexpr int kFirstUsableBin = 1;                                     // bin 0 (DC) is never read
constexpr int kLastUsableBin = RudoroVizazProcessor::kFftSize / 2 - 2; // k + 1 stays below Nyquist
constexpr float kImpulseHeight = 0.01f; // small enough to keep saturating types near linear
constexpr float kSpectrumScale = 1.0f / 1024.0f;
constexpr float kSpectrumFallPerEmptyCallDb = 1.5f;
constexpr float kSpectrumFallFraction = 0.25f;
constexpr float kUnsaturatedDrive = 1.0f;

// Linear interpolation of the magnitude at fractional bin x between bins k and k + 1,
// k = trunc(x) limited to 1..2046. Below bin 1 the line through bins 1 and 2 is extended.
float magnitudeAt(const float* magnitudes, float x) noexcept
{
    const int k = std::clamp(static_cast<int>(x), kFirstUsableBin, kLastUsableBin);
    const float a = magnitudes[k];
    const float b = magnitudes[k + 1];
    return a + (b - a) * (x - static_cast<float>(k));
}

float toDb(float magnitude, float floorDb) noexcept
{
    if (!(magnitude > 0.0f))
        return floorDb;
    return std::max(20.0f * std::log10(magnitude), floorDb);
}

double finiteOr(float value, float fallback) noexcept
{
    return static_cast<double>(std::isfinite(value) ? value : fallback);
}
} // namespace

float RudoroVizazProcessor::displayBinPosition(int point, double sampleRate) noexcept
{
    const float f = kLowestDisplayHz * std::pow(kDisplayDecades, static_cast<float>(point) /
                                                                     static_cast<float>(kDisplayPoints - 1));
    const float binHz = static_cast<float>(sampleRate / kFftSize);
    return f / binHz;
}

void RudoroVizazProcessor::readFilterCurve(int slot, std::vector<float>& out)
{
    if (slot < 0 || slot > 1)
    {
        out.clear();
        return;
    }
    const auto s = static_cast<size_t>(slot);
    const auto& p = params.filter[s];
    const int type = std::clamp(static_cast<int>(p.type->load()), 0, static_cast<int>(znt::FilterType::Last));
    const float cutoffHz = p.cutoff->load();
    const float resonance = p.reso->load();
    const float mix = p.mix->load();
    const float levelGain = std::pow(10.0f, p.level->load() / 20.0f);
    const double sampleRate = engine.sampleRate;

    // Compared as text: two settings that print alike share a curve.
    const juce::String key = juce::String(type) + "|" + juce::String(cutoffHz) + "|" +
                             juce::String(resonance) + "|" + juce::String(mix) + "|" +
                             juce::String(levelGain) + "|" + juce::String(sampleRate);
    auto& cached = curve[s];
    if (key != curveKey[s] || cached.empty())
    {
        curveKey[s] = key;

        // Denormals flushed as on the audio thread: a decaying response would otherwise
        // spend most of its samples in slow subnormal arithmetic.
        const juce::ScopedNoDenormals noDenormals;

        // A private channel: the audio thread's channels and smoothers are never touched.
        znt::FilterChannel channel;
        channel.prepare(sampleRate);

        // Impulse response to an impulse of height 0.01, dry/wet mixed as the audio path
        // mixes it, scaled back to unit height: h = ((y - x)·mix + x)·level / 0.01.
        float* h = fftWork.data();
        std::fill(fftWork.begin(), fftWork.end(), 0.0f);
        const float y0 = channel.process(kImpulseHeight, type, cutoffHz, resonance, kUnsaturatedDrive);
        h[0] = ((y0 - kImpulseHeight) * mix + kImpulseHeight) * levelGain / kImpulseHeight;
        for (int n = 1; n < kFftSize; ++n)
            h[n] = channel.process(0.0f, type, cutoffHz, resonance, kUnsaturatedDrive) * mix * levelGain /
                   kImpulseHeight;

        fft.performFrequencyOnlyForwardTransform(h, false);

        cached.resize(static_cast<size_t>(kDisplayPoints));
        for (int j = 0; j < kDisplayPoints; ++j)
            cached[static_cast<size_t>(j)] =
                toDb(magnitudeAt(h, displayBinPosition(j, sampleRate)), kCurveFloorDb);
    }
    if (&out != &cached)
        out = cached;
}

const RudoroVizazProcessor::DisplayCurve& RudoroVizazProcessor::advanceSpectrum()
{
    auto& ring = engine.display.analyser;
    if (ring.numReady() == 0)
    {
        // Nothing played since the last call: let the display sink.
        for (auto& v : spectrumDb)
            v = std::max(v - kSpectrumFallPerEmptyCallDb, kSpectrumFloorDb);
        return spectrumDb;
    }

    const juce::ScopedNoDenormals noDenormals; // a fading tail must not slow the transform

    constexpr int ringMask = kFftSize - 1;
    ring.drain(ring.size(),
               [this](float sample)
               {
                   history[static_cast<size_t>(historyWrite)] = sample;
                   historyWrite = (historyWrite + 1) & ringMask;
               });

    // Oldest sample first: the ring from historyWrite to its end, then from 0.
    float* work = fftWork.data();
    const auto split = history.begin() + historyWrite;
    std::copy(split, history.end(), work);
    std::copy(history.begin(), split, work + (history.end() - split));
    std::fill(fftWork.begin() + kFftSize, fftWork.end(), 0.0f);
    window.multiplyWithWindowingTable(work, static_cast<size_t>(kFftSize));
    fft.performFrequencyOnlyForwardTransform(work, false);

    // A full-scale sine through the normalised window peaks at 2048, so 1/1024 shows a
    // sine of amplitude A at 20·log10(2A) dB.
    for (int i = 0; i < kDisplayPoints; ++i)
    {
        const float m = magnitudeAt(work, displayBinPosition(i, engine.sampleRate)) * kSpectrumScale;
        const float level = toDb(m, kSpectrumFloorDb);
        float& v = spectrumDb[static_cast<size_t>(i)];
        if (level > v)
            v = level; // rises show at once
        else
            v += (level - v) * kSpectrumFallFraction;
    }

    return spectrumDb;
}

juce::var RudoroVizazProcessor::buildFrame()
{
    const auto& spectrum = advanceSpectrum();
    std::vector<float> curve1, curve2;
    readFilterCurve(0, curve1);
    readFilterCurve(1, curve2);

    auto* frame = new juce::DynamicObject();
    const auto& taps = engine.display;
    frame->setProperty("input", finiteOr(taps.inputLevelDb.load(), kMeterFloorDb));
    frame->setProperty("output", finiteOr(taps.outputLevelDb.load(), kMeterFloorDb));
    frame->setProperty("step", taps.step.load(std::memory_order_relaxed));
    frame->setProperty("lfo1", finiteOr(taps.lfo1.load(std::memory_order_relaxed), 0.0f));
    frame->setProperty("lfo2", finiteOr(taps.lfo2.load(std::memory_order_relaxed), 0.0f));
    frame->setProperty("spectrum", znt::arrayOf(spectrum));
    frame->setProperty("curve1", znt::arrayOf(curve1));
    frame->setProperty("curve2", znt::arrayOf(curve2));
    return juce::var(frame);
}
