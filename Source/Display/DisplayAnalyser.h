// The display analysis (spectrum, filter response curves) and the plain frame record it returns.
#pragma once

#include "Engine/Engine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace znt
{
inline constexpr int kDisplayPoints = 240; // log-spaced, 20 Hz to 20 kHz
using DisplayCurve = std::array<float, kDisplayPoints>;
inline constexpr int kNumCurveSlots = 2;

// What a filter slot's response curve depends on, as its parameters hold them.
struct CurveSettings
{
    int type = 0; // a FilterType; anything outside the table is limited to it
    float cutoffHz = 1000.0f;
    float resonance = 0.0f;
    float mix = 1.0f;
    float levelDb = 0.0f;
    int oversampling = 1; // the filter runs at this many times the host's rate (1, 2 or 4)
};

// One display frame, as read: the meters and LFO values exactly as the taps hold them
// (not necessarily finite), the spectrum and both slots' curves in dB. Without a spectrum
// (hasSpectrum false) the spectrum's values mean nothing and are not sent.
struct DisplayFrame
{
    float inputDb = DisplayTaps::kMeterFloorDb;
    float outputDb = DisplayTaps::kMeterFloorDb;
    int step = 0;
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    bool hasSpectrum = true;
    DisplayCurve spectrum{};
    std::array<DisplayCurve, kNumCurveSlots> curves{};
};

class DisplayAnalyser
{
public:
    static constexpr int kFftOrder = 12;
    static constexpr int kFftSize = 1 << kFftOrder; // 4096 points
    static constexpr float kSpectrumFloorDb = -120.0f;
    static constexpr float kCurveFloorDb = -100.0f;

    // Fractional FFT bin of display point `point` (0..239) at `sampleRate`, for a
    // 4096-point transform: f = 20·1000^(point/239) Hz over a bin width of rate/4096.
    static float binPosition(int point, double sampleRate) noexcept;

    // Moves every sample waiting in `ring` into the history ring and updates spectrumDb
    // from the newest 4096 samples: a rise is taken at once, a fall a quarter of the way
    // per call; with nothing waiting every point falls 1.5 dB, down to -120 dB.
    const DisplayCurve& advanceSpectrum(AnalyserRing& ring, double sampleRate);

    // The 240-point magnitude response in dB of filter slot `slot` (0 or 1) with
    // `settings`, measured from a fresh filter channel at `sampleRate` times the settings'
    // oversampling, as the filter runs (no modulation, drive 1; the transform grows with
    // the rate, so the bins stay as fine). Cached per slot until the settings or the rate
    // print differently.
    const DisplayCurve& filterCurve(int slot, const CurveSettings& settings, double sampleRate);

    // Drops every sample waiting in `ring` unread and forgets the spectrum: the history ring
    // zeroed, every point at -120 dB. The next advanceSpectrum starts as a fresh analyser's.
    void discardSpectrum(AnalyserRing& ring) noexcept;

    // Drops both cached curves: the next read measures again.
    void forgetCurves();

    // Whether a frame carries a spectrum.
    enum class Spectrum
    {
        analysed,  // advanceSpectrum
        discarded, // discardSpectrum: no transform, and a frame without a spectrum
    };

    // Advances (or discards) the spectrum, reads both curves, then the meters, step and LFO
    // values.
    DisplayFrame nextFrame(DisplayTaps& taps, const std::array<CurveSettings, kNumCurveSlots>& slots,
                           double sampleRate, Spectrum spectrum = Spectrum::analysed);

    // The analysis state, open to checks.
    juce::dsp::FFT fft{kFftOrder};
    // Hann over 4096 points, scaled so that the table sums to 4096.
    juce::dsp::WindowingFunction<float> window{static_cast<size_t>(kFftSize),
                                               juce::dsp::WindowingFunction<float>::hann, true};
    std::vector<float> history = std::vector<float>(static_cast<size_t>(kFftSize), 0.0f);
    int historyWrite = 0; // next write index of the history ring
    DisplayCurve spectrumDb = filledCurve(kSpectrumFloorDb);
    // Per slot: the settings text the cached curve was measured from (empty: none yet),
    // and the curve.
    std::array<juce::String, kNumCurveSlots> curveKeys;
    std::array<DisplayCurve, kNumCurveSlots> curves{};

private:
    static DisplayCurve filledCurve(float value) noexcept
    {
        DisplayCurve c{};
        c.fill(value);
        return c;
    }

    // Transform input and output of 2·4096 floats, shared by the spectrum and the curves.
    std::vector<float> fftWork = std::vector<float>(static_cast<size_t>(2 * kFftSize), 0.0f);
    // The curves' transforms at an oversampled filter's rate (4096 times the factor points),
    // made when first needed, and their work buffer.
    std::array<std::unique_ptr<juce::dsp::FFT>, 3> oversampledFfts; // factors 2, 4, 8
    std::vector<float> oversampledWork;
};
} // namespace znt
