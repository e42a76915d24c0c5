// The two-lane kernels of the phaser types, in SSE (lanes 0 and 1 carry left
// and right; lanes 2 and 3 repeat them so no lane ever holds garbage).
#include "FilterPair.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace znt
{
#if defined(__SSE2__)
namespace
{
using V = __m128;

V pair(float left, float right) noexcept
{
    return _mm_setr_ps(left, right, left, right);
}

V splat(float value) noexcept
{
    return _mm_set1_ps(value);
}

float lane0(V v) noexcept
{
    return _mm_cvtss_f32(v);
}

float lane1(V v) noexcept
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// FilterChannel::phaser on both channels: `stages` all-passes at the spread of `row`.
V phaserPair(FilterChannel& a, FilterChannel& b, V x, V g, V r, int stages, int row) noexcept
{
    const auto rowIndex = static_cast<std::size_t>(row);
    const auto& spreadA = a.phaserSpread[rowIndex];
    const auto& spreadB = b.phaserSpread[rowIndex];
    const V one = splat(1.0f);
    const V cap = splat(FilterChannel::kPhaserMaxStageCoefficient);

    V in = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(splat(FilterChannel::kPhaserFeedback), r),
                                    pair(a.phaserFeedback, b.phaserFeedback)));
    for (int i = 0; i < stages; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        // std::min(cap, p) is (p < cap) ? p : cap, as minps(p, cap) gives.
        const V gi = _mm_min_ps(_mm_mul_ps(pair(spreadA[k], spreadB[k]), g), cap);
        const V G = _mm_div_ps(gi, _mm_add_ps(one, gi));
        const V s = pair(a.stage[k], b.stage[k]);
        const V v = _mm_mul_ps(_mm_sub_ps(in, s), G);
        const V y = _mm_add_ps(s, v);
        const V next = _mm_add_ps(y, v);
        a.stage[k] = lane0(next);
        b.stage[k] = lane1(next);
        in = _mm_sub_ps(_mm_mul_ps(splat(2.0f), y), in);
    }
    a.phaserFeedback = lane0(in);
    b.phaserFeedback = lane1(in);
    return _mm_mul_ps(splat(FilterChannel::kPhaserMix), _mm_add_ps(x, in));
}

// The phaser of `Stages` all-passes (spread row `Row`) on both channels' runs.
template <int Stages, int Row>
void phaserRun(FilterChannel& left, FilterChannel& right, const FilterChannel::Run& l,
               const FilterChannel::Run& r) noexcept
{
    for (int i = 0; i < l.numSamples; ++i)
    {
        const auto inL = left.prepareInput(l.input[i], l.cutoffHz[i], l.resonance[i], l.drive[i]);
        const auto inR =
            right.prepareInput(r.input[i], r.cutoffHz[i], r.resonance[i], r.drive[i], inL.fc, inL.g);
        l.limitedHz[i] = inL.fc;
        l.coefficient[i] = inL.g;
        r.limitedHz[i] = inR.fc;
        r.coefficient[i] = inR.g;
        const V y =
            phaserPair(left, right, pair(inL.x, inR.x), pair(inL.g, inR.g), pair(inL.r, inR.r), Stages, Row);
        l.output[i] = left.guard(lane0(y));
        r.output[i] = right.guard(lane1(y));
    }
}

// The paired kernel of `Type`: the phaser run of its stage count for a phaser type, none
// for any other.
template <int Type>
constexpr PairKernel simdKernelOf() noexcept
{
    constexpr int row = phaserRow(Type);
    if constexpr (row >= 0)
        return &phaserRun<kFilterTypes[static_cast<std::size_t>(Type)].phaserStages, row>;
    else
        return nullptr;
}
} // namespace
#endif

namespace
{
PairKernel simdKernelFor(int type) noexcept
{
#if defined(__SSE2__)
    // Only the phasers: their twelve-stage chains fill the processor's window, so a second
    // chain in the same instructions overlaps where it could not before. The ladders measured
    // slower this way (their chain is short, and moving the state in and out of the lanes
    // lengthens it).
    static constexpr auto kKernels = []<int... Types>(std::integer_sequence<int, Types...>)
    {
        return std::array<PairKernel, sizeof...(Types)>{simdKernelOf<Types>()...};
    }
    (std::make_integer_sequence<int, FilterType::Count>{});
    return type >= 0 && type < FilterType::Count ? kKernels[static_cast<std::size_t>(type)] : nullptr;
#else
    (void)type;
    return nullptr;
#endif
}
} // namespace

bool hasPairKernel(int type) noexcept
{
    return simdKernelFor(type) != nullptr;
}

PairKernel pairKernelFor(int type) noexcept
{
    if (const auto kernel = simdKernelFor(type))
        return kernel;
    return FilterChannel::interleavedKernelFor(type);
}
} // namespace znt
