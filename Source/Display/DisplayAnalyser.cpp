// The display analysis: the spectrum of the analyser ring, the filter response curves and the frame record.
#include "Display/DisplayAnalyser.h"

#include "DSP/Decibels.h"
#include "DSP/FilterChannel.h"

#include <algorithm>
#include <cmath>

namespace znt
{
namespace
{
constexpr float kLowestDisplayHz = 20.0f;
constexpr float kDisplayDecades = 1000.0f;                        // 20 Hz to 20 kHz
constexpr int kFirstUsableBin = 1;                                // bin 0 (DC) is never read
constexpr int kLastUsableBin = DisplayAnalyser::kFftSize / 2 - 2; // k + 1 stays below Nyquist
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
    return std::max(gainToDb(magnitude), floorDb);
}
} // namespace

float DisplayAnalyser::binPosition(int point, double sampleRate) noexcept
{
    const float f = kLowestDisplayHz * std::pow(kDisplayDecades, static_cast<float>(point) /
                                                                     static_cast<float>(kDisplayPoints - 1));
    const float binHz = static_cast<float>(sampleRate / kFftSize);
    return f / binHz;
}

const DisplayCurve& DisplayAnalyser::filterCurve(int slot, const CurveSettings& settings, double sampleRate)
{
    jassert(slot >= 0 && slot < kNumCurveSlots);
    const auto s = static_cast<size_t>(std::clamp(slot, 0, kNumCurveSlots - 1));
    const int type = std::clamp(settings.type, 0, static_cast<int>(FilterType::Last));
    const float cutoffHz = settings.cutoffHz;
    const float resonance = settings.resonance;
    const float mix = settings.mix;
    const float levelGain = dbToGain(settings.levelDb);
    // A power of two up to 8; anything else measures at the host's rate.
    int factorOrder = 0;
    while (factorOrder < static_cast<int>(oversampledFfts.size()) &&
           (2 << factorOrder) <= settings.oversampling)
        ++factorOrder;
    const int factor = 1 << factorOrder;

    // Compared as text: two settings that print alike share a curve.
    const juce::String key = juce::String(type) + "|" + juce::String(cutoffHz) + "|" +
                             juce::String(resonance) + "|" + juce::String(mix) + "|" +
                             juce::String(levelGain) + "|" + juce::String(sampleRate) + "|" +
                             juce::String(factor);
    auto& cached = curves[s];
    if (key == curveKeys[s])
        return cached;
    curveKeys[s] = key;

    // Denormals flushed as on the audio thread: a decaying response would otherwise
    // spend most of its samples in slow subnormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    // A private channel: the audio thread's channels and smoothers are never touched.
    FilterChannel channel;
    channel.prepare(sampleRate * factor);

    // At factor times the rate over factor times the points, bin k is the same frequency as
    // at the host's rate: binPosition() holds for both.
    const int size = kFftSize * factor;
    juce::dsp::FFT* transform = &fft;
    std::vector<float>* work = &fftWork;
    if (factor > 1)
    {
        auto& made = oversampledFfts[static_cast<size_t>(factorOrder - 1)];
        if (made == nullptr)
            made = std::make_unique<juce::dsp::FFT>(kFftOrder + factorOrder);
        transform = made.get();
        oversampledWork.resize(static_cast<size_t>(2 * size));
        work = &oversampledWork;
    }

    // Impulse response to an impulse of height 0.01, dry/wet mixed as the audio path
    // mixes it, scaled back to unit height: h = ((y - x)·mix + x)·level / 0.01.
    float* h = work->data();
    std::fill(work->begin(), work->end(), 0.0f);
    const float y0 = channel.process(kImpulseHeight, type, cutoffHz, resonance, kUnsaturatedDrive);
    h[0] = ((y0 - kImpulseHeight) * mix + kImpulseHeight) * levelGain / kImpulseHeight;
    for (int n = 1; n < size; ++n)
        h[n] = channel.process(0.0f, type, cutoffHz, resonance, kUnsaturatedDrive) * mix * levelGain /
               kImpulseHeight;

    transform->performFrequencyOnlyForwardTransform(h, false);

    for (int j = 0; j < kDisplayPoints; ++j)
        cached[static_cast<size_t>(j)] = toDb(magnitudeAt(h, binPosition(j, sampleRate)), kCurveFloorDb);
    return cached;
}

void DisplayAnalyser::discardSpectrum(AnalyserRing& ring) noexcept
{
    ring.clear();
    std::fill(history.begin(), history.end(), 0.0f);
    historyWrite = 0;
    spectrumDb.fill(kSpectrumFloorDb);
}

void DisplayAnalyser::forgetCurves()
{
    for (auto& key : curveKeys)
        key = {};
}

const DisplayCurve& DisplayAnalyser::advanceSpectrum(AnalyserRing& ring, double sampleRate)
{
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
        const float m = magnitudeAt(work, binPosition(i, sampleRate)) * kSpectrumScale;
        const float level = toDb(m, kSpectrumFloorDb);
        float& v = spectrumDb[static_cast<size_t>(i)];
        if (level > v)
            v = level; // rises show at once
        else
            v += (level - v) * kSpectrumFallFraction;
    }

    return spectrumDb;
}

DisplayFrame DisplayAnalyser::nextFrame(DisplayTaps& taps,
                                        const std::array<CurveSettings, kNumCurveSlots>& slots,
                                        double sampleRate, Spectrum spectrum)
{
    DisplayFrame frame;
    if (spectrum == Spectrum::analysed)
        frame.spectrum = advanceSpectrum(taps.analyser, sampleRate);
    else
    {
        discardSpectrum(taps.analyser);
        frame.hasSpectrum = false;
        frame.spectrum = spectrumDb;
    }
    for (size_t s = 0; s < frame.curves.size(); ++s)
        frame.curves[s] = filterCurve(static_cast<int>(s), slots[s], sampleRate);
    frame.inputDb = taps.inputLevelDb.load();
    frame.outputDb = taps.outputLevelDb.load();
    frame.step = taps.step.load(std::memory_order_relaxed);
    frame.lfo1 = taps.lfo1.load(std::memory_order_relaxed);
    frame.lfo2 = taps.lfo2.load(std::memory_order_relaxed);
    return frame;
}
} // namespace znt
