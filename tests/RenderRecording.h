// Recordings of rendered audio, compared with renders made later: a restructuring or an
// optimisation must leave every output sample where it was, within float rounding.
//
// A recording keeps, per 512-sample stretch and channel, the RMS and two weighted sums
// (random signs, and a ramp across the stretch) – enough to see any change of level,
// spectrum or timing without keeping the audio – and a hash of the exact output bits,
// which says whether a render is bit for bit the same. Standard C++ only, so that the
// DSP tests and the processor tests share it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace znt::test::recorded
{
constexpr int kStretch = 512; // samples per recorded stretch
constexpr int kFeatures = 3;  // RMS, sum over random signs, sum over a ramp

// Allowed difference of a feature, relative to the stretch's own size (its RMS, or its
// L2 norm for the sums) plus a floor relative to the loudest stretch of the render: −80 dB
// leaves room for rounding carried through feedback and catches any change one can hear.
constexpr double kRelativeTolerance = 1.0e-4;
constexpr double kFloorOfLoudest = 1.0e-3;

constexpr char kMagic[8] = {'R', 'V', 'R', 'E', 'N', 'D', 'E', 'R'};
constexpr std::uint32_t kFormatVersion = 2;

using Channels = std::vector<std::vector<float>>;

struct Recording
{
    std::string name;
    std::uint32_t sampleRate = 0;
    std::uint32_t numChannels = 0;
    std::uint32_t numStretches = 0;
    std::uint64_t hash = 0;
    std::vector<float> features; // [channel][stretch][feature]

    float feature(std::uint32_t channel, std::uint32_t stretch, int which) const
    {
        return features[(static_cast<size_t>(channel) * numStretches + stretch) * kFeatures +
                        static_cast<size_t>(which)];
    }
};

// A saw, a sweep rising from 50 Hz to 5 kHz over `sweepSeconds` and a little noise,
// slightly different per channel: something for the renders to filter.
inline Channels inputSignal(int numChannels, int numSamples, double sampleRate, double sweepSeconds)
{
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    Channels input(static_cast<size_t>(numChannels));
    std::uint32_t noise = 0x2545F491u;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& out = input[static_cast<size_t>(ch)];
        out.resize(static_cast<size_t>(numSamples));
        const double sawHz = 110.0 * (ch == 0 ? 1.0 : 1.003);
        double sweepPhase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double saw = 2.0 * (sawHz * t - std::floor(sawHz * t)) - 1.0;
            const double sweepHz = 50.0 * std::pow(100.0, t / sweepSeconds);
            sweepPhase += kTwoPi * sweepHz / sampleRate;
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
            out[static_cast<size_t>(i)] =
                static_cast<float>(0.3 * saw + 0.2 * std::sin(sweepPhase) + 0.1 * white);
        }
    }
    return input;
}

// True when RUDOROVIZ_UPDATE_RENDERS asks the tests to record anew instead of comparing.
inline bool updateRequested()
{
    return std::getenv("RUDOROVIZ_UPDATE_RENDERS") != nullptr;
}

// FNV-1a over the output's bits.
inline std::uint64_t hashOf(const Channels& out)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& channel : out)
        for (float v : channel)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// All channels must have the same length; a last partial stretch is left out.
inline Recording record(const std::string& name, double sampleRate, const Channels& out)
{
    Recording r;
    r.name = name;
    r.sampleRate = static_cast<std::uint32_t>(sampleRate);
    r.numChannels = static_cast<std::uint32_t>(out.size());
    r.numStretches = out.empty() ? 0 : static_cast<std::uint32_t>(out[0].size() / kStretch);
    r.hash = hashOf(out);
    std::array<float, kStretch> signs{};
    std::uint32_t seed = 12345u;
    for (auto& s : signs)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (seed & 0x80000000u) != 0 ? 1.0f : -1.0f;
    }
    for (const auto& channel : out)
        for (std::uint32_t k = 0; k < r.numStretches; ++k)
        {
            double squares = 0.0, bySign = 0.0, byRamp = 0.0;
            for (int i = 0; i < kStretch; ++i)
            {
                const double v = channel[static_cast<size_t>(k) * kStretch + static_cast<size_t>(i)];
                squares += v * v;
                bySign += signs[static_cast<size_t>(i)] * v;
                byRamp += ((i + 0.5) / kStretch - 0.5) * v;
            }
            r.features.push_back(static_cast<float>(std::sqrt(squares / kStretch)));
            r.features.push_back(static_cast<float>(bySign));
            r.features.push_back(static_cast<float>(byRamp));
        }
    return r;
}

// The RMS of the loudest stretch of any channel.
inline double loudestOf(const Recording& r)
{
    double loudest = 0.0;
    for (std::uint32_t ch = 0; ch < r.numChannels; ++ch)
        for (std::uint32_t k = 0; k < r.numStretches; ++k)
            loudest = std::max(loudest, static_cast<double>(r.feature(ch, k, 0)));
    return loudest;
}

