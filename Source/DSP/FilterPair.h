// Both channels of a filter slot through one type at once, on two SIMD lanes, for the types
// whose cost is a long serial chain per sample (the phasers).
#pragma once

#include "FilterChannel.h"

namespace znt
{
// One channel's arguments, as FilterChannel::process takes them.
struct FilterArgs
{
    float input;
    float cutoffHz;
    float resonance;
    float drive;
};

using PairKernel = FilterChannel::PairKernel;

// Whether `type` has a two-lane SIMD kernel. Each lane does the scalar code's arithmetic in
// the same order (IEEE single precision, lane by lane), so both outputs equal FilterChannel's
// kernel bit for bit; two chains in one instruction stream let the processor overlap more
// of them.
bool hasPairKernel(int type) noexcept;

// The kernel for both channels of `type`: the two-lane one where the type has it, else the
// channel kernels interleaved. The right channel takes the left's coefficient when their
// limited cutoffs agree.
PairKernel pairKernelFor(int type) noexcept;

// One sample of `type` on `left` and `right`: the two-lane kernel where there is one, else
// channel by channel, the right sharing the left's coefficient.
void processFilterPair(FilterChannel& left, FilterChannel& right, int type, const FilterArgs& l,
                       const FilterArgs& r, float& outLeft, float& outRight) noexcept;
} // namespace znt
