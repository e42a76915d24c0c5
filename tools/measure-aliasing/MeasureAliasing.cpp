// rudoroviz-measure-aliasing: how far the saturator's curves and the driven filter types
// fold harmonics back below half the sample rate, measured on the engine itself, at each
// sound quality.
//
//   rudoroviz-measure-aliasing [--spectrum CASE TONE_HZ QUALITY FILE.csv]
//
// Each case plays a sine at -6 dBFS through the engine in "Effect" mode (oscillator silent,
// no effect, master mix 1) at 48 kHz: one saturator curve at +24 dB drive with the filters
// bypassed, or one driven filter type in slot 1 at full drive and resonance 0.5 with the
// saturator bypassed (cutoff 1.25 times the tone, so the tone is inside the band it shapes).
// After one second of settling, 65536 samples are windowed (4-term Blackman-Harris) and
// transformed. The alias level is the largest component between 20 Hz and 20 kHz that is not
// the fundamental or one of its harmonics, in dB relative to the fundamental. The table also
// gives the in-band harmonics, which an anti-aliased mode must keep.
//
// Output: one tab-separated line per case and tone: the alias level at each quality, how far
// each other quality is below Standard, and the largest difference of an in-band harmonic from
// Standard's. --spectrum writes one case's magnitude spectrum at one quality ("standard",
// "high": the command line's keys) as Hz,dB relative to the fundamental, for a plot.
#include "DSP/FilterTypes.h"
#include "DSP/Saturator.h"
#include "Engine/Engine.h"
#include "Engine/Quality.h"
#include "Params/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace znt;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSettleSamples = 48000;
constexpr int kFftSize = 65536;
constexpr float kToneAmplitude = 0.5f; // -6 dBFS
constexpr float kCurveDriveDb = 24.0f;
constexpr float kFilterResonance = 0.5f;
constexpr float kCutoffOverTone = 1.25f;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
// Bins either side of a harmonic that belong to it: the window's main lobe is 4 bins wide
// each side; two more for the leakage skirt.
constexpr int kHarmonicHalfWidthBins = 6;
constexpr double kTonesHz[] = {5000.0, 9300.0};
constexpr double kPi = 3.14159265358979323846;
// Harmonics quieter than this (relative to the fundamental) are left out of the comparison of
// harmonics between qualities: they are rounding noise, not part of the sound.
constexpr double kAudibleHarmonicDb = -90.0;

struct Case
{
    std::string name;
    int distType;   // a DistortionType; Bypass for the filter cases
    int filterType; // a FilterType; Bypass for the curve cases
};

std::vector<Case> cases()
{
    std::vector<Case> list;
    for (const auto& curve : kDistortionTypes)
        if (curve.type != DistortionType::Bypass)
            list.push_back({std::string(curve.name), curve.type, FilterType::Bypass});
    for (const int type : {int(FilterType::MoogLp24dB), int(FilterType::DiodeLp18dB),
                           int(FilterType::DriveLp12dB), int(FilterType::SaturatedBandpass)})
        list.push_back(
            {std::string(kFilterTypes[static_cast<std::size_t>(type)].name), DistortionType::Bypass, type});
    return list;
}

BlockValues valuesFor(const Case& c, double toneHz)
{
    auto v = defaultBlockValues(true);
    v.mode = Mode::Effect;
    v.oscLevel = 0.0f;
    v.fxType = 0;
    v.mix = 1.0f;
    v.inGainDb = 0.0f;
    v.outGainDb = 0.0f;
    v.routing = Routing::Serial12;
    for (auto& slot : v.filter)
        slot.type = FilterType::Bypass;
    v.distType = c.distType;
    v.distDriveDb = kCurveDriveDb;
    v.distMix = 1.0f;
    v.distPosition = DistortionPosition::PreFilter;
    if (c.filterType != FilterType::Bypass)
    {
        auto& slot = v.filter[0];
        slot.type = c.filterType;
        slot.cutoffHz = static_cast<float>(kCutoffOverTone * toneHz);
        slot.resonance = kFilterResonance;
        slot.driveDb = param("f1_drive").range.end;
        slot.mix = 1.0f;
        slot.levelDb = 0.0f;
        slot.pan = 0.0f;
    }
    for (auto& source : v.modSource)
        source = 0;
    return v;
}

// The engine's left output for the tone at a quality, after settling: kFftSize samples.
std::vector<double> render(const Case& c, double toneHz, int quality)
{
    const auto values = valuesFor(c, toneHz);
    Engine engine;
    engine.setQuality(quality);
    engine.prepare(kSampleRate, values);
    engine.seedRandomGenerators(1);
    const int total = kSettleSamples + kFftSize;
    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    std::vector<double> kept;
    kept.reserve(kFftSize);
    struct NoEvent
    {
        int samplePosition;
        const unsigned char* data;
        int numBytes;
    };
    const std::vector<NoEvent> none;
    const double step = 2.0 * kPi * toneHz / kSampleRate;
    for (int start = 0; start < total; start += kBlock)
    {
        const int n = std::min(kBlock, total - start);
        for (int i = 0; i < n; ++i)
            in[static_cast<std::size_t>(i)] =
                kToneAmplitude * static_cast<float>(std::sin(step * static_cast<double>(start + i)));
        AudioIo io;
        io.inLeft = in.data();
        io.inRight = in.data();
        io.outLeft = outL.data();
        io.outRight = outR.data();
        io.numSamples = n;
        engine.process(values, HostPosition{}, io, none);
        for (int i = 0; i < n; ++i)
            if (start + i >= kSettleSamples)
                kept.push_back(outL[static_cast<std::size_t>(i)]);
    }
    return kept;
}

