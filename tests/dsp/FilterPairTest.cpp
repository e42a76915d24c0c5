// The two-lane kernels against two channels run one by one: every output and every state
// bit for bit equal, per type, with the lanes on different cutoffs, resonances and drives,
// through resonance limits, NaN and a runaway.
#include "DSP/FilterPair.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace znt
{
namespace
{
// One channel's arguments for one sample.
struct FilterArgs
{
    float input;
    float cutoffHz;
    float resonance;
    float drive;
};

// One sample of `type` on both channels through the kernel a slot runs for it, as a run of one.
void processFilterPair(FilterChannel& left, FilterChannel& right, int type, const FilterArgs& l,
                       const FilterArgs& r, float& outLeft, float& outRight)
{
    float hzL = 0.0f, gL = 0.0f, hzR = 0.0f, gR = 0.0f;
    pairKernelFor(type)(left, right, {&l.input, &l.cutoffHz, &l.resonance, &l.drive, &outLeft, 1, &hzL, &gL},
                        {&r.input, &r.cutoffHz, &r.resonance, &r.drive, &outRight, 1, &hzR, &gR});
}

bool sameBits(float a, float b)
{
    std::uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool sameState(const FilterChannel& a, const FilterChannel& b)
{
    for (std::size_t i = 0; i < a.ladder.size(); ++i)
        if (!sameBits(a.ladder[i], b.ladder[i]))
            return false;
    for (std::size_t i = 0; i < a.stage.size(); ++i)
        if (!sameBits(a.stage[i], b.stage[i]))
            return false;
    return sameBits(a.phaserFeedback, b.phaserFeedback);
}

TEST(FilterPair, KernelsEqualTheChannelsOneByOneBitForBit)
{
    const int types[] = {FilterType::Phaser4, FilterType::Phaser8, FilterType::Phaser12};
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (const int type : types)
    {
        ASSERT_TRUE(hasPairKernel(type)) << type;
        for (const double rate : {44100.0, 96000.0})
        {
            FilterChannel pairL, pairR, soloL, soloR;
            for (auto* c : {&pairL, &pairR, &soloL, &soloR})
                c->prepare(rate);
            std::mt19937 rng(static_cast<unsigned>(type));
            std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
            for (int i = 0; i < 6000; ++i)
            {
                // Swept cutoffs that differ per lane and hold now and then, resonance beyond
                // its limits, drive on and off, a NaN resonance and a runaway burst.
                const float t = static_cast<float>(i);
                const float holdL =
                    i % 700 < 300 ? 900.0f : 60.0f + 9000.0f * (0.5f + 0.5f * std::sin(0.003f * t));
                const FilterArgs l{0.7f * unit(rng), holdL,
                                   0.2f + 1.1f * (0.5f + 0.5f * std::sin(0.001f * t)),
                                   i % 1000 < 500 ? 1.0f : 6.0f};
                FilterArgs r{0.7f * unit(rng), 30000.0f * (0.5f + 0.5f * std::cos(0.002f * t)),
                             i % 900 < 450 ? 0.95f : -0.3f, 2.5f};
                if (i == 2500)
                    r.resonance = kNaN;
                if (i >= 4000 && i < 4010)
                    r.input = 1e30f;

                float pl = 0.0f, pr = 0.0f;
                processFilterPair(pairL, pairR, type, l, r, pl, pr);
                const float sl = soloL.process(l.input, type, l.cutoffHz, l.resonance, l.drive);
                const float sr = soloR.process(r.input, type, r.cutoffHz, r.resonance, r.drive);
                ASSERT_TRUE(sameBits(pl, sl))
                    << "type " << type << " left, sample " << i << ": " << pl << " vs " << sl;
                ASSERT_TRUE(sameBits(pr, sr))
                    << "type " << type << " right, sample " << i << ": " << pr << " vs " << sr;
                ASSERT_TRUE(sameState(pairL, soloL) && sameState(pairR, soloR))
                    << "type " << type << " sample " << i;
            }
        }
    }
}

TEST(FilterPair, EveryTypesPairKernelOverRunsEqualsTwoChannelsSampleBySample)
{
    // What a slot does: pieces of varying length through the pair kernel, the right lane
    // sharing the left's coefficient where the cutoffs agree. Every output and every
    // recorded cutoff and coefficient must equal two channels run a sample at a time.
    constexpr int kPiece = 64;
    const int pieceLengths[] = {1, 64, 7, 33, 64, 2, 64};
    std::vector<int> types;
    for (int type = 0; type < FilterType::Count; ++type)
        types.push_back(type);
    types.push_back(-1); // outside the list: the driven input
    types.push_back(FilterType::Count);
    for (const int type : types)
    {
        FilterChannel pairL, pairR, soloL, soloR;
        for (auto* c : {&pairL, &pairR, &soloL, &soloR})
            c->prepare(48000.0);
        const auto kernel = pairKernelFor(type);
        int t = 0;
        for (const int n : pieceLengths)
        {
            struct Lane
            {
                std::array<float, kPiece> input{}, cutoffHz{}, resonance{}, drive{}, output{}, hz{}, g{};
            } l, r;
            for (int i = 0; i < n; ++i, ++t)
            {
                const auto k = static_cast<std::size_t>(i);
                const float sweep =
                    200.0f * std::pow(40.0f, 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(t)));
                l.input[k] = 0.6f * std::sin(0.07f * static_cast<float>(t));
                r.input[k] = 0.4f * std::cos(0.05f * static_cast<float>(t));
                l.cutoffHz[k] = sweep;
                // Lanes together for a while, then apart.
                r.cutoffHz[k] = (t / 50) % 2 == 0 ? sweep : 1.3f * sweep;
                l.resonance[k] = r.resonance[k] = 0.7f;
                l.drive[k] = 1.0f;
                r.drive[k] = 3.0f;
            }
            kernel(pairL, pairR,
                   {l.input.data(), l.cutoffHz.data(), l.resonance.data(), l.drive.data(), l.output.data(), n,
                    l.hz.data(), l.g.data()},
                   {r.input.data(), r.cutoffHz.data(), r.resonance.data(), r.drive.data(), r.output.data(), n,
                    r.hz.data(), r.g.data()});
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                const float sl = soloL.process(l.input[k], type, l.cutoffHz[k], l.resonance[k], l.drive[k]);
                const float sr = soloR.process(r.input[k], type, r.cutoffHz[k], r.resonance[k], r.drive[k]);
                ASSERT_TRUE(sameBits(l.output[k], sl) && sameBits(r.output[k], sr))
                    << "type " << type << " piece of " << n << ", sample " << i;
                // A type that never reads the coefficient offers none to share.
                if (FilterChannel::readsCoefficient(type))
                    ASSERT_TRUE(sameBits(r.hz[k], soloR.lastCutoffHz) && sameBits(r.g[k], soloR.lastG))
                        << "type " << type << " piece of " << n << ", sample " << i;
                else
                    ASSERT_TRUE(std::isnan(l.hz[k]) && std::isnan(r.hz[k])) << "type " << type;
            }
        }
    }
}

TEST(FilterPair, TypesWithoutAKernelRunChannelByChannel)
{
    EXPECT_FALSE(hasPairKernel(FilterType::Bypass));
    EXPECT_FALSE(hasPairKernel(FilterType::Lowpass24dB));
    EXPECT_FALSE(hasPairKernel(FilterType::MoogLp24dB));
    FilterChannel pairL, pairR, soloL, soloR;
    for (auto* c : {&pairL, &pairR, &soloL, &soloR})
        c->prepare(48000.0);
    for (int i = 0; i < 200; ++i)
    {
        const float x = std::sin(0.1f * static_cast<float>(i));
        float pl = 0.0f, pr = 0.0f;
        processFilterPair(pairL, pairR, FilterType::CombPlus, {x, 500.0f, 0.5f, 1.0f},
                          {-x, 700.0f, 0.9f, 3.0f}, pl, pr);
        ASSERT_EQ(pl, soloL.process(x, FilterType::CombPlus, 500.0f, 0.5f, 1.0f));
        ASSERT_EQ(pr, soloR.process(-x, FilterType::CombPlus, 700.0f, 0.9f, 3.0f));
    }
}
} // namespace
} // namespace znt
