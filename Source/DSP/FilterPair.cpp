// The two-lane kernels of the phaser types, in SSE (lanes 0 and 1 carry left
// and right; lanes 2 and 3 repeat them so no lane ever holds garbage).
#include "FilterPair.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace znt
{
bool hasPairKernel(int type) noexcept
{
#if defined(__SSE2__)
    // Only the phasers: their twelve-stage chains fill the processor's window, so a second
    // chain in the same instructions overlaps where it could not before. The ladders measured
    // slower this way (their chain is short, and moving the state in and out of the lanes
    // lengthens it).
    switch (type)
    {
    case FilterType::Phaser4:
    case FilterType::Phaser8:
    case FilterType::Phaser12:
        return true;
    default:
        return false;
    }
#else
    (void)type;
    return false;
#endif
}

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
} // namespace
#endif

void processFilterPair(FilterChannel& left, FilterChannel& right, int type, const FilterArgs& l,
                       const FilterArgs& r, float& outLeft, float& outRight) noexcept
{
#if defined(__SSE2__)
    if (hasPairKernel(type))
    {
        const auto inL = left.prepareInput(l.input, l.cutoffHz, l.resonance, l.drive);
        right.adoptCoefficient(left, r.cutoffHz);
        const auto inR = right.prepareInput(r.input, r.cutoffHz, r.resonance, r.drive);
        const V x = pair(inL.x, inR.x);
        const V g = pair(inL.g, inR.g);
        const V res = pair(inL.r, inR.r);
        V y;
        switch (type)
        {
        case FilterType::Phaser4:
            y = phaserPair(left, right, x, g, res, 4, 0);
            break;
        case FilterType::Phaser8:
            y = phaserPair(left, right, x, g, res, 8, 1);
            break;
        default: // Phaser 12
            y = phaserPair(left, right, x, g, res, 12, 2);
            break;
        }
        outLeft = left.guard(lane0(y));
        outRight = right.guard(lane1(y));
        return;
    }
#endif
    outLeft = left.process(l.input, type, l.cutoffHz, l.resonance, l.drive);
    outRight = right.process(r.input, type, r.cutoffHz, r.resonance, r.drive);
}
} // namespace znt