// Empty when `now` matches `then` within the tolerance, else where and by how much not.
inline std::string compare(const Recording& then, const Recording& now)
{
    if (then.numChannels != now.numChannels || then.numStretches != now.numStretches)
        return "shape " + std::to_string(now.numChannels) + " x " + std::to_string(now.numStretches) +
               " stretches, recorded " + std::to_string(then.numChannels) + " x " +
               std::to_string(then.numStretches);
    const double loudest = loudestOf(then);
    const double norm = std::sqrt(static_cast<double>(kStretch));
    for (std::uint32_t ch = 0; ch < then.numChannels; ++ch)
        for (std::uint32_t k = 0; k < then.numStretches; ++k)
            for (int f = 0; f < kFeatures; ++f)
            {
                const double rms = then.feature(ch, k, 0);
                const double size = (f == 0 ? 1.0 : norm) * (rms + kFloorOfLoudest * loudest);
                const double was = then.feature(ch, k, f), is = now.feature(ch, k, f);
                if (!(std::abs(is - was) <= kRelativeTolerance * size + 1.0e-9))
                {
                    std::ostringstream text;
                    text << "channel " << ch << " at "
                         << (static_cast<double>(k) * kStretch / then.sampleRate) << " s: feature " << f
                         << " is " << is << ", recorded " << was << " (RMS there " << rms << ")";
                    return text.str();
                }
            }
    return {};
}

namespace detail
{
template <typename T>
void put(std::ostream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T take(std::istream& in)
{
    T value{};
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    if (!in)
        throw std::runtime_error("the recording ends early");
    return value;
}
} // namespace detail

inline void save(const std::filesystem::path& file, const std::vector<Recording>& all)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(kMagic, sizeof kMagic);
    detail::put(out, kFormatVersion);
    detail::put(out, static_cast<std::uint32_t>(all.size()));
    for (const auto& r : all)
    {
        detail::put(out, static_cast<std::uint32_t>(r.name.size()));
        out.write(r.name.data(), static_cast<std::streamsize>(r.name.size()));
        detail::put(out, r.sampleRate);
        detail::put(out, r.numChannels);
        detail::put(out, r.numStretches);
        detail::put(out, r.hash);
        out.write(reinterpret_cast<const char*>(r.features.data()),
                  static_cast<std::streamsize>(r.features.size() * sizeof(float)));
    }
    if (!out)
        throw std::runtime_error("could not write " + file.string());
}

inline std::vector<Recording> load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("no recording at " + file.string());
    char magic[sizeof kMagic];
    in.read(magic, sizeof magic);
    if (!in || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        detail::take<std::uint32_t>(in) != kFormatVersion)
        throw std::runtime_error("not a recording of this format: " + file.string());
    std::vector<Recording> all(detail::take<std::uint32_t>(in));
    for (auto& r : all)
    {
        r.name.resize(detail::take<std::uint32_t>(in));
        in.read(r.name.data(), static_cast<std::streamsize>(r.name.size()));
        r.sampleRate = detail::take<std::uint32_t>(in);
        r.numChannels = detail::take<std::uint32_t>(in);
        r.numStretches = detail::take<std::uint32_t>(in);
        r.hash = detail::take<std::uint64_t>(in);
        r.features.resize(static_cast<size_t>(r.numStretches) * r.numChannels * kFeatures);
        in.read(reinterpret_cast<char*>(r.features.data()),
                static_cast<std::streamsize>(r.features.size() * sizeof(float)));
        if (!in)
            throw std::runtime_error("the recording ends early");
    }
    return all;
}

// Records `now` into `file` when an update is asked for; otherwise compares it with what
// the file holds, render by render, and returns one line per difference (empty: all as
// recorded) and, through `identical`, how many are bit for bit the same.
inline std::vector<std::string> checkOrRecord(const std::filesystem::path& file,
                                              const std::vector<Recording>& now, int& identical)
{
    identical = 0;
    if (updateRequested())
    {
        save(file, now);
        identical = static_cast<int>(now.size());
        return {};
    }
    const auto then = load(file);
    std::vector<std::string> problems;
    if (then.size() != now.size())
        return {"recorded " + std::to_string(then.size()) + " renders, rendered " +
                std::to_string(now.size())};
    for (size_t i = 0; i < now.size(); ++i)
    {
        if (then[i].name != now[i].name)
        {
            problems.push_back("render " + std::to_string(i) + " is " + now[i].name + ", recorded " +
                               then[i].name);
            continue;
        }
        if (const auto difference = compare(then[i], now[i]); !difference.empty())
            problems.push_back(now[i].name + ": " + difference);
        // A silent recording would compare nothing.
        if (!(loudestOf(then[i]) > 1.0e-3))
            problems.push_back(now[i].name + " was recorded silent");
        identical += then[i].hash == now[i].hash ? 1 : 0;
    }
    return problems;
}
} // namespace znt::test::recorded
