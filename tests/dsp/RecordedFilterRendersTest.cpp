// Every filter type rendered with a swept and with a held cutoff, compared with renders
// recorded earlier (tests/renders, see RenderRecording.h), and the comparison itself.
// RUDOROVIZ_UPDATE_RENDERS=1 records them again.
#include "DSP/FilterChannel.h"
#include "RenderRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace znt
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSamples = 48000;

// A cutoff sweeping 80 Hz → 12 kHz → 80 Hz over the render, exponentially, per sample,
// with moderate resonance and no drive; and a held 900 Hz cutoff near full resonance,
// driven into the input clipper.
struct Setting
{
    const char* name;
    bool swept;
    float resonance;
    float drive;
};
constexpr Setting kSettings[] = {{"swept", true, 0.65f, 1.0f}, {"held", false, 0.95f, 4.0f}};
constexpr float kHeldCutoffHz = 900.0f;
constexpr double kSweepLowHz = 80.0;
constexpr double kSweepHighHz = 12000.0;

float sweptCutoffHz(int i)
{
    const double position = static_cast<double>(i) / kSamples;
    const double up = 1.0 - std::abs(2.0 * position - 1.0); // 0 → 1 → 0
    return static_cast<float>(kSweepLowHz * std::pow(kSweepHighHz / kSweepLowHz, up));
}

std::vector<znt::test::recorded::Recording> renderEveryType()
{
    const auto input = znt::test::recorded::inputSignal(1, kSamples, kSampleRate, 1.0);
    std::vector<znt::test::recorded::Recording> all;
    for (int type = 0; type < FilterType::Count; ++type)
        for (const auto& setting : kSettings)
        {
            FilterChannel channel;
            channel.prepare(kSampleRate);
            znt::test::recorded::Channels out(1, std::vector<float>(kSamples));
            for (int i = 0; i < kSamples; ++i)
            {
                const float cutoffHz = setting.swept ? sweptCutoffHz(i) : kHeldCutoffHz;
                out[0][static_cast<size_t>(i)] = channel.process(input[0][static_cast<size_t>(i)], type,
                                                                 cutoffHz, setting.resonance, setting.drive);
            }
            all.push_back(znt::test::recorded::record("type " + std::to_string(type) + " " + setting.name,
                                                      kSampleRate, out));
        }
    return all;
}

TEST(RecordedFilterRenders, EveryTypeSoundsAsRecorded)
{
    int identical = 0;
    const auto all = renderEveryType();
    const auto file = std::filesystem::path(RUDOROVIZ_RENDERS_DIR) / "filters-48000.bin";
    for (const auto& problem : znt::test::recorded::checkOrRecord(file, all, identical))
        ADD_FAILURE() << problem;
    // Not a condition: a reordered sum may change the last bits and nothing one can hear.
    std::cout << identical << " of " << all.size() << " renders bit for bit as recorded\n";
}

// The comparison: a change far below hearing passes; a slightly lower level, a shift by
// one sample and a single small click do not.
TEST(RenderComparison, SeesSmallChangesAndForgivesRounding)
{
    using znt::test::recorded::compare;
    using znt::test::recorded::record;
    const int total = 8 * znt::test::recorded::kStretch;
    znt::test::recorded::Channels base(2, std::vector<float>(static_cast<size_t>(total)));
    for (auto& channel : base)
        for (int i = 0; i < total; ++i)
            channel[static_cast<size_t>(i)] =
                0.5f * static_cast<float>(std::sin(0.05 * i) + 0.3 * std::sin(0.31 * i));
    const auto reference = record("base", kSampleRate, base);

    auto rounded = base;
    for (auto& v : rounded[0])
        v = std::nextafter(v, 2.0f);
    EXPECT_EQ(compare(reference, record("rounded", kSampleRate, rounded)), "");

    auto quieter = base;
    for (auto& v : quieter[1])
        v *= 0.999f; // −0.009 dB
    EXPECT_NE(compare(reference, record("quieter", kSampleRate, quieter)), "");

    auto shifted = base;
    std::rotate(shifted[0].begin(), shifted[0].begin() + 1, shifted[0].end());
    EXPECT_NE(compare(reference, record("shifted", kSampleRate, shifted)), "");

    auto oneClick = base;
    oneClick[1][static_cast<size_t>(3 * znt::test::recorded::kStretch + 17)] += 0.01f;
    EXPECT_NE(compare(reference, record("click", kSampleRate, oneClick)), "");

    auto shorter = base;
    for (auto& channel : shorter)
        channel.resize(channel.size() - znt::test::recorded::kStretch);
    EXPECT_NE(compare(reference, record("shorter", kSampleRate, shorter)), "");
}
} // namespace
} // namespace znt
