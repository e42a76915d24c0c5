// Arbitrary parameter and input streams through one filter channel. Each record runs a
// stretch of samples with one type (any index, also past the last type), a cutoff, a
// resonance and a drive (in their ranges, or any bit pattern: NaN, infinities, negative
// and huge values) on a sine, a constant or raw samples. Checked for every sample:
//  - Bypass gives the input back unchanged;
//  - every other type gives a finite output with |y| <= 10000 (the runaway guard).
#include "DSP/FilterChannel.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr double kSampleRates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr float kGuardLimit = 10000.0f;
constexpr int kMaxRecords = 256;
constexpr int kMaxRun = 512;
constexpr float kTwoPi = 6.2831853f;

void check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    znt::fuzz::ByteReader in(data, size);
    static znt::FilterChannel channel;
    channel.prepare(kSampleRates[in.u8() % std::size(kSampleRates)]);

    for (int record = 0; record < kMaxRecords && !in.empty(); ++record)
    {
        const int type = in.u8() % 64;
        const int flags = in.u8();
        const float cutoffHz = (flags & 1) != 0 ? in.rawFloat() : in.range(0.0f, 30000.0f);
        const float resonance = (flags & 2) != 0 ? in.rawFloat() : in.range(-0.1f, 1.1f);
        const float drive = (flags & 4) != 0 ? in.rawFloat() : in.range(1.0f, 251.2f);
        const int signal = (flags >> 3) & 3; // sine, constant, raw samples, raw floats
        const float amplitude = in.range(0.0f, 8.0f);
        const float cycles = in.range(0.0f, 0.5f);
        const int run = 1 + in.u16() % kMaxRun;

        for (int i = 0; i < run; ++i)
        {
            float x = 0.0f;
            switch (signal)
            {
            case 0:
                x = amplitude * std::sin(kTwoPi * cycles * static_cast<float>(i));
                break;
            case 1:
                x = amplitude;
                break;
            case 2:
                x = in.range(-amplitude, amplitude);
                break;
            default:
                x = in.rawFloat();
                break;
            }
            const float y = channel.process(x, type, cutoffHz, resonance, drive);
            if (type == 0)
                check(sameBits(y, x), "Bypass changed the input");
            else
                check(std::isfinite(y) && std::abs(y) <= kGuardLimit, "output not finite or beyond 10000");
        }
    }
    return 0;
}
