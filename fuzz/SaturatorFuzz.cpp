// Arbitrary parameter and input streams through one saturator: any type index (past the
// last one too), a drive within the 0..48 dB the caller keeps it to, finite inputs from
// silence up to 1e6 (120 dB above full scale). Checked for every sample:
//  - the output is finite;
//  - Bypass and unknown types give the input back unchanged;
//  - the curves bounded by construction stay within ±1 (Soft Clip, Hard Clip, Wave Wrap,
//    Wave Shape, Cubic, Compressor, Warble) and Presence within 1 + 0.6, each with a
//    float step of slack for the rational clipper.
#include "DSP/Saturator.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kSampleRates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr float kMaxDriveDb = 48.0f;
constexpr int kMaxRecords = 256;
constexpr int kMaxRun = 512;
constexpr float kTwoPi = 6.2831853f;
constexpr float kSlack = 1e-6f;
constexpr float kPresenceBound = 1.6f;

void check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The bound a type keeps by construction, or 0 for none.
float boundOf(int type)
{
    using namespace znt::DistortionType;
    switch (type)
    {
    case SoftClip:
    case HardClip:
    case WaveWrap:
    case WaveShape:
    case Cubic:
    case Compressor:
    case Warble:
        return 1.0f;
    case Presence:
        return kPresenceBound;
    default:
        return 0.0f;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    znt::fuzz::ByteReader in(data, size);
    static znt::Saturator saturator;
    const int flags0 = in.u8();
    saturator.prepare(kSampleRates[flags0 % std::size(kSampleRates)], (flags0 >> 4) & 1);

    for (int record = 0; record < kMaxRecords && !in.empty(); ++record)
    {
        const int type = in.u8() % 16;
        const int flags = in.u8();
        const float driveDb = in.range(0.0f, kMaxDriveDb);
        // Amplitude on a log scale: 2^-30 up to 2^20 (about 1e6).
        const float amplitude = std::exp2(in.range(-30.0f, 20.0f));
        const float cycles = in.range(0.0f, 0.5f);
        const int run = 1 + in.u16() % kMaxRun;
        const int signal = flags & 3; // sine, constant, raw samples, silence

        for (int i = 0; i < run; ++i)
        {
            float x = 0.0f;
            if (signal == 0)
                x = amplitude * std::sin(kTwoPi * cycles * static_cast<float>(i));
            else if (signal == 1)
                x = (flags & 4) != 0 ? -amplitude : amplitude;
            else if (signal == 2)
                x = in.range(-amplitude, amplitude);
            const float y = saturator.process(x, type, driveDb);
            check(std::isfinite(y), "output not finite for a finite input");
            if (type == 0 || type > znt::DistortionType::Last)
                check(y == x, "Bypass or an unknown type changed the input");
            if (const float bound = boundOf(type); bound > 0.0f)
                check(std::abs(y) <= bound + kSlack, "a bounded curve left its bound");
        }
    }
    return 0;
}
