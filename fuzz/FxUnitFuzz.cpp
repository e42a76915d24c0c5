// Arbitrary parameter and input streams through the effect unit, block by block as the
// processor drives it: any type index (past the last one too) with feedback and tone in
// 0..1 and a time in 1..4000 ms per block, the time moving per sample inside that range,
// finite stereo inputs up to ±1000. Checked for every sample:
//  - the outputs are finite;
//  - Off and unknown types leave the outputs untouched.
#include "DSP/FxUnit.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kSampleRates[] = {22050.0, 44100.0, 48000.0, 96000.0};
constexpr float kMinTimeMs = 1.0f;
constexpr float kMaxTimeMs = 4000.0f;
constexpr float kMaxInput = 1000.0f;
constexpr int kMaxBlocks = 32;
constexpr int kMaxBlock = 512;
constexpr float kTwoPi = 6.2831853f;
constexpr float kUntouched = -12345.0f; // what the outputs hold before compute

void check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    znt::fuzz::ByteReader in(data, size);
    // Preparing allocates the lines (4.2 s each) and the reverb: once per rate, not per input.
    static znt::FxUnit units[std::size(kSampleRates)];
    static bool prepared = false;
    if (!prepared)
    {
        for (std::size_t r = 0; r < std::size(kSampleRates); ++r)
            units[r].prepare(kSampleRates[r]);
        prepared = true;
    }
    auto& fx = units[in.u8() % std::size(kSampleRates)];
    fx.lastType = -1; // as after prepare: the first block clears every line, filter and the reverb

    int type = znt::FxType::Off;
    for (int block = 0; block < kMaxBlocks && !in.empty(); ++block)
    {
        // A type change clears seconds of delay line, so most blocks keep the type: a
        // byte below 0x80 keeps it, the others choose a new one.
        if (const int choice = in.u8(); block == 0 || choice >= 0x80)
            type = choice % 24;
        const float feedback = in.range(0.0f, 1.0f);
        const float tone = in.range(0.0f, 1.0f);
        const float timeMs = in.range(kMinTimeMs, kMaxTimeMs);
        const float endTimeMs = in.range(kMinTimeMs, kMaxTimeMs);
        const int flags = in.u8();
        const float amplitude = in.range(0.0f, kMaxInput);
        const float cycles = in.range(0.0f, 0.5f);
        const int n = 1 + in.u16() % kMaxBlock;
        fx.setBlockParams(type, feedback, tone, timeMs);

        for (int i = 0; i < n; ++i)
        {
            float inL = 0.0f;
            float inR = 0.0f;
            switch (flags & 3)
            {
            case 0:
                inL = amplitude * std::sin(kTwoPi * cycles * static_cast<float>(i));
                inR = (flags & 4) != 0 ? -inL : 0.5f * inL;
                break;
            case 1:
                inL = amplitude;
                inR = (flags & 4) != 0 ? -amplitude : amplitude;
                break;
            case 2:
                inL = in.range(-amplitude, amplitude);
                inR = in.range(-amplitude, amplitude);
                break;
            default:
                break; // silence: the tails ring out
            }
            // The time glides from the block's value towards another, as the smoother does.
            const float t = timeMs + (endTimeMs - timeMs) * static_cast<float>(i) / static_cast<float>(n);
            float outL = kUntouched;
            float outR = kUntouched;
            fx.compute(inL, inR, t, outL, outR);
            if (type == znt::FxType::Off || type > znt::FxType::Last)
                check(outL == kUntouched && outR == kUntouched, "Off or an unknown type wrote the outputs");
            else
                check(std::isfinite(outL) && std::isfinite(outR), "output not finite for a finite input");
        }
    }
    return 0;
}