void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * kPi / static_cast<double>(length);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= unit;
            }
        }
    }
}

// Magnitude spectrum (bins 0 .. N/2) of the Blackman-Harris-windowed signal.
std::vector<double> spectrum(const std::vector<double>& x)
{
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    std::vector<std::complex<double>> buffer(x.size());
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double p = 2.0 * kPi * static_cast<double>(i) / n;
        const double w = a0 - a1 * std::cos(p) + a2 * std::cos(2.0 * p) - a3 * std::cos(3.0 * p);
        buffer[i] = x[i] * w;
    }
    fft(buffer);
    std::vector<double> magnitude(x.size() / 2 + 1);
    for (std::size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = std::abs(buffer[i]);
    return magnitude;
}

double binOf(double hz)
{
    return hz * kFftSize / kSampleRate;
}

// The largest magnitude within the harmonic's lobe.
double peakNear(const std::vector<double>& magnitude, double hz)
{
    const int centre = static_cast<int>(std::lround(binOf(hz)));
    double peak = 0.0;
    for (int b = centre - kHarmonicHalfWidthBins; b <= centre + kHarmonicHalfWidthBins; ++b)
        if (b >= 0 && b < static_cast<int>(magnitude.size()))
            peak = std::max(peak, magnitude[static_cast<std::size_t>(b)]);
    return peak;
}

struct Measure
{
    double aliasDb;                  // largest non-harmonic component, relative to the fundamental
    double aliasHz;                  // where it is
    std::vector<double> harmonicsDb; // in-band harmonics 2, 3, ... relative to the fundamental
};

Measure measure(const std::vector<double>& magnitude, double toneHz)
{
    const double fundamental = std::max(peakNear(magnitude, toneHz), 1e-300);
    Measure m{-400.0, 0.0, {}};
    for (std::size_t b = 0; b < magnitude.size(); ++b)
    {
        const double hz = static_cast<double>(b) * kSampleRate / kFftSize;
        if (hz < kLowestHz || hz > kHighestHz)
            continue;
        const double harmonic = std::round(hz / toneHz);
        if (harmonic >= 1.0 && std::abs(binOf(hz) - binOf(harmonic * toneHz)) <= kHarmonicHalfWidthBins)
            continue;
        const double db = 20.0 * std::log10(std::max(magnitude[b], 1e-300) / fundamental);
        if (db > m.aliasDb)
        {
            m.aliasDb = db;
            m.aliasHz = hz;
        }
    }
    for (int k = 2; k * toneHz <= kHighestHz; ++k)
        m.harmonicsDb.push_back(20.0 *
                                std::log10(std::max(peakNear(magnitude, k * toneHz), 1e-300) / fundamental));
    return m;
}
int qualityFromKey(std::string_view key)
{
    for (const auto& q : kQualityChoices)
        if (q.key == key)
            return q.choice;
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    const auto all = cases();
    if (argc == 6 && std::string_view(argv[1]) == "--spectrum")
    {
        const std::string name = argv[2];
        const double toneHz = std::atof(argv[3]);
        const int quality = qualityFromKey(argv[4]);
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == name; });
        if (found == all.end() || !(toneHz > 0.0) || quality < 0)
        {
            std::fprintf(stderr,
                         "rudoroviz-measure-aliasing: no case '%s', a bad tone or an unknown quality\n",
                         name.c_str());
            return 2;
        }
        const auto magnitude = spectrum(render(*found, toneHz, quality));
        const double fundamental = std::max(peakNear(magnitude, toneHz), 1e-300);
        std::ofstream out(argv[5]);
        for (std::size_t b = 1; b < magnitude.size(); ++b)
            out << static_cast<double>(b) * kSampleRate / kFftSize << ','
                << 20.0 * std::log10(std::max(magnitude[b], 1e-300) / fundamental) << '\n';
        return out ? 0 : 1;
    }
    if (argc != 1)
    {
        std::fprintf(stderr,
                     "usage: rudoroviz-measure-aliasing [--spectrum CASE TONE_HZ QUALITY FILE.csv]\n");
        return 2;
    }

    std::printf("case\ttone_hz");
    for (const auto& q : kQualityChoices)
        std::printf("\t%s_alias_db", q.key.data());
    for (const auto& q : kQualityChoices)
        if (q.choice != Quality::Standard)
            std::printf("\t%s_below_standard_db\t%s_harmonics_change_db", q.key.data(), q.key.data());
    std::printf("\n");
    for (const auto& c : all)
        for (const double toneHz : kTonesHz)
        {
            std::vector<Measure> m;
            for (const auto& q : kQualityChoices)
                m.push_back(measure(spectrum(render(c, toneHz, q.choice)), toneHz));
            std::printf("%s\t%.0f", c.name.c_str(), toneHz);
            for (const auto& each : m)
                std::printf("\t%.1f", each.aliasDb);
            const auto& standard = m[Quality::Standard];
            for (const auto& q : kQualityChoices)
            {
                if (q.choice == Quality::Standard)
                    continue;
                const auto& other = m[static_cast<std::size_t>(q.choice)];
                double change = 0.0;
                for (std::size_t k = 0; k < standard.harmonicsDb.size(); ++k)
                    if (standard.harmonicsDb[k] > kAudibleHarmonicDb)
                        change = std::max(change, std::abs(other.harmonicsDb[k] - standard.harmonicsDb[k]));
                std::printf("\t%.1f\t%.2f", standard.aliasDb - other.aliasDb, change);
            }
            std::printf("\n");
        }
    return 0;
}
